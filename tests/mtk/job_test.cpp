// A 0x63 job on the simulated programmer: two code partitions (the second with a block-map
// table) and a file-system partition of one region, four sockets with bad blocks in both areas.
// Every device gets the image around its own bad blocks and boot, list, table and region header
// pages that describe its own layout, with the version 1 spare area.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/mtk/MtkSupport.h"
#include "tests/ops/OpsJob.h"

namespace {

using mtktest::Good;
using mtktest::Le32;

constexpr u32 F = 8, L = 6, kHeader = F + L, kTable = F + L + 1;
const std::array<std::vector<u32>, 4> kBad = {{{3, 8}, {1, 200}, {}, {9, 10}}};

TEST(MtkJob, EachDeviceCarriesItsOwnLayout) {
  opstest::JobConfig jc;
  jc.scheme = mtktest::kScheme;
  jc.range_blocks = kTable + 1;
  jc.bad_blocks = kBad;
  opstest::Job job(jc);
  mtktest::SetPartitions(job.host(), {{0, 2, 1, 0}, {2, 3, 1, 1}, {F, 256, 0, L}});
  // Region table: every data block in region 0.
  std::vector<u8> table = opstest::ImagePage(kTable, 0);
  for (u32 i = 0; i < L; ++i)
    for (u32 k = 0; k < 4; ++k) table[4 * i + k] = static_cast<u8>(i >> (8 * k));
  job.SetImagePage(kTable, 0, table);

  job.Start();
  EXPECT_TRUE(job.LogHas("Bad blocking scheme = MTK File Trans format"));
  ASSERT_EQ(job.ProgramAll(), ALG_RESULT_OK);
  ASSERT_EQ(job.VerifyAll(), ALG_RESULT_OK);
  EXPECT_TRUE(job.host().FailReports().empty());
  // The gap before the file system and the region table block are left out.
  for (u32 b : {5u, 7u, kTable}) EXPECT_FALSE(job.host().Committed(BLKFLAG_PROGRAM, b)) << b;

  const u32 last = opstest::kPages - 1;
  auto with_spare = [](std::vector<u8> page, bool header, u32 value) {
    return mtktest::WithSpare(std::move(page), opstest::kMainBytes, 1, 64, header, value);
  };
  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    const std::vector<u32> code = Good(kBad[d], 0, 1024);
    const std::vector<u32> region = Good(kBad[d], F, F + 256);
    std::vector<u32> map(kHeader + 1, 0xFFFFFFFFu);
    for (u32 l = 0; l < 5; ++l) map[l] = code[l];
    for (u32 i = 0; i < L; ++i) map[F + i] = region[1 + i];
    map[kHeader] = region[0];

    // Image pages everywhere except the generated ones.
    for (u32 l = 0; l <= kHeader; ++l) {
      if (map[l] == 0xFFFFFFFFu) continue;
      for (u32 p = 0; p < opstest::kPages; ++p) {
        const bool generated = (l == 0 && p == 0) || (l == 2 && (p == 0 || p == last)) ||
                               (l == kHeader && p == 0);
        if (generated) continue;
        ASSERT_EQ(job.dev(d).Page(map[l], p), opstest::ImagePage(l, p))
            << "logical " << l << " page " << p;
      }
    }

    // Boot page: logical block 1 of the 2-block first partition.
    std::vector<u8> want = opstest::ImagePage(0, 0);
    for (u32 c = 0; c < 8; ++c)
      for (u32 j = 1; j <= 6; ++j) {
        const u32 v = j < 2 ? map[1] : 0;
        want[64 * c + 50 + 2 * (j - 1)] = static_cast<u8>(v);
        want[64 * c + 51 + 2 * (j - 1)] = static_cast<u8>(v >> 8);
      }
    EXPECT_EQ(job.dev(d).Page(0, 0), with_spare(want, false, 0));

    // Partition list: partition 2 tagged, its block listed; the count of code partitions - 1.
    want = opstest::ImagePage(2, last);
    for (u32 j = 1; j <= 10; ++j)
      for (u32 k = 0; k < 4; ++k) want[8 * j + k] = static_cast<u8>((j == 1 ? map[2] : 0) >> (8 * k));
    std::memcpy(&want[12], "ENFB", 4);
    want[88] = 1;
    want[89] = 0;
    EXPECT_EQ(job.dev(d).Page(map[2], last), with_spare(want, false, 0));

    // Block-map table of partition 2: the blocks that follow its table block.
    want = opstest::ImagePage(2, 0);
    for (u32 e = 0; e < 3; ++e)
      for (u32 k = 0; k < 4; ++k) want[4 * e + k] = static_cast<u8>(code[3 + e] >> (8 * k));
    EXPECT_EQ(job.dev(d).Page(map[2], 0), with_spare(want, false, 0));

    // Region header: this socket's bad blocks in the region + 12.
    const u32 v = 256 - static_cast<u32>(region.size()) + 12;
    want = opstest::ImagePage(kHeader, 0);
    for (size_t at : {64u, 320u})
      for (u32 k = 0; k < 4; ++k) want[at + k] = static_cast<u8>(v >> (8 * k));
    const std::vector<u8> header = job.dev(d).Page(region[0], 0);
    EXPECT_EQ(header, with_spare(want, true, v));
    EXPECT_EQ(Le32(header, 64), (std::vector<u32>{13, 13, 12, 14})[d]);
    job.ExpectBadBlocksUntouched(d);
  }
}

}  // namespace
