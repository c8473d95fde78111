// 0x4B through the scheme driver: the ST code's worked values, where the tables go by the bad
// blocks at the top, the table and head pages, the layouts it refuses, the blocks programmed
// first, and reading tables back.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "ZimgSupport.h"

namespace {

using namespace zimgtest;
using tabletest::Raised;

TEST(BbmZimg, StEccWorkedValues) {
  struct Case {
    const char* name;
    std::vector<std::pair<u32, u8>> bytes;  // set in 512 zero bytes
    std::array<u8, 3> ecc;
    u8 lp;
  };
  const std::vector<Case> cases = {
      {"all 00", {}, {0x00, 0x00, 0x00}, 0},
      {"byte 0 = 01", {{0, 0x01}}, {0x5A, 0x55, 0x55}, 1},
      {"byte 511 = 80", {{511, 0x80}}, {0xA5, 0xAA, 0xAA}, 2},
      {"byte 0 = 03", {{0, 0x03}}, {0x00, 0x00, 0x0C}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<u8> data(512, 0);
    for (auto [at, v] : c.bytes) data[at] = v;
    std::array<u8, 3> ecc{};
    BBMgr_BBM_ZIMG::stm_ecc_gen(data.data(), ecc.data(), 512);
    EXPECT_EQ(ecc, c.ecc);
    EXPECT_EQ(BBMgr_BBM_ZIMG::stm_afm_lp1617(data.data()), c.lp);
  }
  EXPECT_EQ(HeadCrc({}), 0xEF433FF2u);
  EXPECT_EQ(HeadCrc({1}), 0x6EC7E792u);
}

// 64 blocks of 2 pages. Partition 1: 0-9 (6 data blocks); 2: 10-19 (8); 3: 20-29 (8) - the head
// areas are 10-12 and 20-22.
const std::vector<tabletest::Part> kParts = {{0, 9, 6}, {10, 19, 8}, {20, 29, 8}};

void SetJob(sim::Host& host, u32 total_blocks = 4, u32 version = 0x1234) {
  tabletest::SetPartitions(host, kParts);
  host.SetValue("ZIMG: SwVersion", version);
  host.SetValue("ZIMG: TotalBlocks", total_blocks);
}

schemetest::Geometry Device(u8 width = 8, u32 blocks = 64) {
  schemetest::Geometry g = tabletest::Small(2048, width);
  g.dev_blocks = blocks;
  g.img_blocks = blocks;
  return g;
}

using schemetest::Translate;

TEST(BbmZimg, TablesOnTheHighestGoodBlocksAmongTheLastFour) {
  schemetest::SchemeDriver drv(kScheme, Device());
  SetJob(drv.host());
  drv.SetBadBlocks(0, {});
  drv.SetBadBlocks(1, {63});
  drv.SetBadBlocks(2, {62, 63});
  drv.SetBadBlocks(3, {61, 62, 63});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  EXPECT_EQ(Translate(drv.mgr(), 63), (std::array<u32, 4>{63, 62, 61, 60}));
  EXPECT_EQ(Translate(drv.mgr(), 62), (std::array<u32, 4>{62, 61, 60, 59}));
  const auto& fails = drv.host().FailReports();
  ASSERT_EQ(fails.size(), 1u);
  EXPECT_EQ(fails[0].dut_mask, 0x8);
  EXPECT_EQ(fails[0].op, AlgorithmTypes::PROGRAM);
  EXPECT_TRUE(
      tabletest::Logged(drv.host(), "Dut 3 BB in the BBT area exceed 2, cause BBT to block 59\n"));
  EXPECT_EQ(Raised([&] { static_cast<BBMgr_BBM_ZIMG*>(drv.mgr())->GETBBTBLOCK(0, 61); }).Text(),
            "Paremeter Out of range only could be 2 choices");
}

// The table pages go to the active DUTs only, the head pages to all four; each DUT's head lists
// its own distances.
TEST(BbmZimg, TableAndHeadPages) {
  for (u8 width : {8, 16}) {
    SCOPED_TRACE(width);
    schemetest::SchemeDriver drv(kScheme, Device(width), 0x7);
    SetJob(drv.host());
    drv.SetBadBlocks(0, {4, 14});
    drv.SetBadBlocks(1, {63});
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    drv.Program();
    EXPECT_TRUE(drv.Problems().empty());
    // Tables, programmed ahead of the main run.
    EXPECT_EQ(*drv.Page(0, 63, 0), ExpectedTable({4, 14}, true));
    EXPECT_EQ(*drv.Page(0, 62, 0), ExpectedTable({4, 14}, false));
    EXPECT_EQ(*drv.Page(1, 62, 0), ExpectedTable({63}, true));
    EXPECT_EQ(*drv.Page(1, 61, 0), ExpectedTable({63}, false));
    EXPECT_EQ(*drv.Page(2, 63, 0), ExpectedTable({}, true));
    EXPECT_EQ(drv.Page(3, 63, 0), nullptr);
    EXPECT_TRUE(tabletest::Logged(drv.host(), "BBMgr_BBM_ZIMG- PreProgram (BB-table) Block # 63 "));
    EXPECT_TRUE(tabletest::Logged(drv.host(), "BBMgr_BBM_ZIMG- PreProgram (BB-table) Block # 62 "));
    // Heads: words 1..4 are the distances of logical S + 3 .. S + 6 from the block of S. On DUT 0
    // block 14 is bad: logical 13 .. 16 lie on 13, 15, 16, 17.
    const std::vector<u32> plain = {0x1234, 3, 4, 5, 6};
    const std::vector<u32> dut0 = {0x1234, 3, 5, 6, 7};
    const u32 crc_plain = HeadCrc(plain);
    auto* s = static_cast<BBMgr_BBM_ZIMG*>(drv.mgr());
    EXPECT_EQ(s->HeadStart(0), 10u);
    EXPECT_EQ(s->HeadStart(1), 20u);
    for (u32 p = 0; p < 2; ++p) {
      for (u32 b : {10u, 11u, 12u}) {
        EXPECT_EQ(*drv.Page(0, b, p), ExpectedHeadPage(dut0, HeadCrc(dut0), p)) << b;
        EXPECT_EQ(*drv.Page(1, b, p), ExpectedHeadPage(plain, crc_plain, p)) << b;
      }
      EXPECT_EQ(*drv.Page(2, 21, p), ExpectedHeadPage(plain, crc_plain, p));
    }
    // The last word of the image is the CRC, little-endian; DUT 3 is inactive but has its head.
    const u8* head = s->BlockHead(1, 3);
    const std::vector<u8> tail(head + 0x20000 - 4, head + 0x20000);
    EXPECT_EQ(tail, (std::vector<u8>{static_cast<u8>(crc_plain), static_cast<u8>(crc_plain >> 8),
                                     static_cast<u8>(crc_plain >> 16),
                                     static_cast<u8>(crc_plain >> 24)}));
    // Other pages are the image's.
    EXPECT_EQ(*drv.Page(1, 13, 0), drv.ImagePage(13, 0));
  }
}

TEST(BbmZimg, HeadOfVersionOnly) {
  schemetest::SchemeDriver drv(kScheme, Device());
  SetJob(drv.host(), 0, 1);
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  const u8* head = static_cast<BBMgr_BBM_ZIMG*>(drv.mgr())->BlockHead(0, 0);
  EXPECT_EQ(std::vector<u8>(head, head + 8), (std::vector<u8>{1, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(std::vector<u8>(head + 0x20000 - 4, head + 0x20000),
            (std::vector<u8>{0x92, 0xE7, 0xC7, 0x6E}));
}

TEST(BbmZimg, LayoutsWithoutRoomAreRefused) {
  struct Case {
    const char* name;
    u32 blocks;
    u32 total;
    int head_partition;  // -1: the default
    const char* text;
  };
  const std::vector<Case> cases = {
      {"TotalBlocks 0x7FFF", 64, 0x7FFF, -1, "ZIMG: TotalBlocks exceeds 0x7FFE."},
      {"heads past partition 16", 64, 4, 16,
       "ZIMG: BlockHeadStartPartition does not name two used partitions."},
      {"head partition 0", 64, 4, 0,
       "ZIMG: BlockHeadStartPartition does not name two used partitions."},
      {"second head partition unused", 64, 4, 5,
       "ZIMG: BlockHeadStartPartition does not name two used partitions."},
      {"blocks behind the head past the device", 64, 42, -1,
       "ZIMG: block head area exceeds device size."},
      {"8193 blocks", 8193, 4, -1, "BBM ZIMG supports devices of 5 to 8192 blocks."},
      {"head partition of two blocks", 64, 4, 4, "ZIMG: block head area exceeds its partition."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    schemetest::SchemeDriver drv(kScheme, Device(8, c.blocks));
    SetJob(drv.host(), c.total);
    // Partitions 4 (30-31) and 5 (32-39) for the heads of the last case.
    tabletest::SetPartitions(drv.host(),
                             {kParts[0], kParts[1], kParts[2], {30, 31, 2}, {32, 39, 8}});
    if (c.head_partition >= 0)
      drv.host().SetValue("ZIMG: BlockHeadStartPartition", static_cast<u32>(c.head_partition));
    const HostError e = Raised([&] { drv.SetUp(); });
    EXPECT_EQ(e.Code(), static_cast<u32>(ALG_ERR_GENERAL));
    EXPECT_EQ(e.Text(), c.text);
    EXPECT_EQ(e.File(), "BBMgr_BBM_ZIMG");
  }
  // The largest that fits: logical 20 + 3 + 41 = 64.
  schemetest::SchemeDriver drv(kScheme, Device());
  SetJob(drv.host(), 41);
  EXPECT_EQ(Raised([&] { drv.SetUp(); }).Code(), 0u);
}

TEST(BbmZimg, SelectionAndBlocksProgrammedFirst) {
  schemetest::SchemeDriver drv(kScheme, Device());
  SetJob(drv.host());
  drv.SetUp();
  const sim::Host& h = drv.host();
  for (u32 b = 0; b < 64; ++b) {
    const bool data = b < 6 || (b >= 10 && b < 18) || (b >= 20 && b < 28) || b >= 62;
    EXPECT_EQ(h.Committed(BLKFLAG_PROGRAM, b), data) << b;
  }
  BadBlockMgr* mgr = drv.mgr();
  EXPECT_EQ(mgr->GetNumBlocksPreProg(), 2);
  u32 phys[4] = {};
  EXPECT_EQ(Raised([&] { mgr->GetPreProgBlock(2, phys); }).Text(),
            "GetPreProgBlock =>Paremeter Out of range");
  EXPECT_EQ(mgr->HasSpecialBBmark(), false);
}

// A data block of a partition that reaches the table blocks would be written over by a table.
TEST(BbmZimg, PartitionDataOnATableBlockFailsTheSocket) {
  schemetest::SchemeDriver drv(kScheme, Device());
  tabletest::SetPartitions(drv.host(), {{0, 9, 6}, {10, 19, 8}, {20, 29, 8}, {40, 63, 22}});
  drv.SetBadBlocks(1, {63});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  const auto& fails = drv.host().FailReports();
  ASSERT_EQ(fails.size(), 1u);
  EXPECT_EQ(fails[0].dut_mask, 0x2);
  EXPECT_TRUE(tabletest::Logged(drv.host(), "Dut 1 image data on the BBT blocks 62 and 61\n"));
}

// ---------------------------------------------------------------- reading back

std::vector<u16> Words(const std::vector<u8>& page, bool x16) {
  std::vector<u16> w;
  if (!x16) {
    for (u8 b : page) w.push_back(b);
  } else {
    for (size_t k = 0; k + 1 < page.size(); k += 2)
      w.push_back(static_cast<u16>(page[k] << 8 | page[k + 1]));
  }
  return w;
}

class BbmZimgReadBack : public ::testing::TestWithParam<bool> {
 protected:
  BbmZimgReadBack() : drv_(kScheme, Device(GetParam() ? 16 : 8)) { SetJob(drv_.host()); }
  void Start(int debug = -1) {
    if (debug >= 0) drv_.host().SetValue("Debug Messages in Eventlog", static_cast<u32>(debug));
    drv_.SetUp();
    drv_.mgr()->BB_InitialHandleBBMark();
  }
  std::vector<u16> Table(const std::vector<u32>& bad, bool main = true) const {
    return Words(ExpectedTable(bad, main), GetParam());
  }
  std::vector<u16> Erased() const { return Words(std::vector<u8>(2112, 0xFF), GetParam()); }
  bool Analyze(int index, std::array<std::vector<u16>, 4> pages) {
    u16* data[4] = {pages[0].data(), pages[1].data(), pages[2].data(), pages[3].data()};
    return drv_.mgr()->BB_TableAnalyzeResult(index, data);
  }
  std::vector<u8> Info() {
    std::vector<u8> info(64, 0xEE);
    EXPECT_TRUE(drv_.mgr()->BB_GetBadBlockInfo(info.data()));
    return info;
  }
  BBMgr_BBM_ZIMG* scheme() { return static_cast<BBMgr_BBM_ZIMG*>(drv_.mgr()); }

  schemetest::SchemeDriver drv_;
};

TEST_P(BbmZimgReadBack, PagesOfTheTopFourBlocks) {
  Start();
  int block = 0, page = 1;
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(drv_.mgr()->BB_TableQueryPage(i, block, page), 1);
    EXPECT_EQ(block, 63 - i);
    EXPECT_EQ(page, 0);
  }
  EXPECT_EQ(drv_.mgr()->BB_TableQueryPage(4, block, page), 0);
  EXPECT_EQ(drv_.mgr()->BB_TableGetNumPages(), 4);
}

// Main tables are taken at any index; a mirror only by a DUT without a table so far. The pass
// goes on while a DUT has none.
TEST_P(BbmZimgReadBack, MainAlwaysMirrorOnlyForADutWithoutATable) {
  Start(2);
  EXPECT_TRUE(Analyze(0, {Table({5}), Erased(), Table({7}, false), Erased()}));
  EXPECT_TRUE(Analyze(1, {Table({6}, false), Table({8}), Table({9}), Erased()}));
  EXPECT_FALSE(Analyze(2, {Table({30}), Erased(), Erased(), Table({40}, false)}));
  const std::vector<u8> info = Info();
  std::vector<u8> want(64, 0);
  want[5] = want[30] = 0x1;
  want[8] = 0x2;
  want[7] = want[9] = 0x4;
  want[40] = 0x8;
  EXPECT_EQ(info, want);
  EXPECT_EQ(scheme()->Table().FoundBlock(0), 61u);
  EXPECT_EQ(scheme()->Table().FoundBlock(2), 62u);
  EXPECT_EQ(scheme()->Table().FoundBlock(3), 61u);
  EXPECT_TRUE(drv_.host().FailReports().empty());
  EXPECT_TRUE(
      tabletest::Logged(drv_.host(), "BB-Signature found in device: 4  block: 63  index: 0"));
}

// Only 00 marks a block bad; with no table on any device the pass gives nothing and fails no one.
TEST_P(BbmZimgReadBack, EntriesAndFreshDevices) {
  Start();
  std::vector<u8> page = ExpectedTable({}, true);
  page[0] = 0x63;  // blocks 0..3: 11, 00, 10, 01
  EXPECT_FALSE(Analyze(0, {Words(page, GetParam()), Table({}), Table({}), Table({})}));
  const std::vector<u8> info = Info();
  EXPECT_EQ(std::vector<u8>(info.begin(), info.begin() + 4), (std::vector<u8>{0, 1, 0, 0}));

  schemetest::SchemeDriver fresh(kScheme, Device(GetParam() ? 16 : 8));
  SetJob(fresh.host());
  fresh.SetUp();
  fresh.mgr()->BB_InitialHandleBBMark();
  std::array<std::vector<u16>, 4> pages = {Erased(), Erased(), Erased(), Erased()};
  u16* data[4] = {pages[0].data(), pages[1].data(), pages[2].data(), pages[3].data()};
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(fresh.mgr()->BB_TableAnalyzeResult(i, data));
  std::vector<u8> none(64, 0);
  EXPECT_FALSE(fresh.mgr()->BB_GetBadBlockInfo(none.data()));
  EXPECT_TRUE(fresh.host().FailReports().empty());
}

TEST_P(BbmZimgReadBack, AllTablesAtTheFirstIndexEndThePass) {
  Start();
  EXPECT_FALSE(Analyze(0, {Table({5}), Table({6}), Table({7}), Table({8})}));
  EXPECT_EQ(Info()[8], 0x8);
}

TEST_P(BbmZimgReadBack, DutWithoutATableAmongOthersFails) {
  Start();
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(Analyze(i, {Table({5}), Erased(), Erased(), Erased()}));
  Info();
  const auto& fails = drv_.host().FailReports();
  ASSERT_EQ(fails.size(), 3u);
  for (const auto& f : fails) {
    EXPECT_EQ(f.op, AlgorithmTypes::READ);
    EXPECT_EQ(f.address, 0x4242u);
  }
  EXPECT_TRUE(tabletest::Logged(drv_.host(), "Fresh and Reprogram devices are mixed 3"));
}

// A table read from block 63 that marks block 63: not counted; at level 1 the block is
// deselected until the next scan, at level 2 selected, at level 0 left alone.
TEST_P(BbmZimgReadBack, OwnBlockEntryByDebugLevel) {
  for (int level : {0, 1, 2}) {
    SCOPED_TRACE(level);
    schemetest::SchemeDriver drv(kScheme, Device(GetParam() ? 16 : 8));
    SetJob(drv.host());
    drv.host().SetValue("Debug Messages in Eventlog", static_cast<u32>(level));
    drv.SetUp();
    BadBlockMgr* mgr = drv.mgr();
    const bool erase = drv.host().Committed(BLKFLAG_ERASE, 63);
    ASSERT_TRUE(drv.host().Committed(BLKFLAG_PROGRAM, 63));
    mgr->BB_InitialHandleBBMark();
    const size_t sets = drv.host().FlagSets().size();
    std::array<std::vector<u16>, 4> pages;
    for (auto& p : pages) p = Table({63, 8});
    u16* data[4] = {pages[0].data(), pages[1].data(), pages[2].data(), pages[3].data()};
    EXPECT_FALSE(mgr->BB_TableAnalyzeResult(0, data));
    std::vector<u8> info(64, 0);
    ASSERT_TRUE(mgr->BB_GetBadBlockInfo(info.data()));
    EXPECT_EQ(info[63], 0);
    EXPECT_EQ(info[8], 0xF);
    EXPECT_EQ(drv.host().FlagSets().size(), sets + (level == 0 ? 0u : 8u));
    if (level != 0) {
      EXPECT_EQ(drv.host().Committed(BLKFLAG_PROGRAM, 63), level == 2);
      EXPECT_EQ(drv.host().Committed(BLKFLAG_ERASE, 63), level == 2);
      EXPECT_TRUE(tabletest::Logged(drv.host(), std::string("BBmark found: s:4 b:63 i:0, ") +
                                                    (level == 2 ? "Enabling" : "Disabling") +
                                                    " Erase & Program for BBTABLE block."));
    }
    // The next devices start from the selection as it was.
    mgr->NewDevicesNotify();
    mgr->BB_InitialHandleBBMark();
    if (level == 1) {
      EXPECT_TRUE(drv.host().Committed(BLKFLAG_PROGRAM, 63));
      EXPECT_EQ(drv.host().Committed(BLKFLAG_ERASE, 63), erase);
    }
  }
}

// Written at one power-up, read back at the next, with the top blocks bad on two devices.
TEST_P(BbmZimgReadBack, WriteThenReadBack) {
  const std::array<std::vector<u32>, 4> bad = {{{7}, {12, 63}, {}, {2, 62, 63}}};
  for (u32 d = 0; d < 4; ++d) drv_.SetBadBlocks(d, bad[d]);
  drv_.SetUp();
  ASSERT_FALSE(drv_.PowerUp());
  drv_.Program();
  EXPECT_TRUE(drv_.Problems().empty());
  drv_.Destroy();
  for (u32 d = 0; d < 4; ++d) drv_.SetBadBlocks(d, {});
  drv_.host().SetValue("bad block detection", 1);
  drv_.SetUp();
  ASSERT_FALSE(drv_.PowerUp());
  for (u32 d = 0; d < 4; ++d)
    EXPECT_EQ(schemetest::ListedBadBlocks(drv_.mgr(), d), bad[d]) << "DUT " << d;
  EXPECT_TRUE(drv_.host().FailReports().empty());
}

INSTANTIATE_TEST_SUITE_P(Bus, BbmZimgReadBack, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "x16" : "x8"; });

}  // namespace
