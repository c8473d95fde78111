// Helpers of the GBBM tests.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/ProgAPI.h"
#include "support/SchemeDriver.h"

namespace gbbmtest {

constexpr u32 kGBBM2 = 0x21;
constexpr const char* kFile = "BBMgr_GBBM2";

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

// A device of `blocks` blocks of `pages` pages; main and spare in bus words.
inline schemetest::Geometry Geo(u32 blocks, u32 main_words = 512, u32 spare_words = 16,
                                u8 width = 8, u32 pages = 8) {
  schemetest::Geometry g;
  g.dev_blocks = blocks;
  g.img_blocks = blocks;
  g.pages_per_block = pages;
  g.blk_bad_max = 20;
  g.main_words = main_words;
  g.spare_words = spare_words;
  g.data_width = width;
  return g;
}

// The scheme's areas as job parameters.
struct Areas {
  u32 rba_start = 44;
  u32 rba_blocks = 20;
  u32 uba_start = 0;
  u32 unlocked = 10;
};

inline void SetAreas(sim::Host& host, const Areas& a) {
  host.SetValue("Unlocked area: Start block", a.unlocked);
  host.SetValue("RBA area: Start block", a.rba_start);
  host.SetValue("RBA area: Number of blocks", a.rba_blocks);
  host.SetValue("UBA area: Start block", a.uba_start);
  host.SetValue("OS: Start block", 0);
  host.SetValue("OS: Number of blocks", 0);
}

// Bytes from a list of values.
inline std::vector<u8> Bytes(std::initializer_list<int> v) {
  std::vector<u8> out;
  for (int b : v) out.push_back(static_cast<u8>(b));
  return out;
}

// bytes [from, from + n) of a page.
inline std::vector<u8> Slice(const std::vector<u8>& page, size_t from, size_t n) {
  if (from + n > page.size()) return {};
  return std::vector<u8>(page.begin() + static_cast<std::ptrdiff_t>(from),
                         page.begin() + static_cast<std::ptrdiff_t>(from + n));
}

// True when bytes [from, to) of page are all v.
inline bool AllOf(const std::vector<u8>& page, size_t from, size_t to, u8 v) {
  if (to > page.size()) return false;
  for (size_t i = from; i < to; ++i)
    if (page[i] != v) return false;
  return true;
}

// Pair-exchanged copy.
inline std::vector<u8> Swapped(std::vector<u8> p) {
  for (size_t i = 0; i + 1 < p.size(); i += 2) std::swap(p[i], p[i + 1]);
  return p;
}

}  // namespace gbbmtest
