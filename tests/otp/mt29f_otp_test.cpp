// The MT29F-style OTP command set: OTP commands in normal mode ("MT29FCMD" absent or 0), or the
// OTP operation mode switched on and off with SET FEATURES 90h around every operation.
#include <gtest/gtest.h>

#include "otp_job.h"

using namespace otptest;

namespace {

// One way of running the fixture. The name ends up as the suffix of the test names, so it has to
// be alphanumeric and unique.
struct Mode {
  const char* name;
  bool set;  // "MT29FCMD" 1; absent otherwise
};

// Builds a started MT29F-style job per test, with or without the "MT29FCMD" value. The value is
// set before Start(), and the debug text is emptied afterwards so that a test sees the output of
// its own operations.
class Mt29fOtp : public ::testing::TestWithParam<Mode> {
 protected:
  void SetUp() override {
    OtpJobConfig c;
    c.mt29f = true;
    c.access = sim::OtpAccess::kFeature;
    job_ = std::make_unique<OtpJob>(c);
    if (GetParam().set) job_->host().SetValue("MT29FCMD", 1);
    job_->Start();
    platform::DebugTake();
  }
  OtpJob& job() { return *job_; }

  // Checks both the device's mode and its feature 90h register on all four sockets. Tests call it
  // after failing operations too, since an early exit must not leave a device in OTP mode, where
  // ordinary page accesses would go to the OTP area.
  void ExpectNormalMode() {
    for (int d = 0; d < 4; ++d) {
      EXPECT_FALSE(job().dev(d).InOtpMode()) << "DUT " << d;
      EXPECT_EQ(job().dev(d).Feature(0x90)[0], 0) << "DUT " << d;
    }
  }

  std::unique_ptr<OtpJob> job_;
};

}  // namespace

TEST_P(Mt29fOtp, ProgramVerifyReadAndBlankCheck) {
  EXPECT_EQ(job().nand().BlankCheckOTP(), ALG_RESULT_OK);
  const std::string blank = platform::DebugTake();
  EXPECT_NE(blank.find("StdNand_MT29FOTP::BlankCheckOTP()\n"), std::string::npos);
  EXPECT_NE(blank.find("StdNand_MT29FOTP::BlankCheck()  BlankCheck OTP pages finished\n"),
            std::string::npos);
  ImagePageInfo w = job().OtpWindow();
  ASSERT_EQ(job().nand().Program(w), ALG_RESULT_OK);
  job().ExpectOtpProgrammed();
  ExpectNormalMode();
  for (int d = 0; d < 4; ++d) {
    // One program per sector and device; a page written twice would leave the same contents but
    // raise this count.
    EXPECT_EQ(job().dev(d).stats().otp_programs, kSectors);
    // The same page numbers in ordinary block 0 must stay blank. That is where the data would land
    // if a device took the programs for normal ones.
    for (u32 p = 2; p < 2 + kSectors; ++p) EXPECT_TRUE(job().dev(d).PageErased(0, p));
  }
  EXPECT_NE(platform::DebugTake().find("StdNand_MT29FOTP::ProgramOTP() sector #1029\n"),
            std::string::npos);
  EXPECT_EQ(job().nand().Verify(w), ALG_RESULT_OK);
  EXPECT_TRUE(job().host().FailReports().empty());

  // read: the host's selection, or every sector of the window with all
  job().Select(BLKFLAG_PROGRAM, kFirstSector + 4, false);
  job().SetReadDut(3);
  for (const bool all : {false, true}) {
    // Declared inside the loop so that the second pass starts from a fresh A5h fill and cannot
    // pass on bytes from the first.
    std::vector<u8> buf;
    ImagePageInfo r = job().ReadWindow(buf);
    EXPECT_EQ(job().mt29f().ReadOTP(r, all), ALG_RESULT_OK);
    for (u32 i = 0; i < kSectors; ++i) {
      const std::vector<u8> got(buf.begin() + i * kDevPageBytes,
                                buf.begin() + (i + 1) * kDevPageBytes);
      const bool skipped = i == 4 && !all;
      EXPECT_EQ(got, skipped ? std::vector<u8>(kDevPageBytes, 0xA5) : OtpData(i))
          << "sector " << i << " all " << all;
    }
  }
  ExpectNormalMode();

  // The sectors now hold data, so the same blank check has to fail. Answer 0 stops it at the first
  // report: all four DUTs at once (0xF), at address 2, the first OTP page.
  job().host().SetFailReportAnswer(0);
  EXPECT_EQ(job().nand().BlankCheckOTP(), ALG_RESULT_BLANKCHECK_FAIL);
  ExpectNormalMode();
  const auto fails = job().Fails(AlgorithmTypes::BLANKCHECK);
  ASSERT_EQ(fails.size(), 1u);
  EXPECT_EQ(fails[0].dut_mask, 0xF);
  EXPECT_EQ(fails[0].address, 2u);
}

TEST_P(Mt29fOtp, VerifyMismatch) {
  for (int d = 0; d < 4; ++d)
    for (u32 i = 0; i < kSectors; ++i) {
      std::vector<u8> data = OtpData(i);
      // The pages are placed directly in the devices, so the test does not depend on programming.
      // Just one bit of byte 100 in sector 2 differs, and on DUT 1 alone.
      if (d == 1 && i == 2) data[100] ^= 0x01;
      job().dev(d).SetOtpPage(kFirstOtpPage + i, data);
    }
  job().host().SetFailReportAnswer(0);
  ImagePageInfo w = job().OtpWindow();
  EXPECT_EQ(job().nand().VerifyOTP(w), ALG_RESULT_VERIFY_FAIL);
  ExpectNormalMode();
  const auto fails = job().Fails(AlgorithmTypes::VERIFY);
  ASSERT_EQ(fails.size(), 1u);
  EXPECT_EQ(fails[0].dut_mask, 0x2);
  // The OTP address is page plus byte offset: sector 2 lies in page 2 + 2 = 4, and byte 100 makes
  // it 104.
  EXPECT_EQ(fails[0].address, 4u + 100u);
  // The report carries the image's byte and not the one read. It is 100 * 5 + 2 * 31 + 1 = 563,
  // which is 0x33 in eight bits, while DUT 1 holds 0x32.
  EXPECT_EQ(fails[0].data, OtpData(2)[100]);
}

// Protect locks the area; a later program is refused by the devices, which the status check
// reports.
TEST_P(Mt29fOtp, ProtectThenProgramIsRefused) {
  EXPECT_EQ(job().nand().Protect(), ALG_RESULT_OK);
  const std::string trace = platform::DebugTake();
  EXPECT_NE(trace.find("StdNand_MT29FOTP::Protect()\n"), std::string::npos);
  EXPECT_NE(trace.find("StdNand_MT29FOTP::Protect() Done\n"), std::string::npos);
  for (int d = 0; d < 4; ++d) {
    EXPECT_TRUE(job().dev(d).OtpLocked());
    // Page 1 lies below the sectors' first page, 2, and must still be blank after protection.
    EXPECT_EQ(job().dev(d).OtpPage(1), std::vector<u8>(kDevPageBytes, 0xFF));
  }
  ExpectNormalMode();
  // Looked for before the refused program as well, so that finding the message later proves that
  // the program attempt logged it.
  EXPECT_FALSE(job().LogHas("MT29OTP pages are protected."));

  job().host().SetFailReportAnswer(0);
  ImagePageInfo w = job().OtpWindow();
  EXPECT_EQ(job().nand().ProgramOTP(w), ALG_RESULT_PROGRAM_FAIL);
  ExpectNormalMode();
  EXPECT_TRUE(job().LogHas("MT29OTP pages are protected."));
  const auto fails = job().Fails(AlgorithmTypes::PROGRAM);
  ASSERT_EQ(fails.size(), 1u);
  EXPECT_EQ(fails[0].dut_mask, 0xF);
  EXPECT_EQ(fails[0].address, 0u);
  EXPECT_EQ(fails[0].data, 0xE0);
  // The refusal has to hold in the cells too, not just in the status: the first sector's page is
  // still blank on every DUT.
  for (int d = 0; d < 4; ++d)
    EXPECT_EQ(job().dev(d).OtpPage(kFirstOtpPage), std::vector<u8>(kDevPageBytes, 0xFF));
}

TEST_P(Mt29fOtp, ProtectWithoutSelectionDoesNothing) {
  // With no sector selected, Protect() returns OK but must not lock anything. Locking cannot be
  // undone on a real part, so an empty selection may not fall through to it.
  job().host().SetDefaultBlockFlag(false);
  EXPECT_EQ(job().nand().Protect(), ALG_RESULT_OK);
  EXPECT_EQ(platform::DebugTake().find("Protect() Done"), std::string::npos);
  for (int d = 0; d < 4; ++d) EXPECT_FALSE(job().dev(d).OtpLocked());
  ExpectNormalMode();
  // one selected sector protects the whole area
  job().Select(BLKFLAG_PROTECT, kFirstSector + 7, true);
  EXPECT_EQ(job().nand().Protect(), ALG_RESULT_OK);
  for (int d = 0; d < 4; ++d) EXPECT_TRUE(job().dev(d).OtpLocked());
}

INSTANTIATE_TEST_SUITE_P(Commands, Mt29fOtp,
                         ::testing::Values(Mode{"OtpCommands", false}, Mode{"OtpMode", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Without the mode switch the OTP commands do not reach a device that only has the OTP mode.
TEST(Mt29fOtpCommands, ModeEntryIsWhatReachesTheOtpArea) {
  OtpJobConfig c;
  c.mt29f = true;
  c.access = sim::OtpAccess::kFeature;
  OtpJob job(c);
  job.host().SetValue("MT29FCMD", 1);
  job.Start();
  // A one-sector window is enough, since the point is where the data lands: in the OTP page and
  // not in the ordinary page of the same number.
  ImagePageInfo w = job.OtpWindow(0, 1);
  ASSERT_EQ(job.nand().ProgramOTP(w), ALG_RESULT_OK);
  for (int d = 0; d < 4; ++d) {
    EXPECT_EQ(job.dev(d).OtpPage(kFirstOtpPage), OtpData(0));
    EXPECT_TRUE(job.dev(d).PageErased(0, kFirstOtpPage));  // not the ordinary page
    EXPECT_EQ(job.dev(d).stats().unknown_commands, 0u);
  }
}

// An address style without a cycle count puts nothing on the bus, not even the command.
TEST(Mt29fOtpCommands, CommandAndAddressOnlyForKnownAddressStyles) {
  OtpJobConfig c;
  c.mt29f = true;
  OtpJob job(c);
  job.Start();
  // Kept for restoring at the end, because the job's destructor still powers the device down
  // through this object.
  const u32 style = job.nand().m_AleStyle;
  const u32 blocks[4] = {0, 0, 0, 0};
  // Chip enable is active low; without this the device would ignore the command and the count
  // would stay at 0 for both styles.
  job.nand().CESet(PIN_LEVEL_LOW);
  // The pair gives an address style and how many unknown commands the device should count: 1 for
  // the job's own style, 0 for style 8. Both pairs need the same type for the list to compile,
  // hence the unsigned literals.
  for (const auto& [ale, written] : {std::pair{style, 1u}, std::pair{8u, 0u}}) {
    SCOPED_TRACE(ale);
    job.nand().m_AleStyle = ale;
    const u64 before = job.dev(0).stats().unknown_commands;
    job.mt29f().CmdAddrLatch(0x5A, blocks, 2, 0, false);  // a command no device knows
    // An EXPECT, so that a mismatch does not leave the loop and the style is restored below in
    // either case.
    EXPECT_EQ(job.dev(0).stats().unknown_commands - before, written);
  }
  job.nand().m_AleStyle = style;
}
