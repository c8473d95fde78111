#include "schemes/soc/BBMgr_Monahans_with_BCH_ECC.h"

namespace {
// Its traces are those of 0x6C.
const MonahansNRScheme::Options kOptions{
    "BBMgr_Monahans_with_BCH_ECC", "BBMgr_Monahans::Initialize () m_dev_word_size = #%dByte\n",
    "BBMgr_Monahans: dtor\n", 16, false};
}  // namespace

BBMgr_Monahans_with_BCH_ECC::BBMgr_Monahans_with_BCH_ECC(const BB_SCHEME_PARAMS& params)
    : MonahansNRScheme(params, kOptions) {}

void BBMgr_Monahans_with_BCH_ECC::EccParametersRead() {
  if (m_bUpdateEcc) m_nr.CheckBchFits();
}

BB_SCHEME_REGISTER(0xF8, "Monahans with BCH ECC", "BBMgr_Monahans_with_BCH_ECC",
                   &BadBlockMgr::New<BBMgr_Monahans_with_BCH_ECC>);
