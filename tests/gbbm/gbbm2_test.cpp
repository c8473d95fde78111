// "Samsung GBBM2" (0x21) through the scheme driver: layout, replacements, the special pages each
// device receives, set-up checks and the page geometries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "bbm/EccGen.h"
#include "platform/debug.h"
#include "schemes/reserve_fs/BBMgr_GBBM2.h"
#include "tests/gbbm/GbbmSupport.h"

namespace {

using gbbmtest::AllOf;
using gbbmtest::Areas;
using gbbmtest::Bytes;
using gbbmtest::Geo;
using gbbmtest::kFile;
using gbbmtest::kGBBM2;
using gbbmtest::Raised;
using gbbmtest::SetAreas;
using gbbmtest::Slice;
using schemetest::SchemeDriver;

// The pointer is borrowed from the driver and is null if the driver built another manager type.
// LayoutAndSelection asserts that it is not null, while the other tests use it directly. It must
// not be used after drv.Destroy().
BBMgr_GBBM2* Mgr(SchemeDriver& drv) { return dynamic_cast<BBMgr_GBBM2*>(drv.mgr()); }

// Compares whole entries, not substrings, so a trailing space or newline in the expected text
// counts. Some of the lines looked up below end in " \n" and others have neither.
bool Logged(SchemeDriver& drv, const std::string& line) {
  const auto& log = drv.host().EventLog();
  return std::find(log.begin(), log.end(), line) != log.end();
}

using schemetest::Translate;

using gbbmtest::MapMain;
using gbbmtest::PcbMain;
using gbbmtest::SmallPage;

TEST(GBBM2, LayoutAndSelection) {
  SchemeDriver drv(kGBBM2, Geo(64));
  SetAreas(drv.host(), {});
  drv.SetUp();
  BBMgr_GBBM2* m = Mgr(drv);
  ASSERT_NE(m, nullptr);
  // Three of the 20 RBA blocks are taken by the two UPCB blocks and the LPCB block, which leaves
  // 20 - 3 = 17 for replacements. The same three blocks are why 44 + 3 = 47 blocks are programmed
  // but only 44 are read.
  EXPECT_EQ(m->m_blk_bad_max, 17u);
  EXPECT_EQ(m->m_logical_blocks, 44u);
  EXPECT_EQ(m->NumBlocksProgGet(), 47u);
  EXPECT_EQ(m->NumBlocksReadGet(), 44u);
  EXPECT_EQ(m->m_page_bytes, 528u);
  EXPECT_TRUE(Logged(drv, "Bad blocking scheme = Samsung GBBM2"));
  EXPECT_TRUE(Logged(drv, "m_usRBAStartNo=44, m_usRBABlkAmount=20"));
  EXPECT_TRUE(Logged(drv, "m_usUBAStartNo=0"));
  EXPECT_TRUE(Logged(drv, "m_UnlockedAreaStartBlk=10"));

  // The special blocks are selected for program and erase, in one commit.
  std::vector<std::tuple<int, u32, bool>> sets;
  // The selections are compared as an ordered list, so the test also fixes the sequence: block by
  // block, program before erase. A reordering in the scheme fails here even if the same blocks end
  // up selected.
  for (const sim::FlagSet& s : drv.host().FlagSets()) sets.emplace_back(s.array, s.sector, s.selected);
  const std::vector<std::tuple<int, u32, bool>> want = {
      {BLKFLAG_PROGRAM, 44, true}, {BLKFLAG_ERASE, 44, true}, {BLKFLAG_PROGRAM, 45, true},
      {BLKFLAG_ERASE, 45, true},   {BLKFLAG_PROGRAM, 46, true}, {BLKFLAG_ERASE, 46, true}};
  EXPECT_EQ(sets, want);
  EXPECT_EQ(drv.host().Commits(), 1);

  // Spare words: always with the special blocks, with the image blocks only when enabled.
  EXPECT_EQ(m->NumWordsProgPerPageGet(0, 0), 528u);
  m->m_spare_area_enable = 0;
  // 43 is the last image block and 44 the first special block, so this pair of checks sits on the
  // boundary. With the spare switched off the image block drops to 512 words, while the special
  // block still programs 528.
  EXPECT_EQ(m->NumWordsProgPerPageGet(43, 0), 512u);
  EXPECT_EQ(m->NumWordsProgPerPageGet(44, 0), 528u);
  EXPECT_EQ(m->NumWordsReadPerPageGet(44, 0), 512u);
  m->m_spare_area_enable = 2;
  EXPECT_EQ(m->NumWordsProgPerPageGet(0, 0), 528u);
  EXPECT_EQ(m->NumWordsReadPerPageGet(0, 0), 512u);  // read takes the spare only when it is 1
}

// Bad blocks of each area on a 64-block device, RBA 44-63, unlocked area from block 10.
TEST(GBBM2, ReplacementsOfTheExample) {
  SchemeDriver drv(kGBBM2, Geo(64));
  SetAreas(drv.host(), {});
  drv.SetBadBlocks(0, {5, 9});    // locked area
  drv.SetBadBlocks(1, {20, 30});  // unlocked area
  drv.SetBadBlocks(2, {50});      // inside the RBA
  drv.SetBadBlocks(3, {12, 44, 45, 63});
  drv.SetUp();
  // A true result from PowerUp means that the scan stopped the job, so a test can only go on after
  // false.
  ASSERT_FALSE(drv.PowerUp());
  BBMgr_GBBM2* m = Mgr(drv);
  struct Want {
    u32 upcb1, upcb2, lpcb;
    std::vector<std::pair<u32, u32>> redirect;
  };
  // The first two good RBA blocks become the UPCB blocks and the last good one the LPCB block. Bad
  // unlocked blocks are then replaced upwards behind the UPCBs (20 to 46, 30 to 47), bad locked
  // blocks downwards from below the LPCB (5 to 62, 9 to 61). On DUT 3 the bad blocks 44, 45 and 63
  // push the special blocks to 46, 47 and 62, so block 12 gets 48. A bad block inside the RBA is
  // listed as redirected to itself, because it needs no replacement.
  const Want want[4] = {
      {44, 45, 63, {{5, 62}, {9, 61}}},
      {44, 45, 63, {{20, 46}, {30, 47}}},
      {44, 45, 63, {{50, 50}}},
      {46, 47, 62, {{12, 48}, {44, 44}, {45, 45}, {63, 63}}},
  };
  for (u32 d = 0; d < 4; ++d) {
    SCOPED_TRACE(d);
    EXPECT_EQ(m->m_first_UPCB_blk[d], want[d].upcb1);
    EXPECT_EQ(m->m_second_UPCB_blk[d], want[d].upcb2);
    EXPECT_EQ(m->m_first_LPCB_blk[d], want[d].lpcb);
    // Must be an ASSERT: the loop below indexes the table by the expected count and would
    // otherwise look at entries the scan did not fill.
    ASSERT_EQ(m->m_bad_blk_cnt[d], want[d].redirect.size());
    for (size_t i = 0; i < want[d].redirect.size(); ++i) {
      EXPECT_EQ(m->m_bad_blk_table[d][i].dwBadBlk, want[d].redirect[i].first);
      EXPECT_EQ(m->m_bad_blk_table[d][i].dwReDirectBlk, want[d].redirect[i].second);
    }
    // The block numbers directly behind the image are the handles of the special blocks: 44 is the
    // first UPCB, 45 the second and 46 the LPCB, whatever physical block each DUT uses for them.
    EXPECT_EQ(Translate(drv, 44)[d], want[d].upcb1);
    EXPECT_EQ(Translate(drv, 45)[d], want[d].upcb2);
    EXPECT_EQ(Translate(drv, 46)[d], want[d].lpcb);
  }
  // Element d of the result belongs to DUT d. Only the DUT on which the block is bad is
  // redirected, so one logical block can sit at different physical addresses within the same
  // programming step.
  EXPECT_EQ(Translate(drv, 5), (std::array<u32, 4>{62, 5, 5, 5}));
  EXPECT_EQ(Translate(drv, 20), (std::array<u32, 4>{20, 46, 20, 20}));
  EXPECT_EQ(Translate(drv, 12), (std::array<u32, 4>{12, 12, 12, 48}));
  // 44 image blocks and 3 special blocks make 46 the last valid number.
  EXPECT_EQ(Raised([&] { Translate(drv, 47); }).Code(), 40u);
}

// Whatever the bad blocks, every DUT's blocks of the job are distinct good blocks, the image
// blocks carry their own data and every replacement lies in the RBA.
TEST(GBBM2, BlocksNeverCoincide) {
  struct Case {
    const char* what;
    Areas areas;
    std::vector<std::vector<u32>> bad;  // per DUT
  };
  // Five of these blocks lie in the RBA, which leaves 20 - 5 = 15 good ones. The 8 locked and 4
  // unlocked bad blocks need 12 of them and the special blocks 3, so the replacements growing up
  // from below and down from above meet without a gap. An error of one in either direction shows
  // up as a block used twice.
  std::vector<u32> full;  // 17 bad blocks: every RBA block is used
  for (u32 b = 1; b <= 8; ++b) full.push_back(b);
  for (u32 b : {12u, 13u, 14u, 15u, 44u, 47u, 60u, 61u, 63u}) full.push_back(b);
  const std::vector<Case> cases = {
      {"every area",
       {},
       {{5, 9, 20, 30}, {44, 45, 46, 62, 63}, {10, 11, 43, 50, 55}, full}},
      {"bad blocks below the UBA start",
       {44, 20, 4, 20},
       {{1, 2, 3, 4, 5, 25}, {19, 20, 43}, {2, 44, 63}, {3, 21, 22, 23, 45, 46, 47}}},
      {"no locked area", {44, 20, 0, 0}, {{5, 6, 7}, {1, 44}, {}, {43, 62, 63}}},
      {"no unlocked area", {44, 20, 0, 43}, {{5, 6, 7}, {42, 44}, {}, {1, 2, 43, 45}}},
      {"an RBA of three blocks", {61, 3, 0, 10}, {{}, {}, {}, {}}},
      {"UBA start behind the unlocked start of blocks", {44, 20, 6, 6}, {{6, 7}, {5, 6}, {}, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SchemeDriver drv(kGBBM2, Geo(64));
    SetAreas(drv.host(), c.areas);
    for (u32 d = 0; d < 4; ++d) drv.SetBadBlocks(d, c.bad[d]);
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    // No DUT may be rejected here. A rejected DUT is left out of programming, and the checks below
    // would have no data to compare.
    EXPECT_TRUE(drv.host().FailReports().empty());
    drv.Program();
    EXPECT_TRUE(drv.Problems().empty()) << drv.Problems().front();
    const u32 l = Mgr(drv)->m_logical_blocks;
    for (u32 d = 0; d < 4; ++d) {
      SCOPED_TRACE(d);
      std::set<u32> used;
      // Runs over the image blocks and the three special block numbers behind them, since all of
      // them must land on different physical blocks.
      for (u32 b = 0; b < l + 3; ++b) {
        const u32 p = drv.Phys(b)[d];
        EXPECT_TRUE(used.insert(p).second) << "block " << p << " twice";
        EXPECT_LT(p, 64u);
        EXPECT_EQ(std::count(c.bad[d].begin(), c.bad[d].end(), p), 0) << "bad block " << p;
        // The bad block lists hold physical numbers while b is logical, and the image starts at
        // the UBA start. With a UBA start of 4, logical block 0 is physical block 4, so bad blocks
        // 1 to 3 replace nothing.
        const bool replaced = std::count(c.bad[d].begin(), c.bad[d].end(), b + c.areas.uba_start) != 0;
        if (b >= l || replaced) {
          EXPECT_GE(p, c.areas.rba_start);
        }
        if (b < l) {
          EXPECT_EQ(drv.LogicalAt(d, p), b) << "logical " << b;
        }
      }
    }
  }
}

// DUT 0 with bad blocks 5, 9 (locked), 20 (unlocked) and 50 (RBA); DUT 1 without bad blocks.
TEST(GBBM2, SpecialPagesOnSmallPages) {
  SchemeDriver drv(kGBBM2, Geo(64));
  SetAreas(drv.host(), {});
  drv.SetBadBlocks(0, {5, 9, 20, 50});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  drv.Program();
  EXPECT_TRUE(drv.Problems().empty());

  const std::vector<u8> ff(528, 0xFF);
  // The number behind the name is a block: 45, the second UPCB, in the ULOCKPCH page, but 63, the
  // LPCB block itself, in the LOCKPCHD page. The last argument is the page number for the spare,
  // the block times 8 pages.
  const std::vector<u8> upcb = SmallPage(PcbMain("ULOCKPCH", 45), true, 44 * 8);
  const std::vector<u8> lpcb = SmallPage(PcbMain("LOCKPCHD", 63), true, 63 * 8);
  // A map entry pairs the bad block with the position of its replacement inside the RBA, not with
  // the physical block. Block 20 goes to 46, and 46 - 44 = 2. Blocks 5 and 9 go to 62 and 61,
  // giving 18 and 17. Bad block 50 lies in the RBA and appears in neither map.
  const std::vector<u8> umap0 = SmallPage(MapMain({{20, 2}}), true, 44 * 8 + 2);
  const std::vector<u8> lmap0 = SmallPage(MapMain({{5, 18}, {9, 17}}), false, 0);
  const std::vector<u8> umap1 = SmallPage(MapMain({}), true, 44 * 8 + 2);
  const std::vector<u8> lmap1 = SmallPage(MapMain({}), false, 0);

  // The worked bytes.
  EXPECT_EQ(Slice(upcb, 0, 20), Bytes({0x55, 0x4C, 0x4F, 0x43, 0x4B, 0x50, 0x43, 0x48, 0x01, 0x00,
                                       0x2D, 0x00, 0, 0, 0, 0, 0, 0, 0, 0}));
  // The page number is stored low byte first: 44 * 8 = 352 = 0x160 gives 60 01 00, and 63 * 8 =
  // 504 = 0x1F8 gives F8 01 00 in the next check.
  EXPECT_EQ(Slice(*drv.Page(0, 44, 0), 512, 6), Bytes({0x60, 0x01, 0x00, 0xFE, 0xFF, 0xFF}));
  EXPECT_EQ(Slice(*drv.Page(0, 63, 0), 512, 6), Bytes({0xF8, 0x01, 0x00, 0xFE, 0xFF, 0xFF}));
  EXPECT_EQ(Slice(*drv.Page(0, 44, 4), 0, 8), Bytes({0xFE, 0xFC, 0x01, 0x00, 0x14, 0x00, 0x02, 0x00}));
  EXPECT_EQ(Slice(*drv.Page(0, 63, 4), 0, 12),
            Bytes({0xFE, 0xFC, 0x01, 0x00, 0x05, 0x00, 0x12, 0x00, 0x09, 0x00, 0x11, 0x00}));
  EXPECT_EQ(Slice(*drv.Page(0, 63, 4), 512, 3), Bytes({0xFE, 0xFF, 0xFF}));  // kind 4: no number
  // A DUT without bad blocks still gets a map page: the four head bytes are written and the
  // entries stay 0xFF.
  EXPECT_TRUE(AllOf(lmap1, 4, 512, 0xFF));

  for (u32 d = 0; d < 2; ++d) {
    SCOPED_TRACE(d);
    const std::vector<u8>& umap = d == 0 ? umap0 : umap1;
    const std::vector<u8>& lmap = d == 0 ? lmap0 : lmap1;
    for (u32 p = 0; p < 8; ++p) {
      SCOPED_TRACE(p);
      ASSERT_NE(drv.Page(d, 44, p), nullptr);
      // Pages 0-1 hold copies of the PCB page and pages 4-7 copies of the map, each copy with the
      // same number in its spare. The second UPCB block is programmed with 0xFF throughout,
      // although the first one names it.
      EXPECT_EQ(*drv.Page(d, 44, p), p < 2 ? upcb : p < 4 ? ff : umap);
      EXPECT_EQ(*drv.Page(d, 45, p), ff);
      // Unlike the UPCB block, the LPCB block keeps image data in pages 2 and 3. It comes from
      // image block 46, the block with the same logical number.
      EXPECT_EQ(*drv.Page(d, 63, p), p < 2 ? lpcb : p < 4 ? drv.ImagePage(46, p) : lmap);
    }
  }
}

TEST(GBBM2, SixteenBitSmallPagesHonourTheHostSwap) {
  // The scheme builds its pages so that the device sees one byte order in both settings. If the
  // host swaps, the buffer holds the plain order; if not, the scheme has already exchanged the
  // bytes of each 16-bit word, which turns "ULOCKPCH" into "LUCOPKHC".
  for (bool host_swaps : {false, true}) {
    SCOPED_TRACE(host_swaps);
    SchemeDriver drv(kGBBM2, Geo(64, 512, 16, 16));
    SetAreas(drv.host(), {});
    drv.host().SetHostOption(HOST_OPT_BYTE_SWAP, host_swaps);
    drv.SetBadBlocks(2, {9});
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    drv.Program();
    const std::vector<u8>& pcb = *drv.Page(2, 44, 0);
    // Sizes are in bytes here while the geometry counts words: (512 + 16) * 2 = 1056, so the spare
    // starts at byte 1024.
    ASSERT_EQ(pcb.size(), 1056u);
    const std::vector<u8> head =
        host_swaps ? Bytes({'U', 'L', 'O', 'C', 'K', 'P', 'C', 'H', 1, 0, 0x2D, 0})
                   : Bytes({'L', 'U', 'C', 'O', 'P', 'K', 'H', 'C', 0, 1, 0, 0x2D});
    EXPECT_EQ(Slice(pcb, 0, 12), head);
    EXPECT_TRUE(AllOf(pcb, 20, 1024, 0xFF));
    EXPECT_TRUE(AllOf(pcb, 1024, 1056, 0xFF));  // this scheme's x16 spare: no code
    const std::vector<u8>& lmap = *drv.Page(2, 63, 4);
    const std::vector<u8> map_head =
        host_swaps ? Bytes({0xFE, 0xFC, 0x01, 0x00, 0x09, 0x00, 0x12, 0x00})
                   : Bytes({0xFC, 0xFE, 0x00, 0x01, 0x00, 0x09, 0x00, 0x12});
    EXPECT_EQ(Slice(lmap, 0, 8), map_head);
    EXPECT_EQ(*drv.Page(2, 63, 2), drv.ImagePage(46, 2));  // image pages pass unchanged
  }
}

// 1024 main words on a 16-bit bus: pages composed of four sections with four spare slots.
TEST(GBBM2, ComposedLargePages) {
  for (bool host_swaps : {false, true}) {
    SCOPED_TRACE(host_swaps);
    SchemeDriver drv(kGBBM2, Geo(64, 1024, 32, 16, 4));
    SetAreas(drv.host(), {});
    drv.host().SetHostOption(HOST_OPT_BYTE_SWAP, host_swaps);
    drv.SetBadBlocks(1, {5, 20});
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    drv.Program();
    EXPECT_TRUE(drv.Problems().empty());

    // The finished pages as the scheme built them.
    auto finish = [&](std::vector<u8> main) {
      main.resize(2048, 0xFF);
      const std::vector<u8> spare = Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF});
      main.insert(main.end(), spare.begin(), spare.end());
      main.resize(2112, 0xFF);
      return host_swaps ? main : gbbmtest::Swapped(main);
    };
    const std::vector<u8> upcb = finish(PcbMain("ULOCKPCH", 45));
    const std::vector<u8> lpcb = finish(PcbMain("LOCKPCHD", 63));
    const std::vector<u8> umap = finish(MapMain({{20, 2}}));
    const std::vector<u8> lmap = finish(MapMain({{5, 18}}));
    auto section = [](const std::vector<u8>& p) { return Slice(p, 0, 512); };
    auto slot = [](const std::vector<u8>& p) { return Slice(p, 2048, 16); };
    // Lays 512-byte sections and 16-byte spare slots over a base page. An empty or absent entry
    // leaves the base visible, which is how the expected pages keep image data or 0xFF in the
    // parts the scheme does not replace.
    auto compose = [](std::vector<u8> base, const std::vector<std::vector<u8>>& sections,
                      const std::vector<std::vector<u8>>& slots) {
      for (size_t s = 0; s < sections.size(); ++s)
        if (!sections[s].empty()) std::copy(sections[s].begin(), sections[s].end(), base.begin() + 512 * s);
      for (size_t s = 0; s < slots.size(); ++s)
        if (!slots[s].empty()) std::copy(slots[s].begin(), slots[s].end(), base.begin() + 2048 + 16 * s);
      return base;
    };
    const std::vector<u8> ff(2112, 0xFF);
    // The map fills sections 0 and 1 in full, while sections 2 and 3 repeat only its first four
    // bytes and are otherwise 0xFF. All four spare slots are written, in contrast to the PCB
    // pages, which use two.
    auto map_page = [&](const std::vector<u8>& map) {
      std::vector<u8> tail(512, 0xFF);
      std::copy(map.begin(), map.begin() + 4, tail.begin());
      return compose(ff, {section(map), section(map), tail, tail}, {slot(map), slot(map), slot(map), slot(map)});
    };
    EXPECT_EQ(Slice(slot(upcb), 0, 8), host_swaps
                                           ? Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF})
                                           : Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF}));

    const u32 d = 1;
    const u32 lpcb_blk = 63, upcb_blk = 44;
    EXPECT_EQ(*drv.Page(d, upcb_blk, 0), compose(ff, {section(upcb), section(upcb)}, {slot(upcb), slot(upcb)}));
    EXPECT_EQ(*drv.Page(d, upcb_blk, 1), map_page(umap));
    // The PCB page is laid over the image page here but over 0xFF in the UPCB block. Only page 0
    // of the LPCB block keeps image data in this geometry: page 1 is the map on a 0xFF base, and
    // the remaining pages are blank.
    EXPECT_EQ(*drv.Page(d, lpcb_blk, 0),
              compose(drv.ImagePage(46, 0), {section(lpcb), section(lpcb)}, {slot(lpcb), slot(lpcb)}));
    EXPECT_EQ(*drv.Page(d, lpcb_blk, 1), map_page(lmap));
    for (u32 p = 0; p < 4; ++p) {
      if (p >= 2) {
        EXPECT_EQ(*drv.Page(d, upcb_blk, p), ff);
        EXPECT_EQ(*drv.Page(d, lpcb_blk, p), ff);
      }
      EXPECT_EQ(*drv.Page(d, 45, p), ff);
    }
    // The image's own bytes of sections 2-3 and slots 2-3 reach the device unchanged.
    EXPECT_EQ(Slice(*drv.Page(d, lpcb_blk, 0), 1024, 1024), Slice(drv.ImagePage(46, 0), 1024, 1024));
  }
}

// Page geometries the special blocks do not support, including this build's device (2048 main
// words on x8: the pages are built at the scan, handing them out is refused).
TEST(GBBM2, UnsupportedGeometries) {
  struct Case {
    const char* what;
    schemetest::Geometry g;
    Areas areas;
    bool scan_fails;   // the refusal comes from building the pages at the scan
    const char* text;
    const char* trace;
  };
  // 30 image blocks are enough for the set-up check, because they cover the UBA start of 0 plus
  // the 24 RBA blocks. The case therefore gets past set-up and fails on the page geometry.
  schemetest::Geometry device = Geo(1024, 2048, 64, 8, 64);
  device.img_blocks = 30;
  const std::vector<Case> cases = {
      {"this build's device", device, {1000, 24, 0, 3}, false, "Under development.", nullptr},
      {"1024 main words on x8", Geo(64, 1024, 32, 8, 2), {}, false, "Under development.", nullptr},
      {"1024 main words on x16 with a short spare", Geo(64, 1024, 16, 16, 2), {}, false,
       "Under development.", nullptr},
      {"256 main words", Geo(64, 256, 8, 16, 2), {}, true, "Under development.", nullptr},
      {"128 main words", Geo(64, 128, 4, 8, 2), {}, true, "Not defined spare area.",
       "m_page_size = 128\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SchemeDriver drv(kGBBM2, c.g);
    SetAreas(drv.host(), c.areas);
    drv.SetUp();
    const u32 l = Mgr(drv)->m_logical_blocks;
    platform::DebugTake();
    HostError e(0, 0, "", "", false);
    if (c.scan_fails) {
      e = Raised([&] { drv.PowerUp(); });
    } else {
      ASSERT_FALSE(drv.PowerUp());
      e = Raised([&] { drv.Program(); });
      // The refusal comes when the first special block is requested, after the image blocks have
      // been programmed. An unsupported geometry of this kind therefore leaves the image on the
      // device without special pages.
      for (u32 b = 0; b < l; ++b) EXPECT_TRUE(drv.Programmed(b)) << b;  // the image went out
    }
    EXPECT_EQ(e.Code(), 552u);
    EXPECT_EQ(e.File(), kFile);
    EXPECT_EQ(e.Text(), c.text);
    if (c.trace != nullptr) {
      EXPECT_NE(platform::DebugPeek().find(c.trace), std::string::npos);
    }

    // PageDataGet of a special block gives the same answer (the built pages or not).
    ImagePageInfo w{};
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    u8* data[4] = {};
    // l + 1 is the second UPCB block. It is refused with the same code and text as the run above,
    // even though in the scan_fails cases the scan ended with an exception before this call.
    const HostError again = Raised([&] { drv.mgr()->PageDataGet(l + 1, 0, mode, data, w); });
    EXPECT_EQ(again.Code(), 552u);
    EXPECT_EQ(again.Text(), c.text);
  }
}

TEST(GBBM2, SetUpChecksInOrder) {
  struct Case {
    const char* what;
    Areas areas;
    u32 img_blocks;
    const char* text;
  };
  // Several rows break more than one rule, and the expected text names the check that must win. In
  // the second row the image is too long and the RBA ends at 60 instead of 64, yet the image is
  // reported. In the wrapping row 0xFFFFFFF0 + 0x50 is 64 in 32 bits, exactly the device size, so
  // a 32-bit sum would let it through. The limits are tight: 23 image blocks fail against 4 + 20 =
  // 24, and an unlocked start of 44 fails where 43 is accepted in BlocksNeverCoincide.
  const std::vector<Case> cases = {
      {"image beyond the device", {}, 65, "Image blks exceed device blks"},
      {"image beyond the device and RBA not at the end", {40, 20, 0, 10}, 65,
       "Image blks exceed device blks"},
      {"UBA at the device end", {44, 20, 64, 10}, 64, "UBA area exceeds device size."},
      {"RBA beyond the device", {50, 20, 0, 10}, 64, "RBA area exceeds device size."},
      {"RBA wrapping past 2^32", {0xFFFFFFF0u, 0x50, 0, 10}, 64, "RBA area exceeds device size."},
      {"RBA not at the end", {40, 20, 0, 10}, 64, "RBA area is not at the end of the device"},
      {"UBA at the RBA start", {44, 20, 44, 50}, 64, "UBA start block is in RBA area."},
      {"UBA inside the RBA", {44, 20, 50, 10}, 64, "UBA start block is in RBA area."},
      {"unlocked start below the UBA", {44, 20, 4, 3}, 64,
       "Start of second partition is below UBA start"},
      {"unlocked start in the RBA", {44, 20, 0, 44}, 64,
       "Start of second partition overlaps with RBA area"},
      {"image shorter than UBA start and RBA", {44, 20, 4, 10}, 23,
       "Image blks do not cover UBA start and RBA area"},
      {"RBA of two blocks", {62, 2, 0, 10}, 64, "RBA area holds fewer than 3 blocks."},
      {"RBA of no block", {64, 0, 0, 10}, 64, "RBA area holds fewer than 3 blocks."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    schemetest::Geometry g = Geo(64);
    g.img_blocks = c.img_blocks;
    SchemeDriver drv(kGBBM2, g);
    SetAreas(drv.host(), c.areas);
    const HostError e = Raised([&] { drv.SetUp(); });
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.File(), kFile);
    EXPECT_EQ(e.Text(), c.text);
    // All checks have to run before the special blocks are selected, so that a refused set-up
    // leaves the host's block selection untouched.
    EXPECT_TRUE(drv.host().FlagSets().empty());  // nothing selected
    EXPECT_EQ(drv.host().Commits(), 0);
  }
  // The shortest RBA: the three special blocks and no room for a bad block.
  SchemeDriver drv(kGBBM2, Geo(64));
  SetAreas(drv.host(), {61, 3, 0, 10});
  drv.SetUp();
  EXPECT_EQ(drv.mgr()->m_blk_bad_max, 0u);
  ASSERT_FALSE(drv.PowerUp());
  drv.Program();
  // With 61 image blocks, number 61 is the first UPCB and 63 the LPCB. They take the first and
  // last block of the RBA, leaving 62 for the second UPCB.
  EXPECT_EQ(drv.Phys(61), (std::array<u32, 4>{61, 61, 61, 61}));
  EXPECT_EQ(drv.Phys(63), (std::array<u32, 4>{63, 63, 63, 63}));
}

TEST(GBBM2, EveryParameterIsRequired) {
  const char* names[] = {"Unlocked area: Start block", "RBA area: Number of blocks",
                         "RBA area: Start block",      "UBA area: Start block",
                         "OS: Start block",            "OS: Number of blocks"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    SchemeDriver drv(kGBBM2, Geo(64));
    SetAreas(drv.host(), {});
    drv.host().ClearParameter(name);
    const HostError e = Raised([&] { drv.SetUp(); });
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.File(), kFile);
    EXPECT_EQ(e.Text(), std::string("Missing parameter: ") + name);
  }
  // The parameters are read before the areas are checked.
  SchemeDriver drv(kGBBM2, Geo(64));
  // This RBA ends at 60 on a 64-block device and would be refused on its own, so the error text
  // shows which of the two problems is found first.
  SetAreas(drv.host(), {40, 20, 0, 10});
  drv.host().ClearParameter("OS: Number of blocks");
  EXPECT_EQ(Raised([&] { drv.SetUp(); }).Text(), "Missing parameter: OS: Number of blocks");
}

TEST(GBBM2, DutsThatCannotTakeTheImage) {
  // RBA of 20 blocks: 17 bad blocks fit, the 18th fails the DUT; the others go on.
  {
    SchemeDriver drv(kGBBM2, Geo(64));
    SetAreas(drv.host(), {});
    std::vector<u32> seventeen, eighteen;
    for (u32 b = 1; b <= 17; ++b) seventeen.push_back(b);
    eighteen = seventeen;
    eighteen.push_back(30);
    drv.SetBadBlocks(0, seventeen);
    drv.SetBadBlocks(1, eighteen);
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    ASSERT_EQ(drv.host().FailReports().size(), 1u);
    // Bit d of the mask stands for DUT d, so 2 is DUT 1 alone.
    EXPECT_EQ(drv.host().FailReports()[0].dut_mask, 2u);
    EXPECT_EQ(drv.host().FailReports()[0].op, AlgorithmTypes::READ);
    EXPECT_TRUE(Logged(drv, "To many bad blocks on Skt3, need:19 blocks"));
    drv.Program();
    EXPECT_TRUE(drv.Problems().empty());
    EXPECT_EQ(drv.Pages(1).size(), 0u);
    // Block 17 is the last of the eight bad unlocked blocks 10 to 17, which take 46 to 53, while
    // the locked blocks 1 to 9 take 62 down to 54. The replacement must hold the data of logical
    // block 17.
    EXPECT_EQ(drv.LogicalAt(0, drv.Phys(17)[0]), 17u);
  }
  // More than 127 listed bad blocks: the map cannot hold them.
  for (int answer : {1, 0}) {
    SCOPED_TRACE(answer);
    SchemeDriver drv(kGBBM2, Geo(256, 512, 16, 8, 2));
    SetAreas(drv.host(), {100, 156, 0, 10});
    drv.host().SetFailReportAnswer(answer);
    std::vector<u32> bad;
    for (u32 b = 20; b < 147; ++b) bad.push_back(b);  // 127
    drv.SetBadBlocks(1, bad);
    bad.push_back(147);  // 128
    drv.SetBadBlocks(0, bad);
    drv.SetUp();
    EXPECT_EQ(drv.mgr()->m_blk_bad_max, 153u);
    // The host's answer to the fail report decides how the scan ends: with 1 the job goes on
    // without the failed DUT, with 0 PowerUp returns true and there is nothing to program.
    EXPECT_EQ(drv.PowerUp(), answer == 0);
    ASSERT_EQ(drv.host().FailReports().size(), 1u);
    EXPECT_EQ(drv.host().FailReports()[0].dut_mask, 1u);
    EXPECT_TRUE(Logged(drv, "Map table is too small for 128 blocks on DUT1 \n"));
    if (answer == 0) continue;
    drv.Program();
    EXPECT_TRUE(drv.Problems().empty());
    EXPECT_EQ(drv.Pages(0).size(), 0u);
    // DUT 1's unlocked map holds its 80 unlocked-area blocks, none of its RBA blocks.
    const u8* umap = Mgr(drv)->m_pUBMPPage[1];
    EXPECT_EQ(umap[4], 20);
    // Entry i starts at byte 4 + 4 * i, and the low byte of its bad block comes first. Entry 79 is
    // block 20 + 79 = 99, the last one before the RBA, and entry 80 is still blank.
    EXPECT_EQ(umap[4 + 4 * 79], 99);
    EXPECT_EQ(umap[4 + 4 * 80], 0xFF);
  }
}

// The list longer than the RBA allows, when the replacements are computed on their own.
TEST(GBBM2, ReserveTooSmallForTheList) {
  SchemeDriver drv(kGBBM2, Geo(64));
  SetAreas(drv.host(), {});
  drv.SetBadBlocks(2, {5, 9, 20});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  BBMgr_GBBM2* m = Mgr(drv);
  // Lowered by hand after a clean scan. During PowerUp a list that is too long is already rejected
  // by the scan, so CalculateReplacementBlks would not meet this case by itself.
  m->m_blk_bad_max = 2;
  drv.host().ClearFailReports();
  EXPECT_FALSE(m->CalculateReplacementBlks());
  EXPECT_TRUE(Logged(drv, "Reserved block array too small, need:3 blocks on DUT3 \n"));
  ASSERT_EQ(drv.host().FailReports().size(), 1u);
  EXPECT_EQ(drv.host().FailReports()[0].dut_mask, 4u);
  // No block of that DUT is named a special block.
  EXPECT_EQ(Translate(drv, 44)[2], 0xFFFFFFFFu);
  EXPECT_EQ(Translate(drv, 46)[2], 0xFFFFFFFFu);
  EXPECT_EQ(Translate(drv, 44)[1], 44u);
  drv.host().SetFailReportAnswer(0);
  // The return value follows the same rule as PowerUp: true asks for the job to stop, and false
  // goes on with the DUTs that are left.
  EXPECT_TRUE(m->CalculateReplacementBlks());
}

TEST(GBBM2, ReadCoversTheImageBlocksOnly) {
  SchemeDriver drv(kGBBM2, Geo(64));
  SetAreas(drv.host(), {});
  drv.SetBadBlocks(0, {5, 20, 45});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  drv.Program();
  const std::vector<u8> read = drv.Read(0);
  const size_t block = drv.geometry().BlockBytes();
  // Blocks 5 and 20 are bad on this DUT, so the match also shows that reading follows the
  // replacements. Everything behind the 44 image blocks stays zero, because the special blocks are
  // not read back.
  EXPECT_TRUE(std::equal(read.begin(), read.begin() + 44 * block, drv.Image().begin()));
  EXPECT_TRUE(AllOf(read, 44 * block, read.size(), 0x00));
}

TEST(GBBM2, RangeChecks) {
  SchemeDriver drv(kGBBM2, Geo(64));
  SetAreas(drv.host(), {});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  ImagePageInfo w{};
  BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
  u8* data[4] = {};
  // Each pair is one past a limit: block 47 behind the last special block, and page 8 of an 8-page
  // block, once for a special block and once for an image block.
  for (auto [block, page] : {std::pair<u32, u32>{47, 0}, {44, 8}, {0, 8}}) {
    const HostError e = Raised([&] { drv.mgr()->PageDataGet(block, page, mode, data, w); });
    EXPECT_EQ(e.Code(), 40u);
    EXPECT_EQ(e.File(), kFile);
    EXPECT_FALSE(e.HasText());
  }
  const HostError e = Raised([&] { Translate(drv, 47); });
  EXPECT_EQ(e.File(), kFile);
  EXPECT_FALSE(e.HasText());
}

// A new device set gets its own special blocks and maps; nothing of the previous one stays.
TEST(GBBM2, EveryScanRebuildsThePages) {
  SchemeDriver drv(kGBBM2, Geo(64));
  SetAreas(drv.host(), {});
  drv.SetBadBlocks(0, {5, 44});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  BBMgr_GBBM2* m = Mgr(drv);
  EXPECT_EQ(m->m_first_UPCB_blk[0], 45u);
  EXPECT_EQ(m->m_pLBMPPage[0][4], 5);
  drv.SetBadBlocks(0, {20});
  ASSERT_FALSE(drv.PowerUp());
  EXPECT_EQ(m->m_first_UPCB_blk[0], 44u);
  // Entry 0 held block 5 after the first scan. It must be blank again, or the new device would be
  // given a replacement entry for a block that is good.
  EXPECT_EQ(m->m_pLBMPPage[0][4], 0xFF);
  EXPECT_EQ(m->m_pUBMPPage[0][4], 20);
  // Byte 10 is the low byte of the second UPCB number, behind the 8-letter name and two further
  // bytes. The first scan had 46 here, because bad block 44 moved both UPCBs up by one.
  EXPECT_EQ(m->m_pUPCBPage[0][10], 45);
  platform::DebugTake();
  drv.Destroy();
  EXPECT_NE(platform::DebugTake().find("BBMgr_GBBM2: dtor\n"), std::string::npos);
}

TEST(GBBM2, RefusedPageBuffer) {
  SchemeDriver drv(kGBBM2, Geo(64));
  SetAreas(drv.host(), {});
  // The number counts allocation calls during set-up and is chosen to hit the page buffers. If an
  // earlier allocation is added or removed, it has to be adjusted, or the failure lands on another
  // buffer with a different error.
  drv.host().FailMemAllocCall(7);
  const HostError e = Raised([&] { drv.SetUp(); });
  EXPECT_EQ(e.Code(), 545u);
  EXPECT_EQ(e.File(), kFile);
  EXPECT_EQ(e.Text(), "Cannot allocate the GBBM page buffers");
}

}  // namespace
