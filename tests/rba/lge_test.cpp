// "RBALGE25" (0x113) and "RBALGE22" (0x118) through the scheme test driver: layout, selection,
// replacements, table pages, fill pages, checks and failures.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "ecc/RBA_SpareECC.h"
#include "platform/debug.h"
#include "schemes/reserve_fs/BBMgr_RBA_LGE22.h"
#include "schemes/reserve_fs/BBMgr_RBA_LGE25.h"
#include "tests/rba/RbaSupport.h"

namespace {

using rbatest::BE32;
using rbatest::Geo;
using rbatest::kLGE22;
using rbatest::kLGE25;
using rbatest::Raised;
using rbatest::Slice;
using schemetest::SchemeDriver;

constexpr u32 kSig = 0x8192A5A7;

// The page a table block's page 0 must hold: `table` at the start of a zero main area, spare 0xFF
// with each sector's BCH-14/4 parity (of the sector and nine 0xFF bytes) at slot bytes 9 .. 15.
std::vector<u8> TablePage(const schemetest::Geometry& g, const std::vector<u8>& table) {
  std::vector<u8> page(g.PageBytes(), 0x00);
  std::copy(table.begin(), table.end(), page.begin());
  const u32 main = g.MainBytes();
  std::fill(page.begin() + main, page.end(), 0xFF);
  for (u32 s = 0; s < main / 512; ++s) {
    std::vector<u8> msg(page.begin() + 512 * s, page.begin() + 512 * (s + 1));
    msg.insert(msg.end(), 9, 0xFF);
    ecc::nand_calculate_ecc_BRCM_bch(msg.data(), page.data() + main + 16 * s + 9, 14, 4224, 4168,
                                     4, 521, 7);
  }
  return page;
}

std::vector<u8> FillPage(const schemetest::Geometry& g) {
  std::vector<u8> page(g.PageBytes(), 0xFF);
  std::fill(page.begin(), page.begin() + g.MainBytes(), 0x00);
  for (u32 s = 0; s < g.MainBytes() / 512; ++s)
    std::copy(rbatest::kZeroSectorParity.begin(), rbatest::kZeroSectorParity.end(),
              page.begin() + g.MainBytes() + 16 * s + 9);
  return page;
}

struct Variant {
  const char* name;
  u32 id;
  u32 blocks;
  u32 user;      // first table block
  u32 rba;       // first reserved block
  const char* file;
};
const Variant kLge25_2048{"RBALGE25 on 2048 blocks", kLGE25, 2048, 1976, 1984, "BBMgr_RBA_LGE25"};
const Variant kLge25_4096{"RBALGE25 on 4096 blocks", kLGE25, 4096, 1976, 1984, "BBMgr_RBA_LGE25"};
const Variant kLge22_4096{"RBALGE22 on 4096 blocks", kLGE22, 4096, 3952, 3968, "BBMgr_RBA_LGE22"};

// ---------------------------------------------------------------- a clean device

class RbaLayout : public ::testing::TestWithParam<Variant> {};

TEST_P(RbaLayout, CleanSocketsLayoutSelectionAndPages) {
  const Variant& v = GetParam();
  const schemetest::Geometry g = Geo(v.blocks);
  SchemeDriver drv(v.id, g);
  drv.SetUp();
  const u32 n = v.blocks;
  EXPECT_TRUE(rbatest::Logged(drv.host(), "Device Total Blocks=" + std::to_string(n) +
                                              ", Reserved Area Blocks = " +
                                              std::to_string(n - v.rba)));
  EXPECT_TRUE(rbatest::Logged(drv.host(), "User Block Start=0"));
  EXPECT_EQ(drv.mgr()->NumBlocksProgGet(), v.user + 2);
  EXPECT_EQ(drv.mgr()->NumBlocksReadGet(), v.user + 2);
  EXPECT_EQ(drv.mgr()->m_blk_bad_max, 40u);

  // Selection: everything from the first table block on is deselected and committed, then the
  // two logical table blocks are selected and committed.
  const std::vector<sim::FlagSet>& sets = drv.host().FlagSets();
  ASSERT_EQ(sets.size(), n - v.user + 2);
  for (u32 i = 0; i < n - v.user; ++i) {
    EXPECT_EQ(sets[i].sector, v.user + i);
    EXPECT_FALSE(sets[i].selected);
  }
  EXPECT_EQ(sets[n - v.user].sector, v.user);
  EXPECT_TRUE(sets[n - v.user].selected);
  EXPECT_EQ(sets[n - v.user + 1].sector, v.user + 1);
  EXPECT_TRUE(sets[n - v.user + 1].selected);
  EXPECT_EQ(drv.host().Commits(), 2);

  ASSERT_FALSE(drv.PowerUp());
  drv.Program();
  EXPECT_TRUE(drv.Problems().empty());

  const std::vector<u8> table = TablePage(g, BE32({kSig, 0, n - 1}));
  const std::vector<u8> fill = FillPage(g);
  for (u32 d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    // Table copies at the two ends of the table area.
    EXPECT_EQ(drv.Phys(v.user)[d], v.user);
    EXPECT_EQ(drv.Phys(v.user + 1)[d], v.rba - 1);
    for (u32 b : {v.user, v.rba - 1}) {
      ASSERT_NE(drv.Page(d, b, 0), nullptr);
      EXPECT_EQ(*drv.Page(d, b, 0), table);
      for (u32 p = 1; p < g.pages_per_block; ++p) {
        ASSERT_NE(drv.Page(d, b, p), nullptr);
        EXPECT_EQ(*drv.Page(d, b, p), fill);
      }
    }
    // Every user block on itself with the image's pages; nothing else programmed.
    for (const auto& [key, bytes] : drv.Pages(d)) {
      const u32 b = static_cast<u32>(key >> 32);
      if (b == v.user || b == v.rba - 1) continue;
      ASSERT_LT(b, v.user) << "block " << b << " programmed";
      ASSERT_EQ(bytes, drv.ImagePage(b, static_cast<u32>(key & 0xFFFFFFFF))) << b;
    }
    EXPECT_EQ(drv.Pages(d).size(), static_cast<size_t>(v.user + 2) * g.pages_per_block);
  }
  EXPECT_FALSE(drv.Programmed(v.user + 2));
  // The header on the byte: 81 92 A5 A7 00 00 00 00, then N - 1.
  EXPECT_EQ(Slice(*drv.Page(0, v.user, 0), 0, 12),
            (std::vector<u8>{0x81, 0x92, 0xA5, 0xA7, 0, 0, 0, 0, 0x00, 0x00,
                             static_cast<u8>((n - 1) >> 8), static_cast<u8>(n - 1)}));
}

INSTANTIATE_TEST_SUITE_P(Variants, RbaLayout,
                         ::testing::Values(kLge25_2048, kLge25_4096, kLge22_4096),
                         [](const auto& info) {
                           return std::string(info.param.id == kLGE25 ? "LGE25_" : "LGE22_") +
                                  std::to_string(info.param.blocks);
                         });

// ---------------------------------------------------------------- replacements, one DUT a case

struct ReplaceCase {
  const char* name;
  std::vector<u32> bad;
  std::vector<u32> table;  // the table page's 32-bit words
  std::vector<std::pair<u32, u32>> moved;  // logical block -> physical block
  u32 copy1, copy2;
};

TEST(RbaReplacement, CasesOn2048Blocks) {
  const std::vector<ReplaceCase> cases = {
      {"{5, 2047}: 2047 passed over and counted, no pair of its own",
       {5, 2047},
       {kSig, 2, 2045, 5, 2046, 0, 0},
       {{5, 2046}},
       1976,
       1983},
      {"1976 bad: replaced, copies on 1977 and 1983",
       {1976},
       {kSig, 0, 2046, 1976, 2047},
       {},
       1977,
       1983},
      {"user and table-area blocks top-down in list order",
       {3, 7, 1983, 2040},
       {kSig, 2, 2044, 3, 2047, 7, 2046, 1983, 2045, 0, 0},
       {{3, 2047}, {7, 2046}},
       1976,
       1982},
      {"a run of bad reserve blocks", {1975, 2045, 2046, 2047},
       {kSig, 4, 2043, 1975, 2044, 0, 0, 0, 0, 0, 0},
       {{1975, 2044}},
       1976,
       1983},
  };
  const schemetest::Geometry g = Geo(2048);
  SchemeDriver drv(kLGE25, g);
  for (u32 d = 0; d < 4; ++d) drv.SetBadBlocks(d, cases[d].bad);
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  EXPECT_TRUE(drv.host().FailReports().empty());
  drv.Program();
  EXPECT_TRUE(drv.Problems().empty());
  auto* m = dynamic_cast<BBMgrRBALGE25*>(drv.mgr());
  ASSERT_NE(m, nullptr);
  for (u32 d = 0; d < 4; ++d) {
    const ReplaceCase& c = cases[d];
    SCOPED_TRACE(c.name);
    const std::vector<u8> words = BE32(c.table);
    ASSERT_NE(drv.Page(d, c.copy1, 0), nullptr);
    EXPECT_EQ(*drv.Page(d, c.copy1, 0), TablePage(g, words));
    ASSERT_NE(drv.Page(d, c.copy2, 0), nullptr);
    EXPECT_EQ(*drv.Page(d, c.copy2, 0), TablePage(g, words));
    EXPECT_EQ(drv.Phys(1976)[d], c.copy1);
    EXPECT_EQ(drv.Phys(1977)[d], c.copy2);
    EXPECT_EQ(m->m_stBadBlkInfo[d].dwBadBlkCnt, c.table[1]);
    EXPECT_EQ(m->m_stBadBlkInfo[d].dwReDirectBlkIdx, c.table[2]);
    for (const auto& [logical, phys] : c.moved) {
      EXPECT_EQ(drv.Phys(logical)[d], phys);
      EXPECT_EQ(drv.LogicalAt(d, phys), logical);
    }
    // No bad block received anything.
    for (u32 b : c.bad)
      for (u32 p = 0; p < g.pages_per_block; ++p) EXPECT_EQ(drv.Page(d, b, p), nullptr) << b;
  }
}

// ---------------------------------------------------------------- the table area

TEST(RbaTableArea, NoRoomForTwoCopiesEndsTheJob) {
  for (const Variant& v : {kLge25_2048, kLge22_4096}) {
    // The area but its last block bad; every block of the area but one bad.
    std::vector<u32> all_but_last, all_but_one;
    for (u32 b = v.user; b < v.rba; ++b) {
      if (b != v.rba - 1) all_but_last.push_back(b);
      if (b != v.user + 3) all_but_one.push_back(b);
    }
    for (const auto& bad : {all_but_last, all_but_one}) {
      SCOPED_TRACE(v.name);
      SchemeDriver drv(v.id, Geo(v.blocks));
      drv.SetBadBlocks(2, bad);
      drv.SetUp();
      const HostError e = Raised([&] { drv.PowerUp(); });
      EXPECT_EQ(e.Code(), 553u);
      EXPECT_EQ(e.Text(), ".");
      EXPECT_EQ(e.File(), "BBMgr_RBA_LGE25");  // both classes report it so
    }
  }
}

// ---------------------------------------------------------------- checks at set-up

struct ConfigCase {
  const char* name;
  u32 id;
  schemetest::Geometry g;
  const char* text;
  const char* file;
};

TEST(RbaConfig, RefusedLayouts) {
  schemetest::Geometry big_image = Geo(2048);
  big_image.img_blocks = 2049;
  const std::vector<ConfigCase> cases = {
      {"image larger than the device", kLGE25, big_image, "Image blks exceed device blks",
       "BBMgr_RBA_LGE25"},
      {"no reserved area: 1984 blocks", kLGE25, Geo(1984), "RBA area exceeds device size.",
       "BBMgr_RBA_LGE25"},
      {"this build's device: 1024 blocks", kLGE25, Geo(1024), "RBA area exceeds device size.",
       "BBMgr_RBA_LGE25"},
      {"RBALGE22 on 3968 blocks", kLGE22, Geo(3968), "RBA area exceeds device size.",
       "BBMgr_RBA_LGE22"},
      {"RBALGE22 on 2048 blocks", kLGE22, Geo(2048), "RBA area exceeds device size.",
       "BBMgr_RBA_LGE22"},
      {"spare area without a 16-byte slot per sector", kLGE25, Geo(2048, 512, 8),
       "Page layout not supported: 16 spare bytes per 512 main bytes needed.", "BBMgr_RBA_LGE25"},
      {"main area not whole sectors", kLGE25, Geo(2048, 256, 8),
       "Page layout not supported: 16 spare bytes per 512 main bytes needed.", "BBMgr_RBA_LGE25"},
  };
  for (const ConfigCase& c : cases) {
    SCOPED_TRACE(c.name);
    SchemeDriver drv(c.id, c.g);
    const HostError e = Raised([&] { drv.SetUp(); });
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.Text(), c.text);
    EXPECT_EQ(e.File(), c.file);
    EXPECT_TRUE(drv.host().FlagSets().empty());
  }
  // The smallest device that takes the layout.
  SchemeDriver drv(kLGE25, Geo(1985));
  drv.SetUp();
  EXPECT_EQ(drv.mgr()->m_blk_bad_max, 1u);
}

TEST(RbaConfig, RefusedHostMemoryIs545) {
  for (u64 call = 1; call <= 9; ++call) {
    SCOPED_TRACE(call);
    SchemeDriver drv(kLGE25, Geo(2048));
    // Four maps, four table pages and the fill page come from the host.
    drv.host().FailMemAllocCall(call);
    const HostError e = Raised([&] { drv.SetUp(); });
    EXPECT_EQ(e.Code(), 545u);
    EXPECT_EQ(e.File(), "BBMgr_RBA_LGE25");
  }
}

TEST(RbaConfig, ListBoundByTheReserveAndByTheTablePage) {
  {
    SCOPED_TRACE("reserve of 10 blocks");
    schemetest::Geometry g = Geo(1994);
    SchemeDriver drv(kLGE25, g);
    drv.SetBadBlocks(0, {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13});
    drv.SetBadBlocks(1, {3, 4, 5, 6, 7, 1990, 1991, 1992, 1993, 1989});
    drv.SetUp();
    EXPECT_EQ(drv.mgr()->m_blk_bad_max, 10u);
    EXPECT_FALSE(drv.PowerUp());
    ASSERT_EQ(drv.host().FailReports().size(), 1u);
    EXPECT_EQ(drv.host().FailReports()[0].dut_mask, 0x1);
    EXPECT_TRUE(rbatest::Logged(drv.host(), "To many bad blocks on Skt4, need:12 blocks"));
    // DUT 1: five reserve blocks bad, five user blocks replaced by the other five.
    u32 phys[4] = {};
    std::set<u32> used;
    for (u32 b = 3; b <= 7; ++b) {
      drv.mgr()->BlockNumTranslate(b, phys);
      EXPECT_GE(phys[1], 1984u);
      EXPECT_LE(phys[1], 1988u);
      used.insert(phys[1]);
    }
    EXPECT_EQ(used.size(), 5u);
  }
  {
    SCOPED_TRACE("512-byte pages hold 62 pairs");
    schemetest::Geometry g = Geo(4096);
    g.blk_bad_max = 100;
    SchemeDriver drv(kLGE25, g);
    std::vector<u32> bad;
    for (u32 b = 100; b < 163; ++b) bad.push_back(b);
    drv.SetBadBlocks(3, bad);
    drv.SetUp();
    EXPECT_EQ(drv.mgr()->m_blk_bad_max, 62u);
    EXPECT_FALSE(drv.PowerUp());
    EXPECT_TRUE(rbatest::Logged(drv.host(), "To many bad blocks on Skt1, need:64 blocks"));
  }
}

// ---------------------------------------------------------------- block 0 and the stop answer

TEST(RbaFailures, BlockZeroFailsTheSocketTwiceAndTheTableIsStillBuilt) {
  SchemeDriver drv(kLGE25, Geo(2048));
  drv.SetBadBlocks(1, {0, 9});
  drv.SetUp();
  EXPECT_FALSE(drv.PowerUp());
  const auto& fails = drv.host().FailReports();
  ASSERT_EQ(fails.size(), 2u);
  for (const auto& f : fails) {
    EXPECT_EQ(f.op, AlgorithmTypes::READ);
    EXPECT_EQ(f.dut_mask, 0x2);
    EXPECT_EQ(f.address, 0u);
  }
  EXPECT_TRUE(rbatest::Logged(drv.host(), "Block 0 is bad on Skt3"));
  EXPECT_TRUE(rbatest::Logged(drv.host(), "0 block is bad block on DUT3 \n"));
  auto* m = dynamic_cast<BBMgrRBALGE25*>(drv.mgr());
  const std::vector<u8> head(m->m_RBAPageBuf[1], m->m_RBAPageBuf[1] + 28);
  EXPECT_EQ(head, BE32({kSig, 2, 2045, 0, 2047, 9, 2046}));
  // The other sockets are programmed; nothing reaches the failed one.
  drv.Program();
  EXPECT_TRUE(drv.Pages(1).empty());
  EXPECT_FALSE(drv.Pages(0).empty());
}

TEST(RbaFailures, StopAnswerOfTheBaseCheckStopsBeforeTheMaps) {
  SchemeDriver drv(kLGE25, Geo(2048));
  drv.SetBadBlocks(0, {0});
  drv.host().SetFailReportAnswer(0);
  drv.SetUp();
  EXPECT_TRUE(drv.PowerUp());
  auto* m = dynamic_cast<BBMgrRBALGE25*>(drv.mgr());
  EXPECT_EQ(m->m_stBadBlkInfo[0].dwSignature, 0u);  // MapBlocks did not run
  u32 phys[4] = {};
  m->BlockNumTranslate(5, phys);
  EXPECT_EQ(phys[0], 0xFFFFFFFFu);  // maps untouched: no block
}

// The list checks keep a socket's list within the reserve, so the walk cannot run short on a
// checked list; a list that does (set up here by hand) fails the socket instead of sending its
// unserved bad block to block 0.
TEST(RbaFailures, ShortReserveFailsTheSocketAndLeavesTheBlockNowhere) {
  for (int answer : {1, 0}) {
    SCOPED_TRACE(answer);
    SchemeDriver drv(kLGE25, Geo(1994));  // reserve 1984 .. 1993
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    auto* m = dynamic_cast<BBMgrRBALGE25*>(drv.mgr());
    const std::vector<u32> list = {1, 2, 1985, 1986, 1987, 1988, 1989, 1990, 1991, 1992, 1993};
    for (size_t i = 0; i < list.size(); ++i) m->m_bad_blk_table[0][i] = {list[i], 0};
    m->m_bad_blk_cnt[0] = static_cast<u32>(list.size());
    drv.host().SetFailReportAnswer(answer);
    EXPECT_EQ(m->MapBlocks(), answer == 0);
    EXPECT_TRUE(rbatest::Logged(drv.host(), "Not enough blocks for reserved 10 on DUT4 \n"));
    ASSERT_EQ(drv.host().FailReports().size(), 1u);
    EXPECT_EQ(drv.host().FailReports()[0].dut_mask, 0x1);
    EXPECT_EQ(drv.host().FailReports()[0].op, AlgorithmTypes::READ);
    u32 phys[4] = {};
    m->BlockNumTranslate(1, phys);
    EXPECT_EQ(phys[0], 1984u);
    m->BlockNumTranslate(2, phys);
    EXPECT_EQ(phys[0], 0xFFFFFFFFu);
    EXPECT_EQ(phys[1], 2u);
  }
}

// ---------------------------------------------------------------- a 16-bit bus

TEST(RbaBus, SixteenBitDeviceGetsTheSameBytes) {
  // 2048 + 64 bytes as 1024 + 32 words.
  const schemetest::Geometry g = Geo(2048, 1024, 32, 16);
  SchemeDriver drv(kLGE25, g);
  drv.SetBadBlocks(0, {5, 2047});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  drv.Program();
  EXPECT_TRUE(drv.Problems().empty());
  ASSERT_NE(drv.Page(0, 1976, 0), nullptr);
  EXPECT_EQ(*drv.Page(0, 1976, 0), TablePage(g, BE32({kSig, 2, 2045, 5, 2046, 0, 0})));
  ASSERT_NE(drv.Page(2, 1983, 1), nullptr);
  EXPECT_EQ(*drv.Page(2, 1983, 1), FillPage(g));
  EXPECT_EQ(drv.LogicalAt(0, 2046), 5u);
}

// ---------------------------------------------------------------- registry and life cycle

TEST(RbaRegistry, ConstructedByIdAndDestroyedWithItsTraces) {
  for (u32 id : {kLGE25, kLGE22}) {
    platform::DebugTake();
    {
      SchemeDriver drv(id, Geo(4096));
      drv.SetUp();
      EXPECT_TRUE(rbatest::Logged(drv.host(), std::string("Bad blocking scheme = ") +
                                                  (id == kLGE25 ? "RBALGE25" : "RBALGE22")));
      EXPECT_EQ(dynamic_cast<BBMgrRBALGE22*>(drv.mgr()) != nullptr, id == kLGE22);
      EXPECT_NE(dynamic_cast<BBMgrRBALGE25*>(drv.mgr()), nullptr);
    }
    const std::string traces = platform::DebugTake();
    const size_t own = traces.find("BBMgrRBALGE22: dtor\n");
    const size_t base = traces.find("BBMgrRBALGE25: dtor\n");
    EXPECT_NE(base, std::string::npos);
    EXPECT_EQ(own != std::string::npos, id == kLGE22);
    if (own != std::string::npos) {
      EXPECT_LT(own, base);
    }
  }
}

TEST(RbaLifecycle, SecondDeviceSetStartsAfresh) {
  SchemeDriver drv(kLGE25, Geo(2048));
  drv.SetBadBlocks(0, {5, 6, 1976});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  drv.SetBadBlocks(0, {8});
  ASSERT_FALSE(drv.PowerUp());
  auto* m = dynamic_cast<BBMgrRBALGE25*>(drv.mgr());
  const std::vector<u8> page(m->m_RBAPageBuf[0], m->m_RBAPageBuf[0] + 40);
  std::vector<u8> want = BE32({kSig, 1, 2046, 8, 2047});
  want.resize(40, 0x00);
  EXPECT_EQ(page, want);
  u32 phys[4] = {};
  for (u32 b : {5u, 6u}) {
    m->BlockNumTranslate(b, phys);
    EXPECT_EQ(phys[0], b);
  }
  m->BlockNumTranslate(1976, phys);
  EXPECT_EQ(phys[0], 1976u);
  m->BlockNumTranslate(8, phys);
  EXPECT_EQ(phys[0], 2047u);
}

}  // namespace
