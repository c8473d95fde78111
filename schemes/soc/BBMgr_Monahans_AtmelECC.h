// "Monahans with AtmelECC" (0xC9): the Monahans relocation-table layout (MonahansNRTable.h) whose
// table page carries, with "Spare area" set, two 3-byte 256-byte Hamming codes per 512-byte
// sector (ecc::ECC_Monahans_2_3BByte) at spare 40 + 6s: a0 .. a5 on an 8-bit bus, on a 16-bit bus
// a1 a0 a3 a2 a5 a4 unless "ECC Byte Swap Enable" keeps them in order.
#pragma once
#include "schemes/soc/MonahansNRTable.h"

class BBMgr_Monahans_AtmelECC : public MonahansNRScheme {
 public:
  explicit BBMgr_Monahans_AtmelECC(const BB_SCHEME_PARAMS& params);

  bool m_bEccByteSwap;  // 16-bit bus: the codes in their own order, not pair-swapped

 protected:
  void EccParametersRead() override;
  void TablePageFinish(u8* page) override;
};
