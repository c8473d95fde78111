// The 6-byte Hamming ECC of the Monahans NAND controller: two interleaved 22-bit Hamming codes
// over the even and the odd bits of the 256 16-bit words of a 512-byte sector.
#pragma once
#include "platform/types.h"

namespace ecc {

// data: 512 bytes; ecc: exactly 6 bytes written. width: bus width in bytes, 2 for words high byte
// first (a 16-bit bus word as the image holds it); any other value (1) reads words low byte first.
void ECC_Monahans_6BYTE(const u8* data, u8* ecc, u8 width);

}  // namespace ecc
