// "FlashFX Pro 4.1 with OMAP" (0xD4): the FlashFX Pro 3.0 layout (BBMgr_Datalight_v3.h) with
// logical spare byte 3 of every BMP page cleared (bus byte 2 on a 16-bit bus), and the device's
// on-chip ECC asked for on every DUT from logical block "OMAP ECC Block Cnt" (default 4) on.
#pragma once
#include "schemes/reserve_fs/BBMgr_Datalight_v3.h"

class BBMgrDatalight_v41_OMAP : public BBMgrDatalight_v3 {
 public:
  explicit BBMgrDatalight_v41_OMAP(const BB_SCHEME_PARAMS& params);
  void Initialize() override;
  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override;
  bool BadBlocksReadNotify() override { return BBMgrDatalight_v3::BadBlocksReadNotify(); }
  // 0xF from m_OmapEccBlockCnt on (signed comparison), else 0.
  int QueryExpOnChipECCState(int block) override;
  ~BBMgrDatalight_v41_OMAP() override;

  u16 m_EccStoreFrom;   // where the on-chip ECC lies in the spare area; reported only
  int m_OmapEccBlockCnt;
};
