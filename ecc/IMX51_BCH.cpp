#include "ecc/IMX51_BCH.h"

#include "ecc/BCHEncoder.h"

namespace ecc {

namespace {

// in: len bytes (even), out: 2 x ceil((r + 1) / 16) bytes.
void Encode(const BCHEncoder& code, const u8* in, unsigned len, u8* out) {
  u8 msg[524];
  for (unsigned i = 0; i < len; i += 2) {
    msg[i] = static_cast<u8>(~in[i + 1]);
    msg[i + 1] = static_cast<u8>(~in[i]);
  }
  // The MSB-first parity, complemented, is Q's bytes from the top; the unused low bits of the last
  // parity byte and the byte after it are the fill ones.
  u8 q[14];
  const unsigned pb = code.ParityBytes();
  code.Encode(msg, len, q);
  for (unsigned i = 0; i < pb; ++i) q[i] = static_cast<u8>(~q[i]);
  q[pb] = 0xFF;
  for (unsigned i = 0; i < pb + 1; i += 2) {
    out[i] = q[i + 1];
    out[i + 1] = q[i];
  }
}

}  // namespace

void ECC_Skip_MX51_14BYTE(const u8* in, u8* out) {
  static const BCHEncoder code(0x201B, 8, BitOrder::MsbFirst);
  Encode(code, in, 524, out);
  out[14] = 0x00;
  out[15] = 0x00;
}

void ECC_Skip_iMX51_8BYTE(const u8* in, u8* out) {
  static const BCHEncoder code(0x201B, 4, BitOrder::MsbFirst);
  Encode(code, in, 520, out);
}

}  // namespace ecc
