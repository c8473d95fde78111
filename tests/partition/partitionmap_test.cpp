// The partition-map component under the options the scheme families give it.
#include "schemes/partition/PartitionMap.h"
#include "tests/partition/DriverChecks.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "bbm/BBMgr_Qualcomm.h"
#include "tests/partition/PartitionJob.h"

namespace {

using parttest::Down;
using parttest::Geometry256;
using parttest::kNone;
using parttest::Part;
using schemetest::SchemeDriver;

// A partition scheme whose map takes the options of the running test.
PartitionMap::Options g_options;
u32 g_offset = 0;

class OptionScheme : public BBMgr_Qualcomm {
 public:
  explicit OptionScheme(const BB_SCHEME_PARAMS& p)
      : BBMgr_Qualcomm(p.dev_blocks, p.img_blocks, p.pages_per_block, p.blk_bad_max, p.main_words,
                       p.spare_words, p.prog_api_p, p.data_width, p.die_avail_start,
                       p.die_data_start, p.die_avail_end, p.die_data_end, p.whole_avail_size, 0),
        m_map(*this, g_options) {}
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) {
    return new (ALIGNED_BUF_PHAPI) OptionScheme(*p);
  }
  void Initialize() override {
    BadBlockMgr::Initialize();
    m_map.SetLogicalOffset(g_offset);
    m_map.Initialize();
  }
  using BBMgr_Skip::BlockNumTranslate;
  void BlockNumTranslate(u32 logical, u32 phys[4]) override {
    m_map.BlockNumTranslate(logical, phys);
  }
  u32 NumBlocksProgGet() override { return m_dev_blocks; }
  bool BadBlocksReadNotify() override {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    m_map.MapBlocks();
    return false;
  }
  bool HasSpecialBBmark() override { return m_map.MarkTable() != nullptr; }
  u16* GetSpecialBBmark() override { return m_map.MarkTable(); }

  PartitionMap m_map;
};

const schemetest::Direct kOption{&OptionScheme::Construct};

PartitionMap::Options Base() {
  PartitionMap::Options o;
  o.file = "BBMgr_Option";
  return o;
}

using parttest::Translate;

class PartitionMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_options = Base();
    g_offset = 0;
  }
  HostError Error(SchemeDriver& drv, bool power_up = false) {
    return hostcheck::Raised([&] {
      drv.SetUp();
      if (power_up) drv.PowerUp();
    });
  }
};

// Without the tail rule and the commits (the Marvell file-system copy): partition 16 in use
// deselects only its own pad, and no commit reaches the host.
TEST_F(PartitionMapTest, PadsWithoutTailOrCommits) {
  g_options.pad_commit_each = false;
  g_options.pad_tail_after_last = false;
  g_options.capacity_text = PartitionMap::CAPACITY_DUT;
  std::vector<Part> parts;
  for (u32 i = 0; i < 15; ++i) parts.push_back({16 * i, 16 * i + 15, 12});
  parts.push_back({240, 249, 8});
  SchemeDriver drv(kOption, Geometry256());
  parttest::SetPartitions(drv.host(), parts);
  drv.SetBadBlocks(0, {1, 2, 3, 4, 5});
  drv.SetUp();
  std::vector<u32> expected = Down(239, 236);
  for (u32 i = 15; i-- > 1;)
    for (u32 b : Down(16 * i - 1, 16 * i - 4)) expected.push_back(b);
  EXPECT_EQ(parttest::Deselected(drv.host()), expected);
  EXPECT_EQ(drv.host().Commits(), 0);
  ASSERT_FALSE(drv.PowerUp());
  EXPECT_TRUE(parttest::Logged(drv.host(), "Not enough blocks in partition 0 on DUT4 \n"));
}

// Deselect everything, then select the data (the generic multiple partition copy): one commit,
// overlapping partitions selected as their union, data beyond the device refused.
TEST_F(PartitionMapTest, SelectDataOnly) {
  g_options.select = PartitionMap::SELECT_DATA_ONLY;
  {
    SchemeDriver drv(kOption, Geometry256());
    parttest::SetPartitions(drv.host(), {{0, 99, 90}, {100, 199, 100}, {150, 255, 60}});
    drv.SetUp();
    const auto& sets = drv.host().FlagSets();
    ASSERT_EQ(sets.size(), 256u + 90 + 100 + 60);
    for (u32 b = 0; b < 256; ++b) EXPECT_FALSE(sets[b].selected);
    EXPECT_EQ(drv.host().Commits(), 1);
    for (u32 b = 0; b < 256; ++b)
      EXPECT_EQ(drv.host().Committed(BLKFLAG_PROGRAM, b), b < 90 || (b >= 100 && b < 210)) << b;
  }
  struct Case {
    Part part;
    const char* text;
  };
  const Case cases[] = {
      {{0, 99, 257}, "Partition Length is invalid value."},
      {{10, 99, 0xFFFFFFF6u}, "Partition Length is invalid value."},  // Start + Length wraps to 0
      {{257, kNone, 0}, "Partition Start Address is invalid value."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SchemeDriver drv(kOption, Geometry256());
    parttest::SetPartitions(drv.host(), {c.part});
    const HostError e = Error(drv);
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.Text(), c.text);
    EXPECT_EQ(e.File(), "BBMgr_Option");
    for (const sim::FlagSet& f : drv.host().FlagSets()) EXPECT_FALSE(f.selected);
  }
}

// End equal to the device's block count passes the set-up check of the copies that refuse only
// an End beyond it, and stops at mapping; maps that start as the identity keep blocks outside
// every partition on themselves.
TEST_F(PartitionMapTest, EndBeyondAndIdentityMaps) {
  g_options.end_check = PartitionMap::END_BEYOND;
  g_options.select = PartitionMap::SELECT_NONE;
  g_options.map_fill = PartitionMap::FILL_IDENTITY;
  {
    SchemeDriver drv(kOption, Geometry256());
    parttest::SetPartitions(drv.host(), {{10, 99, 80}});
    drv.SetBadBlocks(1, {10});
    drv.SetUp();
    EXPECT_TRUE(drv.host().FlagSets().empty());
    EXPECT_EQ(drv.host().Commits(), 0);
    ASSERT_FALSE(drv.PowerUp());
    EXPECT_EQ(Translate(drv, 5), (std::array<u32, 4>{5, 5, 5, 5}));
    EXPECT_EQ(Translate(drv, 10), (std::array<u32, 4>{10, 11, 10, 10}));
    EXPECT_EQ(Translate(drv, 200), (std::array<u32, 4>{200, 200, 200, 200}));
    // Block 100 receives logical 99 (reserve) and logical 100 (outside the partitions): neither
    // is a data block.
    EXPECT_EQ(Translate(drv, 99)[1], 100u);
    EXPECT_TRUE(drv.host().FailReports().empty());
  }
  SchemeDriver drv(kOption, Geometry256());
  parttest::SetPartitions(drv.host(), {{0, 256, 10}});
  const HostError e = Error(drv, true);
  EXPECT_EQ(e.Code(), 32u);
  EXPECT_EQ(e.Text(), "assert failed: endPart<m_dev_blocks");
  EXPECT_EQ(e.File(), "BBMgr_Option");
}

// Partitions numbered from 0, a partition count of the job's, data behind a header of image
// blocks and a signed capacity check (the v2.1 model).
TEST_F(PartitionMapTest, NumberedFromZeroWithAnOffsetAndSignedCapacity) {
  g_options.partitions = 3;
  g_options.first_number = 0;
  g_options.select = PartitionMap::SELECT_NONE;
  g_options.capacity_text = PartitionMap::CAPACITY_DUT;
  g_options.capacity_signed = true;
  g_offset = 2;
  {
    SchemeDriver drv(kOption, Geometry256());
    parttest::SetPartitions(drv.host(), {{10, 19, 8}}, 3, "QMP", 0);
    drv.SetBadBlocks(0, {12, 13, 30});
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    EXPECT_TRUE(drv.host().FailReports().empty());
    const u32 expected[] = {10, 11, 14, 15, 16, 17, 18, 19, 20, 21};
    for (u32 l = 12; l <= 21; ++l) EXPECT_EQ(Translate(drv, l)[0], expected[l - 12]) << l;
    EXPECT_EQ(Translate(drv, 11)[0], kNone);
    EXPECT_EQ(Translate(drv, 22)[0], kNone);
  }
  // Length beyond the partition fails every DUT, also those without bad blocks.
  SchemeDriver drv(kOption, Geometry256());
  parttest::SetPartitions(drv.host(), {{10, 19, 11}}, 3, "QMP", 0);
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  ASSERT_EQ(drv.host().FailReports().size(), 4u);
  for (u32 d = 0; d < 4; ++d) {
    EXPECT_EQ(drv.host().FailReports()[d].dut_mask, 1u << d);
    EXPECT_TRUE(parttest::Logged(
        drv.host(), "Not enough blocks in partition 0 on DUT" + std::to_string(4 - d) + " \n"));
  }
}

// Other prefixes and 256 partitions: every parameter is required.
TEST_F(PartitionMapTest, PrefixAndPartitionCount) {
  struct Case {
    u32 partitions;
    const char* prefix;
    std::string missing;
  };
  const Case cases[] = {
      {256, "QMP", "QMP Partition 256 Length"},
      {16, "IMP", "IMP Partition 16 Length"},
      {16, "MMP", "MMP Partition 7 Start"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.missing);
    g_options.partitions = c.partitions;
    g_options.prefix = c.prefix;
    SchemeDriver drv(kOption, Geometry256());
    parttest::SetPartitions(drv.host(), {{0, 99, 90}}, c.partitions, c.prefix);
    drv.host().ClearParameter(c.missing);
    const HostError e = Error(drv);
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.Text(), "Missing parameter: " + c.missing);
    EXPECT_EQ(e.File(), "BBMgr_Option");
  }
  // With all 768 defined, partition 256 in use deselects its tail first.
  g_options.partitions = 256;
  g_options.prefix = "QMP";
  SchemeDriver drv(kOption, Geometry256());
  std::vector<Part> parts;
  for (u32 i = 0; i < 256; ++i) parts.push_back({i, i, i == 255 ? 0u : 1u});
  parttest::SetPartitions(drv.host(), parts, 256);
  drv.SetUp();
  EXPECT_EQ(parttest::Deselected(drv.host()), (std::vector<u32>{255}));
  EXPECT_EQ(drv.host().Commits(), 256);
}

// A copy that reports a refused map with its own code and text.
TEST_F(PartitionMapTest, AllocationReportIsTheSchemes) {
  g_options.alloc_error_code = ALG_ERR_GENERAL;
  g_options.alloc_error_text = "Malloc is not successful.";
  SchemeDriver drv(kOption, Geometry256());
  parttest::SetPartitions(drv.host(), {{0, 99, 90}});
  drv.host().FailMemAllocCall(2);
  const HostError e = Error(drv);
  EXPECT_EQ(e.Code(), 553u);
  EXPECT_EQ(e.Text(), "Malloc is not successful.");
}

// A DUT on which two logical blocks the job programs would land on one physical block fails,
// named by the partition of the lower logical block: overlapping partitions whose shifted data
// reach the other partition's blocks. Shifted reserve blocks (not programmed) and overlapping
// partitions without a shift pass.
TEST_F(PartitionMapTest, TwoProgrammedBlocksOnOnePhysicalBlockFailTheDut) {
  g_options.select = PartitionMap::SELECT_DATA_ONLY;
  g_options.capacity_text = PartitionMap::CAPACITY_DUT;
  struct Case {
    const char* what;
    std::vector<Part> parts;
    std::vector<u32> bad;  // of DUT 1
    bool fails;
  };
  const Case cases[] = {
      // Partition 1's logical 49 moves onto block 50, which partition 2's logical 50 holds.
      {"overlap with a shift", {{0, 99, 90}, {50, 149, 50}}, {10}, true},
      {"overlap without a shift", {{0, 99, 90}, {50, 149, 50}}, {120}, false},
      // Partition 1's reserve logical 99 moves onto block 100 (partition 2's data): not
      // programmed.
      {"shifted reserve", {{0, 99, 50}, {100, 199, 50}}, {10}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SchemeDriver drv(kOption, Geometry256());
    parttest::SetPartitions(drv.host(), c.parts);
    drv.SetBadBlocks(1, c.bad);
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    // No device receives a page twice (the failed socket is switched off).
    drv.Program();
    EXPECT_TRUE(drv.Problems().empty());
    if (!c.fails) {
      EXPECT_TRUE(drv.host().FailReports().empty());
      continue;
    }
    ASSERT_EQ(drv.host().FailReports().size(), 1u);
    const sim::FailReport& f = drv.host().FailReports()[0];
    EXPECT_EQ(f.op, AlgorithmTypes::READ);
    EXPECT_EQ(f.dut_mask, 0x2);
    EXPECT_EQ(f.address, 0u);
    EXPECT_TRUE(parttest::Logged(drv.host(), "Not enough blocks in partition 0 on DUT3 \n"));
  }
}

// A socket short of reserve is reported once, by the capacity check, even though its shifted
// data then meet the next partition's data.
TEST_F(PartitionMapTest, ShortSocketIsReportedOnce) {
  SchemeDriver drv(kOption, Geometry256());
  parttest::SetPartitions(drv.host(), {{0, 9, 9}, {10, 19, 10}});
  drv.SetBadBlocks(2, {3, 4});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  ASSERT_EQ(drv.host().FailReports().size(), 1u);
  EXPECT_EQ(drv.host().FailReports()[0].dut_mask, 0x4);
}

// The walk option for maps that must not reach behind a partition: logical blocks whose
// candidate passed End get no block.
TEST_F(PartitionMapTest, WalkStopsAtEnd) {
  for (bool stops : {false, true}) {
    SCOPED_TRACE(stops);
    g_options.walk_stops_at_end = stops;
    SchemeDriver drv(kOption, Geometry256());
    parttest::SetPartitions(drv.host(), {{10, 19, 8}, {20, 29, 8}});
    drv.SetBadBlocks(0, {12, 13});
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    EXPECT_EQ(Translate(drv, 17)[0], 19u);
    EXPECT_EQ(Translate(drv, 18)[0], stops ? kNone : 20u);
    EXPECT_EQ(Translate(drv, 19)[0], stops ? kNone : 21u);
    EXPECT_EQ(Translate(drv, 19)[1], 19u);
    EXPECT_EQ(Translate(drv, 20)[0], 20u);
  }
}

// One commit closes all the deselection runs.
TEST_F(PartitionMapTest, OneCommitAfterAllPadRuns) {
  g_options.pad_commit_each = false;
  g_options.pad_commit_once = true;
  SchemeDriver drv(kOption, Geometry256());
  parttest::SetPartitions(drv.host(), parttest::ExampleJob());
  drv.SetUp();
  std::vector<u32> expected = Down(255, 200);
  for (u32 b : Down(99, 90)) expected.push_back(b);
  EXPECT_EQ(parttest::Deselected(drv.host()), expected);
  EXPECT_EQ(drv.host().Commits(), 1);
  for (u32 b = 0; b < 256; ++b)
    EXPECT_EQ(drv.host().Committed(BLKFLAG_PROGRAM, b), b < 90 || (b >= 100 && b < 200)) << b;
}

}  // namespace
