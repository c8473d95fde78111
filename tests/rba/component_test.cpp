// The replacement walk, map, table placement, table writer and sector ECC of the reserved-area
// table component.
#include <gtest/gtest.h>

#include <vector>

#include "schemes/reserve_fs/RBA4LGE.h"
#include "tests/rba/RbaSupport.h"

namespace {

using Entry = RBA4LGE::Entry;
using rbatest::BE32;

std::vector<Entry> List(std::initializer_list<u32> blocks) {
  std::vector<Entry> out;
  for (u32 b : blocks) out.push_back({b, 0});
  return out;
}

struct WalkCase {
  const char* name;
  std::vector<u32> bad;
  RBA4LGE::Walk walk;
  std::vector<u32> replacements;  // per entry, 0 = none
  u32 next, assigned, passed, unassigned;
};

TEST(RbaWalk, Cases) {
  const std::vector<WalkCase> cases = {
      {"clean", {}, {2047, 1984, 1984}, {}, 2047, 0, 0, 0},
      {"reserve block passed over", {5, 2047}, {2047, 1984, 1984}, {2046, 0}, 2045, 1, 1, 0},
      {"top-down in list order", {3, 7, 1980}, {2047, 1984, 1984}, {2047, 2046, 2045}, 2044, 3, 0,
       0},
      {"consecutive listed candidates", {9, 2045, 2046, 2047}, {2047, 1984, 1984},
       {2044, 0, 0, 0}, 2043, 1, 3, 0},
      {"entries at or above the limit keep 0", {4, 1990}, {2047, 1984, 1976}, {2047, 0}, 2046, 1,
       0, 0},
      // Reserve of three blocks 10 .. 12, two of them bad: one replacement, two left without.
      {"reserve used up", {1, 2, 3, 11, 12}, {12, 10, 10}, {10, 0, 0, 0, 0}, 9, 1, 2, 2},
      {"last candidate exactly", {1, 2}, {11, 10, 10}, {11, 10}, 9, 2, 0, 0},
      {"empty reserve", {1}, {9, 10, 10}, {0}, 9, 0, 0, 1},
  };
  for (const WalkCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Entry> list;
    for (u32 b : c.bad) list.push_back({b, 0xDEAD});  // stale values are overwritten
    const RBA4LGE::WalkResult r = RBA4LGE::AssignReplacements(
        list.data(), static_cast<u32>(list.size()), c.walk, 1);
    std::vector<u32> got;
    for (size_t i = 0; i < list.size(); ++i)
      got.push_back(list[i].dwBadBlk < c.walk.below ? list[i].dwReDirectBlk : 0);
    EXPECT_EQ(got, c.replacements);
    EXPECT_EQ(r.next, c.next);
    EXPECT_EQ(r.assigned, c.assigned);
    EXPECT_EQ(r.passed, c.passed);
    EXPECT_EQ(r.unassigned, c.unassigned);
  }
}

TEST(RbaWalk, MapSendsUnservedBlocksNowhere) {
  std::vector<Entry> list = List({1, 2, 11, 12});
  RBA4LGE::AssignReplacements(list.data(), 4, {12, 10, 10}, 1);
  std::vector<u32> map(13, 0xABCD);
  RBA4LGE::BuildMap(map.data(), 13, list.data(), 4, 10, nullptr, 1);
  const std::vector<u32> want = {0, 10, RBA4LGE::NO_BLOCK, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  EXPECT_EQ(map, want);
}

struct PlaceCase {
  const char* name;
  std::vector<u32> bad;
  bool ok;
  u32 first, second;
};

TEST(RbaTablePlacement, Cases) {
  // Area 1976 .. 1983: first from 1976 .. 1982 upwards, second from 1983 down to first + 1.
  const std::vector<PlaceCase> cases = {
      {"clean", {}, true, 1976, 1983},
      {"first bad", {1976}, true, 1977, 1983},
      {"last bad", {1983}, true, 1976, 1982},
      {"all but the two ends bad", {1977, 1978, 1979, 1980, 1981, 1982}, true, 1976, 1983},
      {"only the last two good", {1976, 1977, 1978, 1979, 1980, 1981}, true, 1982, 1983},
      {"1976 .. 1982 bad", {1976, 1977, 1978, 1979, 1980, 1981, 1982}, false, 0, 0},
      {"one good block", {1976, 1977, 1978, 1979, 1981, 1982, 1983}, false, 0, 0},
      {"outside the area", {5, 1975, 1984}, true, 1976, 1983},
  };
  for (const PlaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Entry> list = [&] {
      std::vector<Entry> l;
      for (u32 b : c.bad) l.push_back({b, 0});
      return l;
    }();
    u32 first = 1, second = 1;
    EXPECT_EQ(RBA4LGE::PlaceTableCopies(list.data(), static_cast<u32>(list.size()), 1976, 1983,
                                        first, second),
              c.ok);
    if (c.ok) {
      EXPECT_EQ(first, c.first);
      EXPECT_EQ(second, c.second);
    } else {
      EXPECT_EQ(first, RBA4LGE::NO_BLOCK);
      EXPECT_EQ(second, RBA4LGE::NO_BLOCK);
    }
  }
}

TEST(RbaTableWriter, FormatsAndCapacity) {
  std::vector<Entry> list = {{5, 2046}, {2047, 0}};
  const u32 header[3] = {0x8192A5A7, 2, 2045};
  {
    SCOPED_TRACE("32-bit, most significant byte first");
    std::vector<u8> page(64, 0x55);
    ASSERT_TRUE(RBA4LGE::WriteTable(page.data(), 64, {4, true, 0x00}, header, 3, list.data(), 2,
                                    1984));
    std::vector<u8> want = BE32({0x8192A5A7, 2, 2045, 5, 2046, 0, 0});
    want.resize(64, 0x55);
    EXPECT_EQ(page, want);
  }
  {
    SCOPED_TRACE("16-bit, least significant byte first, 0xFF places");
    const u32 h16[2] = {0x7E81, 2};
    std::vector<u8> page(16, 0x55);
    ASSERT_TRUE(RBA4LGE::WriteTable(page.data(), 16, {2, false, 0xFF}, h16, 2, list.data(), 2,
                                    1022));
    const std::vector<u8> want = {0x81, 0x7E, 0x02, 0x00, 0x05, 0x00, 0xFE, 0x07,
                                  0xFF, 0xFF, 0xFF, 0xFF, 0x55, 0x55, 0x55, 0x55};
    EXPECT_EQ(page, want);
  }
  {
    SCOPED_TRACE("too long for the page: nothing written");
    std::vector<u8> page(27, 0x55);
    EXPECT_FALSE(RBA4LGE::WriteTable(page.data(), 27, {4, true, 0x00}, header, 3, list.data(), 2,
                                     1984));
    EXPECT_EQ(page, std::vector<u8>(27, 0x55));
  }
}

TEST(RbaSectorEcc, EverySectorGetsItsParity) {
  // 2048 + 64 bytes: four sectors; a zero sector gives the fill-page parity, the others differ.
  std::vector<u8> page(2048 + 64, 0x00);
  std::fill(page.begin() + 2048, page.end(), 0xFF);
  page[512 + 100] = 0x01;
  RBA4LGE::SetSectorECC(page.data(), 2048, page.data() + 2048, RBA4LGE::CODE_BCH14);
  for (u32 s = 0; s < 4; ++s) {
    SCOPED_TRACE("sector " + std::to_string(s));
    EXPECT_EQ(rbatest::Slice(page, 2048 + 16 * s, 9), std::vector<u8>(9, 0xFF));
    if (s == 1) {
      EXPECT_NE(rbatest::Slice(page, 2048 + 16 * s + 9, 7), rbatest::kZeroSectorParity);
    } else {
      EXPECT_EQ(rbatest::Slice(page, 2048 + 16 * s + 9, 7), rbatest::kZeroSectorParity);
    }
  }
  // The BCH-13/4 form takes nine constant 0xFF bytes instead of the slot.
  std::vector<u8> bcm(512 + 16, 0x00);
  RBA4LGE::SetSectorECC(bcm.data(), 512, bcm.data() + 512, RBA4LGE::CODE_BCH13FF);
  EXPECT_EQ(rbatest::Slice(bcm, 521, 7),
            (std::vector<u8>{0x09, 0x2F, 0x23, 0xD9, 0x17, 0xCE, 0xF6}));
}

TEST(RbaSectorEcc, PageGeometries) {
  EXPECT_TRUE(RBA4LGE::SectorsFit(512, 16));
  EXPECT_TRUE(RBA4LGE::SectorsFit(2048, 64));
  EXPECT_TRUE(RBA4LGE::SectorsFit(4096, 224));
  EXPECT_FALSE(RBA4LGE::SectorsFit(512, 8));
  EXPECT_FALSE(RBA4LGE::SectorsFit(2048, 32));
  EXPECT_FALSE(RBA4LGE::SectorsFit(256, 8));
  EXPECT_FALSE(RBA4LGE::SectorsFit(0, 16));
}

}  // namespace
