// 0x10D and 0x131 through the scheme driver: area arithmetic, the check-value parity, pages of
// other sizes, refused set-ups and host memory; 0x131's lists past 256 entries read back as
// written, and a table pass that does not inherit the last one's blocks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "schemes/table_ecc/BBMgr_SkipWithBBT7ByteECC.h"
#include "schemes/table_ecc/BBMgr_Skip_SNS.h"
#include "snsbbt/SnsSupport.h"
#include "support/SchemeDriver.h"
#include "table/TableSupport.h"

namespace {

using tabletest::Raised;
using Area = BBMgr_Skip_SNS::SnUpdateInfo;

// In the expected values this marks a field of an unused area, the same value that a start
// parameter takes to switch an area off.
constexpr u32 kU = snstest::kNone;

// Four pages a block keep the arithmetic short: page n of the image lies in block n / 4, page n %
// 4.
schemetest::Geometry Sns(u32 main_bytes = 2048, u32 spare_bytes = 64) {
  schemetest::Geometry g;
  g.dev_blocks = 16;
  g.img_blocks = 8;
  g.pages_per_block = 4;
  g.blk_bad_max = 4;
  g.main_words = main_bytes;
  g.spare_words = spare_bytes;
  return g;
}

TEST(SkipSnsScheme, AreasOfStartAndSize) {
  struct Case {
    const char *name;
    u32 start, size;
    // Expected start block, end block, start page and end page; the pages count within their
    // block.
    u32 sb, eb, sp, ep;
  };
  // Pages of 2048 words, 4 pages a block.
  const Case cases[] = {
      {"size 0: one page", 5 * 2048 + 10, 0, 1, 1, 1, 1},
      {"size of a page: into the next page", 6 * 2048, 2048, 1, 1, 2, 3},
      {"last page of a block: into the next block", 7 * 2048, 2048, 1, 2, 3, 0},
      {"one word above a page: unused", 2048, 2049, kU, kU, kU, kU},
      {"start 0xFFFFFFFF: unused", kU, 0, kU, kU, kU, kU},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Start and size are in words, and the end page is the one that holds word start + size,
    // itself included. Start 6 * 2048 with size 2048 ends at word 7 * 2048, so the area covers
    // pages 2 and 3 of block 1.
    const Area a = BBMgr_Skip_SNS::AreaOf(c.start, c.size, 2048, 4);
    EXPECT_EQ(a.StartBlock, c.sb);
    EXPECT_EQ(a.EndBlock, c.eb);
    EXPECT_EQ(a.StartPage, c.sp);
    EXPECT_EQ(a.EndPage, c.ep);
  }
  const Area across = BBMgr_Skip_SNS::AreaOf(7 * 2048, 2048, 2048, 4);
  // The area runs from page 3 of block 1 to page 0 of block 2. Its start page is larger than its
  // end page, so a test on page numbers alone, without the block, would fail here.
  EXPECT_TRUE(across.Holds(1, 3));
  EXPECT_TRUE(across.Holds(2, 0));
  EXPECT_FALSE(across.Holds(1, 2));
  EXPECT_FALSE(across.Holds(2, 1));
  // Word 2048 lies in page 1 of block 0, yet an area that is too large is dropped whole and does
  // not hold even its start page.
  EXPECT_FALSE(BBMgr_Skip_SNS::AreaOf(2048, 2049, 2048, 4).Holds(0, 1));
}

// A page of 0xFF but for its last spare byte is not blank: both sectors get the parity of 1033
// bytes of 0xFF and the stray byte is erased.
TEST(SkipSnsScheme, AllOnesSectorsGetTheCheckValueParity) {
  const schemetest::Geometry g = Sns();
  schemetest::SchemeDriver drv(0x10D, g);
  std::vector<u8> image = schemetest::SchemeDriver::PatternImage(g);
  // Image offsets count the spare bytes, 2112 a page, whereas the area start set below counts main
  // words only, 2048 a page. Both name page 2 of block 1.
  const size_t at = (1 * 4 + 2) * size_t{2112};
  std::fill(image.begin() + at, image.begin() + at + 2112, 0xFF);
  image[at + 2111] = 0x00;
  drv.SetImage(image);
  snstest::SetAreas(drv.host(), {{(1 * 4 + 2) * 2048, 0}});
  // With block 1 bad, logical block 1 moves to physical block 2, where the page is looked up
  // below. The area still applies, as it is given in logical blocks.
  drv.SetBadBlocks(0, {1});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  drv.Program();
  const std::vector<u8> *page = drv.Page(0, 2, 2);
  ASSERT_NE(page, nullptr);
  for (u32 s : {0u, 1056u}) {
    // The parity follows the 1024 data bytes and the first 9 ECC bytes, so it fills bytes 1033 to
    // 1053 of the sector; its first four and last three bytes are checked.
    EXPECT_EQ(snstest::Bytes(*page, s + 1033, 4), (std::vector<u8>{0xE5, 0x70, 0xD0, 0x61}));
    EXPECT_EQ(snstest::Bytes(*page, s + 1051, 3), (std::vector<u8>{0x9C, 0xB3, 0x4B}));
  }
  // Byte 2111 ends the second sector's ECC area, which is reset to 0xFF before the parity is
  // written. The stray zero therefore vanishes.
  EXPECT_EQ((*page)[2111], 0xFF);
  EXPECT_EQ(*drv.Page(0, 2, 1), drv.ImagePage(1, 1));
}

TEST(SkipSnsScheme, PageSizes) {
  // 4096 + 224: four sectors rebuilt.
  {
    const schemetest::Geometry g = Sns(4096, 224);
    schemetest::SchemeDriver drv(0x10D, g);
    snstest::SetAreas(drv.host(), {{3 * 4096, 0}});
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    drv.Program();
    // Four sectors of 1056 bytes end at 4224 of the page's 4320 bytes. The last 96 bytes must come
    // through as in the image, which the comparison of whole pages covers.
    EXPECT_EQ(*drv.Page(0, 0, 3), snstest::WithSnsEcc(drv.ImagePage(0, 3), 4096));
  }
  // 512 + 16: the ECC area would lie past the page.
  {
    schemetest::SchemeDriver drv(0x10D, Sns(512, 16));
    // All eight areas are unused, and the page size is refused all the same.
    snstest::SetAreas(drv.host(), {});
    const HostError e = Raised([&] { drv.SetUp(); });
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.File(), std::string("BBMgr_Skip_SNS"));
  }
}

TEST(SkipSnsScheme, MissingParameterAndRefusedMemory) {
  {
    schemetest::SchemeDriver drv(0x10D, Sns());
    for (u32 i = 1; i <= 8; ++i) {
      drv.host().SetValue("SNS Partition " + std::to_string(i) + " Start", kU);
      // Only the last size is left out, so the error must name partition 8. A size is required
      // even when the start marks the area as unused.
      if (i < 8) drv.host().SetValue("SNS Partition " + std::to_string(i) + " Size", 0);
    }
    const HostError e = Raised([&] { drv.SetUp(); });
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.Text(), std::string("Missing parameter: SNS Partition 8 Size"));
  }
  // Both allocations made by SetUp are refused in turn, and the code is 545 rather than the 553 of
  // a bad parameter.
  for (u64 n : {1u, 2u}) {
    schemetest::SchemeDriver drv(0x10D, Sns());
    snstest::SetAreas(drv.host(), {});
    drv.host().FailMemAllocCall(n);
    const HostError e = Raised([&] { drv.SetUp(); });
    EXPECT_EQ(e.Code(), 545u) << n;
  }
}

// ---------------------------------------------------------------- 0x131

schemetest::Geometry Bbt7(u32 blocks = 64) {
  schemetest::Geometry g;
  g.dev_blocks = blocks;
  // Four image blocks are just enough: 0 and 1 for the boot pages, 2 and 3 for the lists.
  g.img_blocks = 4;
  g.pages_per_block = 64;
  g.blk_bad_max = 10;
  g.main_words = 2048;
  g.spare_words = 64;
  return g;
}

TEST(SkipBbt7ByteEccScheme, RefusedGeometries) {
  struct Case {
    const char *name;
    schemetest::Geometry g;
    const char *text;
  };
  std::vector<Case> cases;
  schemetest::Geometry g = Bbt7();
  g.data_width = 16;
  // 1024 + 32 words of 16 bits have the same 2048 + 64 bytes as the accepted page, so the bus
  // width is the only thing wrong.
  g.main_words = 1024;
  g.spare_words = 32;
  cases.push_back({"16-bit bus", g, "Current only support 8 bit device."});
  g = Bbt7();
  g.main_words = 4096;
  g.spare_words = 224;
  cases.push_back({"4096 + 224", g, "Current only support 2048+64 8bit."});
  g = Bbt7();
  g.pages_per_block = 128;
  cases.push_back({"128 pages a block", g, "Current only support 64 pages per block."});
  g = Bbt7(1024);
  // One more than the 512 two-byte entries of a list page; the device gets 1024 blocks so that the
  // limit stays within its size.
  g.blk_bad_max = 513;
  cases.push_back({"513 bad blocks", g, "The bad block list page holds 512 blocks."});
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    schemetest::SchemeDriver drv(0x131, c.g);
    const HostError e = Raised([&] { drv.SetUp(); });
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.Text(), std::string(c.text));
  }
  for (u64 n = 1; n <= 3; ++n) {
    schemetest::SchemeDriver drv(0x131, Bbt7());
    drv.host().FailMemAllocCall(n);
    const HostError e = Raised([&] { drv.SetUp(); });
    EXPECT_EQ(e.Code(), 553u);
    // The first allocation reports its failure without a line end, the second and third with one,
    // so the texts differ by n.
    EXPECT_EQ(e.Text(), std::string(n == 1 ? "Malloc is not successful." : "Malloc is not successful.\n"));
  }
}

// 300 bad blocks on DUT 0: 256 entries in the first sector, the rest from byte 528 with their own
// code; the next power-up reads all of them back.
TEST(SkipBbt7ByteEccScheme, ListPastTheFirstSectorReadsBack) {
  schemetest::Geometry g = Bbt7(1024);
  g.blk_bad_max = 400;
  schemetest::SchemeDriver drv(0x131, g);
  std::vector<u8> image = schemetest::SchemeDriver::PatternImage(g);
  image[512] = 0xC9;
  for (u32 b : {2u, 3u}) {
    u8 *p = image.data() + b * 64 * size_t{2112};
    // 1040 bytes cover both entry areas, 0 to 511 and 528 to 1039, along with the bytes between
    // them. Unused entries must read 0xFF.
    std::fill(p, p + 1040, 0xFF);
    p[512] = 0xBB;
    p[513] = 0xFF;
  }
  drv.SetImage(image);
  std::vector<u32> bad;
  // Blocks 0 to 9 stay good, so the boot and list blocks keep their own places and only the list
  // contents vary.
  for (u32 b = 10; b < 310; ++b) bad.push_back(b);
  drv.SetBadBlocks(0, bad);
  drv.host().SetValue("bad block detection", 2);
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  drv.Program();
  std::vector<u8> want(image.begin() + 2 * 64 * 2112, image.begin() + (2 * 64 + 1) * 2112);
  want[514] = 3;
  want[515] = 0;
  for (u32 k = 0; k < 300; ++k) {
    // Entry 255 ends at byte 511; entry 256 jumps to 528, past the mark, link and code bytes. The
    // last one, k = 299, is block 309 at byte 614, stored as 0x35 0x01.
    const u32 at = k < 256 ? 2 * k : 528 + 2 * (k - 256);
    want[at] = static_cast<u8>(bad[k]);
    want[at + 1] = static_cast<u8>(bad[k] >> 8);
  }
  // The codes come last because they cover the bytes set above: the first spans 0 to 519, with the
  // link at 514, the second 528 to 1039, stored at 1041.
  snstest::Put7ByteCode(want);
  snstest::Put7ByteCode(want, 528, 1041, 512);
  EXPECT_EQ(*drv.Page(0, 2, 0), want);
  drv.PowerDown();
  ASSERT_FALSE(drv.PowerUp());
  EXPECT_EQ(schemetest::ListedBadBlocks(drv.mgr(), 0), bad);
  EXPECT_TRUE(schemetest::ListedBadBlocks(drv.mgr(), 1).empty());
}

// Two table passes in a row: the second reports only what its pages list; an entry at or beyond
// the device's blocks ends a list; a list block named past the device is not read.
TEST(SkipBbt7ByteEccScheme, EachPassStandsAlone) {
  schemetest::SchemeDriver drv(0x131, Bbt7());
  drv.SetUp();
  BadBlockMgr *mgr = drv.mgr();
  // Plays one table pass by hand: a boot page naming the list block, the queries for the list
  // page, then four list pages. It returns the bad block map with one bit per socket.
  auto pass = [&](std::vector<u16> entries, u16 named = 5) {
    // One byte of the page per u16 element, which is why list entries are split into a low and a
    // high element below.
    std::vector<u16> boot(2112, 0xFF), list(2112, 0xFF);
    boot[512] = 0xC9;
    boot[517] = named;
    list[512] = 0xBB;
    list[513] = 0xFF;
    for (size_t k = 0; k < entries.size(); ++k) {
      list[2 * k] = entries[k] & 0xFF;
      list[2 * k + 1] = entries[k] >> 8;
    }
    u16 *b[4] = {boot.data(), boot.data(), boot.data(), boot.data()};
    u16 *l[4] = {list.data(), list.data(), list.data(), list.data()};
    EXPECT_TRUE(mgr->BB_TableAnalyzeResult(0, b));
    // The page starts at 1 so that the check for 0 proves the query wrote it.
    int block = 0, page = 1;
    EXPECT_EQ(mgr->BB_TableQueryPage(3, block, page), 1);
    EXPECT_EQ(block, named < 64 ? named : 2);  // a block past the device is not read
    EXPECT_EQ(page, 0);
    EXPECT_EQ(mgr->BB_TableQueryPage(5, block, page), 0);
    // All four sockets share the same buffers, so a listed block shows up as 0xF in the map.
    for (int i = 1; i <= 4; ++i) EXPECT_TRUE(mgr->BB_TableAnalyzeResult(i, l));
    std::vector<u8> info(64, 0);
    EXPECT_TRUE(mgr->BB_GetBadBlockInfo(info.data()));
    return info;
  };
  std::vector<u8> info = pass({7, 9});
  EXPECT_EQ(info[7], 0xF);
  EXPECT_EQ(info[9], 0xF);
  // The device has blocks 0 to 63, so 64 is the first value that ends a list: 8 is kept and 9 is
  // dropped. Block 7 is clear because the earlier pass leaves nothing behind.
  info = pass({8, 64, 9});
  EXPECT_EQ(info[7], 0);
  EXPECT_EQ(info[8], 0xF);
  EXPECT_EQ(info[9], 0);  // after the entry 64
  // Block 200 does not exist, so the query offers block 2 instead, and the entries from that list
  // still count.
  info = pass({9}, 200);
  EXPECT_EQ(info[8], 0);
  EXPECT_EQ(info[9], 0xF);
}

}  // namespace
