// 0x119 in whole jobs on the simulated programmer: one program job writes each device's own DBBT
// into the DBBT blocks it has good, leaves the image's FCB pages as they are, keeps boot-control
// blocks that are bad on one device unprogrammed there only, skips bad blocks in the data
// partitions and writes the CHIP-ID page; the next job reads the devices' bad blocks back from
// their DBBTs.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "Imx28Support.h"

namespace {

using tabletest::TableJob;
using namespace imx28test;

constexpr u32 kChipIdBlock = 60;
constexpr u32 kWindow = 61;  // blocks 0 .. 60
const std::string kSignature = "i.MX28 board signature 012345678";

// Partition 0: the boot-control area; 1: firmware; 2: data, skip-mapped.
void SetJob(sim::Host& host, bool chip_id = true) {
  host.SetValue("Bad block handling type", kScheme);
  host.SetValue("iMX DBBT Create?", 1);
  host.SetValue("Debug Messages in Eventlog", 1);
  tabletest::SetPartitions(host, {{0, 7, 8}, {8, 19, 10}, {20, 59, 30}});
  if (chip_id) {
    host.SetValue("ChipID-Programming", 1);
    host.SetValue("ChipID-Sector", kChipIdBlock);
    host.SetText("SIGNATURE", kSignature);
  }
}

// Boot-control blocks 2, 5, 6 bad on some devices; data-partition blocks 25, 26, 30, 45, 50.
const std::array<std::vector<u32>, 4> kBad = {{{5, 30}, {2, 6, 25, 26, 700}, {}, {45, 50}}};

std::vector<u8> ChipIdPage(bool x16) {
  std::vector<u8> p = tabletest::ImagePage(kChipIdBlock, 0);
  std::fill(p.begin(), p.begin() + 10, 0xFF);
  std::copy(kSignature.begin(), kSignature.begin() + 32, p.begin() + 10);
  ecc::EncodeImx28Page(p.data(), kBytes);
  if (x16) tabletest::SwapPairs(p);
  return p;
}

bool Bad(u32 d, u32 b) { return std::count(kBad[d].begin(), kBad[d].end(), b) != 0; }

struct Bus {
  const char* name;
  u32 width;
  u16 fpga;  // 0: the simulator's default
};

class Imx28Job : public ::testing::TestWithParam<Bus> {};

TEST_P(Imx28Job, EachDeviceGetsItsOwnDBBTAndTheNextJobReadsItBack) {
  const bool x16 = GetParam().width == 16;
  TableJob::Contents dumped;
  {
    TableJob job(kBad, GetParam().width, kDevBlocks, GetParam().fpga);
    SetJob(job.host());
    SetBootImage(job);
    job.Start();
    // The factory marks' own writes.
    std::array<std::array<u32, tabletest::kPages * 8>, 4> before{};
    for (u32 d = 0; d < 4; ++d)
      for (u32 b = 0; b < 8; ++b)
        for (u32 p = 0; p < tabletest::kPages; ++p)
          before[d][b * tabletest::kPages + p] = job.dev(d).ProgramCount(b, p);
    ASSERT_EQ(job.Run(0, kWindow, true), ALG_RESULT_OK);
    ASSERT_EQ(job.Run(0, kWindow, false), ALG_RESULT_OK);
    EXPECT_TRUE(job.host().FailReports().empty());
    EXPECT_TRUE(job.LogHas("recalculated & matched image."));
    EXPECT_TRUE(job.LogHas("ECC-SED: recalculated & Verified with image."));
    for (u32 d = 0; d < 4; ++d) {
      SCOPED_TRACE("DUT " + std::to_string(d));
      std::vector<u32> listed = kBad[d];
      for (u32 b = 0; b < 8; ++b) {
        if (Bad(d, b)) {
          // Left unprogrammed on this device only.
          for (u32 p = 0; p < tabletest::kPages; ++p)
            EXPECT_EQ(job.dev(d).ProgramCount(b, p), before[d][b * tabletest::kPages + p]);
          continue;
        }
        for (u32 p = 0; p < tabletest::kPages; ++p) {
          std::vector<u8> want = Image(b, p);
          if (b >= 4 && p == 0) want = HeaderPage(listed, x16);
          if (b >= 4 && p == 4) want = TablePage(listed, x16);
          ASSERT_EQ(job.dev(d).Page(b, p), want) << "block " << b << " page " << p;
        }
      }
      // Firmware in place, the data partition over the good blocks, blocks past its Length
      // nowhere beyond its End.
      for (u32 b = 8; b < 20; ++b) EXPECT_EQ(job.dev(d).Page(b, 1), Image(b, 1)) << b;
      u32 phys = 20;
      for (u32 l = 20; l < 50; ++l, ++phys) {
        while (Bad(d, phys)) ++phys;
        EXPECT_EQ(job.dev(d).Page(phys, 3), Image(l, 3)) << l;
      }
      EXPECT_EQ(job.dev(d).Page(kChipIdBlock, 0), ChipIdPage(x16));
      EXPECT_EQ(job.dev(d).Page(kChipIdBlock, 1), Image(kChipIdBlock, 1));
    }
    job.End();
    dumped = job.Dump();
  }

  // The devices again, now without factory marks: only their DBBTs name the bad blocks. Device
  // 2's DBBT lists none and is still a reprogrammed device.
  TableJob again({}, GetParam().width, kDevBlocks, GetParam().fpga, dumped);
  SetJob(again.host());
  SetBootImage(again);
  again.host().SetValue("bad block detection", 2);
  again.Start();
  EXPECT_TRUE(again.host().FailReports().empty());
  EXPECT_FALSE(again.LogHas("As error met"));
  for (u32 d = 0; d < 4; ++d)
    EXPECT_EQ(schemetest::ListedBadBlocks(again.mgr(), d), kBad[d]) << "DUT " << d;
}

// A fresh device among reprogrammed ones fails with 0x4242; the others keep their DBBTs' lists.
TEST(Imx28JobReadBack, FreshDeviceBesideReprogrammedOnesFails) {
  TableJob::Contents dumped;
  {
    TableJob job(kBad);
    SetJob(job.host(), false);
    SetBootImage(job);
    job.Start();
    ASSERT_EQ(job.Run(0, kWindow, true), ALG_RESULT_OK);
    job.End();
    dumped = job.Dump();
  }
  dumped[1].clear();
  TableJob again({}, 8, kDevBlocks, 0, dumped);
  SetJob(again.host(), false);
  SetBootImage(again);
  again.host().SetValue("bad block detection", 2);
  again.Start();
  const auto& fails = again.host().FailReports();
  ASSERT_EQ(fails.size(), 1u);
  EXPECT_EQ(fails[0].dut_mask, 0x2);
  EXPECT_EQ(fails[0].op, AlgorithmTypes::READ);
  EXPECT_EQ(fails[0].address, 0x4242u);
  EXPECT_TRUE(again.LogHas("Fresh and Reprogram devices are mixed  skt:3 badDUT:2"));
  EXPECT_EQ(again.mgr()->m_bad_blk_cnt[0], 2u);
  EXPECT_EQ(again.mgr()->m_bad_blk_cnt[3], 2u);
}

INSTANTIATE_TEST_SUITE_P(Bus, Imx28Job,
                         ::testing::Values(Bus{"x8", 8, 0}, Bus{"x16", 16, 0},
                                           Bus{"x16_TsopFpga", 16, 0xF019}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
