// "Skip With Monahans ECC": behaves as "Skip Bad Blocks"; no ECC is computed and every page,
// spare bytes included, comes from the image unchanged.
#include "bbm/SkipCommon.h"
#include "platform/debug.h"

namespace {

const char kFile[] = "BBMgr_Skip_Monahans_ECC";

class BBMgr_Skip_Monahans_ECC : public SkipSchemeBase {
 public:
  BBMgr_Skip_Monahans_ECC(u32 dev_blocks, u32 img_blocks, u32 pages_per_block, u32 blk_bad_max,
                          u32 main_words, u32 spare_words, FlashProgAPI* prog_api_p, u8 data_width,
                          u32 die_avail_start, u32 die_data_start, u32 die_avail_end,
                          u32 die_data_end, u32 whole_avail_size, u32 bb_mark_offset)
      : SkipSchemeBase(kFile, SkipCommon::RangeScope::AnyDut, dev_blocks, img_blocks,
                       pages_per_block, blk_bad_max, main_words, spare_words, prog_api_p,
                       data_width, die_avail_start, die_data_start, die_avail_end, die_data_end,
                       whole_avail_size, bb_mark_offset) {}
  ~BBMgr_Skip_Monahans_ECC() override { dbgprintf("BBMgr_Skip_Monahans_ECC: dtor\n"); }
};

}  // namespace

BB_SCHEME_REGISTER(0xC0, "Skip With Monahans ECC", "BBMgr_Skip_Monahans_ECC",
                   &SkipCommon::New<BBMgr_Skip_Monahans_ECC>);
