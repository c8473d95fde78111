// Whole jobs of 0xED, 0x133 and 0x105 on the simulated programmer, four sockets with their own bad
// blocks: block 0 of every device carries that socket's generated pages (list and status, byte
// table, boot map) with their CRC and ECC bytes, and the image lies on the good blocks each
// scheme maps it to.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "Blk0EccSupport.h"
#include "table/TableJob.h"

namespace {

using blk0test::Bytes;
using blk0test::IsListed;
using blk0test::Part;
using tabletest::ImagePage;
using tabletest::TableJob;

// Logical blocks start .. start + length - 1 of a partition on the good blocks from start on
// (block 0 is checked on its own).
void ExpectPartitionData(TableJob& job, int d, const std::vector<u32>& bad, const Part& part) {
  for (u32 i = 0; i < part.length; ++i) {
    const u32 l = part.start + i;
    if (l == 0) continue;
    const u32 at = blk0test::SkipFrom(bad, part.start, i);
    for (u32 p = 0; p < 64; p += 9)
      ASSERT_EQ(job.dev(d).Page(at, p), ImagePage(l, p)) << l << " on " << at;
  }
}

TEST(BtssJob, ListAndStatusPagesOfEachSocketInBlock0AndThePartitionsOnTheirGoodBlocks) {
  // Block 0 lies outside both partitions; socket 0 has a bad block in each.
  const std::vector<Part> parts = {{1, 15, 10}, {32, 47, 8}};
  const std::array<std::vector<u32>, 4> bad = {{{3, 35}, {}, {12, 500}, {2, 9, 40, 41}}};
  TableJob job(bad);
  job.host().SetValue("Bad block handling type", blk0test::kBtss);
  blk0test::SetPartitions(job.host(), parts, true);
  job.Start();
  EXPECT_TRUE(job.LogHas("Bad blocking scheme = Skip MPF BTSS"));
  ASSERT_EQ(job.Run(0, 11, true), ALG_RESULT_OK);
  ASSERT_EQ(job.Run(32, 8, true), ALG_RESULT_OK);
  ASSERT_EQ(job.Run(0, 11, false), ALG_RESULT_OK);
  ASSERT_EQ(job.Run(32, 8, false), ALG_RESULT_OK);
  EXPECT_TRUE(job.host().FailReports().empty());
  for (u32 b = 0; b < 64; ++b) {
    const bool data = b == 0 || (b >= 1 && b < 11) || (b >= 32 && b < 40);
    ASSERT_EQ(job.host().Committed(BLKFLAG_PROGRAM, b), data) << b;
  }

  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    const Bytes list = blk0test::ListPage(bad[d]);
    for (u32 p = 0; p < 3; ++p) EXPECT_EQ(job.dev(d).Page(0, p), list) << p;
    EXPECT_EQ(job.dev(d).Page(0, 3), blk0test::StatusPage(static_cast<u32>(bad[d].size())));
    for (u32 p = 4; p < 64; p += 7) EXPECT_EQ(job.dev(d).Page(0, p), ImagePage(0, p)) << p;
    for (const Part& part : parts) ExpectPartitionData(job, d, bad[d], part);
    // The gap between the partitions receives nothing.
    for (u32 b : {16u, 20u, 31u})
      if (!IsListed(bad[d], b)) {
        EXPECT_TRUE(job.dev(d).PageErased(b, 0)) << b;
      }
  }
}

TEST(Block0BbtJob, TablePageInBlock0AndTheImageSkipMappedFromBlock5) {
  // Socket 1 has block 6 bad, socket 2 blocks 1-3 (block 4 good: no failure).
  const std::array<std::vector<u32>, 4> bad = {{{}, {6}, {1, 2, 3}, {7, 100}}};
  constexpr u32 kLogical = 8;
  TableJob job(bad);
  job.host().SetValue("Bad block handling type", blk0test::kBlock0Bbt);
  job.Start();
  EXPECT_TRUE(job.LogHas("Bad blocking scheme = Skip With Block0 BBT"));
  ASSERT_EQ(job.Run(0, kLogical, true), ALG_RESULT_OK);
  ASSERT_EQ(job.Run(0, kLogical, false), ALG_RESULT_OK);
  EXPECT_TRUE(job.host().FailReports().empty());

  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    const Bytes page0 = job.dev(d).Page(0, 0);
    EXPECT_EQ(page0, blk0test::TablePage(ImagePage(0, 0), 0, 2048, 1024, bad[d]));
    // 1024 blocks: one table page, table bytes at page bytes 40-523, 537-1048 and 1062-1089.
    EXPECT_EQ(page0[40 + 6], IsListed(bad[d], 6) ? 0xA5 : 0xFF);
    EXPECT_EQ(page0[1062 + 27], 0xFF);
    for (u32 p = 1; p < 64; p += 5) EXPECT_EQ(job.dev(d).Page(0, p), ImagePage(0, p)) << p;
    for (u32 b = 1; b <= 4; ++b)
      if (!IsListed(bad[d], b)) {
        EXPECT_TRUE(job.dev(d).PageErased(b, 1)) << b;
      }
    for (u32 l = 1; l < kLogical; ++l) {
      const u32 at = blk0test::SkipFrom(bad[d], 5, l - 1);
      for (u32 p = 0; p < 64; p += 9) ASSERT_EQ(job.dev(d).Page(at, p), ImagePage(l, p)) << l;
    }
  }
  // The worked placements: logical 1 on block 5 everywhere, logical 2 on block 7 where 6 is bad.
  EXPECT_EQ(job.dev(0).Page(5, 0), ImagePage(1, 0));
  EXPECT_EQ(job.dev(1).Page(7, 0), ImagePage(2, 0));
  EXPECT_EQ(job.dev(0).Page(6, 0), ImagePage(2, 0));
}

class EccBlJob : public ::testing::TestWithParam<u32> {};

TEST_P(EccBlJob, BootMapOfEachSocketInItsBootPageWithTheHammingCodes) {
  // Partition 1 from block 0; logical blocks 10-19 lie between the partitions.
  const std::vector<Part> parts = {{0, 9, 6}, {20, 60, 30}};
  const std::array<std::vector<u32>, 4> bad = {{{}, {5}, {2, 3, 22, 31}, {700}}};
  TableJob job(bad, GetParam());
  job.host().SetValue("Bad block handling type", blk0test::kEccBl);
  // The boot page's first code byte sits on the mark byte.
  job.host().SetValue("Check BB Marker In DataFile", 0);
  blk0test::SetPartitions(job.host(), parts, false);
  job.Start();
  EXPECT_TRUE(job.LogHas("Bad blocking scheme = Skip ECC BL"));
  ASSERT_EQ(job.Run(0, 6, true), ALG_RESULT_OK);
  ASSERT_EQ(job.Run(20, 30, true), ALG_RESULT_OK);
  ASSERT_EQ(job.Run(0, 6, false), ALG_RESULT_OK);
  ASSERT_EQ(job.Run(20, 30, false), ALG_RESULT_OK);
  EXPECT_TRUE(job.host().FailReports().empty());

  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    std::array<u8, 32> map;
    for (u32 i = 0; i < 32; ++i) {
      const u32 l = i + 1;
      const Part* in = nullptr;
      for (const Part& part : parts)
        if (l >= part.start && l <= part.end) in = &part;
      map[i] = in == nullptr
                   ? 0xFF
                   : static_cast<u8>(blk0test::SkipFrom(bad[d], in->start, l - in->start));
    }
    EXPECT_EQ(job.dev(d).Page(0, 0), blk0test::BootPage(ImagePage(0, 0), map));
    for (u32 p = 1; p < 64; p += 6) EXPECT_EQ(job.dev(d).Page(0, p), ImagePage(0, p)) << p;
    for (const Part& part : parts) ExpectPartitionData(job, d, bad[d], part);
  }
  // Socket 2's map: blocks 2 and 3 skipped in partition 1, 22 and 31 in partition 2.
  const Bytes boot = job.dev(2).Page(0, 0);
  EXPECT_EQ(Bytes(boot.begin() + 8, boot.begin() + 14), (Bytes{1, 4, 5, 6, 7, 8}));
  EXPECT_EQ(boot[8 + 9], 0xFF);
  EXPECT_EQ(Bytes(boot.begin() + 8 + 19, boot.begin() + 8 + 32),
            (Bytes{20, 21, 23, 24, 25, 26, 27, 28, 29, 30, 32, 33, 34}));
}

INSTANTIATE_TEST_SUITE_P(Bus, EccBlJob, ::testing::Values(8u, 16u),
                         [](const auto& info) { return "x" + std::to_string(info.param); });

}  // namespace
