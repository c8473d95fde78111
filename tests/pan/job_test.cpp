// "PAN No Map style" and "PAN No Map Config style" in whole jobs on the simulated programmer with
// this build's device (1024 blocks of 64 pages of 2048 + 64 bytes, x8): boot area 512 blocks,
// reserve 480 .. 511. Four sockets with their own bad blocks; a 12-block image.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <vector>

#include "tests/ops/OpsJob.h"

namespace {

constexpr u32 kPages = opstest::kPages;

const std::array<std::vector<u32>, 4> kBad = {
    {{3, 511}, {2, 7, 509, 510}, {}, {5, 9, 11, 480, 600}}};
// The k-th bad data block on the k-th good block counted down from 511.
const std::array<std::map<u32, u32>, 4> kReplaced = {
    {{{3, 510}}, {{2, 511}, {7, 508}}, {}, {{5, 511}, {9, 510}, {11, 509}}}};

void WholeJob(u32 scheme) {
  opstest::JobConfig jc;
  jc.scheme = scheme;
  jc.range_blocks = 12;
  jc.bad_blocks = kBad;
  opstest::Job job(jc);
  job.Start();
  ASSERT_TRUE(job.host().FailReports().empty());
  ASSERT_EQ(job.ProgramAll(), ALG_RESULT_OK);
  ASSERT_EQ(job.VerifyAll(), ALG_RESULT_OK);
  EXPECT_TRUE(job.host().FailReports().empty());

  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    std::vector<u32> used;
    for (u32 l = 0; l < 12; ++l) {
      auto it = kReplaced[d].find(l);
      const u32 at = it == kReplaced[d].end() ? l : it->second;
      used.push_back(at);
      for (u32 p = 0; p < kPages; p += 7)
        ASSERT_EQ(job.dev(d).Page(at, p), opstest::ImagePage(l, p)) << l << " page " << p;
    }
    job.ExpectBadBlocksUntouched(d);
    // Nothing else from the reserve on (bad blocks keep their marks, checked above).
    for (u32 b = 480; b < 1024; ++b) {
      if (job.IsBad(d, b) || std::find(used.begin(), used.end(), b) != used.end()) continue;
      ASSERT_EQ(job.dev(d).ProgramCount(b, 0), 0u) << b;
    }
  }
}

TEST(PanNoMapJob, NoMapOnFourSockets) { WholeJob(0x7F); }
TEST(PanNoMapJob, NoMapConfigOnFourSockets) { WholeJob(0xA9); }

}  // namespace
