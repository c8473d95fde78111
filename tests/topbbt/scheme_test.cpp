// 0x134 and 0x75 through the scheme driver: set-up refusals, the chunk layouts on larger
// devices, a table block that would also receive partition data, and 0x75's checks on the
// last four blocks.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "schemes/table_ecc/BBMgr_L5000_MPF_BBT.h"
#include "schemes/table_ecc/BBMgr_SONY_MPF_BBT2.h"
#include "support/SchemeDriver.h"
#include "table/TableSupport.h"
#include "topbbt/TopBbtSupport.h"

namespace {

using tabletest::Raised;

// blocks of 2 pages, main + main / 32 spare bytes.
schemetest::Geometry Geo(u32 blocks, u32 main_bytes = 2048, u8 width = 8, u32 spare_bytes = 0) {
  schemetest::Geometry g;
  g.dev_blocks = blocks;
  g.img_blocks = blocks;
  g.pages_per_block = 2;
  g.blk_bad_max = 10;
  g.data_width = width;
  g.main_words = main_bytes / (width / 8u);
  g.spare_words = (spare_bytes != 0 ? spare_bytes : main_bytes / 32) / (width / 8u);
  return g;
}

const char* Prefix(u32 scheme) { return scheme == 0x134 ? "QMP" : "SMP"; }

TEST(TopBbtScheme, SetUpRefusesDevicesTheTablesDoNotFit) {
  struct Case {
    const char* name;
    u32 scheme;
    schemetest::Geometry g;
    u32 code;
    const char* text;  // null: accepted
    std::vector<topbbt::Part> parts = {{0, 19, 16}};
  };
  const char* kNoFit = "The bad block table does not fit in a page of this device.";
  const char* kPage = "The bad block table needs pages of 2048 + 64 bytes.";
  const char* kBlocks = "The bad block table holds 4 to 1024 blocks.";
  const Case cases[] = {
      {"0x134 528-byte page", 0x134, Geo(1024, 512), 553, kNoFit},
      {"0x134 6144 blocks", 0x134, Geo(6144), 0, nullptr},
      {"0x134 6145 blocks", 0x134, Geo(6145), 553, kNoFit},
      {"0x134 4096 + 224, 8192 blocks", 0x134, Geo(8192, 4096, 8, 224), 0, nullptr},
      {"0x134 8192-byte main area", 0x134, Geo(1024, 8192), 553, "Page Size is not supported"},
      {"0x134 16-bit", 0x134, Geo(1024, 2048, 16), 0, nullptr},
      {"0x134 End past the device", 0x134, Geo(1024), 553,
       "Partition End Address exceeds device size.", {{0, 1025, 16}}},
      {"0x134 End at the device size", 0x134, Geo(1024), 0, nullptr, {{1000, 1024, 16}}},
      {"0x75 528-byte page", 0x75, Geo(1024, 512), 553, kPage},
      {"0x75 4096 + 128", 0x75, Geo(1024, 4096), 553, kPage},
      {"0x75 2048 + 128", 0x75, Geo(1024, 2048, 8, 128), 553, kPage},
      {"0x75 1025 blocks", 0x75, Geo(1025), 553, kBlocks},
      {"0x75 16-bit", 0x75, Geo(1024, 2048, 16), 0, nullptr},
      {"0x75 End past the device", 0x75, Geo(1024), 553,
       "Partition End Address exceeds device size.", {{0, 1025, 16}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    schemetest::SchemeDriver drv(c.scheme, c.g);
    topbbt::SetPartitions(drv.host(), Prefix(c.scheme), c.parts);
    const HostError e = Raised([&] { drv.SetUp(); });
    EXPECT_EQ(e.Code(), c.code);
    if (c.text != nullptr) {
      EXPECT_EQ(e.Text(), c.text);
    }
  }
  // Every partition parameter is required.
  for (u32 scheme : {0x134u, 0x75u}) {
    schemetest::SchemeDriver drv(scheme, Geo(1024));
    const HostError e = Raised([&] { drv.SetUp(); });
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.Text(), std::string("Missing parameter: ") + Prefix(scheme) + " Partition 1 Start");
  }
}

// Chunks with parity: two on 4096 blocks (block 3000 at byte 778, bits 0-1); one on 3000
// blocks, whose partial second chunk gets entries but no parity.
TEST(TopBbtScheme, SonyChunksOnLargerDevices) {
  struct Case {
    u32 blocks;
    u32 bad;
    u32 byte;
    u8 value;
    bool second_parity;
  };
  for (const Case& c : {Case{4096, 3000, 778, 0xFC, true}, Case{3000, 2501, 540 + 113, 0xF3, false}}) {
    SCOPED_TRACE(c.blocks);
    schemetest::SchemeDriver drv(0x134, Geo(c.blocks));
    topbbt::SetPartitions(drv.host(), "QMP", {{0, 19, 16}});
    drv.SetBadBlocks(0, {c.bad});
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    drv.Program();
    EXPECT_TRUE(drv.Problems().empty());
    for (bool main : {true, false}) {
      const u32 block = main ? c.blocks - 1 : c.blocks - 2;
      const std::vector<u8>* page = drv.Page(0, block, 0);
      ASSERT_NE(page, nullptr);
      EXPECT_EQ(*page, topbbt::SonyPage({c.bad}, main, c.blocks));
      EXPECT_EQ((*page)[c.byte], c.value);
      EXPECT_EQ(topbbt::Bytes(*page, 540 + 512, 10) != std::vector<u8>(10, 0xFF), c.second_parity);
      EXPECT_EQ(drv.Page(0, block, 1), nullptr);
    }
  }
}

TEST(TopBbtScheme, SonyBadBlockPastTheEntriesEndsTheJob) {
  schemetest::SchemeDriver drv(0x134, Geo(8192, 4096, 8, 224));
  topbbt::SetPartitions(drv.host(), "QMP", {{0, 19, 16}});
  drv.SetBadBlocks(1, {6144});
  drv.SetUp();
  const HostError e = Raised([&] { drv.PowerUp(); });
  EXPECT_EQ(e.Code(), 553u);
  EXPECT_EQ(e.Text(),
            "Can't find the location of Bad Block Marking in Bad Block Table. It would be "
            "exceeded the range.");
}

// A partition reaching the top of the device: on DUT 1 one bad block pushes its last data
// block onto the table block, which fails that DUT only.
TEST(TopBbtScheme, TableBlockThatAlsoGetsPartitionDataFailsTheDut) {
  struct Case {
    u32 scheme;
    topbbt::Part part;
  };
  for (const Case& c : {Case{0x134, {0, 63, 62}}, Case{0x75, {0, 63, 63}}}) {
    SCOPED_TRACE(c.scheme);
    schemetest::SchemeDriver drv(c.scheme, Geo(64));
    topbbt::SetPartitions(drv.host(), Prefix(c.scheme), {c.part});
    drv.SetBadBlocks(1, {10});
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    const auto& reports = drv.host().FailReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].dut_mask, 1u << 1);
    EXPECT_EQ(reports[0].op, AlgorithmTypes::READ);
    EXPECT_TRUE(tabletest::Logged(drv.host(), "No block for the bad block table on DUT3 \n"));
  }
}

// All of the last four blocks bad: the four-in-a-row failure, then the table still goes to the
// highest good block with "There is no block ..." once; when the host stops at the first
// failure no table is placed.
TEST(TopBbtScheme, L5000LastFourBlocksBad) {
  struct Case {
    std::vector<u32> bad;
    int answer;
    u32 table;
  };
  const std::vector<u32> six = {1018, 1019, 1020, 1021, 1022, 1023};
  for (const Case& c : {Case{{1020, 1021, 1022, 1023}, 1, 1019}, Case{six, 1, 1017},
                        Case{{1020, 1021, 1022, 1023}, 0, 0}}) {
    SCOPED_TRACE(c.bad.size() * 10 + c.answer);
    schemetest::SchemeDriver drv(0x75, Geo(1024));
    topbbt::SetPartitions(drv.host(), "SMP", {{0, 19, 16}});
    drv.host().SetFailReportAnswer(c.answer);
    drv.SetBadBlocks(2, c.bad);
    drv.SetUp();
    EXPECT_EQ(drv.PowerUp(), c.answer == 0);
    EXPECT_TRUE(tabletest::Logged(drv.host(), "There are 4 bad blocks straight on SKT 2 \n"));
    const auto& log = drv.host().EventLog();
    const auto none = std::count(log.begin(), log.end(),
                                 std::string("There is no block for the bad block table on SKT 2. \n"));
    EXPECT_EQ(none, c.answer == 0 ? 0 : 1);
    if (c.answer == 0) continue;
    EXPECT_EQ(drv.host().FailReports().size(), 2u);
    u32 phys[4];
    drv.mgr()->BlockNumTranslate(1023, phys);
    EXPECT_EQ(phys[2], c.table);
    EXPECT_EQ(phys[0], 1023u);
  }
}

// Block 0 bad fails the DUT in the base check; its table page still lists it.
TEST(TopBbtScheme, L5000BlockZeroEntryAndParity) {
  schemetest::SchemeDriver drv(0x75, Geo(1024));
  topbbt::SetPartitions(drv.host(), "SMP", {{1, 19, 16}});
  drv.SetBadBlocks(0, {0});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  EXPECT_TRUE(tabletest::Logged(drv.host(), "Block 0 is bad on Skt4"));
  const auto* l5000 = static_cast<BBMgr_L5000_MPF_BBT*>(drv.mgr());
  const std::vector<u8> page(l5000->TablePage(0), l5000->TablePage(0) + 2112);
  EXPECT_EQ(page[1], 0x3F);
  EXPECT_EQ(topbbt::Bytes(page, 512, 7),
            (std::vector<u8>{0x0E, 0x39, 0x41, 0x65, 0x8E, 0xF2, 0xF0}));
  EXPECT_EQ(page, topbbt::L5000Table({0}));
}

// Both hand the scan the spare-sized mark table: one code per spare byte, the mark at byte 0
// and the end code last.
TEST(TopBbtScheme, SpareSizedMarkTable) {
  for (u32 scheme : {0x134u, 0x75u}) {
    SCOPED_TRACE(scheme);
    schemetest::SchemeDriver drv(scheme, Geo(1024));
    topbbt::SetPartitions(drv.host(), Prefix(scheme), {{0, 19, 16}});
    drv.host().SetValue("Special BB Mark Valid", 1);
    drv.host().SetValue("Bad Block Marker Offset", 5);
    drv.SetUp();
    ASSERT_TRUE(drv.mgr()->HasSpecialBBmark());
    const u16* marks = drv.mgr()->GetSpecialBBmark();
    ASSERT_NE(marks, nullptr);
    EXPECT_EQ(marks[0], 3);
    EXPECT_EQ(marks[5], 3);
    EXPECT_EQ(marks[1], 0);
    EXPECT_EQ(marks[63], 15);
  }
}

}  // namespace
