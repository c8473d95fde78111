// Byte-order loads and bit strings packed into bytes, for the ECC packers.
#pragma once
#include <bit>
#include <cstddef>
#include <cstring>

#include "platform/types.h"

namespace ecc::bits {

inline u64 LoadLe64(const u8* p) {
  u64 v;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

inline u64 LoadBe64(const u8* p) {
  u64 v;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  return v;
}

inline void StoreLe32(u8* p, u32 v) {
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  std::memcpy(p, &v, 4);
}

constexpr u8 Reverse8Slow(u8 b) {
  b = static_cast<u8>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = static_cast<u8>((b & 0xCC) >> 2 | (b & 0x33) << 2);
  b = static_cast<u8>((b & 0xAA) >> 1 | (b & 0x55) << 1);
  return b;
}

struct Reverse8Table {
  u8 v[256];
  constexpr Reverse8Table() : v() {
    for (unsigned i = 0; i < 256; ++i) v[i] = Reverse8Slow(static_cast<u8>(i));
  }
};
inline constexpr Reverse8Table kReverse8{};

// The byte with its bit order reversed.
inline u8 Reverse8(u8 b) { return kReverse8.v[b]; }

// A bit string written into bytes that the writer clears first. Lsb: string bit k is bit k % 8 of
// byte k / 8; Msb: bit 7 - k % 8.
template <bool Msb>
class BitString {
 public:
  BitString(u8* out, size_t bytes) : out_(out), bytes_(bytes) { std::memset(out, 0, bytes); }
  void Bit(bool b) {
    if (b && pos_ / 8 < bytes_) out_[pos_ / 8] |= static_cast<u8>(1u << (Msb ? 7 - pos_ % 8 : pos_ % 8));
    ++pos_;
  }
  // n bits of v, bit 0 first.
  void LowFirst(u32 v, unsigned n) {
    for (unsigned i = 0; i < n; ++i) Bit(v >> i & 1);
  }
  // n bits of v, bit n - 1 first.
  void HighFirst(u32 v, unsigned n) {
    for (unsigned i = n; i-- > 0;) Bit(v >> i & 1);
  }

 private:
  u8* out_;
  size_t bytes_;
  size_t pos_ = 0;
};

using LsbBitString = BitString<false>;
using MsbBitString = BitString<true>;

}  // namespace ecc::bits
