// "Samsung Windows CE style" through the scheme driver: the BBFI block and table per bad-block
// case (the top block counted twice), the limit, the one-page shift with the window-end fetch,
// the 16-bit small-page table with its spare copies and codes, and the refused set-ups.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "RtableSupport.h"
#include "bbm/EccGen.h"
#include "schemes/reserve_fs/BBMgr_SamMS.h"
#include "support/SchemeDriver.h"

namespace {

using rtabletest::Bytes;
using schemetest::Geometry;
using schemetest::SchemeDriver;

constexpr u32 kScheme = 0x10;

// 128 blocks of 8 pages of 2048 + 64 bytes, at most 20 bad: L = 107.
Geometry Device() {
  Geometry g;
  g.dev_blocks = 128;
  g.img_blocks = 128;
  g.pages_per_block = 8;
  g.blk_bad_max = 20;
  g.main_words = 2048;
  g.spare_words = 64;
  return g;
}

BBMgr_SamMS& Mgr(SchemeDriver& drv) { return *static_cast<BBMgr_SamMS*>(drv.mgr()); }

u32 Entry(SchemeDriver& drv, u32 d, u32 block) {
  const u8* e = reinterpret_cast<const u8*>(Mgr(drv).GetPointerToBlockInBBFI(Mgr(drv).m_BBFIInfo[d].BBFI, block));
  return e[0] | e[1] << 8;
}
u32 Word0(SchemeDriver& drv, u32 d) {
  const u8* t = reinterpret_cast<const u8*>(Mgr(drv).m_BBFIInfo[d].BBFI);
  return t[0] | t[1] << 8;
}

TEST(SamMS, WithoutBadBlocksTheImageMovesByOnePage) {
  SchemeDriver drv(kScheme, Device());
  drv.SetUp();
  EXPECT_EQ(drv.MarkOffset(), 2u);
  ASSERT_FALSE(drv.PowerUp());
  EXPECT_EQ(drv.mgr()->NumBlocksProgGet(), 108u);
  EXPECT_EQ(Mgr(drv).m_BBFIInfo[0].BBFIBlock, 127u);
  EXPECT_EQ(Word0(drv, 0), 0u);
  for (u32 b = 0; b < 128; b += 9) EXPECT_EQ(Entry(drv, 0, b), 0xFFFFu) << b;
  drv.Program(5);
  EXPECT_TRUE(drv.Problems().empty());
  EXPECT_EQ(drv.Phys(107)[2], 127u);
  EXPECT_EQ(*drv.Page(2, 127, 0), drv.ImagePage(0, 0));
  // Device page n of block b holds image page n + 1; the last page of a window's last block
  // (4, 9, ...) comes from the image directly.
  for (u32 b : {0u, 3u, 4u, 9u, 106u})
    for (u32 p = 0; p < 8; ++p)
      ASSERT_EQ(*drv.Page(1, b, p), p < 7 ? drv.ImagePage(b, p + 1) : drv.ImagePage(b + 1, 0)) << b << " " << p;
  // The table pages: word 0 = 0, all entries 0xFFFF.
  const std::vector<u8>& t = *drv.Page(3, 127, 1);
  EXPECT_EQ(Bytes(t, 0, 4), (std::vector<u8>{0, 0, 0xFF, 0xFF}));
}

struct BadCase {
  const char* name;
  std::vector<u32> bad;
  u32 bbfi_block;
  u32 count;
  std::vector<std::pair<u32, u32>> entries;  // block -> replacement
};

TEST(SamMS, TablePerBadBlockCase) {
  const std::vector<BadCase> cases = {
      {"top block", {127}, 126, 2, {{127, 125}, {126, 0xFFFF}}},
      {"block 5", {5}, 127, 1, {{5, 126}, {4, 0xFFFF}}},
      {"block 5 with a bad first candidate", {5, 126}, 127, 3, {{5, 125}, {126, 124}}},
      {"two top blocks and block 2", {2, 126, 127}, 125, 5, {{2, 124}, {126, 123}, {127, 122}}},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.name);
    SchemeDriver drv(kScheme, Device());
    drv.SetBadBlocks(1, c.bad);
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    EXPECT_EQ(Mgr(drv).m_BBFIInfo[1].BBFIBlock, c.bbfi_block);
    EXPECT_EQ(Word0(drv, 1), c.count);
    for (auto [b, r] : c.entries) EXPECT_EQ(Entry(drv, 1, b), r) << b;
    std::array<u32, 4> phys{};
    drv.mgr()->BlockNumTranslate(107, phys.data());
    EXPECT_EQ(phys[1], c.bbfi_block);
    EXPECT_EQ(phys[0], 127u);
    for (auto [b, r] : c.entries) {
      if (b >= 107) continue;
      drv.mgr()->BlockNumTranslate(b, phys.data());
      EXPECT_EQ(phys[1], r == 0xFFFF ? b : r) << b;
    }
  }
}

TEST(SamMS, TheLimitCountsEveryBadBlock) {
  for (u32 n : {19u, 20u}) {
    SCOPED_TRACE(n);
    SchemeDriver drv(kScheme, Device());
    std::vector<u32> bad;
    for (u32 b = 1; b <= n; ++b) bad.push_back(b);
    drv.SetBadBlocks(0, bad);
    drv.SetUp();
    EXPECT_FALSE(drv.PowerUp());
    const bool fails = n == 20;
    EXPECT_EQ(drv.host().FailReports().size(), fails ? 1u : 0u);
    EXPECT_EQ(rtabletest::Logged(drv.host(), "Number of bad blocks exceeds maximum on dut4"), fails);
  }
  // Three top blocks bad and 17 below: the top is counted in the BBFI search and again.
  SchemeDriver drv(kScheme, Device());
  drv.SetBadBlocks(2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 125, 126, 127});
  drv.SetUp();
  EXPECT_FALSE(drv.PowerUp());
  EXPECT_TRUE(rtabletest::Logged(drv.host(), "Number of bad blocks exceeds maximum on dut2"));
}

TEST(SamMS, SixteenBitSmallPageTable) {
  Geometry g;
  g.dev_blocks = 1024;
  g.img_blocks = 1024;
  g.pages_per_block = 32;
  g.blk_bad_max = 20;
  g.main_words = 256;
  g.spare_words = 8;
  g.data_width = 16;
  SchemeDriver drv(kScheme, g);
  std::vector<u8> image = SchemeDriver::PatternImage(g);
  for (u32 i = 0; i < 16; ++i) image[512 + i] = static_cast<u8>(0xA0 + i);
  drv.SetImage(image);
  drv.SetBadBlocks(1, {255});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  auto serve = [&](u32 page, u32 d) {
    BadBlockMgr::DATA_MODE_E mode{};
    u8* data[4] = {};
    ImagePageInfo w{};
    drv.mgr()->PageDataGet(1003, page, mode, data, w);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
    return std::vector<u8>(data[d], data[d] + 528);
  };
  EXPECT_EQ(serve(0, 0), Bytes(image, 0, 528));
  const std::vector<u8> p1 = serve(1, 1);
  // Table page 0: word 0 and blocks 0..254; its spare words: the first page's spare with the
  // code of its 512 table bytes at 8..10.
  EXPECT_EQ(Bytes(p1, 0, 2), (std::vector<u8>{1, 0}));
  std::vector<u8> spare = Bytes(image, 512, 16);
  std::vector<u8> main = Bytes(p1, 0, 512);
  EXPECT_EQ(main, [] {
    std::vector<u8> m(512, 0xFF);
    m[0] = 1;
    m[1] = 0;
    return m;
  }());
  make_ecc_512(main.data());
  std::memcpy(&spare[8], ecc_gen, 3);
  EXPECT_EQ(Bytes(p1, 512, 16), spare);
  // Block 255 starts table page 1: its replacement, low byte first.
  EXPECT_EQ(Bytes(serve(2, 1), 0, 2), (std::vector<u8>{0xFE, 0x03}));
  EXPECT_EQ(Bytes(serve(2, 0), 0, 2), (std::vector<u8>{0xFF, 0xFF}));
  // The last table page (blocks 1020..1023, incomplete) keeps 0xFF in its spare words.
  EXPECT_EQ(Bytes(serve(5, 0), 512, 16), std::vector<u8>(16, 0xFF));
}

TEST(SamMS, AnImageEndingAtTheWindowEndGivesAnErasedLastPage) {
  SchemeDriver drv(kScheme, Device());
  std::vector<u8> image = SchemeDriver::PatternImage(Device());
  image.resize(static_cast<size_t>(Device().BlockBytes()) * 107);
  drv.SetImage(image);
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  drv.Program();
  EXPECT_EQ(*drv.Page(0, 106, 6), drv.ImagePage(106, 7));
  EXPECT_EQ(*drv.Page(0, 106, 7), std::vector<u8>(2112, 0xFF));
}

TEST(SamMS, RefusedSetUps) {
  Geometry big;
  big.dev_blocks = big.img_blocks = 300;
  big.pages_per_block = 2;
  big.blk_bad_max = 4;
  Geometry short_image = Device();
  short_image.img_blocks = 107;
  struct Refusal {
    const char* name;
    Geometry g;
    const char* text;
  };
  for (const Refusal& c : std::vector<Refusal>{
           {"table beyond the block", big, "BBFI table exceeds the pages of one block."},
           {"image short of the BBFI block", short_image,
            "Image blks do not reach the BBFI block: no BBFI table would be written."}}) {
    SCOPED_TRACE(c.name);
    SchemeDriver drv(kScheme, c.g);
    const HostError e = rtabletest::Raised([&] { drv.SetUp(); });
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.File(), "BBMgr_SamMS");
    EXPECT_EQ(e.Text(), c.text);
  }
}

}  // namespace
