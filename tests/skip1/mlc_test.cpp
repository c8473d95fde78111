// MLC page-skipping schemes: fixed pages of logical block 0 (0x62, 0x8A, 0xB0, 0xBA) and blank
// pages in a program step (0x8B).
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "platform/debug.h"
#include "tests/skip1/Skip1Support.h"

namespace {

using schemetest::SchemeDriver;
using skip1::Raised;

struct FixedPages {
  u32 id;
  const char* cls;
  std::set<u32> left_out;
};

const std::vector<FixedPages>& Schemes() {
  static const std::vector<FixedPages> v = {
      {0x62, "BBMgr_Skip_MLC", {2, 3, 4, 5, 126, 127}},
      {0x8A, "BBMgr_Skip_MLC2", {4, 5, 6, 7, 8, 9, 126, 127}},
      {0xB0, "BBMgr_Skip_MLC4", {4, 5, 6, 7, 8, 9, 126, 127}},
      {0xBA, "BBMgr_Skip_MLC5", {4, 5, 6, 7, 8, 9, 126, 127}},
  };
  return v;
}

TEST(MlcFixedPages, LeftOutPagesOfLogicalBlock0) {
  for (const FixedPages& s : Schemes()) {
    for (u32 pages : {128u, 64u}) {
      SCOPED_TRACE(testing::Message() << s.cls << ", " << pages << " pages per block");
      schemetest::Geometry g = skip1::Small(8, pages, 2);
      SchemeDriver drv(s.id, g);
      drv.SetBadBlocks(1, {0});  // logical block 0 lands on block 1 there
      drv.SetBadBlocks(2, {1});
      drv.SetUp();
      EXPECT_FALSE(drv.PowerUp());
      EXPECT_EQ(drv.mgr()->NumBlocksProgGet(), 6u);
      EXPECT_EQ(drv.mgr()->NumBlocksReadGet(), 6u);
      drv.Program();
      EXPECT_EQ(drv.Phys(0), (std::array<u32, 4>{0, 1, 0, 0}));
      EXPECT_EQ(drv.Phys(1), (std::array<u32, 4>{1, 2, 2, 1}));
      for (u32 p = 0; p < pages; ++p) {
        const u8 want = s.left_out.count(p) != 0 ? 0x0 : 0xD;  // DUT 1 failed at block 0
        EXPECT_EQ(skip1::ProgrammedOn(drv, 0, p) & 0xD, want) << "page " << p;
        EXPECT_EQ(skip1::ProgrammedOn(drv, drv.Phys(1)[0], p), 0x9) << "page " << p;
      }
      // The same pages are left out on the socket whose block 0 is bad.
      BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_DUT;
      u8* data[4] = {};
      std::vector<u8> image = drv.Image();
      ImagePageInfo w{};
      w.beg_data_p = image.data();
      w.end_data_p = image.data() + image.size() - 1;
      drv.mgr()->PageDataGet(0, *s.left_out.begin(), mode, data, w);
      EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
      for (u8* p : data) EXPECT_EQ(p, nullptr);
      EXPECT_TRUE(drv.Problems().empty());
    }
  }
}

TEST(MlcFixedPages, ReadBackStoresTheErasedPages) {
  for (const FixedPages& s : Schemes()) {
    SCOPED_TRACE(s.cls);
    SchemeDriver drv(s.id, skip1::Small(8, 16, 2));
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    drv.Program();
    const std::vector<u8> image = drv.Read(3);
    const u32 bytes = drv.geometry().PageBytes();
    for (u32 p = 0; p < 16; ++p) {
      const std::vector<u8> got(image.begin() + p * bytes, image.begin() + (p + 1) * bytes);
      if (s.left_out.count(p) != 0)
        EXPECT_EQ(got, std::vector<u8>(bytes, 0xFF)) << p;
      else
        EXPECT_EQ(got, drv.ImagePage(0, p)) << p;
    }
    platform::DebugTake();
    drv.Destroy();
    EXPECT_EQ(platform::DebugTake(), std::string(s.cls) + ": dtor\nBadBlockMgr: dtor\n");
  }
}

TEST(MlcFixedPages, TranslationPastTheDeviceIsAnErrorOnAnySocket) {
  SchemeDriver drv(0x8A, skip1::Small(8, 16, 2));
  drv.SetBadBlocks(3, {0, 6});  // fails at the base check and is switched off
  drv.SetUp();
  EXPECT_FALSE(drv.PowerUp());
  EXPECT_EQ(drv.Active(), 0x7);
  u32 phys[4];
  const HostError e = Raised([&] { drv.mgr()->BlockNumTranslate(6, phys); });
  EXPECT_EQ(e.Code(), 40u);
  EXPECT_EQ(e.File(), "BBMgr_Skip_MLC2");
}

// An image with blank pages: block 2 page 1 all 0xFF; block 3 page 0 all 0xFF but one spare
// byte (x8) or the last spare byte (x16).
std::vector<u8> ImageWithBlankPages(const schemetest::Geometry& g) {
  std::vector<u8> image = SchemeDriver::PatternImage(g);
  const u32 bytes = g.PageBytes();
  auto page = [&](u32 b, u32 p) { return image.data() + (b * g.pages_per_block + p) * bytes; };
  std::memset(page(2, 1), 0xFF, bytes);
  std::memset(page(3, 0), 0xFF, bytes);
  page(3, 0)[bytes - 1] = 0xFE;
  return image;
}

TEST(MlcBlankPages, BlankPagesAreLeftOutInAProgramStepOnly) {
  for (u8 width : {8, 16}) {
    SCOPED_TRACE(testing::Message() << "x" << int{width});
    schemetest::Geometry g = skip1::Small(16, 4, 2);
    g.data_width = width;
    SchemeDriver drv(0x8B, g);
    drv.SetImage(ImageWithBlankPages(g));
    drv.SetBadBlocks(0, {1});
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    drv.host().SetDevOp(AlgorithmTypes::PROGRAM);
    platform::DebugTake();
    drv.Program();
    const std::string trace = platform::DebugTake();
    EXPECT_EQ(skip1::Count(trace, "Page Skip on Blk = "), 1);
    EXPECT_EQ(skip1::Count(trace, "Page Skip on Blk = 2, Page = 1\n"), 1);
    // Logical 2 is in block 2, on DUT 0 in block 3 (block 1 bad): its page 1 stays erased.
    EXPECT_EQ(drv.Phys(2), (std::array<u32, 4>{3, 2, 2, 2}));
    EXPECT_EQ(skip1::ProgrammedOn(drv, 2, 1), 0x1);  // DUT 0: logical 1's page
    EXPECT_EQ(drv.Page(0, 3, 1), nullptr);
    EXPECT_NE(drv.Page(0, 3, 0), nullptr);
    // Logical 3 page 0: one spare byte is not blank, so it is programmed.
    EXPECT_NE(drv.Page(0, 4, 0), nullptr);
    EXPECT_EQ(skip1::ProgrammedOn(drv, 3, 0), 0xF);

    // Any other step hands the page out as the image holds it (verify then compares 0xFF with
    // the erased page).
    for (AlgorithmTypes::DEV_OP_E op :
         {AlgorithmTypes::VERIFY, AlgorithmTypes::PROGRAM_VERIFY, AlgorithmTypes::BLANKCHECK}) {
      drv.host().SetDevOp(op);
      BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_DUT;
      u8* data[4] = {};
      std::vector<u8> image = drv.Image();
      ImagePageInfo w{};
      w.beg_data_p = image.data();
      w.end_data_p = image.data() + image.size() - 1;
      drv.mgr()->PageDataGet(2, 1, mode, data, w);
      EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
      ASSERT_NE(data[0], nullptr) << op;
      EXPECT_EQ(std::vector<u8>(data[0], data[0] + g.PageBytes()), drv.DevicePage(0, 3, 1)) << op;
    }
    EXPECT_TRUE(drv.Problems().empty());
    platform::DebugTake();
    drv.Destroy();
    EXPECT_EQ(platform::DebugTake(), "BBMgr_Skip_MLC3: dtor\nBadBlockMgr: dtor\n");
  }
}

}  // namespace
