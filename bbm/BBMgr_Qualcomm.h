// "Qualcomm MSM6100 style": behaves as "Skip Bad Blocks"; base of the partition and file-system
// scheme families.
#pragma once
#include "bbm/BBMgr_Skip.h"

class BBMgr_Qualcomm : public BBMgr_Skip {
 public:
  BBMgr_Qualcomm(u32 dev_blocks, u32 img_blocks, u32 pages_per_block, u32 blk_bad_max,
                 u32 main_words, u32 spare_words, FlashProgAPI* prog_api_p, u8 data_width,
                 u32 die_avail_start, u32 die_data_start, u32 die_avail_end, u32 die_data_end,
                 u32 whole_avail_size, u32 bb_mark_offset);
  ~BBMgr_Qualcomm() override;

  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

  void NewImageDataNotify() override;
};
