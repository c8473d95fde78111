// "Skip in Partitions with Table" (0xB7) expectations written from the layout: the pair maps of
// a socket, its counts, and a table page patched for it.
#pragma once
#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "ecc/BCHEncoder.h"
#include "ecc/ecc_test_util.h"
#include "platform/types.h"
#include "support/SchemeDriver.h"

namespace skiptabletest {

constexpr u32 kScheme = 0xB7;
constexpr u32 kNone = 0xFFFFFFFFu;
constexpr u32 kMain = 4096, kSpare = 128, kPages = 128;

struct Layout {
  u32 dev_blocks = 4096;
  u32 table_start = 64;
  u32 table_length = 3776;
  u32 data_start = 112;
  u32 free_blocks = 208;
};

// dev blocks of 128 pages of 4096 + 128 bytes.
inline schemetest::Geometry Geometry(u32 dev_blocks, u32 img_blocks) {
  schemetest::Geometry g;
  g.dev_blocks = dev_blocks;
  g.img_blocks = img_blocks;
  g.pages_per_block = kPages;
  g.blk_bad_max = 16;
  g.main_words = kMain;
  g.spare_words = kSpare;
  return g;
}

inline void SetLayout(sim::Host& host, const Layout& l) {
  host.SetValue("SPWT:Table Partition Start Block", l.table_start);
  host.SetValue("SPWT:Table Partition Block Number", l.table_length);
  host.SetValue("SPWT:Data Partition Start Block", l.data_start);
  host.SetValue("SPWT:Free Block Numer", l.free_blocks);
}

// What one socket should get: the map of every logical block and the counts.
struct Socket {
  std::vector<u32> map;
  u32 free_pairs = 0;
  u32 good = 0;
  u32 lost = 0;
  bool failed = false;
};

// Logical pairs of the boot area and of the table partition go, in order, onto the good pairs
// from their partition's start; the free pool continues the table partition's sequence until a
// pair lands past the device (that pair still mapped).
inline Socket Expect(const Layout& l, const std::vector<u32>& bad, u32 programmed) {
  const std::set<u32> b(bad.begin(), bad.end());
  auto good_pair = [&](u32 j) { return b.count(j) == 0 && b.count(j + 1) == 0; };
  Socket s;
  s.map.assign(l.dev_blocks, kNone);
  auto walk = [&](u32 k, u32 end, u32& j) {
    for (; k < end; k += 2, j += 2) {
      while (j < l.dev_blocks + 2 * bad.size() + 2 && !good_pair(j)) j += 2;
      s.map[k] = j;
      s.map[k + 1] = j + 1;
    }
  };
  u32 j = 0;
  walk(0, l.table_start, j);
  j = l.table_start;
  const u32 pool = l.dev_blocks - l.free_blocks;
  walk(l.table_start, pool, j);
  u32 last = l.table_length != 0 ? l.table_start + l.table_length - 1 : 0;
  if (programmed > l.table_start) last = std::max(last, programmed - 1);
  s.failed = (l.table_length != 0 || programmed > l.table_start) && s.map[last] >= l.dev_blocks;
  if (!s.failed) {
    for (u32 k = pool; k < l.dev_blocks; k += 2, j += 2) {
      while (!good_pair(j) && j < l.dev_blocks) j += 2;
      s.map[k] = j;
      s.map[k + 1] = j + 1;
      if (j >= l.dev_blocks) break;
      ++s.free_pairs;
    }
  }
  std::set<u32> pairs;
  for (u32 x : bad)
    if (x >= l.table_start) pairs.insert(x / 2);
  s.lost = 2 * static_cast<u32>(pairs.size());
  s.good = l.dev_blocks - l.table_start - s.lost;
  return s;
}

// The 13 parity bytes of a sector and its 3 spare bytes, by the bit-serial reference.
inline std::vector<u8> SlowParity(const u8* sector, const u8* spare3) {
  std::vector<u8> order;
  for (u32 i = 0; i < 512; i += 2) {
    order.push_back(sector[i + 1]);
    order.push_back(sector[i]);
  }
  order.insert(order.end(), {spare3[2], spare3[1], spare3[0]});
  const auto rem = ecc_test::SlowBchRemainder(ecc_test::BitStream(order, true), ecc::BchGenerator(0x201B, 8));
  std::vector<u8> out(13, 0);
  for (size_t k = 0; k < rem.size(); ++k)
    if (rem[k]) out[k / 8] |= static_cast<u8>(1u << (k % 8));
  return out;
}

inline std::vector<u8> FastParity(const u8* sector, const u8* spare3) {
  u8 msg[515];
  std::memcpy(msg, sector, 512);
  std::memcpy(msg + 512, spare3, 3);
  std::vector<u8> out(13);
  ecc::Ecc_13B_BCH(msg, out.data(), 515);
  return out;
}

inline void Put(std::vector<u8>& page, u32 at, u32 v) {
  page[at] = static_cast<u8>(v);
  page[at + 1] = static_cast<u8>(v >> 8);
  page[at + 2] = 0;
  page[at + 3] = 0;
}

// Table page `page` of logical block `block` (table start .. + 7) for a socket, from the image
// page. slow: parities by the bit-serial reference.
inline std::vector<u8> TablePage(std::vector<u8> page, const Layout& l, const Socket& s, u32 block,
                                 u32 p, bool slow = false) {
  auto at = [&](u64 logical) { return logical < l.dev_blocks ? s.map[static_cast<u32>(logical)] : kNone; };
  const u32 pair = (block - l.table_start) / 2 * (kPages / 2) + p / 2;
  const bool last = pair == 235;
  const u64 first = u64{l.data_start} + 16ull * pair;
  std::vector<u32> sectors;
  if (p % 2 == 0) {
    for (u32 m = 0; m < 24; ++m) Put(page, 12 + 4 * m, at(64 + 2 * m));
    for (u32 m = 0; m < 8; ++m) Put(page, 1208 + 4 * m, at(first + 2 * m));
    Put(page, 1804, at(block & ~1u));
    if (last) {
      Put(page, 2256, s.free_pairs);
      for (u32 j = 0; j < s.free_pairs; ++j) Put(page, 2260 + 4 * j, at(l.dev_blocks - l.free_blocks + 2 * j));
    }
    Put(page, 3284, s.good);
    Put(page, 3288, s.lost);
    sectors = last ? std::vector<u32>{0, 1, 2, 3, 4, 5, 6, 7} : std::vector<u32>{0, 2, 3, 6};
  } else {
    for (u32 m = 0; m < 8; ++m) Put(page, 16 + 4 * m, at(first + 2 * m));
    sectors = {0};
  }
  for (u32 sct : sectors) {
    u8* spare = page.data() + kMain + 16 * sct;
    const std::vector<u8> parity = slow ? SlowParity(page.data() + 512 * sct, spare) : FastParity(page.data() + 512 * sct, spare);
    std::copy(parity.begin(), parity.end(), spare + 3);
  }
  return page;
}

// True for the pages of the table blocks that carry a table page.
inline bool IsTablePage(const Layout& l, u32 block, u32 p) {
  if (block < l.table_start || block >= l.table_start + 8) return false;
  return block < l.table_start + 6 || p / 2 < 236 - 3 * (kPages / 2);
}

}  // namespace skiptabletest
