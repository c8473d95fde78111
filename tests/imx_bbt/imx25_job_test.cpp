// 0xFC in whole jobs on the simulated programmer: the last partition's top four blocks mapped as
// a unit from the device's last block down, each device's main and mirror table in page 0 of the
// two table blocks (one sector with the controller's Reed-Solomon ECC, the byte pairs of a 16-bit
// bus swapped first), their other pages erased; a second job reads the main tables back.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "ImxBbtSupport.h"
#include "ecc/IMX_NFC_RS.h"
#include "schemes/table_ecc/NFCTablePage.h"
#include "table/TableJob.h"

namespace {

using tabletest::TableJob;
constexpr u32 kTop = kDevBlocks - 1;

void SetJob(TableJob& job, std::vector<tabletest::Part> parts = {{0, 7, 6}, {1016, kTop, 2}}) {
  job.host().SetValue("Bad block handling type", 0xFC);
  tabletest::SetPartitions(job.host(), parts);
  job.SetImage(&tabletest::ImagePage);
}

// Page 0 of a table block as programmed: the table from byte 0, the signature, 01 FF FF at 512
// and the empty table's ECC behind it; on a 16-bit bus the byte pairs swapped (the first ECC
// constant then in byte 518); then the ECC of sector 0 over bytes 0 .. 518 into 519 .. 527.
std::vector<u8> Table(const std::vector<u32>& bad, bool main, bool x16) {
  std::vector<u8> page(tabletest::kPageBytes, 0xFF);
  for (u32 b : bad) imxbbt::MarkBad(page, b);
  std::copy(main ? imxbbt::kMain : imxbbt::kMirror, (main ? imxbbt::kMain : imxbbt::kMirror) + 4,
            page.begin() + 512);
  page[516] = 0x01;
  const u8* empty = main ? NFCTablePage::kEmptyEccMain : NFCTablePage::kEmptyEccMirror;
  std::copy(empty, empty + 9, page.begin() + 519);
  if (x16) tabletest::SwapPairs(page);
  ecc::ComputeNFC_ECC(page.data(), page.data() + 519);
  return page;
}

void ProgramAndVerify(TableJob& job) {
  ASSERT_EQ(job.Run(0, 8, true), ALG_RESULT_OK);
  ASSERT_EQ(job.Run(1016, 8, true), ALG_RESULT_OK);
  ASSERT_EQ(job.Run(0, 8, false), ALG_RESULT_OK);
  ASSERT_EQ(job.Run(1016, 8, false), ALG_RESULT_OK);
}

const std::array<std::vector<u32>, 4> kBad = {{{3, 700}, {5, 1023}, {}, {2, 1022}}};
// Physical blocks of logical 1023, 1022, 1021, 1020 per DUT.
const std::array<std::array<u32, 4>, 4> kTopFour = {{{1023, 1022, 1021, 1020},
                                                      {1022, 1021, 1020, 1019},
                                                      {1023, 1022, 1021, 1020},
                                                      {1023, 1021, 1020, 1019}}};

class Imx25Job : public ::testing::TestWithParam<imxbbt::Bus> {};

TEST_P(Imx25Job, TablesWrittenByOneJobAreReadBackByTheNext) {
  const bool x16 = GetParam().width == 16;
  TableJob job(kBad, GetParam().width);
  SetJob(job);
  job.Start();
  ProgramAndVerify(job);
  EXPECT_TRUE(job.host().FailReports().empty());
  EXPECT_FALSE(job.LogHas("PreProgram"));
  EXPECT_FALSE(job.LogHas("was built on"));
  const std::vector<u8> erased(tabletest::kPageBytes, 0xFF);
  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    const auto& at = kTopFour[d];
    const std::vector<u8> main = job.dev(d).Page(at[0], 0);
    EXPECT_EQ(main, Table(kBad[d], true, x16));
    EXPECT_EQ(job.dev(d).Page(at[1], 0), Table(kBad[d], false, x16));
    EXPECT_EQ(job.dev(d).Page(at[0], 1), erased);
    EXPECT_EQ(job.dev(d).Page(at[1], 1), erased);
    EXPECT_EQ(job.dev(d).Page(at[2], 0), tabletest::ImagePage(1021, 0));
    EXPECT_EQ(job.dev(d).Page(at[3], 1), tabletest::ImagePage(1020, 1));
    // Only sector 0 carries the table and its ECC.
    EXPECT_EQ(std::vector<u8>(main.begin() + 528, main.end()),
              std::vector<u8>(tabletest::kPageBytes - 528, 0xFF));
    if (x16) {
      EXPECT_EQ(main[518], 0xC8);  // the first ECC constant, swapped into the covered bytes
    } else if (kBad[d].empty()) {
      const std::vector<u8> tail(main.begin() + 512, main.begin() + 528);
      EXPECT_EQ(tail, (std::vector<u8>{0x42, 0x62, 0x74, 0x30, 0x01, 0xFF, 0xFF, 0xC8, 0x7C, 0xA1,
                                       0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB}));
    }
  }
  job.End();
  EXPECT_FALSE(job.LogHas("Inconsistent Bad Block Info"));

  // The next job: DUT 2's main table was erased meanwhile: a fresh device among reprogrammed
  // ones.
  job.dev(2).EraseContents(kTopFour[2][0]);
  job.host().ClearEventLog();
  job.host().SetValue("bad block detection", 2);
  job.Start();
  const auto& fails = job.host().FailReports();
  ASSERT_EQ(fails.size(), 1u);
  EXPECT_EQ(fails[0].dut_mask, 0x4);
  EXPECT_EQ(fails[0].address, 0x4242u);
  for (u32 d : {0u, 1u, 3u}) EXPECT_EQ(imxbbt::Listed(job, d), kBad[d]) << d;
}

INSTANTIATE_TEST_SUITE_P(Bus, Imx25Job,
                         ::testing::Values(imxbbt::Bus{"x8", 8}, imxbbt::Bus{"x16", 16}),
                         imxbbt::BusName);

// The top four fail a socket when a block moves more than four blocks down, or below the
// partition's Start; two bad top blocks move all four two blocks down without a report.
TEST(Imx25JobTopFour, SocketsWhoseTopFourDoNotFitFail) {
  const std::array<std::vector<u32>, 4> bad = {
      {{1019, 1020, 1021, 1022, kTop}, {1019, 1020, 1021}, {1022, kTop}, {}}};
  TableJob job(bad);
  SetJob(job, {{0, 7, 6}, {1018, kTop, 2}});
  job.Start();
  const auto& fails = job.host().FailReports();
  ASSERT_EQ(fails.size(), 2u);
  EXPECT_EQ(fails[0].dut_mask, 0x1);
  EXPECT_EQ(fails[0].address, 5u);
  EXPECT_EQ(fails[0].data, 0x4444);
  EXPECT_EQ(fails[1].dut_mask, 0x2);  // logical 1020 would land below 1018
  EXPECT_TRUE(job.LogHas("Too many bad (5) blocks in part 1 on DUT4"));
  EXPECT_TRUE(job.LogHas("Too many bad (3) blocks in part 1 on DUT3"));
  u32 phys[4];
  job.mgr()->BlockNumTranslate(kTop, phys);
  EXPECT_EQ(phys[2], 1021u);
  job.mgr()->BlockNumTranslate(kTop - 3, phys);
  EXPECT_EQ(phys[2], 1018u);
  EXPECT_EQ(phys[3], 1020u);
}

TEST(Imx25JobTopFour, LastPartitionOfThreeBlocksFailsEverySocket) {
  TableJob job({});
  SetJob(job, {{0, 7, 6}, {1021, kTop, 2}});
  job.Start();
  EXPECT_EQ(job.host().FailReports().size(), 4u);
  EXPECT_TRUE(job.LogHas("Too many bad (0) blocks in part 1 on DUT1"));
}

// Tables the selection would leave out: a last partition not ending at the device's last block.
TEST(Imx25JobTopFour, LastPartitionBelowTheTopIsRefused) {
  TableJob job({});
  SetJob(job, {{0, 7, 6}, {1000, kTop - 1, 2}});
  const HostError e = tabletest::Raised([&] { job.Start(); });
  EXPECT_EQ(e.Code(), ALG_ERR_GENERAL);
  EXPECT_EQ(e.Text(), "The last partition must end at the device's last block.");
}

}  // namespace
