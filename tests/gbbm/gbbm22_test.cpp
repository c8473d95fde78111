// "GBBM v2.2 for SMD Image Format" (0x5F) and "AMAX GBBM v2.2" (0x70) through the scheme driver:
// set-up and its refusals, the partition and EPIA pages, the page tables of every geometry byte
// for byte, the map limit of small pages and the AMAX rebuild.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "platform/debug.h"
#include "schemes/reserve_fs/BBMgr_GBBM22_SMDImageFormat.h"
#include "tests/gbbm/GbbmSupport.h"

namespace {

using gbbmtest::Areas;
using gbbmtest::Bytes;
using gbbmtest::Geo;
using gbbmtest::Put;
using gbbmtest::Raised;
using gbbmtest::Slice;
using gbbmtest::Swapped;
using schemetest::SchemeDriver;

constexpr u32 kSMD = 0x5F;
constexpr u32 kAMAX = 0x70;

BBMgr_GBBM22_SMDImageFormat* Mgr(SchemeDriver& drv) {
  return dynamic_cast<BBMgr_GBBM22_SMDImageFormat*>(drv.mgr());
}

size_t Count(const std::vector<std::string>& log, const std::string& line) {
  return static_cast<size_t>(std::count(log.begin(), log.end(), line));
}
size_t Count(const std::string& text, const std::string& line) {
  size_t n = 0;
  for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
  return n;
}

// The job's parameters: areas (RBA 44 .. 63 of 64 blocks by default), two partitions, EPIA values.
void SetParameters(sim::Host& host, const Areas& a = {}, u32 parts = 2) {
  gbbmtest::SetAreas(host, a);
  host.SetValue("NumOfPartEntry", parts);
  std::vector<std::array<u32, 4>> values;
  for (u32 n = 0; n < parts; ++n) {
    const u32 b = 0x10 * (n + 1);
    values.push_back({b, b + 1, b + 2, b + 3});
  }
  gbbmtest::SetPartitions(host, values);
  host.SetValue("EPIAID", 0xA1B2C3D4);
  host.SetValue("EPIASize", 0x1000);
  host.SetText("EPIAInf1", "first");
  host.SetText("EPIAInf2", "second");
}

std::vector<u8> Le32s(std::initializer_list<u32> v) {
  std::vector<u8> out;
  for (u32 x : v)
    for (u32 i = 0; i < 4; ++i) out.push_back(static_cast<u8>(x >> (8 * i)));
  return out;
}

// The partition section of SetParameters' partitions.
std::vector<u8> PartitionMain(u32 parts) {
  std::vector<u8> v(512, 0xFF);
  Put(v, 0, Bytes({'X', 'S', 'R', 'P', 'A', 'R', 'T', 'I'}));
  Put(v, 8, Le32s({0x11000, parts}));
  for (u32 n = 0; n < parts; ++n) {
    const u32 b = 0x10 * (n + 1);
    Put(v, 16 + 16 * n, Le32s({b, b + 1, b + 2, b + 3}));
  }
  return v;
}

std::vector<u8> EpiaMain(const std::string& inf1, const std::string& inf2) {
  std::vector<u8> v(512, 0xFF);
  Put(v, 0, Le32s({0xA1B2C3D4, 0x1000}));
  Put(v, 8, std::vector<u8>(inf1.begin(), inf1.end()));
  Put(v, 260, std::vector<u8>(inf2.begin(), inf2.end()));
  return v;
}

// ---------------------------------------------------------------- set-up

TEST(GBBM22, SetUpSelectsTheFirstSixRBABlocks) {
  for (u32 uba : {0u, 2u}) {
    SCOPED_TRACE(uba);
    SchemeDriver drv(kSMD, Geo(64));
    SetParameters(drv.host(), {44, 20, uba, 10});
    drv.SetUp();
    BBMgr_GBBM22_SMDImageFormat* m = Mgr(drv);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->m_blk_bad_max, 14u);
    EXPECT_EQ(m->m_logical_blocks, 44u - uba);
    EXPECT_EQ(m->NumBlocksProgGet(), 50u - uba);
    EXPECT_EQ(m->NumBlocksReadGet(), 44u - uba);
    // Blocks 44 .. 49 by number, whatever logical blocks they are.
    std::vector<std::tuple<int, u32, bool>> sets;
    for (const sim::FlagSet& s : drv.host().FlagSets()) sets.emplace_back(s.array, s.sector, s.selected);
    std::vector<std::tuple<int, u32, bool>> want;
    for (u32 b = 44; b < 50; ++b)
      want.insert(want.end(), {{BLKFLAG_PROGRAM, b, true}, {BLKFLAG_ERASE, b, true}});
    EXPECT_EQ(sets, want);
    EXPECT_EQ(drv.host().Commits(), 1);
    const auto& log = drv.host().EventLog();
    EXPECT_EQ(Count(log, "m_usRBAStartNo=44, m_usRBABlkAmount=20"), 1u);
    EXPECT_EQ(Count(log, "m_usUBAStartNo=" + std::to_string(uba)), 1u);
    EXPECT_EQ(Count(log, "m_UnlockedAreaStartBlk=10"), 1u);
  }
}

TEST(GBBM22, SetUpRefusals) {
  struct Case {
    const char* what;
    void (*change)(sim::Host&);
    u32 code;
    const char* text;
  };
  const Case cases[] = {
      {"more than 31 partitions, before any of them is read",
       [](sim::Host& h) { h.SetValue("NumOfPartEntry", 32); }, 553,
       "NumOfPartEntry = 32 exceeds the 31 partition entries."},
      {"a partition's field missing", [](sim::Host& h) { h.ClearParameter("Partition 2 Length"); },
       553, "Missing parameter: Partition 2 Length"},
      {"RBA under six blocks", [](sim::Host& h) { h.SetValue("RBA area: Number of blocks", 5); },
       553, "RBA area holds fewer than 6 blocks."},
      {"work space under 28 pages", [](sim::Host& h) { h.SetWorkSpaceSize(27 * 528 + 527); }, 545,
       "Work space is too small for the GBBM page buffers"},
      {"EPIA size missing", [](sim::Host& h) { h.ClearParameter("EPIASize"); }, 553,
       "Missing parameter: EPIASize"},
      {"RBA not at the device end", [](sim::Host& h) { h.SetValue("RBA area: Start block", 40); },
       553, "RBA area is not at the end of the device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SchemeDriver drv(kSMD, Geo(64));
    SetParameters(drv.host());
    c.change(drv.host());
    const HostError e = Raised([&] { drv.SetUp(); });
    EXPECT_EQ(e.Code(), c.code);
    EXPECT_EQ(e.Text(), c.text);
    EXPECT_EQ(e.File(), "BBMgr_GBBM22_SMDImageFormat");
  }
  // 28 pages are enough.
  SchemeDriver drv(kSMD, Geo(64));
  SetParameters(drv.host());
  drv.host().SetWorkSpaceSize(28 * 528);
  drv.SetUp();
  // The partition missing a field is read after the first partition's four values.
  SchemeDriver part(kSMD, Geo(64));
  SetParameters(part.host());
  part.host().ClearParameter("Partition 2 Length");
  Raised([&] { part.SetUp(); });
  ASSERT_NE(Mgr(part), nullptr);
  EXPECT_EQ(Mgr(part)->m_PartLength[0], 0x13u);
  EXPECT_EQ(Mgr(part)->m_PartStart[1], 0x22u);
}

// A partition page without entries; EPIA texts short, long and missing.
TEST(GBBM22, PartitionAndEPIAPages) {
  struct Case {
    u32 parts;
    const char* inf1;  // null: undefined
    const char* inf2;
  };
  const std::string long_text(300, 'x');
  const Case cases[] = {{0, "first", nullptr}, {2, nullptr, "second"}, {31, long_text.c_str(), "y"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parts);
    SchemeDriver drv(kSMD, Geo(64, 2048, 64));
    SetParameters(drv.host(), {}, c.parts);
    drv.host().ClearParameter("EPIAInf1");
    drv.host().ClearParameter("EPIAInf2");
    if (c.inf1 != nullptr) drv.host().SetText("EPIAInf1", c.inf1);
    if (c.inf2 != nullptr) drv.host().SetText("EPIAInf2", c.inf2);
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    BBMgr_GBBM22_SMDImageFormat* m = Mgr(drv);
    const u8* parti = m->SlotPage(BBMgr_GBBM22_SMDImageFormat::SLOT_PARTI, 1);
    EXPECT_EQ(std::vector<u8>(parti, parti + 512), PartitionMain(c.parts));
    const u8* epia = m->SlotPage(BBMgr_GBBM22_SMDImageFormat::SLOT_EPIA, 1);
    // Each text up to its end, at most 252 bytes; the rest 0xFF.
    const std::string inf1 = c.inf1 == nullptr ? "" : std::string(c.inf1).substr(0, 252);
    EXPECT_EQ(std::vector<u8>(epia, epia + 512), EpiaMain(inf1, c.inf2 == nullptr ? "" : c.inf2));
  }
}

// With six RBA blocks every one is a special block: one bad block fails the DUT.
TEST(GBBM22, RBAOfSixBlocks) {
  SchemeDriver drv(kSMD, Geo(64));
  SetParameters(drv.host(), {58, 6, 0, 10});
  drv.SetBadBlocks(2, {20});
  drv.SetUp();
  EXPECT_EQ(Mgr(drv)->m_blk_bad_max, 0u);
  EXPECT_FALSE(drv.PowerUp());
  ASSERT_EQ(drv.host().FailReports().size(), 1u);
  EXPECT_EQ(drv.host().FailReports()[0].dut_mask, 4u);
  BBMgr_GBBM22_SMDImageFormat* m = Mgr(drv);
  const u32 want[6] = {58, 59, 60, 61, 63, 62};
  for (u32 k = 0; k < 6; ++k) {
    EXPECT_EQ(m->m_special_blk[k][0], want[k]) << k;
    EXPECT_EQ(m->m_special_blk[k][3], want[k]) << k;
  }
}

// ---------------------------------------------------------------- page tables

struct Placed {
  u32 upcb1 = 46, upcb2 = 47, lpcb1 = 63, lpcb2 = 62;
};

// The areas {44, 20, 0, 10} with DUT 0's bad blocks 5 (locked) and 20 (unlocked): 5 -> 61,
// 20 -> 48.
const std::vector<std::pair<u32, u32>> kLocked = {{5, 61 - 44}};
const std::vector<std::pair<u32, u32>> kUnlocked = {{20, 48 - 44}};

// A composed page as the device receives it: sections (empty: 0xFF without a code) as a 16-bit
// bus carries them when swap, each slot the large-page slot with the section's inverted code.
std::vector<u8> Coded(const std::array<std::vector<u8>, 4>& sections, bool swap) {
  return gbbmtest::CodedPage(2048 + 64, 2048, sections, swap);
}

TEST(GBBM22, LargePageSectionTables) {
  struct Case {
    u32 main_words;
    u8 width;
    bool host_swaps;
  };
  const Case cases[] = {{2048, 8, false}, {1024, 16, false}, {1024, 16, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.main_words) + " words x" + std::to_string(c.width) +
                 (c.host_swaps ? " host swaps" : ""));
    SchemeDriver drv(kSMD, Geo(64, c.main_words, c.main_words / 32, c.width));
    SetParameters(drv.host());
    drv.host().SetHostOption(HOST_OPT_BYTE_SWAP, c.host_swaps);
    drv.SetBadBlocks(0, {5, 20});
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    drv.Program();
    EXPECT_TRUE(drv.Problems().empty());
    const bool swap = c.width == 16 && !c.host_swaps;
    const Placed at;
    const std::vector<u8> pcb1 = gbbmtest::PcbMain("ULOCKPCH", at.upcb2);
    const std::vector<u8> pcb2 = gbbmtest::PcbMain("ULOCKPCH", at.upcb1);
    const std::vector<u8> lpcb = gbbmtest::PcbMain("LOCKPCHD", at.lpcb2);
    const std::vector<u8> parti = PartitionMain(2);
    const std::vector<u8> epia = EpiaMain("first", "second");
    const std::vector<u8> umap = gbbmtest::MapMain(kUnlocked);
    const std::vector<u8> lmap = gbbmtest::MapMain(kLocked);
    const std::vector<u8> blank = gbbmtest::MapMain({});
    const std::vector<u8> ff(2048 + 64, 0xFF);
    const bool big = c.main_words == 2048;
    struct Want {
      u32 block, page;
      std::vector<u8> bytes;
    };
    const std::vector<Want> want = {
        {at.upcb1, 0, Coded({pcb1, pcb1, big ? epia : std::vector<u8>{}, big ? epia : std::vector<u8>{}}, swap)},
        {at.upcb1, 1, Coded({umap, umap, blank, blank}, swap)},
        {at.upcb1, 2, ff},
        {at.upcb2, 0, big ? Coded({pcb2, pcb2, epia, epia}, swap) : ff},
        {at.upcb2, 1, big ? Coded({umap, umap, blank, blank}, swap) : ff},
        {at.upcb2, 2, ff},
        {at.lpcb1, 0, Coded({lpcb, lpcb, parti, parti}, swap)},
        {at.lpcb1, 1, Coded({lmap, lmap, blank, blank}, swap)},
        {at.lpcb1, 7, ff},
        {44, 0, ff},
        {45, 3, ff},
        {at.lpcb2, 0, ff},
    };
    for (u32 d : {0u, 1u}) {
      for (const Want& w : want) {
        std::vector<u8> bytes = w.bytes;
        if (d == 1 && w.page == 1) {
          // DUT 1 lists no bad block: both maps empty.
          bytes = w.block == at.upcb2 && !big ? ff : Coded({blank, blank, blank, blank}, swap);
        }
        const u32 block = w.block;
        const std::vector<u8>* got = drv.Page(d, block, w.page);
        ASSERT_NE(got, nullptr) << "DUT " << d << " block " << block << " page " << w.page;
        EXPECT_EQ(*got, bytes) << "DUT " << d << " block " << block << " page " << w.page;
      }
    }
    EXPECT_EQ(drv.Phys(5)[0], 61u);
    EXPECT_EQ(drv.Phys(20)[0], 48u);
    // The special blocks of a DUT without bad blocks.
    EXPECT_EQ(drv.Phys(44), (std::array<u32, 4>{44, 44, 44, 44}));
    EXPECT_EQ(drv.Phys(46)[1], 46u);
    EXPECT_EQ(drv.Phys(48)[1], 63u);
    EXPECT_EQ(drv.Phys(49)[1], 62u);
  }
}

// Small pages: x8 the built pages as they are; x16 each page with its second half a copy of the
// first, the spare 0xFF but bytes 5 and 21 (as the bus carries them).
TEST(GBBM22, SmallPageTables) {
  for (u8 width : {8, 16}) {
    SCOPED_TRACE(width);
    SchemeDriver drv(kSMD, Geo(64, 512, 16, width));
    SetParameters(drv.host());
    drv.SetBadBlocks(0, {5, 20});
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    drv.Program();
    EXPECT_TRUE(drv.Problems().empty());
    const Placed at;
    const std::vector<u8> pcb1 = gbbmtest::PcbMain("ULOCKPCH", at.upcb2);
    const std::vector<u8> lpcb = gbbmtest::PcbMain("LOCKPCHD", at.lpcb2);
    const std::vector<u8> umap = gbbmtest::MapMain(kUnlocked);
    const std::vector<u8> lmap = gbbmtest::MapMain(kLocked);
    const std::vector<u8> parti = PartitionMain(2);
    auto page = [&](u32 block, u32 p) {
      const std::vector<u8>* got = drv.Page(0, block, p);
      return got == nullptr ? std::vector<u8>{} : *got;
    };
    if (width == 8) {
      const std::vector<u8> ff(528, 0xFF);
      std::vector<u8> parti_page = parti;
      parti_page.resize(528, 0xFF);
      for (u32 p = 0; p < 8; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(page(at.upcb1, p), p < 2 ? gbbmtest::SmallPage(pcb1, true, 44 * 8)
                                     : p < 4 ? ff
                                             : gbbmtest::SmallPage(umap, true, 44 * 8 + 2));
        EXPECT_EQ(page(at.lpcb1, p), p < 2 ? gbbmtest::SmallPage(lpcb, true, 63 * 8)
                                     : p < 4 ? parti_page
                                             : gbbmtest::SmallPage(lmap, false, 0));
        EXPECT_EQ(page(at.upcb2, p), ff);
      }
      continue;
    }
    const std::vector<u8> ff(1056, 0xFF);
    auto x16 = [](const std::vector<u8>& main512) {
      std::vector<u8> v(1056, 0xFF);
      Put(v, 0, main512);
      Put(v, 512, main512);
      v[1024 + 5] = 0xFE;
      v[1024 + 21] = 0xFE;
      return Swapped(v);
    };
    for (u32 p = 0; p < 8; ++p) {
      SCOPED_TRACE(p);
      EXPECT_EQ(page(at.upcb1, p), p == 0 ? x16(pcb1) : p == 1 ? ff : p < 4 ? x16(umap) : ff);
      EXPECT_EQ(page(at.lpcb1, p), p == 0 ? x16(lpcb) : p == 1 ? x16(parti) : p < 4 ? x16(lmap) : ff);
      EXPECT_EQ(page(at.upcb2, p), ff);
    }
  }
}

// Small pages take one map section to the device: a DUT listing more than 127 bad blocks is
// failed there, as one listing more than 254 is on large pages.
TEST(GBBM22, SmallPageMapsHold127Entries) {
  for (u8 width : {8, 16}) {
    SCOPED_TRACE(width);
    schemetest::Geometry g = Geo(512, 512, 16, width);
    SchemeDriver drv(kSMD, g);
    SetParameters(drv.host(), {352, 160, 0, 10});
    std::vector<u32> bad;
    for (u32 b = 20; b < 148; ++b) bad.push_back(b);
    drv.SetBadBlocks(0, bad);  // 128
    bad.pop_back();
    drv.SetBadBlocks(1, bad);  // 127
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    ASSERT_EQ(drv.host().FailReports().size(), 1u);
    EXPECT_EQ(drv.host().FailReports()[0].dut_mask, 1u);
    EXPECT_EQ(Count(drv.host().EventLog(), "Map table is too small for 128 blocks on DUT1 \n"), 1u);
    drv.Program();
    // DUT 1's unlocked map holds all of its 127 entries in the section that reaches the device.
    const u32 upcb1 = Mgr(drv)->m_special_blk[BBMgr_GBBM22_SMDImageFormat::FIRST_UPCB][1];
    const std::vector<u8>* got = drv.Page(1, upcb1, width == 8 ? 4 : 2);
    ASSERT_NE(got, nullptr);
    std::vector<u8> map = width == 8 ? *got : Swapped(*got);
    EXPECT_EQ(map[508], 146 & 0xFF);  // the 127th entry, last in the section
    EXPECT_EQ(map[509], 0);
  }
}

// AMAX builds the special pages again at logical block 0, page 0, with their debug lines and
// failure messages; the SMD format builds them once.
TEST(GBBM22, AMAXRebuildsAtTheFirstPage) {
  for (u32 id : {kSMD, kAMAX}) {
    SCOPED_TRACE(id);
    platform::DebugTake();
    SchemeDriver drv(id, Geo(512, 512, 16, 8));
    SetParameters(drv.host(), {352, 160, 0, 10});
    std::vector<u32> bad;
    for (u32 b = 20; b < 148; ++b) bad.push_back(b);
    drv.SetBadBlocks(2, bad);
    drv.SetBadBlocks(0, {30});
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    drv.Program();
    const size_t builds = id == kAMAX ? 2 : 1;
    EXPECT_EQ(Count(drv.host().EventLog(), "Map table is too small for 128 blocks on DUT3 \n"), builds);
    const std::string debug = platform::DebugTake();
    EXPECT_EQ(Count(debug, " m_first_UPCB_blk[0] = 354 m_first_LPCB_blk[0] = 511\n"), builds);
    EXPECT_EQ(Count(debug, " m_first_UPCB_blk[2] = 354 m_first_LPCB_blk[2] = 511\n"), builds);
    EXPECT_EQ(Count(debug, id == kAMAX ? "BBMgr_GBBM22_AMAX::ctor\n"
                                       : "BBMgr_GBBM22_SMDImageFormat::ctor\n"),
              1u);
    // Rebuilt from the same lists: the same map reaches the device.
    const std::vector<u8>* map = drv.Page(0, 354, 4);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(Slice(*map, 0, 12), Bytes({0xFE, 0xFC, 0x01, 0x00, 30, 0, 4, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
    drv.Destroy();
    EXPECT_EQ(Count(platform::DebugTake(), id == kAMAX ? "BBMgr_GBBM22_AMAX: dtor\n"
                                                       : "BBMgr_GBBM22_SMDImageFormat: dtor\n"),
              1u);
  }
}

}  // namespace
