// 0xA6 on the scheme driver: the page of a socket without bad blocks, per-socket pages in one
// program call, the page built whatever the base check answered, and refused set-ups.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Block0Support.h"
#include "ecc/crc.h"
#include "support/SchemeDriver.h"

namespace {

using block0test::Bytes;
using block0test::kEffs;
using block0test::Slice;
using schemetest::SchemeDriver;

schemetest::Geometry Geo(u32 main = 2048, u32 spare = 64, u8 width = 8) {
  schemetest::Geometry g;
  g.dev_blocks = 64;
  g.img_blocks = 4;
  g.pages_per_block = 8;
  g.blk_bad_max = 4;
  g.main_words = main / (width / 8);
  g.spare_words = spare / (width / 8);
  g.data_width = width;
  return g;
}

TEST(HccEffs, PagesPerSocketInTheLastPageOfBlock0) {
  SchemeDriver drv(kEffs, Geo());
  drv.SetBadBlocks(1, {2, 300 % 64});
  drv.SetBadBlocks(3, {5});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  drv.Program();
  // A socket without bad blocks: count 0, the CRC over the count and 2038 bytes of 0xFF.
  const Bytes& p0 = *drv.Page(0, 0, 7);
  Bytes area(2040, 0xFF);
  area[0] = area[1] = 0x00;
  EXPECT_EQ(Slice(p0, 0, 4), (Bytes{0x42, 0x23, 0x1A, 0xBB}));
  EXPECT_EQ(Slice(p0, 4, 4), block0test::Le32(ecc::crc32_effs(area.data(), area.size())));
  EXPECT_EQ(Slice(p0, 8, 2040), area);
  EXPECT_EQ(Slice(p0, 2048, 4), Bytes(4, 0xFF));
  EXPECT_EQ(Slice(p0, 2052, 4), block0test::Le32(ecc::effs_bit_index_ecc(p0.data(), 2048)));
  EXPECT_EQ(Slice(p0, 2056, 4), (Bytes{0x53, 0x74, 0x98, 0x78}));
  EXPECT_EQ(Slice(p0, 2060, 52), Bytes(52, 0xFF));
  // Sockets with bad blocks: their own lists, in one program call.
  const Bytes& p1 = *drv.Page(1, 0, 7);
  EXPECT_EQ(Slice(p1, 8, 8), (Bytes{0x02, 0x00, 0x02, 0x00, 0x2C, 0x00, 0xFF, 0xFF}));
  EXPECT_EQ(Slice(*drv.Page(3, 0, 7), 8, 6), (Bytes{0x01, 0x00, 0x05, 0x00, 0xFF, 0xFF}));
  EXPECT_EQ(*drv.Page(2, 0, 7), p0);
  // Every other page is the image's, skip-mapped.
  EXPECT_EQ(*drv.Page(1, 0, 6), drv.ImagePage(0, 6));
  EXPECT_EQ(*drv.Page(1, 3, 0), drv.ImagePage(2, 0));
}

TEST(HccEffs, PageBuiltEvenWhenTheBaseCheckStopsTheJob) {
  SchemeDriver drv(kEffs, Geo());
  drv.SetBadBlocks(2, {0, 9});
  drv.SetUp();
  drv.host().SetFailReportAnswer(0);
  EXPECT_TRUE(drv.PowerUp());
  BadBlockMgr::DATA_MODE_E mode{};
  u8* data[4] = {};
  std::vector<u8> image = drv.Image();
  ImagePageInfo w = drv.Window(image.data(), image.size(), 0, 4);
  drv.mgr()->PageDataGet(0, 7, mode, data, w);
  EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
  EXPECT_EQ(Slice(Bytes(data[2], data[2] + 2112), 8, 6), (Bytes{0x02, 0x00, 0x00, 0x00, 0x09, 0x00}));
}

TEST(HccEffs, RefusedSetUps) {
  const std::string text = "HCC EFFS page needs 2048 main and 12 spare bytes per page.";
  for (const schemetest::Geometry& g : {Geo(512, 16), Geo(4096, 128), Geo(2048, 8)}) {
    SCOPED_TRACE(std::to_string(g.MainBytes()) + " + " + std::to_string(g.spare_words));
    SchemeDriver drv(kEffs, g);
    const HostError e = block0test::Raised([&] { drv.SetUp(); });
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.File(), "BBMgr_Skip_HCC_EFFS");
    EXPECT_EQ(e.Text(), text);
  }
  // x16 with 1024 + 32 words is the same page.
  SchemeDriver x16(kEffs, Geo(2048, 64, 16));
  x16.SetUp();
  // Host memory refused for a page buffer.
  SchemeDriver drv(kEffs, Geo());
  drv.host().SetMemLimit(1000);  // the lists fit, a page does not
  const HostError e = block0test::Raised([&] { drv.SetUp(); });
  EXPECT_EQ(e.Code(), 545u);
  EXPECT_EQ(e.Text(), "No memory for the EFFS pages.");
}

}  // namespace
