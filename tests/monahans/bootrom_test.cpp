// "Boot Rom" (0xE1) through the scheme driver: the RBA and its two search directions, the table
// and its BCH code, the refused configurations and the DUT whose bottom-up search runs out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/debug.h"
#include "schemes/soc/BBMgr_BootRom.h"
#include "tests/monahans/MonahansSupport.h"

namespace {

using montest::Geo;
using montest::Raised;
using montest::Slice;
using montest::Translate;
using schemetest::SchemeDriver;

constexpr u32 kBootRom = 0xE1;
constexpr const char* kFile = "BBMgr_BootRom";
constexpr const char* kRbaBlocks = "RBA area: Number of blocks";
constexpr const char* kDirection = "Reserved block direction";
constexpr const char* kRbaStart = "RBA area: Start block";

BBMgr_BootRom* BootRom(SchemeDriver& drv) { return dynamic_cast<BBMgr_BootRom*>(drv.mgr()); }

struct RbaCase {
  const char* name;
  int direction;  // -1: absent
  int start;      // -1: absent
  std::vector<u32> bad;
  std::vector<std::pair<u32, u32>> table;  // DUT 1's table entries
};

// 1024 blocks, an RBA of 20; bad blocks on DUT 1.
TEST(BootRomRba, ReplacementsInBothDirections) {
  const RbaCase cases[] = {
      {"top-down", -1, -1, {5, 9}, {{5, 1023}, {9, 1022}}},
      {"direction 1", 1, -1, {5, 9}, {{5, 1023}, {9, 1022}}},
      {"bottom-up", 0, -1, {5, 9}, {{5, 1004}, {9, 1005}}},
      {"bottom-up, direction 2", 2, -1, {5, 9}, {{5, 1004}, {9, 1005}}},
      {"bottom-up past a bad RBA block", 0, -1, {5, 9, 1004}, {{5, 1005}, {9, 1006}, {1004, 0xFFFF}}},
      {"start 900, top-down", -1, 900, {5, 9, 950}, {{5, 919}, {9, 918}, {950, 0xFFFF}}},
      {"start 900, bottom-up", 0, 900, {5, 9, 901, 950},
       {{5, 900}, {9, 902}, {901, 0xFFFF}, {950, 0xFFFF}}},
      // Start + size passes the device: the RBA's end stays the device end.
      {"start 1010, top-down", -1, 1010, {5, 1005}, {{5, 1023}, {1005, 0xFFFF}}},
      {"start 1010, bottom-up", 0, 1010, {5, 9, 1010}, {{5, 1011}, {9, 1012}, {1010, 0xFFFF}}},
  };
  for (const RbaCase& c : cases) {
    SCOPED_TRACE(c.name);
    const schemetest::Geometry g = Geo(8, 32, 16);
    SchemeDriver drv(kBootRom, g);
    drv.host().SetValue(kRbaBlocks, 20);
    if (c.direction >= 0) drv.host().SetValue(kDirection, static_cast<u32>(c.direction));
    if (c.start >= 0) drv.host().SetValue(kRbaStart, static_cast<u32>(c.start));
    drv.SetBadBlocks(1, c.bad);
    drv.SetUp();
    EXPECT_EQ(drv.mgr()->NumBlocksProgGet(), 16u);
    // The device's top 20 blocks are deselected, wherever the RBA starts.
    for (u32 b = 1000; b < 1024; ++b)
      EXPECT_EQ(drv.host().Committed(BLKFLAG_PROGRAM, b), b < 1004) << b;
    ASSERT_FALSE(drv.PowerUp());
    drv.Program();
    EXPECT_TRUE(drv.Problems().empty());
    const std::vector<u8>* page = drv.Page(1, 0, g.pages_per_block - 1);
    ASSERT_NE(page, nullptr);
    const std::vector<u8> table = montest::TableArea(c.table, 20, false);
    EXPECT_EQ(Slice(*page, 0, table.size()), table);
    for (auto [bad, repl] : c.table)
      if (bad < 16) {
        EXPECT_EQ(drv.Phys(bad)[1], repl) << bad;
      }
    EXPECT_EQ(drv.Phys(6), (std::array<u32, 4>{6, 6, 6, 6}));
  }
}

TEST(BootRomRba, MinimumSizeOfTheDefaultRba) {
  // 2 % of the device until the job's number replaces it.
  const BBMgr_BootRom m(Geo().Params(nullptr));
  EXPECT_EQ(m.m_ReservedBlocks, 20u);
  EXPECT_EQ(m.m_ReservedStart, 1004u);
  EXPECT_TRUE(m.m_bTopDown);
  EXPECT_TRUE(m.m_bUpdateEcc);
}

// A bottom-up search that runs past the last block fails that DUT; the others go on and the
// failed DUT's blocks stay in place.
TEST(BootRomRba, BottomUpPastTheDeviceFailsTheDut) {
  const schemetest::Geometry g = Geo(8, 32, 16);
  SchemeDriver drv(kBootRom, g);
  drv.host().SetValue(kRbaBlocks, 20);
  drv.host().SetValue(kDirection, 0);
  drv.host().SetValue(kRbaStart, 1010);
  // 1010 .. 1023 holds 14 blocks: DUT 0 needs 15, DUT 2 needs 13 but two of its RBA blocks are bad.
  drv.SetBadBlocks(0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
  drv.SetBadBlocks(2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 1012, 1013});
  drv.SetBadBlocks(3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14});
  drv.SetUp();
  EXPECT_FALSE(drv.PowerUp());
  const auto& fails = drv.host().FailReports();
  ASSERT_EQ(fails.size(), 2u);
  EXPECT_EQ(fails[0].dut_mask, 0x1);
  EXPECT_EQ(fails[1].dut_mask, 0x4);
  EXPECT_EQ(fails[0].op, AlgorithmTypes::READ);
  EXPECT_TRUE(montest::Logged(drv, "No good block left in the RBA area for bad block 15 on DUT4 \n"));
  EXPECT_TRUE(montest::Logged(drv, "No good block left in the RBA area for bad block 13 on DUT2 \n"));
  BBMgr_BootRom* m = BootRom(drv);
  EXPECT_FALSE(m->m_nr.HasTable(0));
  EXPECT_FALSE(m->m_nr.HasTable(2));
  EXPECT_EQ(Translate(m, 14), (std::array<u32, 4>{14, 14, 14, 1023}));
  EXPECT_EQ(Translate(m, 1), (std::array<u32, 4>{1, 1, 1, 1010}));
  drv.Program();
  EXPECT_TRUE(drv.Problems().empty());
  EXPECT_TRUE(drv.Pages(0).empty());
  EXPECT_TRUE(drv.Pages(2).empty());

  // A host that stops on the report stops the job: an RBA from 1023 has one block on the device.
  SchemeDriver stop(kBootRom, g);
  stop.host().SetValue(kRbaBlocks, 2);
  stop.host().SetValue(kDirection, 0);
  stop.host().SetValue(kRbaStart, 1023);
  stop.host().SetFailReportAnswer(0);
  stop.SetBadBlocks(3, {5});
  stop.SetUp();
  EXPECT_FALSE(stop.PowerUp());
  stop.SetBadBlocks(3, {5, 6});
  EXPECT_TRUE(stop.PowerUp());
  EXPECT_TRUE(montest::Logged(stop, "No good block left in the RBA area for bad block 6 on DUT1 \n"));
}

// ---------------------------------------------------------------- the table page

// The BCH code is written whatever "Spare area" says, over the page as it stands on both buses;
// the pages before the table page are always the image's.
TEST(BootRomTable, BchOnEveryTablePage) {
  for (u8 width : {u8{8}, u8{16}}) {
    SCOPED_TRACE(width);
    const schemetest::Geometry g = Geo(width, 32, 4);
    SchemeDriver drv(kBootRom, g);
    std::vector<u8> image = SchemeDriver::PatternImage(g);
    const size_t last = static_cast<size_t>(g.pages_per_block - 1) * g.PageBytes();
    for (u32 k = 0; k < 64; ++k) image[last + 2048 + k] = static_cast<u8>(0x80 + k);
    drv.SetImage(image);
    drv.host().SetValue(kRbaBlocks, 20);
    drv.host().SetValue("Spare area", 0);
    drv.host().SetValue(montest::kForceFF, 1);
    drv.SetBadBlocks(0, {2});
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    drv.Program();
    const bool x16 = width == 16;
    for (u32 d = 0; d < 4; ++d) {
      const std::vector<u8>* page = drv.Page(d, 0, g.pages_per_block - 1);
      ASSERT_NE(page, nullptr);
      const std::vector<u8> table = montest::TableArea(
          d == 0 ? std::vector<std::pair<u32, u32>>{{2, 1023}} : std::vector<std::pair<u32, u32>>{},
          20, x16);
      EXPECT_EQ(Slice(*page, 0, table.size()), table);
      EXPECT_EQ(Slice(*page, table.size(), 2048 - table.size()),
                Slice(image, last + table.size(), 2048 - table.size()));
      EXPECT_EQ(Slice(*page, 2048, 64),
                montest::ExpectedSpare(montest::Spare::kBchOverBuffer, *page,
                                       Slice(image, last + 2048, 64), x16));
      for (u32 p = g.pages_per_block - 24; p + 1 < g.pages_per_block; ++p)
        ASSERT_NE(drv.Page(d, 0, p), nullptr) << p;
    }
    u8 code[30];
    const std::vector<u8>& t = *drv.Page(1, 0, g.pages_per_block - 1);
    ecc::CalBootRomEcc(t.data(), code);
    EXPECT_EQ(t[2048 + (x16 ? 60 : 61)], code[0]);
    EXPECT_EQ(t[2048 + (x16 ? 33 : 32)], code[29]);
  }
}

// ---------------------------------------------------------------- checks

TEST(BootRomChecks, RefusedConfigurations) {
  struct Case {
    const char* name;
    schemetest::Geometry g;
    int blocks;  // "RBA area: Number of blocks"; -1: absent
    int start;   // -1: absent
    std::string text;
  };
  schemetest::Geometry small = Geo();
  small.main_words = 512;
  small.spare_words = 16;
  const Case cases[] = {
      {"16-byte spare", small, 20, -1, "Only Large page devices supportted by this BBM now"},
      {"RBA missing", Geo(), -1, -1, "Missed Special Feature 'RBA area: Number of blocks'"},
      {"RBA past the device", Geo(), 1025, -1,
       "the value of 'RBA area: Number of blocks' is over range!"},
      {"table of 2048 bytes", Geo(8, 32, 16), 511, -1, "No Enough space for the BB table\n"},
      {"start in the programmed blocks", Geo(8, 32, 16), 20, 15,
       "the value of 'RBA area: Start block' lies in the programmed blocks!"},
      {"start below the image's end", Geo(8, 32, 1024), 20, 1000,
       "the value of 'RBA area: Start block' lies in the programmed blocks!"},
      {"start at the device end", Geo(8, 32, 16), 20, 1024,
       "the value of 'RBA area: Start block' is over range!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SchemeDriver drv(kBootRom, c.g);
    drv.SetImage(std::vector<u8>(c.g.PageBytes(), 0xFF));  // never programmed here
    if (c.blocks >= 0) drv.host().SetValue(kRbaBlocks, static_cast<u32>(c.blocks));
    if (c.start >= 0) drv.host().SetValue(kRbaStart, static_cast<u32>(c.start));
    const HostError e = Raised([&] { drv.SetUp(); });
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.File(), kFile);
    EXPECT_EQ(e.Text(), c.text);
    EXPECT_EQ(drv.host().Commits(), 0);
  }
  // The limits that pass: a start right at the image's end, a table of 2044 bytes.
  for (auto [blocks, start] : {std::pair<u32, u32>{20, 16}, {510, 500}}) {
    SchemeDriver drv(kBootRom, Geo(8, 32, 16));
    drv.SetImage(std::vector<u8>(drv.geometry().PageBytes(), 0xFF));
    drv.host().SetValue(kRbaBlocks, blocks);
    drv.host().SetValue(kRbaStart, start);
    drv.SetUp();
    EXPECT_EQ(BootRom(drv)->m_ReservedStart, start);
  }
}

// A bus of neither 8 nor 16 bits gets no table: error 553 instead of a page without one.
TEST(BootRomChecks, OtherBusWidthIsAnError) {
  schemetest::Geometry g = Geo();
  g.data_width = 32;
  g.main_words = 512;
  g.spare_words = 16;
  SchemeDriver drv(kBootRom, g);
  drv.SetImage(std::vector<u8>(g.PageBytes(), 0xFF));
  drv.host().SetValue(kRbaBlocks, 20);
  drv.SetUp();
  drv.mgr()->NewDevicesNotify();
  const HostError e = Raised([&] { drv.mgr()->BadBlocksReadNotify(); });
  EXPECT_EQ(e.Code(), 553u);
  EXPECT_EQ(e.Text(), "Not Supportted A\n");
  EXPECT_EQ(e.File(), kFile);
}

TEST(BootRomChecks, RegistryAndTraces) {
  SchemeDriver drv(kBootRom, Geo(16));
  drv.host().SetValue(kRbaBlocks, 20);
  platform::DebugTake();
  drv.SetUp();
  EXPECT_TRUE(montest::Logged(drv, "Bad blocking scheme = Boot Rom"));
  const std::string trace = platform::DebugTake();
  EXPECT_NE(trace.find("BBMgr_BootRom::Initialize () m_dev_word_size = #2Byte\n"),
            std::string::npos);
  EXPECT_NE(trace.find("Number of Reserved blocks=#20\n"), std::string::npos);
  drv.Destroy();
  EXPECT_NE(platform::DebugTake().find("BBMgr_BootRom: dtor\nBadBlockMgr: dtor\n"),
            std::string::npos);
}

}  // namespace
