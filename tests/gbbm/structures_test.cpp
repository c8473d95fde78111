// The GBBM structures: PCB header, map sections, partition page, spare areas and page finishing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bbm/EccGen.h"
#include "platform/debug.h"
#include "schemes/reserve_fs/GBBM.h"
#include "tests/gbbm/GbbmSupport.h"

namespace {

using gbbmtest::AllOf;
using gbbmtest::Bytes;
using gbbmtest::Raised;
using gbbmtest::Slice;
using schemetest::SchemeDriver;

using Entry = BadBlockMgr::BadBlkTable;

TEST(GBBMStructures, PCBHeader) {
  // The page is longer than one section and filled with AA, so a byte the writer leaves alone can
  // be told from one it sets to FF.
  std::vector<u8> page(600, 0xAA);
  GBBM::WritePCBHeader(page.data(), 512, GBBM::SIG_UNLOCKED, 1003);
  // 1003 is 0x03EB and is stored low byte first. The header takes 20 bytes with its trailing
  // zeros, and FF fills the section up to byte 512.
  EXPECT_EQ(Slice(page, 0, 20), Bytes({'U', 'L', 'O', 'C', 'K', 'P', 'C', 'H', 0x01, 0x00, 0xEB,
                                       0x03, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(AllOf(page, 20, 512, 0xFF));
  EXPECT_TRUE(AllOf(page, 512, 600, 0xAA));  // only the first section

  // Block numbers are stored modulo 65536.
  GBBM::WritePCBHeader(page.data(), 512, GBBM::SIG_LOCKED, 0x12345);
  EXPECT_EQ(Slice(page, 0, 12),
            Bytes({'L', 'O', 'C', 'K', 'P', 'C', 'H', 'D', 0x01, 0x00, 0x45, 0x23}));

  // A main area without a whole section receives nothing.
  std::vector<u8> tiny(256, 0xAA);
  GBBM::WritePCBHeader(tiny.data(), 256, GBBM::SIG_LOCKED, 1);
  EXPECT_TRUE(AllOf(tiny, 0, 256, 0xAA));
}

TEST(GBBMStructures, MapSections) {
  struct Case {
    const char* what;
    u32 main_bytes;
    u32 sections;
    u32 qualifying;  // entries inside [lo, hi)
    u32 recorded;
    u32 written;     // sections carrying a header
  };
  // A section holds (512 - 4) / 4 = 127 entries, and only whole sections inside the main area are
  // used. A 1024-byte page takes 2 of the 4 requested, so 300 entries are cut to 254. The return
  // value counts the recorded entries, not the qualifying ones.
  const std::vector<Case> cases = {
      {"empty version 2 map", 512, 1, 0, 0, 1},
      {"version 2 keeps the first 127", 2048, 1, 130, 127, 1},
      {"version 2.2 on a 2048-byte page", 2048, 4, 300, 300, 4},
      {"version 2.2, all four sections full", 2048, 4, 508, 508, 4},
      {"version 2.2, beyond the fourth section", 2048, 4, 520, 508, 4},
      {"version 2.2 on a 1024-byte page", 1024, 4, 300, 254, 2},
      {"version 2.2 on a 512-byte page", 512, 4, 300, 127, 1},
      {"main area below one section", 256, 1, 5, 0, 0},
  };
  constexpr u32 kLo = 10, kHi = 1000, kRba = 1000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Qualifying entries interleaved with blocks outside the range (below lo, inside the RBA).
    std::vector<Entry> list;
    // Block 9 is just below the range and 1007 lies above it. If either were recorded, it would
    // take a place in the map and shift the later entries, and the checks by position would fail.
    for (u32 i = 0; i < c.qualifying; ++i) {
      if (i % 50 == 0) list.push_back({kLo - 1, kRba + 5});
      list.push_back({kLo + i, kRba + 3 + i});
      if (i % 70 == 0) list.push_back({kRba + 7, kRba + 7});
    }
    // The buffer has the size of a 2048-byte page in every case, so on a smaller main area the AA
    // behind it shows that no section was written there.
    std::vector<u8> page(2048 + 64, 0xAA);
    const u32 n = GBBM::WriteMapSections(page.data(), c.main_bytes, c.sections, list.data(),
                                         static_cast<u32>(list.size()), kLo, kHi, kRba);
    EXPECT_EQ(n, c.recorded);
    for (u32 s = 0; s < 4; ++s) {
      const size_t at = 512 * s;
      if (s >= c.written) {
        EXPECT_TRUE(AllOf(page, at, at + 512, 0xAA)) << "section " << s << " written";
        continue;
      }
      EXPECT_EQ(Slice(page, at, 4), Bytes({0xFE, 0xFC, 0x01, 0x00})) << "section " << s;
      const u32 first = 127 * s;
      // The comparison guards an unsigned subtraction. With 300 recorded, the third section has
      // 300 - 254 = 46 entries, but for the fourth 300 - 381 would wrap to a huge count; it has a
      // header and no entries.
      const u32 in_section = std::min(127u, c.recorded > first ? c.recorded - first : 0u);
      for (u32 j = 0; j < in_section; ++j) {
        const u32 i = first + j;
        const u32 bad = kLo + i, offset = 3 + i;
        ASSERT_EQ(Slice(page, at + 4 + 4 * j, 4),
                  Bytes({static_cast<int>(bad & 0xFF), static_cast<int>(bad >> 8),
                         static_cast<int>(offset & 0xFF), static_cast<int>(offset >> 8)}))
            << "section " << s << " entry " << j;
      }
      EXPECT_TRUE(AllOf(page, at + 4 + 4 * in_section, at + 512, 0xFF)) << "section " << s;
    }
    EXPECT_TRUE(AllOf(page, 2048, page.size(), 0xAA));  // the spare area is not touched
  }
}

TEST(GBBMStructures, MapEntriesAreSixteenBitAndTheHeaderByteIsTheCallers) {
  const std::vector<Entry> list = {{70000, 0x10000 + 1005}};
  std::vector<u8> page(512, 0xAA);
  // The last argument becomes the third header byte, 00 here where calls without it give 01. The
  // upper limit of 100000 keeps block 70000 in range.
  EXPECT_EQ(GBBM::WriteMapSections(page.data(), 512, 1, list.data(), 1, 0, 100000, 1000, 0x00),
            1u);
  // 70000 = 0x11170, 0x10000 + 1005 - 1000 = 0x10005.
  EXPECT_EQ(Slice(page, 0, 8), Bytes({0xFE, 0xFC, 0x00, 0x00, 0x70, 0x11, 0x05, 0x00}));
}

// A scheme object to hang the spare-area writers on: 64 blocks of 8 pages, RBA 44-63.
struct Fixture {
  // SetUp() runs in the constructor because Make() dereferences the manager.
  explicit Fixture(const schemetest::Geometry& g, bool host_swaps = false) : drv(gbbmtest::kGBBM2, g) {
    gbbmtest::SetAreas(drv.host(), {});
    drv.host().SetHostOption(HOST_OPT_BYTE_SWAP, host_swaps);
    drv.SetUp();
  }
  // last_kind is the highest kind the object accepts. The layout is given separately, so a test
  // can replace it later with SetLayout().
  GBBM Make(u32 last_kind, GBBM::SMALL_X16_E x16) {
    GBBM g(*drv.mgr(), GBBM::Options{"TestScheme", last_kind, x16});
    g.SetLayout({44, 20, 0, 10});
    return g;
  }
  std::vector<u8> Page() const { return std::vector<u8>(drv.geometry().PageBytes(), 0xFF); }
  SchemeDriver drv;
};

std::vector<u8> Ecc(const u8* data) {
  // EccGen3() leaves its result in the global ecc_gen, which the next call overwrites, so the
  // three bytes are copied out at once.
  EccGen3(data, false);
  return {ecc_gen[0], ecc_gen[1], ecc_gen[2]};
}

TEST(GBBMStructures, SmallPageSpareByKind) {
  Fixture f(gbbmtest::Geo(64));
  GBBM g = f.Make(GBBM::KIND_EPIA, GBBM::X16_ALL_FF);
  std::vector<u8> page = f.Page();
  GBBM::WritePCBHeader(page.data(), 512, GBBM::SIG_UNLOCKED, 45);
  const std::vector<u8> e = Ecc(page.data());
  // 44 x 8 = 352 = 0x160; 63 x 8 = 504 = 0x1F8.
  struct Case {
    u32 kind;
    std::vector<u8> spare;
  };
  // Kinds 0, 2 and 3 begin with a page number: the first page of the RBA, the first page of its
  // last block, and 354, two pages after the first. Kinds 4 to 6 have no number, so FE and the
  // code move forward by three bytes. Kind 1 leaves the spare blank.
  const std::vector<Case> cases = {
      {0, Bytes({0x60, 0x01, 0x00, 0xFE, 0xFF, 0xFF, e[0], e[1], e[2], 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
      {2, Bytes({0xF8, 0x01, 0x00, 0xFE, 0xFF, 0xFF, e[0], e[1], e[2], 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
      {3, Bytes({0x62, 0x01, 0x00, 0xFE, 0xFF, 0xFF, e[0], e[1], e[2], 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
      {1, std::vector<u8>(16, 0xFF)},
      {4, Bytes({0xFE, 0xFF, 0xFF, e[0], e[1], e[2], 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
      {5, Bytes({0xFE, 0xFF, 0xFF, e[0], e[1], e[2], 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
      {6, Bytes({0xFE, 0xFF, 0xFF, e[0], e[1], e[2], 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
  };
  // A zero code could not be told from the two zero bytes that follow it.
  ASSERT_NE(e, Bytes({0, 0, 0}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // Without this reset, bytes left by the previous kind could hide a missing write.
    std::fill(page.begin() + 512, page.end(), 0xFF);
    g.SetSpareAreaValues(page.data(), page.data() + 512, c.kind);
    EXPECT_EQ(Slice(page, 512, 16), c.spare);
  }
  // The page number is 24 bits wide, low byte first.
  g.SetLayout({0x20001, 20, 0, 10});
  // 0x20001 * 8 = 0x100008, which is stored as 08 00 10. A number cut to 16 bits would lose the
  // 10.
  g.SetSpareAreaValues(page.data(), page.data() + 512, GBBM::KIND_UPCB);
  EXPECT_EQ(Slice(page, 512, 4), Bytes({0x08, 0x00, 0x10, 0xFE}));
}

TEST(GBBMStructures, KindsPastTheLastAreRefused) {
  Fixture f(gbbmtest::Geo(64));
  GBBM v2 = f.Make(GBBM::KIND_LOCKED_MAP, GBBM::X16_ALL_FF);
  std::vector<u8> page = f.Page();
  // This empties the trace. The check in the loop takes it again on each pass, so the second
  // function cannot pass on the output of the first.
  platform::DebugTake();
  for (auto fn : {&GBBM::SetSpareAreaValues, &GBBM::SetSpareAreaValuesLargeDW}) {
    const HostError e = Raised([&] { (v2.*fn)(page.data(), page.data() + 512, 5); });
    EXPECT_EQ(e.Code(), 552u);
    EXPECT_EQ(e.File(), "TestScheme");
    EXPECT_EQ(e.Text(), "Not a special block.");
    EXPECT_NE(platform::DebugTake().find("special_block = 5\n"), std::string::npos);
  }
  GBBM v22 = f.Make(GBBM::KIND_EPIA, GBBM::X16_ALL_FF);
  // Kind 6 is the last one allowed for this object and must return without an error; 7 is the
  // first past it.
  v22.SetSpareAreaValuesLargeDW(page.data(), page.data() + 512, 6);
  EXPECT_EQ(Raised([&] { v22.SetSpareAreaValuesLargeDW(page.data(), page.data() + 512, 7); }).Text(),
            "Not a special block.");
}

TEST(GBBMStructures, LargePageSpareIsAFixedPattern) {
  Fixture f(gbbmtest::Geo(64, 2048, 64));
  GBBM g = f.Make(GBBM::KIND_LOCKED_MAP, GBBM::X16_ALL_FF);
  for (u32 kind = 0; kind <= 4; ++kind) {
    std::vector<u8> page = f.Page();
    GBBM::WritePCBHeader(page.data(), 2048, GBBM::SIG_LOCKED, 63);
    g.FinishPage(page.data(), kind);
    // The kind makes no difference here: 0 to 4 give the same bytes, with FE in byte 5 of the
    // spare.
    EXPECT_EQ(Slice(page, 2048, 8), Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF}));
    EXPECT_TRUE(AllOf(page, 2056, page.size(), 0xFF));  // no code
    EXPECT_EQ(Slice(page, 0, 8), Bytes({'L', 'O', 'C', 'K', 'P', 'C', 'H', 'D'}));  // x8: no swap
  }
}

TEST(GBBMStructures, PartitionPage) {
  Fixture f(gbbmtest::Geo(64));
  GBBM g = f.Make(GBBM::KIND_EPIA, GBBM::X16_ALL_FF);
  std::vector<u8> page(528, 0xAA);
  g.WritePartitionPage(page.data(), 512, nullptr, 0);
  EXPECT_EQ(Slice(page, 0, 16), Bytes({'X', 'S', 'R', 'P', 'A', 'R', 'T', 'I', 0x00, 0x10, 0x01,
                                       0x00, 0, 0, 0, 0}));
  EXPECT_TRUE(AllOf(page, 16, 512, 0xFF));
  EXPECT_TRUE(AllOf(page, 512, 528, 0xAA));

  const GBBM::PartEntry two[] = {{0x12345678, 0x1002, 0, 10}, {2, 3, 10, 0x30201}};
  g.WritePartitionPage(page.data(), 512, two, 2);
  // The count stands at byte 12, and an entry is four 32-bit numbers, low byte first: 0x12345678
  // becomes 78 56 34 12. Two entries end at 16 + 2 * 16 = 48.
  EXPECT_EQ(Slice(page, 12, 36),
            Bytes({2, 0, 0, 0, 0x78, 0x56, 0x34, 0x12, 0x02, 0x10, 0, 0, 0, 0, 0, 0, 10, 0, 0, 0,
                   2, 0, 0, 0, 3, 0, 0, 0, 10, 0, 0, 0, 0x01, 0x02, 0x03, 0x00}));
  EXPECT_TRUE(AllOf(page, 48, 512, 0xFF));

  // 31 entries end at 16 + 31 * 16 = 512, with the last one at 496. One more would run to 528,
  // past the section, and is refused. The vector has 32 elements, so the refused call still gets a
  // valid list.
  std::vector<GBBM::PartEntry> many(32, GBBM::PartEntry{1, 1, 1, 1});
  g.WritePartitionPage(page.data(), 512, many.data(), 31);  // exactly one section
  EXPECT_EQ(Slice(page, 496, 16), Bytes({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}));
  EXPECT_TRUE(AllOf(page, 512, 528, 0xAA));
  const HostError e = Raised([&] { g.WritePartitionPage(page.data(), 512, many.data(), 32); });
  EXPECT_EQ(e.Code(), 32u);
  EXPECT_EQ(e.Text(), "assert failed: n <= 31");
}

// Small pages on a 16-bit bus: each scheme's spare rule, then the pair exchange unless the host
// swaps itself; the code is taken before the exchange.
TEST(GBBMStructures, SixteenBitSmallPages) {
  struct Case {
    GBBM::SMALL_X16_E rule;
    bool host_swaps;
  };
  for (const Case& c : {Case{GBBM::X16_SPARE_VALUES, false}, Case{GBBM::X16_SPARE_VALUES, true},
                        Case{GBBM::X16_ALL_FF, false}, Case{GBBM::X16_FE_5_21, false},
                        Case{GBBM::X16_FE_5_21, true}}) {
    SCOPED_TRACE(testing::Message() << "rule " << c.rule << ", host swaps " << c.host_swaps);
    Fixture f(gbbmtest::Geo(64, 512, 16, 16), c.host_swaps);
    GBBM g = f.Make(GBBM::KIND_LOCKED_MAP, c.rule);
    EXPECT_EQ(g.SwapsPairs(), !c.host_swaps);
    std::vector<u8> page = f.Page();
    ASSERT_EQ(page.size(), 1056u);
    GBBM::WritePCBHeader(page.data(), 1024, GBBM::SIG_UNLOCKED, 45);
    // The code has to be taken before FinishPage(), which exchanges the pairs in place.
    const std::vector<u8> e = Ecc(page.data());
    g.FinishPage(page.data(), GBBM::KIND_UPCB);

    // The bytes as the words carry them.
    const std::vector<u8> plain = c.host_swaps ? page : gbbmtest::Swapped(page);
    EXPECT_EQ(Slice(plain, 0, 12),
              Bytes({'U', 'L', 'O', 'C', 'K', 'P', 'C', 'H', 0x01, 0x00, 0x2D, 0x00}));
    // This looks at the raw bytes, U L turned into L U, and so does not depend on the Swapped()
    // helper.
    if (!c.host_swaps) {
      EXPECT_EQ(Slice(page, 0, 12),
                Bytes({'L', 'U', 'C', 'O', 'P', 'K', 'H', 'C', 0x00, 0x01, 0x00, 0x2D}));
    }
    // X16_SPARE_VALUES changes only the first 16 of the 32 spare bytes, with page number 44 * 8 =
    // 0x160. X16_FE_5_21 marks byte 5 of each 16-byte half, as 16 + 5 = 21.
    std::vector<u8> spare(32, 0xFF);
    if (c.rule == GBBM::X16_SPARE_VALUES) {
      const std::vector<u8> v = Bytes({0x60, 0x01, 0x00, 0xFE, 0xFF, 0xFF, e[0], e[1], e[2], 0, 0});
      std::copy(v.begin(), v.end(), spare.begin());
    }
    if (c.rule == GBBM::X16_FE_5_21) spare[5] = spare[21] = 0xFE;
    EXPECT_EQ(Slice(plain, 1024, 32), spare);
    // This tests the sample itself: if both byte orders gave the same code, the spare check above
    // could not tell when the code was taken.
    if (c.rule == GBBM::X16_SPARE_VALUES && !c.host_swaps) {
      // Not the code of the exchanged bytes.
      EXPECT_NE(Ecc(page.data()), e);
    }
  }
}

TEST(GBBMStructures, FinishingByPageSize) {
  struct Case {
    u32 main_words;
    u32 spare_words;
    const char* text;  // null: accepted
    const char* trace;
  };
  const std::vector<Case> cases = {
      {512, 16, nullptr, nullptr},
      {1024, 32, nullptr, nullptr},
      {2048, 64, nullptr, nullptr},
      {256, 8, "Under development.", nullptr},
      {128, 4, "Not defined spare area.", "m_page_size = 128\n"},
      {4096, 128, "Not defined spare area.", "m_page_size = 4096\n"},
      // A small page whose spare area is shorter than the 16 bytes it carries.
      {512, 8, "Not defined spare area.", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.main_words);
    Fixture f(gbbmtest::Geo(64, c.main_words, c.spare_words));
    GBBM g = f.Make(GBBM::KIND_LOCKED_MAP, GBBM::X16_ALL_FF);
    std::vector<u8> page = f.Page();
    platform::DebugTake();
    // An accepted size only has to return without an error here; the bytes are compared in the
    // tests above.
    if (c.text == nullptr) {
      g.FinishPage(page.data(), GBBM::KIND_LOCKED_MAP);
      continue;
    }
    const HostError e = Raised([&] { g.FinishPage(page.data(), GBBM::KIND_LOCKED_MAP); });
    EXPECT_EQ(e.Code(), 552u);
    EXPECT_EQ(e.File(), "TestScheme");
    EXPECT_EQ(e.Text(), c.text);
    if (c.trace != nullptr) {
      EXPECT_EQ(platform::DebugTake(), c.trace);
    }
  }
}

}  // namespace

namespace {

// The two walks through the RBA: a layout of three RBA blocks (61-63) over lists of a scheme
// object whose own RBA is larger.
TEST(GBBMStructures, ReplacementWalksMeet) {
  struct Case {
    std::vector<u32> bad;
    bool overflow;
  };
  // One block from the top and two from the bottom use up 61 to 63 exactly, so a single bad block
  // is too many. 62 and 63 take a block out of the RBA, while 5 in the locked area and 20 in the
  // unlocked area each ask for a replacement.
  for (const Case& c : {Case{{}, false}, Case{{62}, true}, Case{{5}, true}, Case{{20}, true},
                        Case{{63}, true}}) {
    SCOPED_TRACE(testing::Message() << c.bad.size() << " bad, first " << (c.bad.empty() ? 0 : c.bad[0]));
    Fixture f(gbbmtest::Geo(64));
    f.drv.SetBadBlocks(0, c.bad);
    // PowerUp() works on the scheme's own, larger RBA, which has room for these bad blocks. Only g
    // gets the narrow layout, and only afterwards, so the overflow comes from
    // AssignReplacements().
    ASSERT_FALSE(f.drv.PowerUp());
    GBBM g = f.Make(GBBM::KIND_LOCKED_MAP, GBBM::X16_ALL_FF);
    g.SetLayout({61, 3, 0, 10});
    u32 top = 0, bottom[2] = {};
    if (!c.overflow) {
      g.AssignReplacements(0, &top, 1, bottom, 2);
      EXPECT_EQ(top, 63u);
      EXPECT_EQ(bottom[0], 61u);
      EXPECT_EQ(bottom[1], 62u);
      continue;
    }
    const HostError e = Raised([&] { g.AssignReplacements(0, &top, 1, bottom, 2); });
    EXPECT_EQ(e.Code(), 552u);
    EXPECT_EQ(e.File(), "TestScheme");
    EXPECT_EQ(e.Text(), "RBA table overflow");
  }
}

}  // namespace
