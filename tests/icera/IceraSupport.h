// The ICERA pages built from their definition, for the tests: the two page codes written
// straight from the bit-level description (not through the product's code), the header fields
// and the bitmap.
#pragma once
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "ecc/BCHEncoder.h"
#include "platform/types.h"
#include "schemes/table_ecc/IceraHeaderCopies.h"

namespace iceratest {

constexpr u32 kCode16Scheme = 0x98;
constexpr u32 kBchScheme = 0xF0;

// The 16-bit code of one 528-byte fragment.
inline u32 RefCode16(const u8* f) {
  static constexpr u8 kK[8] = {0xD, 0x7, 0xC, 0xA, 0x6, 0x9, 0x5, 0x3};
  u32 p = 0;
  u8 c = 0;
  for (u32 i = 0; i < 528; ++i) {
    if (__builtin_popcount(f[i]) % 2 == 1) p ^= i;
    c ^= f[i];
  }
  u32 s = 0;
  for (u32 j = 0; j < 8; ++j)
    if (c >> j & 1) s ^= kK[j];
  return p << 4 | s;
}

// The 52-bit BCH parity as the 64-bit shift register computes it: G = g(x) without x^52,
// reflected; each data bit (bytes ascending, bit 0 first) enters at bit 0.
inline u64 RefParity52(const u8* data, u32 len) {
  static const u64 G = [] {
    const ecc::Gf2Poly g = ecc::BchGenerator(0x25AF, 4);
    u64 v = 0;
    for (unsigned k = 0; k < 52; ++k)
      if (g.Coef(k)) v |= u64{1} << (51 - k);
    return v;
  }();
  u64 r = 0;
  for (u32 i = 0; i < len; ++i)
    for (u32 b = 0; b < 8; ++b) {
      const u64 feedback = (r ^ (data[i] >> b)) & 1;
      r >>= 1;
      if (feedback) r ^= G;
    }
  return r & ((u64{1} << 52) - 1);
}

// The page ECC fields of a page in target order, fragment by fragment.
inline void RefEcc(std::vector<u8>& page, u32 main_bytes, bool bch) {
  const u32 n = static_cast<u32>(page.size() / 528);
  for (u32 f = 0; f < n; ++f) {
    u8* field = page.data() + main_bytes + 16 * f + 8;
    if (!bch) {
      field[0] = field[1] = 0;
      const u32 code = RefCode16(page.data() + 528 * f);
      field[0] = static_cast<u8>(code);
      field[1] = static_cast<u8>(code >> 8);
    } else {
      const u64 r = RefParity52(page.data() + 528 * f, f + 1 == n ? 520 : 528);
      for (u32 k = 0; k < 8; ++k) field[k] = static_cast<u8>(r >> (8 * k));
    }
  }
}

inline void Put32(std::vector<u8>& p, u32 at, u32 v) {
  for (u32 k = 0; k < 4; ++k) p[at + k] = static_cast<u8>(v >> (8 * k));
}

inline std::vector<u8> Swapped(std::vector<u8> p) {
  for (size_t k = 0; k + 1 < p.size(); k += 2) std::swap(p[k], p[k + 1]);
  return p;
}

// Header page h of a socket, target order, with its ECC: the image page (target order) with the
// device's blocks, the copy index, the boot copies' first blocks (and, for the BCH form, the
// last block of copy 3) and the checksum.
inline std::vector<u8> Header(std::vector<u8> image, u32 main_bytes, u32 dev_blocks, u32 h,
                              const std::array<u32, 4>& boot, u32 last, bool bch) {
  Put32(image, 16, dev_blocks);
  Put32(image, 20, h & 0xFF);
  for (u32 k = 0; k < 4; ++k) Put32(image, 24 + 4 * k, boot[k]);
  if (bch) Put32(image, 56, last);
  Put32(image, 0, IceraHeaderCopies::CalculateChecksumI4(image.data() + 4, 56));
  RefEcc(image, main_bytes, bch);
  return image;
}

// Bitmap page of a socket's bad blocks, target order, with its ECC.
inline std::vector<u8> Bitmap(const std::vector<u32>& bad, u32 page_bytes, u32 main_bytes,
                              bool bch) {
  std::vector<u8> page(page_bytes, 0xFF);
  std::fill(page.begin(), page.begin() + main_bytes, 0);
  for (u32 b : bad) page[b / 8] = static_cast<u8>(page[b / 8] | 1u << (b % 8));
  RefEcc(page, main_bytes, bch);
  return page;
}

}  // namespace iceratest
