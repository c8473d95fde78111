// "MTK WCT/SE2/CS5 Style V310" (0xE8): the image describes its own layout. A 48-byte header at
// image offset 0 points to a table of boot regions, a table of images (code images, then
// file-system images) and a list of physical blocks. After the scan every socket gets its own
// map of logical to physical blocks:
//   logical block 0          the re-mark block, on the socket's highest good block
//   boot region 0            the good blocks from physical block 0 on
//   later boot regions, code images   good blocks of the list, in list order (the first code
//                            image, the CBR, replaces its bad blocks from a second list cursor)
//   file-system regions      data and reserve blocks from the region's own block map
// Pages go out as 528-byte sectors (512 main bytes, 16 spare bytes). The layout pages that record
// the socket's positions, and file-system data pages whose replacement table changed, are
// patched per socket and get fresh sector BCH.
//
// A device that comes back with the re-mark block is scanned by the indicators at byte 512 of
// each block's page 0 instead of the factory marks.
#pragma once
#include <array>
#include <memory>
#include <vector>

#include "bbm/BBMgr_Qualcomm.h"
#include "bbm/HostServices.h"

class BBMgr_MTK_WCT_V310 : public BBMgr_Qualcomm {
 public:
  explicit BBMgr_MTK_WCT_V310(const BB_SCHEME_PARAMS& params);
  ~BBMgr_MTK_WCT_V310() override;

  // An entry of the boot-region or image table.
  struct tImage {
    u32 first = 0;   // first logical block
    u32 blocks = 0;  // number of blocks
    u32 flags = 0;
    u32 region = 0;  // blocks the region spans, 0 = none
  };
  // Start page, end page, used-end page of a placed region.
  struct Record {
    u32 start = 0;
    u32 end = 0;
    u32 used_end = 0;
  };
  struct FsRegion {
    u32 first = 0;       // logical block of the header
    u32 data_start = 0;  // first data block
    u32 data_blocks = 0;
    u32 hdr0 = 0, groups = 0, entries = 0, reserve = 0, counter_start = 0, data_bytes = 0;
    std::vector<u32> map;                    // block << 8 | group
    bbm::HostArrays<u8> copy;                // per DUT: the region's data pages, patched
    u32 CopyPages(u32 main_bytes) const { return (data_bytes + main_bytes - 1) / main_bytes; }
  };

  static constexpr u32 kFlagFs = 0x04, kFlagB = 0x80, kFlagU = 0x10, kFlagTable = 0x01,
                       kFlagRotate = 0x40, kFlagTablePage1 = 0x20;
  static constexpr u32 kUnassigned = 0xFFFFFFFFu;
  static constexpr u32 kBiOffset = 0x200;
  static const char REMARK_PATTERN[15];

  void Initialize() override;
  using BBMgr_Qualcomm::BlockNumTranslate;
  void BlockNumTranslate(u32 logical, u32 phys[4]) override;
  void BlockNumTranslate(u32 logical, u32 phys[4], u32 start) override;
  u32 NumBlocksProgGet() override;
  u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override;
  void NewDevicesNotify() override;
  bool BadBlocksReadNotify() override;
  BB_MARK_STYLE_E BB_QueryStyle() override { return BBMARK_PAGECHECK; }
  int BB_MarkQueryPage(int index, int block, int& page, u16* expect, u16* mask) override;
  u16 BB_MarkAnalyzePageResult(int index, int block, u16* result) override;
  int BB_MarkGetNumPages(int) override { return 2; }
  bool BB_GetBadBlockInfo(u8* info) override;
  int BB_InitialHandleBBMark() override;

  // Copies length bytes of the image from offset: with main_only the offset is a raw offset and
  // only main bytes are taken (spare areas are skipped). With swap16 the bytes of every 16-bit
  // word are exchanged afterwards on a 16-bit bus; descriptor words are then little-endian.
  void GetImageData(u64 offset, u8* buf, u32 length, bool main_only, bool swap16);

  // Good indicator, re-mark indicator.
  u16 m_goodBI[2] = {0xFFFF, 0x1234};

  // Descriptor.
  std::vector<tImage> m_boot;
  std::vector<tImage> m_image;
  u32 m_codeImageCnt = 0;
  u32 m_fsImageCnt = 0;
  s32 m_uImage = -1;
  std::vector<u32> m_ctrlInfo;  // physical blocks
  u32 m_normalCBRBlockCount = 0;
  std::vector<std::vector<std::unique_ptr<FsRegion>>> m_fs;  // per FS image

  // Per DUT.
  bbm::HostArrays<u8> m_used;
  bbm::HostArrays<u32> m_remap;
  bbm::HostArrays<u32> m_posMap;
  bbm::HostArrays<u32> m_patched;  // data bytes of a patched FS copy per logical block
  std::array<std::vector<Record>, 4> m_bootRec;
  std::array<std::vector<Record>, 4> m_codeRec;
  std::array<std::array<u32, 3>, 4> m_listAnchor{};    // before CBR, CBR, CBR end
  std::array<std::array<u32, 2>, 4> m_layoutAnchor{};  // start of region 1, end of last region
  bbm::HostArrays<u8> m_out;                           // per DUT output pages
  bbm::HostArray<u8> m_work;
  bbm::HostArray<u8> m_common;
  bbm::HostArray<u8> m_remarkPage;

  // Page checks: for check i, the DUTs whose indicator differs from m_goodBI[i].
  bbm::HostArray<u8> m_check[2];
  char* m_pattern = nullptr;  // host memory, given back with MemFree

 private:
  // A little-endian field at byte at of a page as the image holds it (pair-swapped on x16).
  void Put32(u8* page, u32 at, u32 v) const;
  // A 16-bit little-endian value at data offset at of a region copy (raw pages).
  void PutCopy16(u8* copy, u32 at, u32 v) const;
  void ReadDescriptor();
  void InitCodeData();
  void InitFSData();
  void AllocateTables();
  void ClearTables();
  // Marked blocks of an entry's range above its region size: socket failure.
  bool BadBlockOverNum(u32 d, const tImage& e, bool& stop);
  // Fails socket d (with the line "Not enough blocks on SKT n" when with_text); true when the
  // host asked to stop.
  bool FailDut(u32 d, bool with_text);
  // FailDut with the text, stop set to its answer; false.
  bool FailMapping(u32 d, bool& stop);
  // Each places one kind of image on socket d; false when the socket failed (stop: the host
  // asked to stop).
  bool MapBoot(u32 d, bool& stop);
  bool MapCode(u32 d, bool& stop);
  bool MapFs(u32 d, bool& stop);
  void Interleave(const u8* src, u8* dst) const;
  void PatchBrlyt(u32 d, u8* page) const;
  void PatchList(u32 d, u8* page) const;
  void PatchSpace(u32 d, u8* page) const;
  bool PatchTable(u32 d, const tImage& img, u32 q, u8* page) const;
  const FsRegion* FindRegion(u32 block) const;
};
