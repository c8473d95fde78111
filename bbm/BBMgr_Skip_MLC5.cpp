// "Skip bad blocks MLC5": skip bad blocks from block 0; pages 4-9, 126 and 127 of logical block 0
// stay erased.
#include <iterator>

#include "bbm/SkipCommon.h"
#include "platform/debug.h"

namespace {

const char kFile[] = "BBMgr_Skip_MLC5";
// Pages of logical block 0 left unprogrammed.
constexpr u32 kLeftOut[] = {4, 5, 6, 7, 8, 9, 126, 127};

class BBMgr_Skip_MLC5 : public SkipSchemeBase {
 public:
  explicit BBMgr_Skip_MLC5(const BB_SCHEME_PARAMS& params) : SkipSchemeBase(params, kFile) {}
  ~BBMgr_Skip_MLC5() override { dbgprintf("BBMgr_Skip_MLC5: dtor\n"); }

  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override {
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    SkipCommon::LeaveBlock0PagesOut(block, page, kLeftOut, std::size(kLeftOut), mode, data);
  }
};

}  // namespace

BB_SCHEME_REGISTER(0xBA, "Skip bad blocks MLC5", "BBMgr_Skip_MLC5",
                   &BadBlockMgr::New<BBMgr_Skip_MLC5>);
