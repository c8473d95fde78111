// Queries over one socket's bad-block list.
//
// A list is the entries the manager holds for a DUT (BadList::Of) or any table of entries with
// its count. The queries read every entry and assume no order, so a list built out of order by
// hand answers the same as the sorted one; an entry listed twice counts twice in CountIn, as the
// walks that count entries expect.
//
//   Has / IndexOf        is a block listed (and where)
//   Redirected           a listed block's replacement, else the block itself
//   CountIn / CountAtMost listed blocks in [from, to) / at or below a block
//   SkipWalk             the core skip walk: a block moved past the listed blocks from a start on
//   SkipFrom             the (n + 1)-th good block at or after a start
//   SkipBelow            the n-th good block below a block
//   GoodAtOrAbove / GoodAtOrBelow / NextGoodBelow   the nearest good block
//   PlaceTablePair       the two blocks of a main and a mirror table
#pragma once
#include "bbm/BadBlockMgr.h"
#include "platform/types.h"

namespace bbm {

// No such block.
constexpr u64 kNoGood = ~u64{0};

class BadList {
 public:
  using Entry = BadBlockMgr::BadBlkTable;

  BadList() = default;
  BadList(const Entry* entries, u32 n) : table(entries), count(n) {}

  // DUT dut's list: the entries listed, never more than the list was allocated with (a scheme
  // that lowers m_blk_bad_max after the scan still has every listed block seen). Empty before
  // Initialize.
  static BadList Of(const BadBlockMgr& mgr, u32 dut);

  const Entry* Table() const { return table; }
  // Entries read: count, none without a table.
  u32 Count() const { return table == nullptr ? 0 : count; }
  const Entry* begin() const { return table; }
  const Entry* end() const { return table + Count(); }

  // Index of the first entry listing block, or -1.
  int IndexOf(u64 block) const;
  bool Has(u64 block) const { return IndexOf(block) >= 0; }
  // The replacement (dwReDirectBlk) of the first entry listing block; block itself when none does.
  u32 Redirected(u32 block) const {
    const int i = IndexOf(block);
    return i < 0 ? block : table[i].dwReDirectBlk;
  }
  // Entries b with from <= b < to.
  u32 CountIn(u64 from, u64 to) const;
  // Entries b <= block.
  u32 CountAtMost(u64 block) const;

  // From block at on, moves past every listed block in [from, at], then past those the move
  // brought into range, until none is left: at plus the listed blocks passed. With at = from + n
  // this is the (n + 1)-th good block at or after from; a block at below from is not moved.
  u64 SkipWalk(u64 from, u64 at) const;
  // The (n + 1)-th good block at or after start.
  u64 SkipFrom(u64 start, u64 n) const { return SkipWalk(start, start + n); }
  // The n-th good block below top (n >= 1), counted down from top - 1; top itself for n = 0.
  // kNoGood when fewer than n good blocks lie below top.
  u64 SkipBelow(u64 top, u64 n) const;

  // The lowest good block at or above block.
  u64 GoodAtOrAbove(u64 block) const { return SkipWalk(block, block); }
  // The highest good block in [floor, block]; kNoGood when there is none.
  u64 GoodAtOrBelow(u64 block, u64 floor = 0) const;
  // The highest good block in [floor, block); kNoGood when there is none.
  u64 NextGoodBelow(u64 block, u64 floor = 0) const {
    return block == 0 ? kNoGood : GoodAtOrBelow(block - 1, floor);
  }

  // The list: count entries at table.
  const Entry* table = nullptr;
  u32 count = 0;
};

// Where a main and a mirror table go.
struct TablePair {
  u64 main = kNoGood;
  u64 mirror = kNoGood;
  bool Placed() const { return main != kNoGood && mirror != kNoGood; }
};

enum class TablePairOrder {
  TopDown,  // main: the highest good block in [floor, top]; mirror: the next good block below it
  Ends,     // main: the lowest good block in [floor, top); mirror: the highest good block in
            // (main, top]
};

// The two table blocks of one socket in [floor, top]. A copy that finds no good block is
// kNoGood (TopDown: the mirror is looked for only when the main table has a block; Ends: neither
// is placed unless both are).
TablePair PlaceTablePair(const BadList& list, u64 top, u64 floor = 0,
                         TablePairOrder order = TablePairOrder::TopDown);

}  // namespace bbm
