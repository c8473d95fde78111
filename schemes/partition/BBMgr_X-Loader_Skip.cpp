// "X-Loader Skip": "Generic Multiple Partition" under its own ID and name.
#include "schemes/partition/BBMgr_GenericMPF.h"

namespace {

class BBMgr_XLoader_Skip : public BBMgr_GenericMPF {
 public:
  using BBMgr_GenericMPF::BBMgr_GenericMPF;
};

}  // namespace

BB_SCHEME_REGISTER(0x72, "X-Loader Skip", "BBMgr_X-Loader_Skip",
                   &BadBlockMgr::New<BBMgr_XLoader_Skip>);
