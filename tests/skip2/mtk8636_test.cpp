// "Skip MTK8636" (0x122): the marker bytes in the middle of the main area of pages 0 and 1, judged
// by the scheme's page checks during the power-up scan, and the geometry it accepts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/debug.h"
#include "skip2/Skip2Util.h"
#include "support/SchemeDriver.h"

namespace {

using schemetest::Geometry;
using schemetest::SchemeDriver;

constexpr u32 kMtk8636 = 0x122;

Geometry PageGeometry() {
  Geometry g;
  g.dev_blocks = 16;
  g.img_blocks = 16;
  g.pages_per_block = 2;
  g.blk_bad_max = 4;
  g.main_words = 2048;
  g.spare_words = 64;
  return g;
}

// The pattern image with erased marker bytes everywhere.
std::vector<u8> MarkerFreeImage(const Geometry& g) {
  std::vector<u8> image = SchemeDriver::PatternImage(g);
  for (u32 b = 0; b < g.img_blocks; ++b)
    for (u32 p = 0; p < g.pages_per_block; ++p) {
      u8* page = image.data() + (static_cast<u64>(b) * g.pages_per_block + p) * g.PageBytes();
      page[1024] = page[1025] = 0xFF;
    }
  return image;
}

void SetMarker(std::vector<u8>& image, const Geometry& g, u32 block, u32 page, u32 byte, u8 v) {
  image[(static_cast<u64>(block) * g.pages_per_block + page) * g.PageBytes() + byte] = v;
}

TEST(Mtk8636, ThePageChecksFindFactoryBadBlocksOnActiveDutsOnly) {
  // DUT 3 is not in a socket: its device is never judged.
  SchemeDriver drv(kMtk8636, PageGeometry(), 0x7);
  drv.host().SetValue("bad block detection", 1);
  drv.SetBadBlocks(1, {7});
  drv.SetBadBlocks(0, {3, 7});
  drv.SetBadBlocks(3, {9});
  drv.SetUp();
  EXPECT_EQ(drv.Style(), BBMARK_PAGECHECK);
  ASSERT_FALSE(drv.PowerUp());
  std::vector<u8> expect(16, 0);
  expect[3] = 0x01;
  expect[7] = 0x03;
  EXPECT_EQ(drv.BadBlockInfo(), expect);
  // The found blocks feed the skip mapping.
  EXPECT_EQ(skip2::Translate(drv.mgr(), 6), (std::array<u32, 4>{8, 6, 6, 6}));
  EXPECT_EQ(skip2::Translate(drv.mgr(), 7), (std::array<u32, 4>{9, 8, 7, 7}));
}

TEST(Mtk8636, OnlyA00AtByte1024Or1025OfPage0Or1MarksABlock) {
  const Geometry g = PageGeometry();
  std::vector<u8> image = MarkerFreeImage(g);
  SetMarker(image, g, 5, 1, 1025, 0x00);  // marked
  SetMarker(image, g, 6, 0, 1024, 0x00);  // marked
  SetMarker(image, g, 8, 0, 1024, 0xF0);  // not 0x00: good
  SetMarker(image, g, 9, 1, 1023, 0x00);  // beside the marker: good
  SetMarker(image, g, 10, 1, 1026, 0x00);

  SchemeDriver drv(kMtk8636, g);
  drv.host().SetValue("bad block detection", 1);
  drv.SetImage(image);
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  drv.Program();
  // The power-down rescan judges what was programmed: every change is reported.
  drv.PowerDown();
  const std::vector<std::string> expect = {
      "Inconsistent Bad Block Info: Block 5 was 0x0, now 0xF",
      "Inconsistent Bad Block Info: Block 6 was 0x0, now 0xF",
  };
  EXPECT_EQ(drv.Problems(), expect);
}

TEST(Mtk8636, EachCheckPageComparesTheLowByteOfTheTwoMarkerWordsWith00) {
  SchemeDriver drv(kMtk8636, PageGeometry());
  drv.SetUp();
  BadBlockMgr* mgr = drv.mgr();
  EXPECT_EQ(mgr->BB_MarkGetNumPages(3), 2);
  std::vector<u16> expect(2112, 0x1234), mask(2112, 0);
  int page = -1;
  EXPECT_EQ(mgr->BB_MarkQueryPage(1, 3, page, expect.data(), mask.data()), 1);
  EXPECT_EQ(page, 1);
  for (u32 i = 0; i < 2112; ++i) {
    const bool marker = i == 1024 || i == 1025;
    EXPECT_EQ(mask[i], marker ? 0xFF00 : 0xFFFF) << i;
    EXPECT_EQ(expect[i], marker ? 0x0000 : 0x1234) << i;
  }
  // Result bits: set where a DUT's word differed. The pass never ends early.
  std::vector<u16> result(2112, 0xF);
  result[1025] = 0xD;  // DUT 1 read 0x00 at byte 1025
  EXPECT_EQ(mgr->BB_MarkAnalyzePageResult(1, 7, result.data()), 0);
  std::vector<u8> info(16, 0xEE);
  EXPECT_TRUE(mgr->BB_GetBadBlockInfo(info.data()));
  std::vector<u8> want(16, 0);
  want[7] = 0x02;
  EXPECT_EQ(info, want);
  // A new scan starts from nothing.
  EXPECT_EQ(mgr->BB_InitialHandleBBMark(), 1);
  EXPECT_TRUE(mgr->BB_GetBadBlockInfo(info.data()));
  EXPECT_EQ(info, std::vector<u8>(16, 0));
}

TEST(Mtk8636, OtherGeometriesAreRefused) {
  struct Case {
    u32 main_words;
    u32 spare_words;
    u8 bits;
    const char* text;
  };
  const Case cases[] = {
      {4096, 224, 8, "Current only support 2048+64 8bit."},
      {2048, 128, 8, "Current only support 2048+64 8bit."},
      {512, 16, 8, "Current only support 2048+64 8bit."},
      {1024, 32, 16, "Current only support 8 bit device."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.main_words);
    Geometry g = PageGeometry();
    g.main_words = c.main_words;
    g.spare_words = c.spare_words;
    g.data_width = c.bits;
    SchemeDriver drv(kMtk8636, g);
    const auto err = skip2::ExpectError(drv, [&] { drv.SetUp(); });
    EXPECT_EQ(err.code, 553u);
    EXPECT_EQ(err.text, c.text);
    EXPECT_EQ(err.file, "BBMgr_Skip_MTK8636");
  }
}

TEST(Mtk8636, TracesTheConstructionAndTheMarkerPositions) {
  SchemeDriver drv(kMtk8636, PageGeometry());
  platform::DebugTake();
  drv.SetUp();
  const std::string trace = platform::DebugTake();
  EXPECT_NE(trace.find("BBMgr_Skip_MTK8636: Ctor\n"), std::string::npos);
  EXPECT_NE(trace.find("BBMARKPOS1 = 0x1024\nBBMARKPOS2 = 0x1025\n"), std::string::npos);
}

}  // namespace
