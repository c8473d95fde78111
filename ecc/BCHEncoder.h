// Binary BCH parity generators: systematic, shortened codes over GF(2^m) computed a byte (and
// eight bytes) per step from precomputed remainder tables.
//
// Conventions. The message is a bit stream; its first bit is the coefficient of the highest power
// of d(x), its last bit that of x^0. Bytes enter the stream in address order, each taken least
// significant bit first (LsbFirst) or most significant bit first (MsbFirst). The parity is
// rho(x) = d(x) x^r mod g(x), r = deg g; its stream runs from x^(r-1) down to x^0 and is packed
// into bytes in the message's bit order (LsbFirst: the first parity bit in bit 0 of byte 0);
// when r is not a multiple of 8 the unused bits of the last byte are 0. Nothing is inverted here:
// codes that complement data or parity do so around these calls.
#pragma once
#include <array>
#include <cstddef>
#include <vector>

#include "ecc/Gf2Poly.h"
#include "platform/types.h"

namespace ecc {

enum class BitOrder { LsbFirst, MsbFirst };

// Generator of the binary BCH code of designed distance 2t + 1 over the field of
// primitive_poly: the product of the distinct minimal polynomials of alpha^1 .. alpha^2t.
Gf2Poly BchGenerator(u32 primitive_poly, unsigned t);

class BCHEncoder {
 public:
  static constexpr unsigned kMaxParityBits = 256;

  // The code of BchGenerator(primitive_poly, t).
  BCHEncoder(u32 primitive_poly, unsigned t, BitOrder order);
  // Any generator of degree 8 .. kMaxParityBits with g(0) = 1 (for example a BCH generator
  // times an extra factor); anything else is refused with std::invalid_argument.
  BCHEncoder(const Gf2Poly& generator, BitOrder order);

  unsigned ParityBits() const { return r_; }
  unsigned ParityBytes() const { return (r_ + 7) / 8; }
  BitOrder Order() const { return order_; }
  const Gf2Poly& Generator() const { return gen_; }

  // The division register of one codeword, for messages that come in pieces.
  class Register {
   public:
    explicit Register(const BCHEncoder& code) : code_(&code) {}
    void Reset() { w_.fill(0); }
    void Feed(const u8* data, size_t len);
    // len bytes of 0xFF (an erased area).
    void FeedOnes(size_t len);
    // n zero bits after the last byte (messages whose bit count is not a multiple of 8).
    void FeedZeroBits(unsigned n);
    // ParityBytes() bytes, packed as described above.
    void Parity(u8* out) const;
    // rho(x), bit j the coefficient of x^j.
    Gf2Poly Remainder() const;

   private:
    const BCHEncoder* code_;
    std::array<u64, 4> w_{};
  };

  // Parity of one message of len bytes into parity[0 .. ParityBytes() - 1].
  void Encode(const u8* data, size_t len, u8* parity) const;
  Gf2Poly Remainder(const u8* data, size_t len) const;

 private:
  void Build();
  std::array<u64, 4> ToRegister(const Gf2Poly& p) const;
  Gf2Poly FromRegister(const std::array<u64, 4>& w) const;

  Gf2Poly gen_;
  BitOrder order_;
  unsigned r_ = 0;
  unsigned words_ = 0;        // 64-bit words of the register
  std::array<u64, 4> low_{};  // g(x) without x^r, in register form
  // 8 slices x 256 entries x words_: slice s, entry v = v(x) x^(r + 8s) mod g(x), register form.
  std::vector<u64> tab_;
};

// The m = 14, t = 18 code over x^14 + x^5 + x^3 + x + 1, LSB-first: 1024 data bytes in,
// 32 parity bytes out (252 bits; the upper four bits of byte 31 are 0).
void Ecc_bch_1kIn_Out32Byte(const u8* data, u8* parity);

// The m = 14, t = 12 code over x^14 + x^10 + x^6 + x + 1, LSB-first, over 1033 bytes: the 1024
// data bytes followed by ecc[0 .. 8]. The 21 parity bytes go to ecc[9 .. 29], ecc[30] and
// ecc[31] are set to 0xFF. Returns 0.
int iGenBch(const u8* data, u8* ecc);

// The m = 13, t = 8 code over x^13 + x^4 + x^3 + x + 1 of a 512-byte table sector and its three
// spare bytes (length 515; any other length writes nothing and returns -1). The stream takes the
// sector's bytes in swapped pairs (B1, B0, B3, B2, .., B511, B510), then B514, B513, B512, each
// byte bit 0 first; bit k of parity[i] is the coefficient of x^(8i + k) of the remainder.
int Ecc_13B_BCH(const u8* input, u8* parity, u32 length);

// The MSB-first BCH code over x^13 + x^4 + x^3 + x + 1 with t = 4, 8 or 12 (any other t takes
// the t = 4 generator): bit 7 of data[0] first, the parity written most significant first into
// parity[0 .. ceil(13 t / 8) - 1], the rest of the n bytes untouched. A message length other
// than (4096 + 8 n - 13 t) / 8, or n too small for the parity, writes nothing and returns -1.
int bch_ecc(const u8* data, int length, u8* parity, int n, int t);

// The m = 13, t = 4 code over x^13 + x^11 + x^10 + x^9 + x^7 + x^4 + 1, MSB-first, over len data
// bytes: the 7 parity bytes (52 bits, the low nibble of byte 6 is 0) into parity, then 0x00 up to
// parity_bytes (at least 7). 512 bytes of 0xFF give E6 AB A8 AE 6F 98 90 00.
void BCH_4bits_m13(const u8* data, u8* parity, u32 len, u32 parity_bytes);

}  // namespace ecc
