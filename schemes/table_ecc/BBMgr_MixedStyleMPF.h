// "Mixed style Multiple Partition" (0x9C): up to 16 partitions, each in one of four styles:
// 0 one to one (a bad block's pages left out on that socket), 1 bad blocks skipped forward from
// Start, 2 skipped backward from End, 3 one to one. Every block of a style 2 or 3 partition
// starts with map pages: 2 bits per device block in 528-byte fragments, each with ten
// Reed-Solomon parity bytes (RSEncoder variant A) at 518..527. A program step writes the map
// block at block 0's turn and block 0 at the map block's turn. With a map partition the power-up
// scan reads the first map partition's pages back instead of the factory marks.
#pragma once
#include "bbm/BadBlockMgr.h"
#include "bbm/HostServices.h"
#include "ecc/RSEncoder.h"

class BBMgr_MixedStyleMPF : public BadBlockMgr {
 public:
  static constexpr u32 kParts = 16;
  static constexpr u32 kNone = 0xFFFFFFFFu;
  static constexpr u32 kFragment = 528;

  explicit BBMgr_MixedStyleMPF(const BB_SCHEME_PARAMS& p);
  ~BBMgr_MixedStyleMPF() override;

  void Initialize() override;
  void BlockNumTranslate(u32 block, u32 phys[4]) override;
  u32 NumBlocksProgGet() override;
  u32 NumBlocksReadGet() override;
  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override;
  bool BadBlocksReadNotify() override;
  bool BBMDisturbBlankCheck() override;
  BB_MARK_STYLE_E BB_QueryStyle() override;
  int BB_InitialHandleBBMark() override;
  int BB_TableQueryPage(int index, int& block, int& page) override;
  bool BB_TableAnalyzeResult(int index, u16* data[4]) override;
  int BB_TableGetNumPages() override;
  bool BB_GetBadBlockInfo(u8* info) override;

  // Style 2: phys[d] = block moved down past DUT d's bad blocks at or below end.
  virtual void Skip_Rev(u32 block, u32 phys[4], u32 end);

  // The first used partition that holds logical block block; kParts when none.
  u32 FindPartition(u32 block) const;
  bool IsPartitionUsed(u32 index) const;

  // Fills buf (m_page_total_bytes, bus byte order undone) with DUT dut's map for map page page
  // of a block whose base physical block is base; bytes the map does not name are kept.
  void MapPageFill(u32 dut, u32 page, u32 base, u8* buf) const;

  u32 DataStart(u32 i) const { return m_data_start[i]; }
  u32 Style(u32 i) const { return m_style[i]; }
  u32 MaxBB(u32 i) const { return m_maxBB[i]; }
  bool NoPadding(u32 i) const { return m_no_padding[i]; }
  u32 MapBlock() const { return m_map_block; }
  int PagesPerMapBlock() const { return m_BBTablepagesPerBlock; }

 private:
  bool ExchangeStep() const;
  bool IsMapStyle(u32 i) const { return m_style[i] == 2 || m_style[i] == 3; }
  // First used partition of a map style; kParts when none.
  u32 FirstMapPartition() const;

  u32 m_data_start[kParts];
  u32 m_start[kParts];
  u32 m_end[kParts];
  u32 m_length[kParts];
  u32 m_style[kParts];
  u32 m_maxBB[kParts];
  bool m_no_padding[kParts];
  bbm::HostArrays<u8> m_page_buf;
  int m_BBTablepages = 0;
  int m_BBTablepagesPerBlock = 0;
  int m_max_page_read[4];
  bbm::HostArray<u8> m_BadBlockInfo_p;
  ecc::RSEncoder m_rs;
  u32 m_bbmark_location = 0;
  u16 m_bbmarkmask = 0xFF00;
  u32 m_map_block = kNone;
  bbm::HostArray<u8> m_image_page;
  bool m_disturb_blank_check = false;
};
