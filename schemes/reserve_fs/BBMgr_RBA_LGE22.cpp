#include "schemes/reserve_fs/BBMgr_RBA_LGE22.h"

#include "platform/debug.h"

BadBlockMgr* BBMgrRBALGE22::Construct(BB_SCHEME_PARAMS* p) {
  return new (ALIGNED_BUF_PHAPI)
      BBMgrRBALGE22(p->dev_blocks, p->img_blocks, p->pages_per_block, p->blk_bad_max,
                    p->main_words, p->spare_words, p->prog_api_p, p->data_width,
                    p->die_avail_start, p->die_data_start, p->die_avail_end, p->die_data_end,
                    p->whole_avail_size, 0);
}

BBMgrRBALGE22::~BBMgrRBALGE22() { dbgprintf("BBMgrRBALGE22: dtor\n"); }

void BBMgrRBALGE22::Initialize() { InitializeAreas({3952, 3968, "BBMgr_RBA_LGE22"}); }

BB_SCHEME_REGISTER(0x118, "RBALGE22", "BBMgr_RBA_LGE22", &BBMgrRBALGE22::Construct);
