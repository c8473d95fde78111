#include "schemes/soc/BBMgr_Monahans_AtmelECC.h"

#include "ecc/Monahans_ECC.h"

namespace {
const MonahansNRScheme::Options kOptions{
    "BBMgr_Monahans_AtmelECC",
    "BBMgr_Monahans_AtmelECC::Initialize () m_dev_word_size = #%dByte\n",
    "BBMgr_Monahans_AtmelECC: dtor\n", 16, false};

void AtmelCode(const u8* sector, u8* code, u8) { ecc::ECC_Monahans_2_3BByte(sector, code); }
}  // namespace

BBMgr_Monahans_AtmelECC::BBMgr_Monahans_AtmelECC(const BB_SCHEME_PARAMS& params)
    : MonahansNRScheme(params, kOptions), m_bEccByteSwap(false) {}

void BBMgr_Monahans_AtmelECC::EccParametersRead() {
  u32 value = 0;
  m_bEccByteSwap = m_prog_api_p->SFValueGet("ECC Byte Swap Enable", &value) != 0 && value != 0;
}

void BBMgr_Monahans_AtmelECC::TablePageFinish(u8* page) {
  m_nr.SpareSectorCodes(page, &AtmelCode, m_dev_word_size == 2 && !m_bEccByteSwap);
}

BB_SCHEME_REGISTER(0xC9, "Monahans with AtmelECC", "BBMgr_Monahans_AtmelECC",
                   &BadBlockMgr::New<BBMgr_Monahans_AtmelECC>);
