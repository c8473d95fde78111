// The parity terms behind the NAND Hamming codes (line parities over the byte index, column
// parities over the bit position) and the even/odd bit split of 16-bit-bus codes. Every Hamming
// code is a packing of these terms.
//
// For bytes d[0 .. n-1], byte index i with address bits A0, A1, ... and bit number b (0..7) with
// bits B0..B2:
//   LP(An = v)  parity of all bits of the bytes whose index has bit n equal to v;
//   CP(Bk = v)  parity, over all bytes, of the bits whose bit number has bit k equal to v;
//   Pn          parity of the bits whose bit address i x 8 + b has bit n set (Pn' the others).
#pragma once
#include <cstddef>

#include "platform/types.h"

namespace ecc {

inline bool Parity8(u32 v) { return __builtin_parity(v & 0xFF); }

// Column parities of a byte: bit 2k + v = parity of the bits whose bit number has bit k equal to
// v (k = 0 .. 2), bit 6 = parity of all bits.
struct HammingColumnTable {
  u8 v[256];
  constexpr HammingColumnTable() : v() {
    constexpr u8 kMask[6] = {0x55, 0xAA, 0x33, 0xCC, 0x0F, 0xF0};
    for (unsigned b = 0; b < 256; ++b) {
      unsigned bits = static_cast<unsigned>(__builtin_parity(b)) << 6;
      for (unsigned j = 0; j < 6; ++j) bits |= static_cast<unsigned>(__builtin_parity(b & kMask[j])) << j;
      v[b] = static_cast<u8>(bits);
    }
  }
};
inline constexpr HammingColumnTable kHammingColumns{};

struct HammingTerms {
  u8 col = 0;         // exclusive or of all bytes
  // Exclusive or of the indices of the bytes with an odd number of one bits. Over a block of N
  // bytes, N a power of two, the exclusive or of N - 1 - i over the same bytes is
  // odd_index ^ (Total() ? N - 1 : 0).
  u32 odd_index = 0;

  static HammingTerms Of(u8 col, u32 odd_index) { return {col, odd_index}; }

  // Parity of all bits.
  bool Total() const { return kHammingColumns.v[col] >> 6 & 1; }
  // LP(An = v).
  bool LP(unsigned n, bool v) const {
    const bool ones = n < 32 && (odd_index >> n & 1);
    return v ? ones : ones != Total();
  }
  // CP(Bk = v), k = 0 .. 2.
  bool CP(unsigned k, bool v) const { return kHammingColumns.v[col] >> (2 * k + (v ? 1 : 0)) & 1; }
  // CP(B0 = 0), CP(B0 = 1), CP(B1 = 0) .. CP(B2 = 1) in bits 0 to 5.
  u32 ColumnPairs() const { return kHammingColumns.v[col] & 0x3Fu; }
  // LP(An = 0) and LP(An = 1) for n = first .. first + count - 1 (count <= 16) in bits 2j and
  // 2j + 1, j = n - first.
  u32 LinePairs(unsigned first, unsigned count) const {
    const u32 mask = (1u << count) - 1;
    const u32 ones = (first < 32 ? odd_index >> first : 0) & mask;
    const u32 zeros = ones ^ (Total() ? mask : 0);
    return Spread16(zeros) | Spread16(ones) << 1;
  }
  // Bit k of v (k < 16) to bit 2k.
  static u32 Spread16(u32 v) {
    v = (v | v << 8) & 0x00FF00FFu;
    v = (v | v << 4) & 0x0F0F0F0Fu;
    v = (v | v << 2) & 0x33333333u;
    return (v | v << 1) & 0x55555555u;
  }
  // The exclusive or of the bit addresses (i x 8 + b) of all one bits: bit n is Pn.
  u32 BitAddressXor() const {
    return odd_index << 3 | u32{CP(2, true)} << 2 | u32{CP(1, true)} << 1 | u32{CP(0, true)};
  }
};

// The terms of n bytes; one pass, eight bytes per step.
HammingTerms HammingParityTerms(const u8* data, size_t n);

// The terms of the even-bit and the odd-bit sequences of n 16-bit words (the sequences
// SplitWordBits gives), computed without splitting.
void HammingWordTerms(const u8* data, size_t n, bool high_byte_first, HammingTerms* even,
                      HammingTerms* odd);

// Splits n 16-bit words into their even bits (bit 2k of a word to bit k of even[i]) and odd bits
// (bit 2k + 1 to bit k of odd[i]). Word i is data[2i] + 256 x data[2i + 1], or with
// high_byte_first data[2i] x 256 + data[2i + 1].
void SplitWordBits(const u8* data, size_t n, bool high_byte_first, u8* even, u8* odd);

// The storage-layer ECC256 of a 256-byte sector, a 24-bit value: bits 0-3 LP(A0 = 1), LP(A0 = 0),
// LP(A1 = 1), LP(A1 = 0); bits 4-15 LP(An = 0), LP(An = 1) for n = 2 .. 7; bits 16-17 zero;
// bits 18-23 CP(B0 = 0) .. CP(B2 = 1); then exclusive-ored with 0xFCFFFF (an erased or zeroed
// sector gives 0xFCFFFF).
u32 StorageLayerEcc256(const u8* sector);

}  // namespace ecc
