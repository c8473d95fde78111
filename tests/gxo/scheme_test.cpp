// "BBM GXO" through the scheme test driver: the BBM page's worked values, the tables of the
// example layout, blocks past the tables, the loader check, missing replacements, refused
// layouts and host memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "GxoSupport.h"
#include "schemes/reserve_fs/BBMgr_BBM_GXO.h"
#include "support/SchemeDriver.h"

namespace {

using gxotest::kNone;
using gxotest::Part;

// Two pages per block is the smallest geometry that still separates page 0, which carries the BBM
// page in an "MB" block, from a page that must stay unprogrammed. At 400 blocks the device reaches
// past the 340 blocks the tables describe.
schemetest::Geometry Geo(u32 blocks = 400) {
  schemetest::Geometry g;
  g.dev_blocks = blocks;
  g.img_blocks = blocks;
  g.pages_per_block = 2;
  g.blk_bad_max = 40;
  g.main_words = 2048;
  g.spare_words = 64;
  return g;
}

// The example layout with a plain partition over the rest of the device.
std::vector<Part> WithTail() {
  std::vector<Part> parts = gxotest::ExampleLayout();
  // Starts right behind the spare-block area. 360 blocks hold 350 blocks of data, so ten bad
  // blocks can be skipped before the partition runs short.
  parts.push_back({40, 399, 350, 3});
  return parts;
}

// Call order matters: the constructor only puts the layout on the host, a test then adds its bad
// blocks, and SetUp and PowerUp follow. The accessors below are used only after that.
struct Fixture {
  explicit Fixture(const std::vector<Part>& parts) : drv(gxotest::kScheme, Geo()) {
    gxotest::SetLayout(drv.host(), parts);
  }
  // The cast is unchecked and relies on kScheme selecting this manager.
  BBMgr_BBM_GXO& gxo() { return *static_cast<BBMgr_BBM_GXO*>(drv.mgr()); }
  // The physical block of a logical block on a DUT.
  u32 At(u32 d, u32 logical) { return gxo().Map().Map(d)[logical]; }
  // Copies main and spare area, so the result can be compared later without pointing into the
  // manager's buffer. The const_cast is needed because gxo() is not const.
  std::vector<u8> Page(u32 d) const {
    const u8* p = const_cast<Fixture*>(this)->gxo().Page(d);
    return std::vector<u8>(p, p + 2048 + 64);
  }
  schemetest::SchemeDriver drv;
};

TEST(GxoPage, SocketWithoutBadBlocksHasTheWorkedHeaderAndEmptyTables) {
  Fixture f(WithTail());
  f.drv.SetUp();
  ASSERT_FALSE(f.drv.PowerUp());
  const std::vector<u8> page = f.Page(0);
  // Little-endian fields: table offsets 32 and 372 (0x174), then 340, 50, 260 and 60. The sums
  // follow: 340 * 0xFF = 0x152AC, 680 * 0xFF = 0x2A558, and 0x42C for the 28 header bytes before
  // the last field.
  const std::vector<u8> head = {0x42, 0x42, 0x4D, 0x00, 0x20, 0x00, 0x00, 0x00, 0x74, 0x01, 0x00,
                                0x00, 0x54, 0x01, 0x32, 0x00, 0x04, 0x01, 0x3C, 0x00, 0xAC, 0x52,
                                0x01, 0x00, 0x58, 0xA5, 0x02, 0x00, 0x2C, 0x04, 0x00, 0x00};
  EXPECT_EQ(std::vector<u8>(page.begin(), page.begin() + 32), head);
  // 340 one-byte entries and 340 two-byte entries make 1020 bytes, ending at 1052. An entry of
  // 0xFF means the block is neither bad nor part of a replacement.
  EXPECT_EQ(std::vector<u8>(page.begin() + 32, page.begin() + 1052), std::vector<u8>(1020, 0xFF));
  EXPECT_EQ(std::vector<u8>(page.begin() + 1052, page.begin() + 2048), std::vector<u8>(996, 0xFF));
  // Spare: marks erased, ECC of each sector at 2, 18, 34, 50, "BM", 0, 1052, the byte sum.
  const u8* s = &page[2048];
  EXPECT_EQ(s[0], 0xFF);
  EXPECT_EQ(s[1], 0xFF);
  for (u32 k = 0; k < 4; ++k) {
    u8 ecc[3];
    EccGen_S(&page[512 * k], ecc);
    EXPECT_EQ(std::vector<u8>(s + 2 + 16 * k, s + 5 + 16 * k), std::vector<u8>(ecc, ecc + 3)) << k;
  }
  EXPECT_EQ(std::vector<u8>(s + 6, s + 16),
            (std::vector<u8>{'B', 'M', 0x00, 0x00, 0xFF, 0xFF, 0x1C, 0x04, 0x00, 0x00}));
  u32 sum = 0;
  // The last two spare bytes hold the sum and are left out of it; only its low 16 bits are kept.
  for (u32 i = 0; i < 62; ++i) sum += s[i];
  EXPECT_EQ(s[62] | s[63] << 8, sum & 0xFFFF);
  // Ties the helper to the literal bytes above, so the other tests can use BbmPage as their
  // expected value.
  EXPECT_EQ(page, gxotest::BbmPage({}));

  // Only the two data blocks of "MB" are programmed, each with the page in page 0 alone.
  f.drv.Program();
  for (u32 d = 0; d < 4; ++d) {
    for (u32 b : {0u, 1u}) {
      ASSERT_NE(f.drv.Page(d, b, 0), nullptr);
      EXPECT_EQ(*f.drv.Page(d, b, 0), f.Page(d));
      EXPECT_EQ(f.drv.Page(d, b, 1), nullptr);
    }
    EXPECT_EQ(f.drv.Page(d, 2, 0), nullptr);
    EXPECT_EQ(f.drv.Page(d, 3, 0), nullptr);
  }
  EXPECT_TRUE(f.drv.Problems().empty());
}

TEST(GxoPage, ExampleLayoutReplacesBlock8AndListsTheBadSpareBlock) {
  Fixture f(WithTail());
  f.drv.SetBadBlocks(2, {8, 31});
  f.drv.SetUp();
  ASSERT_FALSE(f.drv.PowerUp());
  BBMgr_BBM_GXO& g = f.gxo();
  // 0x01 marks a bad block that has a replacement, 0x00 a bad block without one.
  EXPECT_EQ(g.Bbt(2, 8), 0x01);
  EXPECT_EQ(g.Bbt(2, 31), 0x00);
  // The second table links both ways: 8 points to 30 and 30 back to 8. A bad block of the spare
  // area gets 0 instead.
  EXPECT_EQ(g.Sbt(2, 8), 30);
  EXPECT_EQ(g.Sbt(2, 30), 8);
  EXPECT_EQ(g.Sbt(2, 31), 0);
  const std::vector<u8> page = f.Page(2);
  // The top byte is widened to u32 before the shift, since a value of 0x80 or more shifted by 24
  // would not fit an int.
  auto le32 = [&](u32 at) { return u32{page[at]} | page[at + 1] << 8 | page[at + 2] << 16 | u32{page[at + 3]} << 24; };
  // 338 entries of 0xFF plus 0x01 and 0x00 give 86191.
  EXPECT_EQ(le32(20), 0x150AFu);
  // Six bytes changed, to 30, 0, 8, 0, 0, 0: 674 * 255 + 38 = 171908.
  EXPECT_EQ(le32(24), 0x29F84u);
  EXPECT_EQ(le32(28), 0x453u);
  EXPECT_EQ(page, gxotest::BbmPage({{8, 31}, {{8, 30}}, {31}}));
  // Replacement moves block 8 alone; skip mapping would have shifted every later block of the
  // partition too.
  for (u32 b = 6; b < 30; ++b) EXPECT_EQ(f.At(2, b), b == 8 ? 30u : b) << b;
  // The other sockets' pages stay empty.
  EXPECT_EQ(f.Page(0), gxotest::BbmPage({}));

  f.drv.Program();
  EXPECT_EQ(*f.drv.Page(2, 30, 1), f.drv.ImagePage(8, 1));
  EXPECT_EQ(f.drv.Page(2, 8, 0), nullptr);
  EXPECT_TRUE(f.drv.Problems().empty());
}

TEST(GxoPage, BlocksFrom340AreOnlySkipMapped) {
  Fixture f(WithTail());
  f.drv.SetBadBlocks(1, {345});
  f.drv.SetUp();
  ASSERT_FALSE(f.drv.PowerUp());
  EXPECT_EQ(f.Page(1), gxotest::BbmPage({}));
  EXPECT_EQ(f.At(1, 344), 344u);
  EXPECT_EQ(f.At(1, 345), 346u);
  // Logical 389 is the last data block (40 + 350 - 1), so the shift by one lasts to the end of the
  // data.
  EXPECT_EQ(f.At(1, 389), 390u);

  // An "SO" range reaching past 340: its blocks from 340 on are skip-mapped, not replaced.
  Fixture g({{0, 3, 2, gxotest::kMB}, {4, 5, 2, 1}, {6, 359, 340, gxotest::kSO},
             {360, 369, 5, gxotest::kRO}, {370, 379, 0, 2}});
  g.drv.SetBadBlocks(0, {350});
  g.drv.SetUp();
  ASSERT_FALSE(g.drv.PowerUp());
  EXPECT_EQ(g.Page(0), gxotest::BbmPage({}));
  EXPECT_EQ(g.At(0, 349), 349u);
  EXPECT_EQ(g.At(0, 350), 351u);
  EXPECT_TRUE(g.drv.host().FailReports().empty());
}

TEST(GxoPage, SpareAreaRunningOutFailsTheSocketAndLeavesTheBlockWithoutAPlace) {
  std::vector<Part> parts = gxotest::ExampleLayout();
  parts[4] = {30, 32, 0, 2};  // blocks 30 and 31 can replace ([Start, End))
  parts.push_back({33, 39, 4, 3});
  Fixture f(parts);
  f.drv.SetBadBlocks(0, {7, 9, 11});
  f.drv.SetUp();
  // False means the job goes on: a failed socket alone does not stop it while the host answers to
  // continue.
  ASSERT_FALSE(f.drv.PowerUp());
  EXPECT_TRUE(gxotest::Logged(f.drv.host(),
                              "Fetal error, unable find replacment for block: Dut 0 blk 11 => \n"));
  ASSERT_EQ(f.drv.host().FailReports().size(), 1u);
  const sim::FailReport r = f.drv.host().FailReports()[0];
  EXPECT_EQ(r.op, AlgorithmTypes::READ);
  EXPECT_EQ(r.dut_mask, 0x1);
  EXPECT_EQ(r.address, 0xDEADu);
  EXPECT_EQ(r.data, 0x11);
  // Blocks 7 and 9 take 30 and 31 in ascending order. Block 11 keeps 0x00 in the first table and
  // has no entry in the second.
  EXPECT_EQ(f.Page(0), gxotest::BbmPage({{7, 9, 11}, {{7, 30}, {9, 31}}, {}}));
  EXPECT_EQ(f.gxo().Map().Map(0)[11], PartitionMap::NO_BLOCK);
}

TEST(GxoPage, ImageDataInTheSpareAreaAndAReplacementOnOneBlockFailTheSocket) {
  std::vector<Part> parts = gxotest::ExampleLayout();
  // Block 8 takes spare block 30, which logical 30 now needs for its own data.
  parts[4].size = 2;  // logical 30 and 31 are image data
  Fixture f(parts);
  f.drv.SetBadBlocks(3, {8});
  f.drv.SetUp();
  ASSERT_FALSE(f.drv.PowerUp());
  ASSERT_EQ(f.drv.host().FailReports().size(), 1u);
  EXPECT_EQ(f.drv.host().FailReports()[0].dut_mask, 0x8);
  EXPECT_TRUE(gxotest::Logged(f.drv.host(), "Not enough blocks in partition 2 on SKT 1 \n"));
}

TEST(GxoLoader, ABadLoaderBlockFailsItsSocketsInOneReportAlsoAfterTheBaseStops) {
  const std::vector<Part> parts = {{0, 26, 2, gxotest::kMB},  {27, 30, 2, 1},
                                   {31, 39, 5, gxotest::kSO}, {40, 49, 5, gxotest::kRO},
                                   {50, 59, 0, 2}};
  {
    Fixture f(parts);
    f.drv.SetBadBlocks(1, {28});
    f.drv.SetBadBlocks(2, {27});
    f.drv.SetUp();
    ASSERT_FALSE(f.drv.PowerUp());
    // The block numbers in this text are fixed: the whole-job test logs the same line with its
    // loader at 4..5. The socket number counts from 1, so DUT 2 is socket 3.
    EXPECT_TRUE(gxotest::Logged(f.drv.host(), "3 socket at least one of blk 27 or 28 is bad!!!\n"));
    EXPECT_TRUE(gxotest::Logged(f.drv.host(), "2 socket at least one of blk 27 or 28 is bad!!!\n"));
    ASSERT_EQ(f.drv.host().FailReports().size(), 1u);
    // Bits 1 and 2 together: both sockets share one report.
    EXPECT_EQ(f.drv.host().FailReports()[0].dut_mask, 0x6);
    EXPECT_EQ(f.drv.host().FailReports()[0].op, AlgorithmTypes::READ);
  }
  {
    // Block 0 bad and the host stops the job: the loader check still reports.
    Fixture f(parts);
    // Answer 0 makes the host stop the job at the first report, so PowerUp returns true.
    f.drv.host().SetFailReportAnswer(0);
    f.drv.SetBadBlocks(3, {0});
    f.drv.SetBadBlocks(0, {27});
    f.drv.SetUp();
    EXPECT_TRUE(f.drv.PowerUp());
    ASSERT_EQ(f.drv.host().FailReports().size(), 2u);
    EXPECT_EQ(f.drv.host().FailReports()[0].dut_mask, 0x8);
    EXPECT_EQ(f.drv.host().FailReports()[1].dut_mask, 0x1);
    EXPECT_TRUE(gxotest::Logged(f.drv.host(), "4 socket at least one of blk 27 or 28 is bad!!!\n"));
  }
}

TEST(GxoSetUp, LayoutsWithoutTheirPartitionsAreRefused) {
  struct Case {
    std::string name;
    std::function<void(std::vector<Part>&)> change;
    std::string text;
    std::string line;
  };
  const std::string missing = "Error : at least One of partition is incorrect\n";
  // Each change edits a fresh example layout, where index 0 is "MB", 2 "SO", 3 "RO" and 4 the
  // spare area. The loader and the spare area are found by position, directly behind "MB" and
  // "RO".
  const std::vector<Case> cases = {
      {"end beyond the device", [](auto& p) { p.push_back({40, 400, 5, 3}); },
       "Partition End Address exceeds device ID.", ""},
      {"no MB", [](auto& p) { p[0].id = 7; }, "Error : at least One of partition is incorrect",
       missing},
      {"no SO", [](auto& p) { p[2].id = 7; }, "Error : at least One of partition is incorrect",
       missing},
      {"no RO", [](auto& p) { p[3].id = 7; }, "Error : at least One of partition is incorrect",
       missing},
      {"spare area not used", [](auto& p) { p.pop_back(); },
       "Error : at least One of partition is incorrect", missing},
      {"MB last, no loader", [](auto& p) { p = {p[2], p[3], p[4], {40, 49, 2, gxotest::kMB}}; },
       "Error : at least One of partition is incorrect", missing},
      {"RO is partition 16",
       [](auto& p) {
         // The original "RO" loses its ID so that the one in the last slot is found, with no slot
         // left behind it for a spare area.
         p[3].id = 7;
         while (p.size() < 15) p.push_back({kNone, kNone, 0, 0});
         p.push_back({kNone, kNone, 0, gxotest::kRO});
       },
       "Error : at least One of partition is incorrect", "Please Add SBT area\n"},
      {"used after one not used",
       [](auto& p) {
         p.push_back({kNone, kNone, 0, 0});
         // Five example partitions and one unused slot make this number 7.
         p.push_back({50, 59, 2, 3});
       },
       "GXO Partition 7 is used after a partition not in use.", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Part> parts = gxotest::ExampleLayout();
    c.change(parts);
    Fixture f(parts);
    const HostError e = gxotest::Raised([&] { f.drv.SetUp(); });
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.File(), "BBMgr_BBM_GXO");
    EXPECT_EQ(e.Text(), c.text);
    if (!c.line.empty()) {
      EXPECT_TRUE(gxotest::Logged(f.drv.host(), c.line));
    }
    // Refused before any block is selected.
    EXPECT_TRUE(f.drv.host().FlagSets().empty());
  }
}

TEST(GxoSetUp, RefusedHostMemoryIsError545) {
  std::vector<std::string> texts;
  // Each round refuses a different allocation on a new fixture. A round whose n-th allocation
  // never happens finishes SetUp and adds no text.
  for (u64 n = 1; n <= 16; ++n) {
    Fixture f(WithTail());
    f.drv.host().FailMemAllocCall(n);
    try {
      f.drv.SetUp();
    } catch (const HostError& e) {
      EXPECT_EQ(e.Code(), 545u) << e.what();
      texts.push_back(e.Text());
    }
  }
  // The order of allocations is left open; both must only fall within the first 16.
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Cannot allocate the GXO block maps"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Cannot allocate the BBM pages"), texts.end());
}

}  // namespace
