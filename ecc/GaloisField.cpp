/*
 * Steps through the powers of alpha once to fill matching exponent and logarithm tables, which
 * turn a product into one table lookup. Wider operands take a slower path that works on the
 * polynomials directly. The constructor throws unless the powers visit every nonzero element.
 */
#include "ecc/GaloisField.h"

#include <bit>
#include <stdexcept>

namespace ecc {

unsigned BinaryGaloisField::Order(u32 v) { return v < 2 ? 0 : 31 - std::countl_zero(v); }

BinaryGaloisField::BinaryGaloisField(u32 primitive_poly)
    : m_(Order(primitive_poly)), poly_(primitive_poly) {
  if (m_ < 2 || m_ > 16) throw std::invalid_argument("GF(2^m): field degree out of range");
  const u32 n = GroupOrder();
  exp_.assign(2 * n, 0);
  log_.assign(Size(), 0);
  u32 v = 1;
  for (u32 i = 0; i < n; ++i) {
    // An early return to 1 means the powers cycle too soon: 0x5 gives 1, 2, then 4 ^ 5 = 1 at i =
    // 2, short of the 3 nonzero elements. 0x4 collapses to 0 instead.
    if ((i > 0 && v == 1) || v == 0) throw std::invalid_argument("GF(2^m): polynomial is not primitive");
    exp_[i] = exp_[i + n] = static_cast<u16>(v);
    log_[v] = static_cast<u16>(i);
    v <<= 1;
    if (v & Size()) v ^= poly_;
  }
  if (v != 1) throw std::invalid_argument("GF(2^m): polynomial is not primitive");
}

u32 BinaryGaloisField::Multiply(u32 a, u32 b) const {
  a &= 0xFFFF;
  if (a == 0 || b == 0) return 0;
  if (a < Size() && b < Size()) return exp_[log_[a] + log_[b]];
  // An operand outside the field: carry-less product, reduced modulo the field polynomial.
  u64 v = 0;
  for (unsigned i = 0; i < 16; ++i)
    if ((a >> i) & 1) v ^= u64{b} << i;
  for (int j = 63 - std::countl_zero(v); j >= static_cast<int>(m_); --j)
    if ((v >> j) & 1) v ^= u64{poly_} << (j - static_cast<int>(m_));
  return static_cast<u32>(v);
}

}  // namespace ecc
