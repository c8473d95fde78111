// StdNand's shared block walk.
#include "alg/stdnand_walk.h"

#include "alg/stdnand_ops.h"

namespace stdnand_walk {

u32 WindowEnd(const ImagePageInfo& ipi, u32 limit) {
  const u64 want = static_cast<u64>(ipi.beg_block) + ipi.num_blocks;
  return want < limit ? static_cast<u32>(want) : limit;
}

ALG_RESULT WalkBlocks(StdNand& n, u32 begin, u32 end, const WalkOrder& order, ALG_RESULT fail,
                      const BlockSteps& steps, u32* next) {
  ALG_RESULT r = ALG_RESULT_OK;
  u32 b = begin;
  for (; b < end && r == ALG_RESULT_OK; ++b) {
    if (order.poll_first && n.HostStop()) {
      r = ALG_RESULT_ABORTED;
      break;
    }
    if (order.selection && !n.BlockSelected(order.flags, b)) {
      if (steps.unselected) steps.unselected(b);
      continue;
    }
    if (!order.poll_first && n.HostStop()) {
      r = ALG_RESULT_ABORTED;
      break;
    }
    if (steps.take && !steps.take(b)) continue;
    WalkBlock wb;
    n.BlockNumTranslate(b, wb.phys, wb.dieBlock, wb.dieIndex);
    if (steps.prepare && !steps.prepare(b, wb)) continue;
    for (u32 d = 0; d < n.DieNumGet() && r == ALG_RESULT_OK; ++d) {
      if (!n.CheckDieExist(d, wb.dieIndex) || !n.SwitchToDie(d, wb.dieIndex)) continue;
      if (steps.die(b, wb) != 0) r = fail;
    }
    if (steps.done) steps.done(b, wb);
  }
  if (next != nullptr) *next = b;
  return r;
}

u8 PageDuts(StdNand& n, WalkPage& page, const u32 dieBlock[4]) {
  return stdnand_ops::Narrow(n.CheckDutlife(page.mode, page.data),
                             stdnand_ops::BlockDuts(dieBlock));
}

}  // namespace stdnand_walk
