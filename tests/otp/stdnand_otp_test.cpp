// The OTP area through the command prefix of the device definition: the last step of Program,
// Verify, Read and BlankCheck, with the host's selection, and the protection entry points.
#include <gtest/gtest.h>

#include "otp_job.h"

using namespace otptest;

namespace {

void ExpectNoMainProgram(OtpJob& job) {
  for (int d = 0; d < 4; ++d)
    for (u32 p = 0; p < 34; ++p)
      EXPECT_TRUE(job.dev(d).PageErased(0, p) || p < 2) << "DUT " << d << " page " << p;
}

}  // namespace

TEST(StdNandOtp, ProgramVerifyReadAndBlankCheckOfTheOtpPages) {
  OtpJob job;
  job.Start();
  EXPECT_EQ(job.nand().BlankCheck(), ALG_RESULT_OK);
  EXPECT_NE(platform::DebugTake().find("StdNand::BlankCheck()  BlankCheck OTP pages finished\n"),
            std::string::npos);
  ImagePageInfo w = job.OtpWindow();
  ASSERT_EQ(job.nand().Program(w), ALG_RESULT_OK);
  job.ExpectOtpProgrammed();
  for (int d = 0; d < 4; ++d) {
    EXPECT_EQ(job.dev(d).stats().otp_programs, kSectors);
    EXPECT_FALSE(job.dev(d).InOtpMode());  // the reset after the walk leaves OTP mode
  }
  ExpectNoMainProgram(job);
  EXPECT_EQ(job.nand().Verify(w), ALG_RESULT_OK);
  EXPECT_TRUE(job.host().FailReports().empty());

  // the read socket's OTP pages come back into the window
  job.dev(1).SetOtpPage(kFirstOtpPage + 3, std::vector<u8>(kDevPageBytes, 0x3C));
  job.SetReadDut(1);
  std::vector<u8> buf;
  ImagePageInfo r = job.ReadWindow(buf);
  ASSERT_EQ(job.nand().Read(r), ALG_RESULT_OK);
  for (u32 i = 0; i < kSectors; ++i) {
    const std::vector<u8> got(buf.begin() + i * kDevPageBytes, buf.begin() + (i + 1) * kDevPageBytes);
    EXPECT_EQ(got, i == 3 ? std::vector<u8>(kDevPageBytes, 0x3C) : OtpData(i)) << "sector " << i;
  }

  // programmed pages are not blank
  job.host().SetFailReportAnswer(0);
  EXPECT_EQ(job.nand().BlankCheckOTP(), ALG_RESULT_BLANKCHECK_FAIL);
  const auto fails = job.Fails(AlgorithmTypes::BLANKCHECK);
  ASSERT_EQ(fails.size(), 1u);
  EXPECT_EQ(fails[0].dut_mask, 0xF);
  EXPECT_EQ(fails[0].address, 2u);  // block 0 page 2, first byte
  EXPECT_EQ(fails[0].data, 0xFFFF);
}

// Only sectors inside the window and selected by the host are handled; the blank check also
// takes unselected ones with "Force OTP Blank Check".
TEST(StdNandOtp, SelectionAndWindow) {
  {
    OtpJob job;
    job.Start();
    std::vector<u8> image = opstest::MakeImage(4);
    ImagePageInfo w{};
    w.beg_data_p = image.data();
    w.end_data_p = image.data() + image.size() - 1;
    w.beg_block = 0;
    w.num_blocks = 4;
    w.sb_img_offset = ~0ull;
    ASSERT_EQ(job.nand().Program(w), ALG_RESULT_OK);
    for (int d = 0; d < 4; ++d) EXPECT_EQ(job.dev(d).stats().otp_programs, 0u);
  }
  {
    OtpJob job;
    job.Start();
    job.Select(BLKFLAG_PROGRAM, kFirstSector + 1, false);
    ImagePageInfo w = job.OtpWindow(1, 5);  // sectors 1 to 5
    ASSERT_EQ(job.nand().Program(w), ALG_RESULT_OK);
    for (int d = 0; d < 4; ++d) {
      EXPECT_TRUE(job.dev(d).OtpPage(kFirstOtpPage + 0) == std::vector<u8>(kDevPageBytes, 0xFF));
      EXPECT_TRUE(job.dev(d).OtpPage(kFirstOtpPage + 1) == std::vector<u8>(kDevPageBytes, 0xFF));
      for (u32 i = 2; i <= 5; ++i) EXPECT_EQ(job.dev(d).OtpPage(kFirstOtpPage + i), OtpData(i));
      EXPECT_TRUE(job.dev(d).OtpPage(kFirstOtpPage + 6) == std::vector<u8>(kDevPageBytes, 0xFF));
    }
    // sector 1 is not blank on DUT 0; the blank check skips it unless forced
    job.dev(0).SetOtpPage(kFirstOtpPage + 1, std::vector<u8>(4, 0x00));
    for (u32 i = 2; i < kSectors; ++i) job.Select(BLKFLAG_PROGRAM, kFirstSector + i, false);
    job.Select(BLKFLAG_PROGRAM, kFirstSector, true);
    EXPECT_EQ(job.nand().BlankCheckOTP(), ALG_RESULT_OK);
  }
  {
    OtpJob job;
    job.host().SetValue("Force OTP Blank Check", 1);
    job.Start();
    job.host().SetDefaultBlockFlag(false);
    job.dev(0).SetOtpPage(kFirstOtpPage + 1, std::vector<u8>(4, 0x00));
    job.host().SetFailReportAnswer(0);
    EXPECT_EQ(job.nand().BlankCheckOTP(), ALG_RESULT_BLANKCHECK_FAIL);
    const auto fails = job.Fails(AlgorithmTypes::BLANKCHECK);
    ASSERT_EQ(fails.size(), 1u);
    EXPECT_EQ(fails[0].dut_mask, 0x1);
    EXPECT_EQ(fails[0].address, 3u);
  }
}

// A mismatch on DUT 2 at the 5th byte of the first OTP sector reports address 2 + 4; the walk
// goes on while the host answers go on.
TEST(StdNandOtp, VerifyMismatchReportsTheWord) {
  for (const int answer : {0, 1}) {
    SCOPED_TRACE(answer);
    OtpJob job;
    job.Start();
    for (int d = 0; d < 4; ++d)
      for (u32 i = 0; i < kSectors; ++i) {
        std::vector<u8> data = OtpData(i);
        if (d == 2 && i == 0) data[4] ^= 0x10;
        job.dev(d).SetOtpPage(kFirstOtpPage + i, data);
      }
    job.host().SetFailReportAnswer(answer);
    ImagePageInfo w = job.OtpWindow();
    EXPECT_EQ(job.nand().VerifyOTP(w), answer == 0 ? ALG_RESULT_VERIFY_FAIL : ALG_RESULT_OK);
    const auto fails = job.Fails(AlgorithmTypes::VERIFY);
    ASSERT_EQ(fails.size(), 1u);
    EXPECT_EQ(fails[0].dut_mask, 0x4);
    EXPECT_EQ(fails[0].address, 6u);
    EXPECT_EQ(fails[0].data, OtpData(0)[4]);
  }
}

// A die that does not reset (the host stops on the busy report) ends the operation with its
// failure result.
TEST(StdNandOtp, DieResetFailure) {
  struct Case {
    const char* name;
    ALG_RESULT (*run)(OtpJob&);
    ALG_RESULT want;
  };
  const Case cases[] = {
      {"program", [](OtpJob& j) { ImagePageInfo w = j.OtpWindow(); return j.nand().ProgramOTP(w); },
       ALG_RESULT_PROGRAM_FAIL},
      {"verify", [](OtpJob& j) { ImagePageInfo w = j.OtpWindow(); return j.nand().VerifyOTP(w); },
       ALG_RESULT_READ_FAIL},
      {"read", [](OtpJob& j) { ImagePageInfo w = j.OtpWindow(); return j.nand().ReadOTP(w); },
       ALG_RESULT_READ_FAIL},
      {"blank check", [](OtpJob& j) { return j.nand().BlankCheckOTP(); }, ALG_RESULT_READ_FAIL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OtpJob job;
    job.Start();
    for (int d = 0; d < 4; ++d) job.dev(d).faults().never_ready = true;
    job.host().SetFailReportAnswer(0);
    EXPECT_EQ(c.run(job), c.want);
    EXPECT_EQ(job.Fails(AlgorithmTypes::READ).size(), 1u);
    for (int d = 0; d < 4; ++d) {
      EXPECT_EQ(job.dev(d).stats().otp_programs, 0u);
      job.dev(d).faults().never_ready = false;
    }
  }
}

TEST(StdNandOtp, ProtectionEntryPoints) {
  OtpJob job;
  job.Start();
  platform::DebugTake();
  EXPECT_EQ(job.nand().Protect(), ALG_RESULT_OK);
  EXPECT_NE(platform::DebugTake().find("StdNand::Protect()\n"), std::string::npos);
  EXPECT_EQ(job.nand().VerifySecProt(), ALG_RESULT_OK);
  EXPECT_EQ(job.nand().ReadSecProt(), ALG_RESULT_OK);
  for (int d = 0; d < 4; ++d) EXPECT_FALSE(job.dev(d).OtpLocked());
}

// A sector whose data would lie outside the window is an error, and nothing is written.
TEST(StdNandOtp, SectorOutsideTheWindowIsRefused) {
  OtpJob job;
  job.Start();
  ImagePageInfo w = job.OtpWindow();
  w.end_data_p -= 100;  // the last sector does not fit
  try {
    job.nand().ProgramOTP(w);
    ADD_FAILURE() << "no error report";
  } catch (const HostError& e) {
    EXPECT_EQ(e.Code(), 552u);
    EXPECT_EQ(e.File(), "..\\stdnand");
  }
  EXPECT_TRUE(job.dev(0).OtpPage(kFirstOtpPage + kSectors - 1) ==
              std::vector<u8>(kDevPageBytes, 0xFF));
}
