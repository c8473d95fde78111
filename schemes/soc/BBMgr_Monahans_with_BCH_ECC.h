// "Monahans with BCH ECC" (0xF8): the Monahans relocation-table layout (MonahansNRTable.h) whose
// table page carries, with "Spare area" set, the boot-ROM BCH code (ecc::CalBootRomEcc, t = 16)
// of its 2048 main and first 32 spare bytes, reversed at spare 32 .. 61. On a 16-bit bus the code
// is taken over the page with its byte pairs exchanged and stored pair-swapped.
#pragma once
#include "schemes/soc/MonahansNRTable.h"

class BBMgr_Monahans_with_BCH_ECC : public MonahansNRScheme {
 public:
  explicit BBMgr_Monahans_with_BCH_ECC(const BB_SCHEME_PARAMS& params);

 protected:
  // With "Spare area" set the page must hold the coded bytes.
  void EccParametersRead() override;
  void TablePageFinish(u8* page) override { m_nr.SpareBootRomBch(page, true); }
};
