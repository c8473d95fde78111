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
constexpr u32 kFFX3Marvell = 0x8E;
constexpr u32 kTIXLoader = 0x8D;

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

// The software Hamming code of 512 bytes from its description: O (bits 0-11) the exclusive or of
// the bit addresses of the one bits, E (bits 12-23) that of their 12-bit complements.
inline u32 SwEccReference(const u8* data) {
  u32 o = 0, e = 0;
  for (u32 a = 0; a < 4096; ++a)
    if (data[a / 8] >> (a % 8) & 1) {
      o ^= a;
      e ^= ~a & 0xFFF;
    }
  return o | e << 12;
}

// The Monahans 6-byte code of 512 bytes read as little-endian words, bit by bit: A[i] the even
// bits of word i, B[i] the odd ones; column parities CP(c, v) over the bit numbers p with bit c
// of p = v, line parities LP(k, v) over the words with bit k of i = v; 44 bits from bit 0 of
// byte 0, each item for A then B: CP(0..2, 0), LP(0..7, 0), CP(0..2, 1), LP(0..7, 1).
inline std::vector<u8> MonahansReference(const u8* data) {
  u8 x[2][256];
  for (u32 i = 0; i < 256; ++i) {
    const u32 w = data[2 * i] | data[2 * i + 1] << 8;
    x[0][i] = x[1][i] = 0;
    for (u32 p = 0; p < 8; ++p) {
      x[0][i] = static_cast<u8>(x[0][i] | (w >> (2 * p) & 1) << p);
      x[1][i] = static_cast<u8>(x[1][i] | (w >> (2 * p + 1) & 1) << p);
    }
  }
  const auto cp = [&](int s, u32 c, u32 v) {
    u32 par = 0;
    for (u32 i = 0; i < 256; ++i)
      for (u32 p = 0; p < 8; ++p)
        if ((p >> c & 1) == v) par ^= x[s][i] >> p & 1;
    return par;
  };
  const auto lp = [&](int s, u32 k, u32 v) {
    u32 par = 0;
    for (u32 i = 0; i < 256; ++i)
      if ((i >> k & 1) == v) par ^= static_cast<u32>(__builtin_parity(x[s][i]));
    return par;
  };
  std::vector<u8> code(6, 0);
  u32 bit = 0;
  const auto put = [&](u32 b) {
    code[bit / 8] = static_cast<u8>(code[bit / 8] | b << (bit % 8));
    ++bit;
  };
  for (u32 v = 0; v < 2; ++v) {
    for (u32 c = 0; c < 3; ++c)
      for (int s = 0; s < 2; ++s) put(cp(s, c, v));
    for (u32 k = 0; k < 8; ++k)
      for (int s = 0; s < 2; ++s) put(lp(s, k, v));
  }
  return code;
}

}  // namespace ffxtest
