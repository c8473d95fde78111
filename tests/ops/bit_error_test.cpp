// Verify with bit flips against the per-page, per-sector, per-block and per-chip limits.
#include "OpsJob.h"

namespace opstest {
namespace {

using AT = AlgorithmTypes;

// Flips n bits of a device page on every read, one bit per byte from byte `from` on.
void Flip(Job& job, int dut, u32 logical, u32 page, u32 n, u32 from = 100, u32 step = 1) {
  // Faults are keyed by physical block, so the logical number is first walked past the DUT's bad
  // blocks. With the default lists, logical 1 on DUT 3 is block 3, because 1 and 2 are bad there.
  const u32 b = job.Phys(dut, logical);
  for (u32 i = 0; i < n; ++i)
    job.dev(dut).faults().read_flips.push_back({b, page, from + i * step, static_cast<u8>(i % 8)});
}

// Four blocks match the default step of ProgramAll and VerifyAll, so each of these calls handles
// the range in one window.
JobConfig Config(u16 fpga) {
  JobConfig jc;
  jc.fpga_version = fpga;
  jc.range_blocks = 4;
  return jc;
}

// The parameter is the FPGA version, which decides whether the CPU or the state machine compares
// the pages.
class LimitTest : public ::testing::TestWithParam<u16> {};
INSTANTIATE_TEST_SUITE_P(Paths, LimitTest, ::testing::Values(kStandardFpga, kAcceleratedFpga),
                         [](const auto& info) {
                           return info.param == kStandardFpga ? std::string("Cpu")
                                                              : std::string("StateMachine");
                         });

TEST_P(LimitTest, PageAllowancePassesUpToTheLimitAndFailsOneBitPast) {
  Job job(Config(GetParam()));
  job.host().SetValue("Error bits allowed in one page", 3);
  job.Start();
  ASSERT_EQ(job.ProgramAll(), ALG_RESULT_OK);
  Flip(job, 1, 2, 7, 3);   // at the limit
  Flip(job, 3, 1, 20, 4);  // one bit past it
  // The result is OK although a DUT failed, because the host's default answer to a failure report
  // lets the job go on. The failure has to be read from the reports.
  EXPECT_EQ(job.VerifyAll(), ALG_RESULT_OK);
  const auto fails = job.Fails(AT::VERIFY);
  ASSERT_EQ(fails.size(), 1u);
  EXPECT_EQ(fails[0].dut_mask & 0xF, 0x8);
  // The address holds the logical block above bit 12 and the page below: 1 << 12 | 20 is 4116. The
  // flipped page itself sits in physical block 3 of DUT 3.
  EXPECT_EQ(fails[0].address, 1u << 12 | 20);
  if (GetParam() == kStandardFpga) {
    EXPECT_TRUE(
        job.LogHas("Dut#3 found ErrorBits#4 till byte#103 (in one page), block=#1, page=#20"));
    // The flips start at byte 100, so the fourth error, the first one past the limit of 3, is at
    // byte 103.
    EXPECT_EQ(fails[0].data, ImagePage(1, 20)[103]) << "the expected byte where it failed";
  } else {
    // The log numbers sockets in reverse, 4 minus the DUT index, so DUT 3 appears as Skt1.
    EXPECT_TRUE(job.LogHas("Verify blk 1 page 20 - fail Skt1 (4 bit-errors) - PageErrorBitsAllowed 3"));
    // The first index is the number of bit errors minus one: a page with 3 errors on DUT 1 counts
    // in row 2.
    EXPECT_EQ(job.nand().m_BitErrCount[2][1], 1u);
    // Accepted errors are charged to the chip budget too; with no host value set it starts at
    // 0x0FFFFFFF.
    EXPECT_EQ(job.nand().m_pErrorBitsAllowLeftPerChip[1], 0x0FFFFFFF - 3);
  }
  // with the host answering stop the verify fails
  job.host().SetFailReportAnswer(0);
  job.host().ClearFailReports();
  EXPECT_EQ(job.VerifyAll(), ALG_RESULT_VERIFY_FAIL);
}

TEST_P(LimitTest, NoAllowanceFailsOnOneBit) {
  Job job(Config(GetParam()));
  job.Start();
  ASSERT_EQ(job.ProgramAll(), ALG_RESULT_OK);
  // Offset 2100 lies past the 2048 main bytes, and page 63 of logical block 3 is the last page of
  // the range, so the compare has to reach both ends.
  Flip(job, 0, 3, 63, 1, 2100);  // in the spare area
  EXPECT_EQ(job.VerifyAll(), ALG_RESULT_OK);
  const auto fails = job.Fails(AT::VERIFY);
  ASSERT_EQ(fails.size(), 1u);
  EXPECT_EQ(fails[0].dut_mask & 0xF, 0x1);
  EXPECT_EQ(fails[0].address, 3u << 12 | 63);
  if (GetParam() == kStandardFpga) {
    EXPECT_EQ(fails[0].data, ImagePage(3, 63)[2100]);
  }
}

// Per-DUT pages: each DUT's bit errors of the page are judged and charged to its budgets once,
// whatever the other DUTs do, at the edges of the page allowance and the block budget.
TEST(Limits, PerDutPageChargesEachDutItsOwnCountOnce) {
  struct Case {
    const char* name;
    u32 allowance;  // 0: no allowance
    u32 budget;     // block budget
    u32 bits1, bits2;  // bit errors of DUT 1 and DUT 2 on the page
    u8 fail;
    u32 word;          // word of the failure report
    u32 left1, left2;  // block budgets left
  };
  // In the second row the fifth error, at 100 + 4, is the one past the allowance, so the word is
  // 104 and the budget drops from 10 to 5. In the third row 4 errors fit the page allowance but
  // not the budget of 3: the word is 100, the first error, and the budget stops at 0 instead of
  // wrapping below it.
  const Case cases[] = {
      {"at the allowance and the budget", 4, 4, 4, 1, 0, 0, 0, 3},
      {"one bit past the allowance", 4, 10, 5, 1, 0x2, 104, 5, 9},
      {"one bit past the budget", 4, 3, 4, 0, 0x2, 100, 0, 3},
      {"no allowance", 0, 0xFFFFFFFF, 1, 0, 0x2, 100, 0xFFFFFFFE, 0xFFFFFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Job job(Config(kAcceleratedFpga));
    if (c.allowance != 0) job.host().SetValue("Error bits allowed in one page", c.allowance);
    job.Start();
    // The Job constructor resets the scheme's answers, so they are set after it. The mode must be
    // in place before programming, since verify compares against the same per-DUT pages.
    SchemeConfig().data_mode = 1;
    SchemeConfig().block_budget = c.budget;
    ASSERT_EQ(job.ProgramAll(), ALG_RESULT_OK);
    Flip(job, 1, 3, 10, c.bits1);
    Flip(job, 2, 3, 10, c.bits2, 300);
    EXPECT_EQ(job.VerifyAll(), ALG_RESULT_OK);
    const auto fails = job.Fails(AT::VERIFY);
    if (c.fail == 0) {
      EXPECT_TRUE(fails.empty());
    } else {
      ASSERT_EQ(fails.size(), 1u);
      EXPECT_EQ(fails[0].dut_mask & 0xF, c.fail);
      // The word is added to the page address: for block 3, page 10 and word 104 that is 12298 +
      // 104 = 12402.
      EXPECT_EQ(fails[0].address, (3u << 12 | 10) + c.word);
    }
    StdNand& n = job.nand();
    EXPECT_EQ(n.m_pdwErrorBitsAllowLeftInBlock[1], c.left1);
    EXPECT_EQ(n.m_pdwErrorBitsAllowLeftInBlock[2], c.left2);
    EXPECT_EQ(n.m_pErrorBitsAllowLeftPerChip[1], static_cast<s32>(0x0FFFFFFF - c.bits1));
    EXPECT_EQ(n.m_pErrorBitsAllowLeftPerChip[2], static_cast<s32>(0x0FFFFFFF - c.bits2));
    // The histogram is checked for 1 to 4 errors; the rows with 0 or 5 errors are left out.
    if (c.bits1 >= 1 && c.bits1 <= 4) {
      EXPECT_EQ(n.m_BitErrCount[c.bits1 - 1][1], 1u);
    }
    if (c.bits2 >= 1 && c.bits2 <= 4) {
      EXPECT_EQ(n.m_BitErrCount[c.bits2 - 1][2], 1u);
    }
  }
}

TEST(Limits, PerSectorLimitOnTheStateMachinePath) {
  Job job(Config(kAcceleratedFpga));
  job.host().SetValue("Error bits allowed in one page", 8);
  job.host().SetValue("Error bits allowed per sector", 2);
  job.Start();
  ASSERT_EQ(job.ProgramAll(), ALG_RESULT_OK);
  // With 512-byte sectors, byte 10 is in sector 0, byte 1100 in sector 2 and byte 600 in sector 1.
  // DUT 2 has 4 errors but 2 in each sector, so it passes; DUT 0 has 3 in one sector and fails,
  // although the page would allow 8.
  Flip(job, 2, 0, 4, 2, 10);     // sector 0: 2 bits
  Flip(job, 2, 0, 4, 2, 1100);   // sector 2: 2 bits (4 in the page)
  Flip(job, 0, 1, 9, 3, 600);    // sector 1: 3 bits
  EXPECT_EQ(job.VerifyAll(), ALG_RESULT_OK);
  const auto fails = job.Fails(AT::VERIFY);
  ASSERT_EQ(fails.size(), 1u);
  EXPECT_EQ(fails[0].dut_mask & 0xF, 0x1);
  EXPECT_EQ(fails[0].address, 1u << 12 | 9);
  EXPECT_TRUE(job.LogHas("Verify blk 1 page 9 sector 1 - fail Skt4 (3 bit-errors)- ErrBitsAllowedPerSector 2"));
}

TEST(Limits, BlockBudgetExhaustedByEarlierPages) {
  Job job(Config(kAcceleratedFpga));
  job.host().SetValue("Error bits allowed in one page", 4);
  job.Start();
  SchemeConfig().block_budget = 4;
  ASSERT_EQ(job.ProgramAll(), ALG_RESULT_OK);
  // Pages are charged in order: 4 - 3 leaves 1, page 1 takes that, and the single error on page 2
  // finds nothing left, though the page allowance is 4. In block 3 the same DUT starts again from
  // 4.
  Flip(job, 1, 2, 0, 3);
  Flip(job, 1, 2, 1, 1);
  Flip(job, 1, 2, 2, 1);  // nothing left in the block
  Flip(job, 1, 3, 0, 3);  // a new block, a new budget
  EXPECT_EQ(job.VerifyAll(), ALG_RESULT_OK);
  const auto fails = job.Fails(AT::VERIFY);
  ASSERT_EQ(fails.size(), 1u);
  EXPECT_EQ(fails[0].dut_mask & 0xF, 0x2);
  EXPECT_EQ(fails[0].address, 2u << 12 | 2);
  EXPECT_TRUE(job.LogHas("Verify blk 2 page 2 - fail Skt3 (1 bit-errors, only 0 bit-errors left allowed in this block)"));
  EXPECT_TRUE(job.LogHas("m_pdwErrorBitsAllowLeftInBlock left #0"));
}

TEST(Limits, ChipBudgetAcrossBlocks) {
  Job job(Config(kAcceleratedFpga));
  job.host().SetValue("Error bits allowed in one page", 4);
  job.host().SetValue("Error bits allowed per chip", 5);
  job.Start();
  ASSERT_EQ(job.ProgramAll(), ALG_RESULT_OK);
  // The chip budget is not refilled at a new block: 5 - 3 leaves 2, so 3 errors in block 2 fail,
  // although the page allowance is 4.
  Flip(job, 3, 0, 5, 3);
  Flip(job, 3, 2, 5, 3);  // 2 left on the chip
  EXPECT_EQ(job.VerifyAll(), ALG_RESULT_OK);
  const auto fails = job.Fails(AT::VERIFY);
  ASSERT_EQ(fails.size(), 1u);
  EXPECT_EQ(fails[0].dut_mask & 0xF, 0x8);
  EXPECT_EQ(fails[0].address, 2u << 12 | 5);
  EXPECT_TRUE(job.LogHas("m_pErrorBitsAllowLeftPerChip left #2"));
}

TEST(Limits, BudgetsAreRefusedOnTheCpuPath) {
  {
    Job job(Config(kStandardFpga));
    job.host().SetValue("Error bits allowed per chip", 5);
    job.Start();
    // Nothing is programmed here, because the refusal is raised by Verify itself and not by Start.
    ImagePageInfo w = job.Window(0, 1);
    try {
      job.nand().Verify(w);
      ADD_FAILURE() << "no error report";
    } catch (const HostError& e) {
      EXPECT_EQ(e.Code(), 552u);
      EXPECT_EQ(e.Text(), "Error bits allowed per chip not supported on ZRI");
      EXPECT_EQ(e.File(), "..\\stdnand");
    }
  }
  {
    Job job(Config(kStandardFpga));
    job.Start();
    // This budget comes from the scheme and not from a host value, and it is refused with a text
    // of its own.
    SchemeConfig().block_budget = 10;
    ImagePageInfo w = job.Window(0, 1);
    try {
      job.nand().Verify(w);
      ADD_FAILURE() << "no error report";
    } catch (const HostError& e) {
      EXPECT_EQ(e.Code(), 552u);
      EXPECT_EQ(e.Text(), "TotallyErrorBitsAllowedInBlock not supported on ZRI");
    }
  }
}

TEST(Limits, VerifyLevelCutsTheStateMachinePagesOnly) {
  for (u16 fpga : {kStandardFpga, kAcceleratedFpga}) {
    Job job(Config(fpga));
    // A quarter of 64 pages is 16, so the state machine compares pages 0 to 15 and misses page 20,
    // while the CPU path still finds it.
    job.host().SetValue("Verify Level", 25);
    job.Start();
    ASSERT_EQ(job.ProgramAll(), ALG_RESULT_OK);
    Flip(job, 0, 1, 20, 1);  // beyond the first 16 pages
    EXPECT_EQ(job.VerifyAll(), ALG_RESULT_OK);
    EXPECT_EQ(job.Fails(AT::VERIFY).size(), fpga == kStandardFpga ? 1u : 0u) << fpga;
  }
}

TEST(Limits, VerifyAfterProgrammingSkipsTheSeparateVerify) {
  Job job(Config(kAcceleratedFpga));
  job.host().SetValue("Verify After Programming", 1);
  job.Start();
  ASSERT_EQ(job.ProgramAll(), ALG_RESULT_OK);
  Flip(job, 0, 1, 20, 1);
  job.host().SetDevOp(AT::PROGRAM_VERIFY);
  // An unchanged read count shows that the device was not read at all, which an empty failure list
  // alone would not prove.
  const u64 reads = job.dev(0).stats().array_reads;
  EXPECT_EQ(job.VerifyAll(), ALG_RESULT_OK);
  EXPECT_EQ(job.dev(0).stats().array_reads, reads);
  // The skip belongs to the combined operation; a plain verify on the same job compares the pages
  // and finds the flip.
  job.host().SetDevOp(AT::VERIFY);
  EXPECT_EQ(job.VerifyAll(), ALG_RESULT_OK);
  EXPECT_EQ(job.Fails(AT::VERIFY).size(), 1u);
}

}  // namespace
}  // namespace opstest
