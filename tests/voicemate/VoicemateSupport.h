// Helpers of the "Voicemate2" tests: job geometries, the management page a socket should
// receive, written from the page's own definition, and the Hamming word worked out bit by bit.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "schemes/reserve_fs/BBMgr_Voicemate2_1_27.h"
#include "support/SchemeDriver.h"

namespace vmtest {

constexpr u32 kV2 = 0x33;
constexpr u32 kV21 = 0x41;
constexpr u32 kPageBytes = 2048 + 64;

// 2048 + 64 byte pages, `pages` pages per block.
inline schemetest::Geometry Geo(u32 blocks, u32 pages = 2) {
  schemetest::Geometry g;
  g.dev_blocks = blocks;
  g.img_blocks = blocks;
  g.pages_per_block = pages;
  g.blk_bad_max = 250;
  g.main_words = 2048;
  g.spare_words = 64;
  return g;
}

// Work space blocks of a layout: 100 for 0x33, 20 + 30 L for 0x41.
inline u32 WorkSpaceBlocks(u32 scheme, u32 languages) {
  return scheme == kV2 ? 100 : 20 + 30 * languages;
}

// The Hamming word of n bytes from its definition.
inline u32 HammingWord(const u8* d, u32 n) {
  u8 x = 0;
  for (u32 i = 0; i < n; ++i) x ^= d[i];
  auto par = [](u32 v) { return static_cast<u32>(__builtin_parity(v)); };
  auto cols = [&](std::initializer_list<int> bits) {
    u32 v = 0;
    for (int b : bits) v ^= x >> b & 1;
    return v;
  };
  const u32 col = cols({0, 2, 4, 6}) | cols({1, 3, 5, 7}) << 1 | cols({0, 1, 4, 5}) << 2 |
                  cols({2, 3, 6, 7}) << 3 | cols({0, 1, 2, 3}) << 4 | cols({4, 5, 6, 7}) << 5;
  const u32 kmax = n > 4 ? 7 : 2;
  u32 b2 = 0, b3 = 0;
  for (u32 k = 0; k < kmax; ++k) {
    u8 odd = 0, even = 0;
    for (u32 i = 0; i < n; ++i) (i >> k & 1 ? odd : even) ^= d[i];
    const u32 pair = par(even) | par(odd) << 1;
    if (k < 4)
      b3 |= pair << 2 * k;
    else
      b2 |= pair << 2 * (k - 4);
  }
  return col << 16 | b2 << 8 | b3;
}

inline void PutBe(std::vector<u8>& v, size_t at, u32 w) {
  for (int i = 0; i < 4; ++i) v[at + i] = static_cast<u8>(w >> (24 - 8 * i));
}
inline u32 GetBe(const u8* p) { return u32{p[0]} << 24 | u32{p[1]} << 16 | u32{p[2]} << 8 | p[3]; }

// The Hamming word of a table word, over its four big-endian bytes.
inline u32 WordHamming(u32 w) {
  const u8 bytes[4] = {static_cast<u8>(w >> 24), static_cast<u8>(w >> 16), static_cast<u8>(w >> 8),
                       static_cast<u8>(w)};
  return HammingWord(bytes, 4);
}

// The management page: entries (entry -> block), the bad blocks listed from entry 200; block
// addresses are block x main_per_block.
inline std::vector<u8> MngPage(const std::map<u32, u32>& entries, const std::vector<u32>& bad,
                               u32 main_per_block) {
  std::vector<u8> p(kPageBytes, 0xFF);
  const std::string name = "Voicemate2";
  std::copy(name.begin(), name.end(), p.begin());
  for (auto [e, block] : entries)
    PutBe(p, e < 100 ? 10 + 4 * e : 128 + 4 * (e - 100), block * main_per_block);
  PutBe(p, 124, HammingWord(p.data(), 128));
  PutBe(p, 252, HammingWord(p.data() + 128, 128));
  for (size_t j = 0; j < bad.size(); ++j) PutBe(p, 256 + 4 * j, bad[j] * main_per_block);
  return p;
}

// Entries of 0x33 on n blocks without bad blocks.
inline std::map<u32, u32> CleanEntriesV2(u32 n) {
  std::map<u32, u32> e{{0, 1},    {1, 65},   {16, 79},  {17, 82},  {18, 82},      {19, 193},
                       {20, 193}, {21, 449}, {22, 449}, {23, 513}, {24, n - 330}, {25, n}};
  for (u32 k = 0; k < 7; ++k) {
    e[2 + 2 * k] = 65 + 2 * k;
    e[3 + 2 * k] = 67 + 2 * k;
  }
  for (u32 k = 0; k < 3; ++k) {
    const u32 r = n - 1524 + 398 * k;
    e[100 + 6 * k] = r;
    e[101 + 6 * k] = r + 2;
    e[102 + 6 * k] = r + 68;
    e[103 + 6 * k] = r + 68;
    e[104 + 6 * k] = r + 69;
    e[105 + 6 * k] = r + 398;
  }
  return e;
}

}  // namespace vmtest
