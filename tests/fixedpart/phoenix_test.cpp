// "Mixed style Multiple Partition" (0xCB) through the scheme driver: the two partitions' maps,
// the selection, the partition limits and the refused length.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FixedPartSupport.h"

namespace {

using fixedtest::kNone;
using fixedtest::Translate;
using schemetest::SchemeDriver;

constexpr u32 kPhoenix = 0xCB;
constexpr const char* kLength = "Phoenix FileSystem Partition Length";

std::vector<u32> Range(u32 from, u32 to) {
  std::vector<u32> out;
  for (u32 b = from; b < to; ++b) out.push_back(b);
  return out;
}

TEST(Phoenix, DefaultLayoutSelectsTheFileSystemAndMapsBothPartitions) {
  SchemeDriver drv(kPhoenix, fixedtest::Device());
  drv.SetBadBlocks(0, {1, 2});
  drv.SetBadBlocks(1, {8});
  drv.SetBadBlocks(3, {3, 9, 10});
  drv.SetUp();
  EXPECT_EQ(drv.host().Commits(), 1);
  EXPECT_TRUE(drv.host().Committed(BLKFLAG_PROGRAM, 999));
  EXPECT_FALSE(drv.host().Committed(BLKFLAG_PROGRAM, 1000));
  EXPECT_FALSE(drv.host().Committed(BLKFLAG_PROGRAM, 1023));
  EXPECT_EQ(drv.host().FlagSets().size(), 1024u);
  ASSERT_FALSE(drv.PowerUp());
  EXPECT_TRUE(drv.host().FailReports().empty());
  EXPECT_EQ(drv.mgr()->NumBlocksProgGet(), 1024u);

  struct Case {
    u32 logical;
    std::array<u32, 4> phys;
  };
  for (const Case& c :
       {Case{0, {0, 0, 0, 0}}, Case{1, {3, 1, 1, 1}}, Case{2, {4, 2, 2, 2}}, Case{3, {5, 3, 3, 4}},
        Case{4, {8, 9, 8, 8}}, Case{5, {9, 10, 9, 11}}, Case{999, {1003, 1004, 1003, 1005}}}) {
    EXPECT_EQ(Translate(drv, c.logical), c.phys) << "logical " << c.logical;
  }
  drv.Program();
  EXPECT_TRUE(drv.Problems().empty());
  EXPECT_TRUE(drv.Programmed(999));
  EXPECT_FALSE(drv.Programmed(1000));
  EXPECT_EQ(drv.LogicalAt(3, 1005), 999u);
  EXPECT_EQ(drv.LogicalAt(0, 6), kNone);  // blocks 6, 7 of DUT 0 are the first partition's spare
}

TEST(Phoenix, PartitionLimits) {
  struct Case {
    const char* what;
    u32 bad_max;
    u32 length;  // 0: no parameter
    std::vector<u32> bad;
    const char* line;  // null: passes
  };
  const std::vector<Case> cases = {
      {"five bad in blocks 0-7",
       20,
       0,
       {1, 2, 3, 5, 7},
       "Not enough blocks in partition 0 on skt 3 \n"},
      {"four bad in blocks 0-7", 20, 0, {1, 2, 3, 5}, nullptr},
      {"spare 6: seven bad",
       20,
       1010,
       {8, 100, 200, 300, 400, 500, 1023},
       "Not enough blocks in partition 1 on skt 3 \n"},
      {"spare 6: six bad", 20, 1010, {8, 100, 200, 300, 400, 500}, nullptr},
      // Spare 36, limit 40: more bad blocks than spare would carry data past the device.
      {"spare 36 below the limit", 40, 980, Range(100, 137),
       "Not enough blocks in partition 1 on skt 3 \n"},
      {"spare 36 used up", 40, 980, Range(100, 136), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SchemeDriver drv(kPhoenix, fixedtest::Device(c.bad_max));
    if (c.length != 0) drv.host().SetValue(kLength, c.length);
    drv.SetBadBlocks(1, c.bad);
    drv.SetUp();
    EXPECT_FALSE(drv.PowerUp());  // the report's answer does not stop the job
    if (c.line == nullptr) {
      EXPECT_TRUE(drv.host().FailReports().empty());
      // The last selected logical block still lies on the device.
      const u32 last = 3 + (c.length != 0 ? c.length : 1024 - c.bad_max - 8);
      EXPECT_LE(Translate(drv, last)[1], 1023u);
    } else {
      EXPECT_EQ(fixedtest::ReadFailed(drv.host()), 1u << 1);
      EXPECT_TRUE(fixedtest::Logged(drv.host(), c.line));
    }
  }
}

TEST(Phoenix, BadBlockAtTheFileSystemStartMovesIt) {
  SchemeDriver drv(kPhoenix, fixedtest::Device());
  drv.SetBadBlocks(2, {8});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  EXPECT_EQ(Translate(drv, 4)[2], 9u);
  EXPECT_EQ(Translate(drv, 3)[2], 3u);
}

TEST(Phoenix, LengthBeyondTheDeviceIsRefused) {
  for (u32 length : {1017u, 0xFFFFFFF0u}) {
    SchemeDriver drv(kPhoenix, fixedtest::Device());
    drv.host().SetValue(kLength, length);
    const HostError e = fixedtest::Raised([&] { drv.SetUp(); });
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.Text(), "Phoenix FileSystem Partition Length is beyond the device.");
    EXPECT_EQ(e.File(), "BBMgr_PhoenixSkipType");
  }
  // The whole rest of the device: no spare, logical blocks 0-1019 selected.
  SchemeDriver drv(kPhoenix, fixedtest::Device());
  drv.host().SetValue(kLength, 1016);
  drv.SetUp();
  EXPECT_TRUE(drv.host().Committed(BLKFLAG_PROGRAM, 1019));
  EXPECT_FALSE(drv.host().Committed(BLKFLAG_PROGRAM, 1020));
  ASSERT_FALSE(drv.PowerUp());
  EXPECT_EQ(Translate(drv, 1019)[0], 1023u);
}

TEST(Phoenix, SixteenBitDeviceIsWarned) {
  SchemeDriver drv(kPhoenix, fixedtest::Device(20, 16));
  drv.SetUp();
  EXPECT_TRUE(
      fixedtest::Logged(drv.host(),
                        "Warning: Mixed style for 16bit device has not been implemented yet. "
                        "Only support remapping function under 16bit mode.\n"));
  ASSERT_FALSE(drv.PowerUp());
  EXPECT_EQ(Translate(drv, 4)[0], 8u);
}

TEST(Phoenix, RefusedMapIsError545) {
  SchemeDriver drv(kPhoenix, fixedtest::Device());
  drv.host().FailMemAllocCall(3);
  const HostError e = fixedtest::Raised([&] { drv.SetUp(); });
  EXPECT_EQ(e.Code(), 545u);
  EXPECT_EQ(e.Text(), "Cannot allocate the block map");
}

}  // namespace
