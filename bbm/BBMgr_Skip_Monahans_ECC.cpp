// "Skip With Monahans ECC": behaves as "Skip Bad Blocks"; no ECC is computed and every page,
// spare bytes included, comes from the image unchanged.
#include "bbm/SkipCommon.h"
#include "platform/debug.h"

namespace {

const char kFile[] = "BBMgr_Skip_Monahans_ECC";

class BBMgr_Skip_Monahans_ECC : public SkipSchemeBase {
 public:
  explicit BBMgr_Skip_Monahans_ECC(const BB_SCHEME_PARAMS& params)
      : SkipSchemeBase(params, kFile) {}
  ~BBMgr_Skip_Monahans_ECC() override { dbgprintf("BBMgr_Skip_Monahans_ECC: dtor\n"); }
};

}  // namespace

BB_SCHEME_REGISTER(0xC0, "Skip With Monahans ECC", "BBMgr_Skip_Monahans_ECC",
                   &BadBlockMgr::New<BBMgr_Skip_Monahans_ECC>);
