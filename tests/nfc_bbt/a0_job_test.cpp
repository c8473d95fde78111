// 0xA0 in whole jobs on the simulated programmer: partitions 1 and 3, partition 3 at the device
// end with two data blocks; page 0 of each programmed partition-3 block holds that device's
// table page with the controller's ECC, every other page the image's, bad blocks filled with
// zeros at the first Program.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "NfcBbtSupport.h"
#include "support/SkipWalk.h"

namespace {

using tabletest::TableJob;

constexpr u32 kScheme = 0xA0;
// DUT 1 has the first block of partition 3 bad; DUT 2 has blocks 5, 6, 7 (table byte 1 = 0x03).
const std::array<std::vector<u32>, 4> kBad = {{{3, 700}, {5, 1020}, {5, 6, 7}, {2, 1023}}};

void SetJob(TableJob& job) {
  job.host().SetValue("Bad block handling type", kScheme);
  // Partition 1: blocks 0-15 with 6 data blocks; partition 3: blocks 1020-1023 with 2.
  tabletest::SetPartitions(job.host(), {{0, 15, 6},
                                        {tabletest::kNone, tabletest::kNone, tabletest::kNone},
                                        {1020, 1023, 2}});
  job.SetImage(&tabletest::ImagePage);
}

class A0Job : public ::testing::TestWithParam<nfcbbt::Bus> {};

TEST_P(A0Job, TablePageInPageZeroOfEachProgrammedBlockOfTheTopPartition) {
  const bool x16 = GetParam().width == 16;
  TableJob job(kBad, GetParam().width, kDevBlocks, 0, nfcbbt::BothMarks(kBad, GetParam().width));
  SetJob(job);
  job.Start();
  ASSERT_EQ(job.Run(0, 16, true), ALG_RESULT_OK);
  ASSERT_EQ(job.Run(1016, 8, true), ALG_RESULT_OK);
  ASSERT_EQ(job.Run(0, 16, false), ALG_RESULT_OK);
  ASSERT_EQ(job.Run(1016, 8, false), ALG_RESULT_OK);
  EXPECT_TRUE(job.host().FailReports().empty());

  const std::vector<u8> zeros(tabletest::kPageBytes, 0x00);
  const std::vector<u8> erased(tabletest::kPageBytes, 0xFF);
  for (u32 d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    EXPECT_EQ(schemetest::ListedBadBlocks(job.mgr(), d), kBad[d]);
    const std::vector<u8> table = nfcbbt::StraightTable(tabletest::kPageBytes, kBad[d], x16);
    for (u32 l : {1020u, 1021u}) {
      const u32 phys = schemetest::SkipFrom(kBad[d], 1020, l - 1020);
      EXPECT_EQ(job.dev(d).Page(phys, 0), table) << l;
      EXPECT_EQ(job.dev(d).Page(phys, 1), tabletest::ImagePage(l, 1)) << l;
    }
    // Partition 1's data on its good blocks, no table; blocks behind the data untouched.
    for (u32 l = 0; l < 6; ++l) {
      const u32 phys = schemetest::SkipFrom(kBad[d], 0, l);
      EXPECT_EQ(job.dev(d).Page(phys, 0), tabletest::ImagePage(l, 0)) << l;
    }
    EXPECT_EQ(job.dev(d).Page(schemetest::SkipFrom(kBad[d], 0, 6), 0), erased);
    for (u32 b : kBad[d]) EXPECT_EQ(job.dev(d).Page(b, 0), zeros) << b;
  }
  // Table bytes of the worked cases: blocks 5, 6, 7 clear slots 1 to 3 of byte 1.
  EXPECT_EQ(job.dev(2).Page(1020, 0)[1], 0x03);
  EXPECT_EQ(job.dev(2).Page(1020, 0)[0], 0xFF);
}

INSTANTIATE_TEST_SUITE_P(Bus, A0Job,
                         ::testing::Values(nfcbbt::Bus{"x8", 8}, nfcbbt::Bus{"x16", 16}),
                         nfcbbt::BusName);

}  // namespace
