// "Thales Navigation Skip": every logical block goes to the next good block counted from block 0,
// so bad blocks push the rest of the image towards the end of the device.
#include "bbm/SkipCommon.h"
#include "platform/debug.h"

namespace {

const char kFile[] = "BBMgr_Thales_Nav_Skip";

class BBMgr_Thales_Nav_Skip : public SkipSchemeBase {
 public:
  explicit BBMgr_Thales_Nav_Skip(const BB_SCHEME_PARAMS& params) : SkipSchemeBase(params, kFile) {}
  ~BBMgr_Thales_Nav_Skip() override { dbgprintf("BBMgr_Thales_Nav_Skip: dtor\n"); }
};

}  // namespace

BB_SCHEME_REGISTER(0x17, "Thales Navigation Skip", "BBMgr_Thales_Nav_Skip",
                   &BadBlockMgr::New<BBMgr_Thales_Nav_Skip>);
