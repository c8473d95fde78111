// 0x11D in whole jobs on the simulated programmer, four sockets with their own
// bad blocks: each device's main table (page 0 and the signature in the last
// page) in its highest good block and the mirror below, the image skipping the
// bad blocks; jobs from the devices' dumps take the bad blocks from the main
// tables; a fresh device among re-programmed ones fails those.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "bbm/ByteOrder.h"
#include "ecc/BCHEncoder.h"
#include "schemes/table_ecc/BBMgr_ST_SKIP_BBT.h"
#include "sgbbt/SgSupport.h"
#include "table/TableJob.h"

namespace {

using tabletest::TableJob;

constexpr u32 kDev = kDevBlocks;
constexpr u32 kMax = 20;                // the device's maximum bad blocks
constexpr u32 kMirror = kDev - kMax;    // logical mirror block
constexpr u32 kMain = kDev - kMax + 1;  // logical main block
const std::array<std::vector<u32>, 4> kBad = {{{3, 700}, {1023}, {}, {1020, 1023}}};
const std::array<std::vector<u32>, 4> kNoMarks = {};

std::vector<u32> Listed(BadBlockMgr *mgr, u32 d) {
  std::vector<u32> out;
  for (u32 i = 0; i < mgr->m_bad_blk_cnt[d]; ++i)
    out.push_back(mgr->m_bad_blk_table[d][i].dwBadBlk);
  return out;
}

// The signature page from its definition; the last byte of each parity field as
// stated.
std::vector<u8> Signature(bool main) {
  std::vector<u8> page(sgtest::kPageBytes, 0xFF);
  const char *name = main ? "Bbt0" : "1tbB";
  std::memcpy(page.data(), name, 4);
  page[4] = 0x01;
  std::fill(page.begin() + 8, page.begin() + 16, 0x10);
  std::fill(page.begin() + 16, page.begin() + 20, 0x20);
  const std::string loader = "STMicroelectronics U-Boot (stm24_0120)";
  std::copy(loader.begin(), loader.end(), page.begin() + 20);
  page[58] = 0x00;
  ecc::Ecc_bch_1kIn_Out32Byte(page.data(), page.data() + 1024);
  ecc::Ecc_bch_1kIn_Out32Byte(page.data() + 1056, page.data() + 2080);
  page[1055] = main ? 0x59 : 0x05;
  page[2111] = 0x30;
  return page;
}

std::vector<u8> Table(const std::vector<u32> &bad) {
  return sgtest::Map({0, 0, sgtest::Ecc::Bch}, bad);
}

void Program(TableJob &job) {
  job.host().SetValue("Bad block handling type", 0x11D);
  job.Start();
  for (bool program : {true, false}) {
    ASSERT_EQ(job.Run(0, 6, program), ALG_RESULT_OK);
    ASSERT_EQ(job.Run(kMirror, 2, program), ALG_RESULT_OK);
  }
}

// Every programmed page except those of the listed bad blocks (their factory
// marks).
void CopyDump(const sim::NandDevice &from, sim::NandDevice &to, const std::vector<u32> &bad) {
  const sim::NandGeometry &g = from.geometry();
  for (u32 b = 0; b < g.blocks; ++b) {
    if (std::count(bad.begin(), bad.end(), b) != 0) continue;
    for (u32 p = 0; p < g.pages_per_block; ++p)
      if (!from.PageErased(b, p)) to.SetPage(b, p, from.Page(b, p));
  }
}

TEST(StSkipBbtJob, EachDeviceHoldsItsMainAndMirrorTableAndTheDumpsReadBack) {
  TableJob job(kBad);
  Program(job);
  EXPECT_TRUE(job.host().FailReports().empty());
  EXPECT_TRUE(job.LogHas("PreProgram (BB-table) Block # 1023 "));
  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    EXPECT_EQ(Listed(job.mgr(), d), kBad[d]);
    const auto tables = sgtest::TableBlocks(kBad[d], kDev);  // highest good, next good below
    for (u32 copy = 0; copy < 2; ++copy) {
      const u32 blk = tables[copy];
      EXPECT_EQ(job.dev(d).Page(blk, 0), Table(kBad[d])) << blk;
      EXPECT_EQ(job.dev(d).Page(blk, kDevPagesPerBlock - 1), Signature(copy == 0)) << blk;
      for (u32 p = 1; p + 1 < kDevPagesPerBlock; ++p) EXPECT_TRUE(job.dev(d).PageErased(blk, p));
    }
    u32 phys = 0;
    for (u32 l = 0; l < 6; ++l, ++phys) {
      while (std::count(kBad[d].begin(), kBad[d].end(), phys) != 0) ++phys;
      EXPECT_EQ(job.dev(d).Page(phys, 0), tabletest::ImagePage(l, 0)) << l;
    }
  }
  job.End();
  EXPECT_FALSE(job.LogHas("Inconsistent Bad Block Info"));

  // New devices without factory marks holding the dumps: the bad blocks come
  // from the tables.
  TableJob again(kNoMarks);
  for (int d = 0; d < 4; ++d) CopyDump(job.dev(d), again.dev(d), kBad[d]);
  again.host().SetValue("bad block detection", 2);
  Program(again);
  EXPECT_TRUE(again.host().FailReports().empty());
  for (u32 d = 0; d < 4; ++d) {
    EXPECT_EQ(Listed(again.mgr(), d), kBad[d]) << "DUT " << d;
    auto *st = static_cast<BBMgr_ST_SKIP_BBT *>(again.mgr());
    EXPECT_TRUE(st->Found(d));
    EXPECT_EQ(st->MainLocation(d), sgtest::TableBlocks(kBad[d], kDev)[0]);
  }
  again.End();
  EXPECT_FALSE(again.LogHas("Inconsistent Bad Block Info"));

  // DUT 2 fresh among re-programmed devices: those fail at the table pass.
  TableJob mixed(kNoMarks);
  for (int d : {0, 1, 3}) CopyDump(job.dev(d), mixed.dev(d), kBad[d]);
  mixed.host().SetValue("bad block detection", 2);
  mixed.host().SetValue("Bad block handling type", 0x11D);
  mixed.Start();
  EXPECT_TRUE(mixed.LogHas("BYTE 11 will to disable re-program ones"));
  const auto &reports = mixed.host().FailReports();
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports[0].op, AlgorithmTypes::PROGRAM);
  EXPECT_EQ(reports[0].dut_mask, 0x0B);
}

// A 16-bit bus: the pages go out pair-swapped and are unswapped when read back
// from the dumps.
TEST(StSkipBbtJob, SixteenBitDevicesKeepTheirBadBlocks) {
  TableJob job(kBad, 16);
  Program(job);
  EXPECT_TRUE(job.host().FailReports().empty());
  for (int d = 0; d < 4; ++d) {
    const auto tables = sgtest::TableBlocks(kBad[d], kDev);
    std::vector<u8> table = Table(kBad[d]), sig = Signature(true);
    bbm::bytes::SwapPairs(table.data(), static_cast<u32>(table.size()));
    bbm::bytes::SwapPairs(sig.data(), static_cast<u32>(sig.size()));
    EXPECT_EQ(job.dev(d).Page(tables[0], 0), table) << d;
    EXPECT_EQ(job.dev(d).Page(tables[0], kDevPagesPerBlock - 1), sig) << d;
  }
  job.End();
  TableJob again(kNoMarks, 16);
  for (int d = 0; d < 4; ++d) CopyDump(job.dev(d), again.dev(d), kBad[d]);
  again.host().SetValue("bad block detection", 2);
  Program(again);
  EXPECT_TRUE(again.host().FailReports().empty());
  for (u32 d = 0; d < 4; ++d) EXPECT_EQ(Listed(again.mgr(), d), kBad[d]) << "DUT " << d;
}

}  // namespace
