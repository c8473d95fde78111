// "Skip with Check image ECC": skip bad blocks, except that logical block 0 always goes to
// block 0 on every DUT, bad or not. A bad block 0 does not fail the DUT, and the erase works on
// the translated blocks of the image only.
#include "bbm/SkipCommon.h"
#include "platform/debug.h"

namespace {

const char kFile[] = "BBMgr_Skip_with_Check_image_ECC";

class BBMgr_Skip_with_Check_image_ECC : public SkipCommon::FixedBlock0Skip {
 public:
  explicit BBMgr_Skip_with_Check_image_ECC(const BB_SCHEME_PARAMS& params)
      : FixedBlock0Skip(params, kFile) {}
  ~BBMgr_Skip_with_Check_image_ECC() override {
    dbgprintf("BBMgr_Skip_with_Check_image_ECC: dtor\n");
  }

  // The base checks without the bad-block-0 check: a listed block 0 is also left out of the
  // required-good-area test.
  bool BadBlocksReadNotify() override { return BadBlocksCheck(false); }
  bool NeedBBMStyleErase() override { return true; }
};

}  // namespace

BB_SCHEME_REGISTER(0xFE, "Skip with Check image ECC", "BBMgr_Skip_with_Check_image_ECC",
                   &BadBlockMgr::New<BBMgr_Skip_with_Check_image_ECC>);
