// 0xAD in whole jobs on the simulated programmer: the image's placeholder table page in its last
// block becomes each device's table (its own bad blocks, the controller's Hamming check bytes),
// moved to the highest good block of the last partition and programmed ahead of the main run;
// a second job with detection by table reads the tables back.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "ImxBbtSupport.h"
#include "table/TableJob.h"

namespace {

using tabletest::TableJob;
constexpr u32 kTop = kDevBlocks - 1;

// Page 0 of the last block carries the placeholder table page.
std::vector<u8> Image(u32 b, u32 p) {
  std::vector<u8> page = tabletest::ImagePage(b, p);
  if (b == kTop && p == 0) {
    const u8 head[6] = {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF};
    std::copy(head, head + 6, page.begin());
  }
  return page;
}

// Partition 1: blocks 0-7 with 6 data blocks; partition 2 (the table partition): 1016-1023, all
// of them selected.
void SetJob(TableJob& job) {
  job.host().SetValue("Bad block handling type", 0xAD);
  tabletest::SetPartitions(job.host(), {{0, 7, 6}, {1016, kTop, 8}});
  job.SetImage(&Image);
}

void ProgramAndVerify(TableJob& job) {
  ASSERT_EQ(job.Run(0, 8, true), ALG_RESULT_OK);
  ASSERT_EQ(job.Run(1016, 8, true), ALG_RESULT_OK);
  ASSERT_EQ(job.Run(0, 8, false), ALG_RESULT_OK);
  ASSERT_EQ(job.Run(1016, 8, false), ALG_RESULT_OK);
}

const std::array<std::vector<u32>, 4> kBad = {{{3, 700}, {5, 1013}, {}, {2, 6, 1015}}};

class ImxEccJob : public ::testing::TestWithParam<imxbbt::Bus> {};

TEST_P(ImxEccJob, TablesWrittenByOneJobAreReadBackByTheNext) {
  const bool x16 = GetParam().width == 16;
  const u32 t = (x16 ? 1024 : 2048) / 4;
  TableJob job(kBad, GetParam().width);
  SetJob(job);
  job.Start();
  ProgramAndVerify(job);
  EXPECT_TRUE(job.host().FailReports().empty());
  EXPECT_TRUE(job.LogHas("GMPF_NFC_IMX_ECC- PreProgram (BB-table) Block # 1023 "));
  // "Debug Messages in Eventlog" is not set: no partition printout.
  EXPECT_FALSE(job.LogHas("Skt P StartB EndB Size BB"));
  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    const std::vector<u8> table = job.dev(d).Page(kTop, 0);
    EXPECT_EQ(table, imxbbt::HammingTable(Image(kTop, 0), t, kBad[d], true, x16));
    EXPECT_LE(job.dev(d).ProgramCount(kTop, 0), 1u);
    EXPECT_EQ(job.dev(d).Page(kTop, 1), Image(kTop, 1));
    EXPECT_EQ(job.dev(d).Page(1022, 0), Image(1022, 0));
    if (!x16 && kBad[d].empty()) {
      // 512 bytes 0xFF and "Bbt": FF FF FF, AA 01.
      const std::vector<u8> check(table.begin() + 512, table.begin() + 523);
      EXPECT_EQ(check, (std::vector<u8>{0x42, 0x62, 0x74, 0x30, 0x01, 0xFF, 0xFF, 0xFF, 0xFF,
                                        0xAA, 0x01}));
    }
  }
  if (!x16) {
    EXPECT_EQ(job.dev(1).Page(kTop, 0)[1], 0xF3);  // block 5
  }
  job.End();
  EXPECT_FALSE(job.LogHas("Inconsistent Bad Block Info"));

  // The next job takes the bad blocks from the tables; DUT 2's table was erased meanwhile: a
  // fresh device among reprogrammed ones.
  job.dev(2).EraseContents(kTop);
  job.host().ClearEventLog();
  job.host().SetValue("bad block detection", 2);
  job.host().SetValue("Debug Messages in Eventlog", 2);
  job.Start();
  const auto& fails = job.host().FailReports();
  ASSERT_EQ(fails.size(), 1u);
  EXPECT_EQ(fails[0].dut_mask, 0x4);
  EXPECT_EQ(fails[0].op, AlgorithmTypes::READ);
  EXPECT_EQ(fails[0].address, 0x4242u);
  EXPECT_TRUE(job.LogHas("Fresh and Reprogram devices are mixed 3"));
  EXPECT_TRUE(job.LogHas("GMPF_NFC_IMX_ECC- Searching BBTABLE pageindex:#0 " +
                         std::string(x16 ? "400" : "800")));
  for (u32 d : {0u, 1u, 3u}) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    EXPECT_EQ(imxbbt::Listed(job, d), kBad[d]);
    EXPECT_TRUE(job.LogHas("BB-Signature found in device: " + std::to_string(4 - d) +
                           "  block: 1023  index: 3"));
  }
  EXPECT_TRUE(job.LogHas("Skt P StartB EndB Size BB"));
  EXPECT_TRUE(job.LogHas("SKT:1, Blocks mapped 2 --> 3"));
}

INSTANTIATE_TEST_SUITE_P(Bus, ImxEccJob,
                         ::testing::Values(imxbbt::Bus{"x8", 8}, imxbbt::Bus{"x16", 16}),
                         imxbbt::BusName);

// A partition of more blocks than data: its data blocks keep their own blocks, and a socket with
// a bad one among them fails. The table block is programmed only while the partition's data
// reach it: here they do not, and no socket gets a table.
TEST(ImxEccJobSockets, DataBlockOnABadBlockFailsTheSocket) {
  const std::array<std::vector<u32>, 4> bad = {{{kTop}, {1018}, {}, {3}}};
  TableJob job(bad);
  job.host().SetValue("Bad block handling type", 0xAD);
  tabletest::SetPartitions(job.host(), {{0, 7, 6}, {1016, kTop, 6}});
  job.SetImage(&Image);
  job.Start();
  const auto& fails = job.host().FailReports();
  ASSERT_EQ(fails.size(), 1u);
  EXPECT_EQ(fails[0].dut_mask, 0x2);
  EXPECT_EQ(fails[0].op, AlgorithmTypes::READ);
  EXPECT_EQ(fails[0].data, 0x4444);
  EXPECT_TRUE(job.LogHas("Too many bad (1) blocks in partition 1 on DUT3"));
  EXPECT_TRUE(job.LogHas("Mapped socket: 4  BB/PP-table blocks to: 1022 "));
  ASSERT_EQ(job.Run(0, 8, true), ALG_RESULT_OK);
  ASSERT_EQ(job.Run(1016, 8, true), ALG_RESULT_OK);
  const std::vector<u8> erased(tabletest::kPageBytes, 0xFF);
  for (int d : {0, 2, 3}) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    EXPECT_EQ(job.dev(d).Page(1018, 0), Image(1018, 0));
    EXPECT_EQ(job.dev(d).Page(1022, 0), erased);
    if (d != 0) {
      EXPECT_EQ(job.dev(d).Page(kTop, 0), erased);
    }
  }
}

// An image without the placeholder ends the first Program with 552.
TEST(ImxEccJobSockets, ImageWithoutTablePageIsRefused) {
  TableJob job({});
  job.host().SetValue("Bad block handling type", 0xAD);
  tabletest::SetPartitions(job.host(), {{0, 7, 6}, {1016, kTop, 8}});
  job.SetImage(&tabletest::ImagePage);
  job.Start();
  EXPECT_EQ(tabletest::Raised([&] { job.Run(0, 8, true); }).Code(), ALG_ERR_DATA);
  EXPECT_TRUE(job.LogHas("BB-TABLE not found in image.bin - 0"));
}

// Without a partition in use there is no table block: nothing is programmed first.
TEST(ImxEccJobSockets, NoPartitionNoTableBlock) {
  TableJob job({});
  job.host().SetValue("Bad block handling type", 0xAD);
  tabletest::SetPartitions(job.host(), {});
  job.SetImage(&Image);
  job.Start();
  EXPECT_EQ(job.Run(0, 8, true), ALG_RESULT_OK);
  EXPECT_FALSE(job.LogHas("PreProgram (BB-table)"));
  EXPECT_EQ(job.dev(0).ProgramCount(kTop, 0), 0u);
}

}  // namespace
