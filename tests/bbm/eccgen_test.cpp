// Check values of the shared spare-area ECC generators, and a slow model of the Hamming terms.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <random>
#include <vector>

#include "bbm/EccGen.h"

namespace {

using Bytes3 = std::array<u8, 3>;

Bytes3 Gen3(const std::vector<u8>& d, bool inverted) {
  EccGen3(d.data(), inverted);
  return {ecc_gen[0], ecc_gen[1], ecc_gen[2]};
}
Bytes3 Make512(std::vector<u8> d) {
  make_ecc_512(d.data());
  return {ecc_gen[0], ecc_gen[1], ecc_gen[2]};
}
std::vector<u8> OneByte(size_t index, u8 value) {
  std::vector<u8> d(512, 0);
  d[index] = value;
  return d;
}

// Parity of the data bits selected by keep(byte index, bit number), bit by bit.
bool SlowParity(const std::vector<u8>& d, const std::function<bool(u32, u32)>& keep) {
  bool p = false;
  for (u32 i = 0; i < 512; ++i)
    for (u32 b = 0; b < 8; ++b)
      if (keep(i, b) && (d[i] >> b & 1)) p = !p;
  return p;
}

// The SmartMedia layout from the definitions of the line and column parities.
Bytes3 SlowGen3(const std::vector<u8>& d) {
  Bytes3 out{};
  for (u32 k = 0; k < 9; ++k) {
    const bool clear = SlowParity(d, [k](u32 i, u32) { return (i >> k & 1) == 0; });
    const bool set = SlowParity(d, [k](u32 i, u32) { return (i >> k & 1) == 1; });
    const u32 byte = k < 4 ? 0 : k < 8 ? 1 : 2;
    const u32 bit = 2 * (k % 4);
    out[byte] = static_cast<u8>(out[byte] | clear << bit | set << (bit + 1));
  }
  const std::array<u8, 6> columns = {0x55, 0xAA, 0x33, 0xCC, 0x0F, 0xF0};
  for (u32 c = 0; c < 6; ++c) {
    const bool p = SlowParity(d, [&](u32, u32 b) { return (columns[c] >> b & 1) != 0; });
    out[2] = static_cast<u8>(out[2] | p << (2 + c));
  }
  return out;
}

}  // namespace

TEST(EccGen, HammingCheckValues) {
  struct Case {
    const char* what;
    std::vector<u8> data;
    Bytes3 plain, inverted, make512;
  };
  const std::vector<Case> cases = {
      {"zeros", std::vector<u8>(512, 0), {0, 0, 0}, {0xFF, 0xFF, 0xFF}, {0, 0, 0}},
      {"erased", std::vector<u8>(512, 0xFF), {0, 0, 0}, {0xFF, 0xFF, 0xFF}, {0, 0, 0}},
      {"0x01 at 0", OneByte(0, 0x01), {0x55, 0x55, 0x55}, {0xAA, 0xAA, 0xAA}, {0x5A, 0x55, 0x55}},
      {"0x01 at 1", OneByte(1, 0x01), {0x56, 0x55, 0x55}, {0xA9, 0xAA, 0xAA}, {0x59, 0x55, 0x55}},
      {"0x01 at 256", OneByte(256, 0x01), {0x55, 0x55, 0x56}, {0xAA, 0xAA, 0xA9}, {0x5A, 0x55, 0x56}},
      {"0x80 at 0", OneByte(0, 0x80), {0x55, 0x55, 0xA9}, {0xAA, 0xAA, 0x56}, {0x5A, 0x55, 0xA9}},
      {"0x01 at 511", OneByte(511, 0x01), {0xAA, 0xAA, 0x56}, {0x55, 0x55, 0xA9}, {0xA5, 0xAA, 0x56}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Gen3(c.data, false), c.plain);
    EXPECT_EQ(Gen3(c.data, true), c.inverted);
    EXPECT_EQ(Make512(c.data), c.make512);
    Bytes3 s{};
    std::vector<u8> copy = c.data;
    ecc_gen[0] = 0x12;
    EccGen_S(copy.data(), s.data());
    EXPECT_EQ(s, c.inverted);
    EXPECT_EQ(ecc_gen[0], 0x12);  // EccGen_S leaves the shared result alone
  }
}

TEST(EccGen, HammingMatchesTheParityDefinitionsOnRandomData) {
  std::mt19937 rng(5);
  for (int n = 0; n < 20; ++n) {
    std::vector<u8> d(512);
    for (auto& b : d) b = static_cast<u8>(rng());
    const Bytes3 slow = SlowGen3(d);
    EXPECT_EQ(Gen3(d, false), slow);
    const Bytes3 m = Make512(d);
    // make_ecc_512 exchanges bits 0/1 and 2/3 of byte 0.
    const u8 b0 = slow[0];
    const u8 swapped = static_cast<u8>((b0 & 0xF0) | (b0 & 0x5) << 1 | (b0 & 0xA) >> 1);
    EXPECT_EQ(m, (Bytes3{swapped, slow[1], slow[2]}));
  }
}

TEST(EccGen, YaffsTableAndStreams) {
  EXPECT_EQ(yaffs_col_parity_table[0x00], 0x00);
  EXPECT_EQ(yaffs_col_parity_table[0x01], 0x55);  // bits 6, 4, 2 and 0
  EXPECT_EQ(yaffs_col_parity_table[0x80], 0xA9);  // bits 7, 5, 3 and 0
  EXPECT_EQ(yaffs_col_parity_table[0xFF], 0x00);
  EXPECT_EQ(yaffs_col_parity_table[0x03], 0x0C);  // bits 3 and 2

  const std::vector<u8> zero(256, 0);
  u8 out[16];
  yaffs_ECCCalculate(zero.data(), zero.data(), out);
  const u8 expect[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                         0,    0,    0,    0,    0,    0,    0xFF, 0xFF};
  EXPECT_EQ(std::vector<u8>(out, out + 16), std::vector<u8>(expect, expect + 16));

  // One set bit in stream 1 at index 0: lpp = 255, col = table[1].
  std::vector<u8> one = zero;
  one[0] = 0x01;
  yaffs_ECCCalculate(one.data(), zero.data(), out);
  EXPECT_EQ(out[8], 0xAA);   // lppA bits 4..1
  EXPECT_EQ(out[9], 0xAA);   // lppA.0, colA 6, 4, 2
  EXPECT_EQ(out[10], 0x00);  // lpA 0, colA 7, 5 clear
  EXPECT_EQ(out[11], 0x2A);  // colA.3 clear, lppA 7..5
  EXPECT_EQ(out[12], 0x00);
  EXPECT_EQ(out[13], 0x00);

  // Word memory bytes 0x01 0x00: w = 1, bit 0 is even.
  std::vector<u8> words(512, 0);
  words[0] = 0x01;
  words[3] = 0x80;  // word 1 = 0x8000: bit 15 is odd, bit 7 of odd[1]
  u8 odd[256], even[256];
  EXPECT_EQ(stream_split(reinterpret_cast<const u16*>(words.data()), odd, even), 0);
  EXPECT_EQ(even[0], 0x01);
  EXPECT_EQ(odd[0], 0x00);
  EXPECT_EQ(odd[1], 0x80);
  EXPECT_EQ(even[1], 0x00);

  u8 imi[16], ref[16];
  EccGen_IMI6B(reinterpret_cast<const u16*>(words.data()), imi);
  yaffs_ECCCalculate(odd, even, ref);
  EXPECT_EQ(std::vector<u8>(imi, imi + 16), std::vector<u8>(ref, ref + 16));
}
