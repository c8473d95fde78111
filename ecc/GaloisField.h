// Binary extension fields GF(2^m), 2 <= m <= 16, in the polynomial basis: an element is an
// integer whose bit k is the coefficient of alpha^k, alpha = x a primitive element.
#pragma once
#include <vector>

#include "platform/types.h"

namespace ecc {

class BinaryGaloisField {
 public:
  // primitive_poly: the field polynomial with its x^m term (0x409 for x^10 + x^3 + 1). A
  // polynomial that is not primitive is refused with std::invalid_argument.
  explicit BinaryGaloisField(u32 primitive_poly);

  unsigned M() const { return m_; }
  u32 Poly() const { return poly_; }
  u32 Size() const { return 1u << m_; }   // number of elements
  u32 GroupOrder() const { return (1u << m_) - 1; }  // multiplicative order of alpha

  // Degree of v as a polynomial (position of its highest set bit); 0 for 0 and 1.
  static unsigned Order(u32 v);

  // alpha^(i mod (2^m - 1)).
  u32 AlphaFromIndex(u64 i) const { return exp_[i % GroupOrder()]; }
  // Discrete logarithm of a nonzero element, 0 .. 2^m - 2.
  u32 Log(u32 v) const { return log_[v]; }
  // a x b: the carry-less product of the low 16 bits of a with b, reduced modulo the field
  // polynomial (operands need not be field elements).
  u32 Multiply(u32 a, u32 b) const;
  u32 Inverse(u32 v) const { return exp_[(GroupOrder() - log_[v]) % GroupOrder()]; }

 private:
  unsigned m_;
  u32 poly_;
  std::vector<u16> exp_;  // 2 * (2^m - 1) entries, so sums of two logs index directly
  std::vector<u16> log_;  // log_[0] unused
};

}  // namespace ecc
