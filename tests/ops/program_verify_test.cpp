// Whole jobs and the program, verify, blank check and read paths on four sockets with their own
// bad blocks, on the CPU-driven (standard FPGA) and state-machine (accelerated FPGA) paths.
#include "OpsJob.h"

namespace opstest {
namespace {

using AT = AlgorithmTypes;

// The key is XORed into the main bytes alone, so the spare bytes stay those of the shared image.
// This is the page a socket should hold when the scheme runs with data_mode 1.
std::vector<u8> PerDutPage(int dut, u32 block, u32 page) {
  std::vector<u8> p = ImagePage(block, page);
  for (u32 k = 0; k < kMainBytes; ++k) p[k] ^= PerDutKey(dut);
  return p;
}

JobConfig Config(u16 fpga) {
  JobConfig jc;
  jc.fpga_version = fpga;
  return jc;
}

// The parameter is the FPGA version, which selects the path under test, so a TEST_P body below
// runs once per version. Expectations hold for both paths unless the body asks Cpu().
class PathTest : public ::testing::TestWithParam<u16> {
 protected:
  bool Cpu() const { return GetParam() == kStandardFpga; }
};

INSTANTIATE_TEST_SUITE_P(Paths, PathTest, ::testing::Values(kStandardFpga, kAcceleratedFpga),
                         [](const auto& info) {
                           // The returned text becomes part of the test name, so it has to be
                           // alphanumeric and differ between the two values.
                           return info.param == kStandardFpga ? std::string("Cpu")
                                                              : std::string("StateMachine");
                         });

TEST_P(PathTest, WholeJobLeavesTheImageAroundEachSocketsBadBlocks) {
  Job job(Config(GetParam()));
  job.Start();
  // Counted after Start() so that what start-up itself allocates belongs to the baseline. The
  // count is compared again only after PowerDown(), which must bring the job back to the same
  // number of live blocks.
  const std::size_t live = job.host().LeakedBlocks();
  EXPECT_EQ(job.nand().Erase(), ALG_RESULT_OK);
  EXPECT_EQ(job.nand().BlankCheck(), ALG_RESULT_OK);
  EXPECT_EQ(job.ProgramAll(), ALG_RESULT_OK);
  EXPECT_EQ(job.VerifyAll(), ALG_RESULT_OK);
  EXPECT_TRUE(job.host().FailReports().empty());
  job.ExpectImageOnDevices();
  for (int d = 0; d < 4; ++d) {
    EXPECT_EQ(job.dev(d).stats().reprograms, 0u) << d;
    EXPECT_EQ(job.dev(d).stats().address_overflows, 0u) << d;
  }
  // Called explicitly because the checks after it need a finished power-down; fail reports were
  // empty before it, so one found now comes from this step.
  job.PowerDown();
  EXPECT_TRUE(job.host().FailReports().empty()) << "power-down rescan saw changed marks";
  EXPECT_EQ(job.host().LeakedBlocks(), live) << "host memory kept by the operations";
}

TEST_P(PathTest, SixteenBitBusKeepsTheImagesByteOrder) {
  JobConfig jc = Config(GetParam());
  jc.x16 = true;
  jc.range_blocks = 4;
  Job job(jc);
  job.Start();
  ASSERT_EQ(job.ProgramAll(), ALG_RESULT_OK);
  EXPECT_EQ(job.VerifyAll(), ALG_RESULT_OK);
  EXPECT_TRUE(job.host().FailReports().empty());
  job.ExpectImageOnDevices();
  job.SetReadDut(2);
  std::vector<u8> buf;
  ImagePageInfo w = job.Window(buf, 0, 4);
  ASSERT_EQ(job.nand().Read(w), ALG_RESULT_OK);
  // The three-iterator form compares buf.size() bytes, so the image has to be at least as long as
  // the four-block window. The read goes through DUT 2, and its bytes must match the shared image
  // although the bus is 16 bits wide.
  EXPECT_TRUE(std::equal(buf.begin(), buf.end(), job.image().begin()));
  // one flipped bit is found
  job.dev(1).faults().read_flips.push_back({job.Phys(1, 2), 3, 501, 2});
  // The call still returns OK: with the default host answer a mismatch goes into the fail reports
  // and the operation carries on. That is why the result and the reports are checked separately.
  EXPECT_EQ(job.VerifyAll(), ALG_RESULT_OK);
  ASSERT_EQ(job.Fails(AlgorithmTypes::VERIFY).size(), 1u);
  // Addresses in reports hold the logical block above bit 12 and the page below it. Logical block
  // 2, page 3 gives 0x2003, whatever physical block Phys(1, 2) returned.
  EXPECT_EQ(job.Fails(AlgorithmTypes::VERIFY)[0].address, 2u << 12 | 3);
}

TEST_P(PathTest, TwoDiesEachSocketOnTheDieOfItsBlock) {
  static NandDieInfo dies[2] = {{0xF1, PIN_CE, 0, 511, {}}, {0xF1, PIN_CE, 512, 1023, {}}};
  JobConfig jc = Config(GetParam());
  jc.range_blocks = 4;
  jc.dies = dies;
  jc.num_dies = 2;
  Job job(jc);
  job.Start();
  // Logical block 2 is sent to a different physical block per DUT: 300 and 301 lie on the first
  // die (0 to 511), 600 and 700 on the second (512 to 1023). One logical block therefore needs
  // both dies, with two sockets on each.
  SchemeConfig().remap[2] = {300, 301, 600, 700};
  ASSERT_EQ(job.ProgramAll(), ALG_RESULT_OK);
  EXPECT_EQ(job.VerifyAll(), ALG_RESULT_OK);
  EXPECT_TRUE(job.host().FailReports().empty());
  const u32 where[4] = {300, 301, 600, 700};
  for (int d = 0; d < 4; ++d) {
    for (u32 p = 0; p < kPages; ++p) ASSERT_EQ(job.dev(d).Page(where[d], p), ImagePage(2, p));
    // The other three targets are checked for being blank, since a socket left on while another
    // die's block is programmed would pick up a stray copy there.
    for (u32 other : where) {
      if (other != where[d]) {
        EXPECT_TRUE(job.dev(d).PageErased(other, 0)) << d << " " << other;
      }
    }
    EXPECT_EQ(job.dev(d).Page(job.Phys(d, 3), 0), ImagePage(3, 0));
    // Sockets count down from 4 while DUTs count up from 0, so DUT 0 is socket 4 and DUT 3 is
    // socket 1.
    EXPECT_EQ(job.host().SocketStateGet(4 - d), 1) << "socket back on";
  }
  EXPECT_EQ(job.nand().m_dwDieOffDuts, 0u);
  // a difference on die 1 is found on its socket
  job.dev(3).faults().read_flips.push_back({700, 9, 40, 1});
  EXPECT_EQ(job.VerifyAll(), ALG_RESULT_OK);
  ASSERT_FALSE(job.Fails(AT::VERIFY).empty());
  // DUT 3 is bit 3, hence 0x8; the mask with 0xF keeps just the four sockets in use. The address
  // names logical block 2 although the flipped bit sits in physical block 700.
  EXPECT_EQ(job.Fails(AT::VERIFY)[0].dut_mask & 0xF, 0x8);
  EXPECT_EQ(job.Fails(AT::VERIFY)[0].address, 2u << 12 | 9);
}

// The lambda's Job is destroyed when it returns, so the second programmer is built after the first
// is gone. Page contents are returned by value for that reason: the simulated devices do not
// outlive the call.
TEST(Paths, BothPathsLeaveIdenticalDevices) {
  // One programmer at a time: each job's devices are kept as page snapshots.
  auto run = [](u16 fpga) {
    std::vector<std::vector<u8>> pages;
    Job job(Config(fpga));
    job.Start();
    EXPECT_EQ(job.ProgramAll(3), ALG_RESULT_OK);
    for (int d = 0; d < 4; ++d) {
      // Beyond the pages of the image range, the expected count has two programmed pages per bad
      // block of the device. Comparing totals catches a page written outside the range, which the
      // content checks might not look at.
      EXPECT_EQ(job.dev(d).ProgrammedPages(),
                job.config().range_blocks * kPages + 2 * job.config().bad_blocks[d].size());
      // Block numbers here are physical and do not go through Phys(), so bad blocks within the
      // first 20 are compared too. A failing index i splits into device, block and page as i = (d
      // * 20 + b) * kPages + p.
      for (u32 b = 0; b < 20; ++b)
        for (u32 p = 0; p < kPages; ++p) pages.push_back(job.dev(d).Page(b, p));
    }
    return pages;
  };
  const auto cpu = run(kStandardFpga);
  const auto sm = run(kAcceleratedFpga);
  // Has to be an ASSERT, because the loop below indexes sm with cpu's size.
  ASSERT_EQ(cpu.size(), sm.size());
  for (std::size_t i = 0; i < cpu.size(); ++i) ASSERT_EQ(cpu[i], sm[i]) << i;
}

TEST_P(PathTest, ProgramFailureFailsOneSocketAndTheOthersFinish) {
  Job job(Config(GetParam()));
  job.Start();
  const u32 phys = job.Phys(2, 3);
  job.dev(2).faults().program_fail = {{phys, 5}};
  // OK is expected despite the failing page, since the default host answer lets the job go on. The
  // failure shows up in the reports: mask 0x4 for DUT 2 and address 0x3005 for logical block 3,
  // page 5.
  EXPECT_EQ(job.ProgramAll(), ALG_RESULT_OK);
  const auto fails = job.Fails(AT::PROGRAM);
  ASSERT_EQ(fails.size(), 1u);
  EXPECT_EQ(fails[0].dut_mask & 0xF, 0x4);
  EXPECT_EQ(fails[0].address, 3u << 12 | 5);
  for (int d : {0, 1, 3})
    for (u32 l = 0; l < job.config().range_blocks; ++l)
      EXPECT_EQ(job.dev(d).Page(job.Phys(d, l), kPages - 1), ImagePage(l, kPages - 1));
  // The failing socket is not dropped from the job either: its block 11, well after the failure in
  // block 3, is still programmed.
  EXPECT_EQ(job.dev(2).Page(job.Phys(2, 11), 0), ImagePage(11, 0));
}

TEST_P(PathTest, ProgramFailureWithTheHostAnsweringStopEndsTheCallWith6) {
  Job job(Config(GetParam()));
  job.Start();
  job.dev(1).faults().program_fail = {{job.Phys(1, 1), 2}};
  // Answer 0 tells the operation to stop at the first report, so the failure becomes the return
  // value of Program() instead of being recorded and passed over.
  job.host().SetFailReportAnswer(0);
  ImagePageInfo w = job.Window(0, 4);
  EXPECT_EQ(job.nand().Program(w), ALG_RESULT_PROGRAM_FAIL);
  ASSERT_EQ(job.Fails(AT::PROGRAM).size(), 1u);
  EXPECT_EQ(job.Fails(AT::PROGRAM)[0].address, 1u << 12 | 2);
  // nothing after the failing block
  EXPECT_TRUE(job.dev(0).PageErased(job.Phys(0, 2), 0));
}

TEST(Program, PerDutPagesOnTheStateMachinePathAreJudgedToo) {
  Job job(Config(kAcceleratedFpga));
  job.Start();
  // The scheme settings are changed after Start(), so the job's start-up runs with the default
  // data mode. With mode 1 the pages differ per DUT, and a failure must still be traced to the one
  // socket, here DUT 1 as mask 0x2.
  SchemeConfig().data_mode = 1;
  job.dev(1).faults().program_fail = {{job.Phys(1, 2), 5}};
  EXPECT_EQ(job.ProgramAll(), ALG_RESULT_OK);
  const auto fails = job.Fails(AT::PROGRAM);
  ASSERT_EQ(fails.size(), 1u);
  EXPECT_EQ(fails[0].dut_mask, 0x2);
  EXPECT_EQ(fails[0].address, 2u << 12 | 5);
}

// A failing page program is reported once, with the page's own address, wherever its status
// is collected: before the next page, at the end of its block, at the end of a window's run, or
// right after its confirm.
TEST(Program, AFailingPageIsReportedOnceWithItsOwnAddress) {
  struct Path {
    const char* name;
    u16 fpga;
    u32 cmd_flags;
    int data_mode;
  };
  const Path paths[] = {{"cpu", kStandardFpga, 0, 0},
                        {"cpu, status after every page", kStandardFpga, 0x1000, 0},
                        {"state machine", kAcceleratedFpga, 0, 0},
                        {"state machine, per-DUT pages", kAcceleratedFpga, 0, 1}};
  // (block, page): inside a block, a block's last page, the last page of a window's run
  const std::pair<u32, u32> pages[] = {{5, 3}, {5, kPages - 1}, {7, kPages - 1}};
  // A new job per combination, twelve in all, keeps injected faults and fail reports from carrying
  // over. SCOPED_TRACE names the combination, which the plain expectations would not show.
  for (const Path& path : paths) {
    for (const auto& [block, page] : pages) {
      SCOPED_TRACE(testing::Message() << path.name << ", block " << block << " page " << page);
      Job job(Config(path.fpga));
      // OR-ed in before Start() so that the flag is already set when the algorithm is started.
      job.parms().cmd_flags |= path.cmd_flags;
      job.Start();
      SchemeConfig().data_mode = path.data_mode;
      job.dev(2).faults().program_fail = {{job.Phys(2, block), page}};
      EXPECT_EQ(job.ProgramAll(), ALG_RESULT_OK);
      const auto fails = job.Fails(AT::PROGRAM);
      ASSERT_EQ(fails.size(), 1u);
      EXPECT_EQ(fails[0].dut_mask & 0xF, 0x4);
      // The page must be the failing one even when its status is collected later; for block 5,
      // page 3 the report is 0x5003, not the address of the page that follows.
      EXPECT_EQ(fails[0].address, block << 12 | page);
    }
  }
}

TEST_P(PathTest, VerifyFindsWhatItDidNotProgramAndReadReturnsWhatItDid) {
  Job job(Config(GetParam()));
  job.Start();
  ASSERT_EQ(job.ProgramAll(), ALG_RESULT_OK);
  // a page changed on the device after programming
  const u32 b = job.Phys(3, 4);
  std::vector<u8> page = job.dev(3).Page(b, 9);
  // EraseContents() clears the whole block, so page 9 is saved first and the other pages are put
  // back from the image. Afterwards a single bit in byte 100 of page 9 is the only difference,
  // which is why exactly one report is expected.
  job.dev(3).EraseContents(b);
  for (u32 p = 0; p < kPages; ++p)
    if (p != 9) job.dev(3).SetPage(b, p, ImagePage(4, p));
  page[100] ^= 0x01;
  job.dev(3).SetPage(b, 9, page);
  EXPECT_EQ(job.VerifyAll(), ALG_RESULT_OK);
  auto fails = job.Fails(AT::VERIFY);
  ASSERT_EQ(fails.size(), 1u);
  EXPECT_EQ(fails[0].dut_mask & 0xF, 0x8);
  EXPECT_EQ(fails[0].address, 4u << 12 | 9);

  for (int d : {0, 3}) {
    job.SetReadDut(d);
    std::vector<u8> buf;
    ImagePageInfo w = job.Window(buf, 0, job.config().range_blocks);
    ASSERT_EQ(job.nand().Read(w), ALG_RESULT_OK);
    for (u32 l = 0; l < job.config().range_blocks; ++l)
      for (u32 p = 0; p < kPages; ++p) {
        // Pages lie in the buffer in logical order, page p of block l starting at (l * kPages + p)
        // * kPageBytes. The cast makes the whole product size_t arithmetic rather than 32-bit.
        std::vector<u8> got(buf.begin() + (static_cast<size_t>(l) * kPages + p) * kPageBytes,
                            buf.begin() + (static_cast<size_t>(l) * kPages + p + 1) * kPageBytes);
        ASSERT_EQ(got, job.dev(d).Page(job.Phys(d, l), p)) << d << " " << l << " " << p;
        // Read must return what the device holds, including the altered page of DUT 3. That page
        // is left out of the comparison with the image, where it would rightly differ.
        if (!(d == 3 && l == 4 && p == 9)) {
          ASSERT_EQ(got, ImagePage(l, p));
        }
      }
  }
  EXPECT_TRUE(job.nand().m_bReadDone);
}

TEST_P(PathTest, BlankCheckFindsAProgrammedPage) {
  Job job(Config(GetParam()));
  job.Start();
  EXPECT_EQ(job.nand().BlankCheck(), ALG_RESULT_OK);
  std::vector<u8> page(kPageBytes, 0xFF);
  // 0x7F clears a single bit of an otherwise blank page, the smallest difference a blank check can
  // meet.
  page[0] = 0x7F;
  job.dev(1).SetPage(job.Phys(1, 6), 2, page);
  // With the default answer the check would go on and the failure would appear in the reports
  // alone; answer 0 turns it into the return code.
  job.host().SetFailReportAnswer(0);
  EXPECT_EQ(job.nand().BlankCheck(), ALG_RESULT_BLANKCHECK_FAIL);
  const auto fails = job.Fails(AT::BLANKCHECK);
  ASSERT_EQ(fails.size(), 1u);
  EXPECT_EQ(fails[0].dut_mask & 0xF, 0x2);
  EXPECT_EQ(fails[0].address, 6u << 12 | 2);
  EXPECT_EQ(fails[0].data, 0xFFFF);
}

TEST_P(PathTest, AbortPollingEndsEachOperationWith1) {
  Job job(Config(GetParam()));
  job.Start();
  ImagePageInfo w = job.Window(0, 4);
  u64 before[4];
  // Pages may already have been programmed by the time Start() returns, so later counts are
  // compared with this baseline and not with zero.
  for (int d = 0; d < 4; ++d) before[d] = job.dev(d).ProgrammedPages();
  // Polls are numbered from the start of the job, so Polls() + 1 is the next one. The abort has to
  // be armed again before every operation, because the number is worked out from the polls made so
  // far.
  auto abort_next = [&] { job.host().AbortAtPoll(job.host().Polls() + 1); };
  abort_next();
  EXPECT_EQ(job.nand().Program(w), ALG_RESULT_ABORTED);
  abort_next();
  EXPECT_EQ(job.nand().Verify(w), ALG_RESULT_ABORTED);
  abort_next();
  EXPECT_EQ(job.nand().BlankCheck(), ALG_RESULT_ABORTED);
  abort_next();
  EXPECT_EQ(job.nand().Erase(), ALG_RESULT_ABORTED);
  abort_next();
  std::vector<u8> buf;
  ImagePageInfo r = job.Window(buf, 0, 4);
  EXPECT_EQ(job.nand().Read(r), ALG_RESULT_ABORTED);
  // The buffer still holds its fill value, so the aborted read stored nothing at its start.
  EXPECT_EQ(buf[0], 0xA5);
  job.host().AbortAtPoll(0);
  for (int d = 0; d < 4; ++d) EXPECT_EQ(job.dev(d).ProgrammedPages(), before[d]) << d;
  // aborted in the second block: the first block is programmed
  job.host().AbortAtPoll(job.host().Polls() + (Cpu() ? 2 : 3));
  // The same window is used again: the first aborted Program() left the devices unchanged, so
  // block 0 is still blank here. The poll number differs per path, 2 for the CPU and 3 for the
  // state machine, to land in block 1 on both.
  EXPECT_EQ(job.nand().Program(w), ALG_RESULT_ABORTED);
  job.host().AbortAtPoll(0);
  EXPECT_EQ(job.dev(2).Page(job.Phys(2, 0), 0), ImagePage(0, 0));
  EXPECT_TRUE(job.dev(2).PageErased(job.Phys(2, 1), 0));
}

TEST_P(PathTest, DeselectedBlocksAreSkippedWithoutTranslation) {
  Job job(Config(GetParam()));
  job.host().BlockFlagSet(BLKFLAG_PROGRAM, 5, false);
  job.host().BlockFlagsCommit();
  job.Start();
  // Cleared after Start() so that translations made during start-up are not counted against
  // ProgramAll().
  SchemeConfig().translated.clear();
  ASSERT_EQ(job.ProgramAll(), ALG_RESULT_OK);
  const auto& t = SchemeConfig().translated;
  EXPECT_EQ(std::count(t.begin(), t.end(), 5u), 0);
  // Block 6 serves as a control: without it, an empty list would satisfy the check for block 5 as
  // well.
  EXPECT_GT(std::count(t.begin(), t.end(), 6u), 0);
  for (int d = 0; d < 4; ++d) {
    for (u32 p = 0; p < kPages; ++p) EXPECT_TRUE(job.dev(d).PageErased(job.Phys(d, 5), p));
    EXPECT_EQ(job.dev(d).Page(job.Phys(d, 6), 0), ImagePage(6, 0));
  }
  // Block 5 is blank on the devices while the image has data for it, so an empty report list shows
  // that verify passes over the deselected block too.
  EXPECT_EQ(job.VerifyAll(), ALG_RESULT_OK);
  EXPECT_TRUE(job.host().FailReports().empty());
}

TEST_P(PathTest, DataModesPerDutNarrowedAndNone) {
  Job job(Config(GetParam()));
  job.Start();
  SchemeConfig().data_mode = 1;
  // The key is (logical block, page) and the value a DUT mask; 0x5 has bits 0 and 2 set, so DUTs 1
  // and 3 still get page 3 of block 2.
  SchemeConfig().null_duts[{2, 3}] = 0x5;  // DUTs 0 and 2 leave the page out
  SchemeConfig().null_duts[{4, 0}] = 0xF;  // no DUT gets the page
  ASSERT_EQ(job.ProgramAll(), ALG_RESULT_OK);
  EXPECT_TRUE(job.host().FailReports().empty());
  for (int d = 0; d < 4; ++d) {
    for (u32 l = 0; l < job.config().range_blocks; ++l)
      for (u32 p = 0; p < kPages; ++p) {
        const u32 b = job.Phys(d, l);
        const bool left_out = (l == 2 && p == 3 && (d == 0 || d == 2)) || (l == 4 && p == 0);
        if (left_out)
          ASSERT_TRUE(job.dev(d).PageErased(b, p)) << d << " " << l << " " << p;
        else
          ASSERT_EQ(job.dev(d).Page(b, p), PerDutPage(d, l, p)) << d << " " << l << " " << p;
      }
    // Leaving a DUT out of one page must not leave its socket off, or the pages after it would be
    // lost on that socket.
    EXPECT_EQ(job.host().SocketStateGet(4 - d), 1) << "socket switched back on";
  }
  EXPECT_EQ(job.VerifyAll(), ALG_RESULT_OK);
  EXPECT_TRUE(job.host().FailReports().empty());
  // a per-DUT difference is found on its socket only
  std::vector<u8> page = PerDutPage(1, 7, 1);
  const u32 b = job.Phys(1, 7);
  // The block's other pages stay blank after this and mismatch as well. Several reports are
  // therefore allowed, and the address check below looks at the block number 7 but not at the
  // page.
  job.dev(1).EraseContents(b);
  page[5] ^= 0x10;
  job.dev(1).SetPage(b, 1, page);
  EXPECT_EQ(job.VerifyAll(), ALG_RESULT_OK);
  const auto fails = job.Fails(AT::VERIFY);
  ASSERT_FALSE(fails.empty());
  EXPECT_EQ(fails[0].dut_mask & 0xF, 0x2);
  EXPECT_EQ(fails[0].address >> 12, 7u);
}

TEST_P(PathTest, ABlockMissingOnOneSocketIsLeftAloneThere) {
  Job job(Config(GetParam()));
  job.Start();
  // Mask 0x2 takes logical block 6 away from DUT 1 alone. Program, verify and read must treat that
  // as nothing to do and not as a failure.
  SchemeConfig().no_block[6] = 0x2;
  ASSERT_EQ(job.ProgramAll(), ALG_RESULT_OK);
  EXPECT_TRUE(job.host().FailReports().empty());
  for (u32 p = 0; p < kPages; ++p) EXPECT_TRUE(job.dev(1).PageErased(job.Phys(1, 6), p));
  for (int d : {0, 2, 3}) EXPECT_EQ(job.dev(d).Page(job.Phys(d, 6), 0), ImagePage(6, 0));
  EXPECT_EQ(job.VerifyAll(), ALG_RESULT_OK);
  std::vector<u8> buf;
  job.SetReadDut(1);
  ImagePageInfo w = job.Window(buf, 6, 1);
  EXPECT_EQ(job.nand().Read(w), ALG_RESULT_OK);
  EXPECT_EQ(buf[0], 0xA5) << "nothing read for the socket without the block";
  EXPECT_TRUE(job.host().FailReports().empty());
  // A missing block must not reach the bus as an out-of-range row address, which the simulated
  // device would count here.
  for (int d = 0; d < 4; ++d) EXPECT_EQ(job.dev(d).stats().address_overflows, 0u);
}

// Two jobs compare the two settings on the same kind of image. Program counts are checked and not
// contents, because a page programmed with all FFh reads the same as one never programmed.
TEST_P(PathTest, FreePagesAreSkipped) {
  JobConfig jc = Config(GetParam());
  jc.range_blocks = 4;
  {
    Job job(jc);
    const std::vector<u8> blank(kPageBytes, 0xFF);
    for (u32 p = 61; p < 64; ++p) job.SetImagePage(1, p, blank);
    job.SetImagePage(2, 10, blank);
    job.host().SetValue("Skip Last Free Space", 1);
    job.Start();
    ASSERT_EQ(job.ProgramAll(), ALG_RESULT_OK);
    for (int d = 0; d < 4; ++d) {
      for (u32 p = 61; p < 64; ++p) EXPECT_EQ(job.dev(d).ProgramCount(job.Phys(d, 1), p), 0u);
      EXPECT_EQ(job.dev(d).ProgramCount(job.Phys(d, 1), 60), 1u);
      // With this setting only the blank pages at the end of a block are left out. Page 10 of
      // block 2 is blank but has data after it, so it is still programmed once.
      EXPECT_EQ(job.dev(d).ProgramCount(job.Phys(d, 2), 10), 1u) << "free page before data";
    }
    EXPECT_EQ(job.VerifyAll(), ALG_RESULT_OK);
    EXPECT_TRUE(job.host().FailReports().empty());
  }
  {
    Job job(jc);
    const std::vector<u8> blank(kPageBytes, 0xFF);
    job.SetImagePage(2, 10, blank);
    job.host().SetValue("Skip Free Pages", 1);
    job.Start();
    ASSERT_EQ(job.ProgramAll(), ALG_RESULT_OK);
    for (int d = 0; d < 4; ++d) {
      // This setting leaves out a blank page wherever it stands: page 10 is skipped, and page 11
      // with its data follows normally.
      EXPECT_EQ(job.dev(d).ProgramCount(job.Phys(d, 2), 10), 0u);
      EXPECT_EQ(job.dev(d).ProgramCount(job.Phys(d, 2), 11), 1u);
    }
  }
}

TEST_P(PathTest, WindowBeyondTheRangeProgramsNothing) {
  Job job(Config(GetParam()));
  job.Start();
  u64 before[4];
  for (int d = 0; d < 4; ++d) before[d] = job.dev(d).ProgrammedPages();
  ImagePageInfo w = job.Window(0, 2);
  // Only the start block is moved; the window still points at the data of blocks 0 and 1. A window
  // wholly outside the range counts as success, with nothing programmed.
  w.beg_block = 12;
  EXPECT_EQ(job.nand().Program(w), ALG_RESULT_OK);
  for (int d = 0; d < 4; ++d) EXPECT_EQ(job.dev(d).ProgrammedPages(), before[d]);
}

TEST_P(PathTest, HardwareEccSwitchesTheDevicesOnceAndLeavesTheSpareUncompared) {
  Job job(Config(GetParam()));
  job.host().SetValue("Hardware ECC", 1);
  job.Start();
  ASSERT_EQ(job.ProgramAll(), ALG_RESULT_OK);
  for (int d = 0; d < 4; ++d) EXPECT_EQ(job.dev(d).Feature(0x90)[0], 0x08) << d;
  EXPECT_EQ(job.nand().m_ucChipECCMask, 0xF);
  // a spare-area difference is not a failure with the devices' ECC on
  const u32 b = job.Phys(0, 3);
  job.dev(0).EraseContents(b);
  for (u32 p = 0; p < kPages; ++p) {
    std::vector<u8> page = ImagePage(3, p);
    // Offset 20 past the main area falls in the spare bytes. The main bytes are left as in the
    // image, so a report could come only from comparing the spare area.
    page[kMainBytes + 20] = 0x12;
    job.dev(0).SetPage(b, p, page);
  }
  EXPECT_EQ(job.VerifyAll(), ALG_RESULT_OK);
  EXPECT_TRUE(job.Fails(AT::VERIFY).empty());
}

}  // namespace
}  // namespace opstest
