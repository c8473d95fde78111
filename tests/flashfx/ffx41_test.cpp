// "Datalight FlashFX Pro 4.1" (0xD2) and "FlashFX Pro 4.1 with OMAP" (0xD4): the spare bytes they
// add to the FlashFX Pro 3.0 BMP pages, their parameters and messages.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "schemes/reserve_fs/BBMgr_Datalight_v41.h"
#include "schemes/reserve_fs/BBMgr_Datalight_v41_OMAP.h"
#include "schemes/reserve_fs/FlashFXBMP.h"
#include "tests/flashfx/FlashFXSupport.h"

namespace {

using schemetest::Geometry;
using schemetest::SchemeDriver;

// Chosen so that the sockets' maps differ: a bad top block, an RBA block below the map, a clean
// device and bad blocks that split the top of the RBA. A page handed to the wrong DUT would
// therefore show.
const std::array<std::vector<u32>, 4> kBad = {{{5, 1023}, {2, 1010}, {}, {7, 1020, 1022}}};

// One scheme set up and powered up with kBad and the given parameters.
class Scheme {
 public:
  Scheme(u32 id, const Geometry& g, const std::map<std::string, u32>& values = {}) : drv_(id, g) {
    drv_.SetImage(std::vector<u8>(static_cast<size_t>(g.BlockBytes()), 0xFF));
    // Parameters are in place before set-up and power-up, so both see them. Names left out of the
    // map keep the scheme's own defaults, which some cases rely on.
    for (const auto& [name, v] : values) drv_.host().SetValue(name.c_str(), v);
    for (u32 d = 0; d < 4; ++d) drv_.SetBadBlocks(d, kBad[d]);
    drv_.SetUp();
    EXPECT_FALSE(drv_.PowerUp());
  }
  BBMgrDatalight_v3& m() { return *dynamic_cast<BBMgrDatalight_v3*>(drv_.mgr()); }
  sim::Host& host() { return drv_.host(); }
  // The four page-0 buffers of map copy c.
  std::array<u8*, 4> Page0(u32 c) {
    // The pointers are returned without copying, so a write through them changes the page the
    // manager holds. The header test uses this to check that the codes are worked out anew.
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    u8* data[4] = {};
    ImagePageInfo w{};
    m().PageDataGet(m().m_DataBlocks + c, 0, mode, data, w);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
    return {data[0], data[1], data[2], data[3]};
  }

 private:
  SchemeDriver drv_;
};

// Main sectors 1 .. 3 of a page get a pattern (a caller may change the pages it is handed).
void Scribble(u8* page, u32 main) {
  // Sector 0, with the header and the first map entries, stays as it was. The pattern wraps at a
  // byte: offset 512 gives 18955, stored as 11, and offset 513 gives 48.
  for (u32 i = 512; i < main; ++i) page[i] = static_cast<u8>(i * 37 + 11);
}

// The FlashFX Pro 3.0 page with the status byte (bus byte status_at of the spare) and the ECC
// copies (logical spare offsets, sectors 0 .. sectors - 1) added.
std::vector<u8> WithSpare(std::vector<u8> page, const Geometry& g, int status_at,
                          const std::vector<u32>& offsets, u32 sectors) {
  const u32 main = g.MainBytes();
  const u32 spare = g.PageBytes() - main;
  const bool x16 = g.data_width == 16;
  // The status position counts bytes as the bus carries them, so it is written before the page is
  // turned to logical order; the ECC offsets count logical bytes and are applied after. A negative
  // position means no status byte.
  if (status_at >= 0) page[main + static_cast<u32>(status_at)] = 0x0F;
  std::vector<u8> l = ffxtest::Logical(page.data(), g.PageBytes(), x16);
  for (u32 s = 0; s < sectors; ++s) {
    u8 code[3];
    FlashFXBMP::DclEcc3(&l[512 * s], code);
    // A code that would run past the spare is dropped whole. With a copy at 61 and 64 spare bytes,
    // sector 0 ends exactly at 64 and is kept, while sector 1 would need bytes 64 to 66.
    for (u32 o : offsets)
      if (o + 3 * s + 3 <= spare)
        for (u32 j = 0; j < 3; ++j) l[main + o + 3 * s + j] = code[j];
  }
  return ffxtest::Logical(l.data(), g.PageBytes(), x16);
}

// The 3.0 scheme runs with the same geometry and bad blocks and supplies the base page, so the
// comparison covers the whole page and proves that 4.1 changes nothing but the spare bytes named
// in the case.
TEST(FlashFX41, HeaderSpareAsTheJobSetsIt) {
  struct Case {
    const char* what;
    u8 width;
    std::map<std::string, u32> values;
    int status_at;
    std::vector<u32> offsets;
    u32 sectors;
    std::vector<std::string> lines;
  };
  const std::string two = "Two copies of ECC result stored from ";
  const std::string status = "Block Status is stored at #";
  // The gap between the copies limits how many 3-byte codes fit: 12 and 8 are 4 apart and leave
  // room for one sector, 16 and 4 are 12 apart and hold all four. With software ECC the status
  // byte sits just before the second copy, 8 - 1 = 7, so a second copy at 0 leaves no place for
  // it. A first copy at 62 would need bytes up to 64 and falls back to 12. Turning header ECC off
  // still logs the positions but adds no bytes.
  const std::vector<Case> cases = {
      {"defaults", 8, {}, 7, {12, 8}, 1,
       {two + "#12 and #8 of spare area, 0 based.",
        status + "7th byte of spare area, 0 based. will be updated"}},
      {"copies at 16 and 4", 8, {{"ECC1 store from", 16}, {"ECC2 store from", 4}}, 3, {16, 4}, 4,
       {two + "#16 and #4 of spare area, 0 based.",
        status + "3th byte of spare area, 0 based. will be updated"}},
      {"second copy at 0", 8, {{"ECC2 store from", 0}}, -1, {12, 0}, 4,
       {two + "#12 and #0 of spare area, 0 based."}},
      {"hardware ECC", 8, {{"Hardware ECC", 1}}, 3, {}, 0,
       {"HW ECC will be used for the header.",
        status + "3th byte of spare area, 0 based. will be updated"}},
      {"hardware ECC, status at 5", 8, {{"Hardware ECC", 1}, {"Block Status Position", 5}}, 5,
       {}, 0,
       {"HW ECC will be used for the header.",
        status + "5th byte of spare area, 0 based. will be updated"}},
      {"no header ECC", 8, {{"FlashFX: Header ECC", 0}}, -1, {}, 0,
       {two + "#12 and #8 of spare area, 0 based.",
        status + "7th byte of spare area, 0 based. will be updated"}},
      {"first copy out of range", 8, {{"ECC1 store from", 62}, {"ECC2 store from", 61}}, 60,
       {12, 61}, 4,
       {two + "#12 and #61 of spare area, 0 based.",
        status + "60th byte of spare area, 0 based. will be updated"}},
      {"16-bit bus", 16, {}, 7, {12, 8}, 1,
       {two + "#12 and #8 of spare area, 0 based.",
        status + "7th byte of spare area, 0 based. will be updated"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Geometry g = c.width == 16 ? ffxtest::Geo(1024, 1024, 32, 16) : ffxtest::Geo();
    Scheme base(ffxtest::kFFX3, g);
    Scheme run(ffxtest::kFFX41, g, c.values);
    for (const std::string& line : c.lines) EXPECT_TRUE(ffxtest::Logged(run.host(), line)) << line;
    // The status line is posted exactly when the case names it.
    size_t want_status = 0, got_status = 0;
    // rfind with position 0 matches only at the start of the line, and each match adds 1.
    // Comparing the counts catches a status line that is posted twice or without need.
    for (const std::string& line : c.lines) want_status += line.rfind(status, 0) == 0;
    for (const std::string& line : run.host().EventLog()) got_status += line.rfind(status, 0) == 0;
    EXPECT_EQ(got_status, want_status);
    for (u32 copy = 0; copy < 2; ++copy) {
      const std::array<u8*, 4> ffx3 = base.Page0(copy);
      std::array<u8*, 4> ffx41 = run.Page0(copy);
      for (u32 d = 0; d < 4; ++d) {
        ASSERT_NE(ffx41[d], nullptr);
        std::vector<u8> want(ffx3[d], ffx3[d] + g.PageBytes());
        EXPECT_EQ(ffxtest::Slice(ffx41[d], 0, g.PageBytes()),
                  WithSpare(want, g, c.status_at, c.offsets, c.sectors))
            << "DUT " << d << " copy " << copy;
        Scribble(want.data(), g.MainBytes());
        Scribble(ffx41[d], g.MainBytes());
      }
      // The code follows the page as it stands at each call.
      ffx41 = run.Page0(copy);
      for (u32 d = 0; d < 4; ++d) {
        std::vector<u8> want(ffx3[d], ffx3[d] + g.PageBytes());
        Scribble(want.data(), g.MainBytes());
        EXPECT_EQ(ffxtest::Slice(ffx41[d], 0, g.PageBytes()),
                  WithSpare(want, g, c.status_at, c.offsets, c.sectors))
            << "DUT " << d << " copy " << copy << " changed";
      }
    }
  }
}

TEST(FlashFX41, OtherPagesOfTheMapBlocksAreBlank) {
  for (u32 id : {ffxtest::kFFX41, ffxtest::kFFX41Omap}) {
    Scheme run(id, ffxtest::Geo());
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_DUT;
    u8* data[4] = {};
    ImagePageInfo w{};
    // Block 1001 is map copy 1, but only page 0 carries a map. In COMMON mode all four pointers
    // must still be set, each leading to a blank page, so a caller may read any DUT's entry.
    run.m().PageDataGet(1001, 1, mode, data, w);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
    for (u8* p : data) {
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(ffxtest::Slice(p, 0, 2112), std::vector<u8>(2112, 0xFF));
    }
    EXPECT_EQ(ffxtest::Raised([&] { run.m().PageDataGet(1002, 0, mode, data, w); }).Code(), 32u);
  }
}

TEST(FlashFX41Omap, SpareByte3Cleared) {
  for (u8 width : {8, 16}) {
    SCOPED_TRACE(width);
    const Geometry g = width == 16 ? ffxtest::Geo(1024, 1024, 32, 16) : ffxtest::Geo();
    Scheme base(ffxtest::kFFX3, g);
    Scheme run(ffxtest::kFFX41Omap, g);
    EXPECT_TRUE(ffxtest::Logged(run.host(),
                                "OMAP ECC result store from #2 byte of spare area, 0 based.\n"));
    for (u32 copy = 0; copy < 2; ++copy) {
      const std::array<u8*, 4> ffx3 = base.Page0(copy);
      const std::array<u8*, 4> omap = run.Page0(copy);
      for (u32 d = 0; d < 4; ++d) {
        std::vector<u8> want(ffx3[d], ffx3[d] + g.PageBytes());
        // The cleared byte is number 3 in logical order. On a 16-bit bus the bytes of a word are
        // swapped, so it shows up at bus byte 2.
        want[g.MainBytes() + (width == 16 ? 2 : 3)] = 0x00;
        EXPECT_EQ(ffxtest::Slice(omap[d], 0, g.PageBytes()), want) << d;
      }
    }
  }
}

TEST(FlashFX41Omap, Parameters) {
  {
    // 52 is the first value refused and 51 the last one taken. A refused value is not clamped to
    // the limit: the start goes back to the default, 2.
    Scheme run(ffxtest::kFFX41Omap, ffxtest::Geo(), {{"ECC store from", 52}});
    EXPECT_TRUE(ffxtest::Logged(
        run.host(), "WARNNING! The value 52 of [ECC store from] is invalid, max #51 allowed\n"));
    EXPECT_TRUE(ffxtest::Logged(run.host(),
                                "OMAP ECC result store from #2 byte of spare area, 0 based.\n"));
  }
  {
    Scheme run(ffxtest::kFFX41Omap, ffxtest::Geo(), {{"ECC store from", 51}});
    EXPECT_TRUE(ffxtest::Logged(run.host(),
                                "OMAP ECC result store from #51 byte of spare area, 0 based.\n"));
  }
  struct Case {
    std::map<std::string, u32> values;
    std::vector<std::pair<int, int>> answers;  // block, on-chip ECC
  };
  // Blocks below the count answer 0 and those from it on answer 0xF; by default the change comes
  // between 3 and 4. 0xFFFFFFFF acts as a signed -1: block 0 is already past it and only -2 lies
  // below. An unsigned comparison would give 0 for block 0.
  const std::vector<Case> cases = {
      {{}, {{0, 0}, {3, 0}, {4, 0xF}, {1001, 0xF}}},
      {{{"OMAP ECC Block Cnt", 0}}, {{0, 0xF}, {1, 0xF}}},
      {{{"OMAP ECC Block Cnt", 0xFFFFFFFF}}, {{0, 0xF}, {-1, 0xF}, {-2, 0}}},
  };
  for (const Case& c : cases) {
    Scheme run(ffxtest::kFFX41Omap, ffxtest::Geo(), c.values);
    for (const auto& [block, want] : c.answers)
      EXPECT_EQ(run.m().QueryExpOnChipECCState(block), want) << block;
  }
  // Plain 4.1 answers 0 even for block 500, where the OMAP scheme with its default count would
  // give 0xF.
  Scheme ffx41(ffxtest::kFFX41, ffxtest::Geo());
  EXPECT_EQ(ffx41.m().QueryExpOnChipECCState(500), 0);
}

}  // namespace
