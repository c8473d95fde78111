// Jobs on the simulated programmer with the algorithm: set-up, the power-up scan and the
// manager feeding, power-down, for one scheme of each family.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "tests/job/job_fixture.h"

namespace {

using jobtest::Job;
using jobtest::SparePage;

// Gives the tests one common starting variant; they then put bad blocks or marked spare bytes into
// single sockets. Those changes go in before the Job is built, and the host's settings before
// Initialize, which sets the scheme up.
sim::ProgrammerConfig Config() { return jobtest::Config(jobtest::kVariants[1]); }

// Asks the job's own block manager where a logical block lies, one physical number per socket
// index.
std::array<u32, 4> Translate(Job& job, u32 logical) {
  std::array<u32, 4> phys{};
  job.nand()->m_bb_mgr_p->BlockNumTranslate(logical, phys.data());
  return phys;
}

// Spare bytes with 0x00 at the positions given.
std::vector<u8> Marked(std::initializer_list<u32> positions) {
  std::vector<u8> spare(64, 0xFF);
  for (u32 p : positions) spare[p] = 0x00;
  return SparePage(spare);
}

TEST(SkipJob, SpecialMarkTableDecidesTheScan) {
  sim::ProgrammerConfig config = Config();
  // With offset 10 a block is bad only when spare bytes 0, 5 and 10 are all marked. Block 200 has
  // all three; block 201 lacks byte 10 and block 300 has byte 0 alone, so both count as good.
  config.sockets[0].contents = {{200, 0, Marked({0, 5, 10})}};
  config.sockets[1].contents = {{201, 0, Marked({0, 5})}};
  config.sockets[2].bad_blocks = {300};  // the factory mark alone: byte 0
  Job job(config);
  ASSERT_TRUE(job.ok());
  job.host().SetValue("Bad block handling type", 0x3C);
  job.host().SetValue("Bad Block Marker Offset", 10);
  job.Initialize();
  EXPECT_TRUE(job.Logged("Bad blocking scheme = Skip with Specail Bad Block Mark"));
  job.PowerUp();
  EXPECT_EQ(job.Bad(0), std::set<u32>({200}));
  EXPECT_TRUE(job.Bad(1).empty());
  EXPECT_TRUE(job.Bad(2).empty());
  // Socket index 0 is printed as Skt4, index 1 as Skt3: the printed number is 4 minus the index.
  EXPECT_TRUE(job.Logged("Skt4 bad blocks= < 1> 200,"));
  EXPECT_TRUE(job.host().FailReports().empty());
  EXPECT_EQ(Translate(job, 200), (std::array<u32, 4>{201, 200, 200, 200}));
  job.PowerDown();
  EXPECT_TRUE(job.host().Errors().empty());
}

TEST(SkipJob, IgnoreBadBlocksFailsNoSocket) {
  sim::ProgrammerConfig config = Config();
  config.sockets[1].bad_blocks = {0, 7};
  Job job(config);
  ASSERT_TRUE(job.ok());
  job.host().SetValue("Bad block handling type", 0x111);
  job.Initialize();
  job.PowerUp();
  // The scan still records the bad blocks, block 0 included; they just bring no fail report and no
  // shift in the translation.
  EXPECT_EQ(job.Bad(1), std::set<u32>({0, 7}));
  EXPECT_TRUE(job.host().FailReports().empty());
  EXPECT_EQ(Translate(job, 7), (std::array<u32, 4>{7, 7, 7, 7}));
  job.PowerDown();
  EXPECT_TRUE(job.host().Errors().empty());
}

TEST(SkipJob, ZonedSkipImposesItsMarkOffset) {
  sim::ProgrammerConfig config = Config();
  std::vector<u8> spare(64, 0xFF);
  spare[53] = 0x00;
  config.sockets[0].contents = {{100, 0, SparePage(spare)}};
  config.sockets[3].bad_blocks = {5};  // marked in byte 0: not where this job looks
  Job job(config);
  ASSERT_TRUE(job.ok());
  job.host().SetValue("Bad block handling type", 0x15);
  job.host().SetValue("Bad Block Marker Offset", 1);
  job.Initialize();
  // The scheme's own offset 53 replaces the 1 set above, so block 5 on socket index 3, marked in
  // byte 0, passes as good.
  EXPECT_EQ(job.nand()->m_BadBlkmarkOffset, 53u);
  EXPECT_EQ(job.nand()->m_bb_mgr_p->NumBlocksProgGet(), 1001u);
  job.PowerUp();
  EXPECT_EQ(job.Bad(0), std::set<u32>({100}));
  EXPECT_TRUE(job.Bad(3).empty());
  EXPECT_EQ(Translate(job, 100)[0], 101u);
  // With 1001 blocks the last logical one is 1000; the bad block 100 moves it to 1001 on socket
  // index 0 alone.
  EXPECT_EQ(Translate(job, 1000), (std::array<u32, 4>{1001, 1000, 1000, 1000}));
  job.PowerDown();
}

TEST(SkipJob, RequiredGoodAreaFailsTheSocketAtTheScan) {
  for (int answer : {1, 0}) {
    SCOPED_TRACE(answer);
    sim::ProgrammerConfig config = Config();
    // Block 7 lies in the area that must be good and fails its socket; block 10 lies outside it
    // and is simply skipped, to 11.
    config.sockets[0].bad_blocks = {7};
    config.sockets[1].bad_blocks = {10};
    Job job(config);
    ASSERT_TRUE(job.ok());
    job.host().SetValue("Bad block handling type", 0x58);
    // Answer 1 lets the job go on after the fail report; 0 refuses it and turns the scan into an
    // error.
    job.host().SetFailReportAnswer(answer);
    job.Initialize();
    if (answer == 1) {
      job.PowerUp();
      const auto fails = job.FailsOf(0);
      ASSERT_EQ(fails.size(), 1u);
      EXPECT_EQ(fails[0].op, AlgorithmTypes::READ);
      EXPECT_EQ(fails[0].address, 0x7800u);
      EXPECT_TRUE(job.FailsOf(1).empty());
      EXPECT_TRUE(job.Logged("Skt3 bad blocks= < 1> 10,"));
      EXPECT_EQ(Translate(job, 10)[1], 11u);
      job.PowerDown();
    } else {
      // The host stops the job: the algorithm reports the refused bad block.
      const HostError e = job.ExpectError([&] { job.PowerUp(); });
      EXPECT_EQ(e.Code(), 553u);
      EXPECT_EQ(e.Text(), "Unknown error calling ReportBadBlock");
    }
  }
}

TEST(SkipJob, MlcSchemeOnASocketWithBlock0Bad) {
  sim::ProgrammerConfig config = Config();
  config.sockets[2].bad_blocks = {0};
  Job job(config);
  ASSERT_TRUE(job.ok());
  job.host().SetValue("Bad block handling type", 0x62);
  job.Initialize();
  job.PowerUp();
  EXPECT_TRUE(job.Logged("Block 0 is bad on Skt2"));
  EXPECT_EQ(job.FailsOf(2).size(), 1u);
  // The socket is reported as failed, yet its translation still steps over the bad block: logical
  // 0 becomes 1 there.
  EXPECT_EQ(Translate(job, 0), (std::array<u32, 4>{0, 0, 1, 0}));
  job.PowerDown();
}

}  // namespace
