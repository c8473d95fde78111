/*
 * Stores a polynomial as 64-bit words, lowest powers first, and does its arithmetic with shifts
 * and XOR. Multiplication and division are both built from Shifted and ^=, and each operation that
 * can clear the top word ends in Trim. Zero is therefore always the empty vector.
 */
#include "ecc/Gf2Poly.h"

#include <bit>
#include <stdexcept>

namespace ecc {

Gf2Poly::Gf2Poly(u64 bits) {
  if (bits) w_.push_back(bits);
}

// Degree takes the last word as nonzero and operator== compares the vectors directly, so a
// leftover zero word would break both.
void Gf2Poly::Trim() {
  while (!w_.empty() && w_.back() == 0) w_.pop_back();
}

Gf2Poly Gf2Poly::FromHex(std::string_view hex) {
  if (hex.size() >= 2 && hex[0] == '0' && (hex[1] == 'x' || hex[1] == 'X')) hex.remove_prefix(2);
  if (hex.empty()) throw std::invalid_argument("Gf2Poly: empty hexadecimal text");
  Gf2Poly p;
  unsigned bit = 0;
  // Digits are taken from the end of the text, so the last one supplies x^0 .. x^3. Leading zero
  // digits never reach SetCoef and so add no empty top word.
  for (size_t k = hex.size(); k-- > 0;) {
    const char c = hex[k];
    unsigned d;
    if (c >= '0' && c <= '9') {
      d = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      d = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      d = static_cast<unsigned>(c - 'A' + 10);
    } else {
      throw std::invalid_argument("Gf2Poly: not a hexadecimal digit");
    }
    for (unsigned b = 0; b < 4; ++b, ++bit) {
      if (d >> b & 1) p.SetCoef(bit, true);
    }
  }
  return p;
}

std::string Gf2Poly::ToHex() const {
  const int deg = Degree();
  if (deg < 0) return "0";
  static const char kDigits[] = "0123456789ABCDEF";
  std::string s;
  // Starting at the nibble that holds the top coefficient makes the first digit nonzero: degree 13
  // starts at nibble 3, so 0x201B prints as four digits.
  for (int nib = deg / 4; nib >= 0; --nib) {
    const unsigned b = static_cast<unsigned>(nib) * 4;
    s.push_back(kDigits[(Word(b / 64) >> (b % 64)) & 0xF]);
  }
  return s;
}

int Gf2Poly::Degree() const {
  if (w_.empty()) return -1;
  // For 0x201B the single word has 50 leading zeros, giving 0 + 63 - 50 = 13.
  return static_cast<int>(64 * (w_.size() - 1)) + 63 - std::countl_zero(w_.back());
}

bool Gf2Poly::Coef(unsigned i) const { return Word(i / 64) >> (i % 64) & 1; }

void Gf2Poly::SetCoef(unsigned i, bool value) {
  if (value) {
    if (w_.size() <= i / 64) w_.resize(i / 64 + 1, 0);
    w_[i / 64] |= u64{1} << (i % 64);
  } else if (i / 64 < w_.size()) {
    w_[i / 64] &= ~(u64{1} << (i % 64));
    Trim();
  }
}

Gf2Poly& Gf2Poly::operator^=(const Gf2Poly& other) {
  if (w_.size() < other.w_.size()) w_.resize(other.w_.size(), 0);
  for (size_t i = 0; i < other.w_.size(); ++i) w_[i] ^= other.w_[i];
  Trim();
  return *this;
}

Gf2Poly Gf2Poly::Shifted(unsigned n) const {
  if (w_.empty()) return {};
  Gf2Poly r;
  const unsigned words = n / 64, bits = n % 64;
  r.w_.assign(w_.size() + words + 1, 0);
  for (size_t i = 0; i < w_.size(); ++i) {
    r.w_[i + words] |= w_[i] << bits;
    // With bits = 0 nothing carries into the next word, and the shift by 64 would be undefined.
    if (bits) r.w_[i + words + 1] |= w_[i] >> (64 - bits);
  }
  r.Trim();
  return r;
}

Gf2Poly operator*(const Gf2Poly& a, const Gf2Poly& b) {
  Gf2Poly r;
  const int db = b.Degree();
  for (int i = 0; i <= db; ++i) {
    if (b.Coef(static_cast<unsigned>(i))) r ^= a.Shifted(static_cast<unsigned>(i));
  }
  return r;
}

Gf2Poly Gf2Poly::Mod(const Gf2Poly& g) const {
  const int dg = g.Degree();
  if (dg < 0) throw std::invalid_argument("Gf2Poly: division by the zero polynomial");
  Gf2Poly r = *this;
  // Each step lines g's top term up with that of r and cancels it, so the degree falls strictly.
  // x^3 mod x^2 + 1 becomes x^3 ^ (x^3 + x) = x, and the loop stops. A remainder of zero has
  // degree -1 and ends it too.
  for (int d = r.Degree(); d >= dg; d = r.Degree()) r ^= g.Shifted(static_cast<unsigned>(d - dg));
  return r;
}

}  // namespace ecc
