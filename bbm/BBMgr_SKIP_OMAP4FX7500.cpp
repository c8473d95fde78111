// "SKIP OMAP4FX7500": skip bad blocks, except that logical block 0 always goes to block 0 on
// every DUT. A bad block 0 fails the DUT (base check).
#include "bbm/SkipCommon.h"
#include "platform/debug.h"

namespace {

const char kFile[] = "BBMgr_SKIP_OMAP4FX7500";

class BBMgr_SKIP_OMAP4FX7500 : public SkipCommon::FixedBlock0Skip {
 public:
  explicit BBMgr_SKIP_OMAP4FX7500(const BB_SCHEME_PARAMS& params)
      : FixedBlock0Skip(params, kFile) {}
  ~BBMgr_SKIP_OMAP4FX7500() override { dbgprintf("BBMgr_SKIP_OMAP4FX7500: dtor\n"); }
};

}  // namespace

BB_SCHEME_REGISTER(0xE4, "SKIP OMAP4FX7500", "BBMgr_SKIP_OMAP4FX7500",
                   &BadBlockMgr::New<BBMgr_SKIP_OMAP4FX7500>);
