// "Skip_MX51" (0xB1): the i.MX51 form of "Skip_MX31" for 4096 + 224-byte pages (538-byte sectors
// of 512 data, 12 spare and 14 check bytes). The image skips each socket's bad blocks from block
// 0; the last four logical blocks go to the four highest good blocks, whose first four pages
// receive that socket's patched DPS copy (ImxDpsScheme) with the 8-bit BCH check bytes of sectors
// 0 and 1. Page 0 of the block the DPS records name before their first zero block (the "BADT"
// page) lists each socket's bad blocks in sector 0, with new check bytes.
#pragma once
#include "bbm/SpecialBBmarkTable.h"
#include "schemes/soc/ImxTopBlocks.h"

class BBMgr_Skip_MX51 : public ImxDpsScheme {
 public:
  explicit BBMgr_Skip_MX51(const BB_SCHEME_PARAMS& p);
  ~BBMgr_Skip_MX51() override;

  void Initialize() override;
  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override;
  bool BadBlocksReadNotify() override;
  bool HasSpecialBBmark() override { return true; }
  u16* GetSpecialBBmark() override { return m_MarkTable.Table(); }

  // Logical block whose page 0 is the BADT page; NO_BLOCK when the records name none.
  u32 BadtBlock() const { return m_BadtBlock; }
  // The block of the last nonzero record that a zero-block record follows, or NO_BLOCK.
  static u32 FindBadtBlock(const std::array<Record, kRecords>& records);

 private:
  // DUT dut's BADT page from the image page: signature check, count, list and check bytes.
  // False when the host answered 0 to a failure report.
  bool BuildBadtPage(u32 dut, const u8* image_page);

  SpecialBBmarkTable m_MarkTable;
  u32 m_BadtBlock = NO_BLOCK;
  bbm::HostArrays<u8> m_BadtPage;
};
