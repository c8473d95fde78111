// 0xB7 in whole jobs on the simulated programmer. Its table pages are laid out for 4096 + 128-byte
// pages of 128 pages per block: on this build's device (2048 + 64 bytes, 64 pages) the job's
// set-up refuses the scheme before anything is programmed.
#include <gtest/gtest.h>

#include "tests/ops/OpsJob.h"
#include "tests/partition/SkipTableSupport.h"

namespace {

TEST(SkipPartitionTableJob, RefusedOnThisBuildsDevice) {
  opstest::JobConfig jc;
  jc.scheme = skiptabletest::kScheme;
  opstest::Job job(jc);
  try {
    job.Start();
    ADD_FAILURE() << "set-up accepted the scheme";
  } catch (const HostError& e) {
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.File(), "BBMgr_Skip_Partition_Table");
    EXPECT_EQ(e.Text(), "Skip in Partitions with Table needs 4096 + 128-byte pages and 128 pages per block.");
  }
}

}  // namespace
