// "Qualcomm MSM6280 EFS style": "Qualcomm MSM6100 EFS style" whose padding must absorb every bad
// block of the device, the EFS area's included.
#include <cstdio>

#include "platform/debug.h"
#include "schemes/partition/BBMgr_QualcommEFS.h"

namespace {

class BBMgr_Qualcomm6280EFS : public BBMgr_QualcommEFS {
 public:
  using BBMgr_QualcommEFS::BBMgr_QualcommEFS;
  ~BBMgr_Qualcomm6280EFS() override { dbgprintf("BBMgr_Qualcomm6280EFS: dtor\n"); }

  bool BadBlocksReadNotify() override {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    return m_efs.CheckAndMap([this](u32 d, char* text, std::size_t size) {
      const u32 listed = m_efs.Listed(d);
      if (listed <= m_efs.m_FSPadding) return false;
      std::snprintf(text, size, "Reserved block array too small, need:%u blocks on DUT%u \n",
                    listed, SocketNumChange(d + 1));
      return true;
    });
  }
};

}  // namespace

BB_SCHEME_REGISTER(0x38, "Qualcomm MSM6280 EFS style", "BBMgr_Qualcomm6280EFS",
                   &BadBlockMgr::New<BBMgr_Qualcomm6280EFS>);
