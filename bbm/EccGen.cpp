/*
 * Computes the check bytes for page data in two families of layout. The three-byte codes take
 * parity terms from the ecc helpers and differ in bit order, inversion and whether the result
 * lands in ecc_gen or in the caller's buffer. The 16-byte code first splits the words into an odd
 * and an even bit stream, derives parity terms for each through yaffs_col_parity_table, and
 * interleaves the two sets bit by bit.
 */
#include "bbm/EccGen.h"

#include <array>
#include <cstring>

#include "ecc/Monahans_ECC.h"
#include "ecc/hamming.h"

// EccGen3 and make_ecc_512 both overwrite this buffer, so a result must be copied out before the
// next call to either.
u8 ecc_gen[3];
u8 imi_ecc_gen[16];

namespace {

constexpr bool Parity(u32 v) { return (__builtin_popcount(v) & 1) != 0; }

constexpr std::array<u8, 256> MakeColParityTable() {
  std::array<u8, 256> t{};
  // Bit 0 holds the parity of the whole byte and bit 1 stays 0; v = 1 gives 0x55. The counter is
  // wider than u8, which would wrap to 0 before reaching 256.
  for (u32 v = 0; v < 256; ++v) {
    t[v] = static_cast<u8>(Parity(v & 0xF0) << 7 | Parity(v & 0x0F) << 6 |
                           Parity(v & 0xCC) << 5 | Parity(v & 0x33) << 4 |
                           Parity(v & 0xAA) << 3 | Parity(v & 0x55) << 2 | Parity(v));
  }
  return t;
}

using ecc::HammingTerms;

HammingTerms ParityTerms(const u8* data) { return ecc::HammingParityTerms(data, 512); }

// Bytes 0 and 1 of the SmartMedia layout: line parities of index bits first .. first + 3.
u8 LineByte(const HammingTerms& t, unsigned first) { return static_cast<u8>(t.LinePairs(first, 4)); }

// Byte 2: CP5 CP4 CP3 CP2 CP1 CP0 LP17 LP16.
u8 ColumnByte(const HammingTerms& t) { return static_cast<u8>(t.LinePairs(8, 1) | t.ColumnPairs() << 2); }

void SmartMedia(const u8* data, bool inverted, u8 out[3]) {
  const HammingTerms t = ParityTerms(data);
  out[0] = LineByte(t, 0);
  out[1] = LineByte(t, 4);
  out[2] = ColumnByte(t);
  if (inverted)
    for (int i = 0; i < 3; ++i) out[i] = static_cast<u8>(~out[i]);
}

// Packs eight bits, the first argument into bit 7.
u8 Pack(bool b7, bool b6, bool b5, bool b4, bool b3, bool b2, bool b1, bool b0) {
  return static_cast<u8>(b7 << 7 | b6 << 6 | b5 << 5 | b4 << 4 | b3 << 3 | b2 << 2 | b1 << 1 | b0);
}

struct StreamTerms {
  u8 col = 0, lp = 0, lpp = 0;
  bool Col(unsigned n) const { return (col >> n & 1) != 0; }
  bool Lp(unsigned n) const { return (lp >> n & 1) != 0; }
  bool Lpp(unsigned n) const { return (lpp >> n & 1) != 0; }
};

StreamTerms YaffsTerms(const u8* s) {
  StreamTerms t;
  for (u32 i = 0; i < 256; ++i) {
    const u8 e = yaffs_col_parity_table[s[i]];
    t.col ^= e;
    // Only bytes of odd parity enter the line terms. Since 255 - i is the complement of i, lpp
    // equals lp after an even number of such bytes and ~lp after an odd number.
    if (e & 1) {
      t.lp ^= static_cast<u8>(i);
      t.lpp ^= static_cast<u8>(255 - i);
    }
  }
  return t;
}

}  // namespace

constinit const std::array<u8, 256> yaffs_col_parity_table = MakeColParityTable();

void EccGen3(const u8* data, bool inverted) { SmartMedia(data, inverted, ecc_gen); }

void EccGen_S(const u8* data, u8* out) { SmartMedia(data, true, out); }

void SmartMediaEcc21(const u8* data, u8* ecc0, u8* ecc1, u8* ecc2) {
  // The 256-byte code with its two line-parity bytes in the other order.
  u8 code[3];
  ecc::Compute256(data, code);
  *ecc0 = code[1];
  *ecc1 = code[0];
  *ecc2 = code[2];
}

void make_ecc_512(u8* data) {
  const HammingTerms t = ParityTerms(data);
  const u8 low = LineByte(t, 0);  // bits 0/1 and 2/3 exchanged
  // For example, a low nibble of 0110 becomes 1001.
  ecc_gen[0] = static_cast<u8>((low & 0xF0) | (low & 0x05) << 1 | (low & 0x0A) >> 1);
  ecc_gen[1] = LineByte(t, 4);
  ecc_gen[2] = ColumnByte(t);
}

// The odd stream comes first here, but SplitWordBits takes the even one first.
int stream_split(const u16* words, u8* odd, u8* even) {
  // Word i is its two memory bytes, the first as the low byte.
  ecc::SplitWordBits(reinterpret_cast<const u8*>(words), 256, false, even, odd);
  return 0;
}

// Each pair of bits holds a stream1 term above the same stream2 term. If stream1 has only byte 3
// set, to 0x01, and stream2 is zero, lpp is 0xFC and out[8] becomes 0xA8.
void yaffs_ECCCalculate(const u8* stream1, const u8* stream2, u8* out) {
  const StreamTerms a = YaffsTerms(stream1);
  const StreamTerms b = YaffsTerms(stream2);
  // Bytes 0 to 7, 14 and 15 keep this 0xFF, so out needs room for 16 bytes.
  std::memset(out, 0xFF, 16);
  out[8] = Pack(a.Lpp(4), b.Lpp(4), a.Lpp(3), b.Lpp(3), a.Lpp(2), b.Lpp(2), a.Lpp(1), b.Lpp(1));
  out[9] = Pack(a.Lpp(0), b.Lpp(0), a.Col(6), b.Col(6), a.Col(4), b.Col(4), a.Col(2), b.Col(2));
  out[10] = Pack(a.Lp(1), b.Lp(1), a.Lp(0), b.Lp(0), a.Col(7), b.Col(7), a.Col(5), b.Col(5));
  out[11] = Pack(a.Col(3), b.Col(3), a.Lpp(7), b.Lpp(7), a.Lpp(6), b.Lpp(6), a.Lpp(5), b.Lpp(5));
  out[12] = Pack(false, false, false, false, a.Lp(7), b.Lp(7), a.Lp(6), b.Lp(6));
  out[13] = Pack(a.Lp(5), b.Lp(5), a.Lp(4), b.Lp(4), a.Lp(3), b.Lp(3), a.Lp(2), b.Lp(2));
}

void EccGen_IMI6B(const u16* words, u8* out) {
  u8 odd[256];
  u8 even[256];
  stream_split(words, odd, even);
  yaffs_ECCCalculate(odd, even, out);
}
