// The relocation search of the NR table, in both directions, against a plain walk.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

#include "schemes/soc/MonahansNRTable.h"

namespace {

using List = std::vector<BadBlockMgr::BadBlkTable>;

List MakeList(const std::vector<u32>& blocks) {
  List l;
  for (u32 b : blocks) l.push_back({b, 0});
  return l;
}

constexpr u32 kNone = MonahansNRTable::NO_BLOCK;

struct SearchCase {
  std::vector<u32> bad;
  u32 block;
  u32 edge;  // next_reserved (top-down) or start (bottom-up)
  u32 want;
};

TEST(NRTableSearch, TopDownTakesTheGoodBlocksFromTheTop) {
  const SearchCase cases[] = {
      {{5, 9}, 5, 1024, 1023},
      {{5, 9}, 9, 1024, 1022},
      {{5, 9, 1023}, 5, 1024, 1022},
      {{5, 9, 1023}, 9, 1024, 1021},
      {{5, 9, 1023}, 1023, 1024, 1020},
      {{3, 1020, 1021, 1022, 1023}, 3, 1024, 1019},
      {{3, 1018, 1023}, 3, 1024, 1022},
      {{3, 7, 1021, 1022}, 7, 1024, 1020},  // 1023, then 1020 past the two bad ones
      {{5, 9}, 9, 1000, 998},                // a search end below the device
      {{0, 1, 2}, 0, 3, kNone},              // no good block below the end
  };
  for (const SearchCase& c : cases) {
    const List l = MakeList(c.bad);
    EXPECT_EQ(MonahansNRTable::SearchTopDown(l.data(), static_cast<u32>(l.size()), c.block, c.edge),
              c.want)
        << "block " << c.block << " of " << c.bad.size() << " listed, end " << c.edge;
  }
}

TEST(NRTableSearch, BottomUpTakesTheGoodBlocksFromTheStart) {
  const SearchCase cases[] = {
      {{5, 9}, 5, 1004, 1004},
      {{5, 9}, 9, 1004, 1005},
      {{5, 9, 1004}, 5, 1004, 1005},
      {{5, 9, 1004}, 9, 1004, 1006},
      {{5, 9, 1005, 1006}, 9, 1004, 1007},
      {{5, 9, 10}, 10, 1022, kNone},  // the third good block from 1022 lies past the device
  };
  for (const SearchCase& c : cases) {
    const List l = MakeList(c.bad);
    EXPECT_EQ(MonahansNRTable::SearchBottomUp(l.data(), static_cast<u32>(l.size()), c.block,
                                              c.edge, 1024),
              c.want)
        << "block " << c.block << ", start " << c.edge;
  }
}

// Random lists: the r-th unlisted block walking down from the end (or up from the start).
TEST(NRTableSearch, AgreesWithAWalkOverTheBlocks) {
  std::mt19937 rng(1234);
  constexpr u32 kBlocks = 96;
  for (int round = 0; round < 300; ++round) {
    std::set<u32> s;
    const u32 n = rng() % 40;
    while (s.size() < n) s.insert(rng() % kBlocks);
    const List l = MakeList(std::vector<u32>(s.begin(), s.end()));
    const u32 end = kBlocks - rng() % 8;
    const u32 start = rng() % kBlocks;
    for (u32 j = 0; j < l.size(); ++j) {
      const u32 r = j + 1;
      u32 want = kNone;
      u32 seen = 0;
      for (s64 c = static_cast<s64>(end) - 1; c >= 0; --c)
        if (s.count(static_cast<u32>(c)) == 0 && ++seen == r) {
          want = static_cast<u32>(c);
          break;
        }
      ASSERT_EQ(MonahansNRTable::SearchTopDown(l.data(), n, l[j].dwBadBlk, end), want)
          << "round " << round << " entry " << j;
      want = kNone;
      seen = 0;
      for (u32 c = start; c < kBlocks; ++c)
        if (s.count(c) == 0 && ++seen == r) {
          want = c;
          break;
        }
      ASSERT_EQ(MonahansNRTable::SearchBottomUp(l.data(), n, l[j].dwBadBlk, start, kBlocks), want)
          << "round " << round << " entry " << j;
    }
  }
}

}  // namespace
