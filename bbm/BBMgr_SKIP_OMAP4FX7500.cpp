// "SKIP OMAP4FX7500": skip bad blocks, except that logical block 0 always goes to block 0 on
// every DUT. A bad block 0 fails the DUT (base check).
#include "bbm/BBMgr_Skip.h"
#include "bbm/SkipCommon.h"
#include "platform/debug.h"

namespace {

const char kFile[] = "BBMgr_SKIP_OMAP4FX7500";

class BBMgr_SKIP_OMAP4FX7500 : public BBMgr_Skip {
 public:
  using BBMgr_Skip::BBMgr_Skip;
  ~BBMgr_SKIP_OMAP4FX7500() override { dbgprintf("BBMgr_SKIP_OMAP4FX7500: dtor\n"); }

  using BBMgr_Skip::BlockNumTranslate;
  // Logical 0 -> block 0 on every DUT; any other block skips from start, error 40 beyond the
  // device on any DUT.
  void BlockNumTranslate(u32 logical, u32 phys[4], u32 start) override {
    if (logical == 0) {
      for (u32 d = 0; d < kMaxSockets; ++d) phys[d] = 0;
      return;
    }
    SkipTranslate(logical, phys, start, 0xF, kFile, __LINE__);
  }
};

}  // namespace

BB_SCHEME_REGISTER(0xE4, "SKIP OMAP4FX7500", "BBMgr_SKIP_OMAP4FX7500",
                   &BadBlockMgr::New<BBMgr_SKIP_OMAP4FX7500>);
