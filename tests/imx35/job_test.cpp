// 0xDC in whole jobs on the simulated programmer: a program job writes each device's main and
// mirror table (its own bad blocks, the controller's ECC in every sector) with the main table
// block programmed ahead of the main run; a second job on the same devices takes the bad blocks
// from those tables instead of the marks.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "Imx35Support.h"
#include "schemes/table_ecc/BBMgr_GMPF_NFC_IMX35_BBT.h"
#include "table/TableJob.h"

namespace {

using tabletest::TableJob;

// Partition 1: blocks 0-7 with 6 data blocks; partition 2: blocks 1016-1023, the table partition.
void SetJob(sim::Host& host) {
  host.SetValue("Bad block handling type", imx35test::kScheme);
  tabletest::SetPartitions(host, {{0, 7, 6}, {1016, 1023, 2}});
}

const std::array<std::vector<u32>, 4> kBad = {{{3, 700}, {5, 1023}, {}, {2, 1022}}};
// Main and mirror block per DUT: the two highest good blocks of the table partition.
const std::array<std::array<u32, 2>, 4> kTableBlocks = {{{1023, 1022}, {1022, 1021},
                                                          {1023, 1022}, {1023, 1021}}};

// The image ends below the main table block: its other pages stay erased.
void ProgramAndVerify(TableJob& job) {
  ASSERT_EQ(job.Run(0, 8, true), ALG_RESULT_OK);
  ASSERT_EQ(job.Run(1016, 7, true), ALG_RESULT_OK);
  ASSERT_EQ(job.Run(0, 8, false), ALG_RESULT_OK);
  ASSERT_EQ(job.Run(1016, 7, false), ALG_RESULT_OK);
}

// The table page as the device holds it: on a 16-bit bus the byte pairs swapped after the ECC.
std::vector<u8> DeviceTable(const std::vector<u32>& bad, bool main, bool x16) {
  std::vector<u8> page = imx35test::ExpectedTable(bad, main);
  if (x16) tabletest::SwapPairs(page);
  return page;
}

struct Bus {
  const char* name;
  u32 width;
  u16 fpga;  // 0: the simulator's default (accelerated)
};

class Imx35Job : public ::testing::TestWithParam<Bus> {};

TEST_P(Imx35Job, TablesWrittenByOneJobAreReadBackByTheNext) {
  const bool x16 = GetParam().width == 16;
  TableJob job(kBad, GetParam().width, kDevBlocks, GetParam().fpga);
  SetJob(job.host());
  job.Start();
  ProgramAndVerify(job);
  EXPECT_EQ(job.LogHas("Using Nandx16 TSOP FPGA"), GetParam().fpga == 0xF019);
  EXPECT_TRUE(job.host().FailReports().empty());
  EXPECT_TRUE(job.LogHas("PreProgram (BB-table) Block # 1023 "));
  EXPECT_TRUE(job.LogHas("Mapped socket: 3  BB/PP-table blocks to: 1022 "));
  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    const auto [main, mirror] = kTableBlocks[d];
    EXPECT_EQ(job.dev(d).Page(main, 0), DeviceTable(kBad[d], true, x16));
    EXPECT_EQ(job.dev(d).Page(mirror, 0), DeviceTable(kBad[d], false, x16));
    EXPECT_EQ(job.dev(d).Page(main, 1), std::vector<u8>(tabletest::kPageBytes, 0xFF));
    EXPECT_EQ(job.dev(d).Page(mirror, 1), tabletest::ImagePage(1022, 1));
    for (u32 p = 0; p < tabletest::kPages; ++p) EXPECT_LE(job.dev(d).ProgramCount(main, p), 1u);
    // Partition 1 holds its data on the good blocks.
    u32 phys = 0;
    for (u32 l = 0; l < 6; ++l, ++phys) {
      while (std::count(kBad[d].begin(), kBad[d].end(), phys) != 0) ++phys;
      EXPECT_EQ(job.dev(d).Page(phys, 0), tabletest::ImagePage(l, 0)) << l;
    }
  }
  job.End();
  EXPECT_FALSE(job.LogHas("Inconsistent Bad Block Info"));

  // Detection 1 has no fallback to the marks: every socket would fail without its table.
  job.host().ClearEventLog();
  job.host().SetValue("bad block detection", 1);
  job.Start();
  EXPECT_TRUE(job.host().FailReports().empty());
  EXPECT_FALSE(job.LogHas("As error met"));
  for (u32 d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    std::vector<u32> listed;
    for (u32 i = 0; i < job.mgr()->m_bad_blk_cnt[d]; ++i)
      listed.push_back(job.mgr()->m_bad_blk_table[d][i].dwBadBlk);
    EXPECT_EQ(listed, kBad[d]);
    EXPECT_TRUE(job.LogHas("BB-Signature found in device: " + std::to_string(4 - d) +
                           "  block: " + std::to_string(kTableBlocks[d][0])));
  }
  // The rescan at power-down reads the same tables.
  job.End();
  EXPECT_FALSE(job.LogHas("Inconsistent Bad Block Info"));
  EXPECT_TRUE(job.host().FailReports().empty());
}

// A new device set in the same job is judged by its own tables: a device whose table was erased
// meanwhile is a fresh device among reprogrammed ones and fails, with no bad block taken from
// the earlier devices' tables.
TEST(Imx35JobPowerCycles, FreshDeviceOfTheNextDeviceSetFails) {
  TableJob job(kBad);
  SetJob(job.host());
  job.Start();
  ProgramAndVerify(job);
  job.End();

  job.host().SetValue("bad block detection", 1);
  job.Start();
  ASSERT_TRUE(job.host().FailReports().empty());
  job.nand().PowerDown();
  ASSERT_TRUE(job.host().FailReports().empty());
  job.dev(0).EraseContents(kTableBlocks[0][0]);
  job.host().ClearEventLog();
  job.nand().PowerUp();
  const auto& fails = job.host().FailReports();
  ASSERT_EQ(fails.size(), 1u);
  EXPECT_EQ(fails[0].dut_mask, 0x1);
  EXPECT_EQ(fails[0].op, AlgorithmTypes::READ);
  EXPECT_EQ(fails[0].address, 0x4242u);
  EXPECT_TRUE(job.LogHas("Fresh and Reprogram devices are mixed 3"));
}

INSTANTIATE_TEST_SUITE_P(Bus, Imx35Job,
                         ::testing::Values(Bus{"x8", 8, 0}, Bus{"x16", 16, 0},
                                           Bus{"x16_TsopFpga", 16, 0xF019}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
