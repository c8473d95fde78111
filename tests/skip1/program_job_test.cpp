// Whole jobs on the simulated programmer for one scheme of each family: set-up, power-up,
// program and verify (and read) on four sockets with their own factory bad blocks.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/ops/OpsJob.h"

namespace {

using opstest::ImagePage;
using opstest::kPageBytes;
using opstest::kPages;

std::vector<u8> ReadBack(opstest::Job& job, int dut) {
  job.SetReadDut(dut);
  std::vector<u8> buf;
  ImagePageInfo w = job.Window(buf, 0, job.config().range_blocks);
  EXPECT_EQ(job.nand().Read(w), ALG_RESULT_OK);
  return buf;
}

std::vector<u8> PageOf(const std::vector<u8>& buf, u32 block, u32 page) {
  const size_t at = (static_cast<size_t>(block) * kPages + page) * kPageBytes;
  return std::vector<u8>(buf.begin() + at, buf.begin() + at + kPageBytes);
}

// "None_IgnoreBB": the image 1:1; a bad block stays unprogrammed only where it is bad, and a read
// stores each block's own content in its place.
TEST(SkipProgramJob, IgnoreBadBlocks) {
  opstest::JobConfig jc;
  jc.scheme = 0x111;
  jc.bad_blocks = {{{}, {7}, {}, {3, 9}}};
  opstest::Job job(jc);
  job.Start();
  EXPECT_TRUE(job.host().FailReports().empty());
  ASSERT_EQ(job.ProgramAll(), ALG_RESULT_OK);
  ASSERT_EQ(job.VerifyAll(), ALG_RESULT_OK);
  EXPECT_TRUE(job.host().FailReports().empty());
  for (int d = 0; d < 4; ++d)
    for (u32 b = 0; b < 12; ++b) {
      if (job.IsBad(d, b)) continue;
      for (u32 p = 0; p < kPages; ++p)
        ASSERT_EQ(job.dev(d).Page(b, p), ImagePage(b, p)) << d << " " << b << " " << p;
    }
  for (int d = 0; d < 4; ++d) job.ExpectBadBlocksUntouched(d);

  const std::vector<u8> buf = ReadBack(job, 1);
  for (u32 p = 0; p < kPages; ++p) {
    ASSERT_EQ(PageOf(buf, 7, p), job.dev(1).Page(7, p)) << p;
    ASSERT_EQ(PageOf(buf, 8, p), ImagePage(8, p)) << p;
  }
}

// "1000 Logical Block Skip 2.0": zone 0 skips each socket's bad blocks.
TEST(SkipProgramJob, ZonedSkip) {
  opstest::JobConfig jc;
  jc.scheme = 0x36;
  jc.bad_blocks = {{{3}, {}, {0}, {5, 11}}};
  opstest::Job job(jc);
  job.Start();
  ASSERT_EQ(job.host().FailReports().size(), 1u);  // block 0 bad on socket 2
  job.host().SocketStateSet(4, 2);
  ASSERT_EQ(job.ProgramAll(), ALG_RESULT_OK);
  ASSERT_EQ(job.VerifyAll(), ALG_RESULT_OK);
  EXPECT_EQ(job.host().FailReports().size(), 1u);
  for (int d : {0, 1, 3}) {
    for (u32 l = 0; l < 12; ++l)
      for (u32 p = 0; p < kPages; ++p)
        ASSERT_EQ(job.dev(d).Page(job.Phys(d, l), p), ImagePage(l, p)) << d << " " << l;
    job.ExpectBadBlocksUntouched(d);
  }
  EXPECT_EQ(job.dev(2).ProgramCount(1, 0), 0u);
}

// "Skip Bad Blocks within PrivateArea": only the private area is programmed.
TEST(SkipProgramJob, PrivateArea) {
  opstest::JobConfig jc;
  jc.scheme = 0x6B;
  jc.bad_blocks = {{{2}, {}, {}, {1, 4}}};
  opstest::Job job(jc);
  job.host().SetValue("Blocks of Private Area", 8);
  job.Start();
  ASSERT_EQ(job.ProgramAll(), ALG_RESULT_OK);
  ASSERT_EQ(job.VerifyAll(), ALG_RESULT_OK);
  EXPECT_TRUE(job.host().FailReports().empty());
  for (int d = 0; d < 4; ++d) {
    std::set<u32> holding;
    for (u32 l = 0; l < 8; ++l) {
      const u32 b = job.Phys(d, l);
      holding.insert(b);
      for (u32 p = 0; p < kPages; ++p) ASSERT_EQ(job.dev(d).Page(b, p), ImagePage(l, p));
    }
    for (u32 b = 0; b < 16; ++b)
      if (holding.count(b) == 0 && !job.IsBad(d, b)) {
        EXPECT_EQ(job.dev(d).ProgramCount(b, 0), 0u) << d << " " << b;
      }
  }
}

// "Skip Bad Blocks for MLC": pages 2-5 of logical block 0 stay erased and pass verify; a read
// stores them as 0xFF.
TEST(SkipProgramJob, MlcFixedPages) {
  opstest::JobConfig jc;
  jc.scheme = 0x62;
  opstest::Job job(jc);
  job.Start();
  ASSERT_EQ(job.ProgramAll(), ALG_RESULT_OK);
  ASSERT_EQ(job.VerifyAll(), ALG_RESULT_OK);
  EXPECT_TRUE(job.host().FailReports().empty());
  for (int d = 0; d < 4; ++d) {
    const u32 b0 = job.Phys(d, 0);
    for (u32 p = 0; p < kPages; ++p) {
      if (p >= 2 && p <= 5)
        ASSERT_EQ(job.dev(d).ProgramCount(b0, p), 0u) << d << " " << p;
      else
        ASSERT_EQ(job.dev(d).Page(b0, p), ImagePage(0, p)) << d << " " << p;
      ASSERT_EQ(job.dev(d).Page(job.Phys(d, 1), p), ImagePage(1, p));
    }
  }
  const std::vector<u8> buf = ReadBack(job, 3);
  EXPECT_EQ(PageOf(buf, 0, 3), std::vector<u8>(kPageBytes, 0xFF));
  EXPECT_EQ(PageOf(buf, 0, 6), ImagePage(0, 6));
}

// "Skip bad blocks MLC3": an all-0xFF image page is left out in the program step and passes
// verify against the erased page.
TEST(SkipProgramJob, MlcBlankPages) {
  opstest::JobConfig jc;
  jc.scheme = 0x8B;
  opstest::Job job(jc);
  job.SetImagePage(4, 10, std::vector<u8>(kPageBytes, 0xFF));
  std::vector<u8> spare_only(kPageBytes, 0xFF);
  spare_only[kPageBytes - 1] = 0x00;
  job.SetImagePage(4, 11, spare_only);
  job.Start();
  job.host().SetDevOp(AlgorithmTypes::PROGRAM);
  ASSERT_EQ(job.ProgramAll(), ALG_RESULT_OK);
  job.host().SetDevOp(AlgorithmTypes::VERIFY);
  ASSERT_EQ(job.VerifyAll(), ALG_RESULT_OK);
  EXPECT_TRUE(job.host().FailReports().empty());
  for (int d = 0; d < 4; ++d) {
    const u32 b = job.Phys(d, 4);
    EXPECT_EQ(job.dev(d).ProgramCount(b, 10), 0u) << d;
    EXPECT_EQ(job.dev(d).Page(b, 11), spare_only) << d;
    EXPECT_EQ(job.dev(d).Page(b, 12), ImagePage(4, 12)) << d;
  }
}

}  // namespace
