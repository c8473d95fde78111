// "MTK_MTD_MP" (0xD6) on the scheme driver: map blocks and sector entries by bad-block case, the
// map blocks of a short image, the two sectors, the reserve left unselected, and refused set-ups.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "HiffsSupport.h"
#include "schemes/reserve_fs/BBMgr_TD_HIFFS.h"
#include "support/HostChecks.h"
#include "support/SchemeDriver.h"

namespace {

using hiffstest::Bytes;
using hiffstest::Entries;
using hiffstest::kTD;
using hiffstest::PageData;
using hiffstest::TdMapPage;
using hiffstest::Translate;
using schemetest::SchemeDriver;

constexpr u32 kFF = 0x00FFFFFF, kMap = 0x00FFFFFC, kBad = 0x00FFFFF9;

BBMgr_TD_HIFFS* Td(SchemeDriver& drv) { return static_cast<BBMgr_TD_HIFFS*>(drv.mgr()); }

TEST(TdHiffs, MapBlocksEntriesAndReplacementsByBadBlocks) {
  struct Case {
    std::vector<u32> bad;
    u32 map1, map2;                  // physical map blocks 1 (sequence 0) and 2 (sequence 1)
    std::map<u32, u32> entries;      // reserve index -> entry, beside the free ones
    std::map<u32, u32> replaced;     // bad user block -> its replacement
  };
  const Case cases[] = {
      {{}, 1003, 1002, {{0, kMap}, {1, kMap}}, {}},
      // The first reserve block bad: the map blocks move up.
      {{1002}, 1004, 1003, {{0, kBad}, {1, kMap}, {2, kMap}}, {}},
      // The top block bad: 7 takes the next one down.
      {{7, 1023}, 1003, 1002, {{0, kMap}, {1, kMap}, {20, 7}, {21, kBad}}, {{7, 1022}}},
      // Replacements go down in list order, each past the bad blocks below the last.
      {{3, 4, 500, 1021, 1022}, 1003, 1002,
       {{0, kMap}, {1, kMap}, {21, 3}, {18, 4}, {17, 500}, {19, kBad}, {20, kBad}},
       {{3, 1023}, {4, 1020}, {500, 1019}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bad));
    SchemeDriver drv(kTD, hiffstest::Device());
    drv.SetBadBlocks(1, c.bad);
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    EXPECT_EQ(Td(drv)->m_RBAStart, 1002u);
    EXPECT_EQ(Td(drv)->m_MapLogBlk_1, 1003u);
    EXPECT_EQ(Td(drv)->m_MapLogBlk_2, 1002u);
    EXPECT_EQ(Translate(drv, 1003), (std::array<u32, 4>{1003, c.map1, 1003, 1003}));
    EXPECT_EQ(Translate(drv, 1002), (std::array<u32, 4>{1002, c.map2, 1002, 1002}));
    for (const auto& [b, to] : c.replaced) EXPECT_EQ(Translate(drv, b)[1], to) << b;
    EXPECT_EQ(Translate(drv, 8)[1], 8u);

    const std::vector<u32> entries = Entries(22, c.entries);
    BadBlockMgr::DATA_MODE_E mode{};
    const auto one = PageData(drv, 1003, 0, &mode);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
    EXPECT_EQ(one[1], TdMapPage(0, entries));
    EXPECT_EQ(PageData(drv, 1002, 0)[1], TdMapPage(1, entries));
    // A socket without bad blocks has only the map blocks.
    EXPECT_EQ(one[0], TdMapPage(0, Entries(22, {{0, kMap}, {1, kMap}})));
    // The other pages of the map blocks are the image's.
    EXPECT_EQ(PageData(drv, 1003, 1)[1], drv.ImagePage(1003, 1));
  }
}

TEST(TdHiffs, TheTwoSectorsDifferInTheSequenceAndTheSumOnly) {
  SchemeDriver drv(kTD, hiffstest::Device());
  drv.SetBadBlocks(2, {9, 1005});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  const Bytes one = PageData(drv, 1003, 0)[2], two = PageData(drv, 1002, 0)[2];
  ASSERT_EQ(one.size(), 2112u);
  std::vector<size_t> differ;
  for (size_t i = 0; i < one.size(); ++i)
    if (one[i] != two[i]) differ.push_back(i);
  EXPECT_EQ(one[4], 0x00);
  EXPECT_EQ(two[4], 0x01);
  EXPECT_EQ(hiffstest::GetLe(two, 508) - hiffstest::GetLe(one, 508), 1u);
  for (size_t i : differ) EXPECT_TRUE(i == 4 || (i >= 508 && i < 512)) << i;
}

TEST(TdHiffs, ShortImageKeepsTheMapBlocksInTheReserve) {
  schemetest::Geometry g = hiffstest::Device();
  g.img_blocks = 900;
  SchemeDriver drv(kTD, g);
  drv.SetBadBlocks(0, {1002});
  drv.SetUp();
  EXPECT_TRUE(hostcheck::Logged(drv.host(),
                                "The two sectors(#879, #878) of sector table are reserved as 'BBM map "
                                "blocks' and there should be empty in your data file\n"));
  ASSERT_FALSE(drv.PowerUp());
  EXPECT_EQ(drv.mgr()->NumBlocksProgGet(), 900u);
  EXPECT_EQ(Translate(drv, 879), (std::array<u32, 4>{1004, 1003, 1003, 1003}));
  EXPECT_EQ(Translate(drv, 878), (std::array<u32, 4>{1003, 1002, 1002, 1002}));
  EXPECT_EQ(Translate(drv, 880)[0], 880u);
  EXPECT_EQ(PageData(drv, 879, 0)[0], TdMapPage(0, Entries(22, {{0, kBad}, {1, kMap}, {2, kMap}})));
  for (u32 b = 0; b < 900; ++b) EXPECT_TRUE(drv.host().Committed(BLKFLAG_PROGRAM, b)) << b;
}

TEST(TdHiffs, ImageBlocksInTheReserveAreNotSelected) {
  // Logical blocks 1004 .. 1023 would land on the blocks the replacements and a moved map block
  // take.
  SchemeDriver drv(kTD, hiffstest::Device());
  drv.SetBadBlocks(0, {5, 1002});
  drv.SetUp();
  for (u32 b = 0; b < 1024; ++b)
    EXPECT_EQ(drv.host().Committed(BLKFLAG_PROGRAM, b), b < 1004) << b;
  ASSERT_FALSE(drv.PowerUp());
  EXPECT_EQ(Translate(drv, 5)[0], 1023u);
  EXPECT_EQ(Translate(drv, 1003)[0], 1004u);
}

TEST(TdHiffs, LargestMaximumRecordsTheWholeReserve) {
  // 118 bad blocks: 120 reserve blocks, entry 119 the top block.
  SchemeDriver drv(kTD, hiffstest::Device(8, 118));
  drv.SetBadBlocks(3, {10});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  EXPECT_EQ(Td(drv)->m_RBAStart, 904u);
  std::map<u32, u32> set = {{0, kMap}, {1, kMap}, {119, 10}};
  EXPECT_EQ(PageData(drv, 905, 0)[3], TdMapPage(0, Entries(120, set)));
}

TEST(TdHiffs, RefusedSetUps) {
  struct Case {
    std::string what;
    schemetest::Geometry g;
    std::string text;
  };
  schemetest::Geometry short_image = hiffstest::Device();
  short_image.img_blocks = 21;
  schemetest::Geometry small_page = hiffstest::Device();
  small_page.main_words = 256;
  small_page.spare_words = 8;
  const Case cases[] = {
      {"119 bad blocks", hiffstest::Device(8, 119), "Too many bad block allowed"},
      {"120 bad blocks", hiffstest::Device(8, 120), "Too many bad block allowed"},
      {"121 bad blocks", hiffstest::Device(8, 121), "Too many bad block allowed"},
      {"image below the reserve", short_image, "Image blks too few for the BBM map blocks."},
      {"256-byte pages", small_page, "Page too small for the HiFFS map sector."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SchemeDriver drv(kTD, c.g);
    const HostError e = hostcheck::Raised([&] { drv.SetUp(); });
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.File(), "BBMgr_TD_HIFFS");
    EXPECT_EQ(e.Text(), c.text);
    const bool over = c.g.blk_bad_max > 118;
    EXPECT_EQ(hostcheck::Logged(drv.host(),
                                "ERROR: ONLY 120 bad blocks at maximum supported!, but currently "
                                "m_blk_bad_max = #" +
                                    std::to_string(c.g.blk_bad_max) + "\n"),
              over);
  }
}

}  // namespace
