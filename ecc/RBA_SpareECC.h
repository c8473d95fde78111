// Spare-area ECC codes of the reserved-area schemes' generated pages: two binary BCH codes
// (GF(2^14) and GF(2^13), t = 4, MSB-first) and two Reed-Solomon codes over GF(2^10)
// (x^10 + x^3 + 1). Pure functions: zero input gives zero parity.
#pragma once
#include "platform/types.h"

namespace ecc {

// BCH-14/4 (x^14 + x^12 + x^11 + x + 1): 521 data bytes, 7 parity bytes, the coefficient of x^55
// in bit 7 of ecc[0]. The parameters name the code, whose generator is fixed: only m 14, n 4224,
// k 4168, t 4, length 521, eccBytes 7 is accepted; anything else returns false and writes nothing.
bool nand_calculate_ecc_BRCM_bch(const u8* data, u8* ecc, int m, int n, int k, int t, int length,
                                 int eccBytes);

// BCH-13/4 (x^13 + x^4 + x^3 + x + 1): 521 data bytes and four 0 bits; the 52 parity bits as a
// 56-bit number written most significant byte first in 7 bytes. Only n 4224, k 4172, t 4,
// length 521, eccBytes 7 is accepted; anything else returns false and writes nothing.
bool CalculateECC(const u8* data, u8* ecc, int n, int k, int t, int length, int eccBytes);

// RS-10/4: message = sector[0 .. 511] and spare[0 .. 5], taken in little-endian 16-bit pairs
// (second byte of each pair first); eight check symbols (x^7 first, 10 bits each, most
// significant bit first) as five 16-bit words, each stored low byte first, at spare[6 .. 15].
void Calculate_ECC(const u8* sector, u8* spare);

// RS-10/3 (roots alpha^0 .. alpha^5): out[0 .. 519] = in[0 .. 519] with each group of four bytes
// reversed; those bytes, bit-reversed into 10-bit symbols, are the message; the parity goes to
// out[520 .. 527]. in and out may be the same buffer.
void shm_gen_ecc520(const u8* in, u8* out);

}  // namespace ecc
