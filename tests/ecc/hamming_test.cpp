// Hamming parity-term core and the Hamming codes built on it.
#include <gtest/gtest.h>

#include "ecc/IMX_NFC_Hamming.h"
#include "ecc/Monahans_ECC.h"
#include "ecc/hamming.h"
#include "ecc_test_util.h"

using namespace ecc;
using namespace ecc_test;

namespace {

// LP(An = v) and CP(Bk = v) straight from their definitions.
bool NaiveLP(const Bytes& d, unsigned n, bool v) {
  bool p = false;
  for (size_t i = 0; i < d.size(); ++i) {
    if (((i >> n) & 1) == v) p ^= Parity8(d[i]);
  }
  return p;
}

bool NaiveCP(const Bytes& d, unsigned k, bool v) {
  bool p = false;
  for (u8 b : d) {
    for (unsigned bit = 0; bit < 8; ++bit) {
      if (((bit >> k) & 1) == v) p ^= (b >> bit) & 1;
    }
  }
  return p;
}

}  // namespace

TEST(HammingParityTerms, MatchDefinitions) {
  std::mt19937 rng(1);
  for (size_t n : {size_t{1}, size_t{3}, size_t{7}, size_t{8}, size_t{13}, size_t{256}, size_t{512}, size_t{1000}}) {
    const Bytes d = Random(rng, n);
    const HammingTerms t = HammingParityTerms(d.data(), d.size());
    u32 addr = 0;
    for (size_t i = 0; i < n; ++i) {
      for (unsigned b = 0; b < 8; ++b) {
        if (d[i] >> b & 1) addr ^= static_cast<u32>(8 * i + b);
      }
    }
    EXPECT_EQ(t.BitAddressXor(), addr) << n;
    for (unsigned a = 0; a < 11; ++a) {
      for (bool v : {false, true}) EXPECT_EQ(t.LP(a, v), NaiveLP(d, a, v)) << n << " A" << a << "=" << v;
    }
    for (unsigned k = 0; k < 3; ++k) {
      for (bool v : {false, true}) EXPECT_EQ(t.CP(k, v), NaiveCP(d, k, v)) << n << " B" << k << "=" << v;
    }
  }
}

TEST(HammingParityTerms, SmartMediaOrderCheckValues) {
  // The 3-byte SmartMedia arrangement (LP00 .. LP17, CP0 .. CP5) packed from the terms; the
  // expected bytes are the published single-byte examples of that code.
  auto pack = [](const Bytes& d) {
    const HammingTerms t = HammingParityTerms(d.data(), d.size());
    u32 v = 0;
    for (unsigned k = 0; k < 9; ++k) v |= u32{t.LP(k, false)} << (2 * k) | u32{t.LP(k, true)} << (2 * k + 1);
    for (unsigned k = 0; k < 3; ++k) v |= u32{t.CP(k, false)} << (18 + 2 * k) | u32{t.CP(k, true)} << (19 + 2 * k);
    return Bytes{static_cast<u8>(v), static_cast<u8>(v >> 8), static_cast<u8>(v >> 16)};
  };
  auto one = [](size_t index, u8 value) {
    Bytes d(512, 0);
    d[index] = value;
    return d;
  };
  EXPECT_EQ(pack(Fill(512, 0)), Hex("00 00 00"));
  EXPECT_EQ(pack(one(0, 0x01)), Hex("55 55 55"));
  EXPECT_EQ(pack(one(1, 0x01)), Hex("56 55 55"));
  EXPECT_EQ(pack(one(256, 0x01)), Hex("55 55 56"));
  EXPECT_EQ(pack(one(0, 0x80)), Hex("55 55 A9"));
}

TEST(SplitWordBits, BothByteOrdersAndTheirTerms) {
  std::mt19937 rng(2);
  for (size_t n : {size_t{1}, size_t{5}, size_t{256}, size_t{259}}) {
    const Bytes d = Random(rng, 2 * n);
    for (bool high : {false, true}) {
      Bytes even(n), odd(n);
      SplitWordBits(d.data(), n, high, even.data(), odd.data());
      for (size_t i = 0; i < n; ++i) {
        const u32 w = high ? u32{d[2 * i]} << 8 | d[2 * i + 1] : u32{d[2 * i + 1]} << 8 | d[2 * i];
        u8 e = 0, o = 0;
        for (unsigned k = 0; k < 8; ++k) {
          e |= static_cast<u8>((w >> (2 * k) & 1) << k);
          o |= static_cast<u8>((w >> (2 * k + 1) & 1) << k);
        }
        ASSERT_EQ(even[i], e) << n << " " << i;
        ASSERT_EQ(odd[i], o) << n << " " << i;
      }
      HammingTerms te, to;
      HammingWordTerms(d.data(), n, high, &te, &to);
      const HammingTerms re = HammingParityTerms(even.data(), n), ro = HammingParityTerms(odd.data(), n);
      EXPECT_EQ(te.col, re.col);
      EXPECT_EQ(te.odd_index, re.odd_index);
      EXPECT_EQ(to.col, ro.col);
      EXPECT_EQ(to.odd_index, ro.odd_index);
    }
  }
}

TEST(ECC_Monahans_6BYTE, CheckValues) {
  Bytes first(512, 0);
  first[0] = 0x01;
  const struct {
    const char* name;
    Bytes data;
    u8 width;
    Bytes ecc;
  } cases[] = {
      {"zeros x8", Fill(512, 0x00), 1, Fill(6, 0x00)},
      {"0xFF x8", Fill(512, 0xFF), 1, Fill(6, 0x00)},
      {"zeros x16", Fill(512, 0x00), 2, Fill(6, 0x00)},
      {"0xFF x16", Fill(512, 0xFF), 2, Fill(6, 0x00)},
      {"first byte 0x01 x8", first, 1, Hex("55 55 15 00 00 00")},
      {"first byte 0x01 x16", first, 2, Hex("45 55 15 04 00 00")},
  };
  for (const auto& c : cases) {
    Bytes ecc(8, 0xA5);
    ECC_Monahans_6BYTE(c.data.data(), ecc.data(), c.width);
    EXPECT_EQ(Slice(ecc.data(), 6), c.ecc) << c.name;
    EXPECT_EQ(Slice(ecc.data() + 6, 2), Hex("A5 A5")) << c.name;
  }
}

TEST(ECC_Monahans_6BYTE, OneBitFlipsElevenBitsOfOneClass) {
  std::mt19937 rng(102);
  for (u8 width : {u8{1}, u8{2}}) {
    const Bytes d = Random(rng, 512);
    Bytes e0(6), e1(6);
    ECC_Monahans_6BYTE(d.data(), e0.data(), width);
    for (int trial = 0; trial < 16; ++trial) {
      Bytes f = d;
      f[rng() % 512] ^= static_cast<u8>(1u << (rng() % 8));
      ECC_Monahans_6BYTE(f.data(), e1.data(), width);
      u64 diff = 0;
      for (int i = 0; i < 6; ++i) diff |= u64(e0[i] ^ e1[i]) << (8 * i);
      EXPECT_EQ(__builtin_popcountll(diff), 11);
      const bool even_class = (diff & 0x555555555555ull) != 0, odd_class = (diff & 0xAAAAAAAAAAAAull) != 0;
      EXPECT_NE(even_class, odd_class);
      EXPECT_EQ(diff >> 44, 0u);
    }
  }
}

TEST(make_ecc_512byte, CheckValues) {
  auto with = [](u8 fill, size_t index, u8 value) {
    Bytes d(512, fill);
    d[index] = value;
    return d;
  };
  const struct {
    const char* name;
    Bytes data;
    Bytes stored;  // least significant byte first
  } cases[] = {
      {"0xFF", Fill(512, 0xFF), Hex("FF FF FF")},
      {"zeros", Fill(512, 0x00), Hex("FF FF FF")},
      {"byte 0 = 0x01", with(0x00, 0, 0x01), Hex("AA AA AA")},
      {"byte 511 = 0x80", with(0x00, 511, 0x80), Hex("55 55 55")},
      {"bit 4 of byte 5 cleared", with(0xFF, 5, 0xEF), Hex("A6 AA 5A")},
      {"byte 0 = 0x7F", with(0xFF, 0, 0x7F), Hex("AA AA 95")},
      {"byte 300 = 0xFE", with(0xFF, 300, 0xFE), Hex("96 69 AA")},
  };
  for (const auto& c : cases) {
    const u32 v = make_ecc_512byte(c.data.data());
    EXPECT_EQ(v >> 24, 0u) << c.name;
    EXPECT_EQ((Bytes{static_cast<u8>(v), static_cast<u8>(v >> 8), static_cast<u8>(v >> 16)}), c.stored) << c.name;
    // The little-endian word form gives the same code.
    std::vector<u16> words(256);
    for (size_t m = 0; m < 256; ++m) words[m] = static_cast<u16>(c.data[2 * m] | c.data[2 * m + 1] << 8);
    EXPECT_EQ(make_ecc_256word(words.data()), v) << c.name;
  }
  std::mt19937 rng(256);
  const Bytes d = Random(rng, 512);
  std::vector<u16> words(256);
  for (size_t m = 0; m < 256; ++m) words[m] = static_cast<u16>(d[2 * m] | d[2 * m + 1] << 8);
  EXPECT_EQ(make_ecc_256word(words.data()), make_ecc_512byte(d.data()));
}

TEST(make_ecc_3byte, CheckValues) {
  const struct {
    Bytes data;
    u32 value;
  } cases[] = {{Hex("FF FF FF"), 0x3FF}, {Hex("00 00 00"), 0x3FF}, {Hex("01 00 00"), 0x2AA}, {Hex("42 62 74"), 0x1AA}};
  for (const auto& c : cases) EXPECT_EQ(make_ecc_3byte(c.data.data()), c.value);
}

TEST(parity_code, BitsAndParity) {
  int out[9];
  parity_code(0xB1, out);
  EXPECT_EQ(std::vector<int>(out, out + 9), (std::vector<int>{1, 0, 0, 0, 1, 1, 0, 1, 0}));
  parity_code(0x07, out);
  EXPECT_EQ(out[8], 1);
}

namespace {

// The words of d as the bit sequence of one class: bit 2k + parity of word i to bit k of byte i.
Bytes ClassBits(const Bytes& d, bool high_byte_first, unsigned parity) {
  Bytes out(d.size() / 2, 0);
  for (size_t i = 0; i < out.size(); ++i) {
    const u32 w = high_byte_first ? u32{d[2 * i]} << 8 | d[2 * i + 1] : u32{d[2 * i + 1]} << 8 | d[2 * i];
    for (unsigned k = 0; k < 8; ++k) out[i] |= static_cast<u8>((w >> (2 * k + parity) & 1) << k);
  }
  return out;
}

}  // namespace

TEST(HammingParityTerms, EveryBlockSplitMatchesTheDefinitions) {
  // Lengths around the 16-byte units and the 512-byte blocks the core folds in one piece.
  std::mt19937 rng(28);
  for (size_t n : {size_t{15}, size_t{16}, size_t{24}, size_t{31}, size_t{48}, size_t{128},
                   size_t{200}, size_t{256}, size_t{511}, size_t{513}, size_t{520}, size_t{1024},
                   size_t{1033}, size_t{1536}, size_t{2112}}) {
    const Bytes d = Random(rng, n);
    const HammingTerms t = HammingParityTerms(d.data(), n);
    u8 col = 0;
    u32 odd = 0;
    for (size_t i = 0; i < n; ++i) {
      col ^= d[i];
      if (Parity8(d[i])) odd ^= static_cast<u32>(i);
    }
    EXPECT_EQ(t.col, col) << n;
    EXPECT_EQ(t.odd_index, odd) << n;
    // 16-bit words: the terms of the even-bit and odd-bit sequences, built bit by bit.
    for (bool high : {false, true}) {
      HammingTerms te, to;
      HammingWordTerms(d.data(), n / 2, high, &te, &to);
      for (unsigned parity : {0u, 1u}) {
        const Bytes s = ClassBits(d, high, parity);
        const HammingTerms& got = parity ? to : te;
        u8 c = 0;
        u32 o = 0;
        for (size_t i = 0; i < s.size(); ++i) {
          c ^= s[i];
          if (Parity8(s[i])) o ^= static_cast<u32>(i);
        }
        EXPECT_EQ(got.col, c) << n << " high " << high << " class " << parity;
        EXPECT_EQ(got.odd_index, o) << n << " high " << high << " class " << parity;
      }
    }
  }
}

TEST(HammingGenerators, MatchPlainReferencesOnRandomData) {
  std::mt19937 rng(2028);
  for (int round = 0; round < 40; ++round) {
    Bytes d = Random(rng, 512);
    if (round % 4 == 1) d.assign(512, 0xFF);
    if (round % 4 == 2) d[rng() % 512] ^= static_cast<u8>(1u << (rng() % 8));
    // i.MX NFC: complemented LP(A1..A8) pairs, CP pairs, LP(A0) pair.
    u32 imx = 0;
    for (unsigned k = 1; k <= 8; ++k)
      imx |= u32{!NaiveLP(d, k, false)} << (2 * (k - 1)) | u32{!NaiveLP(d, k, true)} << (2 * k - 1);
    for (unsigned k = 0; k < 3; ++k)
      imx |= u32{!NaiveCP(d, k, false)} << (16 + 2 * k) | u32{!NaiveCP(d, k, true)} << (17 + 2 * k);
    imx |= u32{!NaiveLP(d, 0, false)} << 22 | u32{!NaiveLP(d, 0, true)} << 23;
    EXPECT_EQ(make_ecc_512byte(d.data()), imx) << round;
    // Monahans: the 22 bits of each class sequence (CP(Bk=0), LP(Ak=0), CP(Bk=1), LP(Ak=1)),
    // even class in the even bits.
    for (u8 width : {u8{1}, u8{2}}) {
      u64 want = 0;
      for (unsigned parity : {0u, 1u}) {
        const Bytes s = ClassBits(d, width == 2, parity);
        u32 seq = 0;
        for (unsigned k = 0; k < 3; ++k) seq |= u32{NaiveCP(s, k, false)} << k | u32{NaiveCP(s, k, true)} << (11 + k);
        for (unsigned k = 0; k < 8; ++k) seq |= u32{NaiveLP(s, k, false)} << (3 + k) | u32{NaiveLP(s, k, true)} << (14 + k);
        for (unsigned b = 0; b < 22; ++b) want |= u64{seq >> b & 1} << (2 * b + parity);
      }
      Bytes got(6);
      ECC_Monahans_6BYTE(d.data(), got.data(), width);
      u64 v = 0;
      for (int i = 0; i < 6; ++i) v |= u64{got[i]} << (8 * i);
      EXPECT_EQ(v, want) << round << " width " << int{width};
    }
  }
}

// The 3-byte code of 256 bytes and the pair of them over a 512-byte sector, against the worked
// values and against the layout built bit by bit from the parity definitions.
TEST(Compute256, CheckValuesAndLayout) {
  Bytes first(256, 0x00);
  first[0] = 0x01;
  Bytes code(3);
  Compute256(first.data(), code.data());
  EXPECT_EQ(code, (Bytes{0xAA, 0xAA, 0xAB}));
  for (u8 fill : {u8{0x00}, u8{0xFF}}) {
    Compute256(Bytes(256, fill).data(), code.data());
    EXPECT_EQ(code, (Bytes{0xFF, 0xFF, 0xFF})) << int{fill};
  }
  std::mt19937 rng(57);
  for (int round = 0; round < 20; ++round) {
    const Bytes d = Random(rng, 256);
    u32 want = 0;  // bit 23 = byte 0 bit 7, .. bit 0 = byte 2 bit 0
    for (unsigned k = 0; k < 8; ++k)
      want |= u32{NaiveLP(d, k, true)} << (9 + 2 * k) | u32{NaiveLP(d, k, false)} << (8 + 2 * k);
    for (unsigned k = 0; k < 3; ++k)
      want |= u32{NaiveCP(d, k, true)} << (3 + 2 * k) | u32{NaiveCP(d, k, false)} << (2 + 2 * k);
    want = ~want & 0xFFFFFF;
    Compute256(d.data(), code.data());
    EXPECT_EQ(u32{code[0]} << 16 | u32{code[1]} << 8 | code[2], want) << round;
  }
}

TEST(ECC_Monahans_2_3BByte, CheckValuesAndHalves) {
  Bytes d(512, 0x00);
  d[0] = 0x01;
  Bytes ecc(8, 0x5A);
  ECC_Monahans_2_3BByte(d.data(), ecc.data());
  EXPECT_EQ(ecc, (Bytes{0xAA, 0xA9, 0xAB, 0xFF, 0xFF, 0xFF, 0x5A, 0x5A}));
  for (u8 fill : {u8{0x00}, u8{0xFF}}) {
    ECC_Monahans_2_3BByte(Bytes(512, fill).data(), ecc.data());
    EXPECT_EQ(Bytes(ecc.begin(), ecc.begin() + 6), Bytes(6, 0xFF)) << int{fill};
  }
  // Each half is Compute256 of that half with its byte pairs exchanged.
  std::mt19937 rng(58);
  d = Random(rng, 512);
  ECC_Monahans_2_3BByte(d.data(), ecc.data());
  for (int h = 0; h < 2; ++h) {
    Bytes half(d.begin() + 256 * h, d.begin() + 256 * (h + 1));
    for (size_t i = 0; i < 256; i += 2) std::swap(half[i], half[i + 1]);
    Bytes want(3);
    Compute256(half.data(), want.data());
    EXPECT_EQ(Bytes(ecc.begin() + 3 * h, ecc.begin() + 3 * h + 3), want) << h;
  }
}
