// "Skip Bad Blocks for MLC": skip bad blocks from block 0; pages 2-5, 126 and 127 of logical
// block 0 stay erased.
#include <iterator>

#include "bbm/SkipCommon.h"
#include "platform/debug.h"

namespace {

const char kFile[] = "BBMgr_Skip_MLC";
// Pages of logical block 0 left unprogrammed.
constexpr u32 kLeftOut[] = {2, 3, 4, 5, 126, 127};

class BBMgr_Skip_MLC : public SkipSchemeBase {
 public:
  explicit BBMgr_Skip_MLC(const BB_SCHEME_PARAMS& params) : SkipSchemeBase(params, kFile) {}
  ~BBMgr_Skip_MLC() override { dbgprintf("BBMgr_Skip_MLC: dtor\n"); }

  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override {
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    SkipCommon::LeaveBlock0PagesOut(block, page, kLeftOut, std::size(kLeftOut), mode, data);
  }
};

}  // namespace

BB_SCHEME_REGISTER(0x62, "Skip Bad Blocks for MLC", "BBMgr_Skip_MLC",
                   &BadBlockMgr::New<BBMgr_Skip_MLC>);
