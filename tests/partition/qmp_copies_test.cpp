// The schemes carrying their own copy of the QMP partition map, and the two subclasses of
// "Qualcomm Multiple Partition style", through the scheme driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "platform/debug.h"
#include "schemes/partition/BBMgr_QualcommMPF.h"
#include "tests/partition/DriverChecks.h"
#include "tests/partition/PartitionJob.h"
#include "tests/support/DebugFixture.h"

namespace {

using parttest::Down;
using parttest::ExampleJob;
using parttest::Geometry256;
using parttest::kNone;
using parttest::Part;
using schemetest::SchemeDriver;

// Scheme ids as GetBBSchemeCallBack and SchemeDriver take them. kBrcm and kVisteonUbi have no row
// in kCopies, so the loops over that table do not reach them; the tests that need them name them
// directly.
constexpr u32 kMarvell = 0x69;
constexpr u32 kInfinion = 0x88;
constexpr u32 kHarman = 0xBE;
constexpr u32 kOmap = 0xD9;
constexpr u32 kMixedEcc = 0x103;
constexpr u32 kBrcm = 0xE7;

constexpr u32 kSkipMlc = 0x99;
constexpr u32 kHarmanV2 = 0xDD;
constexpr u32 kHumax = 0x9A;
constexpr u32 kVisteon = 0x109;
constexpr u32 kVisteonUbi = 0x114;
constexpr u32 kSamEcc = 0x127;
constexpr u32 kBch4 = 0x137;

// What one scheme is expected to show to the outside. A new row in kCopies is run through the
// example job, the tail test, the refused layouts and, if table is set, the bus width test, so its
// strings must match the scheme's output exactly.
struct Copy {
  u32 id;
  const char* name;
  // Expected twice: as the registry's answer to BBQ_FILE_NAME and as File() of the errors the
  // scheme throws.
  const char* file;
  const char* prefix;
  // Goes directly in front of the socket number, so any space belongs to the word: "SKT " gives
  // "on SKT 4", "DUT" gives "on DUT4".
  const char* socket_word;  // of the capacity message
  const char* trace;        // the destructor's own line
  // Number of partition slots the scheme reads, in use or not. It sizes the parameter set and is
  // also the expected number of commits, except for kMarvell.
  u32 partitions = 16;
  bool table = true;        // builds a mark table
};
const Copy kCopies[] = {
    {kMarvell, "Marvell File System", "BBMgr_Marvell", "QMP", "DUT", "BBMgr_Marvell: dtor\n"},
    {kInfinion, "Infinion Multiple Partitions style", "BBMgr_InfinionMPF", "IMP", "DUT",
     "BBMgr_InfinionMPF: dtor\n"},
    {kHarman, "Harman Multiple Partition style", "BBMgr_HarmanMPF", "QMP", "DUT",
     "BBMgr_HarmanMPF: dtor\n"},
    {kOmap, "Qualcomm Multiple Partition style", "BBMgr_Skip_MPF_OMAP", "QMP", "SKT ",
     "BBMgr_Skip_MPF_OMAP: dtor\n"},
    {kMixedEcc, "Skip with mixed ECC", "BBMgr_Skip_MixedECC", "QMP", "SKT ",
     "BBMgr_Skip_MixedECC: dtor\n"},
    {kSkipMlc, "Multiple Parition Skip for MLC", "BBMgr_SkipMPF_MLC", "QMP", "DUT",
     "BBMgr_SkipMPF_MLC: dtor\n"},
    {kHarmanV2, "Harman Multiple Partition V2 style", "BBMgr_HarmanMPF_V2", "QMP", "DUT",
     "BBMgr_HarmanMPF_V2: dtor\n"},
    {kHumax, "Humax Multiple Partition style", "BBMgr_HumaxHDRMPF", "QMP", "SKT ",
     "BBMgr_HumaxHDRMPF: dtor\n"},
    {kVisteon, "BBM_Visteon", "BBMgr_Visteon", "QMP", "SKT ", "BBMgr_Visteon: dtor\n", 256},
    {kSamEcc, "Skip With 3ByteSAMECC", "BBMgr_Skip_With_3ByteSAMECC", "QMP", "SKT ",
     "BBMgr_Skip_With_3ByteSAMECC: dtor\n"},
    {kBch4, "Skip BCH4", "BBMgr_Skip_BCH4", "QMP", "SKT ", "BBMgr_Skip_BCH4: dtor\n", 16, false},
};

// Serves the page size test, whose cases include kVisteonUbi and so cannot take the count from a
// kCopies row.
u32 PartitionsOf(u32 id) { return id == kVisteon || id == kVisteonUbi ? 256 : 16; }

using parttest::Translate;

using parttest::SetUpError;

class QmpCopies : public schemetest::DebugCleared {};

// The example job on every copy: the registry's names and files, the pad deselection, the
// commits, the skip walk, the capacity message of each copy and its destructor trace.
TEST_F(QmpCopies, ExampleJob) {
  for (const Copy& c : kCopies) {
    SCOPED_TRACE(c.name);
    BadBlockMgr::BBQueryFunc q = nullptr;
    ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(static_cast<int>(c.id), &q));
    void* file = nullptr;
    ASSERT_TRUE(q(BadBlockMgr::BBQ_FILE_NAME, &file));
    EXPECT_STREQ(static_cast<const char*>(file), c.file);
    {
      // The inner scope ends the driver's life before the traces are read below; the destructor
      // lines exist only after that.
      SchemeDriver drv(c.id, Geometry256());
      parttest::SetPartitions(drv.host(), ExampleJob(), c.partitions, c.prefix);
      // DUT 0 overruns partition 1 and must fail, while DUT 1 below loses two blocks of the same
      // partition and must still be mapped and programmed.
      drv.SetBadBlocks(0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});  // 11 in a reserve of 10
      drv.SetBadBlocks(1, {5, 6});
      drv.SetUp();
      EXPECT_TRUE(parttest::Logged(drv.host(), std::string("Bad blocking scheme = ") + c.name));
      // The order counts as well as the set: deselection runs from the top of the device down,
      // first the 56 blocks 255 to 200 behind the last partition, then the ten reserve blocks 99
      // to 90 of partition 1.
      std::vector<u32> expected = Down(255, 200);
      for (u32 b : Down(99, 90)) expected.push_back(b);
      EXPECT_EQ(parttest::Deselected(drv.host()), expected);
      // One commit for each partition slot, used or not: 16, or 256 for kVisteon, although the job
      // fills only a few. kMarvell commits once for the whole walk.
      EXPECT_EQ(drv.host().Commits(), c.id == kMarvell ? 1 : static_cast<int>(c.partitions));
      for (u32 b = 0; b < 256; ++b)
        EXPECT_EQ(drv.host().Committed(BLKFLAG_PROGRAM, b), b < 90 || (b >= 100 && b < 200)) << b;

      // PowerUp returns false although DUT 0 fails its reserve check, so the failure has to be
      // read from the fail reports. Bit 0 of the mask stands for DUT 0.
      ASSERT_FALSE(drv.PowerUp());
      ASSERT_EQ(drv.host().FailReports().size(), 1u);
      EXPECT_EQ(drv.host().FailReports()[0].dut_mask, 0x1);
      EXPECT_EQ(drv.host().FailReports()[0].op, AlgorithmTypes::READ);
      // The message counts partitions from 0 and sockets downwards from 4, so partition 1 on DUT 0
      // reads "partition 0 on ... 4".
      const std::string capacity =
          std::string("Not enough blocks in partition 0 on ") + c.socket_word + "4 \n";
      EXPECT_TRUE(parttest::Logged(drv.host(), capacity));
      drv.Program();
      // DUT 1 has bad blocks 5 and 6. Logical 4 lies before them and stays, 5 moves to 7, and the
      // last data block 89 to 91. The shift ends with the partition: logical 100 is again physical
      // 100.
      EXPECT_EQ(drv.Phys(4)[1], 4u);
      EXPECT_EQ(drv.Phys(5)[1], 7u);
      EXPECT_EQ(drv.Phys(89)[1], 91u);
      EXPECT_EQ(drv.Phys(100)[1], 100u);
      // The walk maps reserve blocks too: 98 + 2 skipped blocks = 100, which is beyond End 99.
      // Blocks 90 to 99 are deselected, so programming does not go through these entries. Logical
      // 200 belongs to no partition and gets no block.
      EXPECT_EQ(Translate(drv, 98)[1], 100u);  // reserve, not programmed
      EXPECT_EQ(Translate(drv, 200)[1], kNone);
      EXPECT_FALSE(drv.Programmed(95));
      EXPECT_TRUE(drv.Problems().empty());
      // Empties the trace buffer so that the text taken after the scope starts with the destructor
      // lines.
      platform::DebugTake();
    }
    // rfind with position 0 matches only at the start of the text. The scheme's own line must come
    // first, since a derived destructor runs before its base's.
    const std::string traces = platform::DebugTake();
    EXPECT_EQ(traces.rfind(std::string(c.trace) + "BBMgr_Qualcomm: dtor\n", 0), 0u);
  }
}

// All 16 partitions in use: the copies deselect the tail after partition 16's data first (the
// 256-partition copy as the pad of partition 17); the Marvell copy keeps it in the host's
// selection and closes its runs with one commit.
TEST_F(QmpCopies, TailAfterTheLastPartition) {
  // Fifteen partitions of 16 blocks with 12 data blocks each fill 0 to 239. The sixteenth has data
  // in 240 to 247, reserve in 248 and 249, and 250 to 255 lie behind its End.
  std::vector<Part> parts;
  for (u32 i = 0; i < 15; ++i) parts.push_back({16 * i, 16 * i + 15, 12});
  parts.push_back({240, 249, 8});
  for (const Copy& c : kCopies) {
    SCOPED_TRACE(c.name);
    SchemeDriver drv(c.id, Geometry256());
    parttest::SetPartitions(drv.host(), parts, c.partitions, c.prefix);
    // A count has to be present for each used partition from the fifth on, or set-up of 0xDD stops
    // with a missing parameter. The value plays no part here, as nothing is programmed.
    for (u32 n = 5; n <= 16; ++n)  // read by 0xDD only
      drv.host().SetValue("QMP Partition " + std::to_string(n) + " validpagecnt", 0);
    drv.SetUp();
    std::vector<u32> expected;
    if (c.id != kMarvell) expected = Down(255, 248);
    // The test runs before the decrement, so i goes from 15 down to 1 without the unsigned counter
    // wrapping. For i = 15 it adds 239 to 236, for i = 1 it adds 15 to 12.
    for (u32 i = 16; i-- > 1;)
      for (u32 b : Down(16 * i - 1, 16 * i - 4)) expected.push_back(b);
    EXPECT_EQ(parttest::Deselected(drv.host()), expected);
    EXPECT_EQ(drv.host().Commits(), c.id == kMarvell ? 1 : static_cast<int>(c.partitions));
    // Covers reserve blocks 248 and 249 as well as the blocks behind End: kMarvell keeps all eight
    // selected.
    for (u32 b = 248; b < 256; ++b)
      EXPECT_EQ(drv.host().Committed(BLKFLAG_PROGRAM, b), c.id == kMarvell) << b;
  }
}

// The layouts the deselection walk cannot handle are refused by every copy before any flag is
// touched: a partition after one not in use, overlapping or unordered partitions.
TEST_F(QmpCopies, LayoutsTheWalkCannotHandleAreRefused) {
  struct Case {
    std::vector<Part> parts;
    const char* text;  // after the prefix
  };
  // Partitions are numbered from 1 in these texts. In the second case Start 95 is not above the
  // previous End 99; in the third, Start 0 is not above 199, so a wrong order is reported as an
  // overlap too.
  const Case cases[] = {
      {{{0, 99, 90}, parttest::kUnused, {100, 199, 50}},
       " Partition 3 is used after a partition not in use."},
      {{{0, 99, 50}, {95, 150, 50}}, " Partition 2 overlaps partition 1."},
      {{{100, 199, 50}, {0, 99, 50}}, " Partition 2 overlaps partition 1."},
  };
  for (const Copy& copy : kCopies) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(copy.name) + ":" + c.text);
      SchemeDriver drv(copy.id, Geometry256());
      parttest::SetPartitions(drv.host(), c.parts, copy.partitions, copy.prefix);
      const HostError e = SetUpError(drv);
      EXPECT_EQ(e.Code(), 553u);
      EXPECT_EQ(e.Text(), std::string(copy.prefix) + c.text);
      EXPECT_EQ(e.File(), copy.file);
      // No flag set and no commit shows that the layout check comes before the deselection, so a
      // refused job leaves the host's selection as it was.
      EXPECT_TRUE(drv.host().FlagSets().empty());
      EXPECT_EQ(drv.host().Commits(), 0);
    }
  }
}

// The Infinion copy requires its own parameter names.
TEST_F(QmpCopies, InfinionParameterNames) {
  {
    SchemeDriver drv(kInfinion, Geometry256());
    parttest::SetPartitions(drv.host(), ExampleJob(), 16, "IMP");
    // The last length of all is removed, though the job does not use partition 16: unused slots
    // must be present as well.
    drv.host().ClearParameter("IMP Partition 16 Length");
    const HostError e = SetUpError(drv);
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.Text(), "Missing parameter: IMP Partition 16 Length");
    EXPECT_EQ(e.File(), "BBMgr_InfinionMPF");
  }
  SchemeDriver drv(kInfinion, Geometry256());
  // Without a prefix argument the parameters are not named "IMP", so the first one the scheme asks
  // for is already missing.
  parttest::SetPartitions(drv.host(), ExampleJob());
  const HostError e = SetUpError(drv);
  EXPECT_EQ(e.Text(), "Missing parameter: IMP Partition 1 Start");
}

// Page sizes each copy accepts and the mark table it hands out.
TEST_F(QmpCopies, PageSizesAndMarkTables) {
  const u16 L = SPBBM_LOW_ALL, W = SPBBM_WORD_ALL, E = SPBBM_END;
  // accepted tells whether set-up passes; offered is what HasSpecialBBmark returns. They are
  // separate from the table itself: kInfinion with 512 words offers none, yet GetSpecialBBmark
  // still returns one and its entries are checked.
  struct Case {
    u32 id;
    u32 main_words;
    u32 spare_words;
    u8 width;
    bool accepted;
    bool offered;
    u32 entries;  // the end code's entry + 1
    std::vector<u32> marked;
  };
  const Case cases[] = {
      {kMarvell, 2048, 64, 8, true, true, 7, {0, 5}},
      {kMarvell, 1024, 32, 8, true, true, 7, {0, 5}},
      {kMarvell, 256, 8, 16, true, true, 7, {0, 5}},
      {kInfinion, 512, 16, 8, true, false, 55, {0, 52, 53}},
      {kInfinion, 2048, 64, 8, true, true, 55, {0, 52, 53}},
      {kInfinion, 1024, 32, 16, true, true, 29, {0, 26, 27}},
      {kHarman, 2048, 64, 8, true, true, 64, {0}},
      {kHarman, 512, 16, 8, true, true, 64, {0, 5}},
      {kHarman, 8192, 256, 8, true, true, 64, {0}},
      {kOmap, 512, 16, 8, true, true, 16, {0, 5}},
      {kOmap, 2048, 64, 8, true, true, 64, {0}},
      {kOmap, 4096, 128, 8, true, true, 224, {0}},
      {kOmap, 4096, 64, 8, true, true, 224, {0}},  // whatever the spare size
      {kOmap, 2048, 64, 16, true, true, 224, {0}},
      {kOmap, 8192, 256, 8, false, false, 0, {}},
      {kOmap, 1024, 32, 8, false, false, 0, {}},
      {kMixedEcc, 4096, 128, 8, true, false, 0, {}},
      {kMixedEcc, 8192, 256, 8, false, false, 0, {}},
      {kMixedEcc, 1024, 32, 8, false, false, 0, {}},
      {kSkipMlc, 8192, 256, 8, true, true, 64, {0}},
      {kSkipMlc, 1024, 32, 16, true, true, 64, {0}},
      {kHarmanV2, 8192, 256, 8, true, true, 64, {0}},
      {kHarmanV2, 512, 16, 8, true, true, 64, {0, 5}},
      {kHumax, 2048, 64, 8, true, true, 64, {0}},
      {kHumax, 4096, 128, 8, true, true, 128, {0}},
      {kHumax, 8192, 256, 8, false, false, 0, {}},
      {kVisteon, 512, 16, 8, true, true, 16, {0, 5}},
      {kVisteon, 8192, 256, 8, false, false, 0, {}},
      {kVisteonUbi, 8192, 256, 8, true, true, 256, {0}},
      {kVisteonUbi, 1024, 32, 16, true, true, 64, {0}},
      {kVisteonUbi, 1024, 32, 8, false, false, 0, {}},
      {kSamEcc, 512, 16, 8, true, true, 16, {0, 5}},
      {kSamEcc, 8192, 256, 8, false, false, 0, {}},
      {kBch4, 8192, 256, 8, true, false, 0, {}},
      {kBch4, 1024, 32, 8, true, false, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + ": " + std::to_string(c.main_words) + " words x" +
                 std::to_string(c.width));
    schemetest::Geometry g = Geometry256();
    g.main_words = c.main_words;
    g.spare_words = c.spare_words;
    g.data_width = c.width;
    g.pages_per_block = 1;
    SchemeDriver drv(c.id, g);
    parttest::SetPartitions(drv.host(), ExampleJob(), PartitionsOf(c.id),
                            c.id == kInfinion ? "IMP" : "QMP");
    // Rows with entries 0 must leave the loop here or at the null table check below; otherwise
    // entries - 1 would wrap and index far outside the table.
    if (!c.accepted) {
      const HostError e = SetUpError(drv);
      EXPECT_EQ(e.Code(), 553u);
      EXPECT_EQ(e.Text(), "Page Size is not supported");
      continue;
    }
    drv.SetUp();
    EXPECT_EQ(drv.mgr()->HasSpecialBBmark(), c.offered);
    const u16* t = drv.mgr()->GetSpecialBBmark();
    if (c.id == kMixedEcc || c.id == kBch4) {
      EXPECT_EQ(t, nullptr);
      continue;
    }
    ASSERT_NE(t, nullptr);
    const u16 code = c.width == 8 ? L : W;
    // Checks each entry before the end code, so unexpected marks are found too. With entries 64,
    // indexes 0 to 62 are compared and 63 must hold SPBBM_END.
    for (u32 i = 0; i + 1 < c.entries; ++i) {
      const bool marked = std::find(c.marked.begin(), c.marked.end(), i) != c.marked.end();
      EXPECT_EQ(t[i], marked ? code : u16{SPBBM_IGNORE}) << i;
    }
    EXPECT_EQ(t[c.entries - 1], E);
  }
}

// The job's mark parameters reach the tables of the copies that read them.
TEST_F(QmpCopies, MarkParameters) {
  // The bus is 16 bits wide, where these tables otherwise carry SPBBM_WORD_ALL. Finding
  // SPBBM_HIGH_ALL at entry 0 and at offset 2 therefore shows that both the mask and the offset
  // were taken from the job.
  for (u32 id : {kHarman, kOmap, kSkipMlc, kHarmanV2, kHumax, kSamEcc}) {
    SCOPED_TRACE(id);
    schemetest::Geometry g = Geometry256();
    g.main_words = 1024;
    g.spare_words = 32;
    g.data_width = 16;
    SchemeDriver drv(id, g);
    parttest::SetPartitions(drv.host(), ExampleJob());
    drv.host().SetValue("Special BB Mark Valid", 1);
    drv.host().SetValue("Bad Block Marker Offset", 2);
    drv.host().SetValue("Bad Block Mark Masks", 2);
    drv.SetUp();
    const u16* t = drv.mgr()->GetSpecialBBmark();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t[0], SPBBM_HIGH_ALL);
    EXPECT_EQ(t[2], SPBBM_HIGH_ALL);
    EXPECT_EQ(t[5], SPBBM_IGNORE);
  }
}

// A width that is neither 8 nor 16 stops set-up under the scheme's own file name. The text is
// compared character by character, so its spelling must stay equal to the schemes'.
TEST_F(QmpCopies, BusWidthOtherThan8Or16) {
  for (const Copy& c : kCopies) {
    if (!c.table) continue;
    SCOPED_TRACE(c.name);
    schemetest::Geometry g = Geometry256();
    g.main_words = 512;
    g.spare_words = 16;
    g.data_width = 32;
    SchemeDriver drv(c.id, g);
    parttest::SetPartitions(drv.host(), ExampleJob(), c.partitions, c.prefix);
    const HostError e = SetUpError(drv);
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.File(), c.file);
    EXPECT_EQ(e.Text(), "device data width specified niether 16 nor 8!?");
  }
}

// On-chip ECC from the first block of partition 2 to the end of the device, on all DUTs.
TEST_F(QmpCopies, MixedEccFromPartitionTwo) {
  {
    SchemeDriver drv(kMixedEcc, Geometry256());
    parttest::SetPartitions(drv.host(), {{0, 39, 30}, {40, 99, 50}, {100, 199, 90}});
    drv.SetUp();
    // The border is partition 2's Start, 40, not the end of partition 1's data: reserve block 39
    // is still off. Blocks 200 and 255 lie behind the last partition and are on; 0xF has one bit
    // for each of the four DUTs.
    for (int b : {0, 39}) EXPECT_EQ(drv.mgr()->QueryExpOnChipECCState(b), 0) << b;
    for (int b : {40, 99, 100, 199, 200, 255})
      EXPECT_EQ(drv.mgr()->QueryExpOnChipECCState(b), 0xF) << b;
  }
  // With a single partition there is no Start to begin from, so the state is 0 on the whole
  // device.
  SchemeDriver drv(kMixedEcc, Geometry256());
  parttest::SetPartitions(drv.host(), {{0, 99, 90}});
  drv.SetUp();
  for (int b : {0, 40, 255}) EXPECT_EQ(drv.mgr()->QueryExpOnChipECCState(b), 0) << b;
}

// "QMP with BRCM ECC" is "Qualcomm Multiple Partition style" with traces of its own; the
// shared code reports the base scheme's file.
TEST_F(QmpCopies, QmpWithBrcmEcc) {
  {
    SchemeDriver drv(kBrcm, Geometry256());
    parttest::SetPartitions(drv.host(), ExampleJob());
    drv.SetBadBlocks(0, {5, 6});
    drv.SetUp();
    // Takes the construction and set-up lines out of the buffer. The check after the scope expects
    // the destructor lines at the very start, so PowerUp and Program must trace nothing in
    // between.
    const std::string set_up = platform::DebugTake();
    EXPECT_NE(set_up.find("BBMgr_QMP_BRCM_ECC construct\n"), std::string::npos);
    EXPECT_NE(set_up.find("BBMgr_QMP_BRCM_ECC Initialize()\n"), std::string::npos);
    EXPECT_NE(dynamic_cast<BBMgr_QualcommMPF*>(drv.mgr()), nullptr);
    EXPECT_EQ(drv.host().Commits(), 16);
    ASSERT_FALSE(drv.PowerUp());
    drv.Program();
    EXPECT_EQ(drv.Phys(5)[0], 7u);
    EXPECT_TRUE(drv.Problems().empty());
  }
  const std::string traces = platform::DebugTake();
  EXPECT_EQ(traces.rfind("BBMgr_QMP_BRCM_ECC Destruct()\nBBMgr_QualcommMPF: dtor\n", 0), 0u);
  SchemeDriver drv(kBrcm, Geometry256());
  // On 256 blocks the highest valid End is 255, so 256 is one too many.
  parttest::SetPartitions(drv.host(), {{0, 256, 10}});
  const HostError e = SetUpError(drv);
  EXPECT_EQ(e.Text(), "Partition End Address exceeds device size.");
  EXPECT_EQ(e.File(), "BBMgr_QualcommMPF");
}

}  // namespace
