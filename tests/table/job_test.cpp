// Table schemes in whole jobs on the simulated programmer: the tables each device receives, and
// a second job that reads them back instead of scanning the marks.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "ReadBackScheme.h"
#include "TableJob.h"
#include "TableSupport.h"
#include "schemes/table_ecc/BBMgr_GMPF_Xilinx_ECC_BBT.h"

namespace {

using tabletest::kPageBytes;
using tabletest::kPages;
using tabletest::TableJob;

// Partition 1: blocks 0-7, 6 data blocks. Partition 2: blocks 1016-1023, the table partition.
void SetJob(sim::Host& host, u32 scheme) {
  host.SetValue("Bad block handling type", scheme);
  for (u32 i = 0; i < 16; ++i) {
    const std::string n = "QMP Partition " + std::to_string(i + 1) + " ";
    u32 start = 0xFFFFFFFF, end = 0xFFFFFFFF, length = 0xFFFFFFFF;
    if (i == 0) start = 0, end = 7, length = 6;
    if (i == 1) start = 1016, end = 1023, length = 2;
    host.SetValue(n + "Start", start);
    host.SetValue(n + "End", end);
    host.SetValue(n + "Length", length);
  }
}

// The 0x121 table page of a device with these bad blocks (on a 16-bit bus the byte pairs
// swapped before the ECC).
std::vector<u8> ExpectedTable(const std::vector<u32>& bad, bool main, bool x16 = false) {
  std::vector<u8> page(kPageBytes, 0xFF);
  for (u32 b : bad) page[b / 4] = static_cast<u8>(page[b / 4] & ~(3u << (2 * (b % 4))));
  const char* sig = main ? "Bbt0" : "1tbB";
  std::copy(sig, sig + 4, page.begin() + 2056);
  page[2060] = 0x01;
  if (x16) tabletest::SwapPairs(page);
  for (u32 j = 0; j < 4; ++j)
    BBMgr_GMPF_Xilinx_ECC_BBT::Compute512_Xil(page.data(), &page[2100 + 3 * j], 512 * j);
  return page;
}

const std::array<std::vector<u32>, 4> kBad = {{{3, 700}, {5, 1023}, {}, {2, 1022}}};

// Main and mirror block per DUT: the top good block of the table partition and the next good
// one below it.
const std::array<std::array<u32, 2>, 4> kTableBlocks = {{{1023, 1022}, {1022, 1021},
                                                          {1023, 1022}, {1023, 1021}}};

void ProgramAndVerify(TableJob& job) {
  ASSERT_EQ(job.Run(0, 8, true), ALG_RESULT_OK);
  ASSERT_EQ(job.Run(1016, 8, true), ALG_RESULT_OK);
  ASSERT_EQ(job.Run(0, 8, false), ALG_RESULT_OK);
  ASSERT_EQ(job.Run(1016, 8, false), ALG_RESULT_OK);
}

class TableJobTest : public ::testing::TestWithParam<bool> {};

TEST_P(TableJobTest, EachDeviceReceivesItsOwnMainAndMirrorTable) {
  const bool x16 = GetParam();
  TableJob job(kBad, x16 ? 16 : 8);
  SetJob(job.host(), 0x121);
  job.Start();
  EXPECT_TRUE(job.host().FailReports().empty());
  ProgramAndVerify(job);
  EXPECT_TRUE(job.host().FailReports().empty());
  EXPECT_TRUE(job.LogHas("Mapped socket: 3  BB/PP-table blocks to: 1022 "));

  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    const auto [main, mirror] = kTableBlocks[d];
    EXPECT_EQ(job.dev(d).Page(main, 0), ExpectedTable(kBad[d], true, x16));
    EXPECT_EQ(job.dev(d).Page(mirror, 0), ExpectedTable(kBad[d], false, x16));
    // The rest of the table blocks carries the image of the table's logical block.
    EXPECT_EQ(job.dev(d).Page(main, 1), tabletest::ImagePage(1023, 1));
    EXPECT_EQ(job.dev(d).Page(mirror, kPages - 1), tabletest::ImagePage(1022, kPages - 1));
    // No other block of the table partition was programmed, and no bad block.
    for (u32 b = 1016; b < 1024; ++b) {
      if (b == main || b == mirror) continue;
      const bool bad = std::count(kBad[d].begin(), kBad[d].end(), b) != 0;
      if (!bad) {
        EXPECT_EQ(job.dev(d).ProgramCount(b, 0), 0u) << b;
      }
    }
    // Partition 1 holds its data on the good blocks.
    u32 phys = 0;
    for (u32 l = 0; l < 6; ++l, ++phys) {
      while (std::count(kBad[d].begin(), kBad[d].end(), phys) != 0) ++phys;
      EXPECT_EQ(job.dev(d).Page(phys, 0), tabletest::ImagePage(l, 0)) << l;
    }
  }
}

// The tables written by one job are read back by the next one: each socket's bad blocks come
// from its main table (one block added to DUT 2's table by hand shows that the marks were not
// scanned), and the table blocks are found again.
TEST_P(TableJobTest, TablesWrittenByOneJobAreReadBackByTheNext) {
  const bool x16 = GetParam();
  TableJob job(kBad, x16 ? 16 : 8);
  SetJob(job.host(), tabletest::kReadBackSchemeId);
  job.Start();
  ProgramAndVerify(job);
  job.End();

  std::vector<u8> table = job.dev(2).Page(1023, 0);
  std::vector<u32> dut2 = {40};
  ASSERT_EQ(table, ExpectedTable({}, true, x16));
  table = ExpectedTable(dut2, true, x16);
  job.dev(2).SetPage(1023, 0, table);

  job.host().ClearEventLog();
  job.host().SetValue("bad block detection", 2);
  job.Start();
  EXPECT_TRUE(job.host().FailReports().empty());
  const std::array<std::vector<u32>, 4> want = {{{3, 700}, {5, 1023}, {40}, {2, 1022}}};
  for (u32 d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    std::vector<u32> listed;
    for (u32 i = 0; i < job.mgr()->m_bad_blk_cnt[d]; ++i)
      listed.push_back(job.mgr()->m_bad_blk_table[d][i].dwBadBlk);
    EXPECT_EQ(listed, want[d]);
    auto* scheme = static_cast<tabletest::ReadBackScheme*>(job.mgr());
    EXPECT_EQ(scheme->Table().FoundBlock(d), kTableBlocks[d][0]);
  }
  EXPECT_FALSE(job.LogHas("As error met"));
}

INSTANTIATE_TEST_SUITE_P(Bus, TableJobTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "x16" : "x8"; });

}  // namespace
