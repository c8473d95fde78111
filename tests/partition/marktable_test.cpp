// Special bad-block-mark tables in every form the schemes build.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "schemes/partition/SpecialBBmarkTable.h"
#include "support/SchemeDriver.h"

namespace {

using Form = SpecialBBmarkTable::FORM_E;
using schemetest::SchemeDriver;

constexpr u16 L = SPBBM_LOW_ALL;
constexpr u16 W = SPBBM_WORD_ALL;
constexpr u16 H = SPBBM_HIGH_ALL;
constexpr u16 E = SPBBM_END;

struct Case {
  const char* what;
  Form form;
  u32 main_words;
  u32 spare_words;
  u8 width;
  std::map<std::string, u32> params;
  u32 entries;                  // storage
  std::map<u32, u16> codes;     // every entry not listed is SPBBM_IGNORE
  const char* error = nullptr;  // 553 text instead of a table
  bool halved = true;
  u32 page_sizes = SpecialBBmarkTable::PAGES_TO_8192;
};

schemetest::Geometry GeometryOf(const Case& c) {
  schemetest::Geometry g;
  g.dev_blocks = 8;
  g.img_blocks = 8;
  g.pages_per_block = 1;
  g.main_words = c.main_words;
  g.spare_words = c.spare_words;
  g.data_width = c.width;
  return g;
}

const std::map<std::string, u32> kNoParams;
std::map<std::string, u32> Mark(u32 valid, u32 offset, u32 masks) {
  return {{"Special BB Mark Valid", valid},
          {"Bad Block Marker Offset", offset},
          {"Bad Block Mark Masks", masks}};
}
std::map<std::string, u32> Position(u32 p) { return {{"BB Mark position", p}}; }

void Build(const Case& c) {
  SCOPED_TRACE(c.what);
  SchemeDriver drv(0x1, GeometryOf(c));  // a plain manager hosts the table
  for (const auto& [name, value] : c.params) drv.host().SetValue(name, value);
  drv.SetUp();
  SpecialBBmarkTable::Options o;
  o.form = c.form;
  o.position_halved = c.halved;
  o.page_sizes = c.page_sizes;
  SpecialBBmarkTable table(*drv.mgr(), "BBMgr_Test", o);
  if (c.error != nullptr) {
    try {
      table.SpecialBBmarkTableBuild();
      ADD_FAILURE() << "table built";
    } catch (const HostError& e) {
      EXPECT_EQ(e.Code(), 553u);
      EXPECT_EQ(e.Text(), c.error);
      EXPECT_EQ(e.File(), "BBMgr_Test");
    }
    EXPECT_EQ(table.Table(), nullptr);
    return;
  }
  table.SpecialBBmarkTableBuild();
  const u16* t = table.Table();
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(table.Entries(), c.entries);
  for (u32 i = 0; i < c.entries; ++i) {
    auto it = c.codes.find(i);
    EXPECT_EQ(t[i], it == c.codes.end() ? u16{SPBBM_IGNORE} : it->second) << "entry " << i;
  }
  // Built once per object.
  table.SpecialBBmarkTableBuild();
  EXPECT_EQ(table.Table(), t);
}

TEST(SpecialBBmarkTable, ParameterForms) {
  const Case cases[] = {
      {"64, x8 small page, no parameters",
       Form::FORM_PARAM_64,
       512,
       16,
       8,
       kNoParams,
       64,
       {{0, L}, {5, L}, {63, E}}},
      {"64, x8 large page, offset 2",
       Form::FORM_PARAM_64,
       2048,
       64,
       8,
       Mark(1, 2, 0),
       64,
       {{0, L}, {2, L}, {63, E}}},
      {"spare-sized, x16 2048-byte page, masks 2",
       Form::FORM_PARAM_SPARE,
       1024,
       32,
       16,
       Mark(1, 2, 2),
       64,
       {{0, H}, {2, H}, {63, E}}},
      {"spare-sized, x16 2048-byte page, masks 0",
       Form::FORM_PARAM_SPARE,
       1024,
       32,
       16,
       Mark(1, 2, 0),
       64,
       {{0, W}, {2, W}, {63, E}}},
      {"64, x16 small page, masks 1",
       Form::FORM_PARAM_64,
       256,
       8,
       16,
       Mark(1, 7, 1),
       64,
       {{0, L}, {5, L}, {7, L}, {63, E}}},
      {"masks without a valid mark change nothing",
       Form::FORM_PARAM_64,
       1024,
       32,
       16,
       Mark(0, 7, 2),
       64,
       {{0, W}, {63, E}}},
      {"spare-sized, x8 2048 + 64",
       Form::FORM_PARAM_SPARE,
       2048,
       64,
       8,
       kNoParams,
       64,
       {{0, L}, {63, E}}},
      {"spare-sized, x8 512 + 16",
       Form::FORM_PARAM_SPARE,
       512,
       16,
       8,
       kNoParams,
       16,
       {{0, L}, {5, L}, {15, E}}},
      {"by page size, 512",
       Form::FORM_PARAM_BY_PAGE,
       512,
       16,
       8,
       kNoParams,
       16,
       {{0, L}, {5, L}, {15, E}}},
      {"by page size, 4096 whatever the spare",
       Form::FORM_PARAM_BY_PAGE,
       4096,
       218,
       8,
       kNoParams,
       224,
       {{0, L}, {223, E}}},
      {"one standard position, x8 small page",
       Form::FORM_PARAM_64_ONE_STD,
       512,
       16,
       8,
       Mark(1, 9, 0),
       64,
       {{5, L}, {9, L}, {63, E}}},
      {"one standard position, x8 large page",
       Form::FORM_PARAM_64_ONE_STD,
       2048,
       64,
       8,
       kNoParams,
       64,
       {{0, L}, {63, E}}},
      {"one standard position, x16 small page",
       Form::FORM_PARAM_64_ONE_STD,
       256,
       8,
       16,
       kNoParams,
       64,
       {{0, W}, {5, W}, {63, E}}},
      {"200 entries ignore the masks",
       Form::FORM_PARAM_200,
       1024,
       32,
       16,
       Mark(1, 3, 2),
       200,
       {{0, W}, {3, W}, {199, E}}},
      {"offset on the last entry before the end code",
       Form::FORM_PARAM_64,
       2048,
       64,
       8,
       Mark(1, 62, 0),
       64,
       {{0, L}, {62, L}, {63, E}}},
  };
  for (const Case& c : cases) Build(c);
}

TEST(SpecialBBmarkTable, PositionForm) {
  const Case cases[] = {
      {"x8 small page, no position",
       Form::FORM_POSITION,
       512,
       16,
       8,
       kNoParams,
       64,
       {{5, L}, {63, E}}},
      {"x8 small page, position 0",
       Form::FORM_POSITION,
       512,
       16,
       8,
       Position(0),
       64,
       {{0, L}, {5, L}, {63, E}}},
      {"x16, position 10 in bytes",
       Form::FORM_POSITION,
       1024,
       32,
       16,
       Position(10),
       64,
       {{0, W}, {5, W}, {63, E}}},
      {"x16, position as entry",
       Form::FORM_POSITION,
       1024,
       32,
       16,
       Position(6),
       64,
       {{0, W}, {6, W}, {63, E}},
       nullptr,
       false},
      {"x8, last usable position",
       Form::FORM_POSITION,
       2048,
       64,
       8,
       Position(62),
       64,
       {{0, L}, {62, L}, {63, E}}},
      {"x16, last usable position",
       Form::FORM_POSITION,
       1024,
       32,
       16,
       Position(125),
       64,
       {{0, W}, {62, W}, {63, E}}},
  };
  for (const Case& c : cases) Build(c);
}

TEST(SpecialBBmarkTable, FixedForms) {
  const Case cases[] = {
      {"fixed 9, x8", Form::FORM_FIXED_9, 512, 16, 8, kNoParams, 9, {{0, L}, {5, L}, {6, E}}},
      {"fixed 9, x16", Form::FORM_FIXED_9, 256, 8, 16, kNoParams, 9, {{0, W}, {5, W}, {6, E}}},
      {"fixed 55, x8",
       Form::FORM_FIXED_55,
       2048,
       64,
       8,
       kNoParams,
       55,
       {{0, L}, {52, L}, {53, L}, {54, E}}},
      {"fixed 55, x16",
       Form::FORM_FIXED_55,
       1024,
       32,
       16,
       kNoParams,
       55,
       {{0, W}, {26, W}, {27, W}, {28, E}}},
      {"constructor 64, x8",
       Form::FORM_CTOR_64,
       2048,
       64,
       8,
       kNoParams,
       64,
       {{0, L}, {53, L}, {54, E}}},
      {"constructor 64, x16",
       Form::FORM_CTOR_64,
       1024,
       32,
       16,
       kNoParams,
       64,
       {{0, W}, {5, W}, {6, E}}},
      {"fixed 224, x8",
       Form::FORM_FIXED_224,
       4096,
       128,
       8,
       kNoParams,
       225,
       {{0, L}, {90, L}, {224, E}}},
      {"fixed 224, x16",
       Form::FORM_FIXED_224,
       2048,
       64,
       16,
       kNoParams,
       225,
       {{0, W}, {45, W}, {112, E}}},
  };
  for (const Case& c : cases) Build(c);
}

TEST(SpecialBBmarkTable, RefusedSettings) {
  const char* kPage = "Page Size is not supported";
  const char* kWidth = SpecialBBmarkTable::WIDTH_NIETHER;
  const Case cases[] = {
      {"by page size, 8192", Form::FORM_PARAM_BY_PAGE, 8192, 256, 8, kNoParams, 0, {}, kPage},
      {"spare-sized up to 4096, 8192",
       Form::FORM_PARAM_SPARE,
       8192,
       256,
       8,
       kNoParams,
       0,
       {},
       kPage,
       true,
       SpecialBBmarkTable::PAGES_TO_4096},
      {"spare-sized, 1024 bytes", Form::FORM_PARAM_SPARE, 1024, 32, 8, kNoParams, 0, {}, kPage},
      {"offset on the end code",
       Form::FORM_PARAM_64,
       2048,
       64,
       8,
       Mark(1, 63, 0),
       0,
       {},
       "Bad Block Marker Offset 63 is outside the special bad block mark table (0 to 62)"},
      {"offset far outside",
       Form::FORM_PARAM_SPARE,
       512,
       16,
       8,
       Mark(1, 1000, 0),
       0,
       {},
       "Bad Block Marker Offset 1000 is outside the special bad block mark table (0 to 14)"},
      {"x8 position on the end code",
       Form::FORM_POSITION,
       2048,
       64,
       8,
       Position(63),
       0,
       {},
       "BB Mark position 63 is outside the special bad block mark table (0 to 62)"},
      {"x16 position on the end code",
       Form::FORM_POSITION,
       1024,
       32,
       16,
       Position(126),
       0,
       {},
       "BB Mark position 126 is outside the special bad block mark table (0 to 125)"},
      {"spare too small for the standard positions",
       Form::FORM_PARAM_SPARE,
       512,
       4,
       8,
       kNoParams,
       0,
       {},
       "Spare area too small for the special bad block mark table"},
      {"x32, parameter form", Form::FORM_PARAM_64, 512, 16, 32, kNoParams, 0, {}, kWidth},
      {"x32, position form", Form::FORM_POSITION, 512, 16, 32, kNoParams, 0, {}, kWidth},
      {"x32, fixed form", Form::FORM_FIXED_9, 512, 16, 32, kNoParams, 0, {}, kWidth},
      {"x32, constructor form", Form::FORM_CTOR_64, 512, 16, 32, kNoParams, 0, {}, kWidth},
  };
  for (const Case& c : cases) Build(c);
}

TEST(SpecialBBmarkTable, WidthTextFollowsTheFormUnlessTheSchemeNamesOne) {
  struct Case {
    Form form;
    const char* text;  // the scheme's, or null
    const char* expected;
  };
  const Case cases[] = {
      {Form::FORM_PARAM_SPARE, nullptr, "device data width specified niether 16 nor 8!?"},
      {Form::FORM_PARAM_64_ONE_STD, nullptr, "device data width specified nither 16 nor 8!?"},
      {Form::FORM_PARAM_200, nullptr, "device data width specified neither 16 nor 8!?"},
      {Form::FORM_PARAM_64, SpecialBBmarkTable::WIDTH_NITHER,
       "device data width specified nither 16 nor 8!?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    schemetest::Geometry g;
    g.data_width = 32;
    g.main_words = 128;
    g.spare_words = 4;
    SchemeDriver drv(0x1, g);
    drv.SetUp();
    SpecialBBmarkTable::Options o;
    o.form = c.form;
    o.width_text = c.text;
    SpecialBBmarkTable table(*drv.mgr(), "BBMgr_Test", o);
    try {
      table.SpecialBBmarkTableBuild();
      ADD_FAILURE() << "table built";
    } catch (const HostError& e) {
      EXPECT_EQ(e.Text(), c.expected);
    }
    EXPECT_TRUE(drv.host().LeakedBlocks() == 0);
  }
}

TEST(SpecialBBmarkTable, HostMemoryRefusedIsReported) {
  SchemeDriver drv(0x1);
  drv.SetUp();
  SpecialBBmarkTable::Options o;
  o.form = Form::FORM_PARAM_64;
  SpecialBBmarkTable table(*drv.mgr(), "BBMgr_Test", o);
  drv.host().SetMemLimit(drv.host().LiveBytes() + 1);
  try {
    table.SpecialBBmarkTableBuild();
    ADD_FAILURE() << "table built";
  } catch (const HostError& e) {
    EXPECT_EQ(e.Code(), 545u);
    EXPECT_EQ(e.File(), "BBMgr_Test");
  }
  EXPECT_EQ(table.Table(), nullptr);
}

// The form without a table takes no host memory.
TEST(SpecialBBmarkTable, NoTableFormBuildsNothing) {
  SchemeDriver drv(0x1);
  drv.SetUp();
  SpecialBBmarkTable table(*drv.mgr(), "BBMgr_Test", SpecialBBmarkTable::Options{});
  const size_t blocks = drv.host().LiveBlocks();
  table.SpecialBBmarkTableBuild();
  EXPECT_EQ(table.Table(), nullptr);
  EXPECT_EQ(drv.host().LiveBlocks(), blocks);
}

// A table the scheme gives as codes: the 9-code x16 table of the FlashFX schemes, a list that
// leaves the end code to the holder, the run-time heap, and the positions and widths refused.
TEST(SpecialBBmarkTable, GivenCodes) {
  using Mark = SpecialBBmarkTable::Mark;
  constexpr Mark kFlashFx16[] = {{0, L}, {2, L}, {6, E}};
  constexpr Mark kOneMark[] = {{5, L}};
  constexpr Mark kOutside[] = {{0, L}, {9, L}};
  const SpecialBBmarkTable::Codes flashfx{9, {}, kFlashFx16};
  const SpecialBBmarkTable::Codes one_mark{16, kOneMark, kOneMark};
  const SpecialBBmarkTable::Codes heap{16, kOneMark, kOneMark, true};
  const SpecialBBmarkTable::Codes outside{9, kOutside, kOutside};
  struct GivenCase {
    const char* what;
    const SpecialBBmarkTable::Codes* codes;
    u8 width;
    std::vector<u16> table;       // empty: refused with `error`
    const char* error = nullptr;
    bool host_memory = true;
  };
  const GivenCase cases[] = {
      {"FlashFX, x16", &flashfx, 16, {L, 0, L, 0, 0, 0, E, 0, 0}},
      {"no marks for x8: nothing marked, ended", &flashfx, 8, {0, 0, 0, 0, 0, 0, 0, 0, E}},
      {"end code added", &one_mark, 8, {0, 0, 0, 0, 0, L, 0, 0, 0, 0, 0, 0, 0, 0, 0, E}},
      {"run-time heap", &heap, 16, {0, 0, 0, 0, 0, L, 0, 0, 0, 0, 0, 0, 0, 0, 0, E}, nullptr,
       false},
      {"position outside", &outside, 8, {}, "Special bad block mark position outside the table"},
      {"bus width 32", &one_mark, 32, {}, SpecialBBmarkTable::WIDTH_NIETHER},
  };
  for (const GivenCase& c : cases) {
    SCOPED_TRACE(c.what);
    schemetest::Geometry g;
    g.data_width = c.width;
    SchemeDriver drv(0x1, g);
    drv.SetUp();
    SpecialBBmarkTable::Options o;
    o.form = Form::FORM_CODES;
    o.codes = c.codes;
    const size_t blocks = drv.host().LiveBlocks();
    {
      SpecialBBmarkTable table(*drv.mgr(), "BBMgr_Test", o);
      if (c.error != nullptr) {
        try {
          table.SpecialBBmarkTableBuild();
          ADD_FAILURE() << "table built";
        } catch (const HostError& e) {
          EXPECT_EQ(e.Code(), 553u);
          EXPECT_EQ(e.Text(), c.error);
          EXPECT_EQ(e.File(), "BBMgr_Test");
        }
        EXPECT_FALSE(table.Built());
        EXPECT_EQ(drv.host().LiveBlocks(), blocks);
        continue;
      }
      table.SpecialBBmarkTableBuild();
      ASSERT_TRUE(table.Built());
      ASSERT_EQ(table.Entries(), c.table.size());
      EXPECT_EQ(std::vector<u16>(table.Table(), table.Table() + table.Entries()), c.table);
      EXPECT_EQ(drv.host().LiveBlocks(), blocks + (c.host_memory ? 1 : 0));
    }
    // The holder gives the storage back.
    EXPECT_EQ(drv.host().LiveBlocks(), blocks);
  }
}

// The FlashFX table marks a block bad where both its mark bytes (words 0 and 2, low byte) read
// other than 0xFF.
TEST(SpecialBBmarkTable, GivenCodesDecideTheMark) {
  using Mark = SpecialBBmarkTable::Mark;
  constexpr Mark kFlashFx16[] = {{0, L}, {2, L}, {6, E}};
  const SpecialBBmarkTable::Codes flashfx{9, {}, kFlashFx16};
  schemetest::Geometry g;
  g.data_width = 16;
  SchemeDriver drv(0x1, g);
  drv.SetUp();
  SpecialBBmarkTable::Options o;
  o.form = Form::FORM_CODES;
  o.codes = &flashfx;
  SpecialBBmarkTable table(*drv.mgr(), "BBMgr_Test", o);
  table.SpecialBBmarkTableBuild();
  // Spare words per DUT: DUT 0 marked in word 0 only, DUT 1 in words 0 and 2, DUT 2 in word 2
  // only, DUT 3 unmarked.
  const u16 spare[4][7] = {{0x0000, 0xFFFF, 0xFFFF, 0, 0, 0, 0},
                           {0xFF00, 0xFFFF, 0x0000, 0, 0, 0, 0},
                           {0xFFFF, 0xFFFF, 0x00FF, 0, 0, 0, 0},
                           {0xFFFF, 0x0000, 0xFFFF, 0, 0, 0, 0}};
  const u16 bad = BadBlockMgr::SpecialBBmarkEvaluate(table.Table(), [&](u32 pos, u16 code) {
    u16 marked = 0;
    for (u32 d = 0; d < 4; ++d) {
      const u16 bits = BadBlockMgr::SpecialBBmarkBits(code);
      if ((spare[d][pos] & bits) != bits) marked = static_cast<u16>(marked | 1u << d);
    }
    return marked;
  });
  EXPECT_EQ(bad, 0x2);
}

}  // namespace
