// "UBIFS Multiple Partition Style" (0x11A): an image whose first block is a UBI image header,
// the partition table of the image. Base of the UBI image-header schemes.
//
// Image header (image block 0, all fields 32-bit little-endian; P = page bytes with spare):
//     4  partition count (1..15)
//   512  15 records of 16 bytes: LStart, LSize, PStart, PSize (x16 devices: byte pairs swapped)
//   752  15 flag bytes, 1 = UBI partition
//   (i + 1) x stride   the template page of partition i (P bytes, UBI partitions only)
//
// Logical blocks: 0 the header (not programmed); 1 .. R - 1 the partitions' data back to back
// (R = 1 + sum of LSize), each partition mapped onto the good blocks of its physical range from
// PStart on; R .. T - 1 for each UBI partition in table order a run of PSize - LSize spare UBI
// blocks, mapped onto the range's good blocks after the data, whose page 0 gets the partition's
// template page (a spare block past the range's end has no block on that socket); T .. the end
// not programmed.
#pragma once
#include "bbm/BBMgr_Qualcomm.h"
#include "bbm/SkipCommon.h"
#include "schemes/reserve_fs/UbiEcHeader.h"

class BBMgr_UBIFSMPF : public BBMgr_Qualcomm {
 public:
  static constexpr u32 kMaxPartitions = 15;
  static constexpr u32 kNoBlock = 0xFFFFFFFFu;
  static constexpr u32 kBlankPage = 15;  // m_pUbiPage entry of the all-0xFF page

  // Image header offsets.
  static constexpr u32 kCountOffset = 4;
  static constexpr u32 kTableOffset = 512;
  static constexpr u32 kRecordBytes = 16;
  static constexpr u32 kFlagsOffset = kTableOffset + kMaxPartitions * kRecordBytes;  // 752

  struct PartitionRecord {
    u32 LStart;  // first data block in the image, counted from image block 1
    u32 LSize;   // data blocks; 0 = empty record
    u32 PStart;  // first physical block of the range
    u32 PSize;   // physical blocks of the range
  };
  struct BlankInfo {
    u32 dwSt;   // first spare UBI logical block
    u32 dwEnd;  // one past the last
  };

  // How a spare range that runs past the end of the logical space is handled.
  enum SpareEnd {
    SPARE_END_CUT,     // cut at the end; the first cut block moves to logical block 0
    SPARE_END_ASSERT,  // reaching the end is error 32 "assert failed: dwEnd < m_img_blocks"
  };

  struct Options {
    const char* file;       // the source file name the scheme's reports carry
    const char* name;       // class name in traces
    u32 template_stride;    // image bytes from one template page to the next; 0 = P
    SpareEnd spare_end;
  };

  explicit BBMgr_UBIFSMPF(const BB_SCHEME_PARAMS& params);
  ~BBMgr_UBIFSMPF() override;

  // Header, selections, maps, template pages and the all-0xFF page.
  void Initialize() override;
  using BBMgr_Skip::BlockNumTranslate;
  void BlockNumTranslate(u32 logical, u32 phys[4]) override;
  u32 NumBlocksProgGet() override { return m_img_blocks; }
  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override;
  // The base checks, then MapBlocks.
  bool BadBlocksReadNotify() override;

  // Every DUT's map: data blocks, spare UBI blocks and (cut case) logical block 0.
  void MapBlocks();

  static u32 SwapEndian(u32 v);

  // ---- state, for the schemes built on this one ----
  SkipCommon::HostArray<u32> m_dwBlockMap[4];  // logical -> physical, m_img_blocks entries
  SkipCommon::HostArray<u8> m_pUbiPage[16];    // template pages; entry 15 all 0xFF (P bytes)
  PartitionRecord m_part[kMaxPartitions];
  BlankInfo m_Blank_info[kMaxPartitions];
  u32 m_num_partitions;
  u32 m_tot_img_blks;
  u32 m_tot_real_img_blks;
  u8 IsUBIFS[kMaxPartitions];
  u32 m_HeaderBlocks;
  bool m_bSpareInBlock0;

 protected:
  BBMgr_UBIFSMPF(const Options& opt, const BB_SCHEME_PARAMS& params);

  // P: page bytes including the spare area.
  u32 PageBytes() const { return (m_page_size + m_spare_size) * m_dev_word_size; }
  bool IsUbi(u32 i) const { return i < m_num_partitions && IsUBIFS[i] == 1 && m_part[i].LSize != 0; }
  // First logical block of partition i's data.
  u32 DataStart(u32 i) const { return m_part[i].LStart + m_HeaderBlocks; }
  // The UBI partition whose data (or spare range) holds a logical block; kMaxPartitions if none.
  u32 UbiDataPartitionOf(u32 block) const;
  u32 SparePartitionOf(u32 block) const;

  // ---- the steps of Initialize, for schemes that run them with steps of their own ----
  // Count, records and flags from the image, checked: a count of 0 is error 553 "Image Error:
  // Number of Partitions set to 0."; a header the layout cannot hold is error 552.
  // Sets m_tot_img_blks = m_tot_real_img_blks = 1 + sum of LSize.
  void ReadImageHeader();
  // Selections: the header blocks out, each UBI partition's data and spare range in, the rest of
  // the logical space out (each run committed).
  void SelectBlocks();
  // Each DUT's map (m_img_blocks words of 0xFF), when not yet allocated.
  void AllocateMaps();
  // Template pages from the image at (i + 1) x stride, for every UBI partition below the count.
  void ReadTemplatePages();
  // The all-0xFF page (entry 15), when not yet allocated; bytes 0 = P.
  void AllocateBlankPage(u32 bytes = 0);
  // A page buffer of m_pUbiPage (allocated when empty, error 545 when the host refuses).
  u8* TemplatePage(u32 index, u32 bytes);
  // Copies length image bytes from offset; a short image is error 552 with text.
  void ImageRead(u32 offset, u8* dst, u32 length, const char* text);

  // ---- the steps of MapBlocks for one DUT ----
  void MapPartitionData(u32 d);
  void MapSpareBlocks(u32 d);
  void MapBlock0(u32 d);
  // The block the k-th spare UBI block of partition i goes to on DUT d, or kNoBlock.
  u32 SpareBlock(u32 d, u32 i, u32 k) const;

  // Page 0 of a spare block (or of the cut block 0): partition i's template page for the DUTs
  // whose map of the block has a block, none for the others. Per-DUT mode, or common mode when
  // every DUT is mapped and common_if_all is set.
  void TemplateOnMapped(u32 i, u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                        bool common_if_all);
  // True when the page_bytes at page are all 0xFF.
  static bool IsBlank(const u8* page, u32 page_bytes);

  // ---- template pages built instead of read (erase-counter header pages) ----
  // For each UBI partition below the count: the four sequence-number bytes from image offset
  // (LStart + 1) x seq_block_bytes + 24; a page not yet built is allocated (page_bytes), filled
  // with 0xFF, given the erase-counter header in the order asked, its spare area from
  // CalculateSpareData, and on a 16-bit bus its byte pairs swapped. Pages already built stay.
  // trace_start: each partition's sequence-number offset goes to the trace as well.
  void BuildTemplatePages(UbiEcHeader::Order order, u32 page_bytes, u64 seq_block_bytes,
                          bool trace_start = false);
  // The scheme's spare-area ECC of a built page (spare = page + main bytes); none here.
  virtual void CalculateSpareData(const u8* data, u8* spare);

  // Error 32 with text unless ok; never returns when it reports.
  void Assert(bool ok, u16 line, const char* text) const;
  [[noreturn]] void Fail(u32 code, u16 line, const char* text) const;

  Options m_opt;
};
