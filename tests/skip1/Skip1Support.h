// Helpers of the skip scheme tests.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/ProgAPI.h"
#include "support/SchemeDriver.h"

namespace skip1 {

// The error report f raises; a test failure when it raises none.
inline HostError Raised(const std::function<void()>& f) {
  try {
    f();
  } catch (const HostError& e) {
    return e;
  }
  ADD_FAILURE() << "no error report";
  return HostError(0, 0, "", "", false);
}

// Occurrences of text in s.
inline int Count(const std::string& s, const std::string& text) {
  int n = 0;
  for (auto at = s.find(text); at != std::string::npos; at = s.find(text, at + 1)) ++n;
  return n;
}

// A small device: blocks of `pages` pages of 64 + 8 bytes on x8.
inline schemetest::Geometry Small(u32 blocks, u32 pages = 2, u32 bad_max = 4) {
  schemetest::Geometry g;
  g.dev_blocks = blocks;
  g.img_blocks = blocks;
  g.pages_per_block = pages;
  g.blk_bad_max = bad_max;
  g.main_words = 64;
  g.spare_words = 8;
  return g;
}

// Large pages: 2048 + 64 bytes on x8 (2048 + 64 words on x16), few pages per block.
inline schemetest::Geometry Large(u32 blocks, u8 width = 8, u32 pages = 2, u32 bad_max = 20) {
  schemetest::Geometry g;
  g.dev_blocks = blocks;
  g.img_blocks = blocks;
  g.pages_per_block = pages;
  g.blk_bad_max = bad_max;
  g.data_width = width;
  g.main_words = width == 8 ? 2048 : 1024;
  g.spare_words = width == 8 ? 64 : 32;
  return g;
}

// The mask of DUTs that received page `page` of physical block `block`.
inline u8 ProgrammedOn(const schemetest::SchemeDriver& drv, u32 block, u32 page) {
  u8 m = 0;
  for (u32 d = 0; d < 4; ++d)
    if (drv.Page(d, block, page) != nullptr) m = static_cast<u8>(m | 1u << d);
  return m;
}

}  // namespace skip1
