#include "ecc/hamming.h"

#include <bit>
#include <cstring>
#include <utility>

#include "ecc/bits.h"

namespace ecc {

namespace {

using bits::LoadLe64;
using bits::StoreLe32;

// Even bits of each 16-bit lane of x gathered into a byte, the four bytes in lane order.
inline u32 GatherEven(u64 x) {
  x &= 0x5555555555555555ull;
  x = (x | x >> 1) & 0x3333333333333333ull;
  x = (x | x >> 2) & 0x0F0F0F0F0F0F0F0Full;
  x = (x | x >> 4) & 0x00FF00FF00FF00FFull;
  x = (x | x >> 8) & 0x0000FFFF0000FFFFull;
  x = (x | x >> 16) & 0x00000000FFFFFFFFull;
  return static_cast<u32>(x);
}

// Two 64-bit words side by side (a 128-bit register where the target has one).
using V2 = u64 __attribute__((vector_size(16)));

inline V2 Load2(const u8* p) {
  V2 v;
  std::memcpy(&v, p, 16);
  return v;
}

// The exclusive-or folds of the 16-byte units x[0 .. m-1] of the data: `all` is the exclusive or
// of all units, bit[k] that of the units whose index has bit k set. They are linear in the data,
// so the parity of any bit selection over an index class follows from them.
struct Folds {
  static constexpr unsigned kMaxBits = 28;
  V2 all;
  V2 bit[kMaxBits];
  unsigned bits;  // index bits of the units (bit_width(m - 1))
};

// The folds of 2^L units, as a balanced tree of exclusive ors (about two per unit).
template <unsigned L>
struct Tree {
  V2 all;
  V2 bit[L ? L : 1];
};

template <unsigned L>
[[gnu::always_inline]] inline Tree<L> FoldTree(const u8* p) {
  Tree<L> t;
  if constexpr (L == 0) {
    t.all = Load2(p);
  } else {
    const Tree<L - 1> lo = FoldTree<L - 1>(p);
    const Tree<L - 1> hi = FoldTree<L - 1>(p + (size_t{16} << (L - 1)));
    for (unsigned k = 0; k + 1 < L; ++k) t.bit[k] = lo.bit[k] ^ hi.bit[k];
    t.bit[L - 1] = hi.all;
    t.all = lo.all ^ hi.all;
  }
  return t;
}

// Adds the tree of the 2^L units from unit u (a multiple of 2^L) on.
template <unsigned L>
[[gnu::always_inline]] inline void AddTree(Folds& f, const u8* data, size_t u) {
  const Tree<L> t = FoldTree<L>(data + 16 * u);
  f.all ^= t.all;
  for (unsigned k = 0; k < L; ++k) f.bit[k] ^= t.bit[k];
  for (size_t n = u; n != 0; n &= n - 1) f.bit[std::countr_zero(n)] ^= t.all;
}

template <unsigned L>
[[gnu::always_inline]] inline void SetTree(Folds& f, const u8* data) {
  const Tree<L> t = FoldTree<L>(data);
  f.all = t.all;
  for (unsigned k = 0; k < L; ++k) f.bit[k] = t.bit[k];
}

// A power of two up to 32 units (512 bytes) is one tree; otherwise trees of 32 units, then one
// each of the smaller powers of two that remain.
inline void FoldUnits(const u8* data, size_t m, Folds& f) {
  f.bits = m > 1 ? static_cast<unsigned>(std::bit_width(m - 1)) : 0;
  switch (m) {
    case 32: return SetTree<5>(f, data);
    case 16: return SetTree<4>(f, data);
    case 8: return SetTree<3>(f, data);
    default: break;
  }
  f.all = V2{};
  for (unsigned k = 0; k < f.bits; ++k) f.bit[k] = V2{};
  size_t u = 0;
  for (; m - u >= 32; u += 32) AddTree<5>(f, data, u);
  if (m - u >= 16) AddTree<4>(f, data, u), u += 16;
  if (m - u >= 8) AddTree<3>(f, data, u), u += 8;
  if (m - u >= 4) AddTree<2>(f, data, u), u += 4;
  if (m - u >= 2) AddTree<1>(f, data, u), u += 2;
  if (m - u >= 1) AddTree<0>(f, data, u);
}

// The 64-bit word of a lane as the little-endian load of its bytes gives it.
inline u64 Lane(const V2& v, int i) {
  u64 x = v[i];
  if constexpr (std::endian::native == std::endian::big) x = __builtin_bswap64(x);
  return x;
}

inline u32 Par(u64 x) { return static_cast<u32>(__builtin_parityll(x)); }

// Parity of the bits of both lanes of v, as 0 or 1.
inline u32 Par(const V2& v) { return Par(v[0] ^ v[1]); }

// Parity of the even bits of x in bit 0, of the odd bits in bit 1 (the same in both byte orders).
inline u32 EvenOddPar(u64 x) {
  x ^= x >> 32;
  x ^= x >> 16;
  x ^= x >> 8;
  x ^= x >> 4;
  x ^= x >> 2;
  return static_cast<u32>(x) & 3;
}

// The 64-bit word x folded to 16 bits with the even and odd bit positions kept.
inline u64 Fold16(u64 x) {
  x ^= x >> 32;
  x ^= x >> 16;
  return x & 0xFFFF;
}
inline V2 Fold16(V2 x) {
  x ^= x >> 32;
  x ^= x >> 16;
  return x & 0xFFFF;
}

// y holds four 16-bit folds, slot j in bits 16j .. 16j + 15. Returns the parity of the even bits
// of slot j in bit j and that of its odd bits in bit 4 + j. (The shifts add up to 14: no slot
// reaches bits 0 and 1 of the one below.)
inline u32 SlotParities(u64 y) {
  y ^= y >> 8;
  y ^= y >> 4;
  y ^= y >> 2;
  constexpr u64 kSlotBits = 0x0001000100010001ull;
  constexpr u64 kGather = 0x0001000200040008ull;  // bit 16j to bit 48 + j, no carries
  const u64 e = (y & kSlotBits) * kGather >> 48;
  const u64 o = (y >> 1 & kSlotBits) * kGather >> 48;
  return static_cast<u32>((e & 0xF) | (o & 0xF) << 4);
}

// Even bits of a 16-bit value gathered into a byte.
inline u32 GatherEven16(u32 v) {
  v &= 0x5555;
  v = (v | v >> 1) & 0x3333;
  v = (v | v >> 2) & 0x0F0F;
  return (v | v >> 4) & 0x00FF;
}

// The folds of 2^L units (L <= 5) from groups of four units added in turn, the group index a
// constant of each step: the running folds stay in registers.
template <unsigned L, unsigned G>
[[gnu::always_inline]] inline void AddQuad(Tree<L>& t, const u8* p) {
  const V2 x0 = Load2(p + 64 * G), x1 = Load2(p + 64 * G + 16), x2 = Load2(p + 64 * G + 32),
           x3 = Load2(p + 64 * G + 48);
  const V2 a = x0 ^ x1, b = x2 ^ x3, all = a ^ b;
  t.all ^= all;
  t.bit[0] ^= x1 ^ x3;
  t.bit[1] ^= b;
  if constexpr (L > 2) {
    for (unsigned k = 2; k < L; ++k)
      if ((G >> (k - 2)) & 1) t.bit[k] ^= all;
  }
}

template <unsigned L, unsigned... G>
[[gnu::always_inline]] inline Tree<L> FoldQuads(const u8* p, std::integer_sequence<unsigned, G...>) {
  Tree<L> t{};
  (AddQuad<L, G>(t, p), ...);
  return t;
}

template <unsigned L>
[[gnu::always_inline]] inline Tree<L> FoldGroups(const u8* p) {
  if constexpr (L < 2)
    return FoldTree<L>(p);
  else
    return FoldQuads<L>(p, std::make_integer_sequence<unsigned, (1u << (L - 2))>{});
}

// HammingWordTerms of 2^L 16-byte units (L <= 5) as one tree. The index bits of the words are:
// bits 0-1 the word in a lane (from the lanes' total), bit 2 the lane, bits 3 and up the unit.
template <unsigned L>
void WordTermsTree(const u8* data, bool high_byte_first, HammingTerms* even, HammingTerms* odd) {
  static_assert(L <= 5, "two slot words hold the folds of 8 index bits");
  const Tree<L> t = FoldGroups<L>(data);
  u64 lanes = Lane(t.all, 0) ^ Lane(t.all, 1);
  u64 unit[4] = {};  // the folds of index bits 4-7 (units 1 .. 4)
  u64 bit3 = 0;
  if constexpr (L >= 1) {
    const V2 f = Fold16(t.bit[0]);
    bit3 = f[0] ^ f[1];
  }
  for (unsigned k = 1; k < L; ++k) {
    const V2 f = Fold16(t.bit[k]);
    unit[k - 1] = f[0] ^ f[1];
  }
  const u64 y0 = Fold16(lanes & 0xFFFF0000FFFF0000ull) | Fold16(lanes & 0xFFFFFFFF00000000ull) << 16 |
                 Fold16(Lane(t.all, 1)) << 32 | bit3 << 48;
  const u64 y1 = unit[0] | unit[1] << 16 | unit[2] << 32 | unit[3] << 48;
  const u32 p0 = SlotParities(y0), p1 = SlotParities(y1);
  const u32 odd_e = (p0 & 0xF) | (p1 & 0xF) << 4;
  const u32 odd_o = p0 >> 4 | (p1 >> 4) << 4;
  if (high_byte_first) lanes = (lanes & 0x00FF00FF00FF00FFull) << 8 | (lanes >> 8 & 0x00FF00FF00FF00FFull);
  const u32 col = static_cast<u32>(Fold16(lanes));
  *even = HammingTerms::Of(static_cast<u8>(GatherEven16(col)), odd_e);
  *odd = HammingTerms::Of(static_cast<u8>(GatherEven16(col >> 1)), odd_o);
}

}  // namespace

HammingTerms HammingParityTerms(const u8* data, size_t n) {
  // Byte index = unit x 16 + lane x 8 + byte: the unit folds give index bits 4 and up, lane 1 of
  // the total bit 3, the bytes of the total the column parities and bits 0-2.
  Folds f;
  FoldUnits(data, n / 16, f);
  u32 odd = Par(f.all[1]) << 3;
  for (unsigned k = 0; k < f.bits; ++k) odd |= Par(f.bit[k]) << (k + 4);
  u64 lanes = Lane(f.all, 0) ^ Lane(f.all, 1);
  if (n % 16 >= 8) {  // a last whole 64-bit chunk
    const size_t c = n / 16 * 2;
    const u64 w = LoadLe64(data + 8 * c);
    lanes ^= w;
    odd ^= static_cast<u32>(c << 3) & (0u - Par(w));
  }
  odd |= Par(lanes & 0xFF00FF00FF00FF00ull) | Par(lanes & 0xFFFF0000FFFF0000ull) << 1 |
         Par(lanes & 0xFFFFFFFF00000000ull) << 2;
  u64 c = lanes ^ lanes >> 32;
  c ^= c >> 16;
  c ^= c >> 8;
  u8 col = static_cast<u8>(c);
  for (size_t i = n & ~size_t{7}; i < n; ++i) {
    col ^= data[i];
    if (Parity8(data[i])) odd ^= static_cast<u32>(i);
  }
  return HammingTerms::Of(col, odd);
}

void HammingWordTerms(const u8* data, size_t n, bool high_byte_first, HammingTerms* even,
                      HammingTerms* odd) {
  // Word index = unit x 8 + lane x 4 + word. The even and odd bit selections are the same in both
  // byte orders, so only the column bits of the total need the swap.
  switch (n) {
    case 256: return WordTermsTree<5>(data, high_byte_first, even, odd);
    case 128: return WordTermsTree<4>(data, high_byte_first, even, odd);
    case 64: return WordTermsTree<3>(data, high_byte_first, even, odd);
    default: break;
  }
  Folds f;
  FoldUnits(data, n / 8, f);
  u32 eo = EvenOddPar(f.all[1]);
  u32 odd_e = (eo & 1) << 2, odd_o = (eo >> 1) << 2;
  for (unsigned k = 0; k < f.bits; ++k) {
    eo = EvenOddPar(f.bit[k][0] ^ f.bit[k][1]);
    odd_e |= (eo & 1) << (k + 3);
    odd_o |= (eo >> 1) << (k + 3);
  }
  u64 lanes = Lane(f.all, 0) ^ Lane(f.all, 1);
  if (n % 8 >= 4) {  // a last whole 64-bit chunk
    const size_t c = n / 8 * 2;
    const u64 x = LoadLe64(data + 8 * c);
    lanes ^= x;
    eo = EvenOddPar(x);
    odd_e ^= static_cast<u32>(c << 2) & (0u - (eo & 1));
    odd_o ^= static_cast<u32>(c << 2) & (0u - (eo >> 1));
  }
  const u32 eo1 = EvenOddPar(lanes & 0xFFFF0000FFFF0000ull), eo2 = EvenOddPar(lanes & 0xFFFFFFFF00000000ull);
  odd_e |= (eo1 & 1) | (eo2 & 1) << 1;
  odd_o |= eo1 >> 1 | (eo2 >> 1) << 1;
  if (high_byte_first) lanes = (lanes & 0x00FF00FF00FF00FFull) << 8 | (lanes >> 8 & 0x00FF00FF00FF00FFull);
  u64 c = lanes ^ lanes >> 32;
  c ^= c >> 16;
  u32 col = static_cast<u32>(c) & 0xFFFF;
  auto word = [&](u32 w, u32 index) {
    col ^= w;
    if (__builtin_parity(w & 0x5555)) odd_e ^= index;
    if (__builtin_parity(w & 0xAAAA)) odd_o ^= index;
  };
  for (size_t i = n & ~size_t{3}; i < n; ++i) {
    const u32 w = high_byte_first ? u32{data[2 * i]} << 8 | data[2 * i + 1]
                                  : u32{data[2 * i + 1]} << 8 | data[2 * i];
    word(w, static_cast<u32>(i));
  }
  *even = HammingTerms::Of(static_cast<u8>(GatherEven(col)), odd_e);
  *odd = HammingTerms::Of(static_cast<u8>(GatherEven(col >> 1)), odd_o);
}

void SplitWordBits(const u8* data, size_t n, bool high_byte_first, u8* even, u8* odd) {
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    u64 x = LoadLe64(data + 2 * i);
    if (high_byte_first) x = (x & 0x00FF00FF00FF00FFull) << 8 | (x >> 8 & 0x00FF00FF00FF00FFull);
    StoreLe32(even + i, GatherEven(x));
    StoreLe32(odd + i, GatherEven(x >> 1));
  }
  for (; i < n; ++i) {
    const u32 w = high_byte_first ? u32{data[2 * i]} << 8 | data[2 * i + 1]
                                  : u32{data[2 * i + 1]} << 8 | data[2 * i];
    u8 e = 0, o = 0;
    for (unsigned k = 0; k < 8; ++k) {
      e = static_cast<u8>(e | (w >> (2 * k) & 1) << k);
      o = static_cast<u8>(o | (w >> (2 * k + 1) & 1) << k);
    }
    even[i] = e;
    odd[i] = o;
  }
}

u32 StorageLayerEcc256(const u8* sector) {
  const HammingTerms t = HammingParityTerms(sector, 256);
  const u32 low = t.LinePairs(0, 2);
  // The A0 and A1 pairs are stored ones-first.
  const u32 first = (low & 0x5u) << 1 | (low >> 1 & 0x5u);
  const u32 e = first | t.LinePairs(2, 6) << 4 | t.ColumnPairs() << 18;
  return e ^ 0xFCFFFFu;
}

}  // namespace ecc
