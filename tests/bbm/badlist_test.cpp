// Bad-list queries and table placement against a plain block-by-block reading of the list, over
// many lists (out of order and with repeats among them), plus the manager's view of its lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "bbm/BadList.h"
#include "tests/support/SchemeDriver.h"

namespace {

using Entry = BadBlockMgr::BadBlkTable;
using bbm::BadList;
using bbm::kNoGood;

std::vector<Entry> Entries(const std::vector<u32>& blocks) {
  std::vector<Entry> v;
  for (u32 b : blocks) v.push_back({b, 0});
  return v;
}

// The reference: a block is good when no entry lists it.
struct Plain {
  std::vector<u32> bad;
  bool Good(u64 b) const { return std::find(bad.begin(), bad.end(), b) == bad.end(); }
  u64 NthGoodFrom(u64 start, u64 n) const {
    for (u64 b = start;; ++b)
      if (Good(b) && n-- == 0) return b;
  }
  u64 NthGoodBelow(u64 top, u64 n) const {
    if (n == 0) return top;
    for (u64 b = top; b-- > 0;)
      if (Good(b) && --n == 0) return b;
    return kNoGood;
  }
  u64 HighestGood(u64 hi, u64 lo) const {
    for (u64 b = hi + 1; b-- > lo;)
      if (Good(b)) return b;
    return kNoGood;
  }
};

TEST(BadList, QueriesAgreeWithTheBlockByBlockReading) {
  std::mt19937 rng(26);
  for (int round = 0; round < 300; ++round) {
    Plain ref;
    const u32 blocks = 24;
    const u32 n = rng() % 14;
    for (u32 i = 0; i < n; ++i) ref.bad.push_back(rng() % blocks);
    std::sort(ref.bad.begin(), ref.bad.end());
    ref.bad.erase(std::unique(ref.bad.begin(), ref.bad.end()), ref.bad.end());
    std::vector<u32> order = ref.bad;
    if (round % 2 == 1) std::shuffle(order.begin(), order.end(), rng);
    const std::vector<Entry> e = Entries(order);
    const BadList list(e.data(), static_cast<u32>(e.size()));
    SCOPED_TRACE(::testing::PrintToString(order));
    for (u64 b = 0; b < blocks + 2; ++b) {
      ASSERT_EQ(list.Has(b), !ref.Good(b)) << b;
      ASSERT_EQ(list.GoodAtOrAbove(b), ref.NthGoodFrom(b, 0)) << b;
      ASSERT_EQ(list.GoodAtOrBelow(b), ref.HighestGood(b, 0)) << b;
      ASSERT_EQ(list.NextGoodBelow(b), b == 0 ? kNoGood : ref.HighestGood(b - 1, 0)) << b;
      ASSERT_EQ(list.GoodAtOrBelow(b, 5), b < 5 ? kNoGood : ref.HighestGood(b, 5)) << b;
      for (u64 k = 0; k < 6; ++k) {
        ASSERT_EQ(list.SkipFrom(b, k), ref.NthGoodFrom(b, k)) << b << " " << k;
        ASSERT_EQ(list.SkipBelow(b, k), ref.NthGoodBelow(b, k)) << b << " " << k;
      }
      u32 at_most = 0;
      for (u32 x : ref.bad) at_most += x <= b;
      ASSERT_EQ(list.CountAtMost(b), at_most) << b;
      ASSERT_EQ(list.CountIn(b, b + 5), list.CountAtMost(b + 4) - (b ? list.CountAtMost(b - 1) : 0));
      // The skip walk from a start: a block below the start stays where it is.
      ASSERT_EQ(list.SkipWalk(b + 3, b), b);
    }
  }
}

TEST(BadList, RepeatedEntriesCountEachTime) {
  const std::vector<Entry> e = Entries({4, 4, 7});
  const BadList list(e.data(), 3);
  EXPECT_EQ(list.CountIn(0, 10), 3u);
  EXPECT_EQ(list.IndexOf(4), 0);
  EXPECT_EQ(list.IndexOf(7), 2);
  EXPECT_EQ(list.IndexOf(5), -1);
  // The count-based walks pass a repeated entry twice, as the schemes' walks always did.
  EXPECT_EQ(list.SkipFrom(0, 4), 6u);
  EXPECT_EQ(BadList(nullptr, 5).Count(), 0u);
  EXPECT_EQ(BadList(nullptr, 5).SkipFrom(3, 2), 5u);
}

struct PlaceCase {
  std::vector<u32> bad;
  u64 top, floor;
  bbm::TablePairOrder order;
  u64 main, mirror;
};

TEST(BadList, TablePairPlacement) {
  using O = bbm::TablePairOrder;
  const PlaceCase cases[] = {
      {{}, 1023, 1020, O::TopDown, 1023, 1022},
      {{1023}, 1023, 1020, O::TopDown, 1022, 1021},
      {{1022, 1023}, 1023, 1020, O::TopDown, 1021, 1020},
      {{1021, 1022, 1023}, 1023, 1020, O::TopDown, 1020, kNoGood},
      {{1021, 1022, 1023}, 1023, 0, O::TopDown, 1020, 1019},
      {{1020, 1023}, 1023, 1020, O::TopDown, 1022, 1021},
      {{1020, 1021, 1022, 1023}, 1023, 1020, O::TopDown, kNoGood, kNoGood},
      {{}, 5, 5, O::TopDown, 5, kNoGood},
      {{}, 1983, 1976, O::Ends, 1976, 1983},
      {{1976, 1983}, 1983, 1976, O::Ends, 1977, 1982},
      {{1976, 1977, 1978, 1979, 1980, 1981, 1983}, 1983, 1976, O::Ends, kNoGood, kNoGood},
      {{1976, 1977, 1978, 1979, 1980, 1981}, 1983, 1976, O::Ends, 1982, 1983},
      {{1976, 1977, 1978, 1979, 1980, 1981, 1982}, 1983, 1976, O::Ends, kNoGood, kNoGood},
      {{}, 7, 7, O::Ends, kNoGood, kNoGood},
  };
  for (const PlaceCase& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bad));
    const std::vector<Entry> e = Entries(c.bad);
    const bbm::TablePair p =
        bbm::PlaceTablePair(BadList(e.data(), static_cast<u32>(e.size())), c.top, c.floor, c.order);
    EXPECT_EQ(p.main, c.main);
    EXPECT_EQ(p.mirror, c.mirror);
    EXPECT_EQ(p.Placed(), c.main != kNoGood && c.mirror != kNoGood);
  }
}

// A manager's list: what the scan listed, with a limit lowered after the scan still seen whole,
// never more than the list holds, and nothing before Initialize.
TEST(BadList, OfTheManagerReadsWhatWasListed) {
  schemetest::Geometry g;
  g.blk_bad_max = 3;
  schemetest::SchemeDriver drv(0x1, g);
  drv.SetBadBlocks(1, {5, 9, 20});
  drv.SetUp();
  BadBlockMgr* m = drv.mgr();
  ASSERT_FALSE(drv.PowerUp());
  EXPECT_EQ(BadList::Of(*m, 1).Count(), 3u);
  EXPECT_EQ(BadList::Of(*m, 0).Count(), 0u);
  m->m_blk_bad_max = 1;
  EXPECT_EQ(BadList::Of(*m, 1).Count(), 3u);
  EXPECT_EQ(BadList::Of(*m, 1).SkipFrom(0, 8), 10u);
  m->m_bad_blk_cnt[1] = 40;  // more than the list holds
  EXPECT_EQ(BadList::Of(*m, 1).Count(), m->BadListCapacity());
  m->m_bad_blk_cnt[1] = 3;
}

}  // namespace
