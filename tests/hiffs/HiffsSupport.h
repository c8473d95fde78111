// Helpers of the HiFFS scheme tests ("MTK_MTD_MP" 0xD6, "ADI With HiFFS System" 0xA3): the map
// sector and the map page code built from their definitions, for the expected pages.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <vector>

#include "platform/types.h"
#include "support/SchemeDriver.h"

namespace hiffstest {

using Bytes = std::vector<u8>;

constexpr u32 kTD = 0xD6;
constexpr u32 kADI = 0xA3;

// 1024 blocks of `pages` pages of 2048 + 64 bytes on a bus of `width` bits, up to `bad_max` bad
// blocks, the whole device as the image.
inline schemetest::Geometry Device(u32 width = 8, u32 bad_max = 20, u32 pages = 4) {
  schemetest::Geometry g;
  g.dev_blocks = 1024;
  g.img_blocks = 1024;
  g.pages_per_block = pages;
  g.blk_bad_max = bad_max;
  g.data_width = static_cast<u8>(width);
  g.main_words = 2048 * 8 / width;
  g.spare_words = 64 * 8 / width;
  return g;
}

inline void PutLe(Bytes& v, size_t at, u32 x) {
  for (u32 i = 0; i < 4; ++i) v[at + i] = static_cast<u8>(x >> (8 * i));
}
inline u32 GetLe(const Bytes& v, size_t at) {
  return u32{v[at]} | u32{v[at + 1]} << 8 | u32{v[at + 2]} << 16 | u32{v[at + 3]} << 24;
}

// The 120 entries of a sector: 0x00FFFFFF for the first `reserve`, 0xFFFFFFFF past them, then the
// entries given (index: reserve block - reserve start).
inline std::vector<u32> Entries(u32 reserve, const std::map<u32, u32>& set) {
  std::vector<u32> e(120, 0xFFFFFFFFu);
  for (u32 k = 0; k < reserve && k < 120; ++k) e[k] = 0x00FFFFFF;
  for (const auto& [k, v] : set) e[k] = v;
  return e;
}

// A map sector: magic, sequence, page index, the entries, 16 zero bytes, the sum.
inline Bytes Sector(u32 sequence, u32 page, const std::vector<u32>& entries) {
  Bytes s(512, 0x00);
  s[0] = 0x0E;
  s[1] = 0xC7;
  s[2] = 0xB3;
  s[3] = 0x5D;
  PutLe(s, 4, sequence);
  PutLe(s, 8, page);
  for (u32 k = 0; k < 120; ++k) PutLe(s, 12 + 4 * k, entries.at(k));
  u32 sum = 0;
  for (u32 at = 0; at < 508; at += 4) sum += GetLe(s, at);
  PutLe(s, 508, sum);
  return s;
}

// Parity of the one bits of 512 bytes whose bit address (8 x byte + bit) has bit j equal to v.
inline u32 AddressParity(const u8* data, u32 j, u32 v) {
  u32 p = 0;
  for (u32 a = 0; a < 4096; ++a)
    if ((data[a / 8] >> (a % 8) & 1) && (a >> j & 1) == v) p ^= 1;
  return p;
}

// The map page code of 512 bytes, bit by bit: per code byte four pairs (P0 even bit, P1 odd bit)
// of the address bits of the bus width's table, complemented.
inline Bytes MapCode(const u8* data, u32 width) {
  static constexpr u32 k8[3][4] = {{5, 6, 7, 8}, {9, 10, 11, 0}, {1, 2, 3, 4}};
  static constexpr u32 k16[3][4] = {{6, 7, 8, 9}, {10, 11, 0, 1}, {2, 3, 4, 5}};
  const auto& t = width == 16 ? k16 : k8;
  Bytes out(3);
  for (u32 i = 0; i < 3; ++i) {
    u32 v = 0;
    for (u32 q = 0; q < 4; ++q)
      v |= AddressParity(data, t[i][q], 0) << (2 * q) | AddressParity(data, t[i][q], 1) << (2 * q + 1);
    out[i] = static_cast<u8>(~v);
  }
  return out;
}

// A whole 2048 + 64-byte map page of "ADI With HiFFS System" in the order the device receives it:
// the sector, 0xFF, the spare code and tail, pair-swapped when `swapped`.
inline Bytes AdiMapPage(u32 sequence, u32 page, const std::vector<u32>& entries, u32 width,
                        bool swapped) {
  Bytes p(2112, 0xFF);
  const Bytes s = Sector(sequence, page, entries);
  std::copy(s.begin(), s.end(), p.begin());
  const Bytes code = MapCode(p.data(), width);
  std::copy(code.begin(), code.end(), p.begin() + 2048 + 8);
  const u8 tail[5] = {0xFF, 0xFF, 0xFF, 0x00, 0xFF};
  std::copy(tail, tail + 5, p.begin() + 2048 + 11);
  if (swapped)
    for (size_t k = 0; k + 1 < p.size(); k += 2) std::swap(p[k], p[k + 1]);
  return p;
}

// A whole page of "MTK_MTD_MP"'s map blocks: the sector, then 0xFF.
inline Bytes TdMapPage(u32 sequence, const std::vector<u32>& entries) {
  Bytes p(2112, 0xFF);
  const Bytes s = Sector(sequence, 0, entries);
  std::copy(s.begin(), s.end(), p.begin());
  return p;
}

using schemetest::Translate;

// PageDataGet of one page over a window of the whole image: each DUT's bytes (empty = no page).
inline std::array<Bytes, 4> PageData(schemetest::SchemeDriver& drv, u32 block, u32 page,
                                     BadBlockMgr::DATA_MODE_E* mode_out = nullptr) {
  std::vector<u8>& image = const_cast<std::vector<u8>&>(drv.Image());
  ImagePageInfo w = drv.Window(image.data(), image.size(), 0, drv.geometry().img_blocks);
  BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
  u8* data[4] = {};
  drv.mgr()->PageDataGet(block, page, mode, data, w);
  if (mode_out != nullptr) *mode_out = mode;
  const u32 bytes = drv.mgr()->NumWordsProgPerPageGet(block, page) * drv.geometry().WordBytes();
  std::array<Bytes, 4> out;
  for (u32 d = 0; d < 4; ++d) {
    const u8* p = mode == BadBlockMgr::DATA_MODE_COMMON ? data[0] : data[d];
    if (p != nullptr) out[d].assign(p, p + bytes);
  }
  return out;
}

}  // namespace hiffstest
