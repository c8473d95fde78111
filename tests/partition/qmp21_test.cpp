// The QMP v2.1 partition map and its variants through the scheme driver: parameters and their
// refusals, selection, the per-partition walk with a data offset, mark tables, the variants'
// own lines and checks.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/debug.h"
#include "tests/partition/DriverChecks.h"
#include "tests/partition/PartitionJob.h"
#include "tests/partition/QMP21Support.h"
#include "tests/support/DebugFixture.h"

namespace {

using parttest::Geometry256;
using parttest::kNone;
using parttest::Part;
using schemetest::SchemeDriver;
using namespace qmp21test;

using parttest::Translate;

using parttest::SetUpError;

const char* FileOf(u32 id) {
  switch (id) {
    case kMultiFormat:
      return "BBMgr_QualcommMultiFormat_21";
    case kL300:
      return "BBMgr_NC_L300_04";
    case kLimitation:
      return "BBMgr_QMP_v21_En_with_BB_Limitation";
    default:
      return "BBMgr_QualcommMPF_21";
  }
}

class Qmp21 : public schemetest::DebugCleared {};

// Every scheme on the model, on the partition 10-19 with 8 data blocks and DUT 0's bad blocks
// 12, 13 and 30 (30 outside): two bad blocks inside, so logical 12-17 move to 14-19 and the
// window's last two to 20 and 21; only 10-17 stay selected, with one commit.
TEST_F(Qmp21, PartitionWalkAndSelection) {
  for (u32 id : {kQMP21, kEnhance, kPartialOob, kMultiFormat, kLimitation}) {
    SCOPED_TRACE(id);
    SchemeDriver drv(id, Geometry256());
    SetJob(drv.host(), {{10, 19, 8}}, 3);
    drv.SetBadBlocks(0, {12, 13, 30});
    drv.SetBadBlocks(1, {9, 20});  // outside the partition: neither counted nor skipped
    drv.SetUp();
    EXPECT_EQ(drv.host().Commits(), 1);
    for (u32 b = 0; b < 256; ++b)
      ASSERT_EQ(drv.host().Committed(BLKFLAG_PROGRAM, b), b >= 10 && b <= 17) << b;
    ASSERT_FALSE(drv.PowerUp());
    EXPECT_TRUE(drv.host().FailReports().empty());
    const u32 dut0[] = {10, 11, 14, 15, 16, 17, 18, 19, 20, 21};
    for (u32 l = 10; l <= 19; ++l) {
      EXPECT_EQ(Translate(drv, l)[0], dut0[l - 10]) << l;
      EXPECT_EQ(Translate(drv, l)[1], l) << l;
    }
    EXPECT_EQ(Translate(drv, 9)[0], kNone);
    EXPECT_EQ(Translate(drv, 20)[1], kNone);
    drv.Program();
    EXPECT_EQ(drv.Phys(17)[0], 19u);
    EXPECT_FALSE(drv.Programmed(18));
    EXPECT_TRUE(drv.Problems().empty());
  }
}

// The capacity check is signed: Length 9 with two bad blocks fails that DUT (partition 0,
// socket 4), a Length beyond the partition every DUT; the map is built all the same.
TEST_F(Qmp21, CapacityCheck) {
  {
    SchemeDriver drv(kQMP21, Geometry256());
    SetJob(drv.host(), {{10, 19, 9}}, 1);
    drv.SetBadBlocks(0, {12, 13, 30});
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    ASSERT_EQ(drv.host().FailReports().size(), 1u);
    EXPECT_EQ(drv.host().FailReports()[0].dut_mask, 0x1);
    EXPECT_EQ(drv.host().FailReports()[0].op, AlgorithmTypes::READ);
    EXPECT_TRUE(parttest::Logged(drv.host(), "Not enough blocks in partition 0 on DUT4 \n"));
    EXPECT_EQ(Translate(drv, 12)[0], 14u);
  }
  SchemeDriver drv(kQMP21, Geometry256());
  SetJob(drv.host(), {{0, 9, 3}, {10, 19, 11}}, 2);
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  ASSERT_EQ(drv.host().FailReports().size(), 4u);
  for (u32 d = 0; d < 4; ++d)
    EXPECT_TRUE(parttest::Logged(
        drv.host(), "Not enough blocks in partition 1 on DUT" + std::to_string(4 - d) + " \n"));
}

// A two-block data offset: blocks 0 and 1 (the header) deselected first, 12-19 selected, and
// logical 12-21 map as logical 10-19 did without it. A partition ending at the device's last
// block keeps only the window blocks below the device.
TEST_F(Qmp21, DataOffset) {
  SchemeDriver drv(kQMP21, Geometry256());
  SetJob(drv.host(), {{10, 19, 8}, {240, 255, 10}}, 2, 2);
  drv.SetBadBlocks(0, {12, 13, 30, 241});
  drv.SetUp();
  ASSERT_GE(drv.host().FlagSets().size(), 2u);
  EXPECT_EQ(drv.host().FlagSets()[0].sector, 0u);
  EXPECT_EQ(drv.host().FlagSets()[1].sector, 1u);
  for (u32 b = 0; b < 256; ++b)
    ASSERT_EQ(drv.host().Committed(BLKFLAG_PROGRAM, b),
              (b >= 12 && b <= 19) || (b >= 242 && b <= 251))
        << b;
  ASSERT_FALSE(drv.PowerUp());
  EXPECT_TRUE(drv.host().FailReports().empty());
  const u32 dut0[] = {10, 11, 14, 15, 16, 17, 18, 19, 20, 21};
  for (u32 l = 12; l <= 21; ++l) EXPECT_EQ(Translate(drv, l)[0], dut0[l - 12]) << l;
  EXPECT_EQ(Translate(drv, 11)[0], kNone);
  // Logical 242 onward: device 240, then past the bad 241; 256 and 257 have no logical block.
  EXPECT_EQ(Translate(drv, 242)[0], 240u);
  EXPECT_EQ(Translate(drv, 243)[0], 242u);
  EXPECT_EQ(Translate(drv, 255)[0], 254u);
  EXPECT_EQ(Translate(drv, 255)[1], 253u);
  drv.Program();
  EXPECT_FALSE(drv.Programmed(0));
  EXPECT_FALSE(drv.Programmed(1));
  EXPECT_EQ(drv.Phys(12)[1], 10u);
  EXPECT_TRUE(drv.Problems().empty());
}

// The set-up refusals and what is read.
TEST_F(Qmp21, Parameters) {
  struct Case {
    const char* what;
    std::vector<Part> parts;
    u32 count;
    u32 offset_words;
    std::string cleared;  // a parameter the job does not define
    u32 code;
    std::string text;
  };
  const u32 block = BlockWords(Geometry256());
  const std::vector<Part> one = {{10, 19, 8}};
  const Case cases[] = {
      {"no partitions", one, 0, 0, "", 553, "Image Error: Number of Partitions set to 0."},
      {"more partitions than blocks", one, 257, 0, "", 553,
       "Image Error: Number of Partitions exceeds the device's blocks."},
      {"offset inside a block", one, 1, block + 2, "", 553,
       "This algorithm only supports data beginning at a block offset."},
      {"End at the device's end",
       {{10, 256, 8}},
       1,
       0,
       "",
       553,
       "Partition End Address exceeds device size."},
      {"partition 2 of 3", one, 3, 0, "QMP Partition 2 Length", 553,
       "Missing parameter: QMP Partition 2 Length"},
      {"no count", one, 1, 0, "QMP Max Partitions", 553, "Missing parameter: QMP Max Partitions"},
      {"no offset", one, 1, 0, "QMP Data Offset", 553, "Missing parameter: QMP Data Offset"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SchemeDriver drv(kQMP21, Geometry256());
    SetJob(drv.host(), c.parts, c.count);
    drv.host().SetValue("QMP Data Offset", c.offset_words);
    if (!c.cleared.empty()) drv.host().ClearParameter(c.cleared);
    const HostError e = SetUpError(drv);
    EXPECT_EQ(e.Code(), c.code);
    EXPECT_EQ(e.Text(), c.text);
    EXPECT_EQ(e.File(), "BBMgr_QualcommMPF_21");
  }
  // Three partitions read nine parameters: partition 3 is not needed; an End of 0xFFFFFFFF
  // passes the check; 256 partitions on 256 blocks are accepted.
  for (u32 count : {3u, 256u}) {
    SchemeDriver drv(kQMP21, Geometry256());
    SetJob(drv.host(), {{10, 19, 8}, {kNone, kNone, kNone}, {30, kNone, 0}}, count);
    drv.SetUp();
    EXPECT_EQ(drv.host().Commits(), 1);
  }
}

// Header blocks beyond the device: only the device's blocks are deselected, and no block keeps
// its selection.
TEST_F(Qmp21, OffsetBeyondTheDevice) {
  SchemeDriver drv(kQMP21, Geometry256());
  SetJob(drv.host(), {{10, 19, 8}}, 1, 300);
  drv.SetUp();
  for (const sim::FlagSet& f : drv.host().FlagSets()) {
    EXPECT_LT(f.sector, 256u);
    EXPECT_FALSE(f.selected);
  }
  for (u32 b = 0; b < 256; ++b) EXPECT_FALSE(drv.host().Committed(BLKFLAG_PROGRAM, b)) << b;
  ASSERT_FALSE(drv.PowerUp());
  drv.Program();
  EXPECT_TRUE(drv.Problems().empty());
}

// Overlapping partitions: the later partition's walk takes over the overlap, so with a bad block
// in the earlier one two programmed logical blocks would land on one block. That DUT fails
// once, named by the partition of the lower logical block; the others are mapped as usual.
TEST_F(Qmp21, TwoLogicalBlocksOnOnePhysicalBlockFailTheSocket) {
  SchemeDriver drv(kQMP21, Geometry256());
  SetJob(drv.host(), {{10, 19, 8}, {15, 25, 5}}, 2);
  drv.SetBadBlocks(2, {12});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  ASSERT_EQ(drv.host().FailReports().size(), 1u);
  EXPECT_EQ(drv.host().FailReports()[0].dut_mask, 0x4);
  EXPECT_TRUE(parttest::Logged(drv.host(), "Not enough blocks in partition 0 on DUT2 \n"));
  // Without the bad block the overlap maps one to one.
  EXPECT_EQ(Translate(drv, 14)[0], 14u);
  EXPECT_EQ(Translate(drv, 15)[0], 15u);
  drv.Program();
  EXPECT_TRUE(drv.Problems().empty());
}

// "BB Mark position": x8 small pages default to entry 5; a given position adds its entry; on a
// 16-bit bus the position is a byte (entry p / 2) except for the L300 scheme (entry p).
// Positions the table does not have are refused.
TEST_F(Qmp21, MarkTable) {
  struct Case {
    u32 id;
    u32 main_words;
    u8 width;
    int position;  // -1: not given
    std::vector<u32> marked;
    u16 code;
  };
  const Case cases[] = {
      {kQMP21, 512, 8, -1, {5}, SPBBM_LOW_ALL},
      {kQMP21, 512, 8, 0, {0, 5}, SPBBM_LOW_ALL},
      {kQMP21, 2048, 8, -1, {0}, SPBBM_LOW_ALL},
      {kQMP21, 2048, 8, 62, {0, 62}, SPBBM_LOW_ALL},
      {kQMP21, 1024, 16, 6, {0, 3}, SPBBM_WORD_ALL},
      {kQMP21, 1024, 16, 125, {0, 62}, SPBBM_WORD_ALL},
      {kL300, 1024, 16, 6, {0, 6}, SPBBM_WORD_ALL},
      {kL300, 512, 8, 7, {5, 7}, SPBBM_LOW_ALL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " width " + std::to_string(c.width) + " position " +
                 std::to_string(c.position));
    schemetest::Geometry g = Geometry256();
    g.main_words = c.main_words;
    g.spare_words = c.main_words / 32;
    g.data_width = c.width;
    SchemeDriver drv(c.id, g);
    SetJob(drv.host(), {{10, 19, 8}}, 1);
    if (c.position >= 0) drv.host().SetValue("BB Mark position", static_cast<u32>(c.position));
    drv.SetUp();
    ASSERT_TRUE(drv.mgr()->HasSpecialBBmark());
    const u16* t = drv.mgr()->GetSpecialBBmark();
    ASSERT_NE(t, nullptr);
    for (u32 i = 0; i < 63; ++i) {
      const bool marked = std::find(c.marked.begin(), c.marked.end(), i) != c.marked.end();
      ASSERT_EQ(t[i], marked ? c.code : u16{SPBBM_IGNORE}) << i;
    }
    EXPECT_EQ(t[63], SPBBM_END);
  }
  struct Refused {
    u32 id;
    u8 width;
    u32 position;
    const char* text;
  };
  const Refused refused[] = {
      {kQMP21, 8, 63, "BB Mark position 63 is outside the special bad block mark table (0 to 62)"},
      {kQMP21, 16, 126,
       "BB Mark position 126 is outside the special bad block mark table (0 to 125)"},
      {kL300, 16, 63, "BB Mark position 63 is outside the special bad block mark table (0 to 62)"},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.text);
    schemetest::Geometry g = Geometry256();
    g.data_width = r.width;
    if (r.width == 16) {
      g.main_words = 1024;
      g.spare_words = 32;
    }
    SchemeDriver drv(r.id, g);
    SetJob(drv.host(), {{10, 19, 8}}, 1);
    drv.host().SetValue("BB Mark position", r.position);
    const HostError e = SetUpError(drv);
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.Text(), r.text);
    EXPECT_EQ(e.File(), FileOf(r.id));
  }
}

// Host memory the host refuses: a map or the mark table is error 545; whatever was taken goes
// back (the driver checks the host's memory at the end).
TEST_F(Qmp21, RefusedHostMemory) {
  for (u64 call = 1; call <= 5; ++call) {
    SCOPED_TRACE(call);
    SchemeDriver drv(kQMP21, Geometry256());
    SetJob(drv.host(), {{10, 19, 8}}, 1);
    drv.host().FailMemAllocCall(call);
    const HostError e = SetUpError(drv);
    EXPECT_EQ(e.Code(), 545u);
    EXPECT_EQ(e.Text(), call < 5 ? "Cannot allocate the partition block maps"
                                 : "Cannot allocate the special bad block mark table");
  }
}

// Each class's destructor trace, then its base's.
TEST_F(Qmp21, DestructorTraces) {
  const std::pair<u32, const char*> cases[] = {
      {kQMP21, "BBMgr_QualcommMPF_21: dtor\n"},
      {kEnhance, "BBMgr_QualcommMPF_21: dtor\n"},
      {kPartialOob, "BBMgr_QualcommMPF_21: dtor\n"},
      {kMultiFormat, "BBMgr_QualcommMultiFormat_21: dtor\n"},
      {kL300, "BBMgr_NC_L300_04: dtor\n"},
      {kLimitation, "BBMgr_QMP_v21_En_with_BB_Limitation: dtor\n"},
  };
  for (const auto& [id, trace] : cases) {
    SCOPED_TRACE(trace);
    {
      SchemeDriver drv(id, Geometry256());
      SetJob(drv.host(), {{10, 19, 8}}, 1);
      drv.SetUp();
      platform::DebugTake();
    }
    const std::string traces = platform::DebugTake();
    EXPECT_EQ(traces.rfind(std::string(trace) + "BBMgr_Qualcomm: dtor\n", 0), 0u) << traces;
  }
}

// 0x132 posts its count, its offset and each Length with bit 31 cleared, and uses the cleared
// Length; a count of 0 is posted before it is refused.
TEST_F(Qmp21, MultiFormatLines) {
  {
    SchemeDriver drv(kMultiFormat, Geometry256());
    SetJob(drv.host(), {{10, 19, 0x80000005u}}, 2, 2);
    drv.SetUp();
    EXPECT_TRUE(parttest::Logged(drv.host(), "m_num_partitions = 2\n"));
    EXPECT_TRUE(parttest::Logged(drv.host(), "m_data_offset = 8448\n"));
    EXPECT_TRUE(parttest::Logged(drv.host(), "QMP Partition 0 Length = 0x5\n"));
    EXPECT_TRUE(parttest::Logged(drv.host(), "QMP Partition 1 Length = 0x7fffffff\n"));
    for (u32 b = 0; b < 256; ++b)
      ASSERT_EQ(drv.host().Committed(BLKFLAG_PROGRAM, b), b >= 12 && b <= 16) << b;
    ASSERT_FALSE(drv.PowerUp());
    EXPECT_TRUE(drv.host().FailReports().empty());
  }
  SchemeDriver drv(kMultiFormat, Geometry256());
  SetJob(drv.host(), {}, 0);
  const HostError e = SetUpError(drv);
  EXPECT_EQ(e.Text(), "Image Error: Number of Partitions set to 0.");
  EXPECT_EQ(e.File(), "BBMgr_QualcommMultiFormat_21");
  EXPECT_TRUE(parttest::Logged(drv.host(), "m_num_partitions = 0\n"));
}

// 0xB6: partition 0 one to one (bad blocks there get no block and fail nothing), a bad block 7
// fails the socket once per later partition in use, the capacity check of later partitions is
// unsigned.
TEST_F(Qmp21, L300) {
  {
    SchemeDriver drv(kL300, Geometry256());
    SetJob(drv.host(), {{0, 9, 10}, {10, 99, 80}}, 2);
    drv.SetBadBlocks(1, {3, 7, 15});
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    for (u32 l = 0; l < 10; ++l) {
      EXPECT_EQ(Translate(drv, l)[0], l);
      EXPECT_EQ(Translate(drv, l)[1], l == 3 || l == 7 ? kNone : l) << l;
    }
    EXPECT_EQ(Translate(drv, 15)[1], 16u);
    ASSERT_EQ(drv.host().FailReports().size(), 1u);
    EXPECT_EQ(drv.host().FailReports()[0].dut_mask, 0x2);
    EXPECT_TRUE(parttest::Logged(drv.host(), "Block#7 is bad on DUT3 \n"));
  }
  {
    // One partition: no block-7 test. A second partition with a Length beyond its size (its
    // last five data blocks in the third partition) and a third in use: no capacity failure,
    // the block-7 line once per later partition.
    SchemeDriver drv(kL300, Geometry256());
    SetJob(drv.host(), {{0, 9, 10}}, 1);
    drv.SetBadBlocks(0, {7});
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    EXPECT_TRUE(drv.host().FailReports().empty());
  }
  SchemeDriver drv(kL300, Geometry256());
  SetJob(drv.host(), {{0, 9, 10}, {10, 99, 95}, {100, 209, 5}}, 3);
  drv.SetBadBlocks(3, {7});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  std::vector<u8> masks;
  for (const auto& f : drv.host().FailReports()) masks.push_back(f.dut_mask);
  EXPECT_EQ(masks, (std::vector<u8>{0x8, 0x8}));
  int lines = 0;
  for (const std::string& l : drv.host().EventLog()) lines += l == "Block#7 is bad on DUT1 \n";
  EXPECT_EQ(lines, 2);
}

// 0xB6: data blocks that no partition can place are refused at set-up while the image holds
// data there: past the device (an image of 260 blocks on 256), or never selected because the
// Length wraps the selection's bounds. With the image's blocks past the device erased, the
// same layout passes.
TEST_F(Qmp21, L300RefusesDataNoPartitionPlaces) {
  struct Case {
    const char* what;
    std::vector<Part> parts;
    bool erased_tail;
  };
  const Case cases[] = {
      {"past the device", {{0, 9, 10}, {200, 255, 60}}, false},
      {"past the device, erased there", {{0, 9, 10}, {200, 255, 60}}, true},
      {"Length wrapping the selection", {{0, 9, 10}, {10, 99, 0x80000000u}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    schemetest::Geometry g = Geometry256();
    g.img_blocks = 260;
    SchemeDriver drv(kL300, g);
    std::vector<u8> image = schemetest::SchemeDriver::PatternImage(g);
    if (c.erased_tail)
      std::fill(image.begin() + static_cast<std::ptrdiff_t>(256 * g.BlockBytes()), image.end(),
                0xFF);
    drv.SetImage(image);
    SetJob(drv.host(), c.parts, 2);
    if (c.erased_tail) {
      drv.SetUp();
      continue;
    }
    const HostError e = SetUpError(drv);
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.Text(), "Image Error: Partition 1 data run past its End onto blocks of no partition.");
    EXPECT_EQ(e.File(), "BBMgr_NC_L300_04");
  }
}

// 0x12A: area 1 allows two bad blocks; a DUT with three inside fails with Special Area 1 while
// partition 0 is in use. Area 2 is not looked at while partition 1 is not in use, area 3 not
// past the partition count. An area End beyond the device is refused; the device's block count
// itself passes.
TEST_F(Qmp21, BadBlockLimitation) {
  auto area = [](sim::Host& h, u32 n, u32 start, u32 end, u32 max) {
    const std::string p = "BBL Partition " + std::to_string(n) + " ";
    h.SetValue(p + "Start", start);
    h.SetValue(p + "End", end);
    h.SetValue(p + "Maximum Num of BB Allowed", max);
  };
  {
    SchemeDriver drv(kLimitation, Geometry256());
    SetJob(drv.host(), {{0, 99, 90}, parttest::kUnused, {200, 255, 40}}, 3);
    area(drv.host(), 1, 0, 99, 2);
    area(drv.host(), 2, 100, 199, 0);
    area(drv.host(), 4, 200, 255, 0);
    drv.SetBadBlocks(0, {5, 50, 60});
    drv.SetBadBlocks(1, {5, 50, 150, 210});
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    ASSERT_EQ(drv.host().FailReports().size(), 1u);
    EXPECT_EQ(drv.host().FailReports()[0].dut_mask, 0x1);
    EXPECT_TRUE(parttest::Logged(drv.host(),
                                 "Actual numbers of BB are over max number of BB allowed in the "
                                 "Special Area  1 on DUT4 \n"));
    EXPECT_EQ(Translate(drv, 5)[0], 6u);  // the areas leave the map alone
  }
  for (u32 end : {256u, 257u}) {
    SCOPED_TRACE(end);
    SchemeDriver drv(kLimitation, Geometry256());
    SetJob(drv.host(), {{0, 99, 90}}, 1);
    area(drv.host(), 16, 0, end, 2);
    if (end == 256) {
      drv.SetUp();
      continue;
    }
    const HostError e = SetUpError(drv);
    EXPECT_EQ(e.Text(), "BBL Partition End Address exceeds device size.");
    EXPECT_EQ(e.File(), "BBMgr_QMP_v21_En_with_BB_Limitation");
  }
}

}  // namespace
