#include "bbm/BBMgr_Qualcomm.h"

#include "platform/debug.h"

BBMgr_Qualcomm::BBMgr_Qualcomm(u32 dev_blocks, u32 img_blocks, u32 pages_per_block,
                               u32 blk_bad_max, u32 main_words, u32 spare_words,
                               FlashProgAPI* prog_api_p, u8 data_width, u32 die_avail_start,
                               u32 die_data_start, u32 die_avail_end, u32 die_data_end,
                               u32 whole_avail_size, u32 bb_mark_offset)
    : BBMgr_Skip(dev_blocks, img_blocks, pages_per_block, blk_bad_max, main_words, spare_words,
                 prog_api_p, data_width, die_avail_start, die_data_start, die_avail_end,
                 die_data_end, whole_avail_size, bb_mark_offset) {}

BBMgr_Qualcomm::~BBMgr_Qualcomm() { dbgprintf("BBMgr_Qualcomm: dtor\n"); }

BadBlockMgr* BBMgr_Qualcomm::Construct(BB_SCHEME_PARAMS* p) {
  return new (ALIGNED_BUF_PHAPI) BBMgr_Qualcomm(
      p->dev_blocks, p->img_blocks, p->pages_per_block, p->blk_bad_max, p->main_words,
      p->spare_words, p->prog_api_p, p->data_width, p->die_avail_start, p->die_data_start,
      p->die_avail_end, p->die_data_end, p->whole_avail_size, 0);
}

void BBMgr_Qualcomm::NewImageDataNotify() {}

BB_SCHEME_REGISTER(0x6, "Qualcomm MSM6100 style", "BBMgr_Qualcomm", &BBMgr_Qualcomm::Construct);
