#include "ecc/hamming.h"

#include "ecc/bits.h"

namespace ecc {

namespace {

using bits::LoadLe64;
using bits::StoreLe32;

// Even bits of each 16-bit lane of x gathered into a byte, the four bytes in lane order.
inline u32 GatherEven(u64 x) {
  x &= 0x5555555555555555ull;
  x = (x | x >> 1) & 0x3333333333333333ull;
  x = (x | x >> 2) & 0x0F0F0F0F0F0F0F0Full;
  x = (x | x >> 4) & 0x00FF00FF00FF00FFull;
  x = (x | x >> 8) & 0x0000FFFF0000FFFFull;
  x = (x | x >> 16) & 0x00000000FFFFFFFFull;
  return static_cast<u32>(x);
}

}  // namespace

HammingTerms HammingParityTerms(const u8* data, size_t n) {
  // Eight bytes at a time: the exclusive or of the 64-bit chunks keeps each byte lane apart, which
  // gives the column parities and the three low index bits; a chunk of odd parity contributes its
  // chunk number to the upper index bits.
  u64 lanes = 0;
  u32 upper = 0;
  const size_t chunks = n / 8;
  for (size_t c = 0; c < chunks; ++c) {
    const u64 w = LoadLe64(data + 8 * c);
    lanes ^= w;
    upper ^= static_cast<u32>(c) & (0u - static_cast<u32>(__builtin_parityll(w)));
  }
  HammingTerms t;
  u32 odd = upper << 3;
  u8 col = 0;
  for (unsigned j = 0; j < 8; ++j) {
    const u8 b = static_cast<u8>(lanes >> (8 * j));
    col ^= b;
    if (Parity8(b)) odd ^= j;
  }
  for (size_t i = 8 * chunks; i < n; ++i) {
    col ^= data[i];
    if (Parity8(data[i])) odd ^= static_cast<u32>(i);
  }
  t.col = col;
  t.odd_index = odd;
  return t;
}

void HammingWordTerms(const u8* data, size_t n, bool high_byte_first, HammingTerms* even,
                      HammingTerms* odd) {
  // Four words per 64-bit chunk: the chunk's lanes keep the words of each position apart (column
  // parities, index bits 0 and 1); a chunk whose even (odd) bits have odd parity contributes its
  // chunk number to the upper index bits of that sequence.
  constexpr u64 kEven = 0x5555555555555555ull;
  u64 lanes = 0;
  u32 up_e = 0, up_o = 0;
  const size_t chunks = n / 4;
  for (size_t c = 0; c < chunks; ++c) {
    u64 x = LoadLe64(data + 8 * c);
    if (high_byte_first) x = (x & 0x00FF00FF00FF00FFull) << 8 | (x >> 8 & 0x00FF00FF00FF00FFull);
    lanes ^= x;
    up_e ^= static_cast<u32>(c) & (0u - static_cast<u32>(__builtin_parityll(x & kEven)));
    up_o ^= static_cast<u32>(c) & (0u - static_cast<u32>(__builtin_parityll(x & ~kEven)));
  }
  u32 odd_e = up_e << 2, odd_o = up_o << 2;
  u32 col = 0;
  auto word = [&](u32 w, u32 index) {
    col ^= w;
    if (__builtin_parity(w & 0x5555)) odd_e ^= index;
    if (__builtin_parity(w & 0xAAAA)) odd_o ^= index;
  };
  for (unsigned j = 0; j < 4; ++j) word(static_cast<u32>(lanes >> (16 * j)) & 0xFFFF, j);
  for (size_t i = 4 * chunks; i < n; ++i) {
    const u32 w = high_byte_first ? u32{data[2 * i]} << 8 | data[2 * i + 1]
                                  : u32{data[2 * i + 1]} << 8 | data[2 * i];
    word(w, static_cast<u32>(i));
  }
  even->col = static_cast<u8>(GatherEven(col));
  even->odd_index = odd_e;
  odd->col = static_cast<u8>(GatherEven(col >> 1));
  odd->odd_index = odd_o;
}

void SplitWordBits(const u8* data, size_t n, bool high_byte_first, u8* even, u8* odd) {
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    u64 x = LoadLe64(data + 2 * i);
    if (high_byte_first) x = (x & 0x00FF00FF00FF00FFull) << 8 | (x >> 8 & 0x00FF00FF00FF00FFull);
    StoreLe32(even + i, GatherEven(x));
    StoreLe32(odd + i, GatherEven(x >> 1));
  }
  for (; i < n; ++i) {
    const u32 w = high_byte_first ? u32{data[2 * i]} << 8 | data[2 * i + 1]
                                  : u32{data[2 * i + 1]} << 8 | data[2 * i];
    u8 e = 0, o = 0;
    for (unsigned k = 0; k < 8; ++k) {
      e = static_cast<u8>(e | (w >> (2 * k) & 1) << k);
      o = static_cast<u8>(o | (w >> (2 * k + 1) & 1) << k);
    }
    even[i] = e;
    odd[i] = o;
  }
}

}  // namespace ecc
