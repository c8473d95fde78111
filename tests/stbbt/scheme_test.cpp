// 0x11D through the scheme driver: the table blocks among the last four (a
// socket fails), a table block that would take image data (the socket fails),
// refused host memory, and the table read back on a device whose table bytes
// run past the first sector.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbm/BadList.h"
#include "schemes/table_ecc/BBMgr_ST_SKIP_BBT.h"
#include "support/SchemeDriver.h"
#include "table/TableSupport.h"

namespace {

using tabletest::Raised;

// 2048 + 64 bytes, x8, 4 pages per block; logical mirror dev - max, main dev -
// max + 1.
schemetest::Geometry Geo(u32 blocks = 64, u32 max_bad = 10) {
  schemetest::Geometry g = tabletest::Small();
  g.dev_blocks = blocks;
  g.img_blocks = blocks < 64 ? blocks : 64;
  g.pages_per_block = 4;
  g.blk_bad_max = max_bad;
  return g;
}

std::vector<u32> Range(u32 from, u32 to) {
  std::vector<u32> v;
  for (u32 b = from; b < to; ++b) v.push_back(b);
  return v;
}

TEST(StSkipBbtScheme, TableBlocksAndTheSocketsThatFail) {
  struct Case {
    const char *name;
    std::vector<u32> bad;
    const char *fail;  // event-log line of DUT 0's failure, or null
    u32 main, mirror;
  };
  const Case cases[] = {
      {"three of the last four",
       {61, 62, 63},
       "Can't find the block for bad block table in the "
       "last 4 blocks on SKT 4. \n",
       0,
       0},
      {"two of the last four", {60, 63}, nullptr, 62, 61},
      {"max - 1 bad image blocks", Range(1, 10), "No block for the bad block table on DUT4 \n", 63,
       62},
      {"max - 2 bad image blocks", Range(1, 9), nullptr, 63, 62},
      {"top block and max - 2 image blocks",
       [] {
         auto v = Range(1, 9);
         v.push_back(63);
         return v;
       }(),
       "No block for the bad block table on DUT4 \n", 62, 61},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    schemetest::SchemeDriver drv(0x11D, Geo());
    drv.SetBadBlocks(0, c.bad);
    drv.SetBadBlocks(2, {40});
    drv.SetUp();
    EXPECT_FALSE(drv.PowerUp());
    auto *st = static_cast<BBMgr_ST_SKIP_BBT *>(drv.mgr());
    const auto &reports = drv.host().FailReports();
    if (c.fail != nullptr) {
      ASSERT_EQ(reports.size(), 1u);
      EXPECT_EQ(reports[0].op, AlgorithmTypes::READ);
      EXPECT_EQ(reports[0].dut_mask, 1);
      EXPECT_EQ(reports[0].data, 1);
      EXPECT_EQ(drv.host().EventLog().back(), c.fail);
    } else {
      EXPECT_TRUE(reports.empty());
    }
    if (c.main != 0) {
      EXPECT_EQ(st->MainLocation(0), c.main);
      EXPECT_EQ(st->MirrorLocation(0), c.mirror);
    }
    EXPECT_EQ(st->MainLocation(2), 63u);
    EXPECT_EQ(st->MirrorLocation(2), 62u);
    u32 phys[4];
    st->BlockNumTranslate(st->MainBlock(), phys);
    EXPECT_EQ(phys[2], 63u);
    st->BlockNumTranslate(st->MirrorBlock(), phys);
    EXPECT_EQ(phys[2], 62u);
    st->BlockNumTranslate(41, phys);
    EXPECT_EQ(phys[2], 42u);
  }
}

// Each set-up allocation refused in turn: the scheme's host arrays give 553
// with its text, and nothing is left taken.
TEST(StSkipBbtScheme, RefusedHostMemory) {
  bool seen = false;
  for (u64 n = 1; n < 40; ++n) {
    schemetest::SchemeDriver drv(0x11D, Geo());
    drv.CheckHostMemory(true);
    drv.host().FailMemAllocCall(n);
    const HostError e = Raised([&] { drv.SetUp(); });
    if (e.Code() == 0) break;
    if (e.Text() == std::string("Malloc is not successful.")) {
      EXPECT_EQ(e.Code(), 553u);
      EXPECT_EQ(e.File(), std::string("BBMgr_ST_SKIP_BBT"));
      seen = true;
    }
  }
  EXPECT_TRUE(seen);
}

// 8192 blocks: table bytes from 1024 on sit behind the first sector's parity,
// and are read there; a page without the main signature drops its map (DUT 1
// finds its table one block lower).
TEST(StSkipBbtScheme, ReadBackBehindTheFirstParity) {
  schemetest::SchemeDriver drv(0x11D, Geo(8192, 10), 0x3);
  drv.SetUp();
  auto *st = static_cast<BBMgr_ST_SKIP_BBT *>(drv.mgr());
  const std::vector<BadBlockMgr::BadBlkTable> list = {{5, 0}, {5000, 0}, {8191, 0}};
  std::vector<u8> table(2112, 0xFF);
  BBMgr_ST_SKIP_BBT::BuildTable(table.data(), bbm::BadList(list.data(), 3));
  std::vector<u8> sig(2112);
  BBMgr_ST_SKIP_BBT::BuildSignature(sig.data(), true);
  std::vector<u8> mirror(2112);
  BBMgr_ST_SKIP_BBT::BuildSignature(mirror.data(), false);
  auto words = [](const std::vector<u8> &page) {
    return std::vector<u16>(page.begin(), page.end());
  };
  std::vector<u16> t = words(table), s = words(sig), m = words(mirror);
  EXPECT_EQ(st->BB_InitialHandleBBMark(), 1);
  // DUT 1: the mirror found first (dropped), then the main table one block
  // lower.
  u16 *p0[4] = {t.data(), t.data(), nullptr, nullptr};
  u16 *p1[4] = {s.data(), m.data(), nullptr, nullptr};
  u16 *p3[4] = {nullptr, s.data(), nullptr, nullptr};
  EXPECT_TRUE(st->BB_TableAnalyzeResult(0, p0));
  EXPECT_TRUE(st->BB_TableAnalyzeResult(1, p1));
  EXPECT_TRUE(st->BB_TableAnalyzeResult(2, p0));
  EXPECT_TRUE(st->BB_TableAnalyzeResult(3, p3));
  std::vector<u8> info(8192, 0xEE);
  EXPECT_TRUE(st->BB_GetBadBlockInfo(info.data()));
  EXPECT_TRUE(st->Found(0) && st->Found(1));
  for (u32 b = 0; b < 8192; ++b) {
    const u8 want = b == 5 || b == 5000 || b == 8191 ? 3 : 0;
    ASSERT_EQ(info[b], want) << b;
  }
}

}  // namespace
