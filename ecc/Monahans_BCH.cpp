/*
 * Offers two independent routes to the same boot-ROM code. The BCH class multiplies out the
 * generator from its roots in logarithm form and divides bit by bit, one coefficient per word.
 * CalBootRomEcc uses the table-driven BCHEncoder instead and only reverses the byte order of its
 * result.
 */
#include "ecc/Monahans_BCH.h"

#include <algorithm>
#include <cstring>

#include "ecc/BCHEncoder.h"
#include "platform/debug.h"

namespace ecc {

namespace {

constexpr s32 kFieldPoly = 0x8003;  // x^15 + x + 1
constexpr s32 kN = 0x7FFF;          // 2^15 - 1

constexpr std::array<s32, 32768> MakeExpTable() {
  std::array<s32, 32768> t{};
  s32 v = 1;
  for (s32 i = 0; i < kN; ++i) {
    t[static_cast<size_t>(i)] = v;
    v <<= 1;
    if (v & 0x8000) v ^= kFieldPoly;
  }
  // Gives kZero a table entry of its own, so add can look up a zero operand without a special
  // case.
  t[kN] = 0;
  return t;
}

constexpr std::array<s32, BCH::kDegree> MakeRoots() {
  std::array<s32, BCH::kDegree> r{};
  size_t n = 0;
  for (s32 j = 1; j <= 31; j += 2) {
    s32 c = j;
    // Doubling the exponent squares the root, and 15 doublings lead back to j: 1, 2, 4, .., 16384,
    // then 32768 mod 32767 = 1. Sixteen odd starts times 15 give the 240 roots.
    for (int k = 0; k < 15; ++k) {
      r[n++] = c;
      c = (c * 2) % kN;
    }
  }
  std::sort(r.begin(), r.end());
  return r;
}

}  // namespace

constinit const std::array<s32, 32768> BCH::exp2IntConversionTable = MakeExpTable();
constinit const std::array<s32, BCH::kDegree> BCH::root = MakeRoots();

BCH::BCH() : log_(32768), gen_(kDegree + 1, kZero) {
  // The last pass, i = kN, sets log_[0] to kZero, which is how add returns zero when its operands
  // are equal.
  for (s32 i = 0; i <= kN; ++i) log_[static_cast<size_t>(exp2IntConversionTable[static_cast<size_t>(i)])] = i;
  // g = 1, then g = g(x) (x + alpha^r) for every root.
  gen_[0] = 0;
  std::vector<s32> next(kDegree + 1);
  for (int d = 0; d < kDegree; ++d) {
    const s32 factor[2] = {root[static_cast<size_t>(d)], 0};
    // polyMult clears its output before reading the factors, so the product needs a buffer
    // separate from gen_.
    polyMult(factor, 1, gen_.data(), d, next.data());
    std::copy(next.begin(), next.begin() + d + 2, gen_.begin());
  }
  // Whole cosets of roots leave only the coefficients 0 and 1, here still logarithms: 0 stands for
  // alpha^0 = 1 and kZero for 0. From here on gen_ holds plain bits, as findRemainderGF2 expects.
  for (s32& c : gen_) {
    if (c == 0) {
      c = 1;
    } else if (c == kZero) {
      c = 0;
    } else {
      dbgprintf("BCH constructor error!\n");
    }
  }
}

s32 BCH::multiply(s32 a, s32 b) const {
  if (a == kZero || b == kZero) return kZero;
  // Exponents wrap because alpha^32767 = 1: 32766 + 2 gives 32768 mod 32767 = 1.
  return (a + b) % kZero;
}

s32 BCH::add(s32 a, s32 b) const {
  const s32 v = exp2IntConversionTable[static_cast<size_t>(a)] ^ exp2IntConversionTable[static_cast<size_t>(b)];
  return log_[static_cast<size_t>(v)];
}

void BCH::polyMult(const s32* a, int da, const s32* b, int db, s32* out) const {
  std::fill(out, out + da + db + 1, kZero);
  for (int i = 0; i <= da; ++i) {
    if (a[i] == kZero) continue;
    for (int j = 0; j <= db; ++j) out[i + j] = add(out[i + j], multiply(a[i], b[j]));
  }
}

void BCH::findRemainderGF2(const s32* poly, int dp, const s32* gen, int dg, s32* rem) {
  std::vector<s32> r(poly, poly + dp + 1);
  for (int i = dp; i >= dg; --i) {
    if (!(r[static_cast<size_t>(i)] & 1)) continue;
    for (int j = 0; j <= dg; ++j) r[static_cast<size_t>(i - dg + j)] ^= gen[j] & 1;
  }
  // A polynomial shorter than the generator is its own remainder, padded with zeros.
  for (int j = 0; j < dg; ++j) rem[j] = j <= dp ? r[static_cast<size_t>(j)] & 1 : 0;
}

void BCH::encode(s32* msg, s32* rem) const {
  // The low 240 coefficients are the parity positions; stale values there would be added into the
  // remainder. The 2080 * 8 = 16640 data bits sit above them.
  std::fill(msg, msg + kDegree, 0);
  findRemainderGF2(msg, 16879, gen_.data(), kDegree, rem);
}

void CalBootRomEcc(const u8* data, u8* ecc) {
  static const BCHEncoder code(kFieldPoly, 16, BitOrder::LsbFirst);
  u8 parity[30];
  code.Encode(data, 2080, parity);
  // The encoder puts x^239 in bit 0 of parity[0], which becomes bit 0 of ecc[29].
  for (int i = 0; i < 30; ++i) ecc[i] = parity[29 - i];
}

}  // namespace ecc
