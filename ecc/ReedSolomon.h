// Systematic Reed-Solomon parity over GF(2^m): the remainder of s(x) x^n mod g(x) with
// g(x) = (x + alpha^f)(x + alpha^(f+1)) ... (x + alpha^(f+n-1)), f the first root, n the number of
// check symbols. Symbols enter highest power first; how bytes become symbols and how the check
// symbols are packed belongs to each code.
#pragma once
#include <array>
#include <cstddef>
#include <vector>

#include "ecc/GaloisField.h"
#include "platform/types.h"

namespace ecc {

class ReedSolomon {
 public:
  static constexpr unsigned kMaxRoots = 16;

  // nroots 1 .. kMaxRoots; std::invalid_argument otherwise or for a field that is not primitive.
  ReedSolomon(u32 field_poly, unsigned first_root, unsigned nroots);

  const BinaryGaloisField& Field() const { return gf_; }
  unsigned NRoots() const { return n_; }
  // g[0 .. n], g[n] = 1; g[j] the coefficient of x^j.
  const std::vector<u32>& Generator() const { return gen_; }

  // The shift register of one codeword.
  class Register {
   public:
    explicit Register(const ReedSolomon& code) : code_(&code) {}
    void Reset() { w_.fill(0); }
    // One symbol; only its low m bits count.
    void Feed(u32 symbol);
    void Feed(const u16* symbols, size_t n);
    // Each byte (exclusive-or mask) as one symbol.
    void FeedBytes(const u8* data, size_t n, u8 mask = 0);
    // out[j] = the coefficient of x^j of the remainder, j = 0 .. NRoots() - 1.
    void Parity(u32* out) const;

   private:
    const ReedSolomon* code_;
    std::array<u64, kMaxRoots / 4> w_{};  // symbol j in bits 16 (j % 4) of word j / 4
  };

  void Remainder(const u16* symbols, size_t n, u32* out) const;

 private:
  BinaryGaloisField gf_;
  unsigned n_;
  unsigned words_;
  std::vector<u32> gen_;
  std::vector<u64> tab_;  // per feedback value f: f x g[0 .. n-1] in register form
};

}  // namespace ecc
