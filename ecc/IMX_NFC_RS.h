// The Reed-Solomon sector ECC of the i.MX NAND flash controller: GF(2^9) (x^9 + x^4 + 1), eight
// check symbols, first root alpha^1, over the 512 data bytes and the first seven spare bytes of a
// 528-byte sector. The covered bytes are inverted and read as one least-significant-bit-first
// string of 9-bit symbols; the check symbols continue that string (p7 first) and are stored
// inverted, so an erased sector is a codeword.
#pragma once
#include "platform/types.h"

namespace ecc {

// The nine stored ECC bytes (sector bytes 519 .. 527) of the 519 covered bytes sector[0 .. 518].
void ComputeNFC_ECC(const u8* sector, u8* ecc);

// sector: 512 data bytes followed by the seven covered spare bytes; the nine ECC bytes go to
// spare[7 .. 15] (spare is the sector's 16-byte spare area).
void calc_ecc(const u8* sector, u8* spare);

// The ECC of the sector at page + offset into out[0 .. 8]. Only the 519 covered bytes are read.
void ComputeNFC_ECC_IMX35(const u8* page, u8* out, int offset);
// As ComputeNFC_ECC_IMX35, then the trace "ECC : " and "%2X " per byte on the debug channel.
void ComputeNFC_ECC_IMX25(const u8* page, u8* out, int offset);

// The packing step: p[0 .. 2n - 1] (n = 4: eight 9-bit check symbols) packed p7 first, least
// significant bit first, into nine bytes written inverted to buf[519 .. 527]. Another n is refused
// (false, nothing written).
bool calc_spare(int n, const u32* p, u8* buf);

}  // namespace ecc
