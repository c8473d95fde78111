// "Palm MultiPartition" through the scheme driver: translation within each partition, the
// reserves, the partition checks and the refused layouts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FixedPartSupport.h"

namespace {

using fixedtest::Translate;
using schemetest::SchemeDriver;

constexpr u32 kPalm = 0x5D;

struct Palm {
  u32 boot_max = 2, tokens_max = 2, tokens_start = 10, os_start = 20;
};

void SetPalm(SchemeDriver& drv, const Palm& p) {
  drv.host().SetValue("PMP: BootCode Parition MaxBB", p.boot_max);
  drv.host().SetValue("PMP: Tokens Parition MaxBB", p.tokens_max);
  drv.host().SetValue("PMP: Tokens Parition Physical Block starts", p.tokens_start);
  drv.host().SetValue("PMP: OS Image Parition Physical Block starts", p.os_start);
}

TEST(Palm, EachPartitionAbsorbsItsOwnBadBlocks) {
  SchemeDriver drv(kPalm, fixedtest::Device());
  SetPalm(drv, {});
  drv.SetBadBlocks(0, {3, 12});
  drv.SetUp();
  EXPECT_EQ(drv.host().Commits(), 1);
  for (u32 b : {8u, 9u, 18u, 19u}) EXPECT_FALSE(drv.host().Committed(BLKFLAG_PROGRAM, b)) << b;
  EXPECT_EQ(drv.host().FlagSets().size(), 4u);
  ASSERT_FALSE(drv.PowerUp());
  EXPECT_EQ(drv.mgr()->NumBlocksProgGet(), 1008u);

  struct Case {
    u32 logical, phys;
  };
  for (const Case& c : {Case{0, 0}, Case{2, 2}, Case{3, 4}, Case{7, 8}, Case{10, 10}, Case{11, 11},
                        Case{12, 13}, Case{17, 18}, Case{20, 20}, Case{1007, 1007}}) {
    EXPECT_EQ(Translate(drv, c.logical)[0], c.phys) << "logical " << c.logical;
    EXPECT_EQ(Translate(drv, c.logical)[1], c.logical);
  }
  drv.Program();
  EXPECT_TRUE(drv.Problems().empty());
  for (u32 l : {8u, 9u, 18u, 19u}) EXPECT_FALSE(drv.Programmed(l)) << l;
  // DUT 0: the boot reserve's block 8 holds logical 7, block 9 stays erased; the tokens
  // partition moved up into its reserve the same way.
  EXPECT_EQ(drv.LogicalAt(0, 8), 7u);
  EXPECT_EQ(drv.Page(0, 9, 0), nullptr);
  EXPECT_EQ(drv.LogicalAt(0, 18), 17u);
  EXPECT_EQ(drv.Page(0, 19, 0), nullptr);
  EXPECT_EQ(drv.Page(1, 8, 0), nullptr);
}

TEST(Palm, ReserveBlocksTranslateToTheHighestBlockGoodEverywhere) {
  SchemeDriver drv(kPalm, fixedtest::Device());
  SetPalm(drv, {});
  drv.SetBadBlocks(1, {1023});
  drv.SetBadBlocks(3, {1022});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  for (u32 l : {8u, 9u, 18u, 19u})
    EXPECT_EQ(Translate(drv, l), (std::array<u32, 4>{1021, 1021, 1021, 1021}));
}

TEST(Palm, NoGoodTopBlockAboveTheJobIsAnError) {
  SchemeDriver drv(kPalm, fixedtest::Device());
  SetPalm(drv, {});
  std::vector<u32> top;
  for (u32 b = 1008; b < 1024; ++b) top.push_back(b);
  drv.SetBadBlocks(2, top);
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  const HostError e = fixedtest::Raised([&] { Translate(drv, 8); });
  EXPECT_EQ(e.Code(), 553u);
  EXPECT_EQ(e.Text(), "Too many BadBlocks ERROR: Please use another chip to load!");
}

TEST(Palm, SkippingPastTheDeviceIsError40) {
  SchemeDriver drv(kPalm, fixedtest::Device());
  SetPalm(drv, {});
  std::vector<u32> bad;
  for (u32 b = 1000; b < 1017; ++b) bad.push_back(b);
  drv.SetBadBlocks(3, bad);
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  EXPECT_EQ(Translate(drv, 1006)[3], 1023u);
  const HostError e = fixedtest::Raised([&] { Translate(drv, 1007); });
  EXPECT_EQ(e.Code(), 40u);
  EXPECT_EQ(e.File(), "BBMgr_PalmMP");
}

TEST(Palm, PartitionChecksFailTheDutByIndex) {
  struct Case {
    const char* what;
    Palm layout;
    std::vector<u32> bad;
    std::string line;  // empty: passes
  };
  const std::vector<Case> cases = {
      {"three bad boot blocks",
       {},
       {3, 4, 5},
       "There are too many bad blocks#3 in bootcode partition on DUT2 \n"},
      {"tokens start counts for boot",
       {1, 2, 10, 20},
       {3, 10},
       "There are too many bad blocks#2 in bootcode partition on DUT2 \n"},
      {"OS start counts for tokens",
       {},
       {12, 13, 20},
       "There are too many bad blocks#3 in tokens partition on DUT2 \n"},
      {"within the reserves", {}, {3, 9, 12, 19}, ""},
      {"OS partition only by the base check", {}, {21, 22, 23, 24, 25}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SchemeDriver drv(kPalm, fixedtest::Device());
    SetPalm(drv, c.layout);
    drv.SetBadBlocks(2, c.bad);
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    if (c.line.empty()) {
      EXPECT_TRUE(drv.host().FailReports().empty());
    } else {
      EXPECT_EQ(fixedtest::ReadFailed(drv.host()), 1u << 2);
      EXPECT_TRUE(fixedtest::Logged(drv.host(), c.line));
    }
  }
  // The bad tokens-start block is skipped inside the tokens partition.
  SchemeDriver drv(kPalm, fixedtest::Device());
  SetPalm(drv, {});
  drv.SetBadBlocks(0, {10});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  EXPECT_EQ(Translate(drv, 10)[0], 11u);
  EXPECT_EQ(Translate(drv, 9)[0], 1023u);
}

TEST(Palm, InconsistentOrMissingParametersAreRefused) {
  struct Case {
    Palm layout;
    const char* missing;  // parameter left out, or null
    const char* text;
  };
  const std::vector<Case> cases = {
      {{}, "PMP: BootCode Parition MaxBB", "Missed Special Feature 'PMP: BootCode Parition MaxBB'"},
      {{}, "PMP: Tokens Parition MaxBB", "Missed Special Feature 'PMP: Tokens Parition MaxBB'"},
      {{},
       "PMP: Tokens Parition Physical Block starts",
       "Missed PMP: Tokens Parition Physical Block starts'"},
      {{},
       "PMP: OS Image Parition Physical Block starts",
       "Missed PMP: OS Image Parition Physical Block starts'"},
      {{11, 2, 10, 20}, nullptr, "ERROR: m_dwBootCodeMaxBB>m_dwTokensPhyStartBlock"},
      {{2, 10, 10, 20},
       nullptr,
       "ERROR: m_dwTokensMaxBB>=m_dwOSImagePhyStartBlock-m_dwTokensPhyStartBlock"},
      // An OS image start below the tokens start.
      {{2, 2, 10, 5},
       nullptr,
       "ERROR: m_dwTokensMaxBB>=m_dwOSImagePhyStartBlock-m_dwTokensPhyStartBlock"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SchemeDriver drv(kPalm, fixedtest::Device());
    SetPalm(drv, c.layout);
    if (c.missing != nullptr) drv.host().ClearParameter(c.missing);
    const HostError e = fixedtest::Raised([&] { drv.SetUp(); });
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.Text(), c.text);
  }
}

}  // namespace
