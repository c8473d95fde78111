#include "schemes/soc/BBMgr_Monahans_InternalECC_V2.h"

namespace {
const MonahansNRScheme::Options kOptions{
    "BBMgr_Monahans_InternalECC_V2",
    "BBMgr_Monahans_InternalECC_V2::Initialize () m_dev_word_size = #%dByte\n",
    "BBMgr_Monahans_InternalECC_V2: dtor\n", 16, false};
constexpr s32 kDefaultOnChipFrom = 1;
}  // namespace

BBMgr_Monahans_InternalECC_V2::BBMgr_Monahans_InternalECC_V2(const BB_SCHEME_PARAMS& params)
    : MonahansNRScheme(params, kOptions), m_OmapEccBlockCnt(kDefaultOnChipFrom) {}

void BBMgr_Monahans_InternalECC_V2::EarlyParametersRead() {
  u32 value = static_cast<u32>(kDefaultOnChipFrom);
  m_prog_api_p->SFValueGet("OMAP ECC Block Cnt", &value);
  m_OmapEccBlockCnt = static_cast<s32>(value);
}

int BBMgr_Monahans_InternalECC_V2::QueryExpOnChipECCState(int block) {
  return m_OmapEccBlockCnt <= block ? 0xF : 0;
}

void BBMgr_Monahans_InternalECC_V2::TablePageFinish(u8* page) {
  // Block 0 below the on-chip limit carries the software code.
  if (m_OmapEccBlockCnt > 0)
    m_nr.SpareEcc6Byte(page);
  else
    m_nr.SpareOnChipEccFree(page);
}

BB_SCHEME_REGISTER(0xE9, "Monahans with InternalECC V2", "BBMgr_Monahans_InternalECC_V2",
                   &BadBlockMgr::New<BBMgr_Monahans_InternalECC_V2>);
