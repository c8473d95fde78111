// 0x75 in whole jobs on the simulated programmer, four sockets with their own bad blocks: each
// device's highest good block holds the common signature page in page 0, its own table page in
// page 1 and the image's last block in the other pages; four bad blocks in a row fail a socket.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "bbm/ByteOrder.h"
#include "schemes/table_ecc/BBMgr_L5000_MPF_BBT.h"
#include "table/TableJob.h"
#include "topbbt/TopBbtJob.h"
#include "topbbt/TopBbtSupport.h"

namespace {

using tabletest::TableJob;

constexpr u32 kDev = kDevBlocks;
// DUT 0: the table below three bad top blocks; DUT 1: three in a row; DUT 2: four in a row
// (fails); DUT 3: entries in chunks 1 and 3.
const std::array<std::vector<u32>, 4> kBad = {
    {{1021, 1022, 1023}, {10, 11, 12}, {10, 11, 12, 13}, {256, 800}}};
const std::vector<topbbt::Part> kParts = {{0, 19, 12}, {20, 39, 16}};

void RunJob(TableJob& job) {
  job.host().SetValue("Bad block handling type", 0x75);
  topbbt::SetPartitions(job.host(), "SMP", kParts);
  job.Start();
  for (bool program : {true, false}) {
    ASSERT_EQ(job.Run(0, 40, program), ALG_RESULT_OK);
    ASSERT_EQ(job.Run(kDev - 1, 1, program), ALG_RESULT_OK);
  }
}

void ExpectDevices(TableJob& job, bool swapped) {
  const auto& reports = job.host().FailReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].op, AlgorithmTypes::READ);
  EXPECT_EQ(reports[0].dut_mask, 1u << 2);
  EXPECT_EQ(reports[0].address, 0u);
  EXPECT_EQ(reports[0].data, 1u);
  EXPECT_TRUE(job.LogHas("There are 4 bad blocks straight on SKT 2 \n"));
  std::vector<u8> sig = topbbt::L5000Signature();
  if (swapped) bbm::bytes::SwapPairs(sig.data(), static_cast<u32>(sig.size()));
  for (int d : {0, 1, 3}) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    const auto& bad = kBad[d];
    ASSERT_NO_FATAL_FAILURE(topbbt::ExpectPartitionData(job, d, bad, kParts));
    const u32 table = d == 0 ? 1020 : 1023;
    std::vector<u8> want = topbbt::L5000Table(bad);
    if (swapped) bbm::bytes::SwapPairs(want.data(), static_cast<u32>(want.size()));
    EXPECT_EQ(job.dev(d).Page(table, 0), sig);
    EXPECT_EQ(job.dev(d).Page(table, 1), want);
    for (u32 p = 2; p < kDevPagesPerBlock; ++p)
      ASSERT_EQ(job.dev(d).Page(table, p), tabletest::ImagePage(kDev - 1, p)) << p;
  }
}

TEST(L5000Job, HighestGoodBlockHoldsSignatureAndOwnTable) {
  TableJob job(kBad);
  RunJob(job);
  ExpectDevices(job, false);
  // The signature page's parities: chunk 0, an all-0xFF chunk, the tail.
  const std::vector<u8> sig = job.dev(1).Page(1023, 0);
  EXPECT_EQ(topbbt::Bytes(sig, 512, 7), (std::vector<u8>{0x9E, 0x4B, 0x78, 0x80, 0x5E, 0x19, 0xA0}));
  EXPECT_EQ(topbbt::Bytes(sig, 519 + 512, 7),
            (std::vector<u8>{0xD7, 0xEC, 0x33, 0xC6, 0x69, 0x53, 0x80}));
  EXPECT_EQ(topbbt::Bytes(sig, 2105, 7), (std::vector<u8>{0x13, 0x42, 0xA4, 0x88, 0xA1, 0x01, 0xD0}));
  // DUT 3's entries: block 256 at 520, block 800 in chunk 3.
  const std::vector<u8> table = job.dev(3).Page(1023, 1);
  EXPECT_EQ(table[520], 0x3F);
  EXPECT_EQ(table[3 * 519 + 2 * 32 + 1], 0x3F);
  EXPECT_EQ(topbbt::Bytes(table, 2105, 7),
            (std::vector<u8>{0x80, 0x1E, 0x86, 0xEC, 0x1F, 0x84, 0x90}));
  job.End();
  EXPECT_FALSE(job.LogHas("Inconsistent Bad Block Info"));
}

TEST(L5000Job, SixteenBitDevicesGetPairSwappedPages) {
  TableJob job(kBad, 16);
  RunJob(job);
  ExpectDevices(job, true);
}

}  // namespace
