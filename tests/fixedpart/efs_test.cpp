// The three EFS schemes through the scheme driver: the layout's edge cases, the checks of each
// class, and the refused parameters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FixedPartSupport.h"
#include "platform/debug.h"

namespace {

using fixedtest::kNone;
using fixedtest::Translate;
using schemetest::SchemeDriver;

constexpr u32 kEfs = 0x9, k6280 = 0x38, kSkipEfs = 0x2B;

struct Efs {
  u32 code, image_start, device_start;
};

void SetEfs(SchemeDriver& drv, const Efs& e) {
  drv.host().SetValue("EFS: Boot/Code Partition Size", e.code);
  drv.host().SetValue("EFS: Image Start block", e.image_start);
  drv.host().SetValue("EFS: Device Start block", e.device_start);
}

// Physical block of logical l on DUT d, for each logical in ls.
std::vector<u32> Column(SchemeDriver& drv, u32 d, const std::vector<u32>& ls) {
  std::vector<u32> out;
  for (u32 l : ls) out.push_back(Translate(drv, l)[d]);
  return out;
}

class EfsEachScheme : public testing::TestWithParam<u32> {};
INSTANTIATE_TEST_SUITE_P(Schemes, EfsEachScheme, testing::Values(kEfs, k6280, kSkipEfs));

TEST_P(EfsEachScheme, DefaultsLeaveTheGapOutAndTheFileSystemBehindTheJob) {
  SchemeDriver drv(GetParam(), fixedtest::Device());
  drv.SetBadBlocks(1, {5});
  drv.SetUp();
  // One commit: the gap 900..1022 is out of the selection the host applies.
  EXPECT_EQ(drv.host().Commits(), 1);
  EXPECT_TRUE(drv.host().Committed(BLKFLAG_PROGRAM, 899));
  for (u32 b : {900u, 950u, 1022u}) EXPECT_FALSE(drv.host().Committed(BLKFLAG_PROGRAM, b)) << b;
  ASSERT_FALSE(drv.PowerUp());
  EXPECT_EQ(drv.mgr()->NumBlocksProgGet(), 1004u);
  EXPECT_EQ(Column(drv, 0, {0, 5, 899}), (std::vector<u32>{0, 5, 899}));
  EXPECT_EQ(Column(drv, 1, {4, 5, 899}), (std::vector<u32>{4, 6, 900}));
  if (GetParam() != kSkipEfs) {
    EXPECT_EQ(Translate(drv, 900)[0], kNone);
  }
  // The gap is not programmed; the EFS area (logical 1023 on) lies behind the job.
  drv.Program();
  EXPECT_TRUE(drv.Programmed(899));
  EXPECT_FALSE(drv.Programmed(900));
  EXPECT_FALSE(drv.Programmed(1003));
  EXPECT_EQ(drv.LogicalAt(1, 900), 899u);
  EXPECT_TRUE(drv.Problems().empty());
}

// A bad block at the device FS start: 0x9 fails the socket, the other two move the EFS area up.
TEST_P(EfsEachScheme, BadBlockAtTheDeviceFsStart) {
  SchemeDriver drv(GetParam(), fixedtest::Device());
  SetEfs(drv, {10, 16, 40});
  drv.SetBadBlocks(2, {40});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  if (GetParam() == kEfs) {
    EXPECT_EQ(fixedtest::ReadFailed(drv.host()), 1u << 2);
    EXPECT_TRUE(fixedtest::Logged(drv.host(), "Device FS Start block is bad on DUT 2."));
  } else {
    EXPECT_TRUE(drv.host().FailReports().empty());
  }
  // Mapped on every DUT all the same.
  EXPECT_EQ(Column(drv, 2, {16, 17}), (std::vector<u32>{41, 42}));
  const u32 gap_end = GetParam() == kSkipEfs ? 15 : kNone;  // onto the padding, or no block
  EXPECT_EQ(Column(drv, 0, {9, 15, 16}), (std::vector<u32>{9, gap_end, 40}));
}

TEST(EfsChecks, PaddingCountsTheBadBlockAtTheFsStartItself) {
  // Padding 1 (code 10, FS start 11); bad 3 and 11: two blocks at or below the FS start.
  struct Case {
    u32 scheme;
    std::string line;
  };
  for (const Case& c :
       {Case{kEfs, "Device FS Start block is bad on DUT 4."},
        Case{kSkipEfs,
             "There are too many bad blocks before the FS start on the device need:1 "
             "blocks of padding on DUT4 \n"},
        Case{k6280, "Reserved block array too small, need:2 blocks on DUT4 \n"}}) {
    SCOPED_TRACE(c.scheme);
    SchemeDriver drv(c.scheme, fixedtest::Device());
    SetEfs(drv, {10, 11, 11});
    drv.SetBadBlocks(0, {3, 11});
    drv.SetBadBlocks(1, {3});  // one block: the padding holds it
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    EXPECT_EQ(fixedtest::ReadFailed(drv.host()), 1u);
    EXPECT_TRUE(fixedtest::Logged(drv.host(), c.line));
  }
}

TEST(EfsChecks, Msm6280CountsBadBlocksOfTheFileSystemAreaToo) {
  // Padding 9, ten bad blocks inside the EFS area.
  std::vector<u32> bad;
  for (u32 b = 100; b < 110; ++b) bad.push_back(b);
  for (u32 scheme : {kEfs, k6280}) {
    SchemeDriver drv(scheme, fixedtest::Device());
    SetEfs(drv, {10, 19, 19});
    drv.SetBadBlocks(3, bad);
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    if (scheme == k6280) {
      EXPECT_EQ(fixedtest::ReadFailed(drv.host()), 1u << 3);
      EXPECT_TRUE(fixedtest::Logged(drv.host(),
                                    "Reserved block array too small, need:10 blocks on DUT1 \n"));
    } else {
      EXPECT_TRUE(drv.host().FailReports().empty());
      EXPECT_EQ(Translate(drv, 100)[3], 110u);
    }
  }
}

TEST(EfsChecks, AStopAnswerEndsThePowerUpWithoutMaps) {
  SchemeDriver drv(kEfs, fixedtest::Device());
  SetEfs(drv, {10, 16, 40});
  drv.SetBadBlocks(1, {40});
  drv.host().SetFailReportAnswer(0);
  drv.SetUp();
  EXPECT_TRUE(drv.PowerUp());
  EXPECT_EQ(Translate(drv, 16)[0], kNone);
}

TEST(EfsLayoutMaps, ImageStartBelowTheCodeAreaLeavesNoGap) {
  for (u32 scheme : {kEfs, kSkipEfs}) {
    SchemeDriver drv(scheme, fixedtest::Device());
    SetEfs(drv, {10, 5, 12});
    drv.SetUp();
    EXPECT_TRUE(drv.host().FlagSets().empty());
    ASSERT_FALSE(drv.PowerUp());
    // The EFS area begins at logical 10, not 5.
    EXPECT_EQ(Column(drv, 0, {4, 5, 9, 10, 11}), (std::vector<u32>{4, 5, 9, 12, 13}));
  }
}

TEST(EfsLayoutMaps, RunsOfBadBlocksAreSkippedAsAWhole) {
  SchemeDriver drv(kEfs, fixedtest::Device());
  SetEfs(drv, {3, 8, 8});
  drv.SetBadBlocks(0, {1, 2, 3, 8, 9, 10});
  drv.SetBadBlocks(1, {2, 6});  // 6 lies in the padding: passed over
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  EXPECT_EQ(Column(drv, 0, {0, 1, 2, 8, 9}), (std::vector<u32>{0, 4, 5, 11, 12}));
  EXPECT_EQ(Column(drv, 1, {0, 1, 2, 8, 9}), (std::vector<u32>{0, 1, 3, 8, 9}));
}

TEST(EfsLayoutMaps, SkipSchemeDropsTheGapBlockThatReachesTheFsStart) {
  // Code 2, bad 1, image and device FS start 4.
  SchemeDriver skip(kSkipEfs, fixedtest::Device());
  SetEfs(skip, {2, 4, 4});
  skip.SetBadBlocks(0, {1});
  skip.SetUp();
  ASSERT_FALSE(skip.PowerUp());
  EXPECT_EQ(Column(skip, 0, {0, 1, 2, 3, 4}), (std::vector<u32>{0, 2, 3, kNone, 4}));
  bool erase_cleared = false;
  for (const sim::FlagSet& f : skip.host().FlagSets())
    if (f.array == BLKFLAG_ERASE) {
      EXPECT_EQ(f.sector, 3u);
      EXPECT_FALSE(f.selected);
      erase_cleared = true;
    }
  EXPECT_TRUE(erase_cleared);

  SchemeDriver efs(kEfs, fixedtest::Device());
  SetEfs(efs, {2, 4, 4});
  efs.SetBadBlocks(0, {1});
  efs.SetUp();
  ASSERT_FALSE(efs.PowerUp());
  EXPECT_EQ(Column(efs, 0, {0, 1, 2, 3, 4}), (std::vector<u32>{0, 2, kNone, kNone, 4}));
}

TEST(EfsLayoutMaps, ImageFsStartZeroHasNoFallbackEntry) {
  // No code area, no gap: the EFS area from logical 0 at block 100; its tail lies past the device.
  SchemeDriver drv(kSkipEfs, fixedtest::Device());
  SetEfs(drv, {0, 0, 100});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  EXPECT_EQ(Translate(drv, 0)[0], 100u);
  EXPECT_EQ(Translate(drv, 923)[0], 1023u);
  EXPECT_EQ(Translate(drv, 924)[0], kNone);
  EXPECT_EQ(Translate(drv, 1003)[3], kNone);
}

// EFS blocks past the device's end: image data there fails the socket while programming, erased
// pages do not.
TEST(EfsLayoutMaps, FileSystemDataPastTheDeviceFailsTheSocket) {
  for (bool data : {true, false}) {
    SCOPED_TRACE(data ? "data" : "erased tail");
    const schemetest::Geometry g = fixedtest::Device();
    SchemeDriver drv(kEfs, g);
    SetEfs(drv, {10, 16, 40});
    drv.SetBadBlocks(1, {50});
    std::vector<u8> image = SchemeDriver::PatternImage(g);
    if (!data)
      std::fill(image.begin() + static_cast<std::ptrdiff_t>(999 * g.BlockBytes()), image.end(),
                0xFF);
    drv.SetImage(image);
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    // Logical 999 on block 1023 of DUT 0, on no block of DUT 1 (one bad block more).
    EXPECT_EQ(Translate(drv, 999)[0], 1023u);
    EXPECT_EQ(Translate(drv, 999)[1], kNone);
    EXPECT_EQ(Translate(drv, 1000)[0], kNone);
    drv.host().SetDevOp(AlgorithmTypes::PROGRAM);
    drv.Program();
    if (data) {
      ASSERT_EQ(drv.host().FailReports().size(), 4u);
      EXPECT_EQ(drv.host().FailReports()[0].op, AlgorithmTypes::PROGRAM);
      EXPECT_EQ(drv.host().FailReports()[0].dut_mask, 1u << 1);
      EXPECT_EQ(drv.host().FailReports()[0].address, 999u << 12);
      EXPECT_TRUE(fixedtest::Logged(
          drv.host(), "The image runs past the end of the device at logical block 999 on DUT3 \n"));
      EXPECT_TRUE(fixedtest::Logged(
          drv.host(),
          "The image runs past the end of the device at logical block 1000 on DUT4 \n"));
    } else {
      EXPECT_TRUE(drv.host().FailReports().empty());
    }
    EXPECT_EQ(drv.LogicalAt(0, 1023), data ? 999u : kNone);
  }
}

TEST(EfsParameters, LayoutsThatDoNotFitAreRefused) {
  struct Case {
    Efs efs;
    const char* text;
  };
  for (const Case& c : {
           Case{{10, 40, 30}, "Device FS start is less than the Image FS start."},
           Case{{1025, 1025, 1030}, "Boot/Code partition size is beyond the device."},
           Case{{10, 1025, 1030}, "Image FS start is beyond the device."},
           Case{{10, 5, 8}, "Device FS start is less than the Boot/Code partition size."},
       }) {
    for (u32 scheme : {kEfs, kSkipEfs}) {
      SCOPED_TRACE(c.text);
      SchemeDriver drv(scheme, fixedtest::Device());
      SetEfs(drv, c.efs);
      const HostError e = fixedtest::Raised([&] { drv.SetUp(); });
      EXPECT_EQ(e.Code(), 553u);
      EXPECT_EQ(e.Text(), c.text);
      EXPECT_EQ(e.File(), scheme == kEfs ? "BBMgr_QualcommEFS" : "BBMgr_QualcommSkipEFS");
    }
  }
  // The edges that fit: code area and image start at the device's size.
  SchemeDriver drv(kEfs, fixedtest::Device());
  SetEfs(drv, {1024, 1024, 1024});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  EXPECT_EQ(Translate(drv, 1003)[0], 1003u);
}

TEST(EfsParameters, RefusedMapIsError545) {
  for (u32 call : {1u, 4u}) {
    SchemeDriver drv(kSkipEfs, fixedtest::Device());
    drv.host().FailMemAllocCall(call);
    const HostError e = fixedtest::Raised([&] { drv.SetUp(); });
    EXPECT_EQ(e.Code(), 545u);
    EXPECT_EQ(e.Text(), "Cannot allocate the EFS block map");
  }
}

TEST(EfsLifecycle, MapsPersistAcrossJobsAndTheDestructorsChain) {
  SchemeDriver drv(k6280, fixedtest::Device());
  drv.SetUp();
  drv.mgr()->Initialize();  // a second job of the same manager takes no new maps
  EXPECT_EQ(drv.host().LiveBlocks(), 4u);
  platform::DebugTake();
  drv.Destroy();
  const std::string trace = platform::DebugTake();
  EXPECT_NE(
      trace.find("BBMgr_Qualcomm6280EFS: dtor\nBBMgr_QualcommEFS: dtor\nBBMgr_Qualcomm: dtor\n"),
      std::string::npos)
      << trace;
  EXPECT_EQ(drv.host().LiveBlocks(), 0u);
}

}  // namespace
