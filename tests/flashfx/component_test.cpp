// The FlashFX 3.0 BMP page and the FlashFX Hamming code.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "schemes/reserve_fs/FlashFXBMP.h"
#include "tests/flashfx/FlashFXSupport.h"

namespace {

// The FlashFX code as a byte-table walk: column parities and byte parity per byte value, the
// index sums of the odd bytes, then the spread into the word.
u32 ReferenceDclEcc(const std::vector<u8>& data) {
  auto parity = [](u32 v) { return static_cast<u32>(__builtin_parity(v)); };
  u32 a = 0xFFFFFFFF, b = 0xFFFFFFFF, c = 0xFF;
  for (u32 i = 0; i < data.size(); ++i) {
    const u32 v = data[i];
    const u32 t = parity(v & 0x55) | parity(v & 0xAA) << 1 | parity(v & 0x33) << 2 |
                  parity(v & 0xCC) << 3 | parity(v & 0x0F) << 4 | parity(v & 0xF0) << 5 |
                  parity(v) << 6;
    c ^= t;
    if (t & 0x40) {
      a ^= i;
      b ^= ~i;
    }
  }
  u32 word = c & 0x3F;
  for (u32 k = 0; k <= 12; ++k) word |= (b >> k & 1) << (6 + 2 * k) | (a >> k & 1) << (7 + 2 * k);
  return word;
}

TEST(FlashFXEcc, AgreesWithTheByteTableWalk) {
  std::mt19937 rng(49);
  for (u32 n : {1u, 7u, 256u, 512u, 1000u, 8192u}) {
    for (int round = 0; round < 8; ++round) {
      std::vector<u8> data(n);
      for (u8& v : data) v = static_cast<u8>(rng());
      ASSERT_EQ(FlashFXBMP::DclEccGenerate(data.data(), n), ReferenceDclEcc(data)) << n;
    }
  }
  for (u8 fill : {0x00, 0xFF}) {
    const std::vector<u8> flat(512, fill);
    EXPECT_EQ(FlashFXBMP::DclEccGenerate(flat.data(), 512), 0xFFFFFFFFu);
    u8 code[3];
    FlashFXBMP::DclEcc3(flat.data(), code);
    EXPECT_EQ(std::vector<u8>(code, code + 3), (std::vector<u8>{0xFF, 0xFF, 0xFF}));
  }
}

TEST(FlashFXEcc, ThreeBytePacking) {
  struct Case {
    u32 index;
    u8 value;
    std::vector<u8> code;
  };
  // One odd byte at index i: LO = ~i, LE = i; byte 0x01 has CP0, CP2 and CP4 set.
  const std::vector<Case> cases = {
      {0, 0x01, {0xAA, 0xAA, 0xAB}},
      {0x0F, 0x01, {0xAA, 0x55, 0xAB}},
      {0xF0, 0x80, {0x55, 0xAA, 0x57}},  // 0x80: CP1, CP3, CP5
      {511, 0x01, {0x55, 0x55, 0xAB}},
      {255, 0x01, {0x55, 0x55, 0xAB}},  // bit 8 of the index is not represented
      {3, 0x03, {0xFF, 0xFF, 0xF3}},    // even byte: line parities unchanged; CP0, CP1
  };
  for (const Case& c : cases) {
    std::vector<u8> data(512, 0x00);
    data[c.index] = c.value;
    u8 code[3];
    FlashFXBMP::DclEcc3(data.data(), code);
    EXPECT_EQ(std::vector<u8>(code, code + 3), c.code) << c.index;
  }
}

TEST(FlashFXBmp, ParityAndBlockSizeCode) {
  struct P32 {
    u32 value;
    int mode, bit;
    u32 want;
  };
  for (const P32& p : std::vector<P32>{{1000, 1, 31, 0x800003E8},
                                       {17, 1, 15, 0x8011},
                                       {0x4000, 1, 15, 0x4000},
                                       {0x80000001, 1, 31, 0x00000001},
                                       {0x3, 0, 31, 0x3},
                                       {0x1, 2, 31, 0x80000001},
                                       {0x10000, 1, 15, 0x10000}}) {
    u32 v = p.value;
    EXPECT_TRUE(FlashFXBMP::InsertParity(v, p.mode, p.bit));
    EXPECT_EQ(v, p.want) << p.value;
  }
  u16 rba = 24;
  EXPECT_TRUE(FlashFXBMP::InsertParity(rba, 1, 15));
  EXPECT_EQ(rba, 0x8018);
  u32 v32 = 5;
  u16 v16 = 5;
  EXPECT_FALSE(FlashFXBMP::InsertParity(v32, 1, 32));
  EXPECT_FALSE(FlashFXBMP::InsertParity(v32, 1, -1));
  EXPECT_FALSE(FlashFXBMP::InsertParity(v16, 1, 16));
  EXPECT_EQ(v32, 5u);
  EXPECT_EQ(v16, 5);

  for (const auto& [bytes, code] : std::vector<std::pair<u32, u32>>{{32768, 15},
                                                                     {65536, 16},
                                                                     {131072, 17},
                                                                     {2097152, 21},
                                                                     {16384, 16384},
                                                                     {98304, 98304},
                                                                     {4194304, 4194304}})
    EXPECT_EQ(FlashFXBMP::BlockSizeCode(bytes), code) << bytes;
}

TEST(FlashFXBmp, PageOnBothBusWidths) {
  std::vector<u32> map(504, FlashFXBMP::FREE);
  map[0] = FlashFXBMP::BAD;
  map[1] = map[2] = FlashFXBMP::MAP;
  map[3] = 5 | FlashFXBMP::REPLACES;
  const FlashFXBMP::Fields f{1000, 17, 24, 2048, 2112, 1};
  std::vector<u8> page(2112, 0x00);
  FlashFXBMP::BuildPage(page.data(), f, 1, map.data(), 504);
  const std::vector<u8> header = {0xDB, 0xC0, 0x95, 0x77, 0x7A, 0x5C, 0xF7, 0x2C,  // signature
                                  0xE8, 0x03, 0x00, 0x80, 0x11, 0x80, 0xFF, 0xFF,  // copy 1
                                  0xE8, 0x03, 0x00, 0x80, 0x11, 0x80, 0x00, 0x08,  //
                                  0xFF, 0xFF, 0x18, 0x80, 0x18, 0x80, 0xFF, 0xFF,  //
                                  0xFE, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F,  // map
                                  0xFF, 0xFF, 0xFF, 0x7F, 0x05, 0x00, 0x00, 0x80};
  EXPECT_EQ(ffxtest::Slice(page.data(), 0, header.size()), header);
  for (u32 i = 48; i < 2112; ++i) ASSERT_EQ(page[i], 0xFF) << i;

  std::vector<u8> wide(2112, 0x00);
  FlashFXBMP::Fields f16 = f;
  f16.word_bytes = 2;
  FlashFXBMP::BuildPage(wide.data(), f16, 1, map.data(), 504);
  EXPECT_EQ(ffxtest::Slice(wide.data(), 0, 8),
            (std::vector<u8>{0xC0, 0xDB, 0x77, 0x95, 0x5C, 0x7A, 0x2C, 0xF7}));
  EXPECT_EQ(ffxtest::Logical(wide.data(), 2112, true), page);
}

}  // namespace
