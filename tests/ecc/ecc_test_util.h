// Helpers shared by the ECC tests: hex byte strings and slow reference encoders written straight
// from the definitions (one bit or one symbol per step, no tables).
#pragma once
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "ecc/Gf2Poly.h"
#include "platform/types.h"

namespace ecc_test {

using Bytes = std::vector<u8>;

// "1D E6 00" -> {0x1D, 0xE6, 0x00}.
inline Bytes Hex(const std::string& text) {
  Bytes out;
  std::string digits;
  for (char c : text) {
    if (c == ' ') continue;
    digits.push_back(c);
    if (digits.size() == 2) {
      out.push_back(static_cast<u8>(std::stoul(digits, nullptr, 16)));
      digits.clear();
    }
  }
  return out;
}

inline Bytes Fill(size_t n, u8 v) { return Bytes(n, v); }

inline Bytes Random(std::mt19937& rng, size_t n) {
  Bytes b(n);
  for (auto& x : b) x = static_cast<u8>(rng());
  return b;
}

inline Bytes Slice(const u8* p, size_t n) { return Bytes(p, p + n); }

// Remainder of d(x) x^r mod g(x) by the bit-serial register, message bits in stream order
// (first = highest power). Returns the r coefficients, index j = coefficient of x^j.
inline std::vector<u8> SlowBchRemainder(const std::vector<u8>& stream, const ecc::Gf2Poly& g) {
  const int r = g.Degree();
  std::vector<u8> reg(static_cast<size_t>(r), 0);
  for (u8 bit : stream) {
    const u8 f = bit ^ reg[static_cast<size_t>(r - 1)];
    for (int j = r - 1; j > 0; --j) reg[static_cast<size_t>(j)] = reg[static_cast<size_t>(j - 1)];
    reg[0] = 0;
    if (f) {
      for (int j = 0; j < r; ++j) reg[static_cast<size_t>(j)] ^= g.Coef(static_cast<unsigned>(j));
    }
  }
  return reg;
}

// The stream of bytes, each least (lsb) or most significant bit first.
inline std::vector<u8> BitStream(const Bytes& data, bool lsb) {
  std::vector<u8> s;
  for (u8 b : data) {
    for (int i = 0; i < 8; ++i) s.push_back(static_cast<u8>(b >> (lsb ? i : 7 - i) & 1));
  }
  return s;
}

// The parity stream x^(r-1) .. x^0 packed into bytes in the given bit order.
inline Bytes PackParity(const std::vector<u8>& rem, bool lsb) {
  const size_t r = rem.size();
  Bytes out((r + 7) / 8, 0);
  for (size_t k = 0; k < r; ++k) {
    if (rem[r - 1 - k]) out[k / 8] |= static_cast<u8>(1u << (lsb ? k % 8 : 7 - k % 8));
  }
  return out;
}

// Carry-less product reduced modulo the field polynomial, bit by bit.
inline u32 SlowGfMul(u32 a, u32 b, u32 poly) {
  int m = 31;
  while (!(poly >> m & 1)) --m;
  u32 p = 0;
  for (int i = 0; i < 32; ++i) {
    if (a >> i & 1) p ^= b << i;
  }
  for (int j = 31; j >= m; --j) {
    if (p >> j & 1) p ^= poly << (j - m);
  }
  return p;
}

inline u32 SlowGfPow(u32 e, u32 poly) {
  u32 v = 1;
  for (u32 i = 0; i < e; ++i) v = SlowGfMul(v, 2, poly);
  return v;
}

// Reed-Solomon remainder by long division: g(x) = prod (x + alpha^(first + i)), symbols highest
// power first; out[j] = coefficient of x^j.
inline std::vector<u32> SlowRsRemainder(const std::vector<u32>& symbols, u32 poly, unsigned first,
                                        unsigned nroots) {
  std::vector<u32> g{1};
  for (unsigned i = 0; i < nroots; ++i) {
    const u32 root = SlowGfPow(first + i, poly);
    std::vector<u32> next(g.size() + 1, 0);
    for (size_t k = 0; k < g.size(); ++k) {
      next[k + 1] ^= g[k];
      next[k] ^= SlowGfMul(g[k], root, poly);
    }
    g = next;
  }
  // c(x) = s(x) x^n, index = power.
  std::vector<u32> c(symbols.size() + nroots, 0);
  for (size_t i = 0; i < symbols.size(); ++i) c[c.size() - 1 - i] = symbols[i];
  for (size_t j = c.size(); j-- > nroots;) {
    const u32 q = c[j];
    if (!q) continue;
    for (unsigned i = 0; i <= nroots; ++i) c[j - nroots + i] ^= SlowGfMul(q, g[i], poly);
  }
  return std::vector<u32>(c.begin(), c.begin() + nroots);
}

}  // namespace ecc_test
