// "Skip bad blocks MLC2": skip bad blocks from block 0; pages 4-9, 126 and 127 of logical block 0
// stay erased.
#include <iterator>

#include "bbm/SkipCommon.h"
#include "platform/debug.h"

namespace {

const char kFile[] = "BBMgr_Skip_MLC2";
// Pages of logical block 0 left unprogrammed.
constexpr u32 kLeftOut[] = {4, 5, 6, 7, 8, 9, 126, 127};

class BBMgr_Skip_MLC2 : public SkipSchemeBase {
 public:
  BBMgr_Skip_MLC2(u32 dev_blocks, u32 img_blocks, u32 pages_per_block, u32 blk_bad_max,
                  u32 main_words, u32 spare_words, FlashProgAPI* prog_api_p, u8 data_width,
                  u32 die_avail_start, u32 die_data_start, u32 die_avail_end, u32 die_data_end,
                  u32 whole_avail_size, u32 bb_mark_offset)
      : SkipSchemeBase(kFile, SkipCommon::RangeScope::AnyDut, dev_blocks, img_blocks,
                       pages_per_block, blk_bad_max, main_words, spare_words, prog_api_p,
                       data_width, die_avail_start, die_data_start, die_avail_end, die_data_end,
                       whole_avail_size, bb_mark_offset) {}
  ~BBMgr_Skip_MLC2() override { dbgprintf("BBMgr_Skip_MLC2: dtor\n"); }

  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override {
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    SkipCommon::LeaveBlock0PagesOut(block, page, kLeftOut, std::size(kLeftOut), mode, data);
  }
};

}  // namespace

BB_SCHEME_REGISTER(0x8A, "Skip bad blocks MLC2", "BBMgr_Skip_MLC2",
                   &SkipCommon::New<BBMgr_Skip_MLC2>);
