#include "schemes/soc/BBMgr_Monahans.h"

namespace {
const MonahansNRScheme::Options kOptions{
    "BBMgr_Monahans", "BBMgr_Monahans::Initialize () m_dev_word_size = #%dByte\n",
    "BBMgr_Monahans: dtor\n", 16, false};
}  // namespace

BBMgr_Monahans::BBMgr_Monahans(const BB_SCHEME_PARAMS& params)
    : MonahansNRScheme(params, kOptions) {}

BB_SCHEME_REGISTER(0x6C, "Monahans BBM", "BBMgr_Monahans", &BadBlockMgr::New<BBMgr_Monahans>);
