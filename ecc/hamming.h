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

struct HammingTerms {
  u8 col = 0;         // exclusive or of all bytes
  // Exclusive or of the indices of the bytes with an odd number of one bits. Over a block of N
  // bytes, N a power of two, the exclusive or of N - 1 - i over the same bytes is
  // odd_index ^ (Total() ? N - 1 : 0).
  u32 odd_index = 0;

  // Parity of all bits.
  bool Total() const { return Parity8(col); }
  // LP(An = v).
  bool LP(unsigned n, bool v) const {
    const bool ones = n < 32 && (odd_index >> n & 1);
    return v ? ones : ones != Total();
  }
  // CP(Bk = v), k = 0 .. 2.
  bool CP(unsigned k, bool v) const {
    static constexpr u8 kMask[3][2] = {{0x55, 0xAA}, {0x33, 0xCC}, {0x0F, 0xF0}};
    return Parity8(col & kMask[k][v ? 1 : 0]);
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

}  // namespace ecc
