// The skip schemes on the SMP partition map (partitions in pages) through the scheme driver:
// conversion, selection, refusals, the per-partition walk, the boot copies, the partition kept
// whole and the pair range.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/debug.h"
#include "schemes/partition/SMPPartitionMap.h"
#include "tests/partition/DriverChecks.h"
#include "tests/partition/PartitionJob.h"
#include "tests/support/DebugFixture.h"

namespace {

using parttest::Down;
using parttest::kNone;
using schemetest::SchemeDriver;

constexpr u32 kSkipMpf = 0x42;
constexpr u32 kOmap = 0x78;
constexpr u32 kNoOmap = 0x95;
constexpr u32 kV21 = 0xD7;

// A partition in blocks; the job gets it in pages.
using Blocks = parttest::Part;

schemetest::Geometry Geometry(u32 blocks, u32 pages) {
  schemetest::Geometry g;
  g.dev_blocks = blocks;
  g.img_blocks = blocks;
  g.pages_per_block = pages;
  g.blk_bad_max = 24;
  g.main_words = 2048;
  g.spare_words = 64;
  return g;
}

std::string Name(u32 n, const char* what) { return parttest::Name("SMP", n, what); }

void SetPages(sim::Host& host, u32 pages, const std::vector<Blocks>& parts) {
  parttest::SetSmpPartitions(host, pages, parts);
}

const PartitionMap& MapOf(SchemeDriver& drv) {
  return dynamic_cast<SMPPartitionMap&>(*drv.mgr()).Map();
}

using parttest::Translate;

using parttest::SetUpError;

class Smp : public schemetest::DebugCleared {};

// Pages to blocks: Start and End down to their block, Length up to whole blocks.
TEST_F(Smp, PagesToBlocks) {
  struct Case {
    u32 start, end, length;  // pages
    u32 b_start, b_end, b_length, reserve;
  };
  const Case cases[] = {
      {0, 8191, 4097, 0, 127, 65, 63},
      {0, 8191, 4096, 0, 127, 64, 64},
      {0, 8191, 8192, 0, 127, 128, 0},
      {130, 200, 1, 2, 3, 1, 1},  // Start and End inside their blocks
      {64, 127, 0, 1, 1, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + " " + std::to_string(c.end) + " " +
                 std::to_string(c.length));
    SchemeDriver drv(kSkipMpf, Geometry(256, 64));
    drv.host().SetValue("SMP Partition Number", 1);
    drv.host().SetValue(Name(1, "Start"), c.start);
    drv.host().SetValue(Name(1, "End"), c.end);
    drv.host().SetValue(Name(1, "Length"), c.length);
    drv.SetUp();
    const PartitionMap& map = MapOf(drv);
    ASSERT_EQ(map.Count(), 1u);
    EXPECT_EQ(map.Start(0), c.b_start);
    EXPECT_EQ(map.End(0), c.b_end);
    EXPECT_EQ(map.Length(0), c.b_length);
    EXPECT_EQ(map.Pad(0), c.reserve);
  }
}

// 0x42: the reserves from the last partition down, each highest first, then every block outside
// the partitions in ascending order; one commit; the scheme's names and its mark table.
TEST_F(Smp, SelectionOfTheSkipLayout) {
  SchemeDriver drv(kSkipMpf, Geometry(64, 4));
  SetPages(drv.host(), 4, {{2, 9, 6}, {12, 19, 6}, {20, 29, 7}});
  drv.SetUp();
  EXPECT_TRUE(parttest::Logged(drv.host(), "Bad blocking scheme = Skip with Partition style"));
  std::vector<u32> expected = Down(29, 27);
  for (u32 b : Down(19, 18)) expected.push_back(b);
  for (u32 b : Down(9, 8)) expected.push_back(b);
  for (u32 b : {0u, 1u, 10u, 11u}) expected.push_back(b);
  for (u32 b = 30; b < 64; ++b) expected.push_back(b);
  EXPECT_EQ(parttest::Deselected(drv.host()), expected);
  EXPECT_EQ(drv.host().Commits(), 1);
  ASSERT_TRUE(drv.mgr()->HasSpecialBBmark());
  const u16* table = drv.mgr()->GetSpecialBBmark();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table[63], SPBBM_END);
  EXPECT_EQ(drv.mgr()->NumBlocksProgGet(), 64u);

  drv.SetBadBlocks(1, {2, 13, 14});
  ASSERT_FALSE(drv.PowerUp());
  EXPECT_TRUE(drv.host().FailReports().empty());
  EXPECT_EQ(Translate(drv, 2), (std::array<u32, 4>{2, 3, 2, 2}));
  EXPECT_EQ(Translate(drv, 12), (std::array<u32, 4>{12, 12, 12, 12}));
  EXPECT_EQ(Translate(drv, 13), (std::array<u32, 4>{13, 15, 13, 13}));
  // Partition 3 starts at its own Start whatever partition 2 lost.
  EXPECT_EQ(Translate(drv, 20), (std::array<u32, 4>{20, 20, 20, 20}));
  for (u32 l : {0u, 10u, 11u, 30u, 63u}) EXPECT_EQ(Translate(drv, l)[0], kNone) << l;
  drv.Program();
  EXPECT_TRUE(drv.Problems().empty());
  EXPECT_EQ(drv.LogicalAt(1, 3), 2u);
  EXPECT_EQ(drv.LogicalAt(1, 19), 17u);
  EXPECT_EQ(drv.LogicalAt(1, 20), 20u);
  drv.Destroy();
  EXPECT_NE(platform::DebugTake().find("BBMgr_SkipMPF: dtor\n"), std::string::npos);
}

// The capacity test per partition: as many bad blocks as the reserve passes, one more fails that
// socket (partitions numbered from 0); a bad block at a partition's Start and a run of bad
// blocks are skipped together.
TEST_F(Smp, ReserveAbsorbsExactlyItsSize) {
  for (u32 id : {kSkipMpf, kNoOmap, kV21}) {
    SCOPED_TRACE(id);
    SchemeDriver drv(id, Geometry(64, 4));
    SetPages(drv.host(), 4, {{0, 9, 7}, {10, 19, 7}});
    drv.SetUp();
    drv.SetBadBlocks(0, {10, 11, 12});      // partition 2: 3 of 3
    drv.SetBadBlocks(2, {10, 11, 12, 19});  // 4 of 3
    drv.SetBadBlocks(3, {3});
    ASSERT_FALSE(drv.PowerUp());
    ASSERT_EQ(drv.host().FailReports().size(), 1u);
    const sim::FailReport& f = drv.host().FailReports()[0];
    EXPECT_EQ(f.dut_mask, 0x4);
    EXPECT_EQ(f.op, AlgorithmTypes::READ);
    EXPECT_EQ(f.address, 0u);
    EXPECT_EQ(f.data, 1);
    EXPECT_TRUE(parttest::Logged(drv.host(), "Not enough blocks in partition 1 on DUT2 \n"));
    for (u32 l = 10; l < 17; ++l) EXPECT_EQ(Translate(drv, l)[0], l + 3) << l;
    EXPECT_EQ(Translate(drv, 3)[3], 4u);
    EXPECT_EQ(Translate(drv, 2)[3], 2u);
  }
}

// No partitions: nothing read, every block deselected, no block on any socket.
TEST_F(Smp, CountZeroDeselectsEverything) {
  SchemeDriver drv(kSkipMpf, Geometry(32, 4));
  drv.host().SetValue("SMP Partition Number", 0);
  drv.SetUp();
  EXPECT_EQ(parttest::Deselected(drv.host()).size(), 32u);
  for (u32 b = 0; b < 32; ++b) EXPECT_FALSE(drv.host().Committed(BLKFLAG_PROGRAM, b)) << b;
  ASSERT_FALSE(drv.PowerUp());
  for (u32 l = 0; l < 32; ++l)
    EXPECT_EQ(Translate(drv, l), (std::array<u32, 4>{kNone, kNone, kNone, kNone})) << l;
}

// Set-up refusals: each before the selection is touched.
TEST_F(Smp, RefusedLayouts) {
  struct Case {
    const char* what;
    u32 id;
    std::vector<Blocks> parts;
    u32 count;  // "SMP Partition Number" (kNone: parts.size())
    u32 code;
    std::string text;
    u32 end_pages = 0;  // End of partition 1 in pages instead (0: from parts)
  };
  const std::vector<Case> cases = {
      {"end page past the device", kSkipMpf, {{0, 63, 1}}, kNone, 553,
       "Partition End Address exceeds device size.", 64 * 4},
      {"29 partitions", kSkipMpf, {}, 29, 553, "SMP Partition Number exceeds 28."},
      {"29 partitions V21", kV21, {}, 29, 553, "SMP Partition Number exceeds 28."},
      {"17 partitions", kOmap, {}, 17, 553, "SMP Partition Number exceeds 16."},
      {"17 partitions no boot", kNoOmap, {}, 17, 553, "SMP Partition Number exceeds 16."},
      {"length above size", kSkipMpf, {{0, 9, 10}, {10, 19, 11}}, kNone, 553,
       "SMP Partition 2 Length exceeds the partition size."},
      {"length above size no boot", kNoOmap, {{0, 9, 11}}, kNone, 553,
       "SMP Partition 1 Length exceeds the partition size."},
      {"overlap", kSkipMpf, {{0, 9, 5}, {9, 19, 5}}, kNone, 553,
       "SMP Partition 2 overlaps partition 1."},
      {"out of order", kV21, {{20, 29, 5}, {0, 9, 5}}, kNone, 553,
       "SMP Partition 2 overlaps partition 1."},
      {"out of order boot", kOmap, {{20, 29, 5}, {0, 9, 5}}, kNone, 553,
       "SMP Partition 2 overlaps partition 1."},
      {"no boot partition", kOmap, {}, 0, 553, "SMP Partition Number is 0: no boot partition."},
      {"missing", kSkipMpf, {{0, 9, 5}}, 2, 553, "Missing parameter: SMP Partition 2 Start"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SchemeDriver drv(c.id, Geometry(64, 4));
    SetPages(drv.host(), 4, c.parts);
    if (c.count != kNone) drv.host().SetValue("SMP Partition Number", c.count);
    if (c.end_pages != 0) drv.host().SetValue(Name(1, "End"), c.end_pages);
    const HostError e = SetUpError(drv);
    EXPECT_EQ(e.Code(), c.code);
    EXPECT_EQ(e.Text(), c.text);
    EXPECT_TRUE(drv.host().FlagSets().empty());
    EXPECT_EQ(drv.host().Commits(), 0);
  }
  // The last block is a valid End.
  SchemeDriver drv(kSkipMpf, Geometry(64, 4));
  SetPages(drv.host(), 4, {{0, 63, 60}});
  drv.SetUp();
  EXPECT_EQ(MapOf(drv).End(0), 63u);
}

// Refusals of the map memory, the mark table and the pair range.
TEST_F(Smp, RefusedResources) {
  // Host allocations of the set-up: the four maps, then the mark table.
  for (u64 call = 1; call <= 5; ++call) {
    SCOPED_TRACE(call);
    SchemeDriver drv(kSkipMpf, Geometry(64, 4));
    SetPages(drv.host(), 4, {{0, 9, 5}});
    drv.host().FailMemAllocCall(call);
    const HostError e = SetUpError(drv);
    EXPECT_EQ(e.Code(), 545u);
    EXPECT_EQ(e.File(), "BBMgr_Skip_Partition");
  }
  {
    SCOPED_TRACE("mark offset 63");
    SchemeDriver drv(kV21, Geometry(64, 4));
    SetPages(drv.host(), 4, {{0, 9, 5}});
    drv.host().SetValue("Special BB Mark Valid", 1);
    drv.host().SetValue("Bad Block Marker Offset", 63);
    const HostError e = SetUpError(drv);
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.Text(),
              "Bad Block Marker Offset 63 is outside the special bad block mark table (0 to 62)");
  }
  {
    SCOPED_TRACE("odd range, before the partitions");
    SchemeDriver drv(kV21, Geometry(64, 4));
    drv.host().SetValue("SWP: Special Range Start Block", 10);
    drv.host().SetValue("SWP: Special Range End Block", 20);
    const HostError e = SetUpError(drv);
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.Text(), "The special Range must have even number of blocks!");
    EXPECT_EQ(e.File(), "BBMgr_Skip_Partition_V21");
  }
}

// 0x78, boot partition blocks 0-3: blocks 0-2 selected and 3 deselected; each selected block
// gets image block 0, from one buffer for all sockets; with block 1 bad the copies go to 0, 2
// and 3; a second bad block fails the socket. Blocks outside the partitions keep the host's
// selection and have no block.
TEST_F(Smp, OmapBootCopies) {
  SchemeDriver drv(kOmap, Geometry(32, 4));
  SetPages(drv.host(), 4, {{0, 3, 2}, {4, 11, 6}});
  drv.SetBadBlocks(1, {1});
  drv.SetBadBlocks(2, {1, 2});
  drv.SetUp();
  EXPECT_FALSE(drv.mgr()->HasSpecialBBmark());
  EXPECT_EQ(drv.mgr()->GetSpecialBBmark(), nullptr);
  const std::vector<sim::FlagSet>& sets = drv.host().FlagSets();
  ASSERT_EQ(sets.size(), 6u);
  for (u32 b = 0; b < 3; ++b) {
    EXPECT_EQ(sets[b].sector, b);
    EXPECT_TRUE(sets[b].selected);
  }
  EXPECT_EQ(sets[3].sector, 3u);
  EXPECT_FALSE(sets[3].selected);
  EXPECT_EQ(sets[4].sector, 11u);
  EXPECT_EQ(sets[5].sector, 10u);
  EXPECT_EQ(drv.host().Commits(), 1);
  EXPECT_EQ(MapOf(drv).Length(0), 3u);

  ASSERT_FALSE(drv.PowerUp());
  ASSERT_EQ(drv.host().FailReports().size(), 1u);
  EXPECT_EQ(drv.host().FailReports()[0].dut_mask, 0x4);
  EXPECT_TRUE(parttest::Logged(drv.host(), "Not enough blocks in partition 0 on DUT2 \n"));
  EXPECT_EQ(Translate(drv, 1)[1], 2u);
  EXPECT_EQ(Translate(drv, 2)[1], 3u);
  EXPECT_EQ(Translate(drv, 20)[0], kNone);
  EXPECT_TRUE(drv.host().Committed(BLKFLAG_PROGRAM, 20));

  BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
  std::array<u8*, 4> data{};
  ImagePageInfo window{};
  drv.mgr()->PageDataGet(2, 3, mode, data.data(), window);
  EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
  for (u8* p : data) EXPECT_EQ(p, data[0]);
  drv.Program();
  EXPECT_TRUE(drv.Problems().empty());
  for (u32 d : {0u, 1u, 3u})
    for (u32 b : {0u, 1u, 2u, 3u}) {
      const bool copy = d == 1 ? b != 1 : b != 3;
      for (u32 pg = 0; pg < 4; ++pg) {
        if (!copy) {
          if (d != 1) {
            EXPECT_EQ(drv.Page(d, b, pg), nullptr) << d << " " << b;
          }
          continue;
        }
        ASSERT_NE(drv.Page(d, b, pg), nullptr) << d << " " << b;
        EXPECT_EQ(*drv.Page(d, b, pg), drv.ImagePage(0, pg)) << d << " " << b;
      }
    }
  EXPECT_EQ(drv.LogicalAt(0, 4), 4u);
  drv.Destroy();
  EXPECT_NE(platform::DebugTake().find("BBMgr_SkipMPF_OMAP: dtor\n"), std::string::npos);
}

// 0x78 needs a work space and an image of one block of whole pages.
TEST_F(Smp, OmapWorkSpaceAndImage) {
  const schemetest::Geometry g = Geometry(32, 4);
  const u32 block = static_cast<u32>(g.BlockBytes());
  {
    SchemeDriver drv(kOmap, g);
    SetPages(drv.host(), 4, {{0, 3, 2}});
    drv.host().SetWorkSpaceSize(block - 1);
    const HostError e = SetUpError(drv);
    EXPECT_EQ(e.Code(), 545u);
    EXPECT_EQ(e.File(), "BBMgr_Skip_Partition_OMAP_boot");
  }
  {
    SchemeDriver drv(kOmap, g);
    SetPages(drv.host(), 4, {{0, 3, 2}});
    drv.host().SetWorkSpaceSize(block);
    drv.SetImage(std::vector<u8>(block - 1, 0x5A));
    const HostError e = SetUpError(drv);
    EXPECT_EQ(e.Code(), 552u);
  }
  {
    SchemeDriver drv(kOmap, g);
    SetPages(drv.host(), 4, {{0, 3, 2}});
    drv.host().SetWorkSpaceSize(block);
    drv.SetUp();
  }
}

// 0x95: partition 1 keeps its whole range selected; its blocks shifted past End get no block
// instead of landing on partition 2; one bad block more than the reserve still fails the socket.
TEST_F(Smp, NoOmapKeepsPartitionOneWhole) {
  SchemeDriver drv(kNoOmap, Geometry(32, 4));
  SetPages(drv.host(), 4, {{0, 9, 8}, {10, 19, 6}});
  drv.SetBadBlocks(1, {2, 3});
  drv.SetBadBlocks(2, {2, 3, 4});
  drv.SetUp();
  EXPECT_EQ(parttest::Deselected(drv.host()), Down(19, 16));
  for (u32 b : {8u, 9u, 25u}) EXPECT_TRUE(drv.host().Committed(BLKFLAG_PROGRAM, b)) << b;
  EXPECT_EQ(drv.mgr()->GetSpecialBBmark(), nullptr);
  ASSERT_FALSE(drv.PowerUp());
  ASSERT_EQ(drv.host().FailReports().size(), 1u);
  EXPECT_EQ(drv.host().FailReports()[0].dut_mask, 0x4);
  EXPECT_EQ(Translate(drv, 8), (std::array<u32, 4>{8, kNone, kNone, 8}));
  EXPECT_EQ(Translate(drv, 9), (std::array<u32, 4>{9, kNone, kNone, 9}));
  EXPECT_EQ(Translate(drv, 7)[1], 9u);
  EXPECT_EQ(Translate(drv, 25)[0], kNone);
  drv.Program();
  EXPECT_TRUE(drv.Problems().empty());
  EXPECT_EQ(drv.LogicalAt(1, 10), 10u);
  EXPECT_EQ(drv.LogicalAt(1, 9), 7u);
}

// 0xD7 with the default range on 4096 blocks, one partition over the whole device: single
// blocks up to 508, pairs from 509 to 3708, single blocks again from 3709.
TEST_F(Smp, V21PairsTheDefaultRange) {
  SchemeDriver drv(kV21, Geometry(4096, 2));
  drv.SetImage(std::vector<u8>(1, 0xFF));
  SetPages(drv.host(), 2, {{0, 4095, 4000}});
  drv.SetBadBlocks(0, {100, 510, 600, 601, 3800});
  drv.SetBadBlocks(1, {512});
  drv.SetBadBlocks(2, {509, 3708});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  EXPECT_TRUE(drv.host().FailReports().empty());
  auto offset = [](u32 l) -> u32 {
    if (l < 100) return 0;
    if (l < 509) return 1;
    if (l < 597) return 3;  // pair 510/511 moved to 512/513
    if (l < 3795) return 5;  // pair 600/601 skipped as a whole
    return 6;
  };
  for (u32 l = 0; l < 4096; ++l) {
    const u32 want = l + offset(l);
    ASSERT_EQ(Translate(drv, l)[0], want < 4096 ? want : kNone) << l;
  }
  // A bad second block of a pair moves both; pairs start where the single blocks left off.
  EXPECT_EQ(Translate(drv, 510)[1], 510u);
  EXPECT_EQ(Translate(drv, 511)[1], 513u);
  EXPECT_EQ(Translate(drv, 512)[1], 514u);
  EXPECT_EQ(Translate(drv, 509)[2], 511u);
  EXPECT_EQ(Translate(drv, 3705)[2], 3709u);
  EXPECT_EQ(Translate(drv, 3706)[2], 3710u);
  EXPECT_EQ(Translate(drv, 3708)[2], 3712u);
  EXPECT_EQ(Translate(drv, 3709)[2], 3713u);
  EXPECT_EQ(Translate(drv, 3709)[3], 3709u);
}

// 0xD7: a range across a partition boundary is paired nowhere; in the partition that holds the
// range a DUT whose pairs push data past End fails, though its bad blocks fit the reserve.
TEST_F(Smp, V21RangeRules) {
  {
    SCOPED_TRACE("range across partitions");
    SchemeDriver drv(kV21, Geometry(64, 2));
    SetPages(drv.host(), 2, {{0, 19, 16}, {20, 39, 16}});
    drv.host().SetValue("SWP: Special Range Start Block", 16);
    drv.host().SetValue("SWP: Special Range End Block", 23);
    drv.SetBadBlocks(0, {21});
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    EXPECT_EQ(Translate(drv, 20)[0], 20u);
    EXPECT_EQ(Translate(drv, 21)[0], 22u);
  }
  {
    SCOPED_TRACE("data past End");
    SchemeDriver drv(kV21, Geometry(64, 2));
    SetPages(drv.host(), 2, {{0, 23, 22}, {24, 39, 10}});
    drv.host().SetValue("SWP: Special Range Start Block", 10);
    drv.host().SetValue("SWP: Special Range End Block", 19);
    drv.SetBadBlocks(0, {11, 13});  // two pairs lost: data 21 lands on 25
    drv.SetBadBlocks(1, {11});      // one pair lost: data 21 on 23
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    ASSERT_EQ(drv.host().FailReports().size(), 1u);
    EXPECT_EQ(drv.host().FailReports()[0].dut_mask, 0x1);
    EXPECT_TRUE(parttest::Logged(drv.host(), "Not enough blocks in partition 0 on DUT4 \n"));
    EXPECT_EQ(Translate(drv, 10)[0], 14u);
    EXPECT_EQ(Translate(drv, 21)[1], 23u);
    drv.Program();
    EXPECT_TRUE(drv.Problems().empty());
    EXPECT_EQ(drv.LogicalAt(1, 24), 24u);
  }
}

}  // namespace
