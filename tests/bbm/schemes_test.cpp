// The base schemes "None", "Skip Bad Blocks" (with its aliases) and "Qualcomm MSM6100 style",
// driven as the algorithm drives them.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

#include "bbm/BBMgr_None.h"
#include "bbm/BBMgr_Qualcomm.h"
#include "bbm/BBMgr_Skip.h"
#include "platform/debug.h"
#include "support/SchemeDriver.h"

namespace {

using schemetest::Geometry;
using schemetest::SchemeDriver;

Geometry Device1024() {
  Geometry g;
  g.dev_blocks = 1024;
  g.img_blocks = 1024;
  g.pages_per_block = 1;
  g.main_words = 16;
  g.spare_words = 4;
  g.blk_bad_max = 20;
  return g;
}

// Every logical block went to the physical block expected[d](logical) on DUT d, and each DUT's
// device holds exactly those blocks' data.
void ExpectMapping(const SchemeDriver& drv, u32 logical_blocks,
                   const std::function<u32(u32 dut, u32 logical)>& expected) {
  for (u32 d = 0; d < 4; ++d) {
    for (u32 l = 0; l < logical_blocks; ++l) {
      const u32 phys = expected(d, l);
      ASSERT_EQ(drv.Phys(l)[d], phys) << "DUT " << d << " logical " << l;
      ASSERT_EQ(drv.LogicalAt(d, phys), l) << "DUT " << d << " block " << phys;
    }
  }
}

}  // namespace

TEST(NoneScheme, ImageGoesOneToOneOverBadBlocks) {
  Geometry g = Device1024();
  g.img_blocks = 1000;
  SchemeDriver drv(0x0, g);
  drv.SetBadBlocks(0, {0, 5, 999});
  drv.SetBadBlocks(2, {6});
  drv.SetUp();
  EXPECT_EQ(drv.mgr()->NumBlocksProgGet(), 1000u);
  EXPECT_EQ(drv.mgr()->NumBlocksReadGet(), 1000u);
  drv.host().ClearEventLog();
  ASSERT_FALSE(drv.PowerUp());
  // The lists are posted, no socket fails (not even for block 0).
  EXPECT_EQ(drv.host().EventLog().front(), "Skt4 bad blocks= < 3> 0, 5, 999,");
  EXPECT_TRUE(drv.host().FailReports().empty());
  drv.Program();
  EXPECT_TRUE(drv.Problems().empty());
  ExpectMapping(drv, 1000, [](u32, u32 l) { return l; });
  EXPECT_EQ(drv.Read(0), drv.Image());
}

TEST(NoneScheme, BlockCountsFollowImageAndDevice) {
  Geometry g = Device1024();
  g.img_blocks = 1100;
  BadBlockMgr::BB_SCHEME_PARAMS p{};
  SchemeDriver drv(0x0, g);
  p = g.Params(&drv.host());
  BadBlockMgr* m = BBMgr_None::Construct(&p);
  EXPECT_EQ(m->NumBlocksProgGet(), 1024u);
  EXPECT_EQ(m->NumBlocksReadGet(), 1100u);
  m->DeleteObj();
}

TEST(NoneScheme, MarkerOffsetParameterIsReadAtConstruction) {
  struct Case {
    u32 main_words;
    bool set;
    u32 value;
    u32 offset;
    bool fails;
  };
  for (const Case& c : {Case{2048, true, 1, 48, false}, Case{2048, true, 2, 0, false},
                        Case{2048, false, 0, 0, false}, Case{512, true, 1, 0, true},
                        Case{512, true, 0, 0, false}}) {
    Geometry g;
    g.main_words = c.main_words;
    g.spare_words = c.main_words / 32;
    g.dev_blocks = g.img_blocks = 8;
    SchemeDriver drv(0x0, g);
    if (c.set) drv.host().SetValue("Bad Block Marker Offset", c.value);
    if (c.fails) {
      try {
        drv.SetUp();
        ADD_FAILURE() << "no error";
      } catch (const HostError& e) {
        EXPECT_EQ(e.Code(), 553u);
        EXPECT_EQ(e.Text(), "Invalid setting for \"BB Marker Offset\"");
        EXPECT_EQ(e.File(), "BBMgr_None");
      }
      EXPECT_EQ(drv.mgr(), nullptr);
      EXPECT_EQ(LM_Phapi::AlignedBufCount(), 1);  // only the driver's reserve
      continue;
    }
    drv.SetUp();
    EXPECT_EQ(drv.MarkOffset(), c.offset);
  }
}

TEST(SkipScheme, LogicalBlocksGoToTheGoodBlocksOfEachSocket) {
  Geometry g = Device1024();
  SchemeDriver drv(0x1, g);
  const std::array<std::vector<u32>, 4> bad = {
      std::vector<u32>{5, 6}, std::vector<u32>{}, std::vector<u32>{1, 2, 3, 1023},
      std::vector<u32>{100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114,
                       115, 116, 117, 118, 119}};
  for (u32 d = 0; d < 4; ++d) drv.SetBadBlocks(d, bad[d]);
  drv.SetUp();
  // 1024 blocks less room for 20 bad ones.
  EXPECT_EQ(drv.mgr()->NumBlocksProgGet(), 1004u);
  EXPECT_EQ(drv.mgr()->NumBlocksReadGet(), 1004u);
  ASSERT_FALSE(drv.PowerUp());
  EXPECT_TRUE(drv.host().FailReports().empty());
  drv.Program();
  EXPECT_TRUE(drv.Problems().empty());
  // The (n + 1)-th good block of each socket.
  ExpectMapping(drv, 1004, [&](u32 d, u32 l) {
    u32 good = 0;
    for (u32 b = 0;; ++b) {
      if (std::find(bad[d].begin(), bad[d].end(), b) != bad[d].end()) continue;
      if (good++ == l) return b;
    }
  });
  EXPECT_EQ(drv.Phys(5)[0], 7u);
  EXPECT_EQ(drv.Phys(5)[1], 5u);
  for (u32 d = 0; d < 4; ++d) {
    for (u32 b : bad[d]) EXPECT_EQ(drv.Page(d, b, 0), nullptr);
    EXPECT_EQ(drv.Pages(d).size(), 1004u);
  }
  // A read job puts every block back at its image place.
  std::vector<u8> read = drv.Read(3);
  read.resize(drv.Image().size() - 20 * g.BlockBytes());
  EXPECT_EQ(read, std::vector<u8>(drv.Image().begin(), drv.Image().begin() + read.size()));
}

TEST(SkipScheme, TranslationBeyondTheDeviceIsAnErrorOnAnyDut) {
  Geometry g;
  g.dev_blocks = g.img_blocks = 16;
  g.blk_bad_max = 2;
  SchemeDriver drv(0x1, g, 0x1);  // only DUT 0 has a device
  drv.SetUp();
  drv.PowerUp();
  // Lists of DUTs without a device are not fed by the scan; fill one directly.
  drv.mgr()->ReportBadBlock(0x8, 3);
  u32 phys[4] = {};
  drv.mgr()->BlockNumTranslate(14, phys);
  EXPECT_EQ(phys[3], 15u);
  try {
    drv.mgr()->BlockNumTranslate(15, phys);
    ADD_FAILURE() << "no error";
  } catch (const HostError& e) {
    EXPECT_EQ(e.Code(), 40u);
    EXPECT_FALSE(e.HasText());
    EXPECT_EQ(e.File(), "BBMgr_Skip");
  }
  auto* skip = dynamic_cast<BBMgr_Skip*>(drv.mgr());
  ASSERT_NE(skip, nullptr);
  skip->BlockNumTranslate(2, phys, 3);  // from block 3: logical 2 lies before it
  EXPECT_EQ(phys[3], 2u);
}

TEST(SkipScheme, BadBlockZeroFailsTheSocketAndTheOthersGoOn) {
  Geometry g = Device1024();
  g.img_blocks = 30;
  SchemeDriver drv(0x1, g);
  drv.SetBadBlocks(1, {0, 8});
  drv.SetUp();
  drv.host().ClearEventLog();
  ASSERT_FALSE(drv.PowerUp());
  EXPECT_EQ(drv.host().EventLog().back(), "Block 0 is bad on Skt3");
  ASSERT_EQ(drv.host().FailReports().size(), 1u);
  EXPECT_EQ(drv.host().FailReports()[0].dut_mask, 0x2);
  drv.Program();
  EXPECT_TRUE(drv.Pages(1).empty());
  EXPECT_EQ(drv.Pages(0).size(), 30u);
}

TEST(SkipScheme, AliasesBehaveAsSkipBadBlocks) {
  for (u32 id : {0xB5u, 0x116u, 0x12Bu, 0x6u}) {
    Geometry g;
    g.dev_blocks = g.img_blocks = 32;
    SchemeDriver drv(id, g);
    drv.SetBadBlocks(2, {4, 5});
    drv.SetUp();
    EXPECT_EQ(drv.mgr()->NumBlocksProgGet(), 28u);
    ASSERT_FALSE(drv.PowerUp());
    drv.Program();
    EXPECT_TRUE(drv.Problems().empty());
    EXPECT_EQ(drv.Phys(4)[2], 6u);
    EXPECT_EQ(drv.LogicalAt(2, 6), 4u);
    EXPECT_EQ(drv.Phys(4)[0], 4u);
    // The spare area goes with every page; no ECC is generated into it.
    EXPECT_EQ(*drv.Page(2, 6, 3), drv.ImagePage(4, 3));
  }
}

TEST(SkipScheme, DestructorTraces) {
  struct Case {
    u32 id;
    const char* trace;
  };
  for (const Case& c : {Case{0x0, "BBMgr_None: dtor\nBadBlockMgr: dtor\n"},
                        Case{0x1, "BBMgr_Skip: dtor\nBadBlockMgr: dtor\n"},
                        Case{0x6, "BBMgr_Qualcomm: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"}}) {
    SchemeDriver drv(c.id);
    drv.SetUp();
    platform::DebugTake();
    drv.Destroy();
    EXPECT_EQ(platform::DebugTake(), c.trace);
  }
}

TEST(QualcommScheme, IsASkipScheme) {
  SchemeDriver drv(0x6);
  drv.SetUp();
  EXPECT_NE(dynamic_cast<BBMgr_Qualcomm*>(drv.mgr()), nullptr);
  EXPECT_EQ(drv.host().EventLog().front(), "Bad blocking scheme = Qualcomm MSM6100 style");
}
