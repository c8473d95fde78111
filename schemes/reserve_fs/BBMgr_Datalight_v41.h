// "Datalight FlashFX Pro 4.1" (0xD2): the FlashFX Pro 3.0 layout (BBMgr_Datalight_v3.h) whose
// BMP pages also carry, in their spare area, a block-status byte 0x0F and two copies of the
// 3-byte FlashFX ECC (FlashFXBMP::DclEcc3) of each 512-byte sector, at spare offsets the job
// chooses (defaults: status 7, copies at 12 and 8, sector 0 only); in hardware-ECC mode only the
// status byte. Offsets are logical bytes: on a 16-bit bus the ECC bytes go out exchanged within
// their bus words, the status byte at its bus byte.
//
// Also the FlashFX sub-scheme of composite schemes, built through the registry over their
// region: each page-0 request of a map block rewrites only the status and ECC bytes, so what a
// caller wrote elsewhere into the page between calls stays.
#pragma once
#include "schemes/reserve_fs/BBMgr_Datalight_v3.h"

class BBMgrDatalight_v41 : public BBMgrDatalight_v3 {
 public:
  explicit BBMgrDatalight_v41(const BB_SCHEME_PARAMS& params);
  void Initialize() override;
  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override;
  bool BadBlocksReadNotify() override { return BBMgrDatalight_v3::BadBlocksReadNotify(); }
  ~BBMgrDatalight_v41() override;

  u16 m_Ecc1Offset;
  u16 m_Ecc2Offset;
  u16 m_BlockStatusOffset;
  bool m_bHardwareEcc;
  bool m_bHeaderEcc;

 private:
  // Status byte and ECC copies into one BMP page (bus byte order).
  void HeaderEccSet(u8* page) const;
};
