// Helpers of the replacement-table scheme tests ("Motorola NAND", "WSP NAND Training", "Samsung
// Windows CE style"): error reports, event-log lines, and the spare codes computed bit by bit
// from their definitions, for the expected pages.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/ProgAPI.h"
#include "sim/Host.h"
#include "support/HostChecks.h"
#include "support/SchemeDriver.h"

namespace rtabletest {

using hostcheck::Raised;
using hostcheck::Logged;

// 1024 blocks of 8 pages, 2048 + 64 bytes a page on a bus of `width` bits, up to 20 bad blocks.
inline schemetest::Geometry Device(u32 width = 8) {
  schemetest::Geometry g;
  g.dev_blocks = 1024;
  g.img_blocks = 1024;
  g.pages_per_block = 8;
  g.blk_bad_max = 20;
  g.data_width = static_cast<u8>(width);
  g.main_words = 2048 * 8 / width;
  g.spare_words = 64 * 8 / width;
  return g;
}

// Parity of the one bits of n bytes whose bit address addr(i, b) has (has_bit) or lacks the bit
// of value n set.
template <class Addr>
u32 Parity(const u8* data, u32 bytes, Addr addr, u32 n, bool has_bit) {
  u32 p = 0;
  for (u32 i = 0; i < bytes; ++i)
    for (u32 b = 0; b < 8; ++b)
      if ((data[i] >> b & 1) && ((addr(i, b) & n) != 0) == has_bit) p ^= 1;
  return p;
}

// The 3-byte code of the "Motorola NAND" table pages over 512 bytes: P128'..P1', P128..P1,
// P2048 P1024 P512 P256 P2048' .. P256'; word size 2 takes byte 2k as the high byte of word k.
inline std::vector<u8> Motorola3(const u8* data, u32 word_size) {
  auto addr = [&](u32 i, u32 b) {
    return word_size == 1 ? i * 8 + b : (i / 2) * 16 + b + (i % 2 == 0 ? 8 : 0);
  };
  u32 c0 = 0, c1 = 0, c2 = 0;
  for (u32 k = 0; k < 8; ++k) {
    c0 |= Parity(data, 512, addr, 1u << k, false) << k;
    c1 |= Parity(data, 512, addr, 1u << k, true) << k;
  }
  for (u32 k = 0; k < 4; ++k) {
    c2 |= Parity(data, 512, addr, 256u << k, false) << k;
    c2 |= Parity(data, 512, addr, 256u << k, true) << (4 + k);
  }
  return {static_cast<u8>(c0), static_cast<u8>(c1), static_cast<u8>(c2)};
}

// The 22-bit code of a 256-byte chunk of the "WSP NAND Training" pages: A (P1 .. P1024) and B
// (P1' .. P1024'), each two bytes little-endian.
inline std::vector<u8> Wsp22(const u8* chunk) {
  auto addr = [](u32 i, u32 b) { return i * 8 + b; };
  u32 a = 0, bb = 0;
  for (u32 k = 0; k < 11; ++k) {
    a |= Parity(chunk, 256, addr, 1u << k, true) << k;
    bb |= Parity(chunk, 256, addr, 1u << k, false) << k;
  }
  return {static_cast<u8>(a), static_cast<u8>(a >> 8), static_cast<u8>(bb), static_cast<u8>(bb >> 8)};
}

// A patched page of the "WSP NAND Training" table blocks: the image page with `patch` at byte
// `at` and the codes over the first 2048 main bytes (main 2048 bytes), all in the exchanged form
// on x16.
inline std::vector<u8> WspPatched(const std::vector<u8>& image, u32 at, const std::vector<u8>& patch,
                                  bool x16) {
  static constexpr u32 kCodeAt[8] = {8, 12, 24, 28, 40, 44, 56, 60};
  std::vector<u8> p = image;
  auto swap = [&] {
    for (size_t k = 0; k + 1 < p.size(); k += 2) std::swap(p[k], p[k + 1]);
  };
  if (x16) swap();
  std::copy(patch.begin(), patch.end(), p.begin() + at);
  for (u32 j = 0; j < 8; ++j) {
    const std::vector<u8> c = Wsp22(&p[256 * j]);
    std::copy(c.begin(), c.end(), p.begin() + 2048 + kCodeAt[j]);
  }
  if (x16) swap();
  return p;
}

inline std::vector<u8> Bytes(const std::vector<u8>& v, size_t from, size_t n) {
  return std::vector<u8>(v.begin() + static_cast<long>(from), v.begin() + static_cast<long>(from + n));
}

}  // namespace rtabletest
