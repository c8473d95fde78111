// A 0x10B job on the simulated programmer: three partitions, four sockets with their own bad
// blocks. Each device gets the image around its bad blocks, nothing in the blocks outside the
// partitions' data, and a head page in its first good block that lists its own starts and
// spaces, with the parities the tests compute themselves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ops/OpsJob.h"
#include "tests/partition/AvayaSupport.h"

namespace {

using avayatest::Part;

const std::vector<Part> kParts = {{1, 3, 2}, {4, 9, 4}, {10, 15, 5}};
const std::array<std::vector<u32>, 4> kBad = {{{5}, {2, 12}, {}, {1, 7, 8}}};
constexpr u32 kBlockMain = opstest::kPages * opstest::kMainBytes;

TEST(SkipAvayaJob, EachSocketGetsItsOwnHead) {
  opstest::JobConfig jc;
  jc.scheme = avayatest::kScheme;
  jc.range_blocks = 16;
  jc.bad_blocks = kBad;
  opstest::Job job(jc);
  for (size_t i = 0; i < kParts.size(); ++i) {
    const std::string n = "QMP Partition " + std::to_string(i + 1);
    job.host().SetValue(n + " Start", kParts[i].start);
    job.host().SetValue(n + " End", kParts[i].end);
    job.host().SetValue(n + " Length", kParts[i].length);
  }
  job.Start();
  EXPECT_TRUE(job.LogHas("Bad blocking scheme = Skip Avaya"));
  ASSERT_EQ(job.ProgramAll(), ALG_RESULT_OK);
  ASSERT_EQ(job.VerifyAll(), ALG_RESULT_OK);
  EXPECT_TRUE(job.host().FailReports().empty());

  const std::vector<u32> deselected = {3, 8, 9, 15};
  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    const auto entries = avayatest::Entries(kParts, kBad[d], kBlockMain);
    const std::vector<u8> head_page =
        avayatest::HeadPage(avayatest::Head(entries), opstest::kMainBytes, opstest::kPageBytes - opstest::kMainBytes);
    EXPECT_EQ(job.dev(d).Page(job.Phys(d, 0), 0), head_page);
    for (u32 l = 0; l < 16; ++l) {
      const u32 b = job.Phys(d, l);
      const bool out = std::count(deselected.begin(), deselected.end(), l) != 0;
      for (u32 p = 0; p < opstest::kPages; ++p) {
        if (l == 0 && p == 0) continue;
        if (out) {
          ASSERT_EQ(job.dev(d).ProgramCount(b, p), 0u) << "logical " << l << " page " << p;
        } else {
          ASSERT_EQ(job.dev(d).Page(b, p), opstest::ImagePage(l, p)) << "logical " << l << " page " << p;
        }
      }
    }
    job.ExpectBadBlocksUntouched(d);
  }
  // The starts follow each socket's bad blocks: partition 1 begins at its logical block 1.
  const std::vector<u8> h3 = job.dev(3).Page(0, 0), h0 = job.dev(0).Page(0, 0);
  EXPECT_EQ(avayatest::Le32(h3, 8), 2 * kBlockMain);
  EXPECT_EQ(avayatest::Le32(h3, 36), 5 * kBlockMain);
  EXPECT_EQ(avayatest::Le32(h0, 8), 1 * kBlockMain);
  EXPECT_EQ(avayatest::Le32(h0, 36), 4 * kBlockMain);
  EXPECT_EQ(avayatest::Le32(h0, 44), 7 * kBlockMain);  // blocks 4-10, bad block 5 included
}

}  // namespace
