// "Skip with DPS" (0x54): plain bad-block skipping from block 0, except that the image's last
// four programmed blocks (logical N - 4 .. N - 1, N = min(image blocks, dev - max bad)) go to each
// socket's four highest good blocks. Page 0 of those blocks carries the DPS boot structure: per
// socket its block numbers (the field at 52 and the leading increasing run of the record block
// pointers skip-translated, the last pointer top down) are moved to the blocks they land on, the
// bad-block count is written at 68 and the NFC Hamming check bytes of the four 528-byte sectors
// are recomputed. x8 devices with 2048 + 64-byte pages only; bad blocks are those marked at both
// spare bytes 0 and 53.
#pragma once
#include "bbm/HostServices.h"
#include "bbm/SkipCommon.h"
#include "bbm/SpecialBBmarkTable.h"

class BBMgr_Skip_DPS : public SkipSchemeBase {
 public:
  explicit BBMgr_Skip_DPS(const BB_SCHEME_PARAMS& p);
  ~BBMgr_Skip_DPS() override;

  void Initialize() override;
  using SkipSchemeBase::BlockNumTranslate;
  // The image part from start; the four DPS blocks top down.
  void BlockNumTranslate(u32 logical, u32 phys[4], u32 start) override;
  // The image part only: the DPS blocks are per socket.
  u32 NumBlocksReadGet() override;
  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override;
  // The base checks, then every DUT whose DPS blocks would take one of its image blocks fails.
  bool BadBlocksReadNotify() override;
  bool HasSpecialBBmark() override { return true; }
  u16* GetSpecialBBmark() override { return m_MarkTable.Table(); }

  // First DPS block (logical).
  u32 FirstDpsBlock() { return NumBlocksProgGet() >= 4 ? NumBlocksProgGet() - 4 : 0; }
  // Page offset of block pointer j (0 .. 15).
  static u32 PointerOffset(u32 j) { return 104 + 48 * j + (j >= 9 ? 16 : 0); }
  // Pointers of the leading increasing run of v_0 .. v_14 (the first that does not rise ends it).
  static u32 LeadingRun(const u32 v[16]);

 private:
  // DUT dut's block for DPS block `logical`.
  u32 DpsBlock(u32 dut, u32 logical);
  void PatchPage(u32 dut, u8* page);

  SpecialBBmarkTable m_MarkTable;
  bbm::HostArrays<u8> m_DpsPage;
};
