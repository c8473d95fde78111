// 0xF9 through the scheme driver: the set-up refusals, boot groups, the table blocks (one good
// reserved block, none), partition data reaching a table block, must-be-good blocks, and the
// table read back with its entries and version.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ecc/BCHEncoder.h"
#include "schemes/table_ecc/BBMgr_MBBS_MPF_BCH4.h"
#include "support/SchemeDriver.h"
#include "table/TableSupport.h"

namespace {

using tabletest::Raised;
constexpr u32 kNone = 0xFFFFFFFFu;

// 2048 + 64 bytes, x8, 4 pages per block, 64 blocks.
schemetest::Geometry Geo(u32 main_bytes = 2048) {
  schemetest::Geometry g = tabletest::Small(main_bytes);
  g.dev_blocks = 64;
  g.img_blocks = 64;
  g.pages_per_block = 4;
  g.blk_bad_max = 10;
  return g;
}

void Part(sim::Host& host, u32 n, u32 start, u32 length, u32 size) {
  const std::string p = "ALG_MBBS: Partition " + std::to_string(n);
  host.SetValue(p + " Start", start);
  host.SetValue(p + " Length", length);
  host.SetValue(p + " Size", size);
}

// Boot partition 0 (0, 6 of 9) and partition 1 (9, 6 of 10).
void TwoParts(sim::Host& host) {
  Part(host, 0, 0, 6, 9);
  Part(host, 1, 9, 6, 10);
}

BBMgr_MBBS_MPF_BCH4* Mbbs(schemetest::SchemeDriver& drv) {
  return static_cast<BBMgr_MBBS_MPF_BCH4*>(drv.mgr());
}

std::vector<u32> MapOf(schemetest::SchemeDriver& drv, u32 d, u32 from, u32 to) {
  std::vector<u32> out;
  for (u32 b = from; b < to; ++b) {
    u32 phys[4];
    drv.mgr()->BlockNumTranslate(b, phys);
    out.push_back(phys[d]);
  }
  return out;
}

TEST(MbbsScheme, SetUpRefusals) {
  struct Case {
    const char* name;
    std::function<void(sim::Host&)> host;
    const char* text;
    u32 main_bytes = 2048;
  };
  const Case cases[] = {
      {"page size", TwoParts, "This BBM only support large page device.", 512},
      {"group 0",
       [](sim::Host& h) {
         TwoParts(h);
         h.SetValue("MBBS BCH4: Blocks Group for U-Boot", 0);
       },
       "U-Boot Size must be multiple of Blocks Group."},
      {"boot length not a multiple", [](sim::Host& h) { Part(h, 0, 0, 5, 9); },
       "U-Boot Size must be multiple of Blocks Group."},
      {"size below length", [](sim::Host& h) { Part(h, 0, 0, 6, 5); },
       "Partition size too small for data."},
      {"partition 1 overlaps partition 0",
       [](sim::Host& h) {
         Part(h, 0, 0, 6, 9);
         Part(h, 1, 8, 3, 4);
       },
       "Partition overlap."},
      {"partition 2 overlaps partition 1",
       [](sim::Host& h) {
         TwoParts(h);
         Part(h, 2, 18, 1, 2);
       },
       "Partition overlap."},
      {"location beyond the device",
       [](sim::Host& h) {
         TwoParts(h);
         h.SetValue("BB-Table location", 64);
       },
       "BB-Table location or reserved block number error."},
      {"one reserved block",
       [](sim::Host& h) {
         TwoParts(h);
         h.SetValue("BB-Table reserved block number", 1);
       },
       "BB-Table location or reserved block number error."},
      {"reserve below block 0",
       [](sim::Host& h) {
         TwoParts(h);
         h.SetValue("BB-Table location", 2);
       },
       "BB-Table location or reserved block number error."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    schemetest::SchemeDriver drv(0xF9, Geo(c.main_bytes));
    c.host(drv.host());
    const HostError e = Raised([&] { drv.SetUp(); });
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.Text(), std::string(c.text));
    EXPECT_EQ(e.File(), std::string("BBMgr_MBBS_MPF_BCH4"));
  }
}

TEST(MbbsScheme, BootGroupsAndTableBlocks) {
  struct Case {
    const char* name;
    std::vector<u32> bad;  // DUT 0
    const char* fail;      // DUT 0's event-log line, or null
    std::vector<u32> boot_map;
    u32 main, mirror;
  };
  const std::vector<u32> in_place = {0, 1, 2, 3, 4, 5, 6, 7, 8};
  const Case cases[] = {
      {"a bad block in a group", {1}, nullptr, {0, kNone, 2, 3, 4, 5, 6, 7, 8}, 63, 62},
      {"a group all bad", {3, 4, 5}, "Not enough blocks in partition 0 on SKT 4 \n", {}, 63, 62},
      {"top two bad", {62, 63}, nullptr, in_place, 61, 60},
      {"one good reserved block", {61, 62, 63}, nullptr, in_place, 60, kNone},
      {"no good reserved block",
       {60, 61, 62, 63},
       "Not enough blocks to store BBTable on SKT 4 \n",
       in_place,
       kNone,
       kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    schemetest::SchemeDriver drv(0xF9, Geo());
    TwoParts(drv.host());
    drv.SetBadBlocks(0, c.bad);
    drv.SetUp();
    EXPECT_FALSE(drv.PowerUp());
    const auto& reports = drv.host().FailReports();
    if (c.fail != nullptr) {
      ASSERT_EQ(reports.size(), 1u);
      EXPECT_EQ(reports[0].op, AlgorithmTypes::READ);
      EXPECT_EQ(reports[0].dut_mask, 1);
      EXPECT_EQ(drv.host().EventLog().back(), c.fail);
    } else {
      EXPECT_TRUE(reports.empty());
    }
    if (!c.boot_map.empty()) {
      EXPECT_EQ(MapOf(drv, 0, 0, 9), c.boot_map);
    }
    EXPECT_EQ(MapOf(drv, 0, 62, 64), (std::vector<u32>{c.mirror, c.main}));
    EXPECT_EQ(MapOf(drv, 1, 62, 64), (std::vector<u32>{62, 63}));
    if (reports.empty()) {
      // A block without a physical block on DUT 0 gets no page for it, the others get theirs.
      std::vector<u8> image = drv.Image();
      ImagePageInfo window{};
      window.beg_data_p = image.data();
      window.end_data_p = image.data() + image.size() - 1;
      window.num_blocks = 64;
      window.sb_img_offset = ~0ull;
      for (u32 block : {1u, 62u}) {
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
        u8* data[4] = {};
        drv.mgr()->PageDataGet(block, 0, mode, data, window);
        const bool none = MapOf(drv, 0, block, block + 1)[0] == kNone;
        EXPECT_EQ(data[0] == nullptr, none) << block;
        EXPECT_NE(data[1], nullptr) << block;
        if (none) {
          EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
        }
      }
    }
  }
}

// Partition 2's data (50..59) pushed onto the table blocks by two bad blocks on DUT 0.
TEST(MbbsScheme, PartitionDataOnATableBlockFailsTheSocket) {
  schemetest::SchemeDriver drv(0xF9, Geo());
  TwoParts(drv.host());
  Part(drv.host(), 2, 50, 10, 12);
  drv.SetBadBlocks(0, {52, 53, 62, 63});
  drv.SetBadBlocks(1, {52, 53});
  drv.SetUp();
  EXPECT_FALSE(drv.PowerUp());
  const auto& reports = drv.host().FailReports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].dut_mask, 1);
  EXPECT_EQ(reports[0].op, AlgorithmTypes::READ);
  EXPECT_EQ(drv.host().EventLog().back(), "No block for the bad block table on DUT4 \n");
}

TEST(MbbsScheme, MustBeGoodBlockFoundBad) {
  schemetest::SchemeDriver drv(0xF9, Geo());
  TwoParts(drv.host());
  drv.host().SetValue("Good Block 0 number", 7);
  drv.host().SetValue("Good Block 1 number", 3);
  drv.SetBadBlocks(2, {3, 7});
  drv.SetUp();
  EXPECT_FALSE(drv.PowerUp());
  const auto& log = drv.host().EventLog();
  auto has = [&](const std::string& s) {
    return std::find(log.begin(), log.end(), s) != log.end();
  };
  EXPECT_TRUE(has("0. block 7 must be good"));
  EXPECT_TRUE(has("1. block 3 must be good"));
  EXPECT_TRUE(has("Dut 2 found bad block at 3"));
  ASSERT_FALSE(drv.host().FailReports().empty());
  EXPECT_EQ(drv.host().FailReports()[0].dut_mask, 4);
  EXPECT_EQ(drv.host().FailReports()[0].data, 0xFF);
}

// A table read back: entries 01 and 10 are good, 00 bad; its version goes up by one. A fresh
// table without "Init Version" has version 0xFF.
TEST(MbbsScheme, ReadBackEntriesAndVersions) {
  schemetest::SchemeDriver drv(0xF9, Geo());
  TwoParts(drv.host());
  drv.SetUp();
  auto* m = Mbbs(drv);
  std::vector<u8> logical(2112, 0xFF);
  logical[1] = 0x0 | 0x1 << 2 | 0x2 << 4 | 0x3 << 6;  // blocks 4 (00), 5 (01), 6 (10), 7 (11)
  std::memcpy(logical.data() + 2048 + 56, "1tbB", 4);
  logical[2048 + 60] = 7;
  std::vector<u8> physical(2112, 0xFF);
  m->ConvertLogicPageToPhysicalPage(logical.data(), physical.data());
  std::vector<u16> words(physical.begin(), physical.end());
  std::vector<u16> blank(2112, 0xFFFF);
  EXPECT_EQ(m->BB_InitialHandleBBMark(), 1);
  u16* first[4] = {blank.data(), words.data(), words.data(), words.data()};
  u16* second[4] = {words.data(), blank.data(), blank.data(), blank.data()};
  EXPECT_TRUE(m->BB_TableAnalyzeResult(0, first));
  std::vector<u8> info(64, 0);
  EXPECT_FALSE(m->BB_GetBadBlockInfo(info.data()));  // DUT 0 has no table yet
  EXPECT_FALSE(m->BB_TableAnalyzeResult(1, second));
  EXPECT_EQ(m->Exist(), 0xFF);
  ASSERT_TRUE(m->BB_GetBadBlockInfo(info.data()));
  for (u32 b = 0; b < 64; ++b) EXPECT_EQ(info[b], b == 4 ? 0xF : 0) << b;
  EXPECT_FALSE(drv.mgr()->BadBlocksReadNotify());
  for (u32 d = 0; d < 4; ++d) {
    EXPECT_EQ(m->LogicalPage(d)[2048 + 60], 8);
    EXPECT_EQ(m->LogicalPage(d)[1], logical[1]);
  }

  schemetest::SchemeDriver fresh(0xF9, Geo());
  TwoParts(fresh.host());
  fresh.SetBadBlocks(1, {5});
  fresh.SetUp();
  EXPECT_FALSE(fresh.PowerUp());
  EXPECT_EQ(Mbbs(fresh)->LogicalPage(1)[2048 + 60], 0xFF);
  EXPECT_EQ(Mbbs(fresh)->LogicalPage(1)[1], 0xF3);
}

}  // namespace
