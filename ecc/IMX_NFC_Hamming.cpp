/*
 * Rearranges the line and column parity pairs from HammingParityTerms into the controller's bit
 * order. Both sector entry points share one layout, the word version first unpacking its input to
 * bytes.
 */
#include "ecc/IMX_NFC_Hamming.h"

#include "ecc/hamming.h"

namespace ecc {

namespace {

// The complemented LP and CP pairs of the terms.
u32 IndexPairs(const HammingTerms& t, unsigned first, unsigned count) {
  // The mask removes the ones that complementing sets above the 2 * count wanted bits; they would
  // otherwise spill into the neighbouring fields when the callers OR the parts together.
  return ~t.LinePairs(first, count) & ((1u << (2 * count)) - 1);
}
u32 ColumnPairs(const HammingTerms& t) { return ~t.ColumnPairs() & 0x3Fu; }

}  // namespace

void parity_code(u8 c, int out[9]) {
  for (unsigned k = 0; k < 8; ++k) out[k] = c >> k & 1;
  out[8] = Parity8(c);
}

u32 make_ecc_512byte(const u8* data) {
  const HammingTerms t = HammingParityTerms(data, 512);
  return IndexPairs(t, 1, 8) | ColumnPairs(t) << 16 | IndexPairs(t, 0, 1) << 22;
}

u32 make_ecc_3byte(const u8* data) {
  const HammingTerms t = HammingParityTerms(data, 3);
  return IndexPairs(t, 1, 1) | ColumnPairs(t) << 2 | IndexPairs(t, 0, 1) << 8;
}

u32 make_ecc_256word(const u16* words) {
  u8 bytes[512];
  for (unsigned m = 0; m < 256; ++m) {
    // Splitting by shifts keeps the result independent of the host's byte order.
    bytes[2 * m] = static_cast<u8>(words[m]);
    bytes[2 * m + 1] = static_cast<u8>(words[m] >> 8);
  }
  return make_ecc_512byte(bytes);
}

}  // namespace ecc
