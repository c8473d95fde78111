// 0x10D in whole jobs on the simulated programmer, four sockets with their own bad blocks: the
// image skips the bad blocks; the non-blank page of a serial-number area reaches each device
// with both sectors' ECC areas rebuilt, at the block it was mapped to; a blank area page stays
// blank, also for a later area over the same page.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "snsbbt/SnsSupport.h"
#include "support/SkipWalk.h"
#include "table/TableJob.h"

namespace {

using tabletest::TableJob;

const std::array<std::vector<u32>, 4> kBad = {{{2, 5}, {1}, {}, {4, 9}}};
constexpr u32 kPageWords = 2048;
constexpr u32 kBlockWords = kPageWords * kDevPagesPerBlock;
constexpr u32 kBlocks = 8;

// Logical block 2 page 3 carries a serial number; logical block 4 page 10 is blank in the image.
bool Blank(u32 b, u32 p) { return b == 4 && p == 10; }
bool Serial(u32 b, u32 p) { return b == 2 && p == 3; }

std::vector<u8> Image(u32 b, u32 p) {
  if (Blank(b, p)) return std::vector<u8>(kDevPageBytes, 0xFF);
  std::vector<u8> page = tabletest::ImagePage(b, p);
  // ECC areas as the image was made, before the serial number changed.
  for (u32 k = 1024; k < 1056; ++k) page[k] = static_cast<u8>(k);
  for (u32 k = 2080; k < 2112; ++k) page[k] = static_cast<u8>(k);
  return page;
}

TEST(SkipSnsJob, SerialPageGetsItsEccWhereverItLands) {
  TableJob job(kBad);
  job.SetPages(Image);
  job.host().SetValue("Bad block handling type", 0x10D);
  snstest::SetAreas(job.host(), {{2 * kBlockWords + 3 * kPageWords, 0},
                                 {4 * kBlockWords + 10 * kPageWords, 100},
                                 {4 * kBlockWords + 10 * kPageWords + 7, 0}});
  job.Start();
  for (bool program : {true, false}) ASSERT_EQ(job.Run(0, kBlocks, program), ALG_RESULT_OK);
  EXPECT_TRUE(job.host().FailReports().empty());
  EXPECT_TRUE(job.host().Errors().empty());

  const std::vector<u8> serial = snstest::WithSnsEcc(Image(2, 3));
  // Data kept; ECC bytes 0-8 and 30-31 erased, 9-29 the parity.
  for (u32 s : {0u, 1056u}) {
    EXPECT_EQ(snstest::Bytes(serial, s, 1024), snstest::Bytes(Image(2, 3), s, 1024));
    EXPECT_EQ(snstest::Bytes(serial, s + 1024, 9), std::vector<u8>(9, 0xFF));
    EXPECT_EQ(snstest::Bytes(serial, s + 1054, 2), std::vector<u8>(2, 0xFF));
    EXPECT_NE(snstest::Bytes(serial, s + 1033, 21), snstest::Bytes(Image(2, 3), s + 1033, 21));
  }
  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    for (u32 l = 0; l < kBlocks; ++l) {
      const u32 b = schemetest::SkipFrom(kBad[d], 0, l);
      for (u32 p = 0; p < kDevPagesPerBlock; ++p) {
        const std::vector<u8> want = Serial(l, p) ? serial : Image(l, p);
        ASSERT_EQ(job.dev(d).Page(b, p), want) << l << " " << p;
      }
    }
  }
  job.End();
}

}  // namespace
