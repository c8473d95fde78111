// "Monahans with InternalECC V2" (0xE9): the Monahans relocation-table layout (MonahansNRTable.h)
// with the device's on-chip ECC from logical block "OMAP ECC Block Cnt" (default 1) on. While
// block 0 lies below that limit the table page gets the 6-byte code of each sector (as 0x6C),
// otherwise its spare bytes 8 .. 15 of every 16-byte chunk are left 0xFF (as 0xE6); both only
// with "Spare area" set.
#pragma once
#include "schemes/soc/MonahansNRTable.h"

class BBMgr_Monahans_InternalECC_V2 : public MonahansNRScheme {
 public:
  explicit BBMgr_Monahans_InternalECC_V2(const BB_SCHEME_PARAMS& params);
  // 0xF from block m_OmapEccBlockCnt on (signed comparison).
  int QueryExpOnChipECCState(int block) override;

  s32 m_OmapEccBlockCnt;

 protected:
  void EarlyParametersRead() override;
  void TablePageFinish(u8* page) override;
};
