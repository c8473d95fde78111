#include "ecc/Monahans_ECC.h"

#include "ecc/hamming.h"

namespace ecc {

namespace {

// The 22 parity bits of one 256-byte sequence, S0 first: CP0, CP2, CP4, LP0, LP2 .. LP14,
// CP1, CP3, CP5, LP1, LP3 .. LP15.
u32 Sequence22(const HammingTerms& t) {
  const u32 lp1 = t.odd_index & 0xFF;
  const u32 lp0 = lp1 ^ (t.Total() ? 0xFFu : 0u);
  const u32 cp = t.ColumnPairs();  // CP(Bk = v) in bit 2k + v
  const u32 cp0 = (cp & 1) | (cp >> 1 & 2) | (cp >> 2 & 4);
  const u32 cp1 = (cp >> 1 & 1) | (cp >> 2 & 2) | (cp >> 3 & 4);
  return cp0 | lp0 << 3 | cp1 << 11 | lp1 << 14;
}

// Bit k of v to bit 2k.
u64 Spread(u32 v) {
  u64 x = v;
  x = (x | x << 16) & 0x0000FFFF0000FFFFull;
  x = (x | x << 8) & 0x00FF00FF00FF00FFull;
  x = (x | x << 4) & 0x0F0F0F0F0F0F0F0Full;
  x = (x | x << 2) & 0x3333333333333333ull;
  x = (x | x << 1) & 0x5555555555555555ull;
  return x;
}

}  // namespace

void ECC_Monahans_6BYTE(const u8* data, u8* ecc, u8 width) {
  HammingTerms even, odd;
  HammingWordTerms(data, 256, width == 2, &even, &odd);
  const u32 se = Sequence22(even);
  const u32 so = Sequence22(odd);
  const u64 v = Spread(se) | Spread(so) << 1;
  ecc[0] = static_cast<u8>(v);
  ecc[1] = static_cast<u8>(v >> 8);
  ecc[2] = static_cast<u8>(v >> 16);
  ecc[3] = static_cast<u8>(v >> 24);
  ecc[4] = static_cast<u8>(v >> 32);
  ecc[5] = static_cast<u8>(v >> 40);
}

void Compute256(const u8* data, u8* ecc3) {
  const HammingTerms t = HammingParityTerms(data, 256);
  // LinePairs and ColumnPairs hold the even (bit clear) term of each pair below the odd one.
  ecc3[0] = static_cast<u8>(~t.LinePairs(4, 4));
  ecc3[1] = static_cast<u8>(~t.LinePairs(0, 4));
  ecc3[2] = static_cast<u8>(~(t.ColumnPairs() << 2));
}

void ECC_Monahans_2_3BByte(const u8* data, u8* ecc) {
  u8 half[256];
  for (u32 h = 0; h < 2; ++h) {
    const u8* src = data + 256 * h;
    for (u32 i = 0; i < 256; i += 2) {
      half[i] = src[i + 1];
      half[i + 1] = src[i];
    }
    Compute256(half, ecc + 3 * h);
  }
}

}  // namespace ecc
