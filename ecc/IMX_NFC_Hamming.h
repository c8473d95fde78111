// The Hamming code of the older i.MX NAND flash controller: 24 check bits over a 512-byte sector
// and 10 over three spare bytes, every parity complemented (an erased sector gives FF FF FF).
// Results are stored least significant byte first by the callers.
#pragma once
#include "platform/types.h"

namespace ecc {

// out[k] = bit k of c (k = 0 .. 7), out[8] = the parity of c.
void parity_code(u8 c, int out[9]);

// Low 24 bits: line-parity pairs of index bits a1 .. a8 in bits 0 .. 15 (0-half first), column
// pairs of bit-position bits 0 .. 2 in bits 16 .. 21, the pair of index bit a0 in bits 22, 23.
u32 make_ecc_512byte(const u8* data);
// Low 10 bits over data[0 .. 2]: the a1 pair, the six column parities, the a0 pair.
u32 make_ecc_3byte(const u8* data);
// make_ecc_512byte of the 512 bytes whose little-endian 16-bit words are words[0 .. 255].
u32 make_ecc_256word(const u16* words);

}  // namespace ecc
