// "Monahans with InternalECC" (0xE6): the Monahans relocation-table layout (MonahansNRTable.h)
// programmed with the device's on-chip ECC on every block; no software code: with "Spare area"
// set, bytes 8 .. 15 of every 16-byte spare chunk of the table page are left 0xFF for the device.
#pragma once
#include "schemes/soc/MonahansNRTable.h"

class BBMgr_Monahans_InternalECC : public MonahansNRScheme {
 public:
  explicit BBMgr_Monahans_InternalECC(const BB_SCHEME_PARAMS& params);
  int QueryExpOnChipECCState(int) override { return 0xF; }

 protected:
  void TablePageFinish(u8* page) override { m_nr.SpareOnChipEccFree(page); }
};
