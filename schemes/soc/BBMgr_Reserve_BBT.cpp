#include "schemes/soc/BBMgr_Reserve_BBT.h"

#include "bbm/BadList.h"
#include "bbm/HostServices.h"

namespace {
// Its traces are those of 0xC9; the pool is preset to 80 blocks.
const MonahansNRScheme::Options kOptions{
    "BBMgr_Reserve_BBT", "BBMgr_Monahans_AtmelECC::Initialize () m_dev_word_size = #%dByte\n",
    "BBMgr_Monahans_AtmelECC: dtor\n", 80, false};
constexpr u32 kBootBlock = 4015;  // a fixed block, whatever the device size
}  // namespace

BBMgr_Reserve_BBT::BBMgr_Reserve_BBT(const BB_SCHEME_PARAMS& params)
    : MonahansNRScheme(params, kOptions) {}

bool BBMgr_Reserve_BBT::DeviceCheck() {
  bool stop = false;
  for (u32 d = 0; d < kMaxSockets; ++d)
    if (bbm::BadList::Of(*this, d).Has(kBootBlock))
      stop |= bbm::FailSocketF(m_prog_api_p, d, 0, 1, "Block 4015 is bad on Skt%d \n",
                               static_cast<int>(SocketNumChange(d + 1)));
  return stop;
}

BB_SCHEME_REGISTER(0x11E, "BBM_Reserve_BBT", "BBMgr_Reserve_BBT",
                   &BadBlockMgr::New<BBMgr_Reserve_BBT>);
