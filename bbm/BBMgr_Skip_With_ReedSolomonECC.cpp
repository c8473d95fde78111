// "Skip With ReedSolomonECC": "Skip Bad Blocks" with one logical block more in the program,
// verify and read loops. No ECC is computed; every page comes from the image unchanged.
#include "bbm/BBMgr_Skip.h"
#include "bbm/SkipCommon.h"
#include "platform/debug.h"

namespace {

class BBMgr_Skip_With_ReedSolomonECC : public BBMgr_Skip {
 public:
  using BBMgr_Skip::BBMgr_Skip;
  ~BBMgr_Skip_With_ReedSolomonECC() override {
    dbgprintf("BBMgr_Skip_With_ReedSolomonECC: dtor\n");
  }

  // One more than "Skip Bad Blocks"; the read count follows it.
  u32 NumBlocksProgGet() override { return BBMgr_Skip::NumBlocksProgGet() + 1; }

  // Exchanges the two bytes of every 16-bit unit in place.
  virtual void SwapBuff(u8* buf, u32 bytes) {
    if (bytes != 0) BBMgr_SwapEndian(buf, bytes, buf, 16);
  }
};

}  // namespace

BB_SCHEME_REGISTER(0xF2, "Skip With ReedSolomonECC", "BBMgr_Skip_With_ReedSolomonECC",
                   &BadBlockMgr::New<BBMgr_Skip_With_ReedSolomonECC>);
