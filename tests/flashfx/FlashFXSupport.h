// Helpers of the FlashFX scheme tests.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/ProgAPI.h"
#include "support/SchemeDriver.h"

namespace ffxtest {

constexpr u32 kFFX3 = 0x4C;
constexpr u32 kFFX41 = 0xD2;
constexpr u32 kFFX41Omap = 0xD4;

// A device of `blocks` blocks of `pages` pages; main and spare in bus words.
inline schemetest::Geometry Geo(u32 blocks = 1024, u32 main_words = 2048, u32 spare_words = 64,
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
inline HostError Raised(const std::function<void()>& f) {
  try {
    f();
  } catch (const HostError& e) {
    return e;
  }
  ADD_FAILURE() << "no error report";
  return HostError(0, 0, "", "", false);
}

inline std::vector<u8> Slice(const u8* p, size_t from, size_t n) {
  return std::vector<u8>(p + from, p + from + n);
}

inline u32 Le32(const u8* p) {
  return u32{p[0]} | u32{p[1]} << 8 | u32{p[2]} << 16 | u32{p[3]} << 24;
}

// The bytes of a page as the target reads them: on a 16-bit bus the pairs exchanged back.
inline std::vector<u8> Logical(const u8* page, u32 bytes, bool x16) {
  std::vector<u8> out(page, page + bytes);
  if (x16)
    for (u32 k = 0; k + 1 < bytes; k += 2) std::swap(out[k], out[k + 1]);
  return out;
}

inline bool Logged(const sim::Host& host, const std::string& line) {
  for (const std::string& l : host.EventLog())
    if (l == line) return true;
  return false;
}

}  // namespace ffxtest
