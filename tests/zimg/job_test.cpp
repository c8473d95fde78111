// 0x4B in whole jobs on the simulated programmer, four sockets with their own bad blocks (one
// with the top block bad, one the top two): the first Program call writes each device's main and
// mirror table on its highest good blocks among the last four, and the main run the block heads
// of the two head areas; a second job with "bad block detection" 2 takes every socket's bad blocks
// from its tables, and a socket whose device carries none fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "ZimgSupport.h"
#include "table/TableJob.h"

namespace {

using tabletest::TableJob;

// Partition 1: blocks 0-9 (6 data blocks); 2: 10-19 (8); 3: 20-29 (8). Head areas 10-12, 20-22,
// each naming the five logical blocks behind it.
void SetJob(sim::Host& host) {
  host.SetValue("Bad block handling type", zimgtest::kScheme);
  tabletest::SetPartitions(host, {{0, 9, 6}, {10, 19, 8}, {20, 29, 8}});
  host.SetValue("ZIMG: SwVersion", 0x0102);
  host.SetValue("ZIMG: TotalBlocks", 5);
  // The ST code stands on the factory mark byte (spare 0) of the pages the scheme generates.
  host.SetValue("Check BB Marker In DataFile", 0);
}

const std::array<std::vector<u32>, 4> kBad = {{{1023}, {1022, 1023}, {}, {11, 500}}};
const std::array<std::array<u32, 2>, 4> kTableBlocks = {
    {{1022, 1021}, {1021, 1020}, {1023, 1022}, {1023, 1022}}};

// Physical block of logical block l on a DUT (the skip walk inside l's partition).
u32 Phys(const std::vector<u32>& bad, u32 l) {
  const u32 start = l < 10 ? 0 : l < 20 ? 10 : 20;
  u32 p = start;
  for (u32 k = start; k <= l; ++k, ++p)
    while (std::count(bad.begin(), bad.end(), p) != 0) ++p;
  return p - 1;
}

std::vector<u32> Listed(TableJob& job, u32 d) {
  std::vector<u32> listed;
  for (u32 i = 0; i < job.mgr()->m_bad_blk_cnt[d]; ++i)
    listed.push_back(job.mgr()->m_bad_blk_table[d][i].dwBadBlk);
  return listed;
}

class BbmZimgJob : public ::testing::TestWithParam<u32> {};

TEST_P(BbmZimgJob, TablesAndHeadsWrittenByOneJobAreReadBackByTheNext) {
  TableJob job(kBad, GetParam());
  SetJob(job.host());
  job.Start();
  ASSERT_EQ(job.Run(0, 30, true), ALG_RESULT_OK);
  ASSERT_EQ(job.Run(0, 30, false), ALG_RESULT_OK);
  // A window over the table blocks: they were programmed first and are not programmed again.
  ASSERT_EQ(job.Run(1016, 8, true), ALG_RESULT_OK);
  ASSERT_EQ(job.Run(1016, 8, false), ALG_RESULT_OK);
  EXPECT_TRUE(job.host().FailReports().empty());
  EXPECT_TRUE(job.LogHas("BBMgr_BBM_ZIMG- PreProgram (BB-table) Block # 1023 "));
  EXPECT_TRUE(job.LogHas("BBMgr_BBM_ZIMG- PreProgram (BB-table) Block # 1022 "));
  const std::vector<u8> erased(tabletest::kPageBytes, 0xFF);
  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    const auto [main, mirror] = kTableBlocks[d];
    EXPECT_EQ(job.dev(d).Page(main, 0), zimgtest::ExpectedTable(kBad[d], true));
    EXPECT_EQ(job.dev(d).Page(mirror, 0), zimgtest::ExpectedTable(kBad[d], false));
    EXPECT_EQ(job.dev(d).Page(main, 1), erased);
    for (u32 b : {main, mirror})
      for (u32 p = 0; p < tabletest::kPages; ++p) EXPECT_LE(job.dev(d).ProgramCount(b, p), 1u);
    // The heads: the software version, the distances of logical S + 3 .. S + 7 from S's block.
    for (u32 s : {10u, 20u}) {
      std::vector<u32> words = {0x0102};
      for (u32 j = 0; j < 5; ++j) words.push_back(Phys(kBad[d], s + 3 + j) - Phys(kBad[d], s));
      const u32 crc = zimgtest::HeadCrc(words);
      for (u32 k = 0; k < 3; ++k)
        for (u32 p : {0u, 1u, 63u})
          EXPECT_EQ(job.dev(d).Page(Phys(kBad[d], s + k), p),
                    zimgtest::ExpectedHeadPage(words, crc, p))
              << "head block " << s + k << " page " << p;
    }
    // Image blocks elsewhere.
    for (u32 l : {0u, 5u, 13u, 17u, 27u})
      EXPECT_EQ(job.dev(d).Page(Phys(kBad[d], l), 0), tabletest::ImagePage(l, 0)) << l;
  }
  job.End();

  job.host().ClearEventLog();
  job.host().SetValue("bad block detection", 2);
  job.Start();
  EXPECT_TRUE(job.host().FailReports().empty());
  EXPECT_FALSE(job.LogHas("As error met"));
  for (u32 d = 0; d < 4; ++d) EXPECT_EQ(Listed(job, d), kBad[d]) << "DUT " << d;
  job.End();
  EXPECT_TRUE(job.host().FailReports().empty());

  // An erased device among reprogrammed ones.
  for (u32 b : kTableBlocks[2]) job.dev(2).EraseContents(b);
  job.host().ClearEventLog();
  job.Start();
  const auto& fails = job.host().FailReports();
  ASSERT_EQ(fails.size(), 1u);
  EXPECT_EQ(fails[0].dut_mask, 0x4);
  EXPECT_EQ(fails[0].op, AlgorithmTypes::READ);
  EXPECT_EQ(fails[0].address, 0x4242u);
  EXPECT_TRUE(job.LogHas("Fresh and Reprogram devices are mixed"));
  for (u32 d : {0u, 1u, 3u}) EXPECT_EQ(Listed(job, d), kBad[d]) << "DUT " << d;
}

INSTANTIATE_TEST_SUITE_P(Bus, BbmZimgJob, ::testing::Values(8u, 16u),
                         [](const auto& info) { return "x" + std::to_string(info.param); });

}  // namespace
