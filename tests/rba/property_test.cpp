// For random bad-block patterns that pass the checks: every logical block lands on a good block of
// its own, user blocks keep their number or move into the reserved area, the table copies stay in
// the table area, and the table page records exactly the replacements the translation uses.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "schemes/reserve_fs/BBMgr_RBA_LGE25.h"
#include "tests/rba/RbaSupport.h"

namespace {

struct Layout {
  u32 id;
  u32 blocks;
  u32 user;  // first table block
  u32 rba;   // first reserved block
};

u32 BE(const u8* p) { return u32{p[0]} << 24 | u32{p[1]} << 16 | u32{p[2]} << 8 | p[3]; }

// A pattern that passes the checks: no block 0, at most `max` blocks, at most three table-area
// blocks, none at the area's ends.
std::vector<u32> Pattern(std::mt19937& rng, const Layout& l, u32 max) {
  std::set<u32> bad;
  const u32 total = std::uniform_int_distribution<u32>(0, max)(rng);
  const u32 reserve_share = std::uniform_int_distribution<u32>(0, total)(rng);
  while (bad.size() < reserve_share)
    bad.insert(std::uniform_int_distribution<u32>(l.rba, l.blocks - 1)(rng));
  const u32 table_bad =
      std::min<u32>(total - reserve_share, std::uniform_int_distribution<u32>(0, 3)(rng));
  for (u32 i = 0; i < table_bad; ++i)
    bad.insert(std::uniform_int_distribution<u32>(l.user + 1, l.rba - 2)(rng));
  while (bad.size() < total) bad.insert(std::uniform_int_distribution<u32>(1, l.user - 1)(rng));
  return {bad.begin(), bad.end()};
}

class RbaProperty : public ::testing::TestWithParam<Layout> {};

TEST_P(RbaProperty, ReplacementsNeverMeetImageBlocksOrEachOther) {
  const Layout l = GetParam();
  std::mt19937 rng(0x113u + l.blocks + l.id);
  schemetest::Geometry g = rbatest::Geo(l.blocks);
  g.blk_bad_max = 60;
  for (int run = 0; run < 12; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    schemetest::SchemeDriver drv(l.id, g);
    std::vector<std::vector<u32>> bad(4);
    for (u32 d = 0; d < 4; ++d) {
      bad[d] = Pattern(rng, l, 60);
      drv.SetBadBlocks(d, bad[d]);
    }
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    ASSERT_TRUE(drv.host().FailReports().empty());
    auto* m = dynamic_cast<BBMgrRBALGE25*>(drv.mgr());
    ASSERT_NE(m, nullptr);
    const u32 logical = m->NumBlocksProgGet();
    for (u32 d = 0; d < 4; ++d) {
      SCOPED_TRACE("DUT " + std::to_string(d));
      const std::set<u32> is_bad(bad[d].begin(), bad[d].end());
      std::set<u32> used;
      u32 phys[4] = {};
      for (u32 b = 0; b < logical; ++b) {
        m->BlockNumTranslate(b, phys);
        const u32 p = phys[d];
        ASSERT_LT(p, l.blocks) << b;
        ASSERT_EQ(is_bad.count(p), 0u) << "logical " << b << " on bad block " << p;
        ASSERT_TRUE(used.insert(p).second) << "block " << p << " used twice";
        if (b >= l.user) {
          ASSERT_GE(p, l.user) << b;
          ASSERT_LT(p, l.rba) << b;
        } else if (is_bad.count(b) != 0) {
          ASSERT_GE(p, l.rba) << b;
        } else {
          ASSERT_EQ(p, b);
        }
      }
      // The table page: count, next candidate and one pair per bad block below the reserve,
      // each the translation of its bad user block.
      const u8* page = m->m_RBAPageBuf[d];
      ASSERT_EQ(BE(page), 0x8192A5A7u);
      u32 below_table = 0, below_rba = 0;
      for (u32 b : bad[d]) {
        if (b < l.user) ++below_table;
        if (b < l.rba) ++below_rba;
      }
      u32 lowest = l.blocks;
      std::set<u32> replacements;
      for (u32 i = 0; i < below_rba; ++i) {
        const u32 b = BE(page + 12 + 8 * i), r = BE(page + 16 + 8 * i);
        ASSERT_EQ(b, bad[d][i]);
        ASSERT_GE(r, l.rba);
        ASSERT_EQ(is_bad.count(r), 0u);
        ASSERT_TRUE(replacements.insert(r).second);
        if (b < l.user) {
          m->BlockNumTranslate(b, phys);
          ASSERT_EQ(phys[d], r);
        }
        lowest = std::min(lowest, r);
      }
      // Every bad reserve block above the lowest replacement was passed over and counted.
      const u32 passed = static_cast<u32>(std::count_if(
          bad[d].begin(), bad[d].end(), [&](u32 b) { return b >= lowest && b >= l.rba; }));
      EXPECT_EQ(BE(page + 4), below_table + (below_rba != 0 ? passed : 0));
      EXPECT_EQ(BE(page + 8), below_rba != 0 ? lowest - 1 : l.blocks - 1);
      for (u32 k = 12 + 8 * below_rba; k < g.MainBytes(); ++k) ASSERT_EQ(page[k], 0x00) << k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, RbaProperty,
                         ::testing::Values(Layout{rbatest::kLGE25, 2048, 1976, 1984},
                                           Layout{rbatest::kLGE25, 4096, 1976, 1984},
                                           Layout{rbatest::kLGE22, 4096, 3952, 3968}),
                         [](const auto& info) {
                           return std::string(info.param.id == rbatest::kLGE25 ? "LGE25_"
                                                                               : "LGE22_") +
                                  std::to_string(info.param.blocks);
                         });

}  // namespace
