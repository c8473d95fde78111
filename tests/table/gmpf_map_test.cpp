// The generic multi-partition map: partition checks, positive selection, per-DUT mapping with
// the table partition, and its event-log reports.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "TableSupport.h"
#include "schemes/table_ecc/GMPFPartitionMap.h"

namespace {

using namespace tabletest;

struct RefusedCase {
  const char* name;
  std::vector<Part> parts;
  u32 bbt_enabled;
  const char* text;
};

TEST(GmpfMap, InconsistentPartitionTablesAreRefusedAtSetUp) {
  const RefusedCase cases[] = {
      {"End above the device", {{1, 65, 5}}, 0, "Partition End Address exceeds device size."},
      {"End below Start", {{10, 9, 0}}, 0, "Partition Start address exceeds end address."},
      {"Length above size", {{10, 19, 11}}, 0, "Partition length exceeds partition size."},
      {"overlap", {{1, 10, 5}, {10, 20, 5}}, 0, "Partition overlap."},
      {"used after unused", {{1, 10, 5}, {kNone, kNone, kNone}, {20, 30, 5}}, 0,
       "Partition overlap."},
      {"BBT Enabled 2", {{1, 10, 5}}, 2, "BBT Enabled must be 0 or 1."},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.name);
    schemetest::SchemeDriver drv(0x121, Small());
    SetPartitions(drv.host(), c.parts);
    drv.host().SetValue("BBT Enabled", c.bbt_enabled);
    const HostError e = Raised([&] { drv.SetUp(); });
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.Text(), c.text);
    EXPECT_EQ(e.File(), "BBMgr_GMPF_Xilinx_ECC_BBT");
  }
}

TEST(GmpfMap, MissingPartitionParameterIsRefused) {
  schemetest::SchemeDriver drv(0x130, Small());
  SetPartitions(drv.host(), TwoPartitions());
  drv.host().ClearParameter("QMP Partition 7 Length");
  const HostError e = Raised([&] { drv.SetUp(); });
  EXPECT_EQ(e.Code(), 553u);
  EXPECT_EQ(e.Text(), "Missing parameter: QMP Partition 7 Length");
  EXPECT_EQ(e.File(), "BBMgr_GMPF_BCH24_45_ECC_BBT");
}

// End equal to the device's blocks passes the set-up and stops the mapping.
TEST(GmpfMap, EndAtTheDeviceSizeFailsWhenMapped) {
  schemetest::SchemeDriver drv(0x121, Small());
  SetPartitions(drv.host(), {{1, 64, 5}});
  drv.host().SetValue("BBT Enabled", 1);
  drv.SetUp();
  const HostError e = Raised([&] { drv.PowerUp(); });
  EXPECT_EQ(e.Code(), 32u);
  EXPECT_EQ(e.Text(), "assert failed: endPart<m_dev_blocks");
}

TEST(GmpfMap, SelectsTheDataBlocksAndTheTopOfTheTablePartition) {
  for (u32 enabled : {0u, 1u}) {
    SCOPED_TRACE(enabled);
    schemetest::SchemeDriver drv(0x121, Small());
    SetPartitions(drv.host(), {{1, 9, 4}, {10, 29, 6}, {50, 63, 3}});
    drv.host().SetValue("BBT Enabled", enabled);
    drv.SetUp();
    EXPECT_EQ(drv.host().Commits(), 1);
    std::vector<u32> selected;
    for (u32 b = 0; b < 64; ++b)
      if (drv.host().Committed(BLKFLAG_PROGRAM, b)) selected.push_back(b);
    const std::vector<u32> want =
        enabled == 0 ? std::vector<u32>{1, 2, 3, 4, 10, 11, 12, 13, 14, 15, 61, 62, 63}
                     : std::vector<u32>{1, 2, 3, 4, 10, 11, 12, 13, 14, 15, 50, 51, 52};
    EXPECT_EQ(selected, want);
  }
}

// Per DUT: bad blocks skipped inside their partition, the reserve used up exactly, one bad block
// too many, and the table blocks moved below bad top blocks.
TEST(GmpfMap, MapsEachDutAroundItsOwnBadBlocks) {
  schemetest::SchemeDriver drv(0x121, Small());
  SetPartitions(drv.host(), {{1, 9, 8}, {10, 29, 17}, {56, 63, 2}});
  drv.SetBadBlocks(0, {10, 11, 12});
  drv.SetBadBlocks(1, {5, 20, 21, 22, 23, 45});
  drv.SetBadBlocks(2, {63});
  drv.SetBadBlocks(3, {62, 63});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  BadBlockMgr* m = drv.mgr();
  auto phys = [&](u32 l) {
    std::array<u32, 4> p{};
    m->BlockNumTranslate(l, p.data());
    return p;
  };
  EXPECT_EQ(phys(10)[0], 13u);
  EXPECT_EQ(phys(11)[0], 14u);
  EXPECT_EQ(phys(26)[0], 29u);  // the reserve exactly used up
  EXPECT_EQ(phys(5)[1], 6u);
  EXPECT_EQ(phys(40)[1], 40u);  // outside the partitions: identity
  // The table blocks: main on the top good block, mirror on the next good one below; the
  // partition's other blocks follow them down.
  EXPECT_EQ(phys(63), (std::array<u32, 4>{63, 63, 62, 61}));
  EXPECT_EQ(phys(62), (std::array<u32, 4>{62, 62, 61, 60}));
  EXPECT_EQ(phys(61), (std::array<u32, 4>{61, 61, 60, 59}));
  EXPECT_EQ(phys(56), (std::array<u32, 4>{56, 56, PartitionMap::NO_BLOCK, PartitionMap::NO_BLOCK}));

  const sim::Host& h = drv.host();
  // DUT 1 lacks one block in partition 2 and fails; the others pass.
  ASSERT_EQ(h.FailReports().size(), 1u);
  EXPECT_EQ(h.FailReports()[0].dut_mask, 0x2);
  EXPECT_EQ(h.FailReports()[0].op, AlgorithmTypes::READ);
  EXPECT_TRUE(Logged(h, "Not enough blocks in partition 1 on DUT3 \n"));
  EXPECT_EQ(phys(20)[1], 24u);  // the map is still filled
  EXPECT_TRUE(Logged(h, "Mapped socket: 2  BB/PP-table blocks to: 62 "));
  EXPECT_TRUE(Logged(h, "Mapped socket: 1  BB/PP-table blocks to: 61 "));

  // The printouts.
  EXPECT_TRUE(Logged(h, "Skt P StartB EndB Size BB"));
  EXPECT_TRUE(Logged(h, "  4 0    1    9    8    0"));
  EXPECT_TRUE(Logged(h, "  3 1   10   29   17    4"));
  EXPECT_TRUE(Logged(h, "SKT:4, Blocks mapped 10 --> 13"));
  EXPECT_TRUE(Logged(h, "SKT:3, Blocks mapped 45 --> Not used"));
  EXPECT_TRUE(Logged(h, "SKT:2, Blocks mapped 63 --> 62"));

  const HostError e = Raised([&] { phys(64); });
  EXPECT_EQ(e.Code(), 552u);
  EXPECT_EQ(e.Text(), "Wrong Block # Passed In");

  std::array<u32, 4> p{};
  EXPECT_EQ(m->GetPreProgBlock(0, p.data()), 63u);
  EXPECT_EQ(p, (std::array<u32, 4>{63, 63, 62, 61}));
  EXPECT_TRUE(Logged(h, "PreProgram (BB-table) Block # 63 "));
}

// A table partition without room for both tables fails the socket; one of one block fails every
// socket.
TEST(GmpfMap, TablePartitionTooSmallFailsTheSocket) {
  {
    schemetest::SchemeDriver drv(0x121, Small());
    SetPartitions(drv.host(), {{1, 9, 8}, {62, 63, 2}});
    drv.SetBadBlocks(2, {62});
    drv.SetUp();
    drv.PowerUp();
    EXPECT_TRUE(Logged(drv.host(), "Too many bad (1) blocks in partition 1 on DUT2"));
    bool table_fail = false;
    for (const sim::FailReport& f : drv.host().FailReports()) {
      EXPECT_EQ(f.dut_mask, 0x4);
      if (f.address == 1 && f.data == 0x4444) table_fail = true;
    }
    EXPECT_TRUE(table_fail);
  }
  // End at the device's blocks: the reserve counts a block the device does not have, and the
  // data block below the tables finds no good block.
  for (u32 id : {0x121u, 0x123u}) {
    SCOPED_TRACE(id);
    schemetest::SchemeDriver drv(id, Small(id == 0x123 ? 512 : 2048));
    SetPartitions(drv.host(), {{1, 9, 8}, {60, 64, 3}});
    drv.SetBadBlocks(1, {61, 62});
    drv.SetUp();
    drv.PowerUp();
    EXPECT_TRUE(Logged(drv.host(), "Too many bad (2) blocks in partition 1 on DUT3"));
    ASSERT_EQ(drv.host().FailReports().size(), 1u);
    EXPECT_EQ(drv.host().FailReports()[0].dut_mask, 0x2);
    EXPECT_EQ(drv.host().FailReports()[0].data, 0x4444);
    std::array<u32, 4> p{};
    drv.mgr()->BlockNumTranslate(63, p.data());
    EXPECT_EQ(p, (std::array<u32, 4>{63, 63, 63, 63}));
    drv.mgr()->BlockNumTranslate(62, p.data());
    EXPECT_EQ(p, (std::array<u32, 4>{62, 60, 62, 62}));
    drv.mgr()->BlockNumTranslate(61, p.data());
    EXPECT_EQ(p, (std::array<u32, 4>{61, PartitionMap::NO_BLOCK, 61, 61}));
  }
  {
    schemetest::SchemeDriver drv(0x121, Small());
    SetPartitions(drv.host(), {{1, 9, 8}, {63, 63, 1}});
    drv.SetUp();
    drv.PowerUp();
    EXPECT_TRUE(Logged(drv.host(), "Too many bad (0) blocks in partition 1 on DUT4"));
    u8 failed = 0;
    for (const sim::FailReport& f : drv.host().FailReports()) failed |= f.dut_mask;
    EXPECT_EQ(failed, 0xF);
  }
}

// A table partition below the device's top: the tables take its two highest good blocks and its
// own blocks follow them down.
TEST(GmpfMap, TablePartitionBelowTheTop) {
  schemetest::SchemeDriver drv(0x121, Small());
  SetPartitions(drv.host(), {{1, 9, 8}, {50, 60, 2}});
  drv.SetBadBlocks(2, {59});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  EXPECT_TRUE(drv.host().FailReports().empty());
  std::vector<u32> selected;
  for (u32 b = 50; b < 64; ++b)
    if (drv.host().Committed(BLKFLAG_PROGRAM, b)) selected.push_back(b);
  EXPECT_EQ(selected, (std::vector<u32>{59, 60}));
  auto phys = [&](u32 l) {
    std::array<u32, 4> p{};
    drv.mgr()->BlockNumTranslate(l, p.data());
    return p;
  };
  EXPECT_EQ(phys(63), (std::array<u32, 4>{60, 60, 60, 60}));
  EXPECT_EQ(phys(62), (std::array<u32, 4>{59, 59, 58, 59}));
  EXPECT_EQ(phys(60), (std::array<u32, 4>{58, 58, 57, 58}));
  EXPECT_EQ(phys(59), (std::array<u32, 4>{57, 57, 56, 57}));
}

TEST(GmpfMap, BannerAndMarkTable) {
  schemetest::SchemeDriver drv(0x123, Small(512));
  SetPartitions(drv.host(), {{1, 9, 8}, {56, 63, 2}});
  drv.host().SetValue("Special BB Mark Valid", 1);
  drv.host().SetValue("Bad Block Marker Offset", 3);
  drv.SetUp();
  const std::string banner = drv.host().EventLog().at(1);
  EXPECT_EQ(banner.rfind("BBMgr_GMPF_MPC8313_ECC_BBT was built on ", 0), 0u) << banner;
  EXPECT_NE(banner.find("    Bbt-P?:0 dbg:1"), std::string::npos) << banner;
  ASSERT_TRUE(drv.mgr()->HasSpecialBBmark());
  const u16* t = drv.mgr()->GetSpecialBBmark();
  for (u32 i = 0; i < 63; ++i) EXPECT_EQ(t[i], (i == 5 || i == 3) ? 3 : 0) << i;
  EXPECT_EQ(t[63], 15);
  EXPECT_EQ(drv.mgr()->BB_QueryStyle(), BBMARK_TABLE);
  EXPECT_EQ(drv.mgr()->NumBlocksProgGet(), 64u);
}

}  // namespace
