// "Motorola NAND" through the scheme driver: the layout of a 1024-block device, replacements and
// table blocks per bad-block case, the table pages with their codes and tags, the x16 forms, the
// mark table, and the refused set-ups.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "RtableSupport.h"
#include "schemes/reserve_fs/BBMgr_Motorola_NAND.h"
#include "support/SchemeDriver.h"

namespace {

using rtabletest::Bytes;
using rtabletest::Device;
using rtabletest::Motorola3;
using schemetest::Geometry;
using schemetest::SchemeDriver;

constexpr u32 kScheme = 0xAE;
constexpr u32 kNone = 0xFFFFFFFF;

BBMgr_Motorola_NAND& Mgr(SchemeDriver& drv) { return *static_cast<BBMgr_Motorola_NAND*>(drv.mgr()); }

using schemetest::Translate;

// The page DUT d receives for (block, page) of a table block, as bytes.
std::vector<u8> TablePage(SchemeDriver& drv, u32 block, u32 page, u32 d) {
  BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
  u8* data[4] = {};
  ImagePageInfo w{};
  drv.mgr()->PageDataGet(block, page, mode, data, w);
  EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
  const u32 n = drv.geometry().PageBytes();
  return std::vector<u8>(data[d], data[d] + n);
}

TEST(Motorola, LayoutOfA1024BlockDevice) {
  SchemeDriver drv(kScheme, Device());
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  BBMgr_Motorola_NAND& m = Mgr(drv);
  EXPECT_EQ(m.TableEnd(), 1004u);
  EXPECT_EQ(m.ReserveStart(), 999u);
  EXPECT_EQ(m.NumBlocksProgGet(), 1004u);
  EXPECT_EQ(m.m_nBBTPages, 1u);
  EXPECT_EQ(m.BBMPages(), 2u);
  for (u32 l = 0; l < 5; ++l) EXPECT_EQ(Translate(drv, 999 + l)[0], 1023 - l) << l;
  EXPECT_EQ(Translate(drv, 998)[2], 998u);
  sim::Host& h = drv.host();
  for (u32 b = 999; b < 1004; ++b) EXPECT_TRUE(h.BlockFlagGet(BLKFLAG_PROGRAM, b)) << b;
  for (u32 b = 1004; b < 1024; ++b) {
    EXPECT_TRUE(h.BlockFlagGet(BLKFLAG_ERASE, b)) << b;
    EXPECT_FALSE(h.BlockFlagGet(BLKFLAG_PROGRAM, b)) << b;
  }
}

struct BadCase {
  const char* name;
  std::vector<u32> bad;
  std::vector<std::pair<u32, u32>> phys;            // logical -> physical on DUT 1
  std::vector<std::pair<u32, u8>> bbt;              // BBT byte -> value
  std::vector<std::pair<u32, std::vector<u8>>> bbm;  // BBM page 0 byte -> bytes
};

TEST(Motorola, ReplacementsAndTableBlocksPerBadBlockCase) {
  const std::vector<BadCase> cases = {
      {"block 7", {7}, {{7, 999}, {8, 8}, {999, 1023}}, {{1, 0x3F}, {0, 0xFF}}, {{14, {0, 0}}, {16, {0xFF, 0xFF}}}},
      {"block 7 and reserve block 999", {7, 999}, {{7, 1000}}, {{1, 0x3F}, {249, 0x3F}},
       {{14, {1, 0}}, {2 * 999, {0xFF, 0xFF}}}},
      {"two data blocks", {3, 500}, {{3, 999}, {500, 1000}}, {{0, 0x3F}, {125, 0xFC}},
       {{6, {0, 0}}, {1000, {1, 0}}}},
      {"block 1022", {1022}, {{999, 1023}, {1000, 1021}, {1001, 1020}, {1002, 1019}, {1003, 1018}},
       {{255, 0xCF}}, {{2 * 1022, {0xFF, 0xFF}}}},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.name);
    SchemeDriver drv(kScheme, Device());
    drv.SetBadBlocks(1, c.bad);
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    for (auto [l, p] : c.phys) {
      const std::array<u32, 4> got = Translate(drv, l);
      EXPECT_EQ(got[1], p) << l;
      if (l < 999) {
        EXPECT_EQ(got[0], l) << l;
      }
    }
    const std::vector<u8> bbt = TablePage(drv, 1000, 0, 1);
    for (auto [at, v] : c.bbt) EXPECT_EQ(bbt[at], v) << at;
    const std::vector<u8> bbm = TablePage(drv, 1002, 0, 1);
    for (auto& [at, v] : c.bbm) EXPECT_EQ(Bytes(bbm, at, v.size()), v) << at;
    // The other sockets have clean tables.
    EXPECT_EQ(TablePage(drv, 1000, 0, 0)[1], 0xFF);
  }
}

TEST(Motorola, MapPagesRoundUpForEveryEntry) {
  // 1500 blocks: 3000 map bytes need two pages of 2048, plus the extra page.
  Geometry g = Device();
  g.dev_blocks = 1500;
  g.img_blocks = 1500;
  SchemeDriver drv(kScheme, g);
  drv.SetBadBlocks(0, {1200});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  EXPECT_EQ(Mgr(drv).BBMPages(), 3u);
  EXPECT_EQ(Mgr(drv).m_nBBTPages, 1u);
  EXPECT_EQ(Mgr(drv).ReserveStart(), 1475u);
  EXPECT_EQ(Bytes(TablePage(drv, 1478, 1, 0), 2 * 1200 - 2048, 2), (std::vector<u8>{0, 0}));
  EXPECT_EQ(Bytes(TablePage(drv, 1478, 1, 0), 2048 + 40, 3),
            Motorola3(TablePage(drv, 1478, 1, 0).data(), 1));
  EXPECT_EQ(TablePage(drv, 1478, 2, 0)[0], 0xFF);
  EXPECT_EQ(Translate(drv, 1200)[0], 1475u);
}

TEST(Motorola, TablePagesCarryCodesTagsAndTheBlankPage) {
  SchemeDriver drv(kScheme, Device());
  drv.SetBadBlocks(2, {3, 7, 620});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  const char* tags[5] = {"fN0i", "bB0t", "t1Bb", "bB0m", "m1Bb"};
  for (u32 k = 0; k < 5; ++k) {
    SCOPED_TRACE(tags[k]);
    const std::vector<u8> p = TablePage(drv, 999 + k, 0, 2);
    EXPECT_EQ(std::string(p.end() - 4, p.end()), tags[k]);
    EXPECT_EQ(p[2049], 0x00);
    for (u32 s = 0; s < 4; ++s) EXPECT_EQ(Bytes(p, 2048 + 40 + 3 * s, 3), Motorola3(&p[512 * s], 1)) << s;
    for (u32 i : {0u, 2u, 39u, 52u, 59u}) EXPECT_EQ(p[2048 + i], 0xFF) << i;
  }
  // BBT pages: the bad blocks' two bits cleared, nothing else.
  std::vector<u8> bbt(2048, 0xFF);
  bbt[0] = 0x3F;
  bbt[1] = 0x3F;
  bbt[155] = 0xFC;
  EXPECT_EQ(Bytes(TablePage(drv, 1000, 0, 2), 0, 2048), bbt);
  // The BBM's second page comes from the map (codes, no tag), the pages behind it are blank.
  const std::vector<u8> second = TablePage(drv, 1003, 1, 2);
  EXPECT_EQ(Bytes(second, 0, 2048), std::vector<u8>(2048, 0xFF));
  EXPECT_EQ(Bytes(second, 2048 + 40, 3), (std::vector<u8>{0, 0, 0}));
  EXPECT_EQ(second[2049], 0xFF);
  EXPECT_EQ(Bytes(second, 2108, 4), std::vector<u8>(4, 0xFF));
  EXPECT_EQ(TablePage(drv, 1003, 2, 2), std::vector<u8>(2112, 0xFF));
  EXPECT_EQ(TablePage(drv, 1000, 1, 2), std::vector<u8>(2112, 0xFF));
}

TEST(Motorola, HammingCodeOfBothWordSizes) {
  std::vector<u8> s(512, 0x00);
  s[0] = 0x01;
  u8 e[3];
  BBMgr_Motorola_NAND::ECC_Hamming_3BYTE(s.data(), e, 1);
  EXPECT_EQ(std::vector<u8>(e, e + 3), (std::vector<u8>{0xFF, 0x00, 0x0F}));
  BBMgr_Motorola_NAND::ECC_Hamming_3BYTE(s.data(), e, 2);
  EXPECT_EQ(std::vector<u8>(e, e + 3), (std::vector<u8>{0xF7, 0x08, 0x0F}));
  for (u32 seed = 1; seed < 6; ++seed) {
    for (u32 i = 0; i < 512; ++i) s[i] = static_cast<u8>(i * seed * 37 + (i >> 3) * seed);
    for (u32 ws : {1u, 2u}) {
      BBMgr_Motorola_NAND::ECC_Hamming_3BYTE(s.data(), e, ws);
      EXPECT_EQ(std::vector<u8>(e, e + 3), Motorola3(s.data(), ws)) << seed << " " << ws;
    }
  }
  std::fill(s.begin(), s.end(), 0xFF);
  BBMgr_Motorola_NAND::ECC_Hamming_3BYTE(s.data(), e, 2);
  EXPECT_EQ(std::vector<u8>(e, e + 3), (std::vector<u8>{0, 0, 0}));
}

TEST(Motorola, SixteenBitTablesAreBusWords) {
  SchemeDriver drv(kScheme, Device(16));
  drv.SetBadBlocks(0, {5, 9});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  const std::vector<u8> bbt = TablePage(drv, 1000, 0, 0);
  // Word 0 holds blocks 0-7 (block 5: bits 10-11, the high byte), word 1 blocks 8-15.
  EXPECT_EQ(Bytes(bbt, 0, 4), (std::vector<u8>{0xF3, 0xFF, 0xFF, 0xF3}));
  const std::vector<u8> bbm = TablePage(drv, 1002, 0, 0);
  EXPECT_EQ(Bytes(bbm, 10, 2), (std::vector<u8>{0x00, 0x00}));
  EXPECT_EQ(Bytes(bbm, 18, 2), (std::vector<u8>{0x00, 0x01}));
  for (u32 q = 0; q < 2; ++q) {
    const std::vector<u8> a = Motorola3(&bbm[1024 * q], 2), b = Motorola3(&bbm[1024 * q + 512], 2);
    EXPECT_EQ(Bytes(bbm, 2048 + 40 + 6 * q, 6), (std::vector<u8>{a[1], a[0], b[0], a[2], b[2], b[1]}));
  }
  EXPECT_EQ(std::string(bbm.end() - 4, bbm.end()), "bB0m");
  EXPECT_EQ(Translate(drv, 5)[0], 999u);
  EXPECT_EQ(Translate(drv, 9)[0], 1000u);
}

TEST(Motorola, MarkTableFromTheJobsParameters) {
  {
    SchemeDriver drv(kScheme, Device());
    drv.SetUp();
    const u16* t = drv.mgr()->GetSpecialBBmark();
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(drv.mgr()->HasSpecialBBmark());
    EXPECT_EQ(t[0], 3);
    EXPECT_EQ(t[5], 0);
    EXPECT_EQ(t[63], 15);
  }
  SchemeDriver drv(kScheme, Device(16));
  drv.host().SetValue("Special BB Mark Valid", 1);
  drv.host().SetValue("Bad Block Marker Offset", 5);
  drv.host().SetValue("Bad Block Mark Masks", 1);
  drv.SetUp();
  const u16* t = drv.mgr()->GetSpecialBBmark();
  ASSERT_NE(t, nullptr);
  for (u32 i = 0; i < 64; ++i) EXPECT_EQ(t[i], i == 0 || i == 5 ? 3 : i == 63 ? 15 : 0) << i;
}

TEST(Motorola, SmallerImageEndsAtTAndItsTablesStayBelowIt) {
  Geometry g = Device();
  g.img_blocks = 100;
  SchemeDriver drv(kScheme, g);
  drv.SetBadBlocks(0, {4});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  EXPECT_EQ(drv.mgr()->NumBlocksProgGet(), 80u);
  EXPECT_EQ(Translate(drv, 4)[0], 999u);
  EXPECT_EQ(Translate(drv, 75)[0], 1023u);
  EXPECT_EQ(Translate(drv, 79)[0], 1019u);
  EXPECT_EQ(Translate(drv, 80), (std::array<u32, 4>{kNone, kNone, kNone, kNone}));
  EXPECT_TRUE(drv.host().BlockFlagGet(BLKFLAG_PROGRAM, 75));
}

TEST(Motorola, ReplacementsThatReachTheTableBlocksFailTheSocket) {
  SchemeDriver drv(kScheme, Device());
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  // A list no scan can give (capacity 21): block 1 and reserve blocks 999-1018; the five good
  // reserve blocks left are the table blocks.
  BBMgr_Motorola_NAND& m = Mgr(drv);
  m.m_bad_blk_table[3][0].dwBadBlk = 1;
  for (u32 i = 1; i < 21; ++i) m.m_bad_blk_table[3][i].dwBadBlk = 998 + i;
  m.m_bad_blk_cnt[3] = 21;
  EXPECT_EQ(m.MapTableGenerate(), 0);
  EXPECT_TRUE(rtabletest::Logged(drv.host(),
                                 "Replacement blocks reach the table blocks on Skt1: 21 bad blocks"));
  ASSERT_EQ(drv.host().FailReports().size(), 1u);
  EXPECT_EQ(drv.host().FailReports()[0].dut_mask, 0x8);
  EXPECT_EQ(m.m_bad_blk_table[3][0].dwReDirectBlk, kNone);
  EXPECT_EQ(Translate(drv, 1)[3], kNone);
}

TEST(Motorola, RefusedSetUps) {
  struct Refusal {
    const char* name;
    Geometry g;
    const char* text;
    bool at_power_up;
  };
  Geometry small;
  small.dev_blocks = 256;
  small.img_blocks = 256;
  small.blk_bad_max = 4;
  Geometry large = Device();
  large.img_blocks = 1025;
  Geometry tiny = Device();
  tiny.img_blocks = 24;
  Geometry huge = Device();
  huge.dev_blocks = 16384;
  huge.img_blocks = 100;
  const std::vector<Refusal> cases = {
      {"512 + 16 pages", small, "Spare area too small for the table codes from spare byte 40 and the tag", false},
      {"image beyond the device", large, "Image blks exceed device blks", false},
      {"image without room for the tables", tiny, "Image blks too few for the five table blocks below the reserve", false},
      {"16384 blocks", huge, "BBM table is larger than one block", true},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    SchemeDriver drv(kScheme, c.g);
    const HostError e = rtabletest::Raised([&] {
      drv.SetUp();
      if (c.at_power_up) drv.PowerUp();
    });
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.File(), "BBMgr_Motorola_NAND");
    EXPECT_EQ(e.Text(), c.text);
  }
}

}  // namespace
