#include "ecc/Monahans_ECC.h"

#include "ecc/hamming.h"

namespace ecc {

namespace {

// The 22 parity bits of one 256-byte sequence, S0 first: CP0, CP2, CP4, LP0, LP2 .. LP14,
// CP1, CP3, CP5, LP1, LP3 .. LP15.
u32 Sequence22(const HammingTerms& t) {
  u32 s = 0;
  unsigned k = 0;
  for (int h = 0; h < 2; ++h) {
    const bool half = h == 1;
    for (unsigned c = 0; c < 3; ++c) s |= u32{t.CP(c, half)} << k++;
    for (unsigned a = 0; a < 8; ++a) s |= u32{t.LP(a, half)} << k++;
  }
  return s;
}

}  // namespace

void ECC_Monahans_6BYTE(const u8* data, u8* ecc, u8 width) {
  u8 even[256], odd[256];
  SplitWordBits(data, 256, width == 2, even, odd);
  const u32 se = Sequence22(HammingParityTerms(even, 256));
  const u32 so = Sequence22(HammingParityTerms(odd, 256));
  u64 v = 0;
  for (unsigned k = 0; k < 22; ++k) {
    v |= u64{se >> k & 1} << (2 * k);
    v |= u64{so >> k & 1} << (2 * k + 1);
  }
  for (unsigned i = 0; i < 6; ++i) ecc[i] = static_cast<u8>(v >> (8 * i));
}

}  // namespace ecc
