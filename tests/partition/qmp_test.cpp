// "Qualcomm Multiple Partition style" and the IDs that build it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "host/LM_Phapi.h"
#include "schemes/partition/BBMgr_QualcommMPF.h"
#include "sim/Programmer.h"
#include "tests/partition/DriverChecks.h"
#include "tests/partition/PartitionJob.h"

namespace {

using parttest::Down;
using parttest::ExampleJob;
using parttest::Geometry256;
using parttest::kNone;
using parttest::Part;
using schemetest::SchemeDriver;

constexpr u32 kQmp = 0x1A;
constexpr std::array<u32, 4> kNoBlock{kNone, kNone, kNone, kNone};

using parttest::Translate;

using parttest::SetUpError;

TEST(QualcommMPF, EveryRegisteredIdBuildsTheSameManager) {
  struct Entry {
    u32 id;
    const char* name;
    const char* file;
  };
  const Entry entries[] = {
      {0x1A, "Qualcomm Multiple Partition style", "BBMgr_QualcommMPF"},
      {0xA7, "Harman Multiple Partition V2.1", "BBMgr_HarmanMPF_V21"},
      {0x100, "Harman Multiple Partition V3 Qoros", "BBMgr_HarmanMPF_V3"},
      {0x124, "Harman Multiple Partition v4", "BBMgr_HarmanMPF_V4"},
      {0x126, "Harman Multiple Partition v4.1", "BBMgr_HarmanMPF_V41"},
      {0x128, "MP with MX6 BCH ECC", "BBMgr_MP_with_MX6BCH_ECC"},
  };
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.name);
    BadBlockMgr::BBQueryFunc q = nullptr;
    ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(static_cast<int>(e.id), &q));
    void* file = nullptr;
    ASSERT_TRUE(q(BadBlockMgr::BBQ_FILE_NAME, &file));
    EXPECT_STREQ(static_cast<const char*>(file), e.file);

    SchemeDriver drv(e.id, Geometry256());
    parttest::SetPartitions(drv.host(), ExampleJob());
    drv.SetBadBlocks(0, {5, 6});
    drv.SetUp();
    EXPECT_TRUE(parttest::Logged(drv.host(), std::string("Bad blocking scheme = ") + e.name));
    EXPECT_NE(dynamic_cast<BBMgr_QualcommMPF*>(drv.mgr()), nullptr);
    ASSERT_FALSE(drv.PowerUp());
    drv.Program();
    EXPECT_EQ(drv.Phys(5)[0], 7u);
    EXPECT_EQ(drv.Phys(5)[1], 5u);
    EXPECT_TRUE(drv.Problems().empty());
  }
}

// The 48 partition parameters are required, unused partitions included, and read partition by
// partition as Start, End, Length: a job that defines only the first k of them stops at the
// (k + 1)-th.
TEST(QualcommMPF, RequiredParametersInOrder) {
  std::vector<std::string> names;
  for (u32 n = 1; n <= 16; ++n)
    for (const char* what : {"Start", "End", "Length"})
      names.push_back(parttest::Name("QMP", n, what));
  ASSERT_EQ(names.size(), 48u);
  for (size_t k = 0; k <= names.size(); ++k) {
    SCOPED_TRACE(k);
    schemetest::Geometry g;  // 64 blocks
    SchemeDriver drv(kQmp, g);
    for (size_t i = 0; i < k; ++i) drv.host().SetValue(names[i], kNone);
    if (k == names.size()) {
      drv.SetUp();
      continue;
    }
    const HostError e = SetUpError(drv);
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.Text(), "Missing parameter: " + names[k]);
    EXPECT_EQ(e.File(), "BBMgr_QualcommMPF");
    EXPECT_TRUE(drv.host().FlagSets().empty());
  }
}

TEST(QualcommMPF, DeselectsTheBlocksWithoutDataWithOneCommitPerPartition) {
  SchemeDriver drv(kQmp, Geometry256());
  parttest::SetPartitions(drv.host(), ExampleJob());
  drv.SetUp();
  // The tail behind partition 2's data (pad of partition 3), then partition 1's reserve (pad of
  // partition 2: 100 - (0 + 90) = 10); partition 1 has no pad.
  std::vector<u32> expected = Down(255, 200);
  for (u32 b : Down(99, 90)) expected.push_back(b);
  EXPECT_EQ(parttest::Deselected(drv.host()), expected);
  EXPECT_EQ(drv.host().Commits(), 16);
  for (u32 b = 0; b < 256; ++b)
    EXPECT_EQ(drv.host().Committed(BLKFLAG_PROGRAM, b), b < 90 || (b >= 100 && b < 200)) << b;
  const BBMgr_QualcommMPF& mgr = *dynamic_cast<BBMgr_QualcommMPF*>(drv.mgr());
  EXPECT_EQ(mgr.Map().Pad(2), 56u);
  EXPECT_EQ(mgr.Map().Pad(1), 10u);
  EXPECT_EQ(mgr.Map().Pad(0), 0u);
}

TEST(QualcommMPF, AllSixteenPartitionsDeselectTheTailFirst) {
  // Partition i: blocks 16i to 16i + 15 with 12 data blocks, the last one 240-249 with 8.
  std::vector<Part> parts;
  for (u32 i = 0; i < 15; ++i) parts.push_back({16 * i, 16 * i + 15, 12});
  parts.push_back({240, 249, 8});
  SchemeDriver drv(kQmp, Geometry256());
  parttest::SetPartitions(drv.host(), parts);
  drv.SetUp();
  std::vector<u32> expected = Down(255, 248);          // after partition 16's data
  for (u32 b : Down(239, 236)) expected.push_back(b);  // pad of partition 16
  for (u32 i = 15; i-- > 1;)
    for (u32 b : Down(16 * i - 1, 16 * i - 4)) expected.push_back(b);
  EXPECT_EQ(parttest::Deselected(drv.host()), expected);
  EXPECT_EQ(drv.host().Commits(), 16);
}

TEST(QualcommMPF, EachPartitionSkipsItsOwnBadBlocks) {
  SchemeDriver drv(kQmp, Geometry256());
  parttest::SetPartitions(drv.host(), ExampleJob());
  drv.SetBadBlocks(0, {5, 6});
  drv.SetBadBlocks(2, {99});        // just below partition 2's Start
  drv.SetBadBlocks(3, {120, 121});  // partition 2 has no reserve
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());

  struct Case {
    u32 logical;
    std::array<u32, 4> phys;
  };
  const Case cases[] = {
      {0, {0, 0, 0, 0}},
      {4, {4, 4, 4, 4}},
      {5, {7, 5, 5, 5}},
      {97, {99, 97, 97, 97}},
      {98, {100, 98, 98, 98}},
      {99, {101, 99, 100, 99}},
      {100, {100, 100, 100, 100}},
      {119, {119, 119, 119, 119}},
      {120, {120, 120, 120, 122}},
      {199, {199, 199, 199, 201}},
      {200, kNoBlock},
      {255, kNoBlock},
  };
  for (const Case& c : cases) EXPECT_EQ(Translate(drv, c.logical), c.phys) << c.logical;

  // DUT 3 is one block short in partition 2 (index 1, socket 1); DUT 0 and 2 are within reserve.
  ASSERT_EQ(drv.host().FailReports().size(), 1u);
  EXPECT_EQ(drv.host().FailReports()[0].dut_mask, 0x8);
  EXPECT_TRUE(parttest::Logged(drv.host(), "Not enough blocks in partition 1 on SKT 1 \n"));

  drv.Program();
  EXPECT_EQ(drv.LogicalAt(0, 7), 5u);
  EXPECT_EQ(drv.LogicalAt(0, 91), 89u);  // the last data block, in the reserve
  EXPECT_EQ(drv.LogicalAt(0, 99), kNone);
  EXPECT_EQ(drv.LogicalAt(2, 100), 100u);
  EXPECT_FALSE(drv.Programmed(95));  // reserve, deselected
  EXPECT_TRUE(drv.Problems().empty());
}

TEST(QualcommMPF, SocketShortOfReserveFailsAlone) {
  struct Case {
    const char* what;
    u32 dut;
    std::vector<u32> bad;
    const char* line;  // null: no failure
    u32 logical;       // still mapped on the failing DUT ...
    u32 phys;          // ... to this block
  };
  std::vector<u32> eleven, ten;
  for (u32 b = 1; b <= 11; ++b) eleven.push_back(b);
  for (u32 b = 1; b <= 10; ++b) ten.push_back(b * 9);
  const Case cases[] = {
      {"eleven in partition 1 on DUT 0", 0, eleven, "Not enough blocks in partition 0 on SKT 4 \n",
       1, 12},
      {"eleven in partition 1 on DUT 3", 3, eleven, "Not enough blocks in partition 0 on SKT 1 \n",
       1, 12},
      {"ten fit the reserve", 1, ten, nullptr, 9, 10},
      {"one in the full partition 2",
       2,
       {150},
       "Not enough blocks in partition 1 on SKT 2 \n",
       150,
       151},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SchemeDriver drv(kQmp, Geometry256());
    parttest::SetPartitions(drv.host(), ExampleJob());
    drv.SetBadBlocks(c.dut, c.bad);
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    EXPECT_EQ(Translate(drv, c.logical)[c.dut], c.phys);
    const u32 other = (c.dut + 1) % 4;
    EXPECT_EQ(Translate(drv, c.logical)[other], c.logical);
    const auto& fails = drv.host().FailReports();
    if (c.line == nullptr) {
      EXPECT_TRUE(fails.empty());
    } else {
      ASSERT_EQ(fails.size(), 1u);
      EXPECT_EQ(fails[0].op, AlgorithmTypes::READ);
      EXPECT_EQ(fails[0].dut_mask, 1u << c.dut);
      EXPECT_EQ(fails[0].address, 0u);
      EXPECT_EQ(fails[0].data, 1u);
      EXPECT_TRUE(parttest::Logged(drv.host(), c.line));
    }
    // The other sockets go on with the image where it belongs.
    drv.Program();
    EXPECT_EQ(drv.LogicalAt(other, 42), 42u);
    EXPECT_TRUE(drv.Problems().empty());
  }
}

TEST(QualcommMPF, EndAddressCheck) {
  struct Case {
    const char* what;
    std::vector<Part> parts;
    bool refused;
  };
  const Case cases[] = {
      {"End at the device's last block", {{0, 255, 200}}, false},
      {"End equal to the device's block count", {{0, 99, 90}, {100, 256, 100}}, true},
      {"unused partition of all ones", {{0, 99, 90}, parttest::kUnused}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SchemeDriver drv(kQmp, Geometry256());
    parttest::SetPartitions(drv.host(), c.parts);
    if (!c.refused) {
      drv.SetUp();
      continue;
    }
    const HostError e = SetUpError(drv);
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.Text(), "Partition End Address exceeds device size.");
    EXPECT_EQ(e.File(), "BBMgr_QualcommMPF");
  }
}

// A partition in use with End 0xFFFFFFFF passes the set-up check and stops the first power-up.
TEST(QualcommMPF, OpenEndedPartitionStopsAtPowerUp) {
  SchemeDriver drv(kQmp, Geometry256());
  parttest::SetPartitions(drv.host(), {{0, kNone, 10}});
  drv.SetUp();
  try {
    drv.PowerUp();
    ADD_FAILURE() << "power-up succeeded";
  } catch (const HostError& e) {
    EXPECT_EQ(e.Code(), 32u);
    EXPECT_EQ(e.Text(), "assert failed: endPart<m_dev_blocks");
    EXPECT_EQ(e.File(), "BBMgr_QualcommMPF");
  }
}

// Layouts whose gaps the deselection walk would compute with wrapped unsigned arithmetic are
// refused before any selection flag is touched.
TEST(QualcommMPF, LayoutsTheWalkCannotHandleAreRefused) {
  struct Case {
    std::vector<Part> parts;
    const char* text;
  };
  const Case cases[] = {
      {{{0, 99, 90}, parttest::kUnused, {100, 199, 50}},
       "QMP Partition 3 is used after a partition not in use."},
      {{{100, 199, 50}, {0, 99, 50}}, "QMP Partition 2 overlaps partition 1."},
      {{{0, 99, 50}, {95, 150, 50}}, "QMP Partition 2 overlaps partition 1."},
      {{{0, 99, 120}}, "QMP Partition 1 Length exceeds the partition size."},
      {{{50, 40, 0}}, "QMP Partition 1 Length exceeds the partition size."},
      {{{0, kNone, 300}}, "QMP Partition 1 data exceed device size."},
      {{{0x80000000u, kNone, 0}}, "QMP Partition 1 data exceed device size."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SchemeDriver drv(kQmp, Geometry256());
    parttest::SetPartitions(drv.host(), c.parts);
    const HostError e = SetUpError(drv);
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.Text(), c.text);
    EXPECT_TRUE(drv.host().FlagSets().empty());
    EXPECT_EQ(drv.host().Commits(), 0);
  }
}

// Adjacent partitions and an empty one at a partition boundary are ordinary layouts.
TEST(QualcommMPF, AdjacentAndEmptyPartitionsAreAccepted) {
  SchemeDriver drv(kQmp, Geometry256());
  parttest::SetPartitions(drv.host(), {{0, 99, 99}, {100, 99, 0}, {100, 255, 150}});
  drv.SetBadBlocks(1, {250});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  EXPECT_TRUE(drv.host().FailReports().empty());
  EXPECT_EQ(Translate(drv, 249)[1], 249u);
  EXPECT_EQ(Translate(drv, 250)[1], 251u);
}

TEST(QualcommMPF, HostMemoryRefusedIsReported) {
  // Host allocations of the set-up: the four maps, then the mark table.
  for (u64 call = 1; call <= 5; ++call) {
    SCOPED_TRACE(call);
    SchemeDriver drv(kQmp, Geometry256());
    parttest::SetPartitions(drv.host(), ExampleJob());
    drv.host().FailMemAllocCall(call);
    const HostError e = SetUpError(drv);
    EXPECT_EQ(e.Code(), 545u);
    EXPECT_EQ(e.File(), "BBMgr_QualcommMPF");
  }
}

TEST(QualcommMPF, PageSizesAndTheSpareSizedTable) {
  struct Case {
    u32 main_words;
    u32 spare_words;
    u8 width;
    bool accepted;
    std::vector<u32> marked;  // entries holding the mark code
  };
  const Case cases[] = {
      {256, 8, 8, false, {}},     {512, 16, 8, true, {0, 5}}, {1024, 32, 8, false, {}},
      {2048, 64, 8, true, {0}},   {4096, 128, 8, true, {0}},  {8192, 256, 8, true, {0}},
      {16384, 512, 8, false, {}}, {256, 8, 16, true, {0, 5}}, {1024, 32, 16, true, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.main_words) + " words x" + std::to_string(c.width));
    schemetest::Geometry g = Geometry256();
    g.main_words = c.main_words;
    g.spare_words = c.spare_words;
    g.data_width = c.width;
    g.pages_per_block = 1;
    SchemeDriver drv(kQmp, g);
    parttest::SetPartitions(drv.host(), ExampleJob());
    if (!c.accepted) {
      const HostError e = SetUpError(drv);
      EXPECT_EQ(e.Code(), 553u);
      EXPECT_EQ(e.Text(), "Page Size is not supported");
      continue;
    }
    drv.SetUp();
    ASSERT_TRUE(drv.mgr()->HasSpecialBBmark());
    const u16* t = drv.mgr()->GetSpecialBBmark();
    ASSERT_NE(t, nullptr);
    const u32 entries = c.spare_words * c.width / 8;
    const u16 code = c.width == 8 ? SPBBM_LOW_ALL : SPBBM_WORD_ALL;
    for (u32 i = 0; i + 1 < entries; ++i) {
      const bool marked = std::find(c.marked.begin(), c.marked.end(), i) != c.marked.end();
      EXPECT_EQ(t[i], marked ? code : u16{SPBBM_IGNORE}) << i;
    }
    EXPECT_EQ(t[entries - 1], SPBBM_END);
  }
}

TEST(QualcommMPF, BusWidthOtherThan8Or16IsRefused) {
  schemetest::Geometry g = Geometry256();
  g.main_words = 512;
  g.spare_words = 16;
  g.data_width = 32;
  SchemeDriver drv(kQmp, g);
  parttest::SetPartitions(drv.host(), ExampleJob());
  const HostError e = SetUpError(drv);
  EXPECT_EQ(e.Code(), 553u);
  EXPECT_EQ(e.Text(), "device data width specified niether 16 nor 8!?");
}

TEST(QualcommMPF, EveryPowerUpRebuildsTheMaps) {
  SchemeDriver drv(kQmp, Geometry256());
  parttest::SetPartitions(drv.host(), ExampleJob());
  drv.SetBadBlocks(0, {5});
  drv.SetBadBlocks(1, {150});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  EXPECT_EQ(Translate(drv, 5)[0], 6u);
  drv.host().ClearFailReports();
  // New devices; DUT 1 failed and was switched off, its map is rebuilt all the same.
  drv.SetBadBlocks(0, {});
  drv.SetBadBlocks(1, {});
  ASSERT_FALSE(drv.PowerUp());
  EXPECT_EQ(Translate(drv, 5), (std::array<u32, 4>{5, 5, 5, 5}));
  EXPECT_EQ(Translate(drv, 150), (std::array<u32, 4>{150, 150, 150, 150}));
  EXPECT_EQ(Translate(drv, 220), kNoBlock);
}

TEST(QualcommMPF, SecondInitializeKeepsMapsAndTable) {
  SchemeDriver drv(kQmp, Geometry256());
  parttest::SetPartitions(drv.host(), ExampleJob());
  drv.SetUp();
  const u16* table = drv.mgr()->GetSpecialBBmark();
  const size_t blocks = drv.host().LiveBlocks();
  drv.mgr()->Initialize();
  EXPECT_EQ(drv.mgr()->GetSpecialBBmark(), table);
  EXPECT_EQ(drv.host().LiveBlocks(), blocks);
  EXPECT_EQ(drv.host().Commits(), 32);
}

// Three partitions, each socket with bad blocks in a different partition: every socket's
// partitions hold their own data on their own good blocks; only the socket whose partition
// cannot hold its data fails, and the others read back the image.
TEST(QualcommMPF, ThreePartitionJobOnFourSockets) {
  const std::vector<Part> parts = {{0, 79, 70}, {80, 159, 75}, {160, 255, 90}};
  const std::vector<std::vector<u32>> bad = {
      {3, 4},                               // partition 1, within its reserve of 10
      {85, 100, 150},                       // partition 2, within its reserve of 5
      {170, 171, 172, 173, 174, 175, 176},  // partition 3, one more than its reserve of 6
      {10, 90, 200},                        // one in each
  };
  SchemeDriver drv(kQmp, Geometry256());
  parttest::SetPartitions(drv.host(), parts);
  for (u32 d = 0; d < 4; ++d) drv.SetBadBlocks(d, bad[d]);
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  ASSERT_EQ(drv.host().FailReports().size(), 1u);
  EXPECT_EQ(drv.host().FailReports()[0].dut_mask, 0x4);
  EXPECT_TRUE(parttest::Logged(drv.host(), "Not enough blocks in partition 2 on SKT 2 \n"));
  EXPECT_EQ(drv.Active(), 0xB);

  drv.Program();
  EXPECT_TRUE(drv.Problems().empty());
  for (u32 d : {0u, 1u, 3u}) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    const std::vector<u8> read = drv.Read(d);
    const u64 block_bytes = drv.geometry().BlockBytes();
    for (const Part& p : parts) {
      for (u32 l = p.start; l < p.start + p.length; ++l) {
        const u32 phys = drv.Phys(l)[d];
        EXPECT_GE(phys, p.start) << l;
        EXPECT_LE(phys, p.end) << l;
        EXPECT_EQ(std::count(bad[d].begin(), bad[d].end(), phys), 0) << l;
        EXPECT_EQ(drv.LogicalAt(d, phys), l);
        const std::vector<u8> image(drv.Image().begin() + l * block_bytes,
                                    drv.Image().begin() + (l + 1) * block_bytes);
        const std::vector<u8> back(read.begin() + l * block_bytes,
                                   read.begin() + (l + 1) * block_bytes);
        EXPECT_EQ(back, image) << l;
      }
    }
  }
  // Nothing reached the failed socket.
  EXPECT_TRUE(drv.Pages(2).empty());
}

// A host that notes, at each commit, how many selection flags had been set.
class CommitRecordingHost : public sim::Host {
 public:
  using sim::Host::Host;
  void BlockFlagsCommit() override {
    marks.push_back(FlagSets().size());
    sim::Host::BlockFlagsCommit();
  }
  std::vector<size_t> marks;
};

// Each partition's run, the empty ones included, is committed on its own, last partition first.
TEST(QualcommMPF, EachPartitionsRunIsCommittedOnItsOwn) {
  sim::Programmer prog;
  CommitRecordingHost host(prog.board());
  LM_Phapi::LMRegisterAPI(&host);
  parttest::SetPartitions(host, ExampleJob());
  const schemetest::Geometry g = Geometry256();
  BadBlockMgr::BB_SCHEME_PARAMS params = g.Params(&host);
  BadBlockMgr* mgr = BBMgr_QualcommMPF::Construct(&params);
  mgr->Initialize();
  // Partitions 16 to 4: nothing; 3: the tail 255-200 (56 blocks); 2: 99-90; 1: nothing.
  std::vector<size_t> expected(13, 0);
  expected.insert(expected.end(), {56, 66, 66});
  EXPECT_EQ(host.marks, expected);
  mgr->DeleteObj();
  EXPECT_EQ(host.LeakedBlocks(), 0u);
  LM_Phapi::ModuleExit();
}

// A subclass configures the map through the protected constructor: here two "TST" partitions
// with the "DUT" capacity text. What the inherited code reports keeps the base's file name.
class TwoPartitionQmp : public BBMgr_QualcommMPF {
 public:
  explicit TwoPartitionQmp(const BB_SCHEME_PARAMS& p) : BBMgr_QualcommMPF(p, Layout()) {}
  static PartitionMap::Options Layout() {
    PartitionMap::Options o = MapOptions();
    o.partitions = 2;
    o.prefix = "TST";
    o.capacity_text = PartitionMap::CAPACITY_DUT;
    return o;
  }
};

TEST(QualcommMPF, SubclassConfiguresTheMapAndKeepsTheBaseFileName) {
  const schemetest::Direct direct{&BadBlockMgr::New<TwoPartitionQmp>};
  {
    SchemeDriver drv(direct, Geometry256());
    parttest::SetPartitions(drv.host(), {{0, 9, 8}, {10, 99, 90}}, 2, "TST");
    drv.SetBadBlocks(0, {3});
    drv.SetBadBlocks(1, {20});
    drv.SetUp();
    EXPECT_EQ(static_cast<BBMgr_QualcommMPF*>(drv.mgr())->Map().Count(), 2u);
    ASSERT_FALSE(drv.PowerUp());
    EXPECT_EQ(Translate(drv, 3)[0], 4u);
    EXPECT_EQ(Translate(drv, 3)[1], 3u);
    // Partition 2 is full: the socket with a bad block in it fails with the "DUT" text.
    EXPECT_TRUE(parttest::Logged(drv.host(), "Not enough blocks in partition 1 on DUT3 \n"));
    ASSERT_EQ(drv.host().FailReports().size(), 1u);
  }
  {
    // The first "TST" name missing: the base's required-parameter report.
    SchemeDriver drv(direct, Geometry256());
    parttest::SetPartitions(drv.host(), {{0, 9, 8}}, 16, "QMP");
    const HostError e = SetUpError(drv);
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.Text(), "Missing parameter: TST Partition 1 Start");
    EXPECT_EQ(e.File(), "BBMgr_QualcommMPF");
  }
  {
    SchemeDriver drv(direct, Geometry256());
    parttest::SetPartitions(drv.host(), {{0, 256, 8}}, 2, "TST");
    const HostError e = SetUpError(drv);
    EXPECT_EQ(e.Text(), "Partition End Address exceeds device size.");
    EXPECT_EQ(e.File(), "BBMgr_QualcommMPF");
  }
}

}  // namespace
