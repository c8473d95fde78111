#include "ecc/BCHEncoder.h"

#include <cstring>
#include <stdexcept>

#include "ecc/GaloisField.h"
#include "ecc/bits.h"

namespace ecc {

namespace {

using bits::LoadBe64;
using bits::LoadLe64;
using bits::Reverse8;

// Register forms. MSB-first codes keep rho left-aligned in a W x 64-bit number, word 0 the most
// significant: the coefficient of x^(r-1) is bit 63 of word 0. LSB-first codes keep the mirror
// image of that number, word 0 the least significant: x^(r-1) is bit 0 of word 0. In both forms
// the next message byte meets the low (LSB-first) or high (MSB-first) byte of word 0, and the
// parity bytes are word 0 onwards, little- or big-endian.

template <unsigned W>
void FeedMsb(const u64* __restrict tab, u64* __restrict reg, const u8* __restrict p, size_t n) {
  u64 w[W];
  for (unsigned i = 0; i < W; ++i) w[i] = reg[i];
  while (n >= 8) {
    const u64 v = w[0] ^ LoadBe64(p);
    for (unsigned i = 0; i + 1 < W; ++i) w[i] = w[i + 1];
    w[W - 1] = 0;
#pragma GCC unroll 8
    for (unsigned s = 0; s < 8; ++s) {
      const u64* e = tab + (s * 256 + ((v >> (8 * s)) & 0xFF)) * W;
#pragma GCC unroll 4
      for (unsigned i = 0; i < W; ++i) w[i] ^= e[i];
    }
    p += 8;
    n -= 8;
  }
  for (; n > 0; --n, ++p) {
    const u64 v = (w[0] >> 56) ^ *p;
    for (unsigned i = 0; i + 1 < W; ++i) w[i] = w[i] << 8 | w[i + 1] >> 56;
    w[W - 1] <<= 8;
    const u64* e = tab + v * W;
    for (unsigned i = 0; i < W; ++i) w[i] ^= e[i];
  }
  for (unsigned i = 0; i < W; ++i) reg[i] = w[i];
}

template <unsigned W>
void FeedLsb(const u64* __restrict tab, u64* __restrict reg, const u8* __restrict p, size_t n) {
  u64 w[W];
  for (unsigned i = 0; i < W; ++i) w[i] = reg[i];
  while (n >= 8) {
    const u64 v = w[0] ^ LoadLe64(p);
    for (unsigned i = 0; i + 1 < W; ++i) w[i] = w[i + 1];
    w[W - 1] = 0;
#pragma GCC unroll 8
    for (unsigned s = 0; s < 8; ++s) {
      // Byte j of the little-endian load is the j-th message byte, the one of slice 7 - j.
      const u64* e = tab + ((7 - s) * 256 + ((v >> (8 * s)) & 0xFF)) * W;
#pragma GCC unroll 4
      for (unsigned i = 0; i < W; ++i) w[i] ^= e[i];
    }
    p += 8;
    n -= 8;
  }
  for (; n > 0; --n, ++p) {
    const u64 v = (w[0] & 0xFF) ^ *p;
    for (unsigned i = 0; i + 1 < W; ++i) w[i] = w[i] >> 8 | w[i + 1] << 56;
    w[W - 1] >>= 8;
    const u64* e = tab + v * W;
    for (unsigned i = 0; i < W; ++i) w[i] ^= e[i];
  }
  for (unsigned i = 0; i < W; ++i) reg[i] = w[i];
}

template <unsigned W>
void Feed(bool lsb, const u64* tab, u64* w, const u8* p, size_t n) {
  if (lsb) {
    FeedLsb<W>(tab, w, p, n);
  } else {
    FeedMsb<W>(tab, w, p, n);
  }
}

}  // namespace

Gf2Poly BchGenerator(u32 primitive_poly, unsigned t) {
  const BinaryGaloisField gf(primitive_poly);
  const u32 n = gf.GroupOrder();
  if (t == 0 || 2 * t >= n) throw std::invalid_argument("BCH: correction capability out of range");
  std::vector<bool> covered(n, false);
  Gf2Poly g(1);
  for (u32 i = 1; i <= 2 * t; ++i) {
    if (covered[i]) continue;
    // Minimal polynomial of alpha^i: the product of (x + alpha^c) over the cyclotomic coset of i,
    // coefficients in GF(2^m), lowest degree first.
    std::vector<u32> mp{1};
    u32 c = i;
    do {
      covered[c] = true;
      const u32 root = gf.AlphaFromIndex(c);
      std::vector<u32> next(mp.size() + 1, 0);
      for (size_t k = 0; k < mp.size(); ++k) {
        next[k + 1] ^= mp[k];
        next[k] ^= gf.Multiply(mp[k], root);
      }
      mp.swap(next);
      c = static_cast<u32>((u64{c} * 2) % n);
    } while (c != i);
    Gf2Poly m;
    for (size_t k = 0; k < mp.size(); ++k) {
      if (mp[k] > 1) throw std::logic_error("BCH: minimal polynomial not binary");
      m.SetCoef(static_cast<unsigned>(k), mp[k] == 1);
    }
    g = g * m;
  }
  return g;
}

BCHEncoder::BCHEncoder(u32 primitive_poly, unsigned t, BitOrder order)
    : BCHEncoder(BchGenerator(primitive_poly, t), order) {}

BCHEncoder::BCHEncoder(const Gf2Poly& generator, BitOrder order) : gen_(generator), order_(order) {
  const int deg = gen_.Degree();
  if (deg < 8 || deg > static_cast<int>(kMaxParityBits) || !gen_.Coef(0)) {
    throw std::invalid_argument("BCH: generator degree out of range or g(0) = 0");
  }
  r_ = static_cast<unsigned>(deg);
  words_ = (r_ + 63) / 64;
  Build();
}

std::array<u64, 4> BCHEncoder::ToRegister(const Gf2Poly& p) const {
  std::array<u64, 4> w{};
  const unsigned span = 64 * words_;
  for (unsigned j = 0; j < r_; ++j) {
    if (!p.Coef(j)) continue;
    if (order_ == BitOrder::MsbFirst) {
      const unsigned b = j + span - r_;  // bit of the left-aligned number
      w[words_ - 1 - b / 64] |= u64{1} << (b % 64);
    } else {
      const unsigned b = r_ - 1 - j;  // bit of the mirrored number
      w[b / 64] |= u64{1} << (b % 64);
    }
  }
  return w;
}

Gf2Poly BCHEncoder::FromRegister(const std::array<u64, 4>& w) const {
  Gf2Poly p;
  const unsigned span = 64 * words_;
  for (unsigned j = 0; j < r_; ++j) {
    bool bit;
    if (order_ == BitOrder::MsbFirst) {
      const unsigned b = j + span - r_;
      bit = w[words_ - 1 - b / 64] >> (b % 64) & 1;
    } else {
      const unsigned b = r_ - 1 - j;
      bit = w[b / 64] >> (b % 64) & 1;
    }
    if (bit) p.SetCoef(j, true);
  }
  return p;
}

void BCHEncoder::Build() {
  Gf2Poly low = gen_;
  low.SetCoef(r_, false);
  low_ = ToRegister(low);

  // basis[k] = x^(r + k) mod g(x), k = 0 .. 63.
  std::vector<std::array<u64, 4>> basis(64);
  Gf2Poly x = low;  // x^r mod g
  for (unsigned k = 0; k < 64; ++k) {
    basis[k] = ToRegister(x);
    x = x.Shifted(1);
    if (x.Coef(r_)) x ^= gen_;
  }
  tab_.assign(size_t{8} * 256 * words_, 0);
  for (unsigned s = 0; s < 8; ++s) {
    for (unsigned v = 0; v < 256; ++v) {
      // Entry index: the byte as it meets the register. LSB-first streams take the byte's bit 0
      // first, the highest power of this byte's slice.
      const unsigned poly = order_ == BitOrder::MsbFirst ? v : Reverse8(static_cast<u8>(v));
      u64* e = &tab_[(s * 256 + v) * words_];
      for (unsigned b = 0; b < 8; ++b) {
        if (!(poly >> b & 1)) continue;
        for (unsigned i = 0; i < words_; ++i) e[i] ^= basis[8 * s + b][i];
      }
    }
  }
}

void BCHEncoder::Register::Feed(const u8* data, size_t len) {
  const bool lsb = code_->order_ == BitOrder::LsbFirst;
  const u64* tab = code_->tab_.data();
  switch (code_->words_) {
    case 1: ecc::Feed<1>(lsb, tab, w_.data(), data, len); break;
    case 2: ecc::Feed<2>(lsb, tab, w_.data(), data, len); break;
    case 3: ecc::Feed<3>(lsb, tab, w_.data(), data, len); break;
    default: ecc::Feed<4>(lsb, tab, w_.data(), data, len); break;
  }
}

void BCHEncoder::Register::FeedOnes(size_t len) {
  u8 ones[64];
  std::memset(ones, 0xFF, sizeof ones);
  for (; len > sizeof ones; len -= sizeof ones) Feed(ones, sizeof ones);
  Feed(ones, len);
}

void BCHEncoder::Register::FeedZeroBits(unsigned n) {
  const unsigned W = code_->words_;
  const auto& g = code_->low_;
  for (; n > 0; --n) {
    u64 f;
    if (code_->order_ == BitOrder::MsbFirst) {
      f = w_[0] >> 63;
      for (unsigned i = 0; i + 1 < W; ++i) w_[i] = w_[i] << 1 | w_[i + 1] >> 63;
      w_[W - 1] <<= 1;
    } else {
      f = w_[0] & 1;
      for (unsigned i = 0; i + 1 < W; ++i) w_[i] = w_[i] >> 1 | w_[i + 1] << 63;
      w_[W - 1] >>= 1;
    }
    if (f) {
      for (unsigned i = 0; i < W; ++i) w_[i] ^= g[i];
    }
  }
}

void BCHEncoder::Register::Parity(u8* out) const {
  const unsigned bytes = code_->ParityBytes();
  for (unsigned j = 0; j < bytes; ++j) {
    const u64 word = w_[j / 8];
    const unsigned shift = code_->order_ == BitOrder::MsbFirst ? 56 - 8 * (j % 8) : 8 * (j % 8);
    out[j] = static_cast<u8>(word >> shift);
  }
}

Gf2Poly BCHEncoder::Register::Remainder() const { return code_->FromRegister(w_); }

void BCHEncoder::Encode(const u8* data, size_t len, u8* parity) const {
  Register reg(*this);
  reg.Feed(data, len);
  reg.Parity(parity);
}

Gf2Poly BCHEncoder::Remainder(const u8* data, size_t len) const {
  Register reg(*this);
  reg.Feed(data, len);
  return reg.Remainder();
}

void Ecc_bch_1kIn_Out32Byte(const u8* data, u8* parity) {
  static const BCHEncoder code(0x402B, 18, BitOrder::LsbFirst);
  code.Encode(data, 1024, parity);
}

void BCH_4bits_m13(const u8* data, u8* parity, u32 len, u32 parity_bytes) {
  static const BCHEncoder code(0x2E91, 4, BitOrder::MsbFirst);
  code.Encode(data, len, parity);
  for (u32 k = code.ParityBytes(); k < parity_bytes; ++k) parity[k] = 0x00;
}

int iGenBch(const u8* data, u8* ecc) {
  static const BCHEncoder code(0x4443, 12, BitOrder::LsbFirst);
  BCHEncoder::Register reg(code);
  reg.Feed(data, 1024);
  reg.Feed(ecc, 9);
  u8 parity[21];
  reg.Parity(parity);
  std::memcpy(ecc + 9, parity, sizeof parity);
  ecc[30] = 0xFF;
  ecc[31] = 0xFF;
  return 0;
}

int Ecc_13B_BCH(const u8* input, u8* parity, u32 length) {
  static const BCHEncoder code(0x201B, 8, BitOrder::LsbFirst);
  constexpr u32 kSector = 512, kLength = kSector + 3;
  if (length != kLength) return -1;
  u8 stream[kLength];
  for (u32 i = 0; i < kSector; i += 2) {
    stream[i] = input[i + 1];
    stream[i + 1] = input[i];
  }
  stream[kSector] = input[kSector + 2];
  stream[kSector + 1] = input[kSector + 1];
  stream[kSector + 2] = input[kSector];
  const Gf2Poly r = code.Remainder(stream, kLength);
  for (unsigned i = 0; i < code.ParityBytes(); ++i) parity[i] = static_cast<u8>(r.Word(i / 8) >> (8 * (i % 8)));
  return 0;
}

int bch_ecc(const u8* data, int length, u8* parity, int n, int t) {
  static const BCHEncoder t4(0x201B, 4, BitOrder::MsbFirst);
  static const BCHEncoder t8(0x201B, 8, BitOrder::MsbFirst);
  static const BCHEncoder t12(0x201B, 12, BitOrder::MsbFirst);
  const BCHEncoder& code = t == 8 ? t8 : t == 12 ? t12 : t4;
  if (length < 0 || length != (4096 + 8 * n - 13 * t) / 8) return -1;
  if (n < static_cast<int>(code.ParityBytes())) return -1;
  code.Encode(data, static_cast<size_t>(length), parity);
  return 0;
}

}  // namespace ecc
