// Base page data, skip translation, the copy utilities and the special-mark table walk.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "host/LM_Phapi.h"
#include "sim/Programmer.h"
#include "support/SchemeDriver.h"
#include "tests/bbm/TestSchemes.h"

namespace {

HostError Raised(const std::function<void()>& f) {
  try {
    f();
  } catch (const HostError& e) {
    return e;
  }
  ADD_FAILURE() << "no error report";
  return HostError(0, 0, "", "", false);
}

class PageData : public ::testing::Test {
 protected:
  explicit PageData(u8 duts = 0xF) : prog_(Config(duts)) { LM_Phapi::LMRegisterAPI(&prog_.host()); }
  ~PageData() override { LM_Phapi::ModuleExit(); }
  static sim::ProgrammerConfig Config(u8 duts) {
    sim::ProgrammerConfig c;
    c.dut_mask = duts;
    return c;
  }
  // A window over buf that starts at image offset `offset`.
  static ImagePageInfo Window(std::vector<u8>& buf, u32 offset) {
    ImagePageInfo w{};
    w.beg_data_p = buf.data();
    w.end_data_p = buf.data() + buf.size() - 1;
    w.img_offset_lo = offset;
    return w;
  }
  sim::Programmer prog_;
};

class PageDataTwoDuts : public PageData {
 protected:
  PageDataTwoDuts() : PageData(0x3) {}
};

// The large-page x8 device: 1024 blocks of 64 pages of 2048 + 64 bytes.
schemetest::Geometry LargePage() {
  schemetest::Geometry g;
  g.dev_blocks = 1024;
  g.img_blocks = 1024;
  g.pages_per_block = 64;
  g.main_words = 2048;
  g.spare_words = 64;
  return g;
}

}  // namespace

TEST_F(PageData, ImagePageAtItsLinearPlace) {
  LinearScheme m(LargePage(), &prog_.host());
  // A window holding blocks 3 and 4.
  const u32 block_bytes = 64 * 2112;
  std::vector<u8> buf(2 * block_bytes);
  ImagePageInfo w = Window(buf, 3 * block_bytes);
  BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_DUT;
  u8* data[4] = {};
  m.PageDataGet(3, 5, mode, data, w);
  EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
  // (3 x 64 + 5) x 2112 = 416064, 5 pages into the window.
  for (u8* p : data) EXPECT_EQ(p, buf.data() + (416064 - 3 * block_bytes));
  u8* read = nullptr;
  m.PageDataGetRead(4, 63, read, w);
  EXPECT_EQ(read, buf.data() + block_bytes + 63 * 2112);
}

TEST_F(PageData, PagesOutsideTheWindowOrTheImageAreRangeErrors) {
  schemetest::Geometry g = LargePage();
  g.img_blocks = 10;
  LinearScheme m(g, &prog_.host());
  const u32 block_bytes = 64 * 2112;
  std::vector<u8> buf(block_bytes);
  BadBlockMgr::DATA_MODE_E mode;
  u8* data[4] = {};
  struct Case {
    const char* what;
    u32 block, page, window_offset;
    size_t window_bytes;  // the window's valid bytes
    bool fails;
  };
  const std::vector<Case> cases = {
      {"last page of the window", 2, 63, 2 * block_bytes, block_bytes, false},
      {"last byte one beyond the window", 2, 63, 2 * block_bytes, block_bytes - 1, true},
      {"page before the window", 1, 63, 2 * block_bytes, block_bytes, true},
      {"beyond the image", 10, 0, 10 * block_bytes, block_bytes, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImagePageInfo w = Window(buf, c.window_offset);
    w.end_data_p = buf.data() + c.window_bytes - 1;
    if (!c.fails) {
      m.PageDataGet(c.block, c.page, mode, data, w);
      EXPECT_EQ(data[0] + 2111, w.end_data_p);
      continue;
    }
    const HostError e = Raised([&] { m.PageDataGet(c.block, c.page, mode, data, w); });
    EXPECT_EQ(e.Code(), 40u);
    EXPECT_FALSE(e.HasText());
    EXPECT_EQ(e.File(), "BadBlockMgr");
  }
}

TEST_F(PageData, BlocksBeyondBothLoopsAreRangeErrors) {
  struct Short : LinearScheme {
    using LinearScheme::LinearScheme;
    u32 NumBlocksProgGet() override { return 4; }
    u32 NumBlocksReadGet() override { return read_; }
    u32 read_ = 4;
  };
  schemetest::Geometry g;
  Short m(g, &prog_.host());
  std::vector<u8> buf(g.img_blocks * g.BlockBytes());
  ImagePageInfo w = Window(buf, 0);
  BadBlockMgr::DATA_MODE_E mode;
  u8* data[4] = {};
  m.PageDataGet(4, 0, mode, data, w);  // the loops' own end
  EXPECT_EQ(Raised([&] { m.PageDataGet(5, 0, mode, data, w); }).Code(), 40u);
  m.read_ = 6;
  m.PageDataGet(6, 0, mode, data, w);  // covered by the read loop
}

TEST_F(PageData, SkipTranslationFromAStartBlock) {
  schemetest::Geometry g;
  g.dev_blocks = 16;
  LinearScheme m(g, &prog_.host());
  m.Initialize();
  m.NewDevicesNotify();
  for (u32 b : {2u, 3u, 7u}) m.ReportBadBlock(0x1, b);
  struct Case {
    u32 logical, start, dut0, dut1;
  };
  for (const Case& c : {Case{0, 0, 0, 0}, Case{1, 0, 1, 1}, Case{2, 0, 4, 2}, Case{3, 0, 5, 3},
                        Case{4, 0, 6, 4}, Case{5, 0, 8, 5}, Case{4, 4, 4, 4}, Case{7, 4, 8, 7},
                        Case{12, 0, 15, 12}}) {
    u32 phys[4] = {};
    m.BlockNumTranslate_Skip(c.logical, phys, c.start);
    EXPECT_EQ(phys[0], c.dut0) << c.logical << " from " << c.start;
    EXPECT_EQ(phys[1], c.dut1);
  }
  u32 phys[4] = {};
  EXPECT_EQ(Raised([&] { m.BlockNumTranslate_Skip(13, phys, 0); }).Code(), 40u);
}

TEST_F(PageData, SkipTranslationIteratesUntilStable) {
  schemetest::Geometry g;
  g.dev_blocks = 32;
  LinearScheme m(g, &prog_.host());
  m.Initialize();
  m.NewDevicesNotify();
  // Each step past a bad block lands on the next one.
  for (u32 b : {4u, 5u, 6u, 8u, 9u}) m.ReportBadBlock(0x2, b);
  u32 phys[4] = {};
  m.BlockNumTranslate_Skip(4, phys, 0);
  EXPECT_EQ(phys[1], 7u);
  m.BlockNumTranslate_Skip(5, phys, 0);
  EXPECT_EQ(phys[1], 10u);
}

TEST_F(PageDataTwoDuts, RangeErrorOfTheBaseWalkOnlyForActiveDuts) {
  schemetest::Geometry g;
  g.dev_blocks = 8;
  LinearScheme m(g, &prog_.host());
  m.Initialize();
  m.NewDevicesNotify();
  m.ReportBadBlock(0x4, 1);  // DUT 2 has no device
  u32 phys[4] = {};
  m.BlockNumTranslate_Skip(7, phys, 0);  // DUT 2 runs past the device: no error
  EXPECT_EQ(phys[0], 7u);
  EXPECT_EQ(phys[2], 8u);
  m.ReportBadBlock(0x1, 2);
  EXPECT_EQ(Raised([&] { m.BlockNumTranslate_Skip(7, phys, 0); }).Code(), 40u);
  // The "any DUT" form used by the skip scheme.
  m.NewDevicesNotify();
  m.ReportBadBlock(0x8, 1);
  const HostError e =
      Raised([&] { m.SkipTranslate(7, phys, 0, 0xF, "BBMgr_Own", 77); });
  EXPECT_EQ(e.Code(), 40u);
  EXPECT_EQ(e.File(), "BBMgr_Own");
  EXPECT_EQ(e.Line(), 77);
}

TEST_F(PageData, SwapEndianConvertsUnits) {
  LinearScheme m(schemetest::Geometry{}, &prog_.host());
  struct Case {
    u8 width;
    std::vector<u8> out;
  };
  for (const Case& c : {Case{16, {0x34, 0x12, 0x78, 0x56}}, Case{32, {0x78, 0x56, 0x34, 0x12}},
                        Case{8, {0x12, 0x34, 0x56, 0x78}}}) {
    std::vector<u8> src = {0x12, 0x34, 0x56, 0x78};
    std::vector<u8> dst(4, 0);
    m.BBMgr_SwapEndian(src.data(), 4, dst.data(), c.width);
    EXPECT_EQ(dst, c.out) << int(c.width);
    m.BBMgr_SwapEndian(src.data(), 4, nullptr, c.width);  // in place
    EXPECT_EQ(src, c.out) << int(c.width);
  }
  // Width 0 = the bus (x8: a copy), bytes 0 = one page.
  std::vector<u8> page(528), copy(528, 0);
  for (size_t i = 0; i < page.size(); ++i) page[i] = static_cast<u8>(i);
  m.BBMgr_SwapEndian(page.data(), 0, copy.data(), 0);
  EXPECT_EQ(copy, page);

  u8 b[4] = {};
  struct Bad {
    u8* src;
    u32 bytes;
    u8 width;
    const char* text;
  };
  for (const Bad& c : {Bad{nullptr, 4, 16, "wrong parameters 1\n"}, Bad{b, 3, 16, "wrong parameters A\n"},
                       Bad{b, 6, 32, "wrong parameters A\n"}, Bad{b, 4, 24, "wrong parameters 2\n"}}) {
    const HostError e = Raised([&] { m.BBMgr_SwapEndian(c.src, c.bytes, nullptr, c.width); });
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.Text(), c.text);
  }
}

TEST_F(PageData, FlexmemcpyTakesTheValuesOfATablePage) {
  LinearScheme m(schemetest::Geometry{}, &prog_.host());
  // A table page as the table pass delivers it: one u16 per bus word.
  const u16 words[2] = {0x00A1, 0x00B2};
  u8 dst[4] = {};
  m.BBTable_Flexmemcpy(dst, reinterpret_cast<u8*>(const_cast<u16*>(words)), 2, 8);
  EXPECT_EQ(dst[0], 0xA1);
  EXPECT_EQ(dst[1], 0xB2);

  // Width 16: each word upper byte first, as the bus carried it; in place too.
  u16 wide[2] = {0x1234, 0xABCD};
  u8 out[4] = {};
  m.BBTable_Flexmemcpy(out, reinterpret_cast<u8*>(wide), 2, 16);
  EXPECT_EQ(std::vector<u8>(out, out + 4), (std::vector<u8>{0x12, 0x34, 0xAB, 0xCD}));
  m.BBTable_Flexmemcpy(reinterpret_cast<u8*>(wide), reinterpret_cast<u8*>(wide), 2, 16);
  EXPECT_EQ(std::memcmp(wide, out, 4), 0);

  // Width 0 = the bus, count 0 = the words of one page.
  std::vector<u16> page(528);
  for (size_t i = 0; i < page.size(); ++i) page[i] = static_cast<u16>(0x5500 | (i & 0xFF));
  std::vector<u8> bytes(529, 0xEE);
  m.BBTable_Flexmemcpy(bytes.data(), reinterpret_cast<u8*>(page.data()), 0, 0);
  for (size_t i = 0; i < 528; ++i) ASSERT_EQ(bytes[i], static_cast<u8>(i & 0xFF));
  EXPECT_EQ(bytes[528], 0xEE);

  const HostError e = Raised([&] { m.BBTable_Flexmemcpy(dst, dst, 1, 32); });
  EXPECT_EQ(e.Code(), 553u);
  EXPECT_EQ(e.Text(), "BBTable_Flexmemcpy Error\n");
}

// ---------------------------------------------------------------- special-mark tables

TEST(SpecialMark, TableWalkCombinesAllOfAndAnyOfPositions) {
  // marked[pos] = DUTs whose spare word at pos is marked.
  struct Case {
    const char* what;
    std::vector<u16> table;
    std::vector<u16> marked;
    u16 bad;
    u32 reads;  // positions read before the walk stopped
  };
  const std::vector<Case> cases = {
      {"end first", {15}, {0xF}, 0, 0},
      {"all-of: both marked", {3, 0, 0, 0, 0, 3, 15}, {0x3, 0xF, 0xF, 0xF, 0xF, 0x6}, 0x2, 6},
      {"all-of: first position clean stops", {3, 0, 0, 0, 0, 3, 15}, {0x0, 0, 0, 0, 0, 0xF}, 0, 1},
      {"all-of: no DUT left stops", {3, 0, 3, 3, 15}, {0x1, 0, 0x2, 0xF}, 0, 3},
      {"any-of: either marked", {4, 0, 0, 0, 0, 4, 15}, {0x1, 0xF, 0xF, 0xF, 0xF, 0x4}, 0x5, 6},
      {"any-of: a clean first position goes on", {4, 0, 4, 15}, {0x0, 0, 0x8}, 0x8, 3},
      {"ignored positions before the first code", {0, 9, 1, 15}, {0xF, 0xF, 0x2}, 0x2, 3},
      {"mixed: any-of then all-of", {2, 6, 5, 15}, {0x1, 0x2, 0x3}, 0x3, 3},
      {"no compare code", {0, 0, 7, 15}, {0xF, 0xF, 0xF}, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    u32 reads = 0;
    const u16 bad = BadBlockMgr::SpecialBBmarkEvaluate(c.table.data(), [&](u32 pos, u16) {
      EXPECT_EQ(pos, reads);
      ++reads;
      return pos < c.marked.size() ? c.marked[pos] : u16{0};
    });
    EXPECT_EQ(bad, c.bad);
    EXPECT_EQ(reads, c.reads);
  }
}

TEST(SpecialMark, CodesNameTheBitsTheyCompareAndTheWalkHasALimit) {
  EXPECT_EQ(BadBlockMgr::SpecialBBmarkBits(SPBBM_WORD_ALL), 0xFFFF);
  EXPECT_EQ(BadBlockMgr::SpecialBBmarkBits(SPBBM_WORD_ANY), 0xFFFF);
  EXPECT_EQ(BadBlockMgr::SpecialBBmarkBits(SPBBM_LOW_ALL), 0x00FF);
  EXPECT_EQ(BadBlockMgr::SpecialBBmarkBits(SPBBM_LOW_ANY), 0x00FF);
  EXPECT_EQ(BadBlockMgr::SpecialBBmarkBits(SPBBM_HIGH_ALL), 0xFF00);
  EXPECT_EQ(BadBlockMgr::SpecialBBmarkBits(SPBBM_HIGH_ANY), 0xFF00);
  EXPECT_EQ(BadBlockMgr::SpecialBBmarkBits(SPBBM_IGNORE), 0);
  EXPECT_EQ(BadBlockMgr::SpecialBBmarkBits(SPBBM_END), 0);

  // A table without its end code stops at the limit (the spare words of the page).
  const u16 table[4] = {4, 4, 4, 4};
  u32 reads = 0;
  EXPECT_EQ(BadBlockMgr::SpecialBBmarkEvaluate(table, [&](u32, u16) {
              ++reads;
              return u16{0};
            }, 4),
            0);
  EXPECT_EQ(reads, 4u);
  EXPECT_EQ(BadBlockMgr::SpecialBBmarkEvaluate(nullptr, [](u32, u16) { return u16{0xF}; }), 0);
}
