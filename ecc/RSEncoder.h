// The Reed-Solomon GF(2^10) parity generator of the bad-block-table pieces: x^10 + x^3 + 1,
// eight check symbols, first root alpha^1 (n = 520, k = 512, t = 4), data bytes as symbols.
#pragma once
#include <cstddef>

#include "ecc/ReedSolomon.h"
#include "platform/types.h"

namespace ecc {

class RSEncoder {
 public:
  // A: symbols are the bytes as stored, check symbols r0 .. r7.
  // B: symbols are the bytes exclusive-or 0xFF, check symbols the 10-bit complements of r7 .. r0
  //    (an all-0xFF piece gives ten 0xFF bytes).
  enum class Variant { A, B };

  static constexpr unsigned kCodeLength = 520;
  static constexpr unsigned kMessageLength = 512;
  static constexpr unsigned kParityBytes = 10;

  RSEncoder();

  // Ten parity bytes of len message bytes (the shortened code: the result depends only on these
  // bytes). P0 .. P7 fill an 80-bit string, P_i in bits 10i .. 10i + 9, byte m = bits 8m .. 8m + 7.
  void Encode(const u8* message, size_t len, Variant variant, u8* parity) const;

  const ReedSolomon& Code() const { return code_; }

 private:
  ReedSolomon code_;
};

}  // namespace ecc
