#include "ecc/crc.h"

#include <array>

namespace ecc {

namespace {

constexpr u32 Reflect32(u32 v) {
  u32 r = 0;
  for (int i = 0; i < 32; ++i) r |= (v >> i & 1) << (31 - i);
  return r;
}

// Reflected CRC-32 with no initial value or mask of its own; Boost takes the initial remainder
// unreflected.
using Crc32Reflected = boost::crc_optimal<32, 0x04C11DB7, 0, 0, true, true>;
using Crc32EffsType = boost::crc_optimal<32, 0x00011021, Reflect32(1), 0, true, true>;

// T[i]: byte i shifted through the MSB-first register of 0x04C11DB7 from zero.
const std::array<u32, 256>& Mpeg2Table() {
  static const std::array<u32, 256> table = [] {
    std::array<u32, 256> t{};
    for (unsigned i = 0; i < 256; ++i) {
      boost::crc_optimal<32, 0x04C11DB7, 0, 0, false, false> c;
      const u8 b = static_cast<u8>(i);
      c.process_byte(b);
      t[i] = c.checksum();
    }
    return t;
  }();
  return table;
}

}  // namespace

u32 crc32_ieee(const u8* data, size_t len) {
  Crc32Ieee c;
  c.process_bytes(data, len);
  return c.checksum();
}

u32 crc32_ubi(u32 init, const u8* data, size_t len) {
  Crc32Reflected c(Reflect32(init));
  c.process_bytes(data, len);
  return c.checksum();
}

u16 crc16_mcrf4xx(const u8* data, size_t len) {
  Crc16Mcrf4xx c;
  c.process_bytes(data, len);
  return c.checksum();
}

u16 crc16_8005_4f4e(const u8* data, size_t len) {
  Crc16_8005_4F4E c;
  c.process_bytes(data, len);
  return c.checksum();
}

u32 crc32_mpeg2(const u8* data, size_t len) {
  Crc32Mpeg2 c;
  c.process_bytes(data, len);
  return c.checksum();
}

u32 crc32_mpeg2_augmented(const u8* data, size_t len) {
  if (len < 4) return 0xFFFFFFFF;
  const u8* tail = data + len - 4;
  const u32 last = u32{tail[0]} << 24 | u32{tail[1]} << 16 | u32{tail[2]} << 8 | tail[3];
  return ~(crc32_mpeg2(data, len - 4) ^ last);
}

u32 crc32word(const u32* words, u32 bytes) {
  if (bytes % 4 != 0) return 0xFFFFFFFF;
  const u32 n = bytes / 4;
  if (n == 0) return 0xFFFFFFFF;
  const auto& t = Mpeg2Table();
  u32 c = ~words[0];
  for (u32 i = 1; i < n; ++i) {
    for (int k = 0; k < 4; ++k) c = t[c & 0xFF] ^ (c >> 8);
    c ^= words[i];
  }
  return ~c;
}

u32 crc32_effs(const u8* data, size_t len) {
  Crc32EffsType c;
  c.process_bytes(data, len);
  return c.checksum();
}

u32 effs_bit_index_ecc(const u8* data, size_t len) {
  // Byte i, bit b is bit 8i + b of the little-endian word stream.
  u32 ecc = 0;
  for (size_t i = 0; i < len; ++i)
    for (u32 v = data[i]; v != 0; v &= v - 1) {
      const u32 k = static_cast<u32>(i * 8 + static_cast<size_t>(__builtin_ctz(v)));
      ecc ^= 0xFFFFu * (k + 1);
    }
  return ecc;
}

}  // namespace ecc
