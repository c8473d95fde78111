// "Block 0 Only": skip translation, but only logical block 0 is selected for programming.
#include "bbm/BBMgr_Skip.h"
#include "bbm/SkipCommon.h"
#include "platform/debug.h"

namespace {

constexpr char kBuildTime[] = __TIME__;

class BBMgr_Block0OnlyType : public BBMgr_Skip {
 public:
  BBMgr_Block0OnlyType(u32 dev_blocks, u32 img_blocks, u32 pages_per_block, u32 blk_bad_max,
                       u32 main_words, u32 spare_words, FlashProgAPI* prog_api_p, u8 data_width,
                       u32 die_avail_start, u32 die_data_start, u32 die_avail_end, u32 die_data_end,
                       u32 whole_avail_size, u32 bb_mark_offset)
      : BBMgr_Skip(dev_blocks, img_blocks, pages_per_block, blk_bad_max, main_words, spare_words,
                   prog_api_p, data_width, die_avail_start, die_data_start, die_avail_end,
                   die_data_end, whole_avail_size, bb_mark_offset) {
    dbgprintf("BBMgr_Block0OnlyType: construct\n");
  }
  ~BBMgr_Block0OnlyType() override { dbgprintf("BBMgr_Block0OnlyType: dtor\n"); }

  void Initialize() override {
    dbgprintf("*******StdNand was built at %s*******************\n", kBuildTime);
    BadBlockMgr::Initialize();
    // Block 0 only; the last block keeps the host's selection.
    m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, 0, true);
    for (u32 b = 1; b + 1 < m_dev_blocks; ++b)
      m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, b, false);
    m_prog_api_p->BlockFlagsCommit();
  }

  u32 NumBlocksProgGet() override {
    return m_img_blocks < m_dev_blocks ? m_img_blocks : m_dev_blocks;
  }
};

}  // namespace

BB_SCHEME_REGISTER(0xD1, "Block 0 Only", "BBMgr_Block0OnlyType",
                   &SkipCommon::New<BBMgr_Block0OnlyType>);
