// Erase in both styles, and the bad-block work of the first Program: new marks, zero fill, the
// type-88 marks and the blocks programmed before the image.
#include "OpsJob.h"

namespace opstest {
namespace {

using AT = AlgorithmTypes;

// Six blocks with the default step of 4 make two windows, blocks 0 to 3 and 4 to 5, so work meant
// for the first Program alone would show up if it ran twice.
JobConfig Config(u32 range = 6) {
  JobConfig jc;
  jc.fpga_version = kAcceleratedFpga;
  jc.range_blocks = range;
  return jc;
}

TEST(Erase, FullDeviceLeavesFactoryBadBlocksAloneAndErasesBeyondTheRange) {
  Job job(Config());
  const std::vector<u8> data(kPageBytes, 0x3C);
  for (int d = 0; d < 4; ++d) job.dev(d).SetPage(900, 5, data);  // beyond the image range
  // Two cleared flags with opposite outcomes: block 4 is inside the image range and keeps its
  // data, while block 900 is beyond it and is erased regardless.
  job.host().BlockFlagSet(BLKFLAG_ERASE, 900, false);
  job.host().BlockFlagSet(BLKFLAG_ERASE, 4, false);
  job.host().BlockFlagsCommit();
  job.Start();
  ASSERT_EQ(job.ProgramAll(), ALG_RESULT_OK);
  EXPECT_EQ(job.nand().Erase(), ALG_RESULT_OK);
  EXPECT_TRUE(job.host().FailReports().empty());
  for (int d = 0; d < 4; ++d) {
    EXPECT_TRUE(job.dev(d).PageErased(900, 5)) << "erased though not selected";
    for (u32 b = 0; b < 12; ++b) {
      if (job.IsBad(d, b)) continue;
      // Physical block 4 holds image data on all four DUTs, whatever their bad blocks, so finding
      // it not erased proves that its flag was respected.
      EXPECT_EQ(job.dev(d).PageErased(b, 0), b != 4) << d << " " << b;
    }
    job.ExpectBadBlocksUntouched(d);
    EXPECT_EQ(job.host().SocketStateGet(4 - d), 1);
  }
}

TEST(Erase, FailureIsReportedWithTheBlockAddress) {
  Job job(Config());
  // Block 7 is beyond the six-block range; this erase covers the whole device, so its failure is
  // still reported, at 7 << 12 = 28672.
  job.dev(1).faults().erase_fail = {7};
  job.Start();
  EXPECT_EQ(job.nand().Erase(), ALG_RESULT_OK);
  const auto fails = job.Fails(AT::ERASE);
  ASSERT_EQ(fails.size(), 1u);
  EXPECT_EQ(fails[0].dut_mask, 0x2);
  EXPECT_EQ(fails[0].address, 7u << 12);
  job.host().ClearFailReports();
  // The same fault is run again with the host answering stop, which turns the reported failure
  // into the call's result.
  job.host().SetFailReportAnswer(0);
  EXPECT_EQ(job.nand().Erase(), ALG_RESULT_ERASE_FAIL);
}

TEST(Erase, ManagerStyleErasesEachSocketsPhysicalBlocks) {
  Job job(Config());
  const std::vector<u8> data(kPageBytes, 0x3C);
  for (int d = 0; d < 4; ++d) job.dev(d).SetPage(900, 5, data);
  job.Start();
  ASSERT_EQ(job.ProgramAll(), ALG_RESULT_OK);
  // In this style the erase goes through the scheme's translation of logical blocks, so it stays
  // inside the range: block 900, erased by the full-device style, keeps its data.
  SchemeConfig().bbm_erase = true;
  EXPECT_EQ(job.nand().Erase(), ALG_RESULT_OK);
  EXPECT_TRUE(job.host().FailReports().empty());
  for (int d = 0; d < 4; ++d) {
    for (u32 l = 0; l < job.config().range_blocks; ++l)
      EXPECT_TRUE(job.dev(d).PageErased(job.Phys(d, l), 0)) << d << " " << l;
    EXPECT_FALSE(job.dev(d).PageErased(900, 5));
    job.ExpectBadBlocksUntouched(d);
  }
}

TEST(FirstProgram, NewBadBlocksAreMarkedOnceOnTheirSocket) {
  Job job(Config());
  SchemeConfig().new_bad = true;
  // DUT 0 skips blocks 2 and 5, so its six image blocks end at physical 7; block 8 is free of
  // image data and anything found there is a mark. The same holds for block 10 on DUT 2.
  SchemeConfig().new_bad_blocks[0] = {5, 8};  // 5 was bad already
  SchemeConfig().new_bad_blocks[2] = {10};
  SchemeConfig().new_bad_pages = 2;
  SchemeConfig().new_bad_fill = 0x00;
  job.Start();
  // A step of 3 gives two Program calls over the six blocks, which the last check needs to show
  // that marking happens once.
  ASSERT_EQ(job.ProgramAll(3), ALG_RESULT_OK);
  for (u32 p = 0; p < 2; ++p) {
    EXPECT_EQ(job.dev(0).Page(8, p), std::vector<u8>(kPageBytes, 0x00)) << p;
    EXPECT_EQ(job.dev(2).Page(10, p), std::vector<u8>(kPageBytes, 0x00)) << p;
  }
  EXPECT_TRUE(job.dev(0).PageErased(8, 2));
  job.ExpectBadBlocksUntouched(0);  // block 5 not written again
  EXPECT_TRUE(job.dev(1).PageErased(10, 0));
  EXPECT_TRUE(job.dev(3).PageErased(8, 0));
  // the second window's Program does not write them again
  EXPECT_EQ(job.dev(0).ProgramCount(8, 0), 1u);
}

TEST(FirstProgram, NoMarkPagesWritesNothingIntoNewBadBlocks) {
  Job job(Config());
  SchemeConfig().new_bad = true;
  SchemeConfig().new_bad_blocks[1] = {8};
  // The scheme still reports block 8 as newly bad, but with zero mark pages. The image on DUT 1
  // ends at physical 6, so the block has to stay erased throughout.
  SchemeConfig().new_bad_pages = 0;
  job.Start();
  ASSERT_EQ(job.ProgramAll(), ALG_RESULT_OK);
  for (u32 p = 0; p < kPages; ++p) EXPECT_TRUE(job.dev(1).PageErased(8, p)) << p;
}

TEST(Erase, HandlingType0ErasesBadBlocksOnEverySocket) {
  Job job(Config());
  // The handling type normally also selects the scheme. Moving the selection to a parameter of its
  // own, before Start, lets type 0 act on the erase while the test scheme stays in use.
  job.host().SetValue("Bad block handling type", 0);
  job.host().SetValue("Scheme", kOpsSchemeId);
  job.SetSchemeParameter("Scheme");
  job.Start();
  EXPECT_EQ(job.nand().Erase(), ALG_RESULT_OK);
  for (int d = 0; d < 4; ++d)
    for (u32 b : job.config().bad_blocks[d])
      EXPECT_TRUE(job.dev(d).PageErased(b, 0)) << d << " " << b;
}

TEST(Erase, ADeviceThatStaysBusyFailsWithTheBlockAddress) {
  Job job(Config());
  job.Start();
  SchemeConfig().bbm_erase = true;
  // With blocks 0 and 1 deselected the first erase is block 2, so the expected address, 2 << 12,
  // cannot be mistaken for a default of zero.
  job.host().BlockFlagSet(BLKFLAG_ERASE, 0, false);
  job.host().BlockFlagSet(BLKFLAG_ERASE, 1, false);
  job.host().BlockFlagsCommit();
  job.dev(2).faults().never_ready = true;
  job.host().SetFailReportAnswer(0);
  EXPECT_EQ(job.nand().Erase(), ALG_RESULT_ERASE_FAIL);
  ASSERT_FALSE(job.host().FailReports().empty());
  const auto& f = job.host().FailReports().front();
  EXPECT_EQ(f.op, AT::ERASE);
  EXPECT_EQ(f.dut_mask & 0xF, 0x4);
  EXPECT_EQ(f.address, 2u << 12);
}

TEST(FirstProgram, HandlingType88NeedsALargePageDevice) {
  Job job(Config());
  job.params().main_words = 4096;
  job.host().SetValue("Bad block handling type", 88);
  job.host().SetValue("Scheme", kOpsSchemeId);
  job.SetSchemeParameter("Scheme");
  job.Start();
  // Start accepts the page size; the refusal comes with the first Program, where the marks would
  // be written.
  ImagePageInfo w = job.Window(0, 1);
  try {
    job.nand().Program(w);
    ADD_FAILURE() << "no error report";
  } catch (const HostError& e) {
    EXPECT_EQ(e.Code(), 552u);
    EXPECT_EQ(e.Text(), "MarkBadBlock() can only run with large page device!");
  }
}

TEST(BlankCheck, TheManagersDisturbCheckChoosesTheSockets) {
  for (u16 fpga : {kStandardFpga, kAcceleratedFpga}) {
    JobConfig jc = Config();
    jc.fpga_version = fpga;
    Job job(jc);
    job.Start();
    SchemeConfig().disturb = true;
    SchemeConfig().disturb_duts[3] = 0x5;  // DUTs 0 and 2 only
    SchemeConfig().disturb_duts[4] = 0x0;  // nobody
    std::vector<u8> page(kPageBytes, 0xFF);
    page[7] = 0;
    // Both dirty pages are on sockets that the scheme leaves out: mask 0x5 excludes DUT 1 for
    // block 3, and mask 0 excludes everyone for block 4. Neither may be reported.
    job.dev(1).SetPage(job.Phys(1, 3), 0, page);
    job.dev(3).SetPage(job.Phys(3, 4), 0, page);
    EXPECT_EQ(job.nand().BlankCheck(), ALG_RESULT_OK) << fpga;
    EXPECT_TRUE(job.host().FailReports().empty()) << fpga;
    // DUT 2 is in mask 0x5, so its dirty byte counts. The scheme picks the sockets at page 0 of
    // the block, and the choice has to hold for page 5 as well.
    job.dev(2).SetPage(job.Phys(2, 3), 5, page);
    EXPECT_EQ(job.nand().BlankCheck(), ALG_RESULT_OK) << fpga;
    ASSERT_EQ(job.host().FailReports().size(), 1u) << fpga;
    EXPECT_EQ(job.host().FailReports()[0].dut_mask & 0xF, 0x4);
    EXPECT_EQ(job.host().FailReports()[0].address >> 12, 3u);
    for (int d = 0; d < 4; ++d) EXPECT_EQ(job.host().SocketStateGet(4 - d), 1);
  }
}

TEST(FirstProgram, FillBadBlockWithZeroProgramsOnlyTheSocketsThatHaveItBad) {
  Job job(Config());
  job.host().SetValue("Fill bad block with zero", 1);
  job.Start();
  ASSERT_EQ(job.ProgramAll(), ALG_RESULT_OK);
  const std::vector<u8> zeros(kPageBytes, 0x00);
  for (int d = 0; d < 4; ++d)
    for (u32 b : job.config().bad_blocks[d]) {
      EXPECT_EQ(job.dev(d).Page(b, 0), zeros) << d << " " << b;
      EXPECT_EQ(job.dev(d).Page(b, 1), zeros) << d << " " << b;
      // The zero fill covers pages 0 and 1 and stops there.
      EXPECT_NE(job.dev(d).Page(b, 2), zeros) << d << " " << b;
    }
  // block 2 is bad on DUTs 0 and 3; on DUT 1 it holds the image
  EXPECT_EQ(job.dev(1).Page(2, 0), ImagePage(2, 0));
  EXPECT_EQ(job.dev(2).Page(2, 1), ImagePage(2, 1));
  // The untouched check is switched off because the bad blocks were changed on purpose; the image
  // layout around them must still be right.
  job.ExpectImageOnDevices(nullptr, false);
}

TEST(FirstProgram, HandlingType88MarksEveryPageOfFactoryBadBlocks) {
  JobConfig jc = Config();
  Job job(jc);
  job.host().SetValue("Bad block handling type", 88);
  job.host().SetValue("Scheme", kOpsSchemeId);
  job.SetSchemeParameter("Scheme");
  job.Start();
  ASSERT_EQ(job.ProgramAll(), ALG_RESULT_OK);
  for (u32 p = 0; p < kPages; ++p) {
    const std::vector<u8> page = job.dev(3).Page(9, p);
    // The offsets are byte 5 of each 16-byte piece of the spare area: 2048 + 5, then steps of 16.
    for (u32 k : {2053u, 2069u, 2085u, 2101u}) EXPECT_EQ(page[k], 0x00) << p;
    if (p >= 2) {
      EXPECT_EQ(page[100], 0xFF) << p;
    }
  }
  // block 9 is good on DUT 0: not marked
  for (u32 p = 0; p < kPages; ++p) EXPECT_EQ(job.dev(0).ProgramCount(9, p), 0u) << p;
  job.ExpectImageOnDevices(nullptr, false);
}

// Block 2 lies in the host's image, block 5 beyond it (programmed with 0xFF) in the physical
// blocks the window's own translation gives: the windows that cover them leave them alone.
TEST(FirstProgram, PreProgrammedBlocksBeforeTheImage) {
  Job job(Config());
  // the host's image ends after 4 blocks
  job.host().SetImage(std::vector<u8>(job.image().begin(), job.image().begin() + 4 * kBlockBytes));
  std::array<u32, 4> five{};
  // With the default bad blocks, logical 5 is physical 7, 6, 5 and 7 on DUTs 0 to 3.
  for (int d = 0; d < 4; ++d) five[d] = job.Phys(d, 5);
  // Block 2 goes to 20 to 23, a different block on each DUT, so a mix-up between sockets would
  // show. Block 5 goes exactly where the window would put it, so a second write is caught by the
  // program count and by contents other than 0xFF.
  SchemeConfig().pre_prog = {{2, {{20, 21, 22, 23}}}, {5, five}};
  job.Start();
  // The windows still point into the job's own full image, so they carry real data for block 5
  // although the host's copy ends before it.
  ASSERT_EQ(job.ProgramAll(), ALG_RESULT_OK);
  for (const auto& f : job.host().FailReports())
    ADD_FAILURE() << "op " << f.op << " mask " << int(f.dut_mask) << " address " << f.address;
  for (int d = 0; d < 4; ++d) {
    for (u32 p = 0; p < kPages; ++p) {
      EXPECT_EQ(job.dev(d).Page(20 + d, p), ImagePage(2, p)) << d << " " << p;
      EXPECT_EQ(job.dev(d).ProgramCount(five[d], p), 1u) << "programmed once, with 0xFF";
      EXPECT_EQ(job.dev(d).Page(five[d], p), std::vector<u8>(kPageBytes, 0xFF));
      EXPECT_TRUE(job.dev(d).PageErased(job.Phys(d, 2), p)) << "the window skipped block 2";
    }
  }
  // Flag changes are logged by logical block: the program flags of 2 and 5 are cleared, which
  // keeps the windows off them.
  std::set<u32> cleared;
  for (const auto& f : job.host().FlagSets())
    if (f.array == BLKFLAG_PROGRAM && !f.selected) cleared.insert(f.sector);
  EXPECT_EQ(cleared, (std::set<u32>{2, 5}));
  EXPECT_EQ(job.nand().m_pPreProgBlocks[0], 1);
  EXPECT_EQ(job.nand().m_pPreProgBlocks[1], 1);
  // the next power-up restores the flags
  job.PowerDown();
  // The flag log keeps growing, so entries from this index on belong to the second power-up.
  const std::size_t before = job.host().FlagSets().size();
  job.nand().PowerUp();
  EXPECT_EQ(job.nand().m_pPreProgBlocks[0], 0);
  EXPECT_EQ(job.nand().m_pPreProgBlocks[1], 0);
  std::set<u32> restored;
  for (std::size_t i = before; i < job.host().FlagSets().size(); ++i) {
    const auto& f = job.host().FlagSets()[i];
    if (f.array == BLKFLAG_PROGRAM && f.selected) restored.insert(f.sector);
  }
  EXPECT_EQ(restored, (std::set<u32>{2, 5}));
  // PowerUp was called on the object directly, so the job still counts itself as powered down and
  // its destructor would not know to power down again.
  job.PowerDown();
}

}  // namespace
}  // namespace opstest
