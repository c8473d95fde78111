// The scheme test driver's own paths: the page-check and table passes, blocks to mark bad, the
// zero fill, pre-programmed blocks, per-DUT page data, windows, the read-back and the rescan.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "support/SchemeDriver.h"
#include "tests/bbm/TestSchemes.h"

namespace {

using schemetest::Direct;
using schemetest::Geometry;
using schemetest::SchemeDriver;

// Counts the calls of the page-check protocol and keeps the default analysis (0xFF00).
struct PageCheckScheme : LinearScheme {
  explicit PageCheckScheme(const BB_SCHEME_PARAMS& p) : LinearScheme(p) {}
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) {
    return last = new (ALIGNED_BUF_PHAPI) PageCheckScheme(*p);
  }
  BB_MARK_STYLE_E BB_QueryStyle() override { return BBMARK_PAGECHECK; }
  int BB_MarkGetNumPages(int) override { return 2; }
  int BB_MarkQueryPage(int index, int block, int& page, u16* expect, u16* mask) override {
    ++queries;
    page = index;
    expect[0] = 0xFF;  // first spare-less byte of the page must read erased
    for (u32 w = 1; w < m_total_size; ++w) mask[w] = 0xFFFF;
    (void)block;
    return 0;
  }
  u16 BB_MarkAnalyzePageResult(int index, int block, u16* result) override {
    if (!analyse) return BadBlockMgr::BB_MarkAnalyzePageResult(index, block, result);
    if (result[0] != 0) found[block] = static_cast<u8>(found[block] | result[0]);
    return 0;
  }
  bool BB_GetBadBlockInfo(u8* info) override {
    if (!analyse) return false;
    for (u32 b = 0; b < m_dev_blocks; ++b) info[b] = found[b];
    return true;
  }
  static inline PageCheckScheme* last = nullptr;
  static inline bool analyse = false;
  int queries = 0;
  std::array<u8, 64> found{};
};

// Writes a one-page table into block 1 (the pre-programmed block) and reads it back as the scan.
struct TableScheme : LinearScheme {
  explicit TableScheme(const BB_SCHEME_PARAMS& p) : LinearScheme(p), page_(m_page_sz_bytes, 0xFF) {}
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return new (ALIGNED_BUF_PHAPI) TableScheme(*p); }
  BB_MARK_STYLE_E BB_QueryStyle() override { return BBMARK_TABLE; }
  int BB_TableGetNumPages() override { return 1; }
  int BB_TableQueryPage(int, int& block, int& page) override {
    block = 1;
    page = 0;
    return 1;
  }
  bool BB_TableAnalyzeResult(int, u16* data[4]) override {
    for (u32 d = 0; d < 4; ++d) {
      u8 bytes[8];
      BBTable_Flexmemcpy(bytes, reinterpret_cast<u8*>(data[d]), 8, 0);
      valid[d] = bytes[0] == 'B' && bytes[1] == 'B';
      table_bad[d] = bytes[2];
    }
    return false;
  }
  bool BB_GetBadBlockInfo(u8* info) override {
    if (!(valid[0] || valid[1] || valid[2] || valid[3])) return false;
    for (u32 b = 0; b < m_dev_blocks; ++b) info[b] = 0;
    for (u32 d = 0; d < 4; ++d)
      if (valid[d]) info[table_bad[d]] = static_cast<u8>(info[table_bad[d]] | 1u << d);
    return true;
  }
  // Block 1 is written ahead of the image: the table page, per DUT, naming its first bad block.
  int GetNumBlocksPreProg() override { return 1; }
  u32 GetPreProgBlock(u32, u32 phys[4]) override {
    for (int d = 0; d < 4; ++d) phys[d] = 1;
    return 1;
  }
  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& w) override {
    if (block != 1) return BadBlockMgr::PageDataGet(block, page, mode, data, w);
    mode = DATA_MODE_PER_DUT;
    for (u32 d = 0; d < 4; ++d) {
      pages_[d] = page_;
      pages_[d][0] = 'B';
      pages_[d][1] = 'B';
      pages_[d][2] = static_cast<u8>(m_bad_blk_cnt[d] != 0 ? m_bad_blk_table[d][0].dwBadBlk : 0);
      data[d] = page == 0 ? pages_[d].data() : nullptr;
    }
  }
  std::vector<u8> page_;
  std::array<std::vector<u8>, 4> pages_;
  std::array<bool, 4> valid{};
  std::array<u8, 4> table_bad{};
};

// Declares extra bad blocks (written at the first Program) and asks for the zero fill.
struct MarkingScheme : LinearScheme {
  explicit MarkingScheme(const BB_SCHEME_PARAMS& p) : LinearScheme(p) {}
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return new (ALIGNED_BUF_PHAPI) MarkingScheme(*p); }
  int GetBlocksToMarkBad(int count[4], u32* list[4], u8* mark_page, int* pages) override {
    count[2] = 2;
    list[2] = extra_;
    mark_page[0] = 0x00;
    *pages = 2;
    return 0;
  }
  void CleanUpGetBlocksToMarkBad(int count[4], u32* list[4]) override {
    cleaned = count[2] == 2 && list[2] == extra_;
  }
  int FillBadBlocksWithZeros() override { return 1; }
  u32 extra_[2] = {9, 4};  // block 4 is a factory bad block of DUT 2 already
  bool cleaned = false;
};

}  // namespace

TEST(Driver, DefaultPageAnalysisEndsThePassAtItsFirstPage) {
  Geometry g;
  g.dev_blocks = g.img_blocks = 16;
  SchemeDriver drv(Direct{&PageCheckScheme::Construct}, g);
  drv.host().SetValue("bad block detection", 2);
  drv.SetBadBlocks(1, {3});
  PageCheckScheme::analyse = false;
  drv.SetUp();
  EXPECT_EQ(drv.Style(), BBMARK_PAGECHECK);
  ASSERT_FALSE(drv.PowerUp());
  EXPECT_EQ(PageCheckScheme::last->queries, 1);
  // The pass gave nothing: with detection 2 the factory marks are read instead.
  EXPECT_EQ(drv.BadBlockInfo()[3], 0x2);
}

TEST(Driver, PageCheckPassComparesTheDevicesWords) {
  Geometry g;
  g.dev_blocks = g.img_blocks = 16;
  SchemeDriver drv(Direct{&PageCheckScheme::Construct}, g);
  drv.host().SetValue("bad block detection", 1);
  drv.SetBadBlocks(1, {3});  // reads 0x00
  PageCheckScheme::analyse = true;
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  EXPECT_EQ(PageCheckScheme::last->queries, 32);
  EXPECT_EQ(drv.BadBlockInfo()[3], 0x2);
  EXPECT_EQ(drv.BadBlockInfo()[4], 0x0);
  PageCheckScheme::analyse = false;
}

TEST(Driver, TableWrittenAheadOfTheImageIsReadBackByTheRescan) {
  Geometry g;
  g.dev_blocks = g.img_blocks = 16;
  SchemeDriver drv(Direct{&TableScheme::Construct}, g);
  drv.host().SetValue("bad block detection", 2);
  drv.SetBadBlocks(0, {6});
  drv.SetBadBlocks(3, {9});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());  // no table yet: the factory marks
  drv.Program();
  EXPECT_TRUE(drv.Problems().empty());
  // Block 1 holds the table page only; the main run left it alone.
  ASSERT_NE(drv.Page(0, 1, 0), nullptr);
  EXPECT_EQ((*drv.Page(0, 1, 0))[2], 6);
  EXPECT_EQ((*drv.Page(3, 1, 0))[2], 9);
  EXPECT_EQ(drv.Page(0, 1, 1), nullptr);
  EXPECT_FALSE(drv.Programmed(1));
  // Block 6 of DUT 0 is bad but was programmed 1:1 by this scheme.
  EXPECT_EQ(drv.LogicalAt(0, 6), 6u);
  // The rescan reads the table: DUT 1 and 2 name block 0, which differs from the scan.
  drv.PowerDown();
  ASSERT_EQ(drv.Problems().size(), 1u);
  EXPECT_EQ(drv.Problems()[0], "Inconsistent Bad Block Info: Block 0 was 0x0, now 0x6");
}

TEST(Driver, NewBadBlocksAreMarkedAndBadBlocksFilledAtTheFirstProgram) {
  Geometry g;
  g.dev_blocks = g.img_blocks = 16;
  g.blk_bad_max = 8;
  SchemeDriver drv(Direct{&MarkingScheme::Construct}, g);
  drv.SetBadBlocks(2, {4});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  EXPECT_EQ(drv.BadBlockInfo()[9], 0x4);
  EXPECT_EQ(drv.BadBlockInfo()[4], 0x4);
  EXPECT_EQ(drv.mgr()->m_bad_blk_cnt[2], 2u);
  drv.Program();
  // Block 9: the mark page, then the zero fill over pages 0 and 1, then the image (1:1): the
  // driver reports each page programmed again.
  EXPECT_FALSE(drv.Problems().empty());
  EXPECT_EQ((*drv.Page(2, 9, 0))[0], 0x00);
  EXPECT_EQ((*drv.Page(2, 9, 1))[5], 0x00);
  EXPECT_EQ((*drv.Page(2, 9, 2)), drv.ImagePage(9, 2));
  // Other DUTs are not touched by the marks or the fill.
  EXPECT_EQ((*drv.Page(0, 9, 1)), drv.ImagePage(9, 1));
  drv.PowerDown();
  EXPECT_TRUE(static_cast<MarkingScheme*>(drv.mgr())->cleaned);
}

TEST(Driver, PerDutNullPagesAndWindows) {
  struct Narrow : LinearScheme {
    explicit Narrow(const BB_SCHEME_PARAMS& p) : LinearScheme(p) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return new (ALIGNED_BUF_PHAPI) Narrow(*p); }
    void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4], ImagePageInfo& w) override {
      BadBlockMgr::PageDataGet(block, page, mode, data, w);
      windows.push_back(w.beg_block);
      if (block == 2) {
        mode = DATA_MODE_PER_DUT;
        data[1] = nullptr;
      }
      if (block == 3) data[0] = nullptr;  // common mode: no page on any DUT
    }
    u32 NumWordsProgPerPageGet(u32, u32) override { return m_page_size; }
    std::vector<u32> windows;
  };
  Geometry g;
  g.dev_blocks = g.img_blocks = 6;
  SchemeDriver drv(Direct{&Narrow::Construct}, g, 0x7);
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  drv.Program(4);  // windows of blocks 0-3 and 4-5
  auto* m = static_cast<Narrow*>(drv.mgr());
  EXPECT_EQ(m->windows.front(), 0u);
  EXPECT_EQ(m->windows.back(), 4u);
  EXPECT_EQ(drv.Page(1, 2, 0), nullptr);
  ASSERT_NE(drv.Page(0, 2, 0), nullptr);
  EXPECT_EQ(drv.Page(0, 2, 0)->size(), g.MainBytes());  // main words only
  for (u32 d = 0; d < 4; ++d) EXPECT_EQ(drv.Page(d, 3, 0), nullptr);
  EXPECT_TRUE(drv.Pages(3).empty());  // no device in socket 1
  EXPECT_EQ(drv.Pages(0).size(), 5u * g.pages_per_block);
}
