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
    Code().Encode(chunk - 10, 522, parity);
  } else {
    Code().Encode(chunk, 512, parity);
  }
}

unsigned EncodeImx28Page(u8* page, unsigned page_bytes) {
  unsigned j = 0;
  for (; j < page_bytes / 512 && 535 + 525 * j <= page_bytes; ++j) {
    u8* chunk = page + 10 + 525 * j;
    BCH_8bits_m13(chunk, chunk + 512, static_cast<int>(j));
  }
  return j;
}

}  // namespace ecc
