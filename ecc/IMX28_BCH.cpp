/*
 * Computes the parities and the checksum of an i.MX28 boot page. EncodeImx28Page walks the chunks
 * and passes each index as the offset, so that index 0 selects the longer message. One encoder,
 * built on first use, serves all chunks.
 */
#include "ecc/IMX28_BCH.h"

#include "ecc/BCHEncoder.h"

namespace ecc {

namespace {

const BCHEncoder& Code() {
  static const BCHEncoder code(0x201B, 8, BitOrder::LsbFirst);
  return code;
}

}  // namespace

void BCH_8bits_m13(const u8* chunk, u8* parity, int offset) {
  if (offset == 0) {
    // Reads the ten bytes before chunk, so the pointer must lie at least that far into its buffer.
    Code().Encode(chunk - 10, 522, parity);
  } else {
    Code().Encode(chunk, 512, parity);
  }
}

unsigned EncodeImx28Page(u8* page, unsigned page_bytes) {
  unsigned j = 0;
  // 535 = 10 + 512 + 13 is the end of chunk 0's parity. With 2112 bytes, chunk 3 ends at 535 +
  // 1575 = 2110 and still fits.
  for (; j < page_bytes / 512 && 535 + 525 * j <= page_bytes; ++j) {
    u8* chunk = page + 10 + 525 * j;
    BCH_8bits_m13(chunk, chunk + 512, static_cast<int>(j));
  }
  return j;
}

}  // namespace ecc

namespace ecc {

u8 Imx28FcbParity(u8 d) {
  auto b = [d](int i) { return (d >> i) & 1; };
  const int p0 = b(6) ^ b(5) ^ b(3) ^ b(2);
  const int p1 = b(7) ^ b(5) ^ b(4) ^ b(2) ^ b(1);
  const int p2 = b(7) ^ b(6) ^ b(5) ^ b(1) ^ b(0);
  const int p3 = b(7) ^ b(4) ^ b(3) ^ b(0);
  const int p4 = b(6) ^ b(4) ^ b(3) ^ b(2) ^ b(1) ^ b(0);
  return static_cast<u8>(p0 | p1 << 1 | p2 << 2 | p3 << 3 | p4 << 4);
}

u32 Imx28Checksum(const u8* page, u32 first, u32 count) {
  u32 sum = 0;
  for (u32 i = 0; i < count; ++i) sum += page[first + i];
  // The sum wraps modulo 2^32, and a count of 0 gives 0xFFFFFFFF.
  return ~sum;
}

}  // namespace ecc
