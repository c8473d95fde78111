// The power-up scan's styles: mark pages and mark values of the default scan, special-mark
// tables, and a scheme's own page checks and on-flash table.
#include <gtest/gtest.h>

#include <array>

#include "tests/job/job_fixture.h"

namespace jobtest {
namespace {

using Dev = AlgorithmTypes;

class ScanTest : public ::testing::TestWithParam<FpgaVariant> {
 protected:
  void SetUp() override {
    Reset();
    platform::DebugTake();
    config = Config(GetParam());
  }
  void TearDown() override { Reset(); }

  sim::ProgrammerConfig config;
};

// The scan logic below reads the same bus cycles on every FPGA; it runs on the CPU-driven one.
class ScanLogicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Reset();
    platform::DebugTake();
    config = Config(kVariants[0]);
  }
  void TearDown() override { Reset(); }

  sim::ProgrammerConfig config;
};

// ---- default scan ----

TEST_F(ScanLogicTest, MarkPagesFromTheDeviceFlags) {
  struct Case {
    u32 mark_bits;           // dev_flags bits 0x10, 0x20, 0x40, 0x2000
    u32 marked_page;         // the page of the device that carries the mark
    bool found;
  };
  const Case cases[] = {
      {0x40, 0, true},  {0x40, 1, false}, {0x0, 0, true},   {0x0, 1, true},  {0x0, 63, false},
      {0x10, 63, true}, {0x10, 0, false}, {0x20, 62, true}, {0x2000, 1, true},
      {0x2000 | 0x10, 63, true}, {0x2000 | 0x10, 62, false},
  };
  for (const Case& c : cases) {
    ParmsGuard guard;
    _parms.dev_flags = (_parms.dev_flags & ~0x2070u) | c.mark_bits;
    sim::ProgrammerConfig cfg = config;
    cfg.sockets[1].bad_blocks = {200};
    cfg.sockets[1].bad_block_mark_pages = {c.marked_page};
    Job job(cfg);
    ASSERT_TRUE(job.ok());
    job.Initialize();
    job.PowerUp();
    EXPECT_EQ(job.Bad(1).count(200) == 1, c.found)
        << "flags 0x" << std::hex << c.mark_bits << " page " << std::dec << c.marked_page;
    job.PowerDown();
  }
}

TEST_F(ScanLogicTest, MarkValueZeroMeansBad) {
  ParmsGuard guard;
  _parms.dev_flags |= 0x80;
  config.sockets[0].contents = {{10, 0, SparePage({0x00})}, {11, 0, SparePage({0x12})}};
  config.sockets[3].contents = {{10, 0, SparePage({0x7F})}};
  Job job(config);
  ASSERT_TRUE(job.ok());
  job.host().SetValue("bad block detection", 2);  // asks the scheme for its style: default
  job.Initialize();
  EXPECT_TRUE(job.Logged("value 0x00 of BB mark means bad block, otherwise good block"));
  job.PowerUp();
  EXPECT_EQ(job.Bad(0), std::set<u32>({10}));
  EXPECT_TRUE(job.Bad(3).empty());
  EXPECT_EQ(job.nand()->m_PrimaryBadBlockInfo_p[10], 0x1);
  job.PowerDown();
}

TEST_F(ScanLogicTest, MarkPositionAndItsMaskOnAnEightBitBus) {
  // mark in spare byte 5; the upper byte of the bus is never compared
  config.sockets[2].contents = {{33, 0, SparePage({0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE})},
                                {34, 0, SparePage({0x00})}};
  Job job(config);
  ASSERT_TRUE(job.ok());
  job.host().SetValue("BB: mark position", 5);
  job.Initialize();
  job.PowerUp();
  EXPECT_EQ(job.Bad(2), std::set<u32>({33}));
  job.PowerDown();
}

TEST_F(ScanLogicTest, SpecialMarkTables) {
  struct Case {
    std::vector<u16> table;
    std::vector<u32> bad_dut0;  // blocks found bad on DUT 0
  };
  // DUT 0: block 1 marked at spare byte 1, block 2 at bytes 1 and 4, block 3 at byte 4,
  // block 4 at byte 0 only
  const Case cases[] = {
      {{0, 3, 15}, {1, 2}},
      {{0, 3, 0, 0, 3, 15}, {2}},
      {{0, 4, 0, 0, 4, 15}, {1, 2, 3}},
      {{15}, {}},
      {{0, 0, 0, 15}, {}},
  };
  for (const Case& c : cases) {
    sim::ProgrammerConfig cfg = config;
    cfg.sockets[0].contents = {{1, 0, SparePage({0xFF, 0x00})},
                               {2, 0, SparePage({0xFF, 0x00, 0xFF, 0xFF, 0x00})},
                               {3, 0, SparePage({0xFF, 0xFF, 0xFF, 0xFF, 0x0F})},
                               {4, 0, SparePage({0x00})}};
    Job job(cfg);
    ASSERT_TRUE(job.ok());
    Reset();
    Config().special = c.table;
    job.host().SetValue("Bad block handling type", kRecorderId);
    job.Initialize();
    job.PowerUp();
    EXPECT_EQ(job.Bad(0), std::set<u32>(c.bad_dut0.begin(), c.bad_dut0.end()))
        << "table of " << c.table.size();
    for (int d = 1; d < 4; ++d) EXPECT_TRUE(job.Bad(d).empty());
    job.PowerDown();
  }
}

TEST_P(ScanTest, SpecialMarkFlagModeFindsTheFlagOnActiveSocketsOnly) {
  config.sockets[0].contents = {{6, 0, SparePage({0xFF, 0x5A})}};
  config.sockets[1].contents = {{6, 0, SparePage({0xFF, 0x5A})}, {7, 0, SparePage({0xFF, 0x00})}};
  config.sockets[2].id = {0xC2, 0x00};  // fails identification and is switched off
  config.sockets[2].contents = {{6, 0, SparePage({0xFF, 0x5A})}};
  Job job(config);
  ASSERT_TRUE(job.ok());
  Config().special = {0, 3, 15};
  job.host().SetValue("Bad block handling type", kRecorderId);
  job.host().SetValue("Bad Block Flag Type", 1);
  job.host().SetValue("Special BB flag", 0x5A);
  job.Initialize();
  job.PowerUp();
  EXPECT_EQ(job.Bad(0), std::set<u32>({6}));
  EXPECT_EQ(job.Bad(1), std::set<u32>({6}));
  EXPECT_TRUE(job.Bad(2).empty());
  EXPECT_TRUE(job.Bad(3).empty());
  job.PowerDown();
}

TEST_F(ScanLogicTest, SpecialMarkFlagModeNeedsTheFlag) {
  Job job(config);
  ASSERT_TRUE(job.ok());
  Config().special = {0, 3, 15};
  job.host().SetValue("Bad block handling type", kRecorderId);
  job.host().SetValue("Bad Block Flag Type", 1);
  job.Initialize();
  const HostError e = job.ExpectError([&] { job.PowerUp(); });
  EXPECT_EQ(e.Code(), 552u);
  EXPECT_EQ(e.Text(), "Cannot find Special BB mark");
  EXPECT_TRUE(job.host().ScanDone());
  // the power-down's rescan meets the same fault; the supplies still go off
  const HostError down = job.ExpectError([&] { job.PowerDown(); });
  EXPECT_EQ(down.Text(), "Cannot find Special BB mark");
  EXPECT_FALSE(job.host().Powered());
  EXPECT_EQ(job.host().Supply(0), 0);
  EXPECT_EQ(job.host().Supply(1), 0);
}

// ---- the scheme's page checks ----

TEST_P(ScanTest, PageCheckSchemeDecidesByItsOwnMark) {
  // factory marks (spare byte 0) on block 70 of DUT 0; the scheme's mark (byte 1) elsewhere
  config.sockets[0].bad_blocks = {70};
  config.sockets[0].contents = {{71, 0, SparePage({0xFF, 0x00})}};
  config.sockets[3].contents = {{500, 0, SparePage({0xFF, 0x01})}};
  Job job(config);
  ASSERT_TRUE(job.ok());
  job.host().SetValue("Bad block handling type", kPageCheckId);
  job.host().SetValue("bad block detection", 1);
  job.Initialize();
  EXPECT_TRUE(job.Logged("BBM Use BBMARK_PAGECHECK BB mark style"));
  EXPECT_TRUE(job.LoggedPrefix("WARNNING! Use BBM specified BB mark style, this should normally"));
  job.PowerUp();
  EXPECT_EQ(job.Bad(0), std::set<u32>({71}));
  EXPECT_EQ(job.Bad(3), std::set<u32>({500}));
  EXPECT_TRUE(job.Bad(1).empty());
  EXPECT_TRUE(job.host().FailReports().empty());
  EXPECT_TRUE(job.Logged("Skt4 bad blocks= < 1> 71,"));
  job.PowerDown();
  EXPECT_FALSE(job.LoggedPrefix("Inconsistent Bad Block Info"));
}

TEST_P(ScanTest, PageCheckFailureFallsBackOrFailsByDetectionLevel) {
  for (u32 detection : {1u, 2u}) {
    sim::ProgrammerConfig cfg = config;
    cfg.sockets[1].bad_blocks = {8};
    Job job(cfg);
    ASSERT_TRUE(job.ok());
    Reset();
    Config().check_fail_duts = 0x2;  // the check fails on DUT 1: the pass ends
    Config().info_answer = 0;
    job.host().SetValue("Bad block handling type", kPageCheckId);
    job.host().SetValue("bad block detection", detection);
    job.Initialize();
    if (detection == 1) {
      const HostError e = job.ExpectError([&] { job.PowerUp(); });
      EXPECT_EQ(e.Text(), "Unknown error calling BadBlockMemUpdate");
      EXPECT_TRUE(job.Logged("BB mark style As error met")) << job.Log();
      const auto& fails = job.host().FailReports();
      ASSERT_EQ(fails.size(), 1u);
      EXPECT_EQ(fails[0].op, Dev::BBCHECK);
      EXPECT_EQ(fails[0].dut_mask, 0xF);
      EXPECT_EQ(fails[0].address, 0u);
    } else {
      job.PowerUp();
      EXPECT_TRUE(job.Logged("Use BBMARK_DEFAULT BB mark style As error met")) << job.Log();
      EXPECT_EQ(job.Bad(1), std::set<u32>({8}));
      EXPECT_TRUE(job.host().FailReports().empty());
    }
    job.PowerDown();
  }
}

// ---- the scheme's on-flash table ----

std::vector<u8> TablePage(const std::vector<u16>& blocks) {
  std::vector<u8> page(kDevPageBytes, 0xFF);
  page[0] = kTableMagic0;
  page[1] = kTableMagic1;
  page[2] = static_cast<u8>(blocks.size());
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    page[3 + 2 * k] = static_cast<u8>(blocks[k] >> 8);
    page[4 + 2 * k] = static_cast<u8>(blocks[k]);
  }
  return page;
}

TEST_P(ScanTest, TableSchemeTakesTheBadBlocksFromItsTable) {
  config.sockets[0].bad_blocks = {17};  // factory marks the table does not list
  config.sockets[0].contents = {{1023, 0, TablePage({300, 301})}};
  config.sockets[1].contents = {{1023, 0, TablePage({})}};
  config.sockets[2].contents = {{1023, 0, TablePage({0x1FF})}};
  config.sockets[3].contents = {{1023, 0, TablePage({17, 999})}};
  Job job(config);
  ASSERT_TRUE(job.ok());
  job.host().SetValue("Bad block handling type", kTableId);
  job.host().SetValue("bad block detection", 1);
  job.Initialize();
  EXPECT_TRUE(job.Logged("BBM Use BBMARK_TABLE BB mark style"));
  job.PowerUp();
  EXPECT_EQ(job.Bad(0), std::set<u32>({300, 301}));
  EXPECT_TRUE(job.Bad(1).empty());
  EXPECT_EQ(job.Bad(2), std::set<u32>({0x1FF}));
  EXPECT_EQ(job.Bad(3), std::set<u32>({17, 999}));
  EXPECT_TRUE(job.host().FailReports().empty());
  job.PowerDown();
  EXPECT_FALSE(job.LoggedPrefix("Inconsistent Bad Block Info"));
  EXPECT_TRUE(job.host().FailReports().empty());
}

TEST_P(ScanTest, TableMissingOnASocketFallsBackToTheMarks) {
  config.sockets[0].contents = {{1023, 0, TablePage({300})}};
  config.sockets[1].bad_blocks = {60};  // no table on DUT 1
  config.sockets[2].contents = {{1023, 0, TablePage({})}};
  config.sockets[3].contents = {{1023, 0, TablePage({})}};
  Job job(config);
  ASSERT_TRUE(job.ok());
  job.host().SetValue("Bad block handling type", kTableId);
  job.host().SetValue("bad block detection", 3);
  job.Initialize();
  job.PowerUp();
  EXPECT_TRUE(job.Logged("Use BBMARK_DEFAULT BB mark style As error met"));
  EXPECT_EQ(job.Bad(1), std::set<u32>({60}));
  EXPECT_TRUE(job.Bad(0).empty());  // the marks: block 300 carries none
  job.PowerDown();
}

TEST_P(ScanTest, SafetyIdCheckCanBeClosed) {
  // the table pass reads the ID before each page, the page-check pass before each block;
  // closed, a device answering a wrong device ID is never caught by them
  config.sockets[1].id = {0xC2, 0x00};
  config.sockets[0].contents = {{1023, 0, TablePage({})}};
  config.sockets[1].contents = {{1023, 0, TablePage({5})}};
  config.sockets[2].contents = {{1023, 0, TablePage({})}};
  config.sockets[3].contents = {{1023, 0, TablePage({})}};
  Job job(config);
  ASSERT_TRUE(job.ok());
  job.host().SetValue("Bad block handling type", kTableId);
  job.host().SetValue("bad block detection", 1);
  job.host().SetValue("forcely close safety ID check", 1);
  job.Initialize();
  job.PowerUp();
  EXPECT_TRUE(job.host().FailReports().empty());
  EXPECT_EQ(job.Bad(1), std::set<u32>({5}));
  job.PowerDown();
}

// The scheme-driven passes on the CPU-driven and the state-machine FPGA.
INSTANTIATE_TEST_SUITE_P(Fpga, ScanTest, ::testing::Values(kVariants[0], kVariants[1]), VariantName);

}  // namespace
}  // namespace jobtest
