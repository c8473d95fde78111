// "None": the image goes 1:1 into the devices; bad blocks are programmed like good ones and no
// socket fails for them. The lists are still filled and posted.
#pragma once
#include "bbm/BadBlockMgr.h"

class BBMgr_None : public BadBlockMgr {
 public:
  BBMgr_None(u32 dev_blocks, u32 img_blocks, u32 pages_per_block, u32 blk_bad_max, u32 main_words,
             u32 spare_words, FlashProgAPI* prog_api_p, u8 data_width, u32 die_avail_start,
             u32 die_data_start, u32 die_avail_end, u32 die_data_end, u32 whole_avail_size,
             u32 bb_mark_offset);
  ~BBMgr_None() override;

  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

  void BlockNumTranslate(u32 logical, u32 phys[4]) override;
  u32 NumBlocksProgGet() override;
  u32 NumBlocksReadGet() override;
  bool BadBlocksReadNotify() override;
};
