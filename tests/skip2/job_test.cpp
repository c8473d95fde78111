// The schemes' own bad-block marks in a job on the simulated programmer: the power-up scan of
// the algorithm with the mark tables of 0x96, 0x92 and 0x8C and the page checks of 0x122.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "tests/job/job_fixture.h"

namespace {

using jobtest::Job;
using jobtest::SparePage;

// A page of this build's device, erased but for the given bytes.
std::vector<u8> PageWith(std::initializer_list<std::pair<u32, u8>> bytes) {
  std::vector<u8> page(kDevPageBytes, 0xFF);
  for (auto [at, v] : bytes) page.at(at) = v;
  return page;
}

// The CPU-driven FPGA: the scan's paths per FPGA are the algorithm's business, the marks are the
// schemes'.
class Skip2Job : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::DebugTake();
    config = jobtest::Config(jobtest::kVariants[0]);
  }
  sim::ProgrammerConfig config;
};

TEST_F(Skip2Job, Mtk8636PageChecksReadTheMarkerInTheMainArea) {
  config.sockets[0].bad_blocks = {20};  // spare byte 0: not this scheme's mark
  config.sockets[1].contents = {{7, 1, PageWith({{1025, 0x00}})}};  // page 1, second byte
  config.sockets[2].contents = {{9, 0, PageWith({{1024, 0xF0}})}};  // not 0x00: good
  config.sockets[3].contents = {{11, 0, PageWith({{1024, 0x00}})},
                                {12, 2, PageWith({{1024, 0x00}})}};  // page 2 is not checked
  for (u32 detection : {1u, 0u}) {
    SCOPED_TRACE(detection);
    Job job(config);
    ASSERT_TRUE(job.ok());
    job.host().SetValue("Bad block handling type", 0x122);
    job.host().SetValue("bad block detection", detection);
    job.Initialize();
    job.PowerUp();
    if (detection == 1) {
      EXPECT_TRUE(job.Bad(0).empty());
      EXPECT_EQ(job.Bad(1), std::set<u32>({7}));
      EXPECT_TRUE(job.Bad(2).empty());
      EXPECT_EQ(job.Bad(3), std::set<u32>({11}));
      EXPECT_TRUE(job.Logged("Skt3 bad blocks= < 1> 7,")) << job.Log();
    } else {
      // without detection the algorithm reads its own mark
      EXPECT_EQ(job.Bad(0), std::set<u32>({20}));
      EXPECT_TRUE(job.Bad(1).empty());
      EXPECT_TRUE(job.Bad(3).empty());
    }
    EXPECT_TRUE(job.host().FailReports().empty());
    job.PowerDown();
    EXPECT_FALSE(job.LoggedPrefix("Inconsistent Bad Block Info"));
  }
}

TEST_F(Skip2Job, TheSchemesMarkTablesDecideWhichBlocksAreBad) {
  struct Case {
    u32 id;
    std::vector<std::pair<const char*, u32>> params;
    // DUT 2's devices: blocks with these spare bytes, and factory-marked blocks (spare byte 0)
    std::vector<std::pair<u32, std::vector<u8>>> spares;
    std::vector<u32> factory;
    std::set<u32> bad;
  };
  const Case cases[] = {
      // spare byte 5, any bit
      {0x96,
       {},
       {{30, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}}, {32, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}}},
       {31},
       {30, 32}},
      // spare bytes 0, 1 and 5 all marked
      {0x92,
       {},
       {{40, {0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00}},
        {41, {0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}},
        {43, {0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0x00}}},
       {42},
       {40}},
      // the job's mark: spare byte 5; without a style the algorithm's own mark
      {0x8C,
       {{"BBM RB: BB Mark Style", 3}, {"BBM RB: BB Mark Location", 5}},
       {{50, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}}},
       {51},
       {50}},
      {0x8C, {}, {{50, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}}}, {51}, {51}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "scheme 0x" << std::hex << c.id << ", " << c.params.size() << " parameters");
    sim::ProgrammerConfig cfg = config;
    for (const auto& [block, spare] : c.spares)
      cfg.sockets[2].contents.push_back({block, 0, SparePage(spare)});
    cfg.sockets[2].bad_blocks = c.factory;
    Job job(cfg);
    ASSERT_TRUE(job.ok());
    job.host().SetValue("Bad block handling type", c.id);
    for (auto [name, value] : c.params) job.host().SetValue(name, value);
    job.Initialize();
    job.PowerUp();
    EXPECT_EQ(job.Bad(2), c.bad);
    EXPECT_TRUE(job.host().FailReports().empty());
    job.PowerDown();
  }
}

TEST_F(Skip2Job, EmpFailsASocketWhoseIfbsBlockCarriesTheMark) {
  config.sockets[3].contents = {{1, 0, SparePage({0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00})}};
  Job job(config);
  ASSERT_TRUE(job.ok());
  job.host().SetValue("Bad block handling type", 0x92);
  job.Initialize();
  job.PowerUp();
  EXPECT_EQ(job.Bad(3), std::set<u32>({1}));
  EXPECT_TRUE(job.Logged("\tIFBS block of DUT4\tis bad\n"));
  const auto fails = job.FailsOf(3);
  ASSERT_EQ(fails.size(), 1u);
  EXPECT_EQ(fails[0].op, AlgorithmTypes::READ);
  EXPECT_EQ(fails[0].dut_mask, 0x8);
  EXPECT_TRUE(job.FailsOf(0).empty());
  job.PowerDown();
}

}  // namespace
