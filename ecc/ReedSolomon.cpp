#include "ecc/ReedSolomon.h"

#include <stdexcept>

namespace ecc {

namespace {

template <unsigned W>
inline void Step(const u64* tab, u64* w, unsigned top_shift, u32 mask, u32 symbol) {
  const u32 fb = (symbol ^ static_cast<u32>(w[W - 1] >> top_shift)) & mask;
#pragma GCC unroll 4
  for (unsigned i = W - 1; i > 0; --i) w[i] = w[i] << 16 | w[i - 1] >> 48;
  w[0] <<= 16;
  const u64* e = tab + size_t{fb} * W;
#pragma GCC unroll 4
  for (unsigned i = 0; i < W; ++i) w[i] ^= e[i];
}

template <unsigned W>
void FeedBytesImpl(const u64* __restrict tab, u64* __restrict reg, unsigned top_shift, u32 sym_mask,
                   const u8* __restrict p, size_t n, u8 mask) {
  u64 w[W];
  for (unsigned i = 0; i < W; ++i) w[i] = reg[i];
  for (size_t i = 0; i < n; ++i) Step<W>(tab, w, top_shift, sym_mask, static_cast<u8>(p[i] ^ mask));
  for (unsigned i = 0; i < W; ++i) reg[i] = w[i];
}

template <unsigned W>
void FeedSymbolsImpl(const u64* __restrict tab, u64* __restrict reg, unsigned top_shift, u32 sym_mask,
                     const u16* __restrict p, size_t n) {
  u64 w[W];
  for (unsigned i = 0; i < W; ++i) w[i] = reg[i];
  for (size_t i = 0; i < n; ++i) Step<W>(tab, w, top_shift, sym_mask, p[i]);
  for (unsigned i = 0; i < W; ++i) reg[i] = w[i];
}

}  // namespace

ReedSolomon::ReedSolomon(u32 field_poly, unsigned first_root, unsigned nroots)
    : gf_(field_poly), n_(nroots), words_((nroots + 3) / 4) {
  if (nroots == 0 || nroots > kMaxRoots || nroots >= gf_.GroupOrder()) {
    throw std::invalid_argument("Reed-Solomon: number of check symbols out of range");
  }
  gen_.assign(1, 1);
  for (unsigned i = 0; i < n_; ++i) {
    const u32 root = gf_.AlphaFromIndex(u64{first_root} + i);
    std::vector<u32> next(gen_.size() + 1, 0);
    for (size_t k = 0; k < gen_.size(); ++k) {
      next[k + 1] ^= gen_[k];
      next[k] ^= gf_.Multiply(gen_[k], root);
    }
    gen_.swap(next);
  }
  tab_.assign(size_t{gf_.Size()} * words_, 0);
  for (u32 f = 0; f < gf_.Size(); ++f) {
    for (unsigned j = 0; j < n_; ++j) {
      tab_[size_t{f} * words_ + j / 4] |= u64{gf_.Multiply(f, gen_[j])} << (16 * (j % 4));
    }
  }
}

void ReedSolomon::Register::Feed(u32 symbol) {
  const u16 s = static_cast<u16>(symbol);
  Feed(&s, 1);
}

void ReedSolomon::Register::Feed(const u16* symbols, size_t n) {
  const unsigned top = 16 * ((code_->n_ - 1) % 4);
  const u32 m = code_->gf_.Size() - 1;
  const u64* tab = code_->tab_.data();
  switch (code_->words_) {
    case 1: FeedSymbolsImpl<1>(tab, w_.data(), top, m, symbols, n); break;
    case 2: FeedSymbolsImpl<2>(tab, w_.data(), top, m, symbols, n); break;
    case 3: FeedSymbolsImpl<3>(tab, w_.data(), top, m, symbols, n); break;
    default: FeedSymbolsImpl<4>(tab, w_.data(), top, m, symbols, n); break;
  }
}

void ReedSolomon::Register::FeedBytes(const u8* data, size_t n, u8 mask) {
  const unsigned top = 16 * ((code_->n_ - 1) % 4);
  const u32 m = code_->gf_.Size() - 1;
  const u64* tab = code_->tab_.data();
  switch (code_->words_) {
    case 1: FeedBytesImpl<1>(tab, w_.data(), top, m, data, n, mask); break;
    case 2: FeedBytesImpl<2>(tab, w_.data(), top, m, data, n, mask); break;
    case 3: FeedBytesImpl<3>(tab, w_.data(), top, m, data, n, mask); break;
    default: FeedBytesImpl<4>(tab, w_.data(), top, m, data, n, mask); break;
  }
}

void ReedSolomon::Register::Parity(u32* out) const {
  for (unsigned j = 0; j < code_->n_; ++j) out[j] = static_cast<u32>(w_[j / 4] >> (16 * (j % 4)) & 0xFFFF);
}

void ReedSolomon::Remainder(const u16* symbols, size_t n, u32* out) const {
  Register reg(*this);
  reg.Feed(symbols, n);
  reg.Parity(out);
}

}  // namespace ecc
