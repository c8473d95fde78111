// Polynomials over GF(2) of any degree, bit i of the representation being the coefficient of x^i.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace ecc {

class Gf2Poly {
 public:
  Gf2Poly() = default;
  explicit Gf2Poly(u64 bits);
  // Hexadecimal digits, the most significant (highest powers) first; an optional "0x" prefix.
  // Anything else is refused with std::invalid_argument.
  static Gf2Poly FromHex(std::string_view hex);
  // Uppercase hexadecimal without leading zeros ("0" for the zero polynomial).
  std::string ToHex() const;

  // -1 for the zero polynomial.
  int Degree() const;
  bool Coef(unsigned i) const;
  void SetCoef(unsigned i, bool value);
  // Word i of the representation (bits 64i .. 64i + 63); 0 past the end.
  u64 Word(size_t i) const { return i < w_.size() ? w_[i] : 0; }

  Gf2Poly& operator^=(const Gf2Poly& other);
  friend Gf2Poly operator^(Gf2Poly a, const Gf2Poly& b) { return a ^= b; }
  friend Gf2Poly operator*(const Gf2Poly& a, const Gf2Poly& b);
  // This polynomial times x^n.
  Gf2Poly Shifted(unsigned n) const;
  // Remainder of the division by g (g not zero).
  Gf2Poly Mod(const Gf2Poly& g) const;

  friend bool operator==(const Gf2Poly& a, const Gf2Poly& b) { return a.w_ == b.w_; }

 private:
  void Trim();
  std::vector<u64> w_;  // no trailing zero words
};

}  // namespace ecc
