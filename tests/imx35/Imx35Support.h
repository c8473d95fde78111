// Shared pieces of the 0xDC tests: the expected table page, worked out independently of the
// scheme (table byte of block b at b / 4 + 16 (b / 2048), signature in sector 0's spare bytes,
// the controller's ECC at the end of each 528-byte sector).
#pragma once
#include "tests/support/HostChecks.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ecc/IMX_NFC_RS.h"
#include "sim/Host.h"
#include "table/TableSupport.h"

namespace imx35test {

constexpr u32 kScheme = 0xDC;
constexpr u32 kPageBytes = 2112;

inline u32 EntryOffset(u32 b) { return b / 4 + 16 * (b / 2048); }

// The page before the 16-bit swap.
inline std::vector<u8> ExpectedTable(const std::vector<u32>& bad, bool main) {
  std::vector<u8> page(kPageBytes, 0xFF);
  for (u32 b : bad) page[EntryOffset(b)] &= static_cast<u8>(~(3u << (2 * (b % 4))));
  const u8 sig[2][4] = {{0x42, 0x62, 0x74, 0x30}, {0x31, 0x74, 0x62, 0x42}};
  std::copy(sig[main ? 0 : 1], sig[main ? 0 : 1] + 4, page.begin() + 512);
  page[516] = 0x01;
  for (u32 s = 0; s < 4; ++s) ecc::ComputeNFC_ECC(&page[528 * s], &page[528 * s + 519]);
  return page;
}

inline std::vector<u8> Bytes(const std::vector<u8>& page, u32 from, u32 count) {
  return std::vector<u8>(page.begin() + from, page.begin() + from + count);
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

using hostcheck::LogHas;

}  // namespace imx35test
