// The plain skip family: navigation skips, the EMP scheme's mapping, the skip copies that name an
// ECC but compute none, and the two schemes with a fixed block 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <vector>

#include "platform/debug.h"
#include "skip2/Skip2Util.h"
#include "support/SchemeDriver.h"

namespace {

using schemetest::Geometry;
using schemetest::SchemeDriver;
using skip2::Translate;

bool Logged(const SchemeDriver& drv, const std::string& line) {
  const auto& log = const_cast<SchemeDriver&>(drv).host().EventLog();
  return std::find(log.begin(), log.end(), line) != log.end();
}

Geometry Mtk8636Geometry() {
  Geometry g;
  g.dev_blocks = 16;
  g.img_blocks = 16;
  g.pages_per_block = 2;
  g.main_words = 2048;
  g.spare_words = 64;
  return g;
}

// ---------------------------------------------------------------- registration

struct Registered {
  u32 id;
  const char* name;
  const char* dtor;  // the destructor traces, down to the base
};

TEST(Skip2Registry, EachSchemePostsItsNameAndTracesItsDestructors) {
  const Registered cases[] = {
      {0x17, "Thales Navigation Skip", "BBMgr_Thales_Nav_Skip: dtor\nBadBlockMgr: dtor\n"},
      {0x8C, "BBM_ReadBack", "BBMgr_ReadBack: dtor\nBadBlockMgr: dtor\n"},
      {0x96, "Magellan Navigation large blocks",
       "BBMgr_Magellan_Nav_Skip: dtor\nBadBlockMgr: dtor\n"},
      {0x92, "EMP File System for SDKR2A", "BBMgr_EMP_SDKR2A:\tdtor\nBadBlockMgr: dtor\n"},
      {0xFE, "Skip with Check image ECC",
       "BBMgr_Skip_with_Check_image_ECC: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"},
      {0xE4, "SKIP OMAP4FX7500",
       "BBMgr_SKIP_OMAP4FX7500: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"},
      {0xC0, "Skip With Monahans ECC", "BBMgr_Skip_Monahans_ECC: dtor\nBadBlockMgr: dtor\n"},
      {0xF2, "Skip With ReedSolomonECC",
       "BBMgr_Skip_With_ReedSolomonECC: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"},
      {0xFB, "Skip BCH24-EC", "BBMgr_Skip_BCH24EC: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"},
      {0x122, "Skip MTK8636", "BBMgr_Skip_MTK8636: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n"},
  };
  for (const Registered& c : cases) {
    SCOPED_TRACE(c.name);
    SchemeDriver drv(c.id, c.id == 0x122 ? Mtk8636Geometry() : Geometry{});
    drv.SetUp();
    EXPECT_TRUE(Logged(drv, std::string("Bad blocking scheme = ") + c.name));
    platform::DebugTake();
    drv.Destroy();
    EXPECT_NE(platform::DebugTake().find(c.dtor), std::string::npos);
  }
}

// ---------------------------------------------------------------- mapping

const u32 kSkipFrom0[] = {0x17, 0x96, 0x92, 0xC0, 0xF2, 0xFB};
const u32 kFixedBlock0[] = {0xFE, 0xE4};

struct MapCase {
  std::vector<u32> bad;                     // DUT 1's bad blocks
  std::vector<std::pair<u32, u32>> expect;  // logical -> DUT 1's physical block
};

void CheckMapping(u32 id, const MapCase& c) {
  SchemeDriver drv(id);
  drv.SetBadBlocks(1, c.bad);
  drv.SetUp();
  drv.PowerUp();
  for (auto [logical, phys] : c.expect) {
    SCOPED_TRACE("logical " + std::to_string(logical));
    const auto p = Translate(drv.mgr(), logical);
    EXPECT_EQ(p[1], phys);
    EXPECT_EQ(p[0], logical);
    EXPECT_EQ(p[2], logical);
    EXPECT_EQ(p[3], logical);
  }
}

TEST(Skip2Mapping, SkipFromBlock0PushesTheImagePastEachBadBlock) {
  const MapCase cases[] = {
      {{3, 4}, {{0, 0}, {2, 2}, {3, 5}, {4, 6}}},
      // The first pass passes block 3, the second finds block 5.
      {{3, 5}, {{3, 4}, {4, 6}, {5, 7}}},
      {{2, 3}, {{1, 1}, {2, 4}, {3, 5}}},
      {{60, 61, 62, 63}, {{59, 59}}},
  };
  for (u32 id : kSkipFrom0)
    for (const MapCase& c : cases) {
      SCOPED_TRACE(::testing::Message() << "scheme 0x" << std::hex << id);
      CheckMapping(id, c);
    }
}

TEST(Skip2Mapping, FixedBlock0SchemesKeepLogical0OnBlock0) {
  const MapCase cases[] = {
      // Block 0 bad still counts as skipped: block 1 receives nothing.
      {{0, 5}, {{0, 0}, {1, 2}, {4, 6}, {5, 7}}},
      {{3, 4}, {{0, 0}, {3, 5}, {4, 6}}},
  };
  for (u32 id : kFixedBlock0)
    for (const MapCase& c : cases) {
      SCOPED_TRACE(::testing::Message() << "scheme 0x" << std::hex << id);
      CheckMapping(id, c);
    }
}

TEST(Skip2Mapping, ASkipPastTheDeviceIsError40OnEveryDutActiveOrNot) {
  struct Case {
    u32 id;
    const char* file;
  };
  const Case cases[] = {
      {0x17, "BBMgr_Thales_Nav_Skip"},
      {0x96, "BBMgr_Magellan_Nav_Skip"},
      {0x92, "BBMgr_EMP_SDKR2A"},
      {0xC0, "BBMgr_Skip_Monahans_ECC"},
      {0xF2, "BBMgr_Skip"},
      {0xFB, "BBMgr_Skip"},
      {0xFE, "BBMgr_Skip_with_Check_image_ECC"},
      {0xE4, "BBMgr_SKIP_OMAP4FX7500"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    SchemeDriver drv(c.id);
    // Block 0 fails DUT 1 (except under 0xFE), which is then switched off; logical 60 passes
    // four bad blocks there.
    drv.SetBadBlocks(1, {0, 61, 62, 63});
    drv.SetUp();
    drv.PowerUp();
    ASSERT_EQ((drv.Active() & 0x2) != 0, c.id == 0xFE);
    const auto err = skip2::ExpectError(drv, [&] { Translate(drv.mgr(), 60); });
    EXPECT_EQ(err.code, 40u);
    EXPECT_FALSE(err.has_text);
    EXPECT_EQ(err.file, c.file);
  }
}

// ---------------------------------------------------------------- block counts

TEST(Skip2Counts, ProgramAndReadCoverTheImageLeavingRoomForTheBadBlocks) {
  struct Case {
    u32 id;
    u32 img_blocks;
    u32 blocks;
  };
  const Case cases[] = {
      {0x17, 64, 60},
      {0x96, 64, 60},
      {0x92, 64, 60},
      {0xC0, 64, 60},
      {0xFB, 64, 60},
      {0xFE, 64, 60},
      {0xE4, 64, 60},
      {0x17, 30, 30},
      {0xFE, 30, 30},
      // one block more
      {0xF2, 64, 61},
      {0xF2, 30, 31},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "scheme 0x" << std::hex << c.id << std::dec << ", image " << c.img_blocks);
    Geometry g;
    g.img_blocks = c.img_blocks;
    SchemeDriver drv(c.id, g);
    drv.SetUp();
    EXPECT_EQ(drv.mgr()->NumBlocksProgGet(), c.blocks);
    EXPECT_EQ(drv.mgr()->NumBlocksReadGet(), c.blocks);
  }
}

TEST(Skip2Counts, TheExtraReedSolomonBlockIsTranslatedAndLookedUpLikeAnyOther) {
  {
    SchemeDriver drv(0xF2);
    drv.SetBadBlocks(0, {5});
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    drv.Program();
    ASSERT_TRUE(drv.Programmed(60));
    EXPECT_EQ(drv.Phys(60)[0], 61u);
    EXPECT_EQ(drv.LogicalAt(0, 61), 60u);
    EXPECT_EQ(drv.LogicalAt(1, 60), 60u);
  }
  {
    // Four bad blocks below the end: the extra block lands past the device.
    SchemeDriver drv(0xF2);
    drv.SetBadBlocks(0, {1, 2, 3, 4});
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    EXPECT_EQ(skip2::ExpectError(drv, [&] { Translate(drv.mgr(), 60); }).code, 40u);
  }
  {
    // A 30-block image: block 30's data lie past the image.
    Geometry g;
    g.img_blocks = 30;
    SchemeDriver drv(0xF2, g);
    drv.SetUp();
    std::vector<u8> image = drv.Image();
    ImagePageInfo w = skip2::WholeWindow(image);
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    u8* data[4] = {};
    drv.mgr()->PageDataGet(29, 7, mode, data, w);
    EXPECT_EQ(data[0], image.data() + image.size() - g.PageBytes());
    EXPECT_EQ(skip2::ExpectError(drv, [&] { drv.mgr()->PageDataGet(30, 0, mode, data, w); }).code,
              40u);
  }
}

// ---------------------------------------------------------------- the copies program as 0x1

TEST(Skip2Copies, MonahansAndBch24CopiesProgramExactlyAsSkipBadBlocks) {
  using DevicePages = std::array<std::map<u64, std::vector<u8>>, 4>;
  // What each DUT received; extra: per DUT the block that logical 60 went to (0xF2 only).
  auto run = [](u32 id, std::array<u32, 4>* extra) {
    SchemeDriver drv(id);
    drv.SetBadBlocks(0, {3, 17});
    drv.SetBadBlocks(2, {1, 2, 3});
    drv.SetBadBlocks(3, {63});
    drv.SetUp();
    EXPECT_FALSE(drv.PowerUp());
    drv.Program(5);
    EXPECT_TRUE(drv.Problems().empty());
    DevicePages pages;
    for (u32 d = 0; d < 4; ++d) pages[d] = drv.Pages(d);
    if (extra != nullptr) {
      *extra = drv.Phys(60);
      for (u32 d = 0; d < 4; ++d) EXPECT_EQ(drv.LogicalAt(d, (*extra)[d]), 60u);
    }
    return pages;
  };
  const DevicePages reference = run(0x1, nullptr);
  for (u32 id : {0xC0u, 0xFBu, 0xF2u}) {
    SCOPED_TRACE(::testing::Message() << "scheme 0x" << std::hex << id);
    std::array<u32, 4> extra{};
    DevicePages pages = run(id, id == 0xF2 ? &extra : nullptr);
    if (id == 0xF2) {
      EXPECT_EQ(extra, (std::array<u32, 4>{62, 60, 63, 60}));
      for (u32 d = 0; d < 4; ++d)
        for (u32 p = 0; p < 8; ++p) pages[d].erase(static_cast<u64>(extra[d]) << 32 | p);
    }
    for (u32 d = 0; d < 4; ++d) EXPECT_TRUE(pages[d] == reference[d]) << "DUT " << d;
  }
}

// ---------------------------------------------------------------- socket checks

TEST(Skip2Checks, ABadBlock0FailsTheSocketExceptUnderCheckImageEcc) {
  for (u32 id : {0x17u, 0x96u, 0x92u, 0xC0u, 0xF2u, 0xFBu, 0xE4u, 0xFEu}) {
    SCOPED_TRACE(::testing::Message() << "scheme 0x" << std::hex << id);
    SchemeDriver drv(id);
    drv.SetBadBlocks(2, {0});
    drv.SetUp();
    EXPECT_FALSE(drv.PowerUp());
    const bool accepted = id == 0xFE;
    EXPECT_EQ(Logged(drv, "Block 0 is bad on Skt2"), !accepted);
    const auto& fails = drv.host().FailReports();
    if (accepted) {
      EXPECT_TRUE(fails.empty());
      drv.Program();
      EXPECT_EQ(drv.LogicalAt(2, 0), 0u);  // logical 0 goes into the bad block 0
      EXPECT_EQ(drv.LogicalAt(2, 2), 1u);
    } else {
      ASSERT_FALSE(fails.empty());
      EXPECT_EQ(fails[0].op, AlgorithmTypes::READ);
      EXPECT_EQ(fails[0].dut_mask, 0x04);
      EXPECT_EQ(fails[0].address, 0u);
    }
  }
}

TEST(Skip2Checks, CheckImageEccFailsOnlyForTooManyOrARequiredGoodBlockAbove0) {
  struct Case {
    std::vector<u32> bad;  // DUT 1
    const char* line;      // null: no failure
  };
  const Case cases[] = {
      {{0}, nullptr},
      {{0, 2}, "Bad block in Required good block area on Skt3"},
      {{4}, "Bad block in Required good block area on Skt3"},
      {{5, 9}, nullptr},
      {{0, 5, 6, 7, 8}, "To many bad blocks on Skt3, need:6 blocks"},
  };
  for (const Case& c : cases) {
    SchemeDriver drv(0xFE);
    drv.host().SetValue("Required good block area: Start block", 0);
    drv.host().SetValue("Required good block area: Number of blocks", 5);
    drv.SetBadBlocks(1, c.bad);
    drv.SetUp();
    drv.host().SetFailReportAnswer(0);
    const bool stop = drv.PowerUp();
    EXPECT_EQ(stop, c.line != nullptr);
    if (c.line == nullptr) {
      EXPECT_TRUE(drv.host().FailReports().empty());
    } else {
      EXPECT_TRUE(Logged(drv, c.line)) << c.line;
      ASSERT_EQ(drv.host().FailReports().size(), 1u);
      EXPECT_EQ(drv.host().FailReports()[0].dut_mask, 0x02);
      EXPECT_EQ(drv.host().FailReports()[0].data, 1);
    }
    EXPECT_FALSE(Logged(drv, "Block 0 is bad on Skt3"));
  }
}

TEST(Skip2Checks, OnlyCheckImageEccErasesThroughTheManager) {
  for (u32 id : {0xFEu, 0xE4u}) {
    SchemeDriver drv(id);
    drv.SetUp();
    EXPECT_EQ(drv.mgr()->NeedBBMStyleErase(), id == 0xFE);
  }
}

}  // namespace
