// The boot area of the PAN no-map schemes: the first blocks of the device, as many as the page
// geometry gives (findNumBootBlocks), whose top blocks are a reserve. Each bad block below the
// reserve is replaced by a good reserve block counted down from the top of the area: the k-th
// bad data block (k = 0, 1, ...) gets the (k + 1)-th good block below the area's end. Nothing
// about it is written to the flash; the target finds its blocks by the same rule.
#pragma once
#include "bbm/BadList.h"
#include "platform/ProgAPI.h"
#include "platform/types.h"

namespace PanBootArea {

struct Row {
  u32 main_words;  // main area of a page, bus words
  u32 pages;       // pages per block
  u32 boot_blocks;
  u32 reserve_blocks;
};

// The rows, searched in this order.
inline constexpr Row findNumBootBlocks[] = {
    {512, 32, 1024, 32},
    {2048, 64, 512, 32},
    {4096, 64, 256, 16},
};

// The first row for this geometry, or null.
const Row* Find(u32 main_words, u32 pages);

// map[b] for every block b of the boot area: b itself, or for a listed block below the reserve
// its replacement. False when the reserve runs out (map filled up to that block).
bool BuildMap(const bbm::BadList& list, u32 boot_blocks, u32 reserve_blocks, u32* map);

// Deselects blocks [from, to) for programming and commits the selection.
void DeselectFrom(FlashProgAPI* api, u32 from, u32 to);

}  // namespace PanBootArea
