// The sector BCH code of the V310 MediaTek NAND controller layout: 528-byte sectors of 512 data
// bytes, 8 FDM bytes and the parity of a t = 4 code over GF(2^13) (x^13 + x^4 + x^3 + x + 1).
#pragma once
#include "platform/types.h"

namespace ecc {

// Computes the 52 parity bits of sector[0 .. 519] (LSB-first stream) into sector bytes
// 520 .. 525 and bits 0 .. 3 of byte 526, in the same stream order. Bits 4 .. 7 of byte 526 and
// byte 527 keep their contents.
void make_ecc_512_4bit_v31(u8* sector);

}  // namespace ecc
