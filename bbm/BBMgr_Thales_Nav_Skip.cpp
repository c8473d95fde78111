// "Thales Navigation Skip": every logical block goes to the next good block counted from block 0,
// so bad blocks push the rest of the image towards the end of the device.
#include "bbm/SkipCommon.h"
#include "platform/debug.h"

namespace {

const char kFile[] = "BBMgr_Thales_Nav_Skip";

class BBMgr_Thales_Nav_Skip : public SkipSchemeBase {
 public:
  BBMgr_Thales_Nav_Skip(u32 dev_blocks, u32 img_blocks, u32 pages_per_block, u32 blk_bad_max,
                        u32 main_words, u32 spare_words, FlashProgAPI* prog_api_p, u8 data_width,
                        u32 die_avail_start, u32 die_data_start, u32 die_avail_end,
                        u32 die_data_end, u32 whole_avail_size, u32 bb_mark_offset)
      : SkipSchemeBase(kFile, SkipCommon::RangeScope::AnyDut, dev_blocks, img_blocks,
                       pages_per_block, blk_bad_max, main_words, spare_words, prog_api_p,
                       data_width, die_avail_start, die_data_start, die_avail_end, die_data_end,
                       whole_avail_size, bb_mark_offset) {}
  ~BBMgr_Thales_Nav_Skip() override { dbgprintf("BBMgr_Thales_Nav_Skip: dtor\n"); }
};

}  // namespace

BB_SCHEME_REGISTER(0x17, "Thales Navigation Skip", "BBMgr_Thales_Nav_Skip",
                   &SkipCommon::New<BBMgr_Thales_Nav_Skip>);
