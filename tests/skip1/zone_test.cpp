// Zoned skip: "1000 Logical Block Skip" (0x15) and "1000 Logical Block Skip 2.0" (0x36).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "platform/debug.h"
#include "tests/skip1/Skip1Support.h"

namespace {

using schemetest::SchemeDriver;
using skip1::Raised;

// The two schemes map differently: 0x15 gives zone 0 one logical block more than the later zones,
// while 0x36 gives each full zone 1000. Tests pick a scheme by these ids and set bad blocks before
// SetUp and PowerUp, since translation depends on the lists read there.
constexpr u32 kSkip1 = 0x15;
constexpr u32 kSkip2 = 0x36;

// One page of 16 + 4 bytes per block: zone tests need many blocks, not much data.
schemetest::Geometry Zoned(u32 blocks, u32 bad_max = 100) {
  // The default limit of 100 stays above the longest bad list used with it (50 blocks), so the
  // base check on the total does not fire before the zone check. BaseChecksComeFirst passes 20 to
  // get the opposite.
  schemetest::Geometry g = skip1::Small(blocks, 1, bad_max);
  g.main_words = 16;
  g.spare_words = 4;
  return g;
}

// The name each scheme puts in the file field of its error reports. The destructor trace of 0x36
// uses a different name, so this helper does not serve DestructorTraces.
const char* FileOf(u32 id) {
  return id == kSkip1 ? "BBMgr_1000_Logical_Block_Skip" : "BBMgr_1000_Logical_Block_Skip_2";
}

using schemetest::Translate;

TEST(ZonedSkip, MappingAndBlockCounts) {
  struct Case {
    u32 id;
    u32 blocks;
    std::vector<u32> bad;  // DUT 0's bad blocks
    u32 prog_blocks;
    std::vector<std::pair<u32, u32>> map;  // logical -> DUT 0's block
  };
  // Zones start at multiples of 1024. On 4096 blocks 0x15 holds 1001 + 3 * 1000 = 4001 logical
  // blocks, and logical 4000 is number 999 of zone 3: 3072 + 999 = 4071. Bad blocks shift only
  // their own zone: with 5 and 6 bad, logical 1000 moves to 1002 but 1001 still starts zone 1 at
  // 1024. On 1500 blocks the partial zone uses all its 476 blocks, giving 1001 + 476 = 1477.
  const std::vector<Case> cases = {
      {kSkip1, 1024, {}, 1001, {{0, 0}, {999, 999}, {1000, 1000}}},
      {kSkip1,
       4096,
       {},
       4001,
       {{1000, 1000}, {1001, 1024}, {2000, 2023}, {2001, 2048}, {4000, 4071}}},
      {kSkip1, 4096, {1024}, 4001, {{1000, 1000}, {1001, 1025}, {1002, 1026}, {2001, 2048}}},
      {kSkip1, 4096, {5, 6}, 4001, {{4, 4}, {5, 7}, {1000, 1002}, {1001, 1024}}},
      {kSkip2, 1024, {}, 1000, {{0, 0}, {999, 999}}},
      {kSkip2, 4096, {}, 4000, {{999, 999}, {1000, 1024}, {1999, 2023}, {3999, 4071}}},
      {kSkip2, 4096, {1024}, 4000, {{999, 999}, {1000, 1025}, {2000, 2048}}},
      {kSkip2, 4096, {5, 6}, 4000, {{5, 7}, {999, 1001}, {1000, 1024}}},
      // One full zone and a partial one without spares.
      {kSkip1, 1500, {}, 1477, {{1001, 1024}, {1476, 1499}}},
      {kSkip2, 1500, {}, 1476, {{1000, 1024}, {1475, 1499}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "0x" << c.id << std::dec << " on " << c.blocks
                                    << " blocks, " << c.bad.size() << " bad");
    SchemeDriver drv(c.id, Zoned(c.blocks));
    drv.SetBadBlocks(0, c.bad);
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    EXPECT_EQ(drv.mgr()->NumBlocksProgGet(), c.prog_blocks);
    EXPECT_EQ(drv.mgr()->NumBlocksReadGet(), c.prog_blocks);
    for (auto [logical, block] : c.map) {
      const std::array<u32, 4> phys = Translate(drv, logical);
      EXPECT_EQ(phys[0], block) << "logical " << logical;
      // The other DUTs have no bad blocks.
      const std::array<u32, 4> clean = Translate(drv, logical);
      EXPECT_EQ(clean[1], clean[2]);
    }
    drv.Program();
    EXPECT_TRUE(drv.Problems().empty());  // no block received two logical blocks
    // The count is one past the last logical block, so nothing may have been programmed under that
    // number.
    EXPECT_FALSE(drv.Programmed(c.prog_blocks));
  }
}

// The zones of this device could hold 4001 logical blocks; the smaller image size sets the count
// instead.
TEST(ZonedSkip, ImageShorterThanTheZones) {
  schemetest::Geometry g = Zoned(4096);
  g.img_blocks = 1500;
  SchemeDriver drv(kSkip1, g);
  drv.SetUp();
  EXPECT_EQ(drv.mgr()->NumBlocksProgGet(), 1500u);
}

// 0x15 accepts 22 bad blocks in a zone and fails at 23, in zone 0 and in later zones alike. 0x36
// accepts 24, which is 1024 - 1000, and fails at 25.
TEST(ZonedSkip, PerZoneLimit) {
  struct Case {
    u32 id;
    u32 dut;
    u32 zone;
    u32 bad_in_zone;
    bool fails;
    std::string line;
  };
  const std::vector<Case> cases = {
      {kSkip1, 0, 0, 22, false, ""},
      {kSkip1, 0, 0, 23, true, "Too many bad blocks in DUT1 (Zone 0: 23 blks)"},
      {kSkip1, 2, 3, 23, true, "Too many bad blocks in DUT3 (Zone 3: 23 blks)"},
      // 0x36 has 24 spares per zone; one more would give a block two logical blocks.
      {kSkip2, 1, 1, 24, false, ""},
      {kSkip2, 1, 1, 25, true, "Too many bad blocks in DUT2 (Zone 1: 25 blks)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "0x" << c.id << std::dec << " DUT " << c.dut
                                    << " zone " << c.zone << ": " << c.bad_in_zone);
    SchemeDriver drv(c.id, Zoned(4096));
    std::vector<u32> bad;
    // Steps of 40 spread the bad blocks without leaving the zone: the 25th is at offset 1 + 40 *
    // 24 = 961. Starting at offset 1 keeps block 0 good, which would otherwise fail the base check
    // first.
    for (u32 i = 0; i < c.bad_in_zone; ++i) bad.push_back(1024 * c.zone + 1 + 40 * i);
    // The modulo wraps zone 3 to zone 0. The reported count must not include this block, which
    // shows that zones are counted separately.
    bad.push_back(1024 * ((c.zone + 1) % 4) + 7);  // one in another zone
    drv.SetBadBlocks(c.dut, bad);
    drv.SetUp();
    EXPECT_FALSE(drv.PowerUp());
    const auto& log = drv.host().EventLog();
    const auto& fails = drv.host().FailReports();
    if (!c.fails) {
      EXPECT_TRUE(fails.empty());
      // Every logical block of the zone stays in it; nothing lands on a block twice.
      drv.Program();
      EXPECT_TRUE(drv.Problems().empty());
      // Insertion fails on a repeated block, so this proves the mapping one-to-one for the DUT at
      // its limit.
      std::set<u32> used;
      for (u32 l = 0; l < drv.mgr()->NumBlocksProgGet(); ++l)
        EXPECT_TRUE(used.insert(drv.Phys(l)[c.dut]).second) << l;
      continue;
    }
    ASSERT_EQ(fails.size(), 1u);
    EXPECT_EQ(fails[0].op, AlgorithmTypes::READ);
    // The report's mask is zero-based, while the logged line numbers DUTs from 1: mask 0x4 goes
    // with "DUT3".
    EXPECT_EQ(fails[0].dut_mask, 1u << c.dut);
    EXPECT_EQ(fails[0].address, 0u);
    EXPECT_EQ(fails[0].data, 1u);
    EXPECT_NE(std::find(log.begin(), log.end(), c.line), log.end());
    EXPECT_EQ(drv.Active(), 0xF & ~(1u << c.dut));
  }
}

TEST(ZonedSkip, ZoneFailureStopsTheJobWhenTheHostSaysSo) {
  SchemeDriver drv(kSkip2, Zoned(2048));
  // Zones 0 and 1 each get 25 bad blocks, one over the limit, so a check that went on after the
  // first failure would send a second report.
  std::vector<u32> bad;
  for (u32 i = 0; i < 25; ++i) bad.push_back(100 + i);
  for (u32 i = 0; i < 25; ++i) bad.push_back(1100 + i);
  drv.SetBadBlocks(3, bad);
  // Answer 0 makes PowerUp return true, which stops the job; in PerZoneLimit the job goes on with
  // the failing DUT switched off.
  drv.host().SetFailReportAnswer(0);
  drv.SetUp();
  EXPECT_TRUE(drv.PowerUp());
  // The DUT's later zones are not checked once one failed.
  EXPECT_EQ(drv.host().FailReports().size(), 1u);
}

TEST(ZonedSkip, BaseChecksComeFirst) {
  SchemeDriver drv(kSkip1, Zoned(2048, 20));
  std::vector<u32> bad;
  // Blocks 10 to 32 are 23 bad blocks in zone 0, enough to fail the zone check too if it were
  // reached.
  for (u32 i = 0; i < 23; ++i) bad.push_back(10 + i);
  drv.SetBadBlocks(0, bad);
  drv.SetBadBlocks(1, {0});
  drv.host().SetFailReportAnswer(0);
  drv.SetUp();
  EXPECT_TRUE(drv.PowerUp());
  const auto& log = drv.host().EventLog();
  // The base check's lines count sockets downwards: DUT 0 is Skt4 and DUT 1 is Skt3.
  EXPECT_NE(std::find(log.begin(), log.end(), "To many bad blocks on Skt4, need:22 blocks"),
            log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "Block 0 is bad on Skt3"), log.end());
  // The base checks stopped the job: no zone is checked.
  for (const std::string& line : log)
    EXPECT_EQ(line.find("Too many bad blocks in DUT"), std::string::npos) << line;
}

TEST(ZonedSkip, PartialZoneHasNoSpares) {
  // The partial zone keeps no spare blocks: a bad block in it pushes the zone's last logical
  // block off the device.
  for (u32 id : {kSkip1, kSkip2}) {
    SCOPED_TRACE(id);
    SchemeDriver drv(id, Zoned(1500));
    drv.SetBadBlocks(1, {1200});
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    // For 0x36 the last logical block is 1475, normally at 1024 + 475 = 1499. Bad block 1200 moves
    // it to 1500, one past the device, and the block before it to 1499. Power-up still succeeds;
    // only the translation raises the error.
    const u32 last = drv.mgr()->NumBlocksProgGet() - 1;
    const HostError e = Raised([&] { Translate(drv, last); });
    EXPECT_EQ(e.Code(), 40u);
    EXPECT_FALSE(e.HasText());
    EXPECT_EQ(e.File(), FileOf(id));
    EXPECT_EQ(Translate(drv, last - 1)[1], 1499u);
  }
}

TEST(ZonedSkip, TranslationPastTheDeviceOnAnInactiveSocket) {
  // DUT 2 fails at the base check (block 0) and is switched off; its list still counts.
  SchemeDriver drv(kSkip2, Zoned(1500));
  // Block 0 gets the socket switched off; block 1300 pushes logical 1475 from 1499 to 1500.
  drv.SetBadBlocks(2, {0, 1300});
  drv.SetUp();
  EXPECT_FALSE(drv.PowerUp());
  EXPECT_EQ(drv.Active(), 0xB);
  const HostError e = Raised([&] { Translate(drv, 1475); });
  EXPECT_EQ(e.Code(), 40u);
}

TEST(ZonedSkip, SetUpErrorsAndMarkerOffset) {
  for (u32 id : {kSkip1, kSkip2}) {
    SCOPED_TRACE(id);
    // One block short of a full zone, which both schemes refuse at set-up.
    SchemeDriver drv(id, Zoned(1023));
    const HostError e = Raised([&] { drv.SetUp(); });
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.Text(), "Device does not contain the correct number of blocks for this method");
    EXPECT_EQ(e.File(), FileOf(id));
  }
  {
    schemetest::Geometry g = Zoned(1024);
    // The offset option depends on the page size: value 1 is accepted with 2048 main words but
    // refused below with Zoned's 16.
    g.main_words = 2048;
    SchemeDriver drv(kSkip1, g);
    drv.host().SetValue("Bad Block Marker Offset", 1);
    drv.SetUp();
    EXPECT_EQ(drv.MarkOffset(), 53u);
  }
  {
    schemetest::Geometry g = Zoned(1024);
    g.main_words = 2048;
    SchemeDriver drv(kSkip2, g);  // 2.0 has no such option
    drv.host().SetValue("Bad Block Marker Offset", 1);
    drv.SetUp();
    EXPECT_EQ(drv.MarkOffset(), 0u);
  }
  {
    SchemeDriver drv(kSkip1, Zoned(1024));
    drv.host().SetValue("Bad Block Marker Offset", 1);
    const HostError e = Raised([&] { drv.SetUp(); });
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.Text(), "Invalid setting for \"BB Marker Offset\"");
    EXPECT_EQ(e.File(), "BBMgr_1000_Logical_Block_Skip");
  }
  {
    SchemeDriver drv(kSkip1, Zoned(1024));
    // Value 2 leaves the mark offset at 0 and is accepted even on the small page.
    drv.host().SetValue("Bad Block Marker Offset", 2);
    drv.SetUp();
    EXPECT_EQ(drv.MarkOffset(), 0u);
  }
}

TEST(ZonedSkip, DestructorTraces) {
  for (u32 id : {kSkip1, kSkip2}) {
    SchemeDriver drv(id, Zoned(1024));
    drv.SetUp();
    // Discards the set-up's trace, so that the exact comparison below sees only the destructors,
    // derived class before base.
    platform::DebugTake();
    drv.Destroy();
    EXPECT_EQ(platform::DebugTake(), std::string(id == kSkip1 ? "BBMgr_1000_Logical_Block_Skip"
                                                              : "BBMgr_2_1000_LogBlock_Skip") +
                                         ": dtor\nBadBlockMgr: dtor\n");
  }
}

}  // namespace
