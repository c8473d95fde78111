// The i.MX51 NAND controller's sector BCH codes over GF(2^13) (x^13 + x^4 + x^3 + x + 1). The
// input is read as 16-bit little-endian words, bits 15 .. 0 of each, inverted; the remainder is
// complemented, filled with ones at the low end and emitted as 16-bit words from the most
// significant down, each low byte first. An erased sector gives all-0xFF check bytes.
#pragma once
#include "platform/types.h"

namespace ecc {

// t = 8: in = 524 bytes (512 data, 12 spare); out = 16 bytes, the 14 check bytes and two 0x00.
void ECC_Skip_MX51_14BYTE(const u8* in, u8* out);
// t = 4: in = 520 bytes; out = exactly 8 check bytes.
void ECC_Skip_iMX51_8BYTE(const u8* in, u8* out);

}  // namespace ecc
