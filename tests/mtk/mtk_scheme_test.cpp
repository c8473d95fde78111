// "MTK File Trans format" through the scheme driver: partitions, the code area skip-mapped from
// block 0, the file-system regions steered by the image's region table, and the generated pages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ProgAPI.h"
#include "tests/mtk/MtkSupport.h"

namespace {

using mtktest::Good;
using mtktest::kNone;
using mtktest::Le16;
using mtktest::Le32;
using mtktest::Part;
using schemetest::SchemeDriver;

// Expected layouts are worked out from each socket's bad blocks and compared with what the scheme
// maps and writes. Partitions and image have to be in place before set-up, and bad blocks before
// power-up, because set-up checks the parameters while power-up reads the region table and builds
// the maps. Wrong parameters and wrong region tables end in a HostError, from set-up and power-up
// respectively; a device with too many bad blocks only gets a fail report. The file system is cut
// into regions of 256 physical blocks, each with a header on its first good block and 12 blocks
// held back, so a region without bad blocks has a capacity of 244. Messages number the sockets
// backwards: index 0 is DUT4 and index 3 is DUT1.
constexpr u32 kMain = 2048, kSpare = 64;

// Code partitions 0-3 (boot), 4-5 (list page), 6-11 (with a block-map table); the file system
// from block 16, 512 blocks (two regions), 30 data blocks: ten in region 0, twenty in region 1.
const std::vector<Part> kParts = {{0, 4, 1, 0}, {4, 2, 1, 0}, {6, 6, 1, 1}, {16, 512, 0, 30}};
// Logical blocks 16 to 45 are file-system data, 46 and 47 the two region headers, and 48 the
// region table, which is read from the image but not programmed.
constexpr u32 F = 16, L = 30, R = 2;
// Region 0 is physical 16-271 and region 1 is 272-527. DUT 0 loses the first two blocks of region
// 0, DUT 3 loses its very last block 271, and DUT 1 is the case without bad blocks.
const std::vector<std::vector<u32>> kBad = {{5, 16, 17, 280}, {}, {3, 300}, {20, 21, 22, 271}};

// One value per data block. Values 0-9 fall below region 0's capacity and 300-319 above it but
// below that of both regions together, which yields the ten and twenty blocks that Place()
// expects.
std::vector<u32> RegionValues() {
  std::vector<u32> v;
  for (u32 i = 0; i < 10; ++i) v.push_back(i);
  for (u32 i = 0; i < 20; ++i) v.push_back(300 + i);
  return v;
}

// header and bad_in_region are indexed by region; header holds physical blocks.
struct Expected {
  std::vector<u32> map;  // by logical block; kNone where not used
  u32 header[2];
  u32 bad_in_region[2];
};

// A second, simple calculation of the layout, kept apart from the scheme's own. For DUT 0, region
// 0 has 18 as its first good block, so the header goes there and logical 16-25 take 19-28; in
// region 1 the header is on 272 and the data run 273-279, then 281-293.
Expected Place(const std::vector<u32>& bad) {
  Expected e;
  // Logical blocks 12-15 and the table block 48 keep kNone, and the tests skip them.
  e.map.assign(600, kNone);
  const std::vector<u32> all = Good(bad, 0, 600);
  for (u32 l = 0; l < 12; ++l) e.map[l] = all[l];
  for (u32 r = 0; r < R; ++r) {
    const std::vector<u32> g = Good(bad, F + 256 * r, F + 256 * (r + 1));
    e.header[r] = g[0];
    e.bad_in_region[r] = 256 - static_cast<u32>(g.size());
    e.map[F + L + r] = g[0];
    // Data blocks 0-9 belong to region 0 and 10-29 to region 1; this split must follow
    // RegionValues().
    const u32 first = r == 0 ? 0 : 10, count = r == 0 ? 10 : 20;
    for (u32 n = 0; n < count; ++n) e.map[F + first + n] = g[1 + n];
  }
  return e;
}

// Set-up and power-up are left to each test, so a test can still change parameters or bad blocks
// first.
class MtkLayout : public ::testing::Test {
 protected:
  MtkLayout() : drv(mtktest::kScheme, mtktest::Geometry600()) {
    mtktest::SetPartitions(drv.host(), kParts);
    drv.SetImage(mtktest::ImageWithTable(drv.geometry(), F + L + R, RegionValues()));
    for (u32 d = 0; d < 4; ++d) drv.SetBadBlocks(d, kBad[d]);
  }
  SchemeDriver drv;
};

TEST_F(MtkLayout, EachSocketPlacesCodeAndFileSystemAroundItsOwnBadBlocks) {
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  drv.Program();
  EXPECT_TRUE(drv.Problems().empty());
  EXPECT_TRUE(drv.host().FailReports().empty());

  // Selection: code partitions and the region headers; the gap before the file system and
  // everything after the headers are left out.
  for (u32 b : {12u, 13u, 15u, 48u, 599u}) EXPECT_FALSE(drv.Programmed(b)) << b;
  for (u32 b : {0u, 11u, 16u, 45u, 46u, 47u}) EXPECT_TRUE(drv.Programmed(b)) << b;

  for (u32 d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    const Expected e = Place(kBad[d]);
    for (u32 l = 0; l < F + L + R; ++l) {
      if (e.map[l] == kNone) continue;
      ASSERT_EQ(drv.Phys(l)[d], e.map[l]) << "logical " << l;
      // The map is checked in the other direction too: the device block must hold the content of
      // the logical block mapped to it.
      if (l != 6) {  // 6 holds the table page
        EXPECT_EQ(drv.LogicalAt(d, e.map[l]), l) << "logical " << l;
      }
    }
  }
}

TEST_F(MtkLayout, GeneratedPagesDescribeEachSocketsLayout) {
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  drv.Program();
  for (u32 d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    const Expected e = Place(kBad[d]);

    // Boot page: eight records, words 1-3 the physical blocks of logical blocks 1-3.
    std::vector<u8> want = drv.ImagePage(0, 0);
    // Records lie 64 bytes apart and hold six little-endian 16-bit words from byte 50. With bad
    // block 3, DUT 2 gets 1, 2, 4 and three zeros, since the first partition has only four blocks.
    for (u32 c = 0; c < 8; ++c)
      for (u32 j = 1; j <= 6; ++j) {
        const u32 v = j < 4 ? e.map[j] : 0;
        want[64 * c + 50 + 2 * (j - 1)] = static_cast<u8>(v);
        want[64 * c + 51 + 2 * (j - 1)] = static_cast<u8>(v >> 8);
      }
    EXPECT_EQ(drv.DevicePage(d, e.map[0], 0), mtktest::WithSpare(want, kMain, 1, kSpare, false, 0));

    // Partition list page: last page of partition 2's start block.
    const std::vector<u8> list = drv.DevicePage(d, e.map[4], 3);
    // Slot j starts at byte 8 * j with a start block, followed by a four-byte tag. Slot 1 is
    // partition 2, and the file system gets no slot, so slot 3 onwards is zero.
    EXPECT_EQ(Le32(list, 8), e.map[4]);
    EXPECT_EQ(Le32(list, 16), e.map[6]);
    EXPECT_EQ(std::string(list.begin() + 20, list.begin() + 24), "ENFB");
    for (u32 j = 3; j <= 10; ++j) EXPECT_EQ(Le32(list, 8 * j), 0u) << j;
    // Three code partitions less the first one.
    EXPECT_EQ(Le16(list, 88), 2u);
    want = drv.ImagePage(4, 3);
    // Partition 2 has no block-map table, so its tag bytes stay as in the image. This must be
    // compared before the copy below overwrites the same bytes of want.
    EXPECT_EQ(std::vector<u8>(list.begin() + 12, list.begin() + 16),
              std::vector<u8>(want.begin() + 12, want.begin() + 16));
    // Bytes 8-89 were looked at field by field above; taking them from the device lets the final
    // comparison cover the rest of the page and the spare area.
    std::copy(list.begin() + 8, list.begin() + 90, want.begin() + 8);
    EXPECT_EQ(list, mtktest::WithSpare(want, kMain, 1, kSpare, false, 0));

    // Block-map table of partition 3: its page 0 lists the blocks after the table block.
    const std::vector<u8> table = drv.DevicePage(d, e.map[6], 0);
    want = drv.ImagePage(6, 0);
    // There are as many entries as the partition has blocks, but they begin one block after the
    // table, so the last one is logical block 12, just past the partition. e.map has kNone there,
    // hence the direct use of Good(). DUT 0 gets 8 to 13.
    for (u32 k = 0; k < 6; ++k) {
      const u32 v = Good(kBad[d], 0, 600)[7 + k];  // block 12 is skip-mapped too
      for (int b = 0; b < 4; ++b) want[4 * k + b] = static_cast<u8>(v >> (8 * b));
    }
    EXPECT_EQ(table, mtktest::WithSpare(want, kMain, 1, kSpare, false, 0));
    EXPECT_EQ(drv.DevicePage(d, e.map[6], 1), drv.ImagePage(6, 1));

    // Region headers: bad blocks of the region + 12 at 64 and 320, header spare layout.
    for (u32 r = 0; r < R; ++r) {
      // DUT 0 gives 14 and 13 for its two regions, DUT 3 gives 16 and 12. The value is stored
      // twice in the page and also goes into the spare area.
      const u32 v = e.bad_in_region[r] + 12;
      want = drv.ImagePage(F + L + r, 0);
      for (size_t at : {64u, 320u})
        for (int b = 0; b < 4; ++b) want[at + b] = static_cast<u8>(v >> (8 * b));
      EXPECT_EQ(drv.DevicePage(d, e.header[r], 0),
                mtktest::WithSpare(want, kMain, 1, kSpare, true, v))
          << "region " << r;
      EXPECT_EQ(drv.DevicePage(d, e.header[r], 1), drv.ImagePage(F + L + r, 1));
    }
    // Everything else is the image's.
    EXPECT_EQ(drv.DevicePage(d, e.map[20], 2), drv.ImagePage(20, 2));
    EXPECT_EQ(drv.DevicePage(d, e.map[1], 0), drv.ImagePage(1, 0));
  }
  // The header values of this job: DUT 1 has no bad blocks at all.
  EXPECT_EQ(Le32(drv.DevicePage(1, 16, 0), 64), 12u);
  // Blocks 16 and 17 are bad, so the header is on 18 and counts 2 + 12.
  EXPECT_EQ(Le32(drv.DevicePage(0, 18, 0), 64), 14u);
}

TEST(MtkScheme, WithoutFileSystemTheWholeDeviceIsSkipMapped) {
  schemetest::Geometry g = mtktest::Geometry600();
  g.img_blocks = 20;
  SchemeDriver drv(mtktest::kScheme, g);
  mtktest::SetPartitions(drv.host(), {{0, 4, 1, 0}, {4, 2, 1, 0}, {kNone, 0, 0, 0}});
  drv.SetBadBlocks(0, {5, 9});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  drv.Program();
  EXPECT_TRUE(drv.Problems().empty());
  const std::vector<u32> good = Good({5, 9}, 0, 600);
  // The map runs on past the last code partition, which ends at logical block 5.
  for (u32 l = 0; l < 20; ++l) EXPECT_EQ(drv.Phys(l)[0], good[l]) << l;
  // Both bad blocks lie above 4, so logical block 4 is physical block 4 here.
  const std::vector<u8> list = drv.DevicePage(0, 4, 3);
  EXPECT_EQ(Le32(list, 8), 4u);
  EXPECT_EQ(Le32(list, 16), 0u);
  EXPECT_EQ(Le16(list, 88), 1u);
  // Pages of blocks above the code partitions are the image's.
  EXPECT_EQ(drv.DevicePage(0, good[17], 0), drv.ImagePage(17, 0));
}

// A small page: 128 table entries per page; a partition of exactly 128 blocks after the table
// block gets one full page, a page without entries but with its spare area, then image pages.
TEST(MtkScheme, TablePagesOfAPartitionOfWholePages) {
  schemetest::Geometry g = mtktest::Geometry600();
  // 512 bytes of main area at four bytes an entry give the 128 entries that exactly fill page 0.
  g.main_words = 512;
  g.spare_words = 16;
  g.img_blocks = 140;
  SchemeDriver drv(mtktest::kScheme, g);
  mtktest::SetPartitions(drv.host(),
                         {{0, 3, 1, 0}, {4, 2, 1, 0}, {6, 128, 1, 1}, {kNone, 0, 0, 0}});
  drv.SetBadBlocks(2, {1, 50});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  drv.Program();
  const std::vector<u32> good = Good({1, 50}, 0, 600);
  const std::vector<u8> p0 = drv.DevicePage(2, good[6], 0);
  // Entry 0 is the block after the table block. Bad block 50 shows at entry 42: logical 49 is on
  // 51.
  for (u32 e = 0; e < 128; ++e) ASSERT_EQ(Le32(p0, 4 * e), good[7 + e]) << e;
  // Applying the spare layout to the page as read must change nothing, which proves that its spare
  // area is already the expected one.
  EXPECT_EQ(p0, mtktest::WithSpare(p0, 512, 1, 16, false, 0));
  EXPECT_EQ(drv.DevicePage(2, good[6], 1),
            mtktest::WithSpare(drv.ImagePage(6, 1), 512, 1, 16, false, 0));
  // Guards the comparison above: if the spare layout left the image page as it was, that check
  // would pass without the scheme having touched page 1.
  EXPECT_NE(drv.DevicePage(2, good[6], 1), drv.ImagePage(6, 1));
  EXPECT_EQ(drv.DevicePage(2, good[6], 2), drv.ImagePage(6, 2));
  // Boot page with a 3-block first partition: logical blocks 1 and 2, then zeros.
  const std::vector<u8> boot = drv.DevicePage(2, 0, 0);
  for (u32 c = 0; c < 8; ++c) {
    // With block 1 bad the two words are 2 and 3.
    EXPECT_EQ(Le16(boot, 64 * c + 50), good[1]);
    EXPECT_EQ(Le16(boot, 64 * c + 52), good[2]);
    for (u32 j = 3; j <= 6; ++j) EXPECT_EQ(Le16(boot, 64 * c + 50 + 2 * (j - 1)), 0u);
  }
}

// All three values are at or above 244, the capacity of region 0, so the data go to region 1 from
// the first block on.
TEST(MtkScheme, RegionTableAboveTheFirstCapacityLeavesRegion0WithItsHeaderOnly) {
  SchemeDriver drv(mtktest::kScheme, mtktest::Geometry600());
  mtktest::SetPartitions(drv.host(), {{0, 4, 1, 0}, {4, 2, 1, 0}, {16, 512, 0, 3}});
  // Three data blocks from 16 and headers on 19 and 20 put the table on logical block 21.
  drv.SetImage(mtktest::ImageWithTable(drv.geometry(), 16 + 3 + 2, {244, 245, 400}));
  drv.SetBadBlocks(3, {273});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  drv.Program();
  EXPECT_EQ(drv.Phys(19)[3], 16u);  // header of region 0
  EXPECT_EQ(drv.Phys(20)[3], 272u);
  // Region 1 has its header on 272. Bad block 273 pushes the data to 274-276 on DUT 3, while DUT 0
  // starts on 273.
  EXPECT_EQ(drv.Phys(16)[3], 274u);
  EXPECT_EQ(drv.Phys(17)[3], 275u);
  EXPECT_EQ(drv.Phys(18)[3], 276u);
  EXPECT_EQ(drv.Phys(16)[0], 273u);
  EXPECT_EQ(Le32(drv.DevicePage(3, 272, 0), 64), 13u);
  EXPECT_TRUE(drv.Problems().empty());
}

// ---------------------------------------------------------------- parameters

std::string SetUpError(SchemeDriver& drv) {
  try {
    drv.SetUp();
  } catch (const HostError& e) {
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(drv.host().Errors().back().file, "BBMgr_MTK");
    return drv.host().Errors().back().text;
  }
  return "";
}

TEST(MtkScheme, ParameterChecks) {
  // A parameter of partition 7 is required although kParts uses four partitions. A start of 600 on
  // a 600-block device passes and 601 does not. In the last case the regions end at 552 and fit,
  // but the headers would be logical blocks 600 and 601.
  struct Case {
    const char* name;
    std::vector<Part> parts;
    const char* missing;
    const char* error;  // "" = set-up passes
  } cases[] = {
      {"missing", kParts, "MTK Partition 7 CodeFlag", "Missing parameter: MTK Partition 7 CodeFlag"},
      {"start above the device", {{0, 4, 1, 0}, {601, 2, 1, 0}}, nullptr,
       "Partition Address exceeds device size."},
      {"start at the device end", {{0, 4, 1, 0}, {600, 0, 1, 0}, {kNone, 0, 0, 0}}, nullptr, ""},
      {"regions past the device", {{0, 4, 1, 0}, {100, 768, 0, 20}}, nullptr,
       "File system area exceeds device size."},
      {"headers past the program range", {{0, 4, 1, 0}, {40, 512, 0, 560}}, nullptr,
       "File system area exceeds device size."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SchemeDriver drv(mtktest::kScheme, mtktest::Geometry600());
    mtktest::SetPartitions(drv.host(), c.parts);
    if (c.missing != nullptr) drv.host().ClearParameter(c.missing);
    EXPECT_EQ(SetUpError(drv), c.error);
  }
}

TEST(MtkScheme, PageTooSmallForTheSpareLayout) {
  schemetest::Geometry g = mtktest::Geometry600();
  // Half of the 64 spare words that the other tests use with this page size.
  g.spare_words = 32;
  SchemeDriver drv(mtktest::kScheme, g);
  mtktest::SetPartitions(drv.host(), kParts);
  EXPECT_EQ(SetUpError(drv), "Page size does not fit the MTK spare layout.");
}

// ---------------------------------------------------------------- bad input from the image

TEST(MtkScheme, BadRegionTablesAreRefused) {
  // Entries count from 0. Without bad blocks two regions take values below 2 * 244 = 488, so 488
  // itself is refused. Going from 301 back to 5 would return to region 0 after region 1 was begun.
  // With 256 times the value 7, region 0 has only 255 blocks beside its header, so entry 255 finds
  // none.
  struct Case {
    const char* name;
    u32 data_blocks;
    std::vector<u32> values;
    bool table_in_image;
    const char* error;
  } cases[] = {
      {"value above every region", 6, {0, 1, 2, 3, 4, 10000}, true,
       "Image Error: region table entry 5 (10000) is beyond the file-system regions on DUT4."},
      {"value at the last capacity", 2, {0, 488}, true,
       "Image Error: region table entry 1 (488) is beyond the file-system regions on DUT4."},
      {"back to a region left", 4, {0, 300, 301, 5}, true,
       "Image Error: region table entry 3 goes back to region 0 on DUT4."},
      {"one region overfilled", 256, std::vector<u32>(256, 7), true,
       "Image Error: region 0 cannot take file-system block 255 on DUT4."},
      {"table past the image", 4, {0, 1, 2, 3}, false,
       "Image Error: region table beyond the end of the image."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SchemeDriver drv(mtktest::kScheme, mtktest::Geometry600());
    mtktest::SetPartitions(drv.host(), {{0, 4, 1, 0}, {4, 2, 1, 0}, {16, 512, 0, c.data_blocks}});
    const u32 table = 16 + c.data_blocks + 2;
    std::vector<u8> image = mtktest::ImageWithTable(drv.geometry(), table, c.values);
    // Cuts the image 8 bytes into the table block, so only two of the four entries are there.
    if (!c.table_in_image) image.resize(static_cast<size_t>(table * drv.geometry().BlockBytes() + 8));
    drv.SetImage(image);
    // Outside the try block on purpose: these tables must pass set-up and be refused at power-up.
    drv.SetUp();
    try {
      drv.PowerUp();
      // Without this, a table that is wrongly accepted would let the case pass.
      ADD_FAILURE() << "no error";
    } catch (const HostError& e) {
      EXPECT_EQ(e.Code(), 553u);
      EXPECT_EQ(drv.host().Errors().back().text, c.error);
    }
  }
}

// ---------------------------------------------------------------- failing sockets

TEST(MtkScheme, MoreDataBlocksThanTheRegionsTakeFailsEverySocket) {
  // One region takes 244 data blocks, so 250 leave an allowance of -6. Even 0 bad blocks exceed
  // it, which needs a signed comparison.
  SchemeDriver drv(mtktest::kScheme, mtktest::Geometry600());
  mtktest::SetPartitions(drv.host(), {{0, 4, 1, 0}, {4, 2, 1, 0}, {16, 256, 0, 250}});
  std::vector<u32> values(250);
  for (u32 i = 0; i < 250; ++i) values[i] = i;
  drv.SetImage(mtktest::ImageWithTable(drv.geometry(), 16 + 250 + 1, values));
  drv.SetUp();
  // False although all four sockets fail; the outcome is in the fail reports.
  EXPECT_FALSE(drv.PowerUp());
  ASSERT_EQ(drv.host().FailReports().size(), 4u);
  for (u32 d = 0; d < 4; ++d) {
    EXPECT_EQ(drv.host().FailReports()[d].dut_mask, 1u << d);
    EXPECT_EQ(drv.host().FailReports()[d].op, AlgorithmTypes::READ);
  }
  EXPECT_TRUE(mtktest::Logged(drv.host(),
                              "Found too many bad blocks in FS area: 0, on DUT4, max allowed is -6 \n"));
}

TEST(MtkScheme, TooManyBadBlocksInTheFileSystemAreaFailsThatSocket) {
  // The allowance is 256 - 12 - 240 = 4: DUT 1 with five bad blocks fails, DUT 2 with four is just
  // within it.
  SchemeDriver drv(mtktest::kScheme, mtktest::Geometry600());
  mtktest::SetPartitions(drv.host(), {{0, 4, 1, 0}, {4, 2, 1, 0}, {16, 256, 0, 240}});
  std::vector<u32> values(240);
  for (u32 i = 0; i < 240; ++i) values[i] = i;
  drv.SetImage(mtktest::ImageWithTable(drv.geometry(), 16 + 240 + 1, values));
  drv.SetBadBlocks(1, {20, 30, 40, 50, 60});
  drv.SetBadBlocks(2, {20, 30, 40, 50});
  drv.SetUp();
  EXPECT_FALSE(drv.PowerUp());
  ASSERT_EQ(drv.host().FailReports().size(), 1u);
  EXPECT_EQ(drv.host().FailReports()[0].dut_mask, 2u);
  EXPECT_TRUE(mtktest::Logged(drv.host(),
                              "Found too many bad blocks in FS area: 5, on DUT3, max allowed is 4 \n"));
  drv.Program();
  EXPECT_TRUE(drv.Problems().empty());
  // The last data block moves by one for the header and by four for the bad blocks, to 260.
  EXPECT_EQ(drv.Phys(16 + 239)[2], 16u + 239 + 1 + 4);
}

TEST(MtkScheme, RegionWithMoreBadBlocksThanItsAllowanceFailsThatSocket) {
  schemetest::Geometry g = mtktest::Geometry600();
  // Raised so that 245 bad blocks stay within the device's own limit and the region check is the
  // one that decides.
  g.blk_bad_max = 250;
  SchemeDriver drv(mtktest::kScheme, g);
  mtktest::SetPartitions(drv.host(), {{0, 4, 1, 0}, {4, 2, 1, 0}, {16, 512, 0, 10}});
  drv.SetImage(mtktest::ImageWithTable(g, 16 + 10 + 2, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  std::vector<u32> bad;
  // Blocks 17-261 leave 11 good ones in region 0, enough for the header and ten data blocks. The
  // socket fails because 245 exceeds the region's allowance of 244, not for want of space; over
  // both regions the count would be acceptable.
  for (u32 b = 17; b < 17 + 245; ++b) bad.push_back(b);
  drv.SetBadBlocks(1, bad);
  drv.SetUp();
  EXPECT_FALSE(drv.PowerUp());
  ASSERT_EQ(drv.host().FailReports().size(), 1u);
  EXPECT_EQ(drv.host().FailReports()[0].dut_mask, 2u);
  EXPECT_TRUE(mtktest::Logged(
      drv.host(), "Found too many bad blocks in FS region 0: 245, on DUT3, max allowed is 244 \n"));
}

TEST(MtkScheme, CodeAreaRunningIntoTheFileSystemFailsThatSocket) {
  SchemeDriver drv(mtktest::kScheme, mtktest::Geometry600());
  // Partition 2 ends on logical block 15, directly before the file system, so a single bad block
  // in the code area is too many.
  mtktest::SetPartitions(drv.host(), {{0, 4, 1, 0}, {4, 12, 1, 0}, {16, 256, 0, 2}});
  drv.SetImage(mtktest::ImageWithTable(drv.geometry(), 16 + 2 + 1, {0, 1}));
  drv.SetBadBlocks(2, {3});
  drv.SetBadBlocks(0, {17});
  drv.SetUp();
  EXPECT_FALSE(drv.PowerUp());
  ASSERT_EQ(drv.host().FailReports().size(), 1u);
  EXPECT_EQ(drv.host().FailReports()[0].dut_mask, 4u);
  EXPECT_TRUE(mtktest::Logged(
      drv.host(), "Too many bad blocks in code area: block 15 needs block 16, on DUT2 \n"));
  drv.Program();
  EXPECT_TRUE(drv.Problems().empty());
  EXPECT_EQ(drv.Phys(15)[0], 15u);
  // DUT 0's bad block 17 belongs to the file system and does not count against the code area: the
  // header is on 16 and the first data block on 18.
  EXPECT_EQ(drv.Phys(16)[0], 18u);
}

// Absent partitions among the code partitions: nothing is read through their start blocks, and
// the selection ends at the last code partition in use.
TEST(MtkScheme, AbsentCodePartitions) {
  SchemeDriver drv(mtktest::kScheme, mtktest::Geometry600());
  mtktest::SetPartitions(drv.host(), {{0, 4, 1, 0}, {4, 2, 1, 0}, {kNone, 3, 1, 1},
                                      {8, 2, 1, 0}, {kNone, 5, 1, 0}, {16, 256, 0, 2}});
  drv.SetImage(mtktest::ImageWithTable(drv.geometry(), 16 + 2 + 1, {0, 1}));
  drv.SetUp();
  for (u32 b = 10; b < 16; ++b) EXPECT_FALSE(drv.host().Committed(BLKFLAG_PROGRAM, b)) << b;
  // Blocks 6 and 7 belong to no partition but lie before the last code partition in use, which
  // ends on 9, so they are selected.
  for (u32 b = 0; b < 10; ++b) EXPECT_TRUE(drv.host().BlockFlagGet(BLKFLAG_PROGRAM, b)) << b;
  ASSERT_FALSE(drv.PowerUp());
  drv.Program();
  const std::vector<u8> list = drv.DevicePage(0, 4, 3);
  // An absent partition keeps its slot with a zero start block, so partition 4 stays in slot 3.
  // The count of 4 includes the absent ones: five code partitions less the first.
  EXPECT_EQ(Le32(list, 8), 4u);
  EXPECT_EQ(Le32(list, 16), 0u);
  EXPECT_EQ(Le32(list, 24), 8u);
  EXPECT_EQ(Le32(list, 32), 0u);
  EXPECT_EQ(Le16(list, 88), 4u);
}

// A second set of devices gets maps and header values of its own.
TEST(MtkScheme, NewDevicesGetFreshMaps) {
  SchemeDriver drv(mtktest::kScheme, mtktest::Geometry600());
  mtktest::SetPartitions(drv.host(), {{0, 4, 1, 0}, {4, 2, 1, 0}, {16, 256, 0, 2}});
  drv.SetImage(mtktest::ImageWithTable(drv.geometry(), 16 + 2 + 1, {0, 1}));
  drv.SetBadBlocks(0, {2, 16});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  u32 phys[4];
  // Logical block 18 is the region header (16 + 2). It is on 17 while block 16 is bad.
  drv.mgr()->BlockNumTranslate(18, phys);
  EXPECT_EQ(phys[0], 17u);
  drv.SetBadBlocks(0, {});
  // Power-up alone, without a second set-up, must rebuild the maps from the new bad blocks.
  ASSERT_FALSE(drv.PowerUp());
  drv.mgr()->BlockNumTranslate(18, phys);
  EXPECT_EQ(phys[0], 16u);
  drv.mgr()->BlockNumTranslate(2, phys);
  EXPECT_EQ(phys[0], 2u);
  drv.Program();
  // 12 instead of the first device's 13: no bad-block count is carried over.
  EXPECT_EQ(Le32(drv.DevicePage(0, 16, 0), 64), 12u);
}

}  // namespace
