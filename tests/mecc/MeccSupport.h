// Shared pieces of the 0xEA tests: the expected table page, worked out apart from the scheme
// (table byte of block b at b / 4 + 16 (b / 2048), "Bbt0" / "1tbB" 01 FF FF at 512, the 4-byte
// code of sectors 0 and 1 at 519 and 1047, every other byte 0xFF; on a 16-bit bus the byte pairs
// are swapped before the code).
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "schemes/table_ecc/BBMgr_MPF_MECC.h"
#include "table/TableSupport.h"

namespace mecctest {

constexpr u32 kScheme = 0xEA;
constexpr u32 kPageBytes = 2112;

inline u32 EntryOffset(u32 b) { return b / 4 + 16 * (b / 2048); }

inline std::vector<u8> ExpectedTable(const std::vector<u32>& bad, bool main, bool x16 = false) {
  std::vector<u8> page(kPageBytes, 0xFF);
  for (u32 b : bad) page[EntryOffset(b)] &= static_cast<u8>(~(3u << (2 * (b % 4))));
  const u8 sig[2][4] = {{0x42, 0x62, 0x74, 0x30}, {0x31, 0x74, 0x62, 0x42}};
  std::copy(sig[main ? 0 : 1], sig[main ? 0 : 1] + 4, page.begin() + 512);
  page[516] = 0x01;
  if (x16) tabletest::SwapPairs(page);
  for (u32 s = 0; s < 2; ++s)
    BBMgr_MPF_MECC::ComputeECC_V1(page.data(), &page[528 * s + 519], static_cast<int>(528 * s));
  return page;
}

// A device of `blocks` blocks of 2 pages of 2048 + 64 bytes.
inline schemetest::Geometry Device(u32 blocks, u8 width = 8) {
  schemetest::Geometry g = tabletest::Small(2048, width);
  g.dev_blocks = blocks;
  g.img_blocks = blocks;
  return g;
}

// Data in blocks 1-39 (30 of them); the table partition is the top eight blocks.
inline std::vector<tabletest::Part> Partitions(u32 blocks) {
  return {{1, 39, 30}, {blocks - 8, blocks - 1, 2}};
}

}  // namespace mecctest
