// Helpers of the GBBM tests.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "bbm/EccGen.h"
#include "platform/ProgAPI.h"
#include "support/HostChecks.h"
#include "support/SchemeDriver.h"

namespace gbbmtest {

constexpr u32 kGBBM2 = 0x21;
constexpr const char* kFile = "BBMgr_GBBM2";

// The error report f raises; a test failure when it raises none.
using hostcheck::Raised;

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

// "Partition N ID" .. "Partition N Length" for each {ID, Attribute, Start, Length}.
inline void SetPartitions(sim::Host& host, const std::vector<std::array<u32, 4>>& parts) {
  static const char* const kWhat[4] = {"ID", "Attribute", "Start", "Length"};
  for (size_t n = 0; n < parts.size(); ++n)
    for (u32 f = 0; f < 4; ++f)
      host.SetValue("Partition " + std::to_string(n + 1) + " " + kWhat[f], parts[n][f]);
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

// Main area of a PCB page (512 bytes).
inline std::vector<u8> PcbMain(const char* sig, u32 next) {
  std::vector<u8> v(512, 0xFF);
  std::memcpy(v.data(), sig, 8);
  const std::vector<u8> rest = Bytes({1, 0, static_cast<int>(next & 0xFF),
                                      static_cast<int>(next >> 8 & 0xFF), 0, 0, 0, 0, 0, 0, 0, 0});
  std::copy(rest.begin(), rest.end(), v.begin() + 8);
  return v;
}

// Main area of a map section: {bad block, replacement offset} entries; header2 the third header
// byte.
inline std::vector<u8> MapMain(const std::vector<std::pair<u32, u32>>& entries, u8 header2 = 0x01) {
  std::vector<u8> v(512, 0xFF);
  v[0] = 0xFE, v[1] = 0xFC, v[2] = header2, v[3] = 0x00;
  size_t at = 4;
  for (auto [bad, offset] : entries) {
    v[at++] = static_cast<u8>(bad), v[at++] = static_cast<u8>(bad >> 8);
    v[at++] = static_cast<u8>(offset), v[at++] = static_cast<u8>(offset >> 8);
  }
  return v;
}

// A whole 512 + 16-byte x8 page: main, then the small-page spare (kind 4 without a number).
inline std::vector<u8> SmallPage(std::vector<u8> main, bool numbered, u32 number) {
  EccGen3(main.data(), false);
  std::vector<u8> spare;
  if (numbered)
    spare = Bytes({static_cast<int>(number & 0xFF), static_cast<int>(number >> 8 & 0xFF),
                   static_cast<int>(number >> 16 & 0xFF)});
  const std::vector<u8> rest = Bytes({0xFE, 0xFF, 0xFF, ecc_gen[0], ecc_gen[1], ecc_gen[2], 0, 0});
  spare.insert(spare.end(), rest.begin(), rest.end());
  spare.resize(16, 0xFF);
  main.insert(main.end(), spare.begin(), spare.end());
  return main;
}

}  // namespace gbbmtest

namespace gbbmtest {

// The first spare slot of a finished large page (1024 or 2048 main words).
inline std::vector<u8> LargeSlot() {
  std::vector<u8> v = Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF});
  v.resize(16, 0xFF);
  return v;
}

// bytes of src into page at `at`.
inline void Put(std::vector<u8>& page, size_t at, const std::vector<u8>& src) {
  std::copy(src.begin(), src.end(), page.begin() + static_cast<std::ptrdiff_t>(at));
}

// A composed page of `bytes` (main area `main` bytes) as the device receives it: sections (empty:
// 0xFF without a code) as a 16-bit bus carries them when swap, each slot the large-page slot with
// the section's inverted code at bytes 8-10.
inline std::vector<u8> CodedPage(size_t bytes, size_t main,
                                 const std::array<std::vector<u8>, 4>& sections, bool swap) {
  std::vector<u8> page(bytes, 0xFF);
  for (u32 s = 0; s < 4; ++s) {
    if (sections[s].empty()) continue;
    const std::vector<u8> section = swap ? Swapped(sections[s]) : sections[s];
    Put(page, 512 * s, section);
    std::vector<u8> slot = swap ? Swapped(LargeSlot()) : LargeSlot();
    EccGen_S(section.data(), &slot[8]);
    Put(page, main + 16 * s, slot);
  }
  return page;
}

}  // namespace gbbmtest
