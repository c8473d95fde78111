// 0x10E in whole jobs on the simulated programmer: each device's main and mirror table generated
// on the two highest good blocks of the reserved tail, both programmed ahead of the main run, and
// read back by the next job, whose table pass stops once every device found a table.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "ImxBbtSupport.h"
#include "table/TableJob.h"

namespace {

using tabletest::TableJob;
constexpr u32 kTop = kDevBlocks - 1;

void SetJob(TableJob& job) {
  job.host().SetValue("Bad block handling type", 0x10E);
  // The last partition ends just below the tail.
  tabletest::SetPartitions(job.host(), {{0, 7, 6}, {1000, kTop - 4, 10}});
  job.SetImage(&tabletest::ImagePage);
}

void ProgramAndVerify(TableJob& job) {
  ASSERT_EQ(job.Run(0, 8, true), ALG_RESULT_OK);
  ASSERT_EQ(job.Run(1000, 24, true), ALG_RESULT_OK);
  ASSERT_EQ(job.Run(0, 8, false), ALG_RESULT_OK);
  ASSERT_EQ(job.Run(1000, 24, false), ALG_RESULT_OK);
}

const std::array<std::vector<u32>, 4> kBad = {{{3, 700}, {5, 1001, 1021, 1023}, {}, {2, 1022}}};
// Main and mirror block per DUT.
const std::array<std::array<u32, 2>, 4> kTables = {{{1023, 1022}, {1022, 1020},
                                                     {1023, 1022}, {1023, 1021}}};

class Imx27Job : public ::testing::TestWithParam<imxbbt::Bus> {};

TEST_P(Imx27Job, TablesInTheTailAreReadBackByTheNextJob) {
  const bool x16 = GetParam().width == 16;
  const u32 t = (x16 ? 1024 : 2048) / 4;
  TableJob job(kBad, GetParam().width);
  SetJob(job);
  job.Start();
  EXPECT_TRUE(job.LogHas("SKT:3 BBT[0] mapped 1023 --> 1022, BBT[1] mapped 1022 --> 1020\n"));
  ProgramAndVerify(job);
  EXPECT_TRUE(job.host().FailReports().empty());
  EXPECT_TRUE(job.LogHas("GMPF_NFC_IMX_ECC- PreProgram (BB-table) Block # 1023 "));
  EXPECT_TRUE(job.LogHas("GMPF_NFC_IMX_ECC- PreProgram (BB-table) Block # 1022 "));
  const std::vector<u8> erased(tabletest::kPageBytes, 0xFF);
  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    const auto [main, mirror] = kTables[d];
    EXPECT_EQ(job.dev(d).Page(main, 0), imxbbt::HammingTable(erased, t, kBad[d], true, x16));
    EXPECT_EQ(job.dev(d).Page(mirror, 0), imxbbt::HammingTable(erased, t, kBad[d], false, x16));
    EXPECT_EQ(job.dev(d).Page(main, 1), erased);
    EXPECT_EQ(job.dev(d).Page(mirror, 1), erased);
    EXPECT_LE(job.dev(d).ProgramCount(main, 0), 1u);
    // The last partition skips its bad block.
    const u32 phys = d == 1 ? 1002 : 1001;
    EXPECT_EQ(job.dev(d).Page(phys, 0), tabletest::ImagePage(1001, 0));
  }
  job.End();
  EXPECT_FALSE(job.LogHas("Inconsistent Bad Block Info"));

  // Every device has a table by index 2 (DUT 0's mirror, DUT 1's main, DUT 3's mirror at
  // index 1): the pass ends there and the main tables in block 1023 are not read.
  job.host().ClearEventLog();
  job.host().SetValue("bad block detection", 2);
  job.host().SetValue("Debug Messages in Eventlog", 2);
  job.Start();
  EXPECT_TRUE(job.host().FailReports().empty());
  for (u32 d = 0; d < 4; ++d) EXPECT_EQ(imxbbt::Listed(job, d), kBad[d]) << d;
  EXPECT_TRUE(job.LogHas("BB-Signature found in device: 4  block: 1022  index: 2"));
  EXPECT_TRUE(job.LogHas("BB-Signature found in device: 1  block: 1021  index: 1"));
  EXPECT_FALSE(job.LogHas("index: 3"));
  EXPECT_TRUE(job.LogHas("Skt P StartB EndB Size BB"));

  // A fresh device among the next device set fails.
  job.nand().PowerDown();
  for (u32 b : kTables[2]) job.dev(2).EraseContents(b);
  job.host().ClearEventLog();
  job.nand().PowerUp();
  const auto& fails = job.host().FailReports();
  ASSERT_EQ(fails.size(), 1u);
  EXPECT_EQ(fails[0].dut_mask, 0x4);
  EXPECT_EQ(fails[0].address, 0x4242u);
  EXPECT_TRUE(job.LogHas("index: 3"));  // DUT 2 never finds one: all four pages are read
}

INSTANTIATE_TEST_SUITE_P(Bus, Imx27Job,
                         ::testing::Values(imxbbt::Bus{"x8", 8}, imxbbt::Bus{"x16", 16}),
                         imxbbt::BusName);

// Three bad blocks in the tail leave no place for the mirror: that socket fails.
TEST(Imx27JobTail, SocketWithoutTwoGoodTailBlocksFails) {
  TableJob job({{{1020, 1021, 1023}, {}, {}, {}}});
  SetJob(job);
  job.Start();
  const auto& fails = job.host().FailReports();
  ASSERT_EQ(fails.size(), 1u);
  EXPECT_EQ(fails[0].dut_mask, 0x1);
  EXPECT_EQ(fails[0].op, AlgorithmTypes::READ);
  EXPECT_EQ(fails[0].address, 3u);
  EXPECT_EQ(fails[0].data, 0x5555);
  EXPECT_TRUE(job.LogHas("Too many bad (3) blocks in BBTs reserved blocks on DUT4"));
}

// A last partition reaching into the tail is refused; ending just below it is accepted.
TEST(Imx27JobTail, PartitionInTheTailIsRefused) {
  for (u32 end : {kTop - 4, kTop - 3}) {
    SCOPED_TRACE(end);
    TableJob job({});
    job.host().SetValue("Bad block handling type", 0x10E);
    tabletest::SetPartitions(job.host(), {{0, 7, 6}, {1000, end, 10}});
    const HostError e = tabletest::Raised([&] { job.Start(); });
    if (end == kTop - 4) {
      EXPECT_EQ(e.Code(), 0u);
    } else {
      EXPECT_EQ(e.Code(), ALG_ERR_GENERAL);
      EXPECT_EQ(e.Text(), "There are no enough blocks for BBTs.");
    }
  }
}

}  // namespace
