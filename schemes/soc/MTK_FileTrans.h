// The partition and region model of the MediaTek file-transfer layouts, shared by the schemes
// that carry it (0x63, 0x9D).
//
// Up to 16 partitions from numbered job parameters. The partitions before the first one with
// CodeFlag 0 are code partitions; that one is the file system: regions of 256 blocks
// (MTK_Regions.h), the data blocks placed by the image's region table. Image layout, F = file-
// system start, L = its data blocks, R = its size / 256:
//   [0, F)             code partitions at their starts
//   [F, F + L)         file-system data blocks
//   [F + L, F + L + R) one region header block per region
//   block F + L + R    the region table: L 32-bit little-endian values, one per data block
//
// The scheme calls the steps: CheckPage, ReadPartitions, CheckFsArea, Allocate, SelectBlocks at
// set-up; FsAreaCheck and MapBlocks after the scan (the code area skip-mapped from block 0 unless
// the scheme maps it itself); then Translate and the page builders, each on socket d's page buffer,
// which StartPage fills from the image page and FinishPage closes with the spare area of
// generation A (version 1, or version 2 when the scheme says so).
#pragma once
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "bbm/BadList.h"
#include "bbm/HostServices.h"
#include "schemes/soc/MTK_Regions.h"
#include "schemes/soc/MTK_SpareArea.h"

namespace mtk {

constexpr u32 kPartitions = 16;
constexpr u32 kUnused = 0xFFFFFFFFu;  // start of an absent partition

// Why a socket's code area cannot take the image.
struct CodeFault {
  enum Kind {
    kOk,
    kCodeArea,  // logical block `logical` needs physical block `block` at or past `limit`
    kExtent,    // partition `partition` ends on `block`, past its reserved end `limit`
  };
  Kind kind = kOk;
  u32 partition = 0;
  u32 logical = 0;
  u64 block = 0;
  u64 limit = 0;
};
// The socket's failure line for a fault (socket as the operator sees it).
void FormatCodeFault(const CodeFault& fault, int socket, char* text, size_t size);

// Logical blocks [from, to).
struct BlockRange {
  u32 from, to;
};

// Code partitions placed each on its own physical extent (FOTA layouts): partition k starts on
// the first good block after the partition before it, that is after its first block plus its
// Max blocks when it has them, else right after its last block; bad blocks are passed over.
// Partitions not in use take no part. The blocks below the first placed partition are mapped
// by the caller (plain skip runs) before the placement.
struct Placement {
  const u32* start = nullptr;  // per partition: first logical block, kUnused when absent
  const u32* size = nullptr;
  const u32* max_blocks = nullptr;  // reserved physical extent, 0 = none
  u32 first = 0, end = 0;           // partitions [first, end) are placed
  u32 logical_end = 0;              // logical blocks from here on belong to the file system
  u32 checked_end = 0;              // logical blocks below this are programmed: they need a block
  u64 limit = 0;                    // physical blocks the code area must stay below
};
// The first placed partition that starts inside or below a partition before it (the cursor
// follows block order), or -1.
int PlacementOrderFault(const Placement& pl);
// The logical blocks from the end of the partition before the placed ones up to logical_end
// that no placed partition holds: they get no block and are not to be programmed.
std::vector<BlockRange> PlacementGaps(const Placement& pl);
// Places partitions [first, end) into map (the socket's block map). A partition with Max
// blocks whose blocks pass its reserved end, or a programmed block that finds no block below
// limit, is the fault returned.
CodeFault PlacePartitions(const Placement& pl, const BadList& list, u32* map);

class FileTransLayout {
 public:
  // The numbered parameters of each partition.
  enum Fields {
    FIELDS_MFLAG,           // Start, Size, CodeFlag, MFlag; L = the file system's MFlag
    FIELDS_MRFLAG_MAXBLKS,  // Start, Size, CodeFlag, MRFlag, Max blocks; L = its Max blocks
  };
  struct Options {
    const char* file = nullptr;  // the scheme's source file name, for its error reports
    Fields fields = FIELDS_MFLAG;
    bool ecc_version2 = false;  // spare area version 2 (else version 1)
    // Debug traces of set-up, map building and region headers (the unmapped-block trace of
    // Translate is always posted).
    bool traces = true;
    // The region walk's traces in place of those of the file-transfer layout.
    const FsTraces* fs_traces = nullptr;
    // Controller generation of the generated pages' spare area.
    Generation generation = Generation::A;
    // On a 16-bit bus, generated pages are built on the image page with the bytes of every
    // 16-bit pair exchanged, and exchanged back once finished.
    bool swap_pairs = false;
    // The failure line of a socket whose code area does not fit (default: FormatCodeFault).
    std::function<void(const CodeFault&, int socket, char* text, size_t size)> code_fault_text;
  };

  using CodeFault = mtk::CodeFault;
  // Maps socket dut's code area into map (logical blocks below F); the default is the plain
  // skip walk of CodeMapPlain.
  using CodeMapper = std::function<CodeFault(u32 dut, const BadList& list, u32* map)>;

  FileTransLayout(BadBlockMgr& mgr, const Options& options);
  ~FileTransLayout();
  FileTransLayout(const FileTransLayout&) = delete;
  FileTransLayout& operator=(const FileTransLayout&) = delete;

  // ---- set-up (after BadBlockMgr::Initialize) ----
  // Refuses a page too small for the spare layout.
  void CheckPage();
  // The parameters, partition by partition; a start past the device is refused; the file-system
  // partition and its regions.
  void ReadPartitions();
  // Refuses regions or header blocks past the device.
  void CheckFsArea();
  // Block maps, page buffers and region counts of every socket.
  void Allocate();
  // Selects the code partitions' start blocks and, with a file system, the region headers;
  // deselects the blocks between the code area and the file system and after the headers, and
  // every block in `gaps` ([from, to) ranges); then commits.
  using Range = BlockRange;
  void SelectBlocks(const std::vector<Range>& gaps = {});

  // ---- after the scan ----
  // The file-system bad-block allowance per socket: fails the sockets over it (their bits in
  // failed); true when the host asked to stop.
  bool FsAreaCheck(u8& failed);
  // Every socket not in skip: its code area (mapper, or the plain skip walk), then its regions
  // with the values of region_values (default: the region table of the image). True when the
  // host asked to stop.
  bool MapBlocks(u8 skip, const CodeMapper& mapper = {},
                 const std::vector<u32>* region_values = nullptr);
  // Fails socket dut for a code-area fault (the line of code_fault_text); stop is set when the
  // host asked to stop.
  void FailCode(u32 dut, const CodeFault& fault, bool& stop);
  // Logical blocks [from, to) onto the good blocks from block 0: block l takes the
  // (l - base + gap + 1)-th good block (base <= from); a block below checked_end that needs a
  // block at or past limit is a fault.
  CodeFault CodeMapPlain(const BadList& list, u32* map, u32 from, u32 to, u32 checked_end,
                         u64 limit, u32 base = 0, u32 gap = 0) const;
  // The end of the last code partition in use, at most F (0 when none).
  u32 CodeAreaEnd() const;
  // Logical code blocks the job programs: up to CodeAreaEnd with a file system, else the
  // image range.
  u32 CodeUsed() const;
  // Physical blocks the code area must stay below: the file system's first physical block,
  // else the device.
  u64 CodeLimit() const { return m_fs_present ? m_FS_Start_P : m_mgr.m_dev_blocks; }
  // Partitions [first, end) of the partition table placed on their own extents, up to the file
  // system, with the programmed range and the limit of the code area.
  Placement Placed(u32 first, u32 end) const;

  void Translate(u32 logical, u32 phys[4]) const;
  u32 MapAt(u32 dut, u64 block) const;
  const u32* Map(u32 dut) const { return m_block_map[dut]; }
  u32* Map(u32 dut) { return m_block_map[dut]; }

  // ---- pages ----
  u8* StartPage(u32 dut, const u8* image);
  // The spare area, then ClosePage.
  void FinishPage(u32 dut, bool header = false, u32 value = 0);
  // Ends a page without a new spare area (exchanges the pairs back with swap_pairs).
  void ClosePage(u32 dut);
  u8* Page(u32 dut) const { return m_page_buf[dut].get(); }
  // Block 0 page 0: in each of the 8 records of 64 bytes, the physical blocks of logical blocks
  // 1 .. 6 of the first partition (0 past its size) as 16-bit words at 50 .. 61.
  void BootPage(u32 dut);
  // The partition list: for j = 1 .. 10 at 8j the physical start block (0 for a partition that
  // is not a code partition in use), at 8j + 4 the tag of TagFor(j) (none: the image's bytes);
  // at 88 the code partitions - 1 in count_bytes (2 or 4) little-endian bytes.
  void ListPage(u32 dut, const std::function<const char*(u32 j)>& tag, u32 count_bytes);
  // The code partition with a block-map table at block (table(k) true for it), or -1.
  int TablePartitionAt(u32 block, const std::function<bool(u32 k)>& table) const;
  // Page `page` of partition k's block-map table: the physical blocks of the blocks after its
  // first one, main words / 4 per page; false when the page holds no entry (the image page).
  bool HasTablePage(u32 k, u32 page) const;
  void TablePage(u32 dut, u32 k, u32 page);
  // The region header block of region r at a logical block (-1 when it is none).
  int RegionAt(u32 block) const;
  // Page 0 of region r's header: its bad blocks + 12 at 64 and 320; returns that value.
  u32 RegionHeaderPage(u32 dut, u32 r);

  // How BuildPages closes each socket's page: the spare area of a data page or of a header
  // page, or none (the image's spare stays).
  enum class PageSpare { kData, kHeader, kNone };
  // Socket by socket on the image page: build(d) (it returns the value of a header page's spare
  // area, else 0), then the spare area; data[d] = socket d's page, mode per DUT.
  void BuildPages(const u8* image, const std::function<u32(u32 dut)>& build, u8* data[4],
                  BadBlockMgr::DATA_MODE_E& mode, PageSpare spare = PageSpare::kData);
  // Below the file system the block-map table pages of the code partitions table(k) picks,
  // from it on page 0 of each region header block, built by BuildPages; false (data and mode
  // untouched) for any other page.
  bool TableOrRegionPage(u32 block, u32 page, const std::function<bool(u32 k)>& table,
                         const u8* image, u8* data[4], BadBlockMgr::DATA_MODE_E& mode);

  // ---- the partition table ----
  std::array<u32, kPartitions> m_part_start{};
  std::array<u32, kPartitions> m_part_size{};
  std::array<u32, kPartitions> m_part_code_flag{};
  std::array<u32, kPartitions> m_part_m_flag{};      // MFlag, or MRFlag
  std::array<u32, kPartitions> m_part_max_blocks{};  // Max blocks (FIELDS_MRFLAG_MAXBLKS)
  u32 m_Codepart_num = 0;
  u32 m_FS_Start = 0;  // logical first block of the file system (F)
  // Physical first block of region 0: F after ReadPartitions; a scheme whose file system lies
  // elsewhere on the device sets it before CheckFsArea.
  u32 m_FS_Start_P = 0;
  u32 m_region_num = 0;
  u32 m_logical_blk_num = 0;
  bool m_fs_present = false;
  u32* BadBlksInRegion(u32 dut) const { return m_BadBlksInRegion[dut].get(); }

  const Options& options() const { return m_opt; }
  void SetEccVersion2(bool on) { m_opt.ecc_version2 = on; }
  // Header pages of generation B keep their value bytes.
  void SetKeepHeaderValue(bool on);
  // Error 553 with text, reported with the scheme's file name; does not return.
  [[noreturn]] void Refuse(u16 line, const char* text) const;
  // count 32-bit little-endian words of the image from byte at, the bytes pair-swapped first
  // with swap; refused with text when they pass the end of the image.
  std::vector<u32> ReadImageWords(u64 at, u32 count, bool swap, const char* text) const;

 private:
  // Reads the region table from the image: one value per data block.
  std::vector<u32> ReadRegionTable();
  bool Swapped() const { return m_opt.swap_pairs && m_mgr.m_dev_word_size == 2; }

  BadBlockMgr& m_mgr;
  Options m_opt;
  SpareArea m_spare;
  bbm::HostArrays<u32> m_block_map;             // per socket: physical block of each logical block
  std::unique_ptr<u8[]> m_page_buf[4];          // per socket: one page (main + spare bytes)
  std::unique_ptr<u32[]> m_BadBlksInRegion[4];  // per socket: listed bad blocks per region
};

}  // namespace mtk
