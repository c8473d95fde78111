// Skip with a required-good area ("Skip_Inventec" 0x58, "Skip with Required Good Blocks" 0x5E)
// or a private area ("Skip Bad Blocks within PrivateArea" 0x6B).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "platform/debug.h"
#include "tests/skip1/Skip1Support.h"

namespace {

using schemetest::SchemeDriver;
using skip1::Raised;

constexpr u32 kInventec = 0x58;
constexpr u32 kRgb = 0x5E;
constexpr u32 kPrivate = 0x6B;

// The name that a raised HostError gives in File() and that opens the scheme's traces. An id other
// than 0x58 and 0x5E falls through to the private-area name.
const char* FileOf(u32 id) {
  return id == kInventec ? "BBMgr_Skip_Inventec"
         : id == kRgb    ? "BBMgr_Skip_RGB"
                         : "BBMgr_Skip_PrivateArea";
}

// Has to run before SetUp(), which raises an error for 0x5E when either value is undefined. The
// area is start to start + count - 1, so 100 and 5 give blocks 100 to 104.
void SetArea(SchemeDriver& drv, u32 start, u32 count) {
  drv.host().SetValue("Required good block area: Start block", start);
  drv.host().SetValue("Required good block area: Number of blocks", count);
}

// Compares whole lines, so the expected text must include the count and the trailing comma, as in
// "< 1> 120,".
bool Logged(SchemeDriver& drv, const std::string& line) {
  const auto& log = drv.host().EventLog();
  return std::find(log.begin(), log.end(), line) != log.end();
}

TEST(RequiredGood, BadBlockInTheAreaFailsTheSocketAtTheScan) {
  struct Case {
    u32 id;
    u32 start, count;  // 0x5E's area
    u32 block;
    bool fails;
  };
  // The blocks sit on both sides of each edge. 0x58 is checked against a fixed area of blocks 0 to
  // 9, so its start and count stay 0 and are not passed on; 0x5E gets 100 to 104, with 99 and 105
  // just outside.
  const std::vector<Case> cases = {
      {kInventec, 0, 0, 7, true}, {kInventec, 0, 0, 9, true}, {kInventec, 0, 0, 10, false},
      {kRgb, 100, 5, 100, true},  {kRgb, 100, 5, 104, true},  {kRgb, 100, 5, 99, false},
      {kRgb, 100, 5, 105, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << FileOf(c.id) << " block " << c.block);
    SchemeDriver drv(c.id, skip1::Large(128));
    if (c.id == kRgb) SetArea(drv, c.start, c.count);
    drv.SetBadBlocks(0, {c.block});
    drv.SetBadBlocks(2, {c.block, 120});
    drv.SetUp();
    // Drops the set-up traces, so the messages counted below come from the power-up scan.
    platform::DebugTake();
    EXPECT_FALSE(drv.PowerUp());
    const std::string trace = platform::DebugTake();
    const auto& fails = drv.host().FailReports();
    if (!c.fails) {
      EXPECT_TRUE(fails.empty());
      drv.Program();
      // Outside the area the block is skipped as usual: for block 99, DUTs 0 and 2 hold logical 99
      // in block 100, while DUTs 1 and 3 keep it in 99. DUT 2's other bad block, 120, lies further
      // on and does not shift this result.
      EXPECT_EQ(drv.Phys(c.block),
                (std::array<u32, 4>{c.block + 1, c.block, c.block + 1, c.block}));
      // The log numbers sockets in the opposite direction to the DUT index: DUT 0 appears as Skt4
      // and DUT 2 as Skt2.
      EXPECT_TRUE(Logged(drv, "Skt4 bad blocks= < 1> " + std::to_string(c.block) + ","));
      continue;
    }
    // One report per DUT, at the scan, with the block's address and page 0x800.
    ASSERT_EQ(fails.size(), 2u);
    EXPECT_EQ(fails[0].op, AlgorithmTypes::READ);
    EXPECT_EQ(fails[0].dut_mask, 0x1);
    EXPECT_EQ(fails[1].dut_mask, 0x4);
    // The shift binds tighter than the OR, so block 7 gives 0x7000 | 0x800 = 0x7800.
    EXPECT_EQ(fails[0].address, c.block << 12 | 0x800);
    EXPECT_EQ(fails[0].data, 0u);
    const u32 first = c.id == kInventec ? 0 : c.start;
    const u32 last = c.id == kInventec ? 9 : c.start + c.count - 1;
    const std::string expected = std::string(FileOf(c.id)) + "::ReportBadBlock() ERROR:  badblk#" +
                                 std::to_string(c.block) + " found within the block#" +
                                 std::to_string(first) + "~#" + std::to_string(last) +
                                 " is not allowed\n";
    EXPECT_EQ(skip1::Count(trace, expected), 2) << trace;
    // The block is not listed on the failing sockets; DUT 2's other bad block is.
    EXPECT_TRUE(Logged(drv, "Skt4 bad blocks= < 0>"));
    EXPECT_TRUE(Logged(drv, "Skt2 bad blocks= < 1> 120,"));
    // Bits 0 and 2 are cleared from 0xF; DUTs 1 and 3 go on with the job.
    EXPECT_EQ(drv.Active(), 0xA);
  }
}

// With the host answering 0 to the fail report, PowerUp() returns true instead of just dropping
// the socket. Block 3 lies in both areas: 0 to 9 for 0x58, and 3 to 4 for 0x5E.
TEST(RequiredGood, HostAnswerStopsTheJob) {
  for (u32 id : {kInventec, kRgb}) {
    SCOPED_TRACE(FileOf(id));
    SchemeDriver drv(id, skip1::Large(128));
    SetArea(drv, 3, 2);
    drv.SetBadBlocks(1, {3});
    drv.host().SetFailReportAnswer(0);
    drv.SetUp();
    EXPECT_TRUE(drv.PowerUp());
    ASSERT_EQ(drv.Problems().size(), 1u);
    EXPECT_EQ(drv.Problems()[0], "ReportBadBlock refused block 3");
  }
}

TEST(RequiredGood, ReportBeforeInitializeIsRefused) {
  for (u32 id : {kInventec, kRgb}) {
    SchemeDriver drv(id, skip1::Large(128));
    sim::Host& host = drv.host();
    BadBlockMgr::BB_SCHEME_PARAMS p = drv.geometry().Params(&host);
    host.SetValue(BadBlockMgr::m_spec_func_BB_type, id);
    // Built directly instead of through SetUp(), so Initialize() has not run when the block is
    // reported. The area values are not set either: construction does not need them. The test owns
    // this manager and releases it with DeleteObj().
    BadBlockMgr* mgr = BadBlockMgr::Construct(&p);
    const HostError e = Raised([&] { mgr->ReportBadBlock(1, 5); });
    EXPECT_EQ(e.Code(), 32u);
    EXPECT_EQ(e.Text(), "not intialized");
    EXPECT_EQ(e.File(), FileOf(id));
    mgr->DeleteObj();
  }
}

TEST(RequiredGood, MarkTables) {
  struct Case {
    u32 id;
    u8 width;
    // Pairs of table index and code, in rising index order, because the loop below collects them
    // that way.
    std::vector<std::pair<u32, u16>> codes;  // the codes other than 0
  };
  const std::vector<Case> cases = {
      {kInventec, 8, {{5, 4}, {21, 4}, {37, 4}, {53, 4}, {63, 15}}},
      {kRgb, 8, {{5, 3}, {63, 15}}},
      {kInventec, 16, {{0, 1}, {63, 15}}},
      {kRgb, 16, {{0, 1}, {63, 15}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << FileOf(c.id) << " x" << int{c.width});
    schemetest::Geometry g = skip1::Large(128, c.width);
    // The spare size matters for x16: with 32 spare words these schemes refuse the device in
    // SetUp(), as SetUpErrors shows.
    g.spare_words = 64;  // x16 with 64 spare words
    SchemeDriver drv(c.id, g);
    SetArea(drv, 20, 2);
    drv.SetUp();
    // The flag stays false even though a table is present, so a caller cannot use it to tell
    // whether GetSpecialBBmark() returns null.
    EXPECT_FALSE(drv.mgr()->HasSpecialBBmark());
    const u16* t = drv.mgr()->GetSpecialBBmark();
    ASSERT_NE(t, nullptr);
    std::vector<std::pair<u32, u16>> codes;
    for (u32 i = 0; i < 64; ++i)
      if (t[i] != 0) codes.emplace_back(i, t[i]);
    EXPECT_EQ(codes, c.codes);
    // Kept for the manager's life: a second Initialize does not take another.
    drv.mgr()->Initialize();
    EXPECT_EQ(drv.mgr()->GetSpecialBBmark(), t);
    // One live host allocation after two Initialize() calls: the table was neither taken twice nor
    // leaked.
    EXPECT_EQ(drv.host().LiveBlocks(), 1u);
  }
}

// A failed allocation of the mark table is not fatal: set-up completes, the pointer is null, and
// bad blocks are still found and skipped. Block 30 is outside both areas (0 to 9 and 20 to 21), so
// the socket stays in the job.
TEST(RequiredGood, TableTheHostCannotSupplyIsAbsent) {
  for (u32 id : {kInventec, kRgb}) {
    SchemeDriver drv(id, skip1::Large(128));
    SetArea(drv, 20, 2);
    drv.host().FailMemAllocCall(1);
    drv.SetUp();
    EXPECT_EQ(drv.mgr()->GetSpecialBBmark(), nullptr);
    drv.SetBadBlocks(0, {30});
    EXPECT_FALSE(drv.PowerUp());
    drv.Program();
    EXPECT_EQ(drv.Phys(30)[0], 31u);
  }
}

// The number of blocks to program is the smaller of the image size and the private area: 100 and
// 40 give 40, 30 and 40 give 30. The limit counts logical blocks, so with block 3 bad on DUT 0,
// logical 39 ends up in physical block 40.
TEST(PrivateArea, ProgramsOnlyThePrivateArea) {
  schemetest::Geometry g = skip1::Large(128);
  g.img_blocks = 100;
  SchemeDriver drv(kPrivate, g);
  drv.host().SetValue("Blocks of Private Area", 40);
  drv.SetBadBlocks(0, {3});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  EXPECT_EQ(drv.mgr()->NumBlocksProgGet(), 40u);
  EXPECT_EQ(drv.mgr()->NumBlocksReadGet(), 40u);
  drv.Program();
  EXPECT_TRUE(drv.Programmed(39));
  EXPECT_FALSE(drv.Programmed(40));
  EXPECT_EQ(drv.Phys(3), (std::array<u32, 4>{4, 3, 3, 3}));
  EXPECT_EQ(drv.Phys(39)[0], 40u);
  EXPECT_EQ(drv.Pages(1).size(), 40u * 2);

  schemetest::Geometry small = skip1::Large(128);
  small.img_blocks = 30;
  SchemeDriver short_image(kPrivate, small);
  short_image.host().SetValue("Blocks of Private Area", 40);
  short_image.SetUp();
  EXPECT_EQ(short_image.mgr()->NumBlocksProgGet(), 30u);
}

TEST(PrivateArea, CountLimits) {
  schemetest::Geometry g = skip1::Large(1024, 8, 1, 20);
  // The largest accepted count is 1004, which is 1024 - 20 from the geometry above; one more
  // raises the error in SetUp().
  for (u32 count : {1004u, 1005u}) {
    SchemeDriver drv(kPrivate, g);
    drv.host().SetValue("Blocks of Private Area", count);
    platform::DebugTake();
    if (count == 1004) {
      drv.SetUp();
      EXPECT_NE(platform::DebugTake().find("Blocks of Private Area=#1004\n"), std::string::npos);
      continue;
    }
    const HostError e = Raised([&] { drv.SetUp(); });
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.Text(), "the value of 'Blocks of Private Area' is over range!");
    EXPECT_EQ(e.File(), "BBMgr_Skip_PrivateArea");
  }
}

TEST(RequiredGoodAndPrivate, SetUpErrors) {
  struct Case {
    u32 id;
    u8 width;
    bool start, count, blocks;  // parameters the job defines
    std::string text;
  };
  const std::string large = "Only Large page devices supportted by this BBM now";
  // Each row breaks a single condition. The x16 rows define every parameter, so the page-size
  // check is what raises; the x8 rows leave out just the one parameter named in the text.
  const std::vector<Case> cases = {
      {kInventec, 16, true, true, true, large},
      {kRgb, 16, true, true, true, large},
      {kPrivate, 16, true, true, true, large},
      {kRgb, 8, false, true, true,
       "Missed Special Feature 'Required good block area: Start block'"},
      {kRgb, 8, true, false, true,
       "Missed Special Feature 'Required good block area: Number of blocks'"},
      {kPrivate, 8, true, true, false, "Missed Special Feature 'Blocks of Private Area'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SchemeDriver drv(c.id, skip1::Large(128, c.width));  // x16: 32 spare words
    if (c.start) drv.host().SetValue("Required good block area: Start block", 10);
    if (c.count) drv.host().SetValue("Required good block area: Number of blocks", 2);
    if (c.blocks) drv.host().SetValue("Blocks of Private Area", 10);
    const HostError e = Raised([&] { drv.SetUp(); });
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.Text(), c.text);
    EXPECT_EQ(e.File(), FileOf(c.id));
  }
}

TEST(RequiredGoodAndPrivate, TracesAndTranslationScope) {
  for (u32 id : {kInventec, kRgb, kPrivate}) {
    SCOPED_TRACE(FileOf(id));
    SchemeDriver drv(id, skip1::Large(64, 8, 1, 4));
    SetArea(drv, 20, 2);
    drv.host().SetValue("Blocks of Private Area", 10);
    // Blocks 40 and 50 are clear of the areas and the private blocks, so block 0 alone costs DUT 3
    // its place.
    drv.SetBadBlocks(3, {0, 40, 50});  // block 0: that socket fails and is switched off
    platform::DebugTake();
    drv.SetUp();
    if (id == kRgb) {
      EXPECT_NE(platform::DebugTake().find(
                    "RequiredGood Block start=#20, Number of Required good block=#2\n"),
                std::string::npos);
    }
    EXPECT_FALSE(drv.PowerUp());
    EXPECT_EQ(drv.Active(), 0x7);
    u32 phys[4];
    // Past the device's end on the switched-off DUT: an error all the same.
    const HostError e = Raised([&] { drv.mgr()->BlockNumTranslate(62, phys); });
    EXPECT_EQ(e.Code(), 40u);
    EXPECT_EQ(e.File(), FileOf(id));
    platform::DebugTake();
    drv.Destroy();
    // The private-area scheme uses a shorter name in its destructor trace than in its errors. The
    // derived destructor's line comes before the base's.
    const std::string cls = id == kPrivate ? "BBMgr_Skip_PRA" : FileOf(id);
    EXPECT_EQ(platform::DebugTake(), cls + ": dtor\nBadBlockMgr: dtor\n");
  }
}

}  // namespace
