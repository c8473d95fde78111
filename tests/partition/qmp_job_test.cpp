// A QMP job on the simulated programmer: the module started and connected as the host does it,
// four devices of this build with their own factory bad blocks.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include "tests/job/job_fixture.h"
#include "tests/partition/PartitionJob.h"
#include "tests/support/DebugFixture.h"

namespace {

using parttest::Part;

std::array<u32, 4> Translate(jobtest::Job& job, u32 logical) {
  std::array<u32, 4> phys{};
  job.nand()->m_bb_mgr_p->BlockNumTranslate(logical, phys.data());
  return phys;
}

class QmpJobTest : public schemetest::DebugCleared {};

// Three partitions, per-socket bad blocks in different partitions: the scan finds each device's
// bad blocks, each socket's partitions absorb their own, and only the socket whose partition
// cannot hold its data fails.
TEST_F(QmpJobTest, ThreePartitionsOnFourSockets) {
  const std::vector<Part> parts = {{0, 299, 290}, {300, 599, 295}, {600, 1023, 418}};
  const std::vector<std::vector<u32>> bad = {
      {3, 4},                               // partition 1, reserve 10
      {310, 400, 590},                      // partition 2, reserve 5
      {700, 701, 702, 703, 704, 705, 706},  // partition 3, reserve 6: one too many
      {10, 350, 800},                       // one in each
  };
  sim::ProgrammerConfig config = jobtest::Config(jobtest::kVariants[0]);
  for (u32 d = 0; d < 4; ++d) config.sockets[d].bad_blocks = bad[d];
  jobtest::Job job(config);
  ASSERT_TRUE(job.ok());
  job.host().SetValue("Bad block handling type", 0x1A);
  parttest::SetPartitions(job.host(), parts);
  job.Initialize();
  EXPECT_TRUE(job.Logged("Bad blocking scheme = Qualcomm Multiple Partition style"));
  // The blocks without data left the program selection.
  for (u32 b : {290u, 299u, 595u, 1018u, 1023u})
    EXPECT_FALSE(job.host().Committed(BLKFLAG_PROGRAM, b)) << b;
  for (u32 b : {0u, 289u, 300u, 594u, 600u, 1017u})
    EXPECT_TRUE(job.host().Committed(BLKFLAG_PROGRAM, b)) << b;

  job.PowerUp();
  for (u32 d = 0; d < 4; ++d)
    EXPECT_EQ(job.Bad(static_cast<int>(d)), std::set<u32>(bad[d].begin(), bad[d].end()));
  EXPECT_TRUE(job.FailsOf(0).empty());
  EXPECT_TRUE(job.FailsOf(1).empty());
  EXPECT_TRUE(job.FailsOf(3).empty());
  ASSERT_EQ(job.FailsOf(2).size(), 1u);
  EXPECT_EQ(job.FailsOf(2)[0].op, AlgorithmTypes::READ);
  EXPECT_TRUE(job.Logged("Not enough blocks in partition 2 on SKT 2 \n"));

  for (u32 d = 0; d < 4; ++d) {
    if (d == 2) continue;
    SCOPED_TRACE("DUT " + std::to_string(d));
    std::set<u32> used;
    for (const Part& p : parts) {
      for (u32 l = p.start; l < p.start + p.length; ++l) {
        const u32 phys = Translate(job, l)[d];
        EXPECT_GE(phys, p.start) << l;
        EXPECT_LE(phys, p.end) << l;
        EXPECT_EQ(job.Bad(static_cast<int>(d)).count(phys), 0u) << l;
        EXPECT_TRUE(used.insert(phys).second) << "block " << phys << " given twice";
      }
    }
  }
  job.PowerDown();
}

// The scan compares the spare bytes the scheme's mark table names: with the job's second mark
// position a block is bad only when both positions are marked.
TEST_F(QmpJobTest, TheScanUsesTheSchemesMarkTable) {
  struct Case {
    const char* what;
    u32 valid;
    std::set<u32> found;
  };
  const Case cases[] = {
      {"first spare byte only", 0, {50, 51}},
      {"first and sixth spare byte", 1, {50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim::ProgrammerConfig config = jobtest::Config(jobtest::kVariants[0]);
    config.sockets[1].contents = {
        {50, 0, jobtest::SparePage({0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00})},
        {51, 0, jobtest::SparePage({0x00})},
    };
    jobtest::Job job(config);
    ASSERT_TRUE(job.ok());
    job.host().SetValue("Bad block handling type", 0x1A);
    job.host().SetValue("Special BB Mark Valid", c.valid);
    job.host().SetValue("Bad Block Marker Offset", 5);
    parttest::SetPartitions(job.host(), {{0, 1023, 1000}});
    job.Initialize();
    job.PowerUp();
    EXPECT_EQ(job.Bad(1), c.found);
    EXPECT_TRUE(job.Bad(0).empty());
    job.PowerDown();
  }
}

}  // namespace
