// "H4XX UBIFS Style" (0x104): the layout of 0x11A with the blank-page rule, template pages
// 2112 bytes apart in the header block and no cut of the last spare range.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UbiImage.h"
#include "schemes/reserve_fs/BBMgr_H4XX_UBIFS.h"

namespace {

using schemetest::SchemeDriver;
using ubitest::kNone;

constexpr u32 kScheme = 0x104;

void FillPage(std::vector<u8>& image, const schemetest::Geometry& g, u32 block, u32 page, u8 v) {
  const size_t at = (static_cast<size_t>(block) * g.pages_per_block + page) * g.PageBytes();
  std::fill(image.begin() + static_cast<std::ptrdiff_t>(at),
            image.begin() + static_cast<std::ptrdiff_t>(at + g.PageBytes()), v);
}

// Partition 0 (UBI) holds logical 1..10, partition 1 (plain) 11..15; spare UBI blocks 16..25.
ubitest::ImageSpec Layout() {
  ubitest::ImageSpec s;
  s.count = 2;
  s.recs = {{0, 10, 10, 20}, {10, 5, 30, 10}};
  s.flags = {1, 0};
  return s;
}

TEST(H4xxUbifs, BlankPageRule) {
  const schemetest::Geometry g = ubitest::Geometry2K();
  std::vector<u8> image = ubitest::MakeImage(g, Layout());
  FillPage(image, g, 3, 0, 0xFF);   // an empty UBI block: page 0 blank, later pages with data
  FillPage(image, g, 6, 5, 0xFF);   // a blank page 5 only
  FillPage(image, g, 12, 0, 0xFF);  // a plain partition's blank page 0
  image[(static_cast<size_t>(20) * g.pages_per_block) * g.PageBytes() + 100] = 0x00;  // spare 20
  SchemeDriver drv(kScheme, g);
  drv.SetImage(image);
  drv.SetBadBlocks(1, {12});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  drv.Program();
  EXPECT_TRUE(drv.Problems().empty());
  const std::vector<u8> tpl = ubitest::TemplatePage(g, 0);
  const std::vector<u8> blank(g.PageBytes(), 0xFF);
  for (u32 d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    const std::vector<u32> map = ubitest::MapOf(drv, d);
    for (u32 l = 1; l < 16; ++l) {
      for (u32 p = 0; p < 16; ++p) {
        const std::vector<u8>* got = drv.Page(d, map[l], p);
        if (l == 3 && p > 0) {
          EXPECT_EQ(got, nullptr) << p;
          continue;
        }
        ASSERT_NE(got, nullptr) << l << " " << p;
        if (l == 3)
          EXPECT_EQ(*got, tpl);
        else
          EXPECT_EQ(*got, drv.ImagePage(l, p)) << l << " " << p;
      }
    }
    EXPECT_EQ(*drv.Page(d, map[6], 5), blank);
    EXPECT_EQ(*drv.Page(d, map[12], 0), blank);
    // Spare blocks: the template page where the image is blank, nothing where it is not.
    for (u32 l = 16; l < 26; ++l) {
      if (map[l] == kNone) {
        EXPECT_TRUE(d == 1 && l == 25) << l;
        continue;
      }
      if (l == 20) {
        for (u32 p = 0; p < 16; ++p) EXPECT_EQ(drv.Page(d, map[l], p), nullptr);
        continue;
      }
      ASSERT_NE(drv.Page(d, map[l], 0), nullptr) << l;
      EXPECT_EQ(*drv.Page(d, map[l], 0), tpl) << l;
      for (u32 p = 1; p < 16; ++p) EXPECT_EQ(drv.Page(d, map[l], p), nullptr);
    }
  }
}

// Page by page: the bookkeeping ties pages 1 and up to the page-0 decision of the same block,
// spare pages come in per-DUT mode only where a DUT has no block, and a new scan clears it.
TEST(H4xxUbifs, BookkeepingAndModes) {
  const schemetest::Geometry g = ubitest::Geometry2K();
  std::vector<u8> image = ubitest::MakeImage(g, Layout());
  FillPage(image, g, 3, 0, 0xFF);
  SchemeDriver drv(kScheme, g);
  drv.SetImage(image);
  drv.SetBadBlocks(2, {12});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  auto& m = dynamic_cast<BBMgr_H4XX_UBIFS&>(*drv.mgr());
  std::vector<u8> img = drv.Image();
  ImagePageInfo w{};
  w.beg_data_p = img.data();
  w.end_data_p = img.data() + img.size() - 1;
  w.num_blocks = 100;
  BadBlockMgr::DATA_MODE_E mode{};
  u8* data[4] = {};
  auto page_at = [&](u32 b, u32 p) { return img.data() + (b * 16 + p) * g.PageBytes(); };

  drv.mgr()->PageDataGet(3, 0, mode, data, w);
  EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
  for (u8* p : data) EXPECT_EQ(p, m.m_pUbiPage[0].Get());
  EXPECT_EQ(m.blankdatacheck, 1u);
  EXPECT_EQ(m.currentblocknum, 3u);
  drv.mgr()->PageDataGet(3, 7, mode, data, w);
  for (u8* p : data) EXPECT_EQ(p, nullptr);
  // Another block resets the decision.
  drv.mgr()->PageDataGet(4, 1, mode, data, w);
  for (u8* p : data) EXPECT_EQ(p, page_at(4, 1));
  EXPECT_EQ(m.blankdatacheck, 0u);
  EXPECT_EQ(m.currentblocknum, 0u);
  drv.mgr()->PageDataGet(3, 7, mode, data, w);
  for (u8* p : data) EXPECT_EQ(p, page_at(3, 7));

  // Spare 16 is mapped on all DUTs: common mode; spare 25 has no block on DUT 2.
  drv.mgr()->PageDataGet(16, 0, mode, data, w);
  EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
  for (u8* p : data) EXPECT_EQ(p, m.m_pUbiPage[0].Get());
  drv.mgr()->PageDataGet(25, 0, mode, data, w);
  EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
  for (u32 d = 0; d < 4; ++d) EXPECT_EQ(data[d], d == 2 ? nullptr : m.m_pUbiPage[0].Get());

  drv.mgr()->PageDataGet(3, 0, mode, data, w);
  EXPECT_EQ(m.blankdatacheck, 1u);
  ASSERT_FALSE(drv.PowerUp());
  EXPECT_EQ(m.blankdatacheck, 0u);
  EXPECT_EQ(m.currentblocknum, 0u);
}

// Template page i lies (i + 1) x 2112 bytes into the image, whatever the page size.
TEST(H4xxUbifs, TemplatePagesAre2112BytesApart) {
  schemetest::Geometry g = ubitest::Geometry2K();
  g.main_words = 512;
  g.spare_words = 16;
  ubitest::ImageSpec s = Layout();
  s.flags = {1, 1};
  s.template_stride = 2112;
  SchemeDriver drv(kScheme, g);
  drv.SetImage(ubitest::MakeImage(g, s));
  drv.SetUp();
  auto& m = dynamic_cast<BBMgr_H4XX_UBIFS&>(*drv.mgr());
  for (u32 i : {0u, 1u}) {
    const std::vector<u8> want = ubitest::TemplatePage(g, i);
    ASSERT_EQ(m.m_pUbiPage[i].Size(), 528u);
    EXPECT_EQ(std::vector<u8>(m.m_pUbiPage[i].Get(), m.m_pUbiPage[i].Get() + 528), want);
  }
}

TEST(H4xxUbifs, SpareRangeReachingTheEndIsRefused) {
  schemetest::Geometry g = ubitest::Geometry2K();
  struct Case {
    u32 img_blocks;
    u32 code;
    const char* text;
  };
  // The two spare ranges end at logical 31.
  for (const Case& c : {Case{32, 0, ""}, Case{31, 32, "assert failed: dwEnd < m_img_blocks"},
                        Case{26, 32, "assert failed: dwEnd < m_img_blocks"}}) {
    SCOPED_TRACE(c.img_blocks);
    g.img_blocks = c.img_blocks;
    ubitest::ImageSpec s = Layout();
    s.flags = {1, 1};
    SchemeDriver drv(kScheme, g);
    drv.SetImage(ubitest::MakeImage(g, s));
    const HostError e = ubitest::SetUpError(drv);
    EXPECT_EQ(e.Code(), c.code);
    EXPECT_EQ(e.Text(), c.text);
    if (c.code != 0) {
      EXPECT_EQ(e.File(), "BBMgr_H4XX_UBIFS");
    }
  }
}

}  // namespace
