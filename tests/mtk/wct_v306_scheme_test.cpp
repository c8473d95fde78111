// "MTK WCT/SE2/CS5 Style V306" and "MTK Android Nand Writer 6516" through the scheme driver: the
// rotation of short partitions, an extended header that ends with its page, the silent
// revision, and the marker block's mark position and memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ProgAPI.h"
#include "platform/debug.h"
#include "tests/mtk/MtkSupport.h"
#include "tests/mtk/WctSupport.h"

namespace {

using schemetest::SchemeDriver;
using wcttest::Entry;
using wcttest::Part;
constexpr u32 kV306 = 0xB9, k6516 = 0xEE;

// 600 blocks of 4 pages of 2048 + 64 bytes, x8.
schemetest::Geometry Geometry() {
  schemetest::Geometry g = mtktest::Geometry600();
  g.img_blocks = 40;
  return g;
}
wcttest::Geo Geo() {
  wcttest::Geo g;
  g.pages = 4;
  return g;
}

// FMD 5, format 1: partition 0 at 0 (2 blocks), partition 1 at 2 (bit 6, `size` blocks), 2 and
// 3 after it, the disk from logical 10 (one region, descriptor 10, mapping-table block 11). The
// map table in block 30 lists 0, 1, then 20 on.
void SetFmd5(SchemeDriver& drv, u32 size, u32 ex_block = 8, u32 ex_addr = 0) {
  sim::Host& h = drv.host();
  h.SetValue("FMD Version", 0x500);
  h.SetValue("Feature set", 1);
  h.SetValue("Ex-Header Block", ex_block);
  h.SetValue("Ex-Header Addr", ex_addr);
  const u64 m = 30 * 4 * 2048;
  h.SetValue("Map Table Offset", static_cast<u32>(m));
  wcttest::SetPartitions(
      h, {{0, 2, 0, 0}, {2, size, 0x40, 0}, {6, 2, 0, 0}, {8, 2, 0, 0}, {10, 4, 4, 0}});
  std::vector<u8> image = SchemeDriver::PatternImage(drv.geometry());
  std::vector<u32> t;
  for (u32 i = 0; i < 60; ++i) t.push_back(i < 2 ? i : 18 + i);
  wcttest::PutMapTable(image, Geo(), m, t);
  wcttest::PutDescriptor(
      image, Geo(), 10,
      {1, 1, 4, 2, 2, 20, {Entry(100, 0), Entry(101, 0), Entry(102, 0), Entry(103, 0)}});
  drv.SetImage(image);
}

using schemetest::Translate;

using mtktest::SchemePage;

// Partition 1 on map-table blocks 20 on, block 22 bad on DUT 0: its first physical block serves
// its last logical block; one block stays; an empty partition leaves partition 0's last block
// where it is.
TEST(WctV306Scheme, RotationOfPartitionsOfEverySize) {
  struct Case {
    u32 size;
    std::vector<std::pair<u32, std::array<u32, 4>>> want;  // logical block -> per DUT
  } cases[] = {
      {4,
       {{2, {21, 21, 21, 21}},
        {3, {23, 22, 22, 22}},
        {4, {24, 23, 23, 23}},
        {5, {20, 20, 20, 20}},
        {1, {1, 1, 1, 1}}}},
      {2, {{2, {21, 21, 21, 21}}, {3, {20, 20, 20, 20}}}},
      {1, {{2, {20, 20, 20, 20}}, {1, {1, 1, 1, 1}}}},
      {0, {{1, {1, 1, 1, 1}}, {0, {0, 0, 0, 0}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("size " + std::to_string(c.size));
    SchemeDriver drv(kV306, Geometry());
    SetFmd5(drv, c.size);
    drv.SetBadBlocks(0, {22});
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    for (const auto& [l, phys] : c.want) EXPECT_EQ(Translate(drv, l), phys) << "logical " << l;
  }
}

// A record that ends exactly with page 0's main area is patched there; page 1 stays the image
// page. No developer trace is written.
TEST(WctV306Scheme, ExtendedHeaderEndingWithItsPageAndNoTraces) {
  SchemeDriver drv(kV306, Geometry());
  SetFmd5(drv, 2, 8, 1920);
  platform::DebugTake();
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  const std::vector<u8> page0 = wcttest::Generated(drv.ImagePage(8, 0), Geo(),
                                                   [](std::vector<u8>& p) {
                                                     // partition 1 (blocks 2, 3) on map-table
                                                     // indexes 3, 2 after its rotation
                                                     wcttest::Put32(p, 1920 + 32, 3);
                                                     wcttest::Put32(p, 1920 + 36, 2);
                                                     wcttest::Put32(p, 1920 + 72, 2);
                                                   },
                                                   {});
  for (u32 d = 0; d < 4; ++d) {
    EXPECT_EQ(SchemePage(drv, d, 8, 0), page0);
    EXPECT_EQ(SchemePage(drv, d, 8, 1), drv.ImagePage(8, 1));
  }
  const std::string traces = platform::DebugTake();
  for (const char* t : {"BBMgr_MTK_WCT:", "m_Feature", "m_dw", "m_region_num", "disk_loop",
                        "header_blk", "remap_idx", "blk == 0"})
    EXPECT_EQ(traces.find(t), std::string::npos) << t;
}

// ---------------------------------------------------------------- 0xEE

TEST(Mtk6516Scheme, MarkPositionAndMarkerBlock) {
  struct Case {
    const char* what;
    bool set;
    u32 value;
    u32 spare_byte;  // of the 0x00; 0 with error
    u32 error;
  } cases[] = {
      {"absent", false, 0, 48, 0},
      {"0x0FFFFFFF", true, 0x0FFFFFFF, 48, 0},
      {"5", true, 5, 10, 0},
      {"31, the last pair", true, 31, 62, 0},
      {"32, past the spare", true, 32, 0, 553},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    schemetest::Geometry g = Geometry();
    g.img_blocks = 600;
    SchemeDriver drv(k6516, g);
    if (c.set) drv.host().SetValue("BB: mark position", c.value);
    if (c.error != 0) {
      EXPECT_THROW(drv.SetUp(), HostError);
      EXPECT_EQ(drv.host().Errors().back().code, c.error);
      EXPECT_EQ(drv.host().Errors().back().file, "BBMgr_MTK_Android_NAND_6516");
      continue;
    }
    drv.SetUp();
    // 600 - 20 data blocks, then the marker on the last block of every device.
    EXPECT_EQ(drv.mgr()->NumBlocksProgGet(), 581u);
    EXPECT_TRUE(drv.mgr()->NeedBBMStyleErase());
    ASSERT_FALSE(drv.PowerUp());
    EXPECT_EQ(Translate(drv, 580), (std::array<u32, 4>{599, 599, 599, 599}));
    const std::vector<u8> text = SchemePage(drv, 0, 580, 2);  // p - 2 of 4 pages
    for (u32 k = 0; k < 64; ++k)
      EXPECT_EQ(text[2048 + k], k == c.spare_byte ? 0x00 : 0xFF) << "spare byte " << k;
    // The host's image window is left as it was.
    EXPECT_EQ(std::vector<u8>(drv.Image().begin() + 580 * g.BlockBytes() + 2 * g.PageBytes(),
                              drv.Image().begin() + 580 * g.BlockBytes() + 3 * g.PageBytes()),
              drv.ImagePage(580, 2));
  }
}

TEST(Mtk6516Scheme, RefusedListPageMemoryIsReported) {
  schemetest::Geometry g = Geometry();
  g.img_blocks = 600;
  SchemeDriver drv(k6516, g);
  drv.CheckHostMemory(false);
  drv.host().SetMemLimit(3 * g.PageBytes() + 100);
  EXPECT_THROW(drv.SetUp(), HostError);
  EXPECT_EQ(drv.host().Errors().back().code, 545u);
}

}  // namespace
