// The block and page loops StdNand's operations share: a window's logical blocks with the host's
// stop and selection, each block's die blocks per DUT and the dies that hold them, and within a
// block the pages with the manager's data and the DUTs that take part. The operations supply
// their per-block set-up and their per-page work.
#pragma once
#include <functional>

#include "alg/stdnand.h"
#include "bbm/BadBlockMgr.h"
#include "platform/types.h"

namespace stdnand_walk {

// End of a window's block range: the window's end, cut at limit.
u32 WindowEnd(const ImagePageInfo& ipi, u32 limit);

// One logical block as each DUT sees it.
struct WalkBlock {
  u32 phys[4] = {};
  u32 dieBlock[4] = {};
  u32 dieIndex[4] = {};
};

// How the walk meets a block before its translation.
struct WalkOrder {
  bool selection = true;                 // the host's selection decides; false: every block
  BLOCK_FLAG_E flags = BLKFLAG_PROGRAM;  // the selection array
  bool poll_first = true;                // the host's stop before the selection, else after
};

// The per-block work of an operation; every hook but `die` may stay empty.
struct BlockSteps {
  // A block the host has not selected.
  std::function<void(u32 block)> unselected;
  // Before the translation; false skips the block.
  std::function<bool(u32 block)> take;
  // After the translation; false skips the block's dies.
  std::function<bool(u32 block, WalkBlock& wb)> prepare;
  // The work on one die that holds the block; nonzero ends the walk with the failure result.
  std::function<int(u32 block, WalkBlock& wb)> die;
  // After the dies of a prepared block, also when one failed.
  std::function<void(u32 block, WalkBlock& wb)> done;
};

// Walks the logical blocks begin .. end - 1 while the result is 0: 0, 1 (the host stopped) or
// fail. next (when given) gets the first block the walk did not finish.
ALG_RESULT WalkBlocks(StdNand& n, u32 begin, u32 end, const WalkOrder& order, ALG_RESULT fail,
                      const BlockSteps& steps, u32* next = nullptr);

// The page the manager hands out for one page of a block.
struct WalkPage {
  u32 page = 0;
  u32 words = 0;
  BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
  u8* data[4] = {};
};

// The pages 0 .. pages - 1 of logical block b while the work answers 0: free pages skipped when
// skip_free, the manager's words and data, and only the DUTs that have data and a block switched
// on around the work (a page none of them has is skipped). Returns the work's first nonzero
// answer, else 0.
template <typename Work>
int WalkPages(StdNand& n, ImagePageInfo& ipi, u32 b, const u32 dieBlock[4], u32 pages,
              bool skip_free, Work&& work);

// ---------------------------------------------------------------- inline part

u8 PageDuts(StdNand& n, WalkPage& page, const u32 dieBlock[4]);

template <typename Work>
int WalkPages(StdNand& n, ImagePageInfo& ipi, u32 b, const u32 dieBlock[4], u32 pages,
              bool skip_free, Work&& work) {
  for (u32 p = 0; p < pages; ++p) {
    if (skip_free && n.SkipPageAsFree(b, p)) continue;
    WalkPage page;
    page.page = p;
    n.PageData(b, page.page, page.words, page.mode, page.data, ipi);
    const u8 mask = PageDuts(n, page, dieBlock);
    if (mask == 0) continue;
    if (mask != 0xFF) n.SetDutsState(mask);
    const int r = work(page);
    if (mask != 0xFF) n.SetDutsState(0xFF);
    if (r != 0) return r;
  }
  return 0;
}

}  // namespace stdnand_walk
