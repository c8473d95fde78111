// 0xEA in whole jobs on the simulated programmer, four sockets with their own bad blocks: a
// program job writes each device's main and mirror table on the top good blocks of the table
// partition; a second job with "bad block detection" 2 takes every socket's bad blocks from its
// tables, and a socket whose device carries none fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "MeccSupport.h"
#include "table/TableJob.h"

namespace {

using tabletest::TableJob;

// Partition 1: blocks 0-7 with 6 data blocks; partition 2: blocks 1016-1023, the table partition.
void SetJob(sim::Host& host) {
  host.SetValue("Bad block handling type", mecctest::kScheme);
  tabletest::SetPartitions(host, {{0, 7, 6}, {1016, 1023, 2}});
}

const std::array<std::vector<u32>, 4> kBad = {{{3, 700}, {5, 1023}, {}, {2, 1021, 1022}}};
// Main and mirror block per DUT: the two highest good blocks of the table partition.
const std::array<std::array<u32, 2>, 4> kTableBlocks = {
    {{1023, 1022}, {1022, 1021}, {1023, 1022}, {1023, 1020}}};

std::vector<u32> Listed(TableJob& job, u32 d) {
  std::vector<u32> listed;
  for (u32 i = 0; i < job.mgr()->m_bad_blk_cnt[d]; ++i)
    listed.push_back(job.mgr()->m_bad_blk_table[d][i].dwBadBlk);
  return listed;
}

class MpfMeccJob : public ::testing::TestWithParam<u32> {};

TEST_P(MpfMeccJob, TablesWrittenByOneJobAreReadBackByTheNext) {
  const bool x16 = GetParam() == 16;
  TableJob job(kBad, GetParam());
  SetJob(job.host());
  job.Start();
  ASSERT_EQ(job.Run(0, 8, true), ALG_RESULT_OK);
  ASSERT_EQ(job.Run(1016, 8, true), ALG_RESULT_OK);
  ASSERT_EQ(job.Run(0, 8, false), ALG_RESULT_OK);
  ASSERT_EQ(job.Run(1016, 8, false), ALG_RESULT_OK);
  EXPECT_TRUE(job.host().FailReports().empty());
  EXPECT_TRUE(job.LogHas("Mapped socket: 3  BB/PP-table blocks to: 1022 "));
  EXPECT_TRUE(job.LogHas("SKT:1, Blocks mapped 1022 --> 1020"));
  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    const auto [main, mirror] = kTableBlocks[d];
    EXPECT_EQ(job.dev(d).Page(main, 0), mecctest::ExpectedTable(kBad[d], true, x16));
    EXPECT_EQ(job.dev(d).Page(mirror, 0), mecctest::ExpectedTable(kBad[d], false, x16));
    EXPECT_EQ(job.dev(d).Page(main, 1), tabletest::ImagePage(1023, 1));
    EXPECT_EQ(job.dev(d).Page(mirror, 1), tabletest::ImagePage(1022, 1));
    for (u32 p = 0; p < tabletest::kPages; ++p) {
      EXPECT_LE(job.dev(d).ProgramCount(main, p), 1u);
      EXPECT_LE(job.dev(d).ProgramCount(mirror, p), 1u);
    }
    u32 phys = 0;
    for (u32 l = 0; l < 6; ++l, ++phys) {
      while (std::count(kBad[d].begin(), kBad[d].end(), phys) != 0) ++phys;
      EXPECT_EQ(job.dev(d).Page(phys, 0), tabletest::ImagePage(l, 0)) << l;
    }
  }
  job.End();
  EXPECT_FALSE(job.LogHas("Inconsistent Bad Block Info"));

  job.host().ClearEventLog();
  job.host().SetValue("bad block detection", 2);
  job.Start();
  EXPECT_TRUE(job.host().FailReports().empty());
  EXPECT_FALSE(job.LogHas("As error met"));
  for (u32 d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    EXPECT_EQ(Listed(job, d), kBad[d]);
    EXPECT_TRUE(job.LogHas("BB-Signature found in device: " + std::to_string(4 - d) +
                           "  block: " + std::to_string(kTableBlocks[d][0])));
  }
  job.End();
  EXPECT_TRUE(job.host().FailReports().empty());

  // A fresh device among reprogrammed ones.
  job.dev(2).EraseContents(kTableBlocks[2][0]);
  job.host().ClearEventLog();
  job.Start();
  const auto& fails = job.host().FailReports();
  ASSERT_EQ(fails.size(), 1u);
  EXPECT_EQ(fails[0].dut_mask, 0x4);
  EXPECT_EQ(fails[0].op, AlgorithmTypes::READ);
  EXPECT_EQ(fails[0].address, 0x4242u);
  EXPECT_TRUE(job.LogHas("Fresh and Reprogram devices are mixed 3"));
  for (u32 d : {0u, 1u, 3u}) EXPECT_EQ(Listed(job, d), kBad[d]) << "DUT " << d;
}

INSTANTIATE_TEST_SUITE_P(Bus, MpfMeccJob, ::testing::Values(8u, 16u),
                         [](const auto& info) { return "x" + std::to_string(info.param); });

}  // namespace
