// The MediaTek spare-area codes and layouts of both controller generations.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "schemes/soc/MTK_SpareArea.h"

namespace {

using mtk::Generation;
using mtk::SpareArea;

// The parity terms straight from their definitions, bit by bit.
struct Terms {
  int cp[6] = {};
  int lp[18] = {};
};
Terms NaiveTerms(const u8* d, unsigned n) {
  Terms t;
  unsigned kmax = 0;
  while ((1u << kmax) < n) ++kmax;
  if (n == 8) kmax = 4;  // the 8-byte code has a fourth pair: LP6 all bytes, LP7 none
  u8 c = 0;
  for (unsigned i = 0; i < n; ++i) {
    c ^= d[i];
    const int p = __builtin_popcount(d[i]) & 1;
    for (unsigned k = 0; k < kmax; ++k) t.lp[2 * k + ((i >> k) & 1)] ^= p;
  }
  for (unsigned b = 0; b < 8; ++b) {
    const int v = c >> b & 1;
    t.cp[(b & 1) ? 1 : 0] ^= v;
    t.cp[(b & 2) ? 3 : 2] ^= v;
    t.cp[(b & 4) ? 5 : 4] ^= v;
  }
  return t;
}
u8 Pack(std::initializer_list<int> bits_msb_first) {
  u8 v = 0;
  for (int b : bits_msb_first) v = static_cast<u8>(v << 1 | (b & 1));
  return v;
}

std::vector<u8> Random(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<u8> v(n);
  for (auto& b : v) b = static_cast<u8>(rng());
  return v;
}

TEST(MtkEcc, XorTableIsByteParity) {
  for (unsigned v = 0; v < 256; ++v) EXPECT_EQ(mtk::XORTable[v], __builtin_popcount(v) % 2) << v;
}

TEST(MtkEcc, ErasedAndZeroSectors) {
  for (u8 fill : {u8{0x00}, u8{0xFF}}) {
    std::vector<u8> s(512, fill);
    u8 e1[4] = {1, 1, 1, 1}, e2[3] = {}, e8[2] = {};
    mtk::GetECCVal(s.data(), e1);
    EXPECT_EQ(std::vector<u8>(e1, e1 + 4), (std::vector<u8>{0, 0, 0, 0}));
    mtk::make_ecc_256_ECC2(e2, s.data());
    EXPECT_EQ(std::vector<u8>(e2, e2 + 3), (std::vector<u8>{0x7F, 0xF7, 0xFF}));
    mtk::make_ecc_8_ECC2(e8, s.data());
    EXPECT_EQ(std::vector<u8>(e8, e8 + 2), (std::vector<u8>{0x7F, 0x7F}));
  }
}

// The packings of the three codes against the terms computed bit by bit.
TEST(MtkEcc, CodesPackTheTermsAsTheControllerReadsThem) {
  for (unsigned seed = 1; seed <= 20; ++seed) {
    const std::vector<u8> d = Random(512, seed);
    Terms t = NaiveTerms(d.data(), 512);
    u8 e[4];
    mtk::GetECCVal(d.data(), e);
    EXPECT_EQ(e[0], Pack({t.lp[8], t.lp[6], t.lp[4], t.lp[2], t.lp[0], t.cp[4], t.cp[2], t.cp[0]}));
    EXPECT_EQ(e[1], Pack({0, 0, 0, 0, t.lp[16], t.lp[14], t.lp[12], t.lp[10]}));
    EXPECT_EQ(e[2], Pack({t.lp[9], t.lp[7], t.lp[5], t.lp[3], t.lp[1], t.cp[5], t.cp[3], t.cp[1]}));
    EXPECT_EQ(e[3], Pack({0, 0, 0, 0, t.lp[17], t.lp[15], t.lp[13], t.lp[11]}));

    t = NaiveTerms(d.data(), 256);
    auto n = [](int v) { return v ^ 1; };
    u8 e2[3];
    mtk::make_ecc_256_ECC2(e2, d.data());
    EXPECT_EQ(e2[0], Pack({0, n(t.lp[14]), n(t.lp[12]), n(t.lp[10]), n(t.lp[8]), n(t.lp[6]),
                           n(t.lp[4]), n(t.lp[2])}));
    EXPECT_EQ(e2[1], Pack({n(t.lp[0]), n(t.cp[4]), n(t.cp[2]), n(t.cp[0]), 0, n(t.lp[15]),
                           n(t.lp[13]), n(t.lp[11])}));
    EXPECT_EQ(e2[2], Pack({n(t.lp[9]), n(t.lp[7]), n(t.lp[5]), n(t.lp[3]), n(t.lp[1]),
                           n(t.cp[5]), n(t.cp[3]), n(t.cp[1])}));

    t = NaiveTerms(d.data(), 8);
    u8 e8[2];
    mtk::make_ecc_8_ECC2(e8, d.data());
    EXPECT_EQ(e8[0], Pack({0, n(t.lp[6]), n(t.lp[4]), n(t.lp[2]), n(t.lp[0]), n(t.cp[4]),
                           n(t.cp[2]), n(t.cp[0])}));
    EXPECT_EQ(e8[1], Pack({0, 1, n(t.lp[5]), n(t.lp[3]), n(t.lp[1]), n(t.cp[5]), n(t.cp[3]),
                           n(t.cp[1])}));
  }
}

// One flipped bit changes the CP terms holding its bit and one LP term of each pair.
TEST(MtkEcc, SingleBitFlipChangesOneTermOfEachPair) {
  const std::vector<u8> base = Random(512, 99);
  u8 e0[4];
  mtk::GetECCVal(base.data(), e0);
  const struct { unsigned i, b; } cases[] = {{0, 0}, {511, 7}, {256, 3}, {85, 5}, {170, 2}};
  for (auto c : cases) {
    std::vector<u8> d = base;
    d[c.i] ^= static_cast<u8>(1u << c.b);
    u8 e[4];
    mtk::GetECCVal(d.data(), e);
    // Bits of bytes 0/2 (low) and 1/3: CP terms in bits 0-2, LP(0..8) pairs in bits 3-7 and 0-3.
    u32 diff0 = 0, diff1 = 0;  // changed terms of the 0-halves and the 1-halves
    diff0 |= (c.b & 1) ? 0 : 1u << 0;
    diff0 |= (c.b & 2) ? 0 : 1u << 1;
    diff0 |= (c.b & 4) ? 0 : 1u << 2;
    diff1 |= (c.b & 1) ? 1u << 0 : 0;
    diff1 |= (c.b & 2) ? 1u << 1 : 0;
    diff1 |= (c.b & 4) ? 1u << 2 : 0;
    for (unsigned k = 0; k < 9; ++k) ((c.i >> k & 1) ? diff1 : diff0) |= 1u << (3 + k);
    auto word = [](const u8* x, int lo, int hi) { return u32{x[lo]} | u32{x[hi]} << 8; };
    EXPECT_EQ(word(e, 0, 1) ^ word(e0, 0, 1), diff0) << c.i << "/" << c.b;
    EXPECT_EQ(word(e, 2, 3) ^ word(e0, 2, 3), diff1) << c.i << "/" << c.b;
  }
}

struct LayoutCase {
  const char* name;
  Generation gen;
  u32 main_words, word_bytes, spare_bytes;
  bool header;
  bool keep_value;
  std::vector<u32> ecc_at;  // spare offset of sector s's 4 bytes
  int value_at;             // -1: none
  bool checksum;
};

TEST(MtkSpareArea, Version1Layouts) {
  const LayoutCase cases[] = {
      {"A large", Generation::A, 2048, 1, 64, false, false, {44, 48, 52, 56}, -1, true},
      {"A large header", Generation::A, 2048, 1, 64, true, false, {8, 24}, 4, false},
      {"B large header", Generation::B, 2048, 1, 64, true, false, {8, 24, 40, 56}, 4, false},
      {"B large header FMD 5", Generation::B, 2048, 1, 64, true, true, {8, 24, 40, 56}, -1, false},
      {"B large", Generation::B, 2048, 1, 64, false, false, {44, 48, 52, 56}, -1, true},
      {"A small", Generation::A, 512, 1, 16, false, false, {8}, -1, true},
      {"A small header", Generation::A, 512, 1, 16, true, false, {0}, 12, false},
      {"A 4096-byte page", Generation::A, 4096, 1, 128, false, false, {8}, -1, true},
      {"B 4096-byte page", Generation::B, 4096, 1, 128, false, false, {8}, -1, true},
      {"A x16 2048 bytes", Generation::A, 1024, 2, 64, false, false, {8}, -1, true},
      {"B x16 2048 bytes", Generation::B, 1024, 2, 64, false, false, {44, 48, 52, 56}, -1, true},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    SpareArea sa({c.gen, c.main_words, c.word_bytes, c.spare_bytes, c.keep_value});
    ASSERT_TRUE(sa.SpareFits());
    const u32 main_bytes = c.main_words * c.word_bytes;
    std::vector<u8> page = Random(main_bytes + c.spare_bytes, 7);
    const std::vector<u8> before = page;
    sa.SetSpareAreaValues(page.data(), page.data() + main_bytes, c.header, 0x12345678);
    std::vector<u8> want = before;
    u8* spare = want.data() + main_bytes;
    for (size_t s = 0; s < c.ecc_at.size(); ++s) mtk::GetECCVal(want.data() + 512 * s, spare + c.ecc_at[s]);
    if (c.value_at >= 0) {
      const u8 v[4] = {0x78, 0x56, 0x34, 0x12};
      std::memcpy(spare + c.value_at, v, 4);
    }
    if (c.checksum) {
      u32 sum = 0;
      for (u32 w = 0; w + 1 < c.spare_bytes / 2; ++w) sum += spare[2 * w] | spare[2 * w + 1] << 8;
      spare[c.spare_bytes - 2] = static_cast<u8>(sum);
      spare[c.spare_bytes - 1] = static_cast<u8>(sum >> 8);
    }
    EXPECT_EQ(page, want);
  }
}

TEST(MtkSpareArea, SmallSpareChecksumCoversBytes0To13) {
  SpareArea sa({Generation::A, 512, 1, 16, false});
  std::vector<u8> page(528, 0);
  page[512 + 0] = 0x01;
  page[512 + 13] = 0x02;
  page[512 + 14] = 0x55;  // replaced by the checksum
  sa.SetSpareAreaValues(page.data(), page.data() + 512, false, 0);
  // ECC of a zero sector is 0; words (01 00) ... (00 02 at 12-13) add up to 0x0201.
  EXPECT_EQ(page[526], 0x01);
  EXPECT_EQ(page[527], 0x02);
}

TEST(MtkSpareArea, Version2Layouts) {
  struct Case {
    const char* name;
    Generation gen;
    u32 main_words, word_bytes, spare_bytes;
    bool header;
    u32 sectors;
    bool large;
  };
  const Case cases[] = {
      {"A large", Generation::A, 2048, 1, 64, false, 4, true},
      {"A large header", Generation::A, 2048, 1, 64, true, 2, true},
      {"B large header", Generation::B, 2048, 1, 64, true, 4, true},
      {"A 4096-byte page", Generation::A, 4096, 1, 128, false, 1, false},
      {"A small header", Generation::A, 512, 1, 16, true, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SpareArea sa({c.gen, c.main_words, c.word_bytes, c.spare_bytes, false});
    const u32 main_bytes = c.main_words * c.word_bytes;
    std::vector<u8> page = Random(main_bytes + c.spare_bytes, 3);
    std::vector<u8> want = page;
    sa.SetSpareAreaValues_Ver2(page.data(), page.data() + main_bytes, c.header, 0xDEADBEEF);
    for (u32 s = 0; s < c.sectors; ++s) {
      u8* b = want.data() + main_bytes + (c.large ? 16 * s + 8 : 8);
      mtk::make_ecc_256_ECC2(b, want.data() + 512 * s);
      mtk::make_ecc_256_ECC2(b + 3, want.data() + 512 * s + 256);
      if (c.header) mtk::make_ecc_8_ECC2(b + 6, b - 8);
    }
    EXPECT_EQ(page, want);
  }
}

TEST(MtkSpareArea, GeometriesTooSmallForTheLayout) {
  EXPECT_FALSE(SpareArea({Generation::A, 2048, 1, 32, false}).SpareFits());
  EXPECT_FALSE(SpareArea({Generation::A, 256, 1, 8, false}).SpareFits());
  EXPECT_TRUE(SpareArea({Generation::A, 256, 2, 16, false}).SpareFits());
}

}  // namespace
