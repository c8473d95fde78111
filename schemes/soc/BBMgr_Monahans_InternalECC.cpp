#include "schemes/soc/BBMgr_Monahans_InternalECC.h"

namespace {
const MonahansNRScheme::Options kOptions{
    "BBMgr_Monahans_InternalECC",
    "BBMgr_Monahans_InternalECC::Initialize () m_dev_word_size = #%dByte\n",
    "BBMgr_Monahans_InternalECC: dtor\n", 16, false};
}  // namespace

BBMgr_Monahans_InternalECC::BBMgr_Monahans_InternalECC(const BB_SCHEME_PARAMS& params)
    : MonahansNRScheme(params, kOptions) {}

BB_SCHEME_REGISTER(0xE6, "Monahans with InternalECC", "BBMgr_Monahans_InternalECC",
                   &BadBlockMgr::New<BBMgr_Monahans_InternalECC>);
