// 0x131 in whole jobs on the simulated programmer, four sockets, block 2 bad on one: the boot
// pages of blocks 0 and 1 name each device's own locations of logical blocks 1-3, page 0 of
// blocks 2 and 3 lists each device's bad blocks, each changed page with its own 7-byte code; a
// job on the dumps reads the lists back, and one erased device among them ends the job.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "schemes/table_ecc/BBMgr_SkipWithBBT7ByteECC.h"
#include "snsbbt/SnsSupport.h"
#include "support/SkipWalk.h"
#include "table/TableJob.h"
#include "table/TableSupport.h"

namespace {

using tabletest::TableJob;

const std::array<std::vector<u32>, 4> kBad = {{{}, {2}, {}, {9, 700}}};
const std::array<std::vector<u32>, 4> kNoMarks = {};
constexpr u32 kBlocks = 8;  // the image's blocks: the host selects only these

std::vector<u8> Image(u32 b, u32 p) {
  std::vector<u8> page = tabletest::ImagePage(b, p);
  if (b == 0 && p == 0) page[512] = 0xC9;
  // Page 8 already carries what a device without bad blocks below 4 gets there.
  if (b == 0 && p == 8) {
    page[517] = 2;
    page[518] = 3;
  }
  if ((b == 2 || b == 3) && p == 0) {
    std::fill(page.begin(), page.begin() + 512, 0xFF);
    page[512] = 0xBB;
    page[513] = 0xFF;
  }
  return page;
}

// What device d holds in page p of logical block l.
std::vector<u8> Expected(u32 d, u32 l, u32 p) {
  std::vector<u8> page = Image(l, p);
  const auto& bad = kBad[d];
  if (l <= 1) {
    if (p < 8) {
      const u32 first = schemetest::SkipFrom(bad, 0, 1) * 64;
      page[514] = static_cast<u8>(first);
      page[515] = static_cast<u8>(first >> 8);
      page[516] = static_cast<u8>(first >> 16);
    }
    page[517] = static_cast<u8>(schemetest::SkipFrom(bad, 0, 2));
    page[518] = static_cast<u8>(schemetest::SkipFrom(bad, 0, 3));
    if (snstest::Bytes(page, 514, 5) != snstest::Bytes(Image(l, p), 514, 5))
      snstest::Put7ByteCode(page);
  } else if (l <= 3 && p == 0) {
    const u32 other = schemetest::SkipFrom(bad, 0, l == 2 ? 3 : 2);
    page[514] = static_cast<u8>(other);
    page[515] = static_cast<u8>(other >> 8);
    for (size_t k = 0; k < bad.size(); ++k) {
      page[2 * k] = static_cast<u8>(bad[k]);
      page[2 * k + 1] = static_cast<u8>(bad[k] >> 8);
    }
    snstest::Put7ByteCode(page);
  }
  return page;
}

void Program(TableJob& job) {
  job.SetPages(Image);
  job.host().SetValue("Bad block handling type", 0x131);
  job.Start();
  for (bool program : {true, false}) ASSERT_EQ(job.Run(0, kBlocks, program), ALG_RESULT_OK);
}

TEST(SkipBbt7ByteEccJob, BootAndListPagesPerDeviceThenReadBack) {
  TableJob job(kBad);
  // Fresh devices: no list page anywhere, the factory marks decide.
  job.host().SetValue("bad block detection", 2);
  Program(job);
  EXPECT_TRUE(job.host().FailReports().empty());
  EXPECT_TRUE(job.host().Errors().empty());
  for (u32 d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    EXPECT_EQ(schemetest::ListedBadBlocks(job.mgr(), d), kBad[d]);
    for (u32 l = 0; l < kBlocks; ++l)
      for (u32 p = 0; p < kDevPagesPerBlock; ++p)
        ASSERT_EQ(job.dev(d).Page(schemetest::SkipFrom(kBad[d], 0, l), p), Expected(d, l, p))
            << l << " " << p;
  }
  // The worked bytes: no bad block, and block 2 bad.
  const std::vector<u8> none = {0x40, 0x00, 0x00, 0x02, 0x03};
  EXPECT_EQ(snstest::Bytes(job.dev(0).Page(0, 7), 514, 5), none);
  EXPECT_EQ(snstest::Bytes(job.dev(0).Page(1, 0), 514, 5), none);
  EXPECT_EQ(snstest::Bytes(job.dev(0).Page(1, 8), 517, 2), (std::vector<u8>{0x02, 0x03}));
  EXPECT_EQ(snstest::Bytes(job.dev(0).Page(2, 0), 514, 2), (std::vector<u8>{0x03, 0x00}));
  EXPECT_EQ(snstest::Bytes(job.dev(0).Page(3, 0), 514, 2), (std::vector<u8>{0x02, 0x00}));
  EXPECT_EQ(job.dev(0).Page(0, 8), Image(0, 8));  // unchanged, the image's code included
  EXPECT_EQ(snstest::Bytes(job.dev(1).Page(0, 0), 517, 2), (std::vector<u8>{0x03, 0x04}));
  EXPECT_EQ(snstest::Bytes(job.dev(1).Page(3, 0), 0, 4), (std::vector<u8>{0x02, 0x00, 0xFF, 0xFF}));
  EXPECT_EQ(snstest::Bytes(job.dev(1).Page(3, 0), 514, 2), (std::vector<u8>{0x04, 0x00}));
  EXPECT_NE(job.dev(1).Page(0, 8), Image(0, 8));
  EXPECT_EQ(snstest::Bytes(job.dev(3).Page(2, 0), 0, 6),
            (std::vector<u8>{0x09, 0x00, 0xBC, 0x02, 0xFF, 0xFF}));
  job.End();
  const TableJob::Contents dumps = job.Dump();

  // Devices without factory marks holding the dumps: the bad blocks come from the lists, each
  // pass (power-up and power-down) on its own.
  {
    TableJob again(kNoMarks, 8, kDevBlocks, 0, dumps);
    again.host().SetValue("bad block detection", 2);
    again.host().SetValue("Bad block handling type", 0x131);
    again.Start();
    EXPECT_TRUE(again.host().Errors().empty());
    EXPECT_FALSE(again.LogHas("Use BBMARK_DEFAULT"));
    auto* mgr = static_cast<BBMgr_SkipWithBBT7ByteECC*>(again.mgr());
    EXPECT_EQ(mgr->TableMask(), 0xF);
    for (u32 d = 0; d < 4; ++d) {
      EXPECT_EQ(schemetest::ListedBadBlocks(again.mgr(), d), kBad[d]) << "DUT " << d;
      EXPECT_EQ(mgr->TableBlock(d), schemetest::SkipFrom(kBad[d], 0, 2)) << "DUT " << d;
    }
    again.End();
    EXPECT_TRUE(again.host().Errors().empty());
  }

  // DUT 2 erased among programmed devices.
  TableJob::Contents mixed_dumps = dumps;
  mixed_dumps[2].clear();
  TableJob mixed(kNoMarks, 8, kDevBlocks, 0, mixed_dumps);
  mixed.host().SetValue("bad block detection", 2);
  mixed.host().SetValue("Bad block handling type", 0x131);
  const HostError e = tabletest::Raised([&] { mixed.Start(); });
  EXPECT_EQ(e.Code(), 553u);
  EXPECT_EQ(e.Text(), std::string("Can not put new device and programmed device together!\n"));
  EXPECT_TRUE(mixed.LogHas("Can not put new device and programmed device together!"));
}

}  // namespace
