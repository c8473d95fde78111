// "Generic Multiple Partition" and the two schemes built on it, through the scheme driver.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/debug.h"
#include "schemes/partition/BBMgr_GenericMPF.h"
#include "tests/partition/DriverChecks.h"
#include "tests/partition/PartitionJob.h"
#include "tests/support/DebugFixture.h"

namespace {

using parttest::ExampleJob;
using parttest::Geometry256;
using parttest::kNone;
using parttest::Part;
using schemetest::SchemeDriver;

constexpr u32 kGeneric = 0x74;
constexpr u32 kXLoader = 0x72;
constexpr u32 kNfc = 0x81;

struct Scheme {
  u32 id;
  const char* name;
  const char* file;
};
const Scheme kSchemes[] = {
    {kGeneric, "Generic Multiple Partition", "BBMgr_GenericMPF"},
    {kXLoader, "X-Loader Skip", "BBMgr_X-Loader_Skip"},
    {kNfc, "NFC MPF", "BBMgr_NFC_ECC_Multiple_Partition"},
};

using parttest::Translate;

using parttest::SetUpError;

class GenericMPF : public schemetest::DebugCleared {};

// Every block is deselected, then exactly the data blocks of the partitions are selected; one
// commit. The three IDs register their own names and files and lay out the same map; errors of
// the shared code name the generic scheme's file.
TEST_F(GenericMPF, SelectsExactlyTheDataBlocks) {
  for (const Scheme& s : kSchemes) {
    SCOPED_TRACE(s.name);
    BadBlockMgr::BBQueryFunc q = nullptr;
    ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(static_cast<int>(s.id), &q));
    void* file = nullptr;
    ASSERT_TRUE(q(BadBlockMgr::BBQ_FILE_NAME, &file));
    EXPECT_STREQ(static_cast<const char*>(file), s.file);

    SchemeDriver drv(s.id, Geometry256());
    parttest::SetPartitions(drv.host(), ExampleJob());
    drv.SetBadBlocks(0, {5, 6});
    drv.SetUp();
    EXPECT_TRUE(parttest::Logged(drv.host(), std::string("Bad blocking scheme = ") + s.name));
    bool built_line = false;
    for (const std::string& l : drv.host().EventLog())
      built_line = built_line || l.rfind("Generic Multiple Partition was built on ", 0) == 0;
    EXPECT_TRUE(built_line);
    EXPECT_NE(dynamic_cast<BBMgr_GenericMPF*>(drv.mgr()), nullptr);

    const auto& sets = drv.host().FlagSets();
    ASSERT_EQ(sets.size(), 256u + 90 + 100);
    for (u32 b = 0; b < 256; ++b) {
      EXPECT_EQ(sets[b].sector, b);
      EXPECT_FALSE(sets[b].selected);
    }
    for (u32 k = 256; k < sets.size(); ++k) EXPECT_TRUE(sets[k].selected);
    EXPECT_EQ(drv.host().Commits(), 1);
    for (u32 b = 0; b < 256; ++b)
      EXPECT_EQ(drv.host().Committed(BLKFLAG_PROGRAM, b), b < 90 || (b >= 100 && b < 200)) << b;

    ASSERT_FALSE(drv.PowerUp());
    drv.Program();
    EXPECT_EQ(drv.Phys(5)[0], 7u);
    EXPECT_EQ(drv.Phys(89)[0], 91u);
    EXPECT_EQ(drv.Phys(5)[1], 5u);
    EXPECT_FALSE(drv.Programmed(90));
    EXPECT_TRUE(drv.Problems().empty());

    SchemeDriver bad(s.id, Geometry256());
    parttest::SetPartitions(bad.host(), {{0, 99, 257}});
    const HostError e = SetUpError(bad);
    EXPECT_EQ(e.Text(), "Partition Length is invalid value.");
    EXPECT_EQ(e.File(), "BBMgr_GenericMPF");
  }
}

TEST_F(GenericMPF, StartAndLengthChecks) {
  struct Case {
    std::vector<Part> parts;
    const char* text;  // null: accepted
  };
  const Case cases[] = {
      {{{0, 99, 90}, {100, 255, 156}}, nullptr},  // data end at the device's end
      {{{0, 99, 90}, {100, 255, 157}}, "Partition Length is invalid value."},
      {{{256, kNone, 0}}, nullptr},  // Start at the device's end, no data
      {{{257, kNone, 0}}, "Partition Start Address is invalid value."},
      {{{0x80000000u, kNone, 0}}, "Partition Start Address is invalid value."},
      {{{0, 256, 10}}, "Partition End Address exceeds device size."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "accepted");
    SchemeDriver drv(kGeneric, Geometry256());
    parttest::SetPartitions(drv.host(), c.parts);
    if (c.text == nullptr) {
      drv.SetUp();
      EXPECT_EQ(drv.host().Commits(), 1);
      continue;
    }
    const HostError e = SetUpError(drv);
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.Text(), c.text);
    EXPECT_EQ(drv.host().Commits(), 0);
  }
}

// A partition of Length 0 selects nothing and is still mapped; the capacity message names the
// socket after "on DUT".
TEST_F(GenericMPF, EmptyPartitionIsMappedAndShortSocketsFail) {
  SchemeDriver drv(kGeneric, Geometry256());
  parttest::SetPartitions(drv.host(), {{0, 99, 90}, {100, 149, 0}});
  drv.SetBadBlocks(0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});  // 11 in a reserve of 10
  drv.SetBadBlocks(1, {120});
  drv.host().SetValue("Required good block area: Number of blocks", 0);
  drv.SetUp();
  for (u32 b = 100; b < 150; ++b) EXPECT_FALSE(drv.host().Committed(BLKFLAG_PROGRAM, b)) << b;
  ASSERT_FALSE(drv.PowerUp());
  EXPECT_EQ(Translate(drv, 119)[1], 119u);
  EXPECT_EQ(Translate(drv, 120)[1], 121u);
  EXPECT_EQ(Translate(drv, 150)[1], kNone);
  bool capacity = false;
  for (const sim::FailReport& f : drv.host().FailReports())
    capacity = capacity || (f.dut_mask == 0x1 && f.op == AlgorithmTypes::READ && f.data == 1);
  EXPECT_TRUE(capacity);
  EXPECT_TRUE(parttest::Logged(drv.host(), "Not enough blocks in partition 0 on DUT4 \n"));
}

// Overlapping partitions are selected as the union of their data. A socket on which the first
// partition's shifted data would land on the second partition's block fails, named by the first
// partition; the other sockets program every data block once.
TEST_F(GenericMPF, OverlappingPartitions) {
  SchemeDriver drv(kGeneric, Geometry256());
  parttest::SetPartitions(drv.host(), {{0, 99, 90}, {50, 149, 50}});
  drv.SetBadBlocks(2, {10});
  drv.SetBadBlocks(3, {60});
  drv.SetUp();
  for (u32 b = 0; b < 256; ++b)
    EXPECT_EQ(drv.host().Committed(BLKFLAG_PROGRAM, b), b < 100) << b;
  ASSERT_FALSE(drv.PowerUp());
  ASSERT_EQ(drv.host().FailReports().size(), 1u);
  EXPECT_EQ(drv.host().FailReports()[0].dut_mask, 0x4);
  EXPECT_TRUE(parttest::Logged(drv.host(), "Not enough blocks in partition 0 on DUT2 \n"));
  drv.Program();
  EXPECT_TRUE(drv.Problems().empty());
  EXPECT_EQ(drv.Phys(60)[3], 61u);
  EXPECT_EQ(drv.Phys(99)[3], 100u);
}

// The mark table: the nine-entry table of the generic scheme only on small pages; the NFC
// scheme's own 64-entry table on every page size.
TEST_F(GenericMPF, MarkTables) {
  struct Case {
    u32 id;
    u32 main_words;
    u32 spare_words;
    u8 width;
    bool offered;
    std::vector<std::pair<u32, u16>> entries;  // up to and including the end code
  };
  const u16 L = SPBBM_LOW_ALL, W = SPBBM_WORD_ALL, E = SPBBM_END;
  const Case cases[] = {
      {kGeneric, 512, 16, 8, true, {{0, L}, {1, 0}, {4, 0}, {5, L}, {6, E}}},
      {kGeneric, 256, 8, 16, true, {{0, W}, {5, W}, {6, E}}},
      {kGeneric, 2048, 64, 8, false, {}},
      {kXLoader, 2048, 64, 8, false, {}},
      {kXLoader, 512, 16, 8, true, {{0, L}, {5, L}, {6, E}}},
      {kNfc, 2048, 64, 8, true, {{0, L}, {1, 0}, {52, 0}, {53, L}, {54, E}}},
      {kNfc, 512, 16, 8, true, {{0, L}, {5, 0}, {53, L}, {54, E}}},
      {kNfc, 1024, 32, 16, true, {{0, W}, {1, 0}, {4, 0}, {5, W}, {6, E}}},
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
    parttest::SetPartitions(drv.host(), ExampleJob());
    drv.SetUp();
    EXPECT_EQ(drv.mgr()->HasSpecialBBmark(), c.offered);
    const u16* t = drv.mgr()->GetSpecialBBmark();
    ASSERT_NE(t, nullptr);
    for (const auto& [i, code] : c.entries) EXPECT_EQ(t[i], code) << i;
  }
}

TEST_F(GenericMPF, BusWidthOtherThan8Or16) {
  schemetest::Geometry g = Geometry256();
  g.main_words = 512;
  g.spare_words = 16;
  g.data_width = 32;
  // The generic scheme at set-up, after the selection ...
  {
    SchemeDriver drv(kGeneric, g);
    parttest::SetPartitions(drv.host(), ExampleJob());
    const HostError e = SetUpError(drv);
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.Text(), "device data width specified niether 16 nor 8!?");
    EXPECT_EQ(e.File(), "BBMgr_GenericMPF");
    EXPECT_EQ(drv.host().Commits(), 1);
  }
  // ... the NFC scheme already at construction.
  SchemeDriver drv(kNfc, g);
  parttest::SetPartitions(drv.host(), ExampleJob());
  const HostError e = SetUpError(drv);
  EXPECT_EQ(e.Code(), 553u);
  EXPECT_EQ(e.Text(), "device data width specified niether 16 nor 8!?");
  EXPECT_EQ(e.File(), "BBMgr_NFC_ECC_Multiple_Partition");
  EXPECT_EQ(drv.mgr(), nullptr);
  EXPECT_TRUE(drv.host().FlagSets().empty());
}

TEST_F(GenericMPF, HostMemoryRefusedIsReported) {
  // Host allocations of the set-up: the four maps, then the nine-entry table.
  for (u64 call = 1; call <= 5; ++call) {
    SCOPED_TRACE(call);
    SchemeDriver drv(kGeneric, Geometry256());
    parttest::SetPartitions(drv.host(), ExampleJob());
    drv.host().FailMemAllocCall(call);
    const HostError e = SetUpError(drv);
    EXPECT_EQ(e.Code(), 545u);
    EXPECT_EQ(e.File(), "BBMgr_GenericMPF");
  }
}

// Only the NFC scheme fills bad blocks with zeros; the destructors trace the generic scheme's
// line (the X-Loader and NFC schemes add none of their own).
TEST_F(GenericMPF, ZeroFillAndTraces) {
  for (const Scheme& s : kSchemes) {
    SCOPED_TRACE(s.name);
    {
      SchemeDriver drv(s.id, Geometry256());
      parttest::SetPartitions(drv.host(), ExampleJob());
      drv.SetUp();
      EXPECT_EQ(drv.mgr()->FillBadBlocksWithZeros(), s.id == kNfc ? 1 : 0);
      platform::DebugTake();
    }
    EXPECT_EQ(platform::DebugTake().rfind("BBMgr_GenericMPF: dtor\nBBMgr_Qualcomm: dtor\n", 0), 0u);
  }
}

// A scheme built on the generic one, as the boot-loader layouts are: its own member behind the
// base's, the base's set-up, mapping and translation called as base operations, the map reached
// through the protected member.
class BootOnGeneric : public BBMgr_GenericMPF {
 public:
  explicit BootOnGeneric(const BB_SCHEME_PARAMS& p) : BBMgr_GenericMPF(p) {}
  void Initialize() override {
    BBMgr_GenericMPF::Initialize();
    m_boot_block = m_map.Start(0);
  }
  bool BadBlocksReadNotify() override { return BBMgr_GenericMPF::BadBlocksReadNotify(); }
  using BBMgr_GenericMPF::BlockNumTranslate;
  void BlockNumTranslate(u32 logical, u32 phys[4]) override {
    BBMgr_GenericMPF::BlockNumTranslate(logical, phys);
    if (logical == 255)
      for (u32 d = 0; d < 4; ++d) phys[d] = m_boot_block;
  }
  u32 m_boot_block = 0;
};

TEST_F(GenericMPF, BaseOfOtherSchemes) {
  SchemeDriver drv(schemetest::Direct{&BadBlockMgr::New<BootOnGeneric>}, Geometry256());
  parttest::SetPartitions(drv.host(), {{4, 99, 90}});
  drv.SetBadBlocks(0, {5});
  drv.SetUp();
  EXPECT_EQ(drv.host().Commits(), 1);
  ASSERT_FALSE(drv.PowerUp());
  EXPECT_EQ(Translate(drv, 5)[0], 6u);
  EXPECT_EQ(Translate(drv, 255), (std::array<u32, 4>{4, 4, 4, 4}));
}

}  // namespace
