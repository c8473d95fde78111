// "QMP with Special BB Mark": the page check of a mark in the main area, through the scheme
// driver and the scan questions the algorithm asks.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/debug.h"
#include "schemes/partition/BBMgr_QualcommMPF.h"
#include "tests/partition/PartitionJob.h"
#include "tests/support/DebugFixture.h"

namespace {

using parttest::ExampleJob;
using parttest::Geometry256;
using schemetest::SchemeDriver;

constexpr u32 kSpBbm = 0xDB;

// 256 blocks of 8 pages.
schemetest::Geometry Geometry(u8 width) {
  schemetest::Geometry g = Geometry256();
  g.pages_per_block = 8;
  g.data_width = width;
  if (width == 16) {
    g.main_words = 1024;
    g.spare_words = 32;
  }
  return g;
}

struct Query {
  int page = -1;
  std::vector<u16> expect;
  std::vector<u16> mask;
};

// One BB_MarkQueryPage call on buffers preset as the algorithm presets them.
Query Ask(BadBlockMgr* mgr, const schemetest::Geometry& g, int index) {
  Query q;
  q.expect.assign(g.PageWords(), 0xFFFF);
  q.mask.assign(g.PageWords(), 0);
  EXPECT_EQ(mgr->BB_MarkQueryPage(index, 7, q.page, q.expect.data(), q.mask.data()), 1);
  return q;
}

// The main-area words whose mask is not 0xFFFF, with their masks.
std::vector<std::pair<u32, u16>> Opened(const Query& q, u32 main_words) {
  std::vector<std::pair<u32, u16>> out;
  for (u32 k = 0; k < main_words; ++k) {
    EXPECT_EQ(q.expect[k], 0xFFFF) << k;
    if (q.mask[k] != 0xFFFF) out.emplace_back(k, q.mask[k]);
  }
  return out;
}

class QmpSpecialMark : public schemetest::DebugCleared {};

TEST_F(QmpSpecialMark, LocationParameters) {
  using Opening = std::vector<std::pair<u32, u16>>;
  struct Case {
    const char* what;
    u8 width;
    std::vector<std::pair<const char*, u32>> values;
    u32 first_page;
    int pages;
    Opening opened;
    std::vector<std::string> log;  // the second and third lines
  };
  const Case cases[] = {
      {"defaults, x8", 8, {}, 0, 2, {{0, 0xFF00}},
       {"BB location in Main Area: #0(byte or word, depends on device, 0 based), takes #1 bytes\n",
        "In page #0 to #1, (0 based) of each block\n"}},
      {"defaults, x16", 16, {}, 0, 2, {{0, 0x0000}},
       {"BB location in Main Area: #0(byte or word, depends on device, 0 based), takes #2 bytes\n",
        "In page #0 to #1, (0 based) of each block\n"}},
      {"x16, three bytes from word 10", 16,
       {{"BBM location in Main Area", 10}, {"BBM bytes in Main Area", 3}}, 0, 2,
       {{10, 0x0000}, {11, 0xFF00}},
       {"BB location in Main Area: #10(byte or word, depends on device, 0 based), takes #3 bytes\n",
        "In page #0 to #1, (0 based) of each block\n"}},
      {"x8, four bytes from byte 2046: the last two pass the main area, ignored", 8,
       {{"BBM location in Main Area", 2046}, {"BBM bytes in Main Area", 4}}, 0, 2,
       {{2046, 0xFF00}},
       {"BB location in Main Area: #2046(byte or word, depends on device, 0 based), takes #1 "
        "bytes\n",
        "In page #0 to #1, (0 based) of each block\n"}},
      {"x8, pages 3 to 6", 8,
       {{"BBM location Page within Block", 3}, {"BBM location Pages", 4}}, 3, 4, {{0, 0xFF00}},
       {"BB location in Main Area: #0(byte or word, depends on device, 0 based), takes #1 bytes\n",
        "In page #3 to #6, (0 based) of each block\n"}},
      {"page at the block's size is ignored, position past the main area ignored", 8,
       {{"BBM location Page within Block", 8}, {"BBM location in Main Area", 2048}}, 0, 2,
       {{0, 0xFF00}},
       {"BB location in Main Area: #0(byte or word, depends on device, 0 based), takes #1 bytes\n",
        "In page #0 to #1, (0 based) of each block\n"}},
      // The default two pages from the last page would pass the block: one page.
      {"last page, default count", 8, {{"BBM location Page within Block", 7}}, 7, 1,
       {{0, 0xFF00}},
       {"BB location in Main Area: #0(byte or word, depends on device, 0 based), takes #1 bytes\n",
        "In page #7 to #7, (0 based) of each block\n"}},
      {"pages past the block ignored", 8,
       {{"BBM location Page within Block", 6}, {"BBM location Pages", 3}}, 6, 2, {{0, 0xFF00}},
       {"BB location in Main Area: #0(byte or word, depends on device, 0 based), takes #1 bytes\n",
        "In page #6 to #7, (0 based) of each block\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const schemetest::Geometry g = Geometry(c.width);
    SchemeDriver drv(kSpBbm, g);
    parttest::SetPartitions(drv.host(), ExampleJob());
    for (const auto& [name, value] : c.values) drv.host().SetValue(name, value);
    drv.SetUp();
    BadBlockMgr* mgr = drv.mgr();
    EXPECT_EQ(mgr->BB_QueryStyle(), BBMARK_PAGECHECK);
    EXPECT_EQ(mgr->BB_MarkGetNumPages(0), c.pages);
    EXPECT_EQ(mgr->BB_MarkGetNumPages(255), c.pages);
    for (int j = 0; j < c.pages; ++j) {
      const Query q = Ask(mgr, g, j);
      EXPECT_EQ(q.page, static_cast<int>(c.first_page) + j);
      EXPECT_EQ(Opened(q, g.main_words), c.opened);
    }
    const std::vector<std::string> want = {"If use the BBM specified BBM detection, then:\n",
                                           c.log[0], c.log[1],
                                           "----------------------------------------------\n"};
    const std::vector<std::string>& log = drv.host().EventLog();
    auto at = std::search(log.begin(), log.end(), want.begin(), want.end());
    EXPECT_NE(at, log.end());
  }
}

// The DUTs whose compare differs at any mark word make the block bad; other words do not count.
// Each scan starts from a clean table and hands it over in place of the mark scan.
TEST_F(QmpSpecialMark, PageResultsCollectPerBlock) {
  const schemetest::Geometry g = Geometry(16);
  SchemeDriver drv(kSpBbm, g);
  parttest::SetPartitions(drv.host(), ExampleJob());
  drv.host().SetValue("BBM location in Main Area", 10);
  drv.host().SetValue("BBM bytes in Main Area", 3);
  drv.SetUp();
  BadBlockMgr* mgr = drv.mgr();
  EXPECT_EQ(mgr->BB_InitialHandleBBMark(), 1);
  std::vector<u16> result(g.PageWords(), 0);
  result[9] = 0x8;
  result[12] = 0x8;
  result[10] = 0x1;
  EXPECT_EQ(mgr->BB_MarkAnalyzePageResult(0, 20, result.data()), 0x1);
  result[10] = 0;
  result[11] = 0x6;
  EXPECT_EQ(mgr->BB_MarkAnalyzePageResult(1, 20, result.data()), 0x6);
  result[11] = 0;
  EXPECT_EQ(mgr->BB_MarkAnalyzePageResult(0, 21, result.data()), 0);
  std::vector<u8> info(256, 0xAA);
  ASSERT_TRUE(mgr->BB_GetBadBlockInfo(info.data()));
  for (u32 b = 0; b < 256; ++b) EXPECT_EQ(info[b], b == 20 ? 0x7 : 0) << b;
  EXPECT_EQ(mgr->BB_InitialHandleBBMark(), 1);
  ASSERT_TRUE(mgr->BB_GetBadBlockInfo(info.data()));
  EXPECT_EQ(info[20], 0);
}

// With the page check, the scan's result is the scheme's: the driver's factory-bad blocks read
// 0x00 everywhere and are found; with no page examined every block is good. Without "bad block
// detection" the algorithm's own mark scan runs.
TEST_F(QmpSpecialMark, ScanThroughTheDriver) {
  struct Case {
    u32 detection;
    u32 pages;  // "BBM location Pages"; 99 = not given
    bool found;
  };
  const Case cases[] = {{1, 99, true}, {1, 0, false}, {0, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.detection) + "/" + std::to_string(c.pages));
    SchemeDriver drv(kSpBbm, Geometry(8));
    parttest::SetPartitions(drv.host(), ExampleJob());
    drv.host().SetValue("bad block detection", c.detection);
    if (c.pages != 99) drv.host().SetValue("BBM location Pages", c.pages);
    drv.SetBadBlocks(2, {30, 31});
    drv.SetUp();
    EXPECT_EQ(drv.Style(), c.detection != 0 ? BBMARK_PAGECHECK : BBMARK_DEFAULT);
    ASSERT_FALSE(drv.PowerUp());
    EXPECT_EQ(drv.BadBlockInfo()[30], c.found ? 0x4 : 0);
    EXPECT_EQ(drv.BadBlockInfo()[31], c.found ? 0x4 : 0);
    drv.Program();
    EXPECT_EQ(drv.Phys(30)[2], c.found ? 32u : 30u);
    EXPECT_EQ(drv.Phys(30)[0], 30u);
  }
}

// The partitions and the spare-sized table are the base scheme's, whose errors name its file.
TEST_F(QmpSpecialMark, BaseSchemeAndTraces) {
  {
    SchemeDriver drv(kSpBbm, Geometry256());
    parttest::SetPartitions(drv.host(), ExampleJob());
    drv.SetUp();
    const std::string set_up = platform::DebugTake();
    EXPECT_NE(set_up.find("BBMgr_QMP_spBBM construct\n"), std::string::npos);
    EXPECT_NE(set_up.find("BBMgr_QMP_spBBM Initialize()\n"), std::string::npos);
    EXPECT_NE(dynamic_cast<BBMgr_QualcommMPF*>(drv.mgr()), nullptr);
    EXPECT_EQ(drv.host().Commits(), 16);
    EXPECT_TRUE(drv.mgr()->HasSpecialBBmark());
    const u16* t = drv.mgr()->GetSpecialBBmark();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t[0], SPBBM_LOW_ALL);
    EXPECT_EQ(t[63], SPBBM_END);
  }
  EXPECT_EQ(platform::DebugTake().rfind("BBMgr_QMP_spBBM Destruct()\nBBMgr_QualcommMPF: dtor\n", 0),
            0u);
  schemetest::Geometry g = Geometry256();
  g.main_words = 1024;
  g.spare_words = 32;
  SchemeDriver drv(kSpBbm, g);
  parttest::SetPartitions(drv.host(), ExampleJob());
  try {
    drv.SetUp();
    ADD_FAILURE() << "set-up succeeded";
  } catch (const HostError& e) {
    EXPECT_EQ(e.Text(), "Page Size is not supported");
    EXPECT_EQ(e.File(), "BBMgr_QualcommMPF");
  }
}

}  // namespace
