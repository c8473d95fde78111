#include "bbm/BBMgr_None.h"

#include "platform/debug.h"

namespace {
const char kFile[] = "BBMgr_None";
}

BBMgr_None::BBMgr_None(u32 dev_blocks, u32 img_blocks, u32 pages_per_block, u32 blk_bad_max,
                       u32 main_words, u32 spare_words, FlashProgAPI* prog_api_p, u8 data_width,
                       u32 die_avail_start, u32 die_data_start, u32 die_avail_end,
                       u32 die_data_end, u32 whole_avail_size, u32 bb_mark_offset)
    : BadBlockMgr(dev_blocks, img_blocks, pages_per_block, blk_bad_max, main_words, spare_words,
                  prog_api_p, data_width, die_avail_start, die_data_start, die_avail_end,
                  die_data_end, whole_avail_size, bb_mark_offset) {
  // Read here: the algorithm asks for the mark offset before Initialize.
  BBMarkerOffsetOptionRead(kFile, __LINE__);
}

BBMgr_None::~BBMgr_None() { dbgprintf("BBMgr_None: dtor\n"); }

BadBlockMgr* BBMgr_None::Construct(BB_SCHEME_PARAMS* p) {
  return new (ALIGNED_BUF_PHAPI)
      BBMgr_None(p->dev_blocks, p->img_blocks, p->pages_per_block, p->blk_bad_max, p->main_words,
                 p->spare_words, p->prog_api_p, p->data_width, p->die_avail_start,
                 p->die_data_start, p->die_avail_end, p->die_data_end, p->whole_avail_size, 0);
}

void BBMgr_None::BlockNumTranslate(u32 logical, u32 phys[4]) {
  for (int d = 0; d < 4; ++d) phys[d] = logical;
}

u32 BBMgr_None::NumBlocksProgGet() { return m_img_blocks < m_dev_blocks ? m_img_blocks : m_dev_blocks; }

u32 BBMgr_None::NumBlocksReadGet() { return m_img_blocks; }

bool BBMgr_None::BadBlocksReadNotify() { return false; }

BB_SCHEME_REGISTER(0x0, "None", "BBMgr_None", &BBMgr_None::Construct);
