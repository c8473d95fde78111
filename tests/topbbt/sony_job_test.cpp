// 0x134 in whole jobs on the simulated programmer, four sockets with their own bad blocks: the
// partitions' data around each device's bad blocks, and its main and mirror table in page 0 of
// its highest good block and the next good one below, the other pages of both blocks erased.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "bbm/ByteOrder.h"
#include "schemes/table_ecc/BBMgr_SONY_MPF_BBT2.h"
#include "table/TableJob.h"
#include "topbbt/TopBbtJob.h"
#include "topbbt/TopBbtSupport.h"

namespace {

using schemetest::IsListed;
using tabletest::TableJob;

constexpr u32 kDev = kDevBlocks;
// DUT 1: the two top tables pushed down; DUT 2: a bad block inside partition 1; DUT 3: one in
// partition 2 and one between the table blocks.
const std::array<std::vector<u32>, 4> kBad = {{{}, {1021, 1023}, {5}, {25, 1022}}};
const std::vector<topbbt::Part> kParts = {{0, 19, 16}, {20, 39, 16}};

std::pair<u32, u32> TableBlocks(const std::vector<u32>& bad) {
  u32 main = kDev - 1;
  while (IsListed(bad, main)) --main;
  u32 mirror = main - 1;
  while (IsListed(bad, mirror)) --mirror;
  return {main, mirror};
}

void RunJob(TableJob& job) {
  job.host().SetValue("Bad block handling type", 0x134);
  topbbt::SetPartitions(job.host(), "QMP", kParts);
  job.Start();
  for (bool program : {true, false}) {
    ASSERT_EQ(job.Run(0, 40, program), ALG_RESULT_OK);
    ASSERT_EQ(job.Run(kDev - 2, 2, program), ALG_RESULT_OK);
  }
}

void ExpectDevices(TableJob& job, bool swapped) {
  EXPECT_TRUE(job.host().FailReports().empty());
  auto* sony = static_cast<BBMgr_SONY_MPF_BBT2*>(job.mgr());
  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    const auto& bad = kBad[d];
    ASSERT_NO_FATAL_FAILURE(topbbt::ExpectPartitionData(job, d, bad, kParts));
    const auto [main, mirror] = TableBlocks(bad);
    EXPECT_EQ(sony->MainLocation(d), main);
    EXPECT_EQ(sony->MirrorLocation(d), mirror);
    for (bool is_main : {true, false}) {
      const u32 block = is_main ? main : mirror;
      std::vector<u8> want = topbbt::SonyPage(bad, is_main);
      if (swapped) bbm::bytes::SwapPairs(want.data(), static_cast<u32>(want.size()));
      EXPECT_EQ(job.dev(d).Page(block, 0), want) << block;
      for (u32 p = 1; p < kDevPagesPerBlock; ++p)
        ASSERT_TRUE(job.dev(d).PageErased(block, p)) << block << " " << p;
    }
  }
}

TEST(SonyJob, EachDeviceListsItsBadBlocksInItsOwnTableBlocks) {
  TableJob job(kBad);
  RunJob(job);
  ExpectDevices(job, false);
  // DUT 1's tables in 1022 and 1020 list blocks 1021 and 1023: byte 255 = 0x33.
  EXPECT_EQ(job.dev(1).Page(1022, 0)[255], 0x33);
  EXPECT_EQ(job.dev(1).Page(1020, 0)[255], 0x33);
  // DUT 0 has no bad blocks: the chunk parity of an all-0xFF table is ten 0xFF bytes.
  EXPECT_EQ(topbbt::Bytes(job.dev(0).Page(1023, 0), 512, 10), std::vector<u8>(10, 0xFF));
  job.End();
  EXPECT_FALSE(job.LogHas("Inconsistent Bad Block Info"));
}

TEST(SonyJob, SixteenBitDevicesGetPairSwappedTables) {
  TableJob job(kBad, 16);
  RunJob(job);
  ExpectDevices(job, true);
}

}  // namespace
