// Helpers of the reserved-block-area table scheme tests.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/ProgAPI.h"
#include "support/SchemeDriver.h"
#include "support/HostChecks.h"

namespace rbatest {

constexpr u32 kLGE25 = 0x113;
constexpr u32 kLGE22 = 0x118;

// The parity of a zero sector followed by nine 0xFF bytes.
inline const std::vector<u8> kZeroSectorParity = {0xEE, 0x94, 0x23, 0x4B, 0xA3, 0x78, 0x19};

// A device of `blocks` blocks of `pages` pages; main and spare in bus words.
inline schemetest::Geometry Geo(u32 blocks, u32 main_words = 512, u32 spare_words = 16,
                                u8 width = 8, u32 pages = 2) {
  schemetest::Geometry g;
  g.dev_blocks = blocks;
  g.img_blocks = blocks;
  g.pages_per_block = pages;
  g.blk_bad_max = 40;
  g.main_words = main_words;
  g.spare_words = spare_words;
  g.data_width = width;
  return g;
}

// The error report f raises; a test failure when it raises none.
using hostcheck::Raised;
using hostcheck::Logged;

inline std::vector<u8> Slice(const std::vector<u8>& v, size_t from, size_t n) {
  if (from + n > v.size()) return {};
  return std::vector<u8>(v.begin() + static_cast<std::ptrdiff_t>(from),
                         v.begin() + static_cast<std::ptrdiff_t>(from + n));
}

inline std::vector<u8> BE32(const std::vector<u32>& values) {
  std::vector<u8> out;
  for (u32 v : values)
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<u8>(v >> s));
  return out;
}

}  // namespace rbatest
