// CRC toolkit: the check values of each on-flash CRC.
#include <gtest/gtest.h>

#include <cstring>

#include "ecc/crc.h"
#include "ecc_test_util.h"

using namespace ecc;
using namespace ecc_test;

namespace {

Bytes Text(const char* s) { return Bytes(s, s + std::strlen(s)); }

// A 512-byte sector with each four-byte group reversed (the working copy of the record sector).
Bytes Reversed4(const Bytes& s) {
  Bytes w(s.size());
  for (size_t i = 0; i < s.size(); ++i) w[i] = s[(i & ~size_t{3}) + 3 - (i & 3)];
  return w;
}

}  // namespace

TEST(Crc, CheckValues) {
  const Bytes digits = Text("123456789");
  EXPECT_EQ(crc32_ieee(digits.data(), digits.size()), 0xCBF43926u);
  EXPECT_EQ(crc32_ubi(0xFFFFFFFF, digits.data(), digits.size()), 0x340BC6D9u);
  EXPECT_EQ(crc16_mcrf4xx(digits.data(), digits.size()), 0x6F91u);
  EXPECT_EQ(crc32_mpeg2(digits.data(), digits.size()), 0x0376E6E7u);

  // The list page of a DUT without bad blocks and with bad block 291.
  const Bytes list0 = Hex("BA DD B1 0C 00 00"), list1 = Hex("BA DD B1 0C 00 01 01 23");
  EXPECT_EQ(crc16_8005_4f4e(list0.data(), list0.size()), 0xF734u);
  EXPECT_EQ(crc16_8005_4f4e(list1.data(), list1.size()), 0x346Au);

  // The record sector's CRC-16/MCRF4XX low byte: zero and 0xFF sectors.
  const Bytes zeros = Reversed4(Fill(512, 0x00)), ones = Reversed4(Fill(512, 0xFF));
  EXPECT_EQ(crc16_mcrf4xx(zeros.data(), zeros.size()) & 0xFF, 0x68u);
  EXPECT_EQ(crc16_mcrf4xx(ones.data(), ones.size()) & 0xFF, 0x96u);

  // "abc" of the EFFS page CRC, stored 44 46 79 03.
  const Bytes abc = Text("abc");
  EXPECT_EQ(crc32_effs(abc.data(), abc.size()), 0x03794644u);
}

TEST(Crc, EffsBitIndexCode) {
  struct Case {
    const char* data;
    u32 ecc;
  };
  // k from bit 0 of the first little-endian word up: 0xFFFF x (k + 1) per set bit.
  const Case cases[] = {
      {"01 00 00 00", 0x0000FFFFu},              // k = 0
      {"00 00 00 80", 0x001FFFE0u},              // k = 31: stored E0 FF 1F 00
      {"00 00 00 00 01 00 00 00", 0x0020FFDFu},  // k = 32
      {"03 00 00 00", 0x0000FFFFu ^ 0x0001FFFEu},
      {"00 00 00 00", 0u},
  };
  for (const Case& c : cases) {
    const Bytes b = Hex(c.data);
    EXPECT_EQ(effs_bit_index_ecc(b.data(), b.size()), c.ecc) << c.data;
  }
  // The XOR over set bits: two pages that differ in one bit differ by that bit's term.
  Bytes page = Fill(2048, 0xFF);
  const u32 all = effs_bit_index_ecc(page.data(), page.size());
  page[1000] = 0xFE;  // bit 8000 cleared
  EXPECT_EQ(effs_bit_index_ecc(page.data(), page.size()), all ^ (0xFFFFu * 8001u));
}

TEST(Crc, UbiHeaders) {
  // Standard-order UBI erase-counter header with image sequence bytes 12 34 56 78: CRC stored
  // most significant byte first F0 EF 31 82.
  Bytes h = Hex("55 42 49 23 01 00 00 00 00 00 00 00 00 00 00 00 00 00 08 00 00 00 10 00 12 34 56 78");
  h.resize(60, 0x00);
  EXPECT_EQ(crc32_ubi(0xFFFFFFFF, h.data(), h.size()), 0xF0EF3182u);
  // With sequence number bytes 78 56 34 12 the CRC is 0x48738A10.
  h[24] = 0x78;
  h[25] = 0x56;
  h[26] = 0x34;
  h[27] = 0x12;
  EXPECT_EQ(crc32_ubi(0xFFFFFFFF, h.data(), h.size()), 0x48738A10u);
  // The register carries over between pieces.
  const u32 part = crc32_ubi(0xFFFFFFFF, h.data(), 17);
  EXPECT_EQ(crc32_ubi(part, h.data() + 17, h.size() - 17), 0x48738A10u);
  EXPECT_EQ(~crc32_ubi(0xFFFFFFFF, h.data(), h.size()), crc32_ieee(h.data(), h.size()));
}

TEST(Crc, Mpeg2Variants) {
  // The list page of a DUT without bad blocks: 0xC56225A0.
  Bytes page(2048, 0xFF);
  const Bytes head = Hex("CE FA AD BA 00 00 00 00 AF DE FE CA");
  std::memcpy(page.data(), head.data(), head.size());
  EXPECT_EQ(crc32_mpeg2_augmented(page.data(), page.size()), 0xC56225A0u);
  EXPECT_EQ(crc32_mpeg2_augmented(page.data(), 3), 0xFFFFFFFFu);

  // The augmented form step by step: R = ~first four bytes, R = (R << 8 | b) ^ T[R >> 24].
  std::mt19937 rng(166);
  const Bytes d = Random(rng, 100);
  u32 t[256];
  for (u32 i = 0; i < 256; ++i) {
    u32 c = i << 24;
    for (int k = 0; k < 8; ++k) c = c & 0x80000000u ? c << 1 ^ 0x04C11DB7u : c << 1;
    t[i] = c;
  }
  u32 r = ~(u32{d[0]} << 24 | u32{d[1]} << 16 | u32{d[2]} << 8 | d[3]);
  for (size_t i = 4; i < d.size(); ++i) r = (r << 8 | d[i]) ^ t[r >> 24];
  EXPECT_EQ(crc32_mpeg2_augmented(d.data(), d.size()), ~r);

  // The word CRC: words [1, 2]; 0x7FFF zero words.
  const u32 w12[2] = {1, 2};
  EXPECT_EQ(crc32word(w12, 8), 0xBDDDAD5Eu);
  const std::vector<u32> zero(0x7FFF, 0);
  EXPECT_EQ(crc32word(zero.data(), 0x7FFF * 4), 0xEF433FF2u);
  EXPECT_EQ(crc32word(w12, 6), 0xFFFFFFFFu);
  EXPECT_EQ(crc32word(w12, 0), 0xFFFFFFFFu);
}
