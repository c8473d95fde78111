#include "bbm/BadList.h"

#include <algorithm>

namespace bbm {

BadList BadList::Of(const BadBlockMgr& mgr, u32 dut) {
  const Entry* entries = mgr.m_bad_blk_table[dut];
  if (entries == nullptr) return {};
  return {entries, std::min(mgr.m_bad_blk_cnt[dut], mgr.BadListCapacity())};
}

int BadList::IndexOf(u64 block) const {
  for (u32 i = 0, size = Count(); i < size; ++i)
    if (table[i].dwBadBlk == block) return static_cast<int>(i);
  return -1;
}

u32 BadList::CountIn(u64 from, u64 to) const {
  u32 n = 0;
  for (u32 i = 0, size = Count(); i < size; ++i)
    if (from <= table[i].dwBadBlk && table[i].dwBadBlk < to) ++n;
  return n;
}

u32 BadList::CountAtMost(u64 block) const {
  u32 n = 0;
  for (u32 i = 0, size = Count(); i < size; ++i)
    if (table[i].dwBadBlk <= block) ++n;
  return n;
}

u64 BadList::SkipWalk(u64 from, u64 at) const {
  // Each round adds the entries that came into range; at most Count() + 1 rounds.
  u64 lo = from;
  for (;;) {
    const u32 passed = at < lo ? 0 : CountIn(lo, at + 1);
    if (passed == 0) return at;
    lo = at + 1;
    at += passed;
  }
}

u64 BadList::SkipBelow(u64 top, u64 n) const {
  if (n == 0) return top;
  if (n > top) return kNoGood;
  // c = top - n - (listed blocks in [c, top)) until it no longer changes: c only falls, and
  // settles on the greatest c with n good blocks in [c, top), which is itself good.
  const s64 t = static_cast<s64>(top);
  const s64 r = static_cast<s64>(n);
  s64 c = t - r;
  for (;;) {
    if (c < 0) return kNoGood;
    const s64 again = t - r - static_cast<s64>(CountIn(static_cast<u64>(c), top));
    if (again == c) return static_cast<u64>(c);
    c = again;
  }
}

u64 BadList::GoodAtOrBelow(u64 block, u64 floor) const {
  if (block == kNoGood || block < floor) return kNoGood;
  const u64 b = SkipBelow(block + 1, 1);
  return b != kNoGood && b >= floor ? b : kNoGood;
}

TablePair PlaceTablePair(const BadList& list, u64 top, u64 floor, TablePairOrder order) {
  TablePair p;
  if (order == TablePairOrder::TopDown) {
    p.main = list.GoodAtOrBelow(top, floor);
    if (p.main != kNoGood) p.mirror = list.NextGoodBelow(p.main, floor);
    return p;
  }
  if (floor >= top) return p;
  const u64 first = list.GoodAtOrAbove(floor);
  if (first >= top) return p;
  const u64 second = list.GoodAtOrBelow(top, first + 1);
  if (second == kNoGood) return p;
  p.main = first;
  p.mirror = second;
  return p;
}

}  // namespace bbm
