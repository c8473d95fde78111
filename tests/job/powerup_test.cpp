// Power-up, identification, the default bad-block scan with the manager feeding, and power-down
// with its rescan, on the CPU-driven and the state-machine FPGAs.
#include <gtest/gtest.h>

#include <array>

#include "tests/job/job_fixture.h"

namespace jobtest {
namespace {

using Dev = AlgorithmTypes;

// Takes a simulated programmer with four devices through job set-up, power-up and power-down, and
// checks what the algorithm found and what it told the host. A test first shapes the socket
// configuration, then builds a Job from it, sets host values, and calls Initialize before PowerUp.
// Results are read from the per-block DUT masks, the failure reports, the event log and the error
// the simulated host throws. DUT d is in socket 4 - d, so masks and array indexes count DUTs while
// log lines name sockets.
class PowerTest : public ::testing::TestWithParam<FpgaVariant> {
 protected:
  // The scheme settings and the call record are shared between tests, so they are reset before and
  // after each one.
  void SetUp() override {
    Reset();
    platform::DebugTake();
    config = Config(GetParam());
  }
  void TearDown() override { Reset(); }

  // Sets each socket's factory bad blocks.
  void BadBlocks(const std::array<std::vector<u32>, 4>& bad) {
    // The index is the DUT number, not the socket number: bad[0] describes the device in socket 4.
    for (int d = 0; d < 4; ++d) config.sockets[d].bad_blocks = bad[d];
  }

  // Has to be complete before a Job is built, since the Job hands it to the programmer in its
  // constructor.
  sim::ProgrammerConfig config;
};

TEST_P(PowerTest, FourDevicesEachWithItsOwnBadBlocks) {
  // Block 5 is bad on DUTs 0 and 3, so its mask must merge both bits: 0x1 | 0x8 = 0x9. DUT 2 has
  // no bad block and covers the empty list.
  const std::array<std::vector<u32>, 4> bad = {{{5, 100}, {7}, {}, {5, 900, 1023}}};
  BadBlocks(bad);
  {
    Job job(config);
    ASSERT_TRUE(job.ok());
    job.host().SetValue("Bad block handling type", kRecorderId);
    job.Initialize();
    // Drops what Initialize recorded, so that the order compared below starts with the power-up.
    Calls().clear();
    job.PowerUp();

    for (int d = 0; d < 4; ++d)
      EXPECT_EQ(job.Bad(d), std::set<u32>(bad[d].begin(), bad[d].end())) << "DUT " << d;
    EXPECT_EQ(job.nand()->m_PrimaryBadBlockInfo_p[5], 0x9);
    EXPECT_TRUE(job.host().FailReports().empty());
    EXPECT_TRUE(job.host().Errors().empty());

    // the manager is fed in its order, bad blocks ascending with the DUT mask
    const std::vector<std::string> order = {
        "BB_InitialHandleBBMark", "GetBlocksToMarkBad",   "NewDevicesNotify",
        "ReportBadBlock 0x9 5",   "ReportBadBlock 0x2 7", "ReportBadBlock 0x1 100",
        "ReportBadBlock 0x8 900", "ReportBadBlock 0x8 1023", "ReportBackBadBlock",
        "PostBadBlockInfo",       "BadBlocksReadNotify"};
    EXPECT_EQ(Calls(), order);

    // each socket's list in the event log (socket 4 - DUT)
    EXPECT_TRUE(job.Logged("Skt4 bad blocks= < 2> 5, 100,")) << job.Log();
    EXPECT_TRUE(job.Logged("Skt3 bad blocks= < 1> 7,")) << job.Log();
    EXPECT_TRUE(job.Logged("Skt2 bad blocks= < 0>")) << job.Log();
    EXPECT_TRUE(job.Logged("Skt1 bad blocks= < 3> 5, 900, 1023,")) << job.Log();

    // supplies, pins and the host's notifications
    EXPECT_EQ(job.host().Supply(0), 330);
    EXPECT_EQ(job.host().Supply(1), 800);
    EXPECT_EQ(job.host().Supply(2), 300);
    EXPECT_TRUE(job.host().Powered());
    EXPECT_TRUE(job.host().ScanDone());
    EXPECT_EQ(job.host().PinLevel(PIN_NAME_E(12)), PIN_LEVEL_HIGH);
    EXPECT_EQ(job.nand()->m_SBImagePos, ~u64{0});
    EXPECT_EQ(job.nand()->m_ucFirstCallFlags, 0xFF);

    // nothing written into the devices by the power-up
    for (int d = 0; d < 4; ++d) EXPECT_EQ(job.dev(d).stats().programs, 0u);

    // Cleared again so that the last entry read below comes from the power-down.
    Calls().clear();
    job.PowerDown();
    EXPECT_TRUE(job.host().FailReports().empty());
    EXPECT_FALSE(job.LoggedPrefix("Inconsistent Bad Block Info"));
    EXPECT_EQ(Calls().back(), "CleanUpGetBlocksToMarkBad");
    EXPECT_EQ(job.host().Supply(0), 0);
    EXPECT_EQ(job.host().Supply(1), 0);
    EXPECT_EQ(job.host().Supply(2), 0);
    EXPECT_FALSE(job.host().Powered());
    // Power-down clears the block masks, so Bad() has to be read while the job is still powered
    // up.
    EXPECT_EQ(job.nand()->m_PrimaryBadBlockInfo_p[5], 0);

    // a second power cycle of the same job finds the same
    job.host().ClearEventLog();
    // The log was emptied just before, so the Skt1 line found below must come from this second
    // power-up.
    job.PowerUp();
    EXPECT_EQ(job.Bad(3), std::set<u32>({5, 900, 1023}));
    EXPECT_TRUE(job.Logged("Skt1 bad blocks= < 3> 5, 900, 1023,"));
    job.PowerDown();

    // The leak checks count only once the algorithm object is gone. Destroy() also sets the Job's
    // algorithm pointers to null, so nand() must not be used from here on.
    ASSERT_TRUE(job.Destroy());
    EXPECT_EQ(LM_Phapi::AlignedBufCount(), 0);
    EXPECT_EQ(job.host().LiveBlocks(), 0u);
    EXPECT_TRUE(job.host().MemoryProblems().empty());
  }
}

// DUT 0 is refused for its number of bad blocks and DUT 2 for a bad block 0. DUT 3 has one
// ordinary bad block and must not be reported. The handling type stays at 1, as the Job's
// constructor sets it.
TEST_P(PowerTest, SchemeChecksFailExactlyTheSocketsTheyRefuse) {
  std::vector<u32> many;
  for (u32 b = 10; b < 31; ++b) many.push_back(b);  // 21 > 20 allowed
  BadBlocks({{many, {}, {0, 50}, {20}}});
  Job job(config);
  ASSERT_TRUE(job.ok());
  job.Initialize();
  job.PowerUp();
  EXPECT_TRUE(job.Logged("To many bad blocks on Skt4, need:22 blocks")) << job.Log();
  EXPECT_TRUE(job.Logged("Block 0 is bad on Skt2")) << job.Log();
  const auto& fails = job.host().FailReports();
  // Each refused DUT gets its own report, in DUT order: mask 0x1, then 0x4.
  ASSERT_EQ(fails.size(), 2u);
  EXPECT_EQ(fails[0].op, Dev::READ);
  EXPECT_EQ(fails[0].dut_mask, 0x1);
  EXPECT_EQ(fails[1].dut_mask, 0x4);
  EXPECT_EQ(fails[1].address, 0u);
  EXPECT_EQ(fails[1].data, 1);
  EXPECT_TRUE(job.host().Errors().empty());
  job.PowerDown();
}

TEST_P(PowerTest, HostStoppingAfterARefusedSocketEndsThePowerUp) {
  BadBlocks({{{}, {0}, {}, {}}});
  Job job(config);
  ASSERT_TRUE(job.ok());
  job.Initialize();
  // Answer 0 tells the algorithm to stop. With the default answer the same kind of refusal only
  // costs the socket, as in the test before.
  job.host().SetFailReportAnswer(0);
  const HostError e = job.ExpectError([&] { job.PowerUp(); });
  EXPECT_EQ(e.Code(), 553u);
  EXPECT_EQ(e.Text(), "unexpected number or position of bad blocks see eventlog");
  EXPECT_EQ(e.File(), "..\\stdnand");
  // The power-down must still run without an error after a power-up that was broken off.
  job.PowerDown();
}

// One way to spoil a device, with the first failure report it must lead to.
struct DeviceFault {
  const char* name;
  // Edits the configuration of a single socket before the programmer is built.
  std::function<void(sim::NandConfig&)> apply;
  Dev::DEV_OP_E op;
  // For an ID fault, address is the index of the ID byte that differs and data is the value
  // expected there.
  u32 address;
  u16 data;
};

class DeviceFaultTest
    : public ::testing::TestWithParam<std::tuple<FpgaVariant, DeviceFault>> {
 protected:
  void SetUp() override { Reset(); }
};

TEST_P(DeviceFaultTest, FailsThatSocketAndTheOthersGoOn) {
  const auto& [variant, fault] = GetParam();
  sim::ProgrammerConfig config = Config(variant);
  config.sockets[0].bad_blocks = {3};
  config.sockets[1].bad_blocks = {44};
  config.sockets[2].bad_blocks = {55};
  config.sockets[3].bad_blocks = {66};
  // DUT 2 already has bad block 55 at this point. Its empty list further down therefore shows that
  // the failed socket left the scan, not that there was nothing to find.
  fault.apply(config.sockets[2]);
  Job job(config);
  ASSERT_TRUE(job.ok());
  job.Initialize();
  job.PowerUp();
  EXPECT_TRUE(job.host().Errors().empty());

  const auto fails = job.FailsOf(2);
  ASSERT_FALSE(fails.empty());
  EXPECT_EQ(fails[0].op, fault.op);
  EXPECT_EQ(fails[0].dut_mask, 0x4);
  EXPECT_EQ(fails[0].address, fault.address);
  EXPECT_EQ(fails[0].data, fault.data);
  // No report may name another DUT, neither alone nor together with DUT 2.
  for (const auto& r : job.host().FailReports()) EXPECT_EQ(r.dut_mask, 0x4);
  // the socket is off; the others keep their bad blocks
  EXPECT_EQ(LM_Phapi::ActiveDUTMaskGet(), 0xB);
  // With DUT 2 switched off the active mask is 0xF without 0x4, which is 0xB. The other three DUTs
  // must still have been scanned to the end.
  EXPECT_EQ(job.Bad(0), std::set<u32>({3}));
  EXPECT_EQ(job.Bad(1), std::set<u32>({44}));
  EXPECT_EQ(job.Bad(3), std::set<u32>({66}));
  EXPECT_TRUE(job.Bad(2).empty());
  EXPECT_TRUE(job.Logged("Skt2 bad blocks= <disabled> ")) << job.Log();
  job.PowerDown();
  EXPECT_TRUE(job.host().Errors().empty());
}

// The good ID starts 0xC2, 0xF1. WrongMaker differs at byte 0, so address 0 and data 0xC2 are
// expected; WrongDevice differs at byte 1, so address 1 and data 0xF1. An absent device already
// fails at byte 0. NeverReady is reported as a READ failure, not as an ID failure.
const DeviceFault kFaults[] = {
    {"WrongMaker", [](sim::NandConfig& c) { c.id = {0xEC, 0xF1}; }, Dev::IDCHECK, 0, 0xC2},
    {"WrongDevice", [](sim::NandConfig& c) { c.id = {0xC2, 0xDA}; }, Dev::IDCHECK, 1, 0xF1},
    {"Missing", [](sim::NandConfig& c) { c.present = false; }, Dev::IDCHECK, 0, 0xC2},
    {"NeverReady", [](sim::NandConfig& c) { c.faults.never_ready = true; }, Dev::READ, 0, 0},
};

// Each of the three FPGA variants is combined with each of the four faults, which gives twelve
// tests.
INSTANTIATE_TEST_SUITE_P(
    Faults, DeviceFaultTest, ::testing::Combine(::testing::ValuesIn(kVariants), ::testing::ValuesIn(kFaults)),
    [](const auto& info) {
      // Joined with an underscore because test names may hold only letters, digits and
      // underscores, for example Standard_WrongMaker.
      return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

// The error text names ResetDie, so the power-up ends at the reset and does not get as far as the
// scan's own error.
TEST_P(PowerTest, NeverReadyDeviceWithTheHostStoppingEndsThePowerUp) {
  config.sockets[1].faults.never_ready = true;
  Job job(config);
  ASSERT_TRUE(job.ok());
  job.Initialize();
  job.host().SetFailReportAnswer(0);
  const HostError e = job.ExpectError([&] { job.PowerUp(); });
  EXPECT_EQ(e.Text(), "Unknown error calling ResetDie");
  // Stops the test here if no report came, because the next lines read element 0.
  ASSERT_FALSE(job.host().FailReports().empty());
  EXPECT_EQ(job.host().FailReports()[0].op, Dev::READ);
  EXPECT_EQ(job.host().FailReports()[0].dut_mask, 0x2);
  job.PowerDown();
}

TEST_P(PowerTest, WrongIdWithTheHostStoppingEndsTheScan) {
  config.sockets[3].id = {0xC2, 0x11};
  Job job(config);
  ASSERT_TRUE(job.ok());
  job.Initialize();
  // a host that keeps the failed socket on and answers stop: the scan's safety check ends it
  job.front().SetFailedSocketsOff(false);
  // Both settings are needed: the socket has to stay active after its report, and the host has to
  // refuse to go on.
  job.host().SetFailReportAnswer(0);
  const HostError e = job.ExpectError([&] { job.PowerUp(); });
  EXPECT_EQ(e.Text(), "Unknown error calling BadBlockMemUpdate");
  // the safety loop posts the failing socket (socket 1 = DUT 3)
  EXPECT_TRUE(job.Logged("StdNand::IDCheckLoop(): failed on socket(s): 1, ")) << job.Log();
  job.PowerDown();
}

// Power-down scans again and compares the result with the power-up's. The marks are therefore
// changed between the two calls, one added and one removed, since either direction counts as a
// difference.
TEST_P(PowerTest, MarksChangedDuringTheJobFailThatSocketAtPowerDown) {
  config.sockets[1].bad_blocks = {12};
  Job job(config);
  ASSERT_TRUE(job.ok());
  job.Initialize();
  job.PowerUp();
  ASSERT_TRUE(job.host().FailReports().empty());
  // DUT 3's block 77 gets a mark, DUT 1's block 12 loses its mark (erased), DUT 0 unchanged
  job.dev(3).SetPage(77, 0, SparePage({0x00}));
  // Erasing takes the mark away, so block 12 goes from mask 0x2 to 0x0, while block 77 on DUT 3
  // goes from 0x0 to 0x8.
  job.dev(1).EraseContents(12);
  job.PowerDown();
  EXPECT_TRUE(job.Logged("Inconsistent Bad Block Info: Block 12 was 0x2, now it's 0x0")) << job.Log();
  EXPECT_TRUE(job.Logged("Inconsistent Bad Block Info: Block 77 was 0x0, now it's 0x8")) << job.Log();
  const auto& fails = job.host().FailReports();
  // The differences of both blocks are gathered into a single report: 0x2 | 0x8 = 0xA.
  ASSERT_EQ(fails.size(), 1u);
  EXPECT_EQ(fails[0].op, Dev::READ);
  EXPECT_EQ(fails[0].dut_mask, 0xA);
  EXPECT_EQ(fails[0].address, 0u);
}

TEST_P(PowerTest, NoRescanWithoutTheMarkCheckOrWithAnAbortPending) {
  for (int variant = 0; variant < 2; ++variant) {
    Job job(config);
    ASSERT_TRUE(job.ok());
    // Variant 0 turns the mark check off, and does so before Initialize; variant 1 leaves it on
    // and relies on the abort.
    if (variant == 0) job.host().SetValue("Check BB Marker In DataFile", 0);
    job.Initialize();
    job.PowerUp();
    // The rescan would find this new mark, as in the test before, so an empty log and no reports
    // show that it did not run.
    job.dev(0).SetPage(300, 0, SparePage({0x00}));
    // Counts from the polls made so far, so the abort is seen at the first poll of the power-down.
    if (variant == 1) job.host().AbortAtPoll(job.host().Polls() + 1);
    job.PowerDown();
    EXPECT_FALSE(job.LoggedPrefix("Inconsistent Bad Block Info")) << variant;
    EXPECT_TRUE(job.host().FailReports().empty()) << variant;
  }
}

TEST_P(PowerTest, BlocksTheSchemeDeclaresBadJoinTheScan) {
  config.sockets[0].bad_blocks = {9};
  Job job(config);
  ASSERT_TRUE(job.ok());
  // Config() without an argument is the test scheme's settings, not the programmer configuration
  // that Config(variant) returns.
  Config().new_bad_status = 1;
  // Block 9 is also a factory bad block of this DUT. The duplicate must simply merge, leaving 9
  // and 301.
  Config().new_bad[0] = {9, 301};
  Config().new_bad[2] = {302, 5000};  // a block beyond the device is left out
  job.host().SetValue("Bad block handling type", kRecorderId);
  job.Initialize();
  job.PowerUp();
  EXPECT_EQ(job.Bad(0), std::set<u32>({9, 301}));
  EXPECT_EQ(job.Bad(2), std::set<u32>({302}));
  ASSERT_NE(job.nand()->m_pScanBadBlockCopy, nullptr);
  // The copy holds what the scan itself read: 0 for block 301, which only the scheme declared, and
  // 0x1 for block 9, which carries a mark.
  EXPECT_EQ(job.nand()->m_pScanBadBlockCopy[301], 0);
  EXPECT_EQ(job.nand()->m_pScanBadBlockCopy[9], 0x1);
  // the rescan adds them again: nothing changed
  job.PowerDown();
  EXPECT_FALSE(job.LoggedPrefix("Inconsistent Bad Block Info")) << job.Log();
  EXPECT_TRUE(job.host().FailReports().empty());
  EXPECT_EQ(job.nand()->m_pScanBadBlockCopy, nullptr);
}

TEST_P(PowerTest, IdentificationWithExtraIds) {
  Job job(config);
  ASSERT_TRUE(job.ok());
  job.host().SetValue("extra ID: check extra IDs", 2);
  job.host().SetValue("extra ID: 1th ID value", 0x80);
  job.host().SetValue("extra ID: 2th ID value", 0x95);
  job.Initialize();
  job.PowerUp();
  EXPECT_TRUE(job.IDCheck());
  EXPECT_TRUE(job.host().FailReports().empty());

  // a device whose third ID byte differs fails only the host's identification
  job.PowerDown();
  job.dev(1);  // present
  // The devices stay as they are and only the expected value changes, from 0x95 to 0x96. All four
  // DUTs therefore mismatch, which gives the mask 0xF below.
  job.host().SetValue("extra ID: 2th ID value", 0x96);
  // The job is set up again after the value was changed and before the next power-up.
  job.Initialize();
  job.PowerUp();
  EXPECT_TRUE(job.host().FailReports().empty());  // the safety loops compare no extra IDs
  EXPECT_TRUE(job.IDCheck());                     // the host answers go on
  const auto& fails = job.host().FailReports();
  ASSERT_EQ(fails.size(), 1u);
  EXPECT_EQ(fails[0].op, Dev::IDCHECK);
  EXPECT_EQ(fails[0].dut_mask, 0xF);
  EXPECT_EQ(fails[0].address, 0xED01u);
  // The report carries the expected value, 0x96, not the byte the device returned.
  EXPECT_EQ(fails[0].data, 0x96);
  job.PowerDown();
}

TEST_P(PowerTest, Fill00ProgramsTheMarkPagesOfInitialBadBlocksOnThoseSocketsOnly) {
  config.sockets[1].bad_blocks = {40};
  config.sockets[2].bad_blocks = {40, 41};
  Job job(config);
  ASSERT_TRUE(job.ok());
  job.host().SetValue("Fill00 to Initial BB", 1);
  job.Initialize();
  job.PowerUp();
  // The whole page is compared, spare bytes included, so the fill must cover kDevPageBytes.
  const std::vector<u8> zeros(kDevPageBytes, 0x00);
  EXPECT_EQ(job.dev(1).Page(40, 0), zeros);
  EXPECT_EQ(job.dev(2).Page(40, 0), zeros);
  EXPECT_EQ(job.dev(2).Page(41, 0), zeros);
  // Block 40 is bad on DUTs 1 and 2 only. The same block on DUTs 0 and 3 must stay erased, as must
  // block 41 on DUT 1.
  EXPECT_TRUE(job.dev(0).PageErased(40, 0));
  EXPECT_TRUE(job.dev(3).PageErased(40, 0));
  EXPECT_TRUE(job.dev(1).PageErased(41, 0));
  EXPECT_EQ(job.dev(0).stats().programs, 0u);
  // Programming only some DUTs must not leave the others inactive afterwards.
  EXPECT_EQ(LM_Phapi::ActiveDUTMaskGet(), 0xF);
  EXPECT_TRUE(job.host().FailReports().empty());
  job.PowerDown();
  // A page of zeros still reads as a bad-block mark, so the rescan finds the same blocks and
  // reports no difference.
  EXPECT_TRUE(job.host().FailReports().empty()) << job.Log();
}

TEST_P(PowerTest, TwoDiesAreScannedDieByDieAndSocketsParkedForADie) {
  // Declared before the Job, so the parameters are put back only after the Job has been destroyed.
  ParmsGuard guard;
  // Die 0 covers blocks 0 to 511 and die 1 blocks 512 to 1023. The array is static because the
  // algorithm keeps only a pointer to it.
  static NandDieInfo dies[2] = {{0xF1, PIN_CE, 0, 511, {}}, {0xF1, PIN_CE, 512, 1023, {}}};
  _parms.dev_flags |= 0x100;
  config.sockets[0].bad_blocks = {100, 600};
  config.sockets[3].bad_blocks = {1000};
  Job job(config);
  ASSERT_TRUE(job.ok());
  // Set before Initialize, which already reacts to the second die with the log line checked next.
  job.nand()->m_pDieInfo = dies;
  job.Initialize();
  EXPECT_TRUE(job.Logged("Disable SB as Multi-Dies not supported yet"));
  job.PowerUp();
  // Block numbers count through the whole device: block 600 lies on die 1 and is listed as 600,
  // not as 88.
  EXPECT_EQ(job.Bad(0), std::set<u32>({100, 600}));
  EXPECT_EQ(job.Bad(3), std::set<u32>({1000}));
  EXPECT_EQ(LM_Phapi::ActiveDUTMaskGet(), 0xF);

  // DUTs without a block on die 1 are parked (their sockets off) and come back with die 0
  StdNand* n = job.nand();
  // Gives each DUT the die it needs. For a switch to die 1, DUTs 0 and 3 have no work there and
  // are parked, which gives the off mask 0x9 and the active mask 0x6.
  u32 dieIndex[4] = {0, 1, 1, 0};
  ASSERT_TRUE(n->SwitchToDie(1, dieIndex));
  EXPECT_EQ(job.host().SocketStateGet(4), 4);
  EXPECT_EQ(job.host().SocketStateGet(1), 4);
  EXPECT_EQ(job.host().SocketStateGet(3), 1);
  EXPECT_EQ(n->m_dwDieOffDuts, 0x9u);
  EXPECT_EQ(LM_Phapi::ActiveDUTMaskGet(), 0x6);
  // while sockets are parked a failure goes on whatever the host answers
  job.host().SetFailReportAnswer(0);
  // Keeps DUT 1's socket on after the report, so that all four DUTs can be active again after the
  // switch back.
  job.front().SetFailedSocketsOff(false);
  EXPECT_TRUE(n->MisCompare(AlgorithmTypes::READ, 0x2, 0x1234, 0));
  job.host().SetFailReportAnswer(1);
  // Without a list no DUT is left out, so the parked sockets come back and the off mask returns to
  // 0.
  ASSERT_TRUE(n->SwitchToDie(0, nullptr));
  EXPECT_EQ(n->m_dwDieOffDuts, 0u);
  EXPECT_EQ(LM_Phapi::ActiveDUTMaskGet(), 0xF);
  job.host().SetFailReportAnswer(0);
  // The same call as above now returns false, because with no socket parked the host's answer 0
  // counts again.
  EXPECT_FALSE(n->MisCompare(AlgorithmTypes::READ, 0x2, 0x1234, 0));
  job.host().SetFailReportAnswer(1);
  // no DUT left on a die: the switch fails
  u32 none[4] = {0, 0, 0, 0};
  EXPECT_FALSE(n->SwitchToDie(1, none));
  // The failed switch is followed by a good one to die 0, so that the power-down starts with a
  // usable set of sockets.
  ASSERT_TRUE(n->SwitchToDie(0, nullptr));
  job.PowerDown();
  EXPECT_FALSE(job.LoggedPrefix("Inconsistent Bad Block Info"));
}

TEST_P(PowerTest, FailingSocketsArePostedInSocketOrder) {
  config.sockets[0].id = {0xC2, 0x01};
  config.sockets[3].id = {0xC2, 0x01};
  Job job(config);
  ASSERT_TRUE(job.ok());
  job.Initialize();
  job.PowerUp();
  // The order is by socket number, so DUT 3 (socket 1) comes before DUT 0 (socket 4).
  EXPECT_TRUE(job.Logged("StdNand::IDCheckLoop(): failed on socket(s): 1, 4, ")) << job.Log();
  const auto& fails = job.host().FailReports();
  ASSERT_EQ(fails.size(), 1u);  // both sockets in one report, then off
  EXPECT_EQ(fails[0].dut_mask, 0x9);
  // Address 1 is the index of the second ID byte, the one that was changed on both devices.
  EXPECT_EQ(fails[0].address, 1u);
  job.PowerDown();
}

TEST_P(PowerTest, PinsAndBitErrorCountersOfThePowerCycle) {
  // Covers both jobs below; the second one changes dev_code, which must not reach later tests.
  ParmsGuard guard;
  {
    Job job(config);
    ASSERT_TRUE(job.ok());
    job.host().SetValue("Debug Messages in Eventlog", 1);
    job.Initialize();
    job.PowerUp();
    EXPECT_EQ(job.host().PinLevel(PIN_NAME_E(179)), PIN_LEVEL_LOW);
    // Written by hand to have a count to look for: first index 1 is printed as Skt2 and second
    // index 2 as column 2, so the line shows 2:007.
    job.nand()->m_BitErrCount[1][2] = 7;
    job.PowerDown();
    EXPECT_TRUE(job.Logged("BitErrors Skt2-> 1:000 2:007 3:000 4:000")) << job.Log();
    EXPECT_TRUE(job.Logged("BitErrors Skt4-> 1:000 2:000 3:000 4:000"));
    EXPECT_EQ(job.host().PinLevel(PIN_NAME_E(12)), PIN_LEVEL_LOW);
  }
  {
    // device codes 531 and 294 leave host pin 179 alone
    Job job(config);
    ASSERT_TRUE(job.ok());
    // Changed before Initialize, so that set-up and power-up both run with the new device code.
    _parms.dev_code = 531;
    job.Initialize();
    job.PowerUp();
    EXPECT_EQ(job.host().PinLevel(PIN_NAME_E(179)), -1);
    EXPECT_FALSE(job.LoggedPrefix("BitErrors"));
    job.PowerDown();
  }
}

// Skips Initialize on purpose. The refusal has to come before the device is powered, so the host
// must still show it as unpowered.
TEST_P(PowerTest, PowerUpBeforeTheJobSetUpIsRefused) {
  Job job(config);
  ASSERT_TRUE(job.ok());
  const HostError e = job.ExpectError([&] { job.PowerUp(); });
  EXPECT_EQ(e.Code(), 553u);
  EXPECT_EQ(e.Text(), "Initialization failed");
  EXPECT_FALSE(job.host().Powered());
}

// Runs each PowerTest case once per FPGA variant, with the variant's name at the end of the test
// name.
INSTANTIATE_TEST_SUITE_P(Fpga, PowerTest, ::testing::ValuesIn(kVariants), VariantName);

}  // namespace
}  // namespace jobtest
