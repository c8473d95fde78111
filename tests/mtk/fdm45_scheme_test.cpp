// "MTK NAND FDM 4.5" through the scheme driver: the placement of partitions on their reserved
// extents, the layouts it refuses and the sockets it fails.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ProgAPI.h"
#include "tests/mtk/MtkSupport.h"

namespace {

using mtktest::Fdm45Part;
using mtktest::Good;
using mtktest::kFdm45;
using mtktest::kNone;
using mtktest::Le32;
using schemetest::SchemeDriver;

// Each test stores a partition list in the driver's host, gives the sockets their bad blocks where
// it needs any, and then runs set-up, power-up and programming in that order before comparing maps
// and generated pages with worked numbers. A layout the scheme refuses shows up as an error text
// from set-up, before any device is looked at. A device whose bad blocks leave too little room
// shows up later, as a fail report at power-up, while the other sockets carry on. Index k of a
// partition list is partition k + 1 in parameter names and messages. In these layouts it is Max
// blocks on partition 3, under feature set 0, that switches placement on.
constexpr u32 kNoFs = kNone;

// Partitions 1-2 fill blocks 0-99; 3 (Max blocks 40), 4 and 5 are placed; no file system.
const std::vector<Fdm45Part> kPlaced = {{0, 50, 1, 0, 0},  {50, 50, 1, 0, 0}, {100, 10, 1, 1, 40},
                                        {110, 5, 1, 2, 0}, {115, 3, 1, 0, 0}, {kNoFs, 0, 0, 0, 0}};

// Physical blocks, all inclusive. reserved_end is first + Max blocks - 1 with bad blocks counted
// in, so it does not move when a block inside the extent is bad; without Max blocks it equals
// last.
struct Record {
  u32 first, last, reserved_end;
};

TEST(Fdm45Scheme, PartitionsArePlacedAfterEachReservedExtent) {
  schemetest::Geometry g = mtktest::Geometry600();
  g.img_blocks = 120;
  SchemeDriver drv(kFdm45, g);
  mtktest::SetFdm45(drv.host(), kPlaced, 1, 0);
  const std::vector<std::vector<u32>> bad = {{}, {105, 140, 141}, {20, 99}, {101, 142, 146}};
  for (u32 d = 0; d < 4; ++d) drv.SetBadBlocks(d, bad[d]);
  drv.SetUp();
  // From partition 2's end on only the placed partitions' blocks are programmed.
  for (u32 b : {118u, 119u, 300u, 599u})
    EXPECT_FALSE(drv.host().Committed(BLKFLAG_PROGRAM, b)) << b;
  // Block 117 is partition 5's last one (115 + 3 - 1). Blocks 118 and 119 are inside the 120-block
  // image but belong to no partition, which is why they are left out above.
  for (u32 b : {0u, 99u, 100u, 117u}) EXPECT_TRUE(drv.host().BlockFlagGet(BLKFLAG_PROGRAM, b)) << b;
  ASSERT_FALSE(drv.PowerUp());
  drv.Program();
  EXPECT_TRUE(drv.Problems().empty());
  EXPECT_TRUE(drv.host().FailReports().empty());

  // Partition 3 from the block after partition 2; partition 4 after its 40 reserved blocks
  // (after the bad ones there); partition 5 right after partition 4's last block.
  const Record want[4][3] = {
      {{100, 109, 139}, {140, 144, 144}, {145, 147, 147}},
      {{100, 110, 139}, {142, 146, 146}, {147, 149, 149}},
      {{102, 111, 141}, {142, 146, 146}, {147, 149, 149}},
      {{100, 110, 139}, {140, 145, 145}, {147, 149, 149}},
  };
  // DUT 2 shows how bad blocks in front shift everything: 20 and 99 push logical block 99 to 101,
  // so partition 3 starts on 102 and its 40 blocks end on 141. On DUT 3 partition 4 takes 140,
  // 141, 143, 144 and 145, and partition 5 then steps over bad block 146 to 147.
  for (u32 d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    const std::vector<u32> low = Good(bad[d], 0, 600);
    // Partitions 1 and 2 are not placed: their 100 blocks are plainly skip-mapped from block 0.
    for (u32 l = 0; l < 100; ++l) ASSERT_EQ(drv.Phys(l)[d], low[l]) << l;
    const u32 starts[3] = {100, 110, 115}, sizes[3] = {10, 5, 3};
    for (u32 k = 0; k < 3; ++k) {
      const std::vector<u32> blocks = Good(bad[d], want[d][k].first, want[d][k].last + 1);
      // An assertion rather than an expectation, because the next loop indexes blocks up to
      // sizes[k] - 1.
      ASSERT_EQ(blocks.size(), sizes[k]);
      for (u32 i = 0; i < sizes[k]; ++i) EXPECT_EQ(drv.Phys(starts[k] + i)[d], blocks[i]);
    }
    // The FOTA partition table on page 1 of partition 2's start block.
    const std::vector<u8> table = drv.DevicePage(d, drv.Phys(50)[d], 1);
    // The count sits at byte 4, followed from byte 8 by one 12-byte record per partition: first,
    // last and reserved end.
    EXPECT_EQ(Le32(table, 4), 3u);
    for (u32 k = 0; k < 3; ++k) {
      EXPECT_EQ(Le32(table, 8 + 12 * k), want[d][k].first) << k;
      EXPECT_EQ(Le32(table, 12 + 12 * k), want[d][k].last) << k;
      EXPECT_EQ(Le32(table, 16 + 12 * k), want[d][k].reserved_end) << k;
    }
    // The list: start blocks and tags of partitions 3 .. 5.
    const std::vector<u8> list = drv.DevicePage(d, drv.Phys(50)[d], 2);
    EXPECT_EQ(Le32(list, 8), want[d][0].first);
    EXPECT_EQ(std::string(list.begin() + 12, list.begin() + 16), "ENFB");
    EXPECT_EQ(Le32(list, 16), want[d][1].first);
    EXPECT_EQ(std::string(list.begin() + 20, list.begin() + 24), "RESB");
    EXPECT_EQ(Le32(list, 24), want[d][2].first);
    // Three entries, partitions 3 to 5: the first two partitions are not counted here.
    EXPECT_EQ(Le32(list, 88), 3u);
  }
}

// With no Max blocks the code area is skip-mapped as with feature set 1; only the pages of
// partition 2's start block differ.
TEST(Fdm45Scheme, WithoutMaxBlocksTheCodeAreaIsSkipMappedAsInFeatureSet1) {
  // Clearing Max blocks on a copy leaves starts and sizes as in kPlaced, so the removed placement
  // is the one difference from the test above.
  std::vector<Fdm45Part> parts = kPlaced;
  for (Fdm45Part& p : parts) p.max_blocks = 0;
  schemetest::Geometry g = mtktest::Geometry600();
  g.img_blocks = 120;
  std::vector<u32> phys[2];
  std::vector<std::vector<u8>> pages[2];
  // A fresh driver for each feature set keeps maps and pages of the first run out of the second;
  // phys and pages are indexed by the feature set.
  for (u32 fs = 0; fs < 2; ++fs) {
    SchemeDriver drv(kFdm45, g);
    mtktest::SetFdm45(drv.host(), parts, 1, fs);
    drv.SetBadBlocks(1, {3, 60, 104});
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    drv.Program();
    EXPECT_TRUE(drv.Problems().empty());
    for (u32 l = 0; l < 120; ++l) {
      phys[fs].push_back(drv.Phys(l)[1]);
      EXPECT_TRUE(drv.host().BlockFlagGet(BLKFLAG_PROGRAM, l)) << l;
    }
    for (u32 p = 0; p < 4; ++p) pages[fs].push_back(drv.DevicePage(1, drv.Phys(50)[1], p));
  }
  EXPECT_EQ(phys[0], phys[1]);
  // Bad blocks 3, 60 and 104 all lie at or below the target, so logical block 104 moves by three.
  EXPECT_EQ(phys[1][104], 107u);
  // Feature set 0: FOTA pages 0-2, the last page is the image's; feature set 1: the list page.
  EXPECT_EQ(std::string(pages[0][0].begin(), pages[0][0].begin() + 31),
            "MTK_FOTA_SUPER_BLOCK_HEADER_V01");
  EXPECT_NE(pages[0][1], pages[1][1]);
  EXPECT_NE(std::string(pages[1][0].begin(), pages[1][0].begin() + 31),
            "MTK_FOTA_SUPER_BLOCK_HEADER_V01");
  // Feature set 1 counts partitions 2 to 5 and keeps the list on page 3; feature set 0 counts 3 to
  // 5 and keeps it on page 2.
  EXPECT_EQ(Le32(pages[1][3], 88), 4u);
  EXPECT_EQ(Le32(pages[0][2], 88), 3u);
  EXPECT_NE(pages[0][3], pages[1][3]);
}

// ---------------------------------------------------------------- refused layouts

std::string SetUpError(SchemeDriver& drv) { return mtktest::SetUpError(drv, "BBMgr_MTK_FDM45"); }

TEST(Fdm45Scheme, ParameterChecks) {
  const std::vector<Fdm45Part> base = {
      {0, 4, 1, 0, 0}, {4, 2, 1, 0, 0}, {6, 10, 1, 1, 12}, {16, 5, 1, 0, 0}, {40, 256, 0, 0, 10}};
  // Copies base and replaces entry k, and entry k2 too if it is in range; the default 99 is out of
  // range and means no second change. Index 3 is therefore partition 4 in the expected messages.
  auto with = [&](u32 k, Fdm45Part p, u32 k2 = 99, Fdm45Part p2 = {}) {
    std::vector<Fdm45Part> v = base;
    v[k] = p;
    if (k2 < v.size()) v[k2] = p2;
    return v;
  };
  // The limits are exercised just beyond their edge: start 601 on 600 blocks, Size 13 against Max
  // blocks 12. Max blocks is ignored under feature set 1, and a partition with code flag 2 before
  // the file system is refused only while partition 3 is placed and the entry is present.
  struct Case {
    const char* name;
    std::vector<Fdm45Part> parts;
    u32 feature_set;
    const char* missing;
    const char* error;  // "" = set-up passes
  } cases[] = {
      {"placed layout", base, 0, nullptr, ""},
      {"missing Max blocks", base, 0, "MTK Partition 3 Max blocks",
       "Missing parameter: MTK Partition 3 Max blocks"},
      {"missing Version", base, 0, "Version", "Missing parameter: Version"},
      {"missing Feature set", base, 0, "Feature set", "Missing parameter: Feature set"},
      {"start above the device", with(3, {601, 2, 1, 0, 0}), 0, nullptr,
       "Partition Address exceeds device size."},
      {"Size above Max blocks", with(2, {6, 13, 1, 1, 12}), 0, nullptr,
       "Partition 3 Size exceeds its Max blocks."},
      {"Size above Max blocks, feature set 1", with(2, {6, 13, 1, 1, 12}), 1, nullptr, ""},
      {"Size above Max blocks of partition 2", with(1, {4, 2, 1, 0, 1}), 0, nullptr,
       "Partition 2 Size exceeds its Max blocks."},
      {"a partition between the placed ones and the file system", with(3, {16, 5, 2, 0, 0}), 0,
       nullptr, "Partition 4 lies between the FOTA partitions and the file system."},
      {"the same without placement", with(3, {16, 5, 2, 0, 0}, 2, {6, 10, 1, 1, 0}), 0, nullptr,
       ""},
      {"an absent partition there", with(3, {kNone, 0, 2, 0, 0}), 0, nullptr, ""},
      {"placed partitions out of order", with(3, {10, 5, 1, 0, 0}), 0, nullptr,
       "Partition 4 overlaps or precedes the partition before it."},
      {"regions past the device", with(4, {400, 512, 0, 0, 10}), 0, nullptr,
       "File system area exceeds device size."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SchemeDriver drv(kFdm45, mtktest::Geometry600());
    mtktest::SetFdm45(drv.host(), c.parts, 2, c.feature_set);
    // Has to follow SetFdm45, which stores the parameters; clearing one first would have no
    // effect.
    if (c.missing != nullptr) drv.host().ClearParameter(c.missing);
    EXPECT_EQ(SetUpError(drv), c.error);
  }
}

// ---------------------------------------------------------------- failing sockets

TEST(Fdm45Scheme, SocketsWhosePlacementDoesNotFitFail) {
  // First case: 100 and 104 to 112 make ten blocks, one past reserved end 100 + 12 - 1 = 111.
  // Second: bad block 125 pushes logical 129 onto 130, where the file system starts. Third:
  // partition 4 starts after the extent 100-574, gets 575 and 592 to 599, and its tenth block
  // would be 600.
  struct Case {
    const char* name;
    std::vector<Fdm45Part> parts;
    std::vector<u32> bad;  // on DUT 2
    const char* line;
  } cases[] = {
      {"past the reserved extent",
       {{0, 50, 1, 0, 0}, {50, 50, 1, 0, 0}, {100, 10, 1, 0, 12}, {kNoFs, 0, 0, 0, 0}},
       {101, 102, 103},
       "Too many bad blocks in partition 3: it ends on block 112, past its reserved end 111, on "
       "DUT2 \n"},
      {"into the file system",
       {{0, 50, 1, 0, 0},
        {50, 50, 1, 0, 0},
        {100, 10, 1, 0, 10},
        {110, 20, 1, 0, 0},
        {130, 256, 0, 0, 2}},
       {125},
       "Too many bad blocks in code area: block 129 needs block 130, on DUT2 \n"},
      {"past the device",
       {{0, 50, 1, 0, 0},
        {50, 50, 1, 0, 0},
        {100, 470, 1, 0, 475},
        {570, 10, 1, 0, 0},
        {kNoFs, 0, 0, 0, 0}},
       {576, 577, 578, 579, 580, 581, 582, 583, 584, 585, 586, 587, 588, 589, 590, 591},
       "Too many bad blocks in code area: block 579 needs block 600, on DUT2 \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SchemeDriver drv(kFdm45, mtktest::Geometry600());
    mtktest::SetFdm45(drv.host(), c.parts, 1, 0);
    // Block 133 follows the two data blocks from 130 and the one region header. Only the second
    // case has a file system; the others share the image.
    std::vector<u8> image = mtktest::ImageWithTable(drv.geometry(), 130 + 2 + 1, {0, 1});
    drv.SetImage(image);
    drv.SetBadBlocks(2, c.bad);
    drv.SetUp();
    // Power-up returns false even though a socket fails, so the fail report and its mask (1 << 2)
    // carry the result.
    EXPECT_FALSE(drv.PowerUp());
    ASSERT_EQ(drv.host().FailReports().size(), 1u);
    EXPECT_EQ(drv.host().FailReports()[0].dut_mask, 4u);
    EXPECT_EQ(drv.host().FailReports()[0].op, AlgorithmTypes::READ);
    EXPECT_TRUE(mtktest::Logged(drv.host(), c.line)) << c.line;
    drv.Program();
    EXPECT_TRUE(drv.Problems().empty());
    // DUT 0 has no bad blocks and must still be mapped and programmed.
    EXPECT_EQ(drv.Phys(109)[0], 109u);
  }
}

}  // namespace

namespace {

// Blocks of a placed partition past the blocks the job programs need no block: the device end
// does not fail the socket for them.
TEST(Fdm45Scheme, BlocksPastTheProgramRangeNeedNoBlock) {
  // Partition 4 covers logical blocks 570 to 589, but the job ends at 579.
  SchemeDriver drv(kFdm45, mtktest::Geometry600());  // 580 blocks programmed
  mtktest::SetFdm45(drv.host(),
                    {{0, 50, 1, 0, 0},
                     {50, 50, 1, 0, 0},
                     {100, 470, 1, 0, 470},
                     {570, 20, 1, 0, 0},
                     {kNoFs, 0, 0, 0, 0}},
                    1, 0);
  std::vector<u32> bad;
  // Sixteen bad blocks shift logical 575 to 591 and 579 to 595. Logical 584 would need block 600,
  // so a check over the whole partition would fail this socket.
  for (u32 b = 575; b <= 590; ++b) bad.push_back(b);
  drv.SetBadBlocks(2, bad);
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  EXPECT_TRUE(drv.host().FailReports().empty());
  drv.Program();
  EXPECT_TRUE(drv.Problems().empty());
  EXPECT_EQ(drv.Phys(574)[2], 574u);
  EXPECT_EQ(drv.Phys(579)[2], 595u);
  EXPECT_EQ(drv.Phys(579)[0], 579u);
}

}  // namespace
