#include "schemes/reserve_fs/PanBootArea.h"

#include "include/AlgorithmTypes.h"

namespace PanBootArea {

const Row* Find(u32 main_words, u32 pages) {
  for (const Row& r : findNumBootBlocks)
    if (r.main_words == main_words && r.pages == pages) return &r;
  return nullptr;
}

bool BuildMap(const bbm::BadList& list, u32 boot_blocks, u32 reserve_blocks, u32* map) {
  const u32 reserve_start = boot_blocks - reserve_blocks;
  for (u32 b = 0; b < boot_blocks; ++b) map[b] = b;
  // The list is ascending: entry j has j listed blocks below it.
  for (u32 j = 0; j < list.Count(); ++j) {
    const u32 bad = list.table[j].dwBadBlk;
    if (bad >= reserve_start) continue;
    const u64 c = list.SkipBelow(boot_blocks, u64{j} + 1);
    if (c == bbm::kNoGood || c < reserve_start) return false;
    map[bad] = static_cast<u32>(c);
  }
  return true;
}

void DeselectFrom(FlashProgAPI* api, u32 from, u32 to) {
  for (u32 b = from; b < to; ++b) api->BlockFlagSet(BLKFLAG_PROGRAM, b, false);
  api->BlockFlagsCommit();
}

}  // namespace PanBootArea
