// The boot-ROM BCH code: t = 16 over GF(2^15) (x^15 + x + 1), the length-32767 code shortened to
// 2080 data bytes and 30 parity bytes.
#pragma once
#include <array>
#include <vector>

#include "platform/types.h"

namespace ecc {

// The field's tables and the code's generator, coefficients held one per word. Elements in
// logarithm form: i stands for alpha^i, kZero (0x7FFF) for 0.
class BCH {
 public:
  static constexpr s32 kZero = 0x7FFF;
  static constexpr int kDegree = 240;  // parity bits

  // Entry i = alpha^i as an integer (i = 0 .. 32766); entry 32767 = 0.
  static const std::array<s32, 32768> exp2IntConversionTable;
  // The 240 exponents r (ascending) of the generator's roots alpha^r: the cyclotomic cosets of
  // 1, 3, .., 31.
  static const std::array<s32, kDegree> root;

  BCH();

  // Products and sums of elements in logarithm form.
  s32 multiply(s32 a, s32 b) const;
  s32 add(s32 a, s32 b) const;
  // out[0 .. da + db] = a(x) b(x); coefficients in logarithm form, ascending powers.
  void polyMult(const s32* a, int da, const s32* b, int db, s32* out) const;
  // rem[0 .. dg - 1] = poly(x) mod gen(x) over GF(2), one coefficient (0 or 1) per word.
  static void findRemainderGF2(const s32* poly, int dp, const s32* gen, int dg, s32* rem);
  // Clears msg[0 .. 239] and returns in rem (240 words) the remainder of msg (16880 coefficients,
  // ascending) modulo the generator.
  void encode(s32* msg, s32* rem) const;

  // g[0 .. 240], each 0 or 1.
  const std::vector<s32>& Generator() const { return gen_; }
  // Logarithm of a field element (kZero for 0).
  s32 Log(s32 v) const { return log_[static_cast<size_t>(v)]; }

 private:
  std::vector<s32> log_;  // 32768 entries
  std::vector<s32> gen_;  // 241 coefficients
};

// 30 parity bytes of 2080 data bytes (2048 main bytes and 32 spare bytes of a page). Data bit j of
// byte i is the coefficient of x^(16879 - 8i - j); bit 7 - b of ecc[i] is the coefficient of
// x^(8i + b) of the remainder. Stored in reverse order (ecc[29] first) the parity continues the
// data's least-significant-bit-first stream.
void CalBootRomEcc(const u8* data, u8* ecc);

}  // namespace ecc
