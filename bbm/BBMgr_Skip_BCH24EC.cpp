// "Skip BCH24-EC": behaves as "Skip Bad Blocks"; no ECC is computed and every page, spare bytes
// included, comes from the image unchanged.
#include "bbm/BBMgr_Skip.h"
#include "bbm/SkipCommon.h"
#include "platform/debug.h"

namespace {

class BBMgr_Skip_BCH24EC : public BBMgr_Skip {
 public:
  using BBMgr_Skip::BBMgr_Skip;
  ~BBMgr_Skip_BCH24EC() override { dbgprintf("BBMgr_Skip_BCH24EC: dtor\n"); }
};

}  // namespace

BB_SCHEME_REGISTER(0xFB, "Skip BCH24-EC", "BBMgr_Skip_BCH24EC",
                   &BadBlockMgr::New<BBMgr_Skip_BCH24EC>);
