// 0xB8 in whole jobs on the simulated programmer: three partitions, the main and mirror tables
// of each device in page 0 of blocks 1023 and 1022 in the controller's sector order, a socket
// with a bad block among the last four failed; a second job with detection on finds the bad
// blocks by its page check.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "NfcBbtSupport.h"
#include "support/SkipWalk.h"

namespace {

using tabletest::TableJob;

constexpr u32 kScheme = 0xB8;
// Factory bad blocks reading 0x00 throughout; DUT 2's block 1021 lies among the last four.
const std::array<std::vector<u32>, 4> kBad = {{{3, 700}, {15, 950}, {1021}, {2, 5, 910}}};
// A block marked only by the spare byte 0 mark (page byte 2048): bad to the mark scan, good to
// the page check, which asks for bytes 512 and 517 too.
constexpr u32 kSpareMarkOnly = 500;

void SetJob(TableJob& job) {
  job.host().SetValue("Bad block handling type", kScheme);
  tabletest::SetPartitions(job.host(), {{0, 9, 6}, {10, 99, 40}, {900, 1019, 50}});
  job.SetImage(&tabletest::ImagePage);
}

TableJob::Contents ZeroPages() {
  TableJob::Contents c;
  const std::vector<u8> zeros(tabletest::kPageBytes, 0x00);
  for (u32 d = 0; d < 4; ++d)
    for (u32 b : kBad[d])
      for (u32 p : {0u, 1u}) c[d].push_back({b, p, zeros});
  return c;
}

std::array<std::vector<u32>, 4> FactoryBad() {
  auto bad = kBad;
  bad[3] = {2, 5, kSpareMarkOnly, 910};
  return bad;
}

TEST(B8Job, TablesInTheLastTwoBlocksAndPageCheckOnTheNextJob) {
  TableJob job(FactoryBad(), 8, kDevBlocks, 0, ZeroPages());
  SetJob(job);
  job.Start();
  const auto& fails = job.host().FailReports();
  ASSERT_EQ(fails.size(), 1u);
  EXPECT_EQ(fails[0].op, AlgorithmTypes::BBCHECK);
  EXPECT_EQ(fails[0].dut_mask, 0x4);
  EXPECT_EQ(fails[0].address, 0u);
  EXPECT_TRUE(job.LogHas("Device failed due to bad block in table area: skt:2 blkNum:1021"));
  ASSERT_EQ(job.Run(0, 100, true), ALG_RESULT_OK);
  ASSERT_EQ(job.Run(900, 124, true), ALG_RESULT_OK);
  ASSERT_EQ(job.Run(0, 100, false), ALG_RESULT_OK);
  ASSERT_EQ(job.Run(900, 124, false), ALG_RESULT_OK);
  EXPECT_EQ(fails.size(), 1u);

  const std::vector<u8> erased(tabletest::kPageBytes, 0xFF);
  for (u32 d : {0u, 1u, 3u}) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    std::vector<u32> listed = schemetest::ListedBadBlocks(job.mgr(), d);
    EXPECT_EQ(listed, FactoryBad()[d]);
    EXPECT_EQ(job.dev(d).Page(1023, 0), nfcbbt::SectorTable(listed, true));
    EXPECT_EQ(job.dev(d).Page(1022, 0), nfcbbt::SectorTable(listed, false));
    for (u32 p = 1; p < tabletest::kPages; ++p) {
      EXPECT_EQ(job.dev(d).Page(1023, p), erased) << p;
      EXPECT_EQ(job.dev(d).Page(1022, p), erased) << p;
    }
    // Each partition's data on its good blocks.
    for (auto [start, length] : {std::pair{0u, 6u}, {10u, 40u}, {900u, 50u}})
      for (u32 l = start; l < start + length; ++l)
        EXPECT_EQ(job.dev(d).Page(schemetest::SkipFrom(listed, start, l - start), 1),
                  tabletest::ImagePage(l, 1))
            << l;
  }
  job.End();

  job.host().ClearEventLog();
  job.host().SetValue("bad block detection", 1);
  job.Start();
  for (u32 d = 0; d < 4; ++d) EXPECT_EQ(schemetest::ListedBadBlocks(job.mgr(), d), kBad[d]) << d;
  ASSERT_EQ(job.host().FailReports().size(), 2u);
  EXPECT_EQ(job.host().FailReports()[1].op, AlgorithmTypes::BBCHECK);
  EXPECT_EQ(job.host().FailReports()[1].dut_mask, 0x4);
}

}  // namespace
