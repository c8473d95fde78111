#include "ecc/IMX_NFC_Hamming.h"

#include "ecc/hamming.h"

namespace ecc {

namespace {

u32 ColumnPairs(const HammingTerms& t) {
  u32 v = 0;
  for (unsigned k = 0; k < 3; ++k) {
    v |= u32{!t.CP(k, false)} << (2 * k);
    v |= u32{!t.CP(k, true)} << (2 * k + 1);
  }
  return v;
}

u32 IndexPair(const HammingTerms& t, unsigned a) {
  return u32{!t.LP(a, false)} | u32{!t.LP(a, true)} << 1;
}

}  // namespace

void parity_code(u8 c, int out[9]) {
  for (unsigned k = 0; k < 8; ++k) out[k] = c >> k & 1;
  out[8] = Parity8(c);
}

u32 make_ecc_512byte(const u8* data) {
  const HammingTerms t = HammingParityTerms(data, 512);
  u32 v = 0;
  for (unsigned k = 1; k <= 8; ++k) v |= IndexPair(t, k) << (2 * (k - 1));
  v |= ColumnPairs(t) << 16;
  v |= IndexPair(t, 0) << 22;
  return v;
}

u32 make_ecc_3byte(const u8* data) {
  const HammingTerms t = HammingParityTerms(data, 3);
  return IndexPair(t, 1) | ColumnPairs(t) << 2 | IndexPair(t, 0) << 8;
}

u32 make_ecc_256word(const u16* words) {
  u8 bytes[512];
  for (unsigned m = 0; m < 256; ++m) {
    bytes[2 * m] = static_cast<u8>(words[m]);
    bytes[2 * m + 1] = static_cast<u8>(words[m] >> 8);
  }
  return make_ecc_512byte(bytes);
}

}  // namespace ecc
