// 0x119 edge cases in whole jobs: the FCB check's outcomes, a limited DBBT, bad firmware blocks,
// a DBBT too long for its page, and the set-up refusals.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "Imx28Support.h"
#include "schemes/table_ecc/BBMgr_GMPF_NFC_IMX28_BBT.h"

namespace {

using tabletest::TableJob;
using namespace imx28test;

constexpr u32 kWindow = 61;

void SetJob(sim::Host& host, const std::vector<tabletest::Part>& parts) {
  host.SetValue("Bad block handling type", kScheme);
  host.SetValue("iMX DBBT Create?", 1);
  tabletest::SetPartitions(host, parts);
}
using BadLists = std::array<std::vector<u32>, 4>;
const BadLists kGood{};
BadLists Bad(BadLists lists) { return lists; }
const std::vector<tabletest::Part> kParts = {{0, 7, 8}, {8, 19, 10}, {20, 59, 30}};

HostError Outcome(const std::function<void()>& fn) { return tabletest::Raised(fn); }

// The image's FCB: a checksum that does not match skips the parity check and the CHIP-ID page;
// a matching one with one parity byte wrong stops the job with 552.
TEST(Imx28Fcb, ChecksumDecidesTheParityCheckAndTheChipIdPage) {
  struct Case {
    const char* name;
    bool good_checksum;
    bool bad_parity;
    u32 error;
  };
  for (const Case c : {Case{"checksum off", false, true, 0}, Case{"parity off", true, true, 552},
                       Case{"sound", true, false, 0}}) {
    SCOPED_TRACE(c.name);
    TableJob job(kGood);
    SetJob(job.host(), kParts);
    job.host().SetValue("ChipID-Programming", 1);
    job.host().SetValue("ChipID-Sector", 60);
    job.host().SetText("SIGNATURE", std::string(32, 'S'));
    SetBootImage(job);
    job.SetPages([&](u32 b, u32 p) {
      if (b != 0 || p != 0) return Image(b, p);
      std::vector<u8> page = FcbPage(c.good_checksum);
      if (c.bad_parity) page[524 + 100] ^= 0x04;
      return page;
    });
    job.Start();
    const HostError e = Outcome([&] { job.Run(0, kWindow, true); });
    EXPECT_EQ(e.Code(), c.error);
    if (c.error != 0) {
      EXPECT_EQ(e.Text(), "FCB ECC error in Image!");
      EXPECT_TRUE(job.LogHas("does not match image!"));
      continue;
    }
    const bool chip_id = c.good_checksum;
    for (u32 d = 0; d < 4; ++d) {
      const std::vector<u8> got = job.dev(d).Page(60, 0);
      EXPECT_EQ(got == tabletest::ImagePage(60, 0), !chip_id);
      if (chip_id) {
        EXPECT_EQ(std::string(got.begin() + 10, got.begin() + 42), std::string(32, 'S'));
      }
    }
  }
}

// "iMX DBBT last partition included in DBBT" = 2: only bad blocks up to partition 2's End.
TEST(Imx28Dbbt, LastPartitionLimitsTheList) {
  TableJob job(Bad({{{5, 12, 300}, {}, {}, {}}}));
  SetJob(job.host(), {{0, 7, 8}, {8, 99, 10}, {200, 400, 30}});
  job.host().SetValue("iMX DBBT last partition included in DBBT", 2);
  SetBootImage(job);
  job.Start();
  // Bad block 12 lies in the firmware partition: left out, and the DUT fails.
  ASSERT_EQ(job.host().FailReports().size(), 1u);
  EXPECT_EQ(job.host().FailReports()[0].dut_mask, 0x1);
  EXPECT_TRUE(job.LogHas("Bad firmware block 12 in partition 1 on DUT4"));
  auto* s = dynamic_cast<BBMgr_GMPF_NFC_IMX28_BBT*>(job.mgr());
  ASSERT_NE(s, nullptr);
  std::vector<u8> header(s->DBBTHeaderPage(0), s->DBBTHeaderPage(0) + kBytes);
  std::vector<u8> table(s->DBBTTablePage(0), s->DBBTTablePage(0) + kBytes);
  EXPECT_EQ(header, HeaderPage({5, 12}, false));
  EXPECT_EQ(table, TablePage({5, 12}, false));
}

// A DBBT of more entries than the page holds: 126 listed, full counts kept, that DUT fails.
TEST(Imx28Dbbt, MoreThan126BadBlocksFailTheDut) {
  std::vector<u32> many;
  for (u32 b = 0; b < 130; ++b) many.push_back(500 + b);
  TableJob job(Bad({{many, {7}, {}, {}}}));
  job.SetBadBlockMax(200);
  SetJob(job.host(), kParts);
  SetBootImage(job);
  job.Start();
  ASSERT_EQ(job.host().FailReports().size(), 1u);
  EXPECT_EQ(job.host().FailReports()[0].dut_mask, 0x1);
  EXPECT_EQ(job.host().FailReports()[0].op, AlgorithmTypes::READ);
  auto* s = dynamic_cast<BBMgr_GMPF_NFC_IMX28_BBT*>(job.mgr());
  ASSERT_NE(s, nullptr);
  const u8* h = s->DBBTHeaderPage(0);
  EXPECT_EQ(bbm::bytes::GetLe32(h + 22), 130u);
  EXPECT_EQ(bbm::bytes::GetLe32(h + 26), 1u);
  const u8* t = s->DBBTTablePage(0);
  EXPECT_EQ(bbm::bytes::GetLe32(t + 14), 130u);
  EXPECT_EQ(bbm::bytes::GetLe32(t + 18 + 4 * 125), 625u);
  EXPECT_EQ(std::vector<u8>(t, t + kBytes), TablePage(many, false));
  // Bad boot-control block 7 on DUT 1 only.
  ASSERT_EQ(job.Run(0, kWindow, true), ALG_RESULT_OK);
  EXPECT_EQ(job.dev(2).Page(7, 0), HeaderPage({}, false));
  EXPECT_NE(job.dev(1).Page(7, 0), HeaderPage({7}, false));
}

TEST(Imx28SetUp, Refusals) {
  struct Case {
    const char* name;
    std::function<void(sim::Host&)> set;
    u32 code;
    const char* text;
  };
  const Case cases[] = {
      {"unused last partition", [](sim::Host& h) { h.SetValue("iMX DBBT last partition included in DBBT", 4); },
       553, "iMX DBBT last partition included in DBBT names no partition in use."},
      {"CHIP-ID outside the device",
       [](sim::Host& h) {
         h.SetValue("ChipID-Programming", 1);
         h.SetValue("ChipID-Sector", 4096);
       },
       553, "ChipID-Sector lies outside the device."},
      {"End beyond the device",
       [](sim::Host& h) { tabletest::SetPartitions(h, {{0, 7, 8}, {8, 1025, 10}}); }, 553,
       "Partition End Address exceeds device size."},
      {"no DBBT page in the image",
       [](sim::Host& h) { h.SetValue("iMX FCB Copies", 2); }, 553,
       "Image: DBBT signature incorrect"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TableJob job(kGood);
    SetJob(job.host(), kParts);
    c.set(job.host());
    SetBootImage(job);
    const HostError e = Outcome([&] { job.Start(); });
    EXPECT_EQ(e.Code(), c.code);
    EXPECT_EQ(e.Text(), c.text);
  }
}

}  // namespace
