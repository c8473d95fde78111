// A whole QMP job on the simulated programmer: set-up, power-up, program and verify on four
// sockets whose devices carry their own factory bad blocks.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include "tests/ops/OpsJob.h"
#include "tests/partition/PartitionJob.h"

namespace {

using parttest::Part;

// Three partitions in the first 36 blocks of the image: each socket has bad blocks in a
// different partition. Each socket's partitions hold their own data and absorb their own bad
// blocks; only DUT 2, one block short in partition 3, fails, and the host switches it off.
TEST(QmpProgram, EachSocketsPartitionsHoldTheirOwnData) {
  const std::vector<Part> parts = {{0, 11, 9}, {12, 23, 10}, {24, 35, 10}};
  opstest::JobConfig jc;
  jc.range_blocks = 36;
  jc.scheme = 0x1A;
  jc.bad_blocks = {{{3, 4}, {13, 20}, {25, 26, 27}, {5, 14, 30}}};
  opstest::Job job(jc);
  parttest::SetPartitions(job.host(), parts);
  job.Start();
  ASSERT_EQ(job.host().FailReports().size(), 1u);
  const sim::FailReport fail = job.host().FailReports()[0];
  EXPECT_EQ(fail.op, AlgorithmTypes::READ);
  EXPECT_EQ(fail.dut_mask, 0x4);
  EXPECT_TRUE(job.LogHas("Not enough blocks in partition 2 on SKT 2 \n"));
  job.host().SocketStateSet(4, 2);  // the host takes the failed socket out

  ASSERT_EQ(job.ProgramAll(), ALG_RESULT_OK);
  ASSERT_EQ(job.VerifyAll(), ALG_RESULT_OK);
  EXPECT_EQ(job.host().FailReports().size(), 1u);

  BadBlockMgr* mgr = job.nand().m_bb_mgr_p;
  for (int d : {0, 1, 3}) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    std::set<u32> holding;
    for (const Part& p : parts) {
      for (u32 l = p.start; l < p.start + p.length; ++l) {
        std::array<u32, 4> phys{};
        mgr->BlockNumTranslate(l, phys.data());
        const u32 b = phys[static_cast<size_t>(d)];
        ASSERT_GE(b, p.start) << l;
        ASSERT_LE(b, p.end) << l;
        ASSERT_FALSE(job.IsBad(d, b)) << l;
        holding.insert(b);
        for (u32 pg = 0; pg < opstest::kPages; ++pg)
          ASSERT_EQ(job.dev(d).Page(b, pg), opstest::ImagePage(l, pg)) << l << " page " << pg;
      }
    }
    // Reserve blocks, gaps and everything behind the partitions stay erased; bad blocks as they
    // were.
    for (u32 b = 0; b < 64; ++b) {
      if (holding.count(b) != 0 || job.IsBad(d, b)) continue;
      for (u32 pg = 0; pg < opstest::kPages; ++pg)
        ASSERT_EQ(job.dev(d).ProgramCount(b, pg), 0u) << "block " << b << " page " << pg;
    }
    job.ExpectBadBlocksUntouched(d);
  }
  // Nothing reached the failed socket.
  for (u32 b = 0; b < 64; ++b)
    if (!job.IsBad(2, b)) {
      EXPECT_EQ(job.dev(2).ProgramCount(b, 0), 0u) << b;
    }
}

}  // namespace
