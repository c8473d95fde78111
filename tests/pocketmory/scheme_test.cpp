// "Samsung PocketMory Filesystem" through the scheme driver: the spare code's check value, the
// status page of 128-page blocks, refused layouts, a reserve or pair area that runs short, and
// replacements in the second bank.
#include <gtest/gtest.h>

#include <vector>

#include "PocketmorySupport.h"
#include "bbm/ByteOrder.h"
#include "support/HostChecks.h"
#include "support/SchemeDriver.h"

namespace {

using pmtest::Cxt;
constexpr u32 kNone = 0xFFFFFFFF;

// 32 blocks per bank: status 0, TOC 1, pairs 2..7, partition 4 8..13, candidates 16..19,
// reserve 20..23, partition 7 24..29.
pmtest::Layout SmallLayout() {
  return {{{0, 0, 1}, {1, 2, 1}, {2, 7, 4}, {8, 15, 6}, {16, 19, 1}, {20, 23, 4}, {24, 31, 6}}};
}

schemetest::Geometry LargePage(u32 blocks, u32 pages) {
  schemetest::Geometry g;
  g.dev_blocks = blocks;
  g.img_blocks = blocks;
  g.pages_per_block = pages;
  g.blk_bad_max = 8;
  g.main_words = 2048;
  g.spare_words = 64;
  return g;
}

Cxt& Scheme(schemetest::SchemeDriver& drv) { return *static_cast<Cxt*>(drv.mgr()); }

TEST(PocketmoryCode, ErasedSectorCheckValue) {
  const std::vector<u8> ones(512, 0xFF);
  u8 parity[7] = {};
  Cxt::enc_reg(512, ones.data(), parity);
  EXPECT_EQ(std::vector<u8>(parity, parity + 7),
            (std::vector<u8>{0xD7, 0xEC, 0x33, 0xC6, 0x69, 0x53, 0x80}));
  // The byte step is the parity of a one-byte message.
  u8 step[7] = {}, one[7] = {};
  const u8 fb = 0xA7;
  Cxt::enc_mult(fb, step);
  Cxt::enc_reg(1, &fb, one);
  EXPECT_EQ(std::vector<u8>(step, step + 7), std::vector<u8>(one, one + 7));
  EXPECT_EQ(step[6] & 0x07, 0);
}

TEST(PocketmoryScheme, StatusPageOf128PageBlocksCarriesTheCandidateFlags) {
  schemetest::SchemeDriver drv(pmtest::kScheme, LargePage(32, 128));
  pmtest::SetLayout(drv.host(), SmallLayout());
  drv.SetBadBlocks(0, {16});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  drv.Program();
  EXPECT_TRUE(drv.Problems().empty());
  for (u32 d = 0; d < 2; ++d) {
    SCOPED_TRACE(d);
    std::vector<u8> main(2048, 0xFF);
    main[0] = d == 0 ? 1 : 0;
    main[1] = main[2] = main[3] = 0;
    std::vector<u8> want = main;
    const std::vector<u8> spare = pmtest::SpareOf(main, false);
    want.insert(want.end(), spare.begin(), spare.end());
    ASSERT_NE(drv.Page(d, 0, 126), nullptr);
    EXPECT_EQ(*drv.Page(d, 0, 126), want);
    // Candidate 0 bad: candidate 1 holds the context, coded 0; else candidate 0, coded 3.
    const u32 at = d == 0 ? 17 : 16;
    ASSERT_NE(drv.Page(d, at, 0), nullptr);
    const std::vector<u8>& cxt = *drv.Page(d, at, 0);
    EXPECT_EQ(cxt[140], d == 0 ? 0 : 3);
    EXPECT_EQ(cxt[2008], d == 0 ? 1 : 0);
    EXPECT_EQ(drv.LogicalAt(d, 0), 0u);
  }
}

TEST(PocketmoryScheme, RefusesLayoutsItCannotHold) {
  struct Case {
    const char* what;
    u32 blocks;
    u32 main_words;
    pmtest::Layout layout;
    u32 option1;
    const char* text;
  };
  pmtest::Layout late_end = SmallLayout();
  late_end[6].end = 100;
  pmtest::Layout wide5 = SmallLayout();
  wide5[4] = {15, 23, 1};
  wide5[3].length = 6;
  wide5[5] = {24, 27, 2};
  wide5[6] = {28, 31, 2};
  pmtest::Layout overlap = SmallLayout();
  overlap[2].length = 7;
  pmtest::Layout big_reserve = SmallLayout();
  big_reserve[6] = {900, 1000, 10};
  const Case cases[] = {
      {"end past the device", 64, 2048, late_end, 0, "Partition End Address exceeds device size."},
      {"partition 5 over 8 blocks", 64, 2048, wide5, 0, "Partition 5 spans more than 8 blocks."},
      {"overlap", 64, 2048, overlap, 0, "Partitions overlap or are out of order."},
      {"reserve over the table", 1024, 2048, big_reserve, 0,
       "VFS reserved area exceeds the 800-entry replacement table."},
      {"bank past its part", 32, 2048, SmallLayout(), 1u << 24,
       "Bank image exceeds its part of the device."},
      {"main area under the context", 64, 512, SmallLayout(), 0,
       "Page main area is too small for the VFL context."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    schemetest::Geometry g = LargePage(c.blocks, 8);
    g.img_blocks = 32;
    g.main_words = c.main_words;
    g.spare_words = c.main_words / 32;
    schemetest::SchemeDriver drv(pmtest::kScheme, g);
    pmtest::SetLayout(drv.host(), c.layout, c.option1);
    const HostError e = hostcheck::Raised([&] { drv.SetUp(); });
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.Text(), c.text);
  }
}

TEST(PocketmoryScheme, ShortReserveOrPairsFailTheSocketAndLeaveBlocksWithoutABlock) {
  schemetest::SchemeDriver drv(pmtest::kScheme, LargePage(32, 8));
  pmtest::SetLayout(drv.host(), SmallLayout());
  // DUT 0: three bad reserve blocks, two bad partition-4 blocks; DUT 1: pairs 2-3 and 4-5 bad.
  drv.SetBadBlocks(0, {9, 10, 20, 21, 22});
  drv.SetBadBlocks(1, {2, 5});
  drv.SetUp();
  drv.PowerUp();
  EXPECT_TRUE(hostcheck::Logged(drv.host(), "Not enough blocks in VFS reserved area on DUT4 \n"));
  EXPECT_TRUE(hostcheck::Logged(drv.host(), "Not enough good block pairs on DUT3 \n"));
  Cxt& s = Scheme(drv);
  // The one good reserve block takes the first bad block; a bad reserve block replaces nothing.
  EXPECT_EQ(s.m_pdwBlockMap[0][9], 23u);
  EXPECT_EQ(s.m_pdwBlockMap[0][10], kNone);
  const u8* table = s.Context(0, 0) + Cxt::kCxtTable;
  EXPECT_EQ(bbm::bytes::GetLe16(table), 0xFFFFu);
  EXPECT_EQ(bbm::bytes::GetLe16(table + 6), 9u);
  // Pairs 6-7 take logical 2 and 3; 4 and 5 have no block.
  EXPECT_EQ(s.m_pdwBlockMap[1][2], 6u);
  EXPECT_EQ(s.m_pdwBlockMap[1][3], 7u);
  EXPECT_EQ(s.m_pdwBlockMap[1][4], kNone);
  EXPECT_EQ(s.m_pdwBlockMap[1][5], kNone);
  u8 failed = 0;
  for (const auto& r : drv.host().FailReports()) failed |= r.dut_mask;
  EXPECT_EQ(failed, 0x3);
}

TEST(PocketmoryScheme, SecondBankReplacesFromItsOwnReserve) {
  // Two banks of 32 blocks on a chip of half the device: the upper bank's block 41 (its
  // partition-4 block 9) is bad.
  schemetest::SchemeDriver drv(pmtest::kScheme, LargePage(64, 8));
  pmtest::SetLayout(drv.host(), SmallLayout(), 1u << 28);
  drv.SetBadBlocks(0, {41, 56});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  drv.Program();
  EXPECT_TRUE(drv.Problems().empty());
  Cxt& s = Scheme(drv);
  ASSERT_EQ(s.m_dwTotBankNum, 2u);
  EXPECT_EQ(drv.Phys(41)[0], 52u);
  EXPECT_EQ(drv.LogicalAt(0, 52), 41u);
  // Bank 1's partition-7 block 24 (56) takes the next slot.
  EXPECT_EQ(drv.Phys(56)[0], 53u);
  EXPECT_EQ(drv.LogicalAt(0, 53), 56u);
  // The reserve's own image blocks are not programmed; bank 0 is untouched.
  for (u32 l : {20u, 21u, 52u, 54u}) EXPECT_FALSE(drv.Programmed(l)) << l;
  EXPECT_EQ(drv.Phys(9)[0], 9u);
  const u8* c = s.Context(0, 1);
  EXPECT_EQ(bbm::bytes::GetLe32(c), 1u);
  EXPECT_EQ(bbm::bytes::GetLe16(c + Cxt::kCxtTable), 9u);
  EXPECT_EQ(bbm::bytes::GetLe16(c + Cxt::kCxtTable + 2), 24u);
  EXPECT_EQ(bbm::bytes::GetLe16(s.Context(0, 0) + Cxt::kCxtTable), 0u);
}

}  // namespace
