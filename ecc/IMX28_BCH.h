// The i.MX28 boot ROM's BCH page layout: 10 metadata bytes, then chunks of 512 data bytes each
// followed by 13 parity bytes of the t = 8 code over GF(2^13) (x^13 + x^4 + x^3 + x + 1),
// LSB-first; chunk 0's parity also covers the metadata.
#pragma once
#include "platform/types.h"

namespace ecc {

// 13 parity bytes of one chunk. offset 0: chunk 0, whose message starts 10 bytes before chunk
// (522 bytes); any other offset: the 512 bytes at chunk.
void BCH_8bits_m13(const u8* chunk, u8* parity, int offset);

// Encodes the chunks of a page of page_bytes bytes (spare included) in ascending order: chunk j
// (j < page_bytes / 512) at 10 + 525j, parity at 522 + 525j. A chunk whose parity would not fit in
// the page is left out. Returns the number of chunks encoded.
unsigned EncodeImx28Page(u8* page, unsigned page_bytes);

}  // namespace ecc

namespace ecc {

// The boot ROM's configuration-block code: 5-bit Hamming parity of one data byte (bits 5..7 zero).
u8 Imx28FcbParity(u8 d);

// One's complement of the 32-bit sum of count bytes from first.
u32 Imx28Checksum(const u8* page, u32 first, u32 count);

}  // namespace ecc
