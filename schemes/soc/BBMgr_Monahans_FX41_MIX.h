// "Monahans_FX41_MIX" (0xEC): a device in three areas, each run by a registered scheme built by
// ID. Blocks 0 .. M - 1 ("MONFX41_MIX: Monahans blocks", in the front of the chip) are the
// Monahans area of "Monahans BBM" (0x6C), whose pool is the last R blocks ("MON: Number of
// Reserved blocks", at the end of the chip) and whose NR table in block 0 lists every bad block
// of the device. Blocks M .. end - R - 1 are a device of their own for "Datalight FlashFX Pro 4.1"
// (0xD2): its block b is block M + b. Page 0 of the two FlashFX map blocks (L, L + 1) carries the
// tag FF FF 8A 0C 13 0F BB BB in spare bytes 0 .. 7; their other pages are the image's.
//
// Only 2048-byte pages (and the 64 spare bytes of 0x6C).
#pragma once
#include "bbm/BadBlockMgr.h"

class BBMgr_Monahans_FX41_MIX : public BadBlockMgr {
 public:
  static constexpr int kMonahansId = 0x6C;
  static constexpr int kFx41Id = 0xD2;

  explicit BBMgr_Monahans_FX41_MIX(const BB_SCHEME_PARAMS& params);
  // Builds the registered scheme `id` from params: "Bad blocking scheme = " with its name, then
  // its construct function. Error 553 when the ID is not registered or nothing is built.
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params, int id);

  // Reads the areas, builds and sets up both sub-managers and selects the two map blocks.
  void Initialize() override;
  // Monahans area through 0x6C, FlashFX area through 0xD2 (shifted by M); the pool is refused.
  void BlockNumTranslate(u32 block, u32 phys[4]) override;
  // The smallest of M + the FlashFX blocks, the device and the image.
  u32 NumBlocksProgGet() override;
  u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
  // Page 0 of the map blocks from 0xD2 with the tag; every other page through 0x6C. Reading
  // back takes the image's own pages.
  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override;
  // Every block to 0x6C; blocks of the FlashFX area also to 0xD2, shifted down by M.
  int ReportBadBlock(u16 dut_mask, u32 block) override;
  void NewDevicesNotify() override;
  bool BadBlocksReadNotify() override;
  // The device's on-chip ECC from block M on.
  int QueryExpOnChipECCState(int block) override;
  // Deletes the 0x6C sub-manager, then the 0xD2 one.
  ~BBMgr_Monahans_FX41_MIX() override;

  BadBlockMgr* m_pMonahansMgr;
  BadBlockMgr* m_pFx41Mgr;
  u32 m_MonahansBlocks;  // M
  u32 m_ReservedBlocks;  // R

 private:
  // The composite's first map block, L.
  u32 FirstMapBlock() const;

  BB_SCHEME_PARAMS m_record;  // the construction record the sub-managers' records come from
};
