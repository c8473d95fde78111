#include "ecc/RSEncoder.h"

#include "ecc/bits.h"

namespace ecc {

RSEncoder::RSEncoder() : code_(0x409, 1, 8) {}

void RSEncoder::Encode(const u8* message, size_t len, Variant variant, u8* parity) const {
  ReedSolomon::Register reg(code_);
  reg.FeedBytes(message, len, variant == Variant::B ? 0xFF : 0x00);
  u32 r[8];
  reg.Parity(r);
  u32 p[8];
  for (unsigned i = 0; i < 8; ++i) p[i] = variant == Variant::A ? r[i] : (~r[7 - i] & 0x3FF);
  bits::LsbBitString out(parity, kParityBytes);
  for (unsigned i = 0; i < 8; ++i) out.LowFirst(p[i], 10);
}

}  // namespace ecc
