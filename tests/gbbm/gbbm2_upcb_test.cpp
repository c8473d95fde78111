// "Samsung GBBM2_UPCB" (0x1C) through the scheme driver: the locked PCB block's place in the image,
// the selection, image pages from outside the window, read-back, and the page geometries.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "schemes/reserve_fs/BBMgr_GBBM2_UPCB.h"
#include "tests/gbbm/GbbmSupport.h"

namespace {

using gbbmtest::Bytes;
using gbbmtest::Geo;
using gbbmtest::Put;
using gbbmtest::Raised;
using gbbmtest::Slice;
using gbbmtest::Swapped;
using schemetest::SchemeDriver;

constexpr u32 kUPCB = 0x1C;

BBMgr_GBBM2_UPCB* Mgr(SchemeDriver& drv) { return dynamic_cast<BBMgr_GBBM2_UPCB*>(drv.mgr()); }

// Areas {44, 20, 0, 10} of a 64-block device: special blocks 44, 45 and 63, L = 44.
void SetParameters(sim::Host& host, u32 location) {
  gbbmtest::SetAreas(host, {});
  host.SetValue("LPCB location in image file", location);
}

TEST(GBBM2UPCB, LocationAndSelection) {
  struct Case {
    u32 value;
    const char* line;
    u32 location;
  };
  const Case cases[] = {
      {0, "m_LPCB_Location=0, Next block after UPCB#2", 0},
      {1, "m_LPCB_Location=1, Last block of device image", 1},
      {2, "m_LPCB_Location=2, Last block of device image (DLL handle)", 2},
      {3, "Error: m_LPCB_Location = 3 is larger than 2", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    SchemeDriver drv(kUPCB, Geo(64));
    SetParameters(drv.host(), c.value);
    drv.SetUp();
    BBMgr_GBBM2_UPCB* m = Mgr(drv);
    ASSERT_NE(m, nullptr);
    const auto& log = drv.host().EventLog();
    EXPECT_NE(std::find(log.begin(), log.end(), c.line), log.end());
    EXPECT_EQ(m->m_LPCB_Location, c.location);
    EXPECT_EQ(m->NumBlocksProgGet(), 47u);
    EXPECT_EQ(m->NumBlocksReadGet(), 47u);
    // Nothing selected, the selection still committed.
    EXPECT_TRUE(drv.host().FlagSets().empty());
    EXPECT_EQ(drv.host().Commits(), 1);
  }
  // Required.
  SchemeDriver drv(kUPCB, Geo(64));
  gbbmtest::SetAreas(drv.host(), {});
  const HostError e = Raised([&] { drv.SetUp(); });
  EXPECT_EQ(e.Text(), "Missing parameter: LPCB location in image file");
  EXPECT_EQ(e.File(), "BBMgr_GBBM2_UPCB");
}

// Page 0 of a PCB block on a composed page: the image page, sections and slots 0-1 the PCB's.
std::vector<u8> PcbPage(const std::vector<u8>& image, const std::vector<u8>& pcb_main, bool swap) {
  std::vector<u8> want = image;
  std::vector<u8> pcb(2048 + 64, 0xFF);
  Put(pcb, 0, pcb_main);
  Put(pcb, 512, pcb_main);
  Put(pcb, 2048, gbbmtest::LargeSlot());
  Put(pcb, 2064, gbbmtest::LargeSlot());
  if (swap) pcb = Swapped(pcb);
  std::copy(pcb.begin(), pcb.begin() + 1024, want.begin());
  std::copy(pcb.begin() + 2048, pcb.begin() + 2080, want.begin() + 2048);
  return want;
}

// Pages of 2048 bytes as four sections: 2048 main words on x8, 1024 on x16 with and without the
// host's byte swap. The image's own sections 2-3 and slots 2-3 reach the device unchanged.
TEST(GBBM2UPCB, ComposedPages) {
  struct Case {
    u32 main_words;
    u8 width;
    bool host_swaps;
    u32 location;
  };
  const Case cases[] = {
      {2048, 8, false, 0}, {2048, 8, false, 1}, {1024, 16, false, 2}, {1024, 16, true, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.main_words) + " x" + std::to_string(c.width) +
                 (c.host_swaps ? " host swaps, location " : ", location ") +
                 std::to_string(c.location));
    const schemetest::Geometry g = Geo(64, c.main_words, c.main_words / 32, c.width);
    SchemeDriver drv(kUPCB, g);
    // The image's PCB pages carry data in their spare slots 2-3 too.
    std::vector<u8> image = SchemeDriver::PatternImage(g);
    for (u32 b : {44u, 45u, 46u, 63u})
      for (u32 i = 2080; i < 2112; ++i) image[b * g.BlockBytes() + i] = static_cast<u8>(b + i);
    drv.SetImage(image);
    SetParameters(drv.host(), c.location);
    drv.host().SetHostOption(HOST_OPT_BYTE_SWAP, c.host_swaps);
    drv.SetBadBlocks(0, {5, 20, 44});
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    // One window per block: the image's last block lies outside the locked PCB block's window.
    drv.Program(1);
    EXPECT_TRUE(drv.Problems().empty());
    EXPECT_EQ(drv.Image(), image);
    const bool swap = c.width == 16 && !c.host_swaps;
    const u32 lpcb_image = c.location == 0 ? 46 : 63;
    for (u32 d : {0u, 1u}) {
      SCOPED_TRACE(d);
      const u32 upcb1 = d == 0 ? 45 : 44, upcb2 = d == 0 ? 46 : 45;
      EXPECT_EQ(*drv.Page(d, upcb1, 0),
                PcbPage(drv.ImagePage(44, 0), gbbmtest::PcbMain("ULOCKPCH", upcb2), swap));
      EXPECT_EQ(*drv.Page(d, upcb2, 0),
                PcbPage(drv.ImagePage(45, 0), gbbmtest::PcbMain("ULOCKPCH", upcb1), swap));
      EXPECT_EQ(*drv.Page(d, 63, 0),
                PcbPage(drv.ImagePage(lpcb_image, 0), gbbmtest::PcbMain("LOCKPCHD", 63), swap));
      // The maps: section twice, then two sections headed like it.
      const std::vector<u8> lmap = gbbmtest::MapMain(d == 0 ? std::vector<std::pair<u32, u32>>{{5, 18}}
                                                            : std::vector<std::pair<u32, u32>>{});
      std::vector<u8> want(2048 + 64, 0xFF);
      Put(want, 0, lmap);
      Put(want, 512, lmap);
      Put(want, 1024, Slice(lmap, 0, 4));
      Put(want, 1536, Slice(lmap, 0, 4));
      for (u32 s = 0; s < 4; ++s) Put(want, 2048 + 16 * s, gbbmtest::LargeSlot());
      EXPECT_EQ(*drv.Page(d, 63, 1), swap ? Swapped(want) : want);
      EXPECT_EQ(*drv.Page(d, upcb2, 7), std::vector<u8>(2048 + 64, 0xFF));
    }
  }
}

// The image's last block from outside the window: the host's copy into the scheme's own page,
// nothing written into the memory beyond the window.
TEST(GBBM2UPCB, ImagePageFromOutsideTheWindow) {
  SchemeDriver drv(kUPCB, Geo(64, 2048, 64));
  SetParameters(drv.host(), 1);
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  std::vector<u8> host_image = drv.Image();
  const size_t last = 63u * 8 * 2112;
  std::fill(host_image.begin() + last + 1024, host_image.begin() + last + 2112, 0x3C);
  drv.host().SetImage(host_image);
  const std::vector<u8> image = drv.Image();
  drv.Program(1);
  EXPECT_TRUE(drv.Problems().empty());
  EXPECT_EQ(drv.Image(), image);
  const std::vector<u8>* lpcb = drv.Page(0, 63, 0);
  ASSERT_NE(lpcb, nullptr);
  EXPECT_EQ(Slice(*lpcb, 0, 8), Bytes({'L', 'O', 'C', 'K', 'P', 'C', 'H', 'D'}));
  EXPECT_TRUE(gbbmtest::AllOf(*lpcb, 1024, 2048, 0x3C));
  EXPECT_TRUE(gbbmtest::AllOf(*lpcb, 2080, 2112, 0x3C));
}

TEST(GBBM2UPCB, ImagePageTheHostCannotGive) {
  SchemeDriver drv(kUPCB, Geo(64, 2048, 64));
  SetParameters(drv.host(), 1);
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  // The host's image ends before the image's last block.
  drv.host().SetImage(Slice(drv.Image(), 0, 60 * 8 * 2112));
  const HostError e = Raised([&] { drv.Program(1); });
  EXPECT_EQ(e.Code(), 40u);
  EXPECT_EQ(e.File(), "BBMgr_GBBM2_UPCB");
  // A page past the image or the block.
  BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
  u8* data[4] = {};
  ImagePageInfo w{};
  EXPECT_EQ(Raised([&] { Mgr(drv)->PageDataGetExtra(64, 0, mode, data, w); }).Code(), 40u);
  EXPECT_EQ(Raised([&] { Mgr(drv)->PageDataGetExtra(3, 8, mode, data, w); }).Code(), 40u);
}

// A read job reads the special blocks too; location 1 puts the locked PCB block into the image's
// last block, location 2 (and 0) into logical block L + 2.
TEST(GBBM2UPCB, ReadBack) {
  for (u32 location : {1u, 2u}) {
    SCOPED_TRACE(location);
    SchemeDriver drv(kUPCB, Geo(64, 2048, 64));
    SetParameters(drv.host(), location);
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    drv.Program();
    const std::vector<u8> read = drv.Read(0);
    EXPECT_TRUE(drv.Problems().empty());
    const u32 into = location == 1 ? 63 : 46;
    const u32 other = location == 1 ? 46 : 63;
    const size_t page_bytes = 2048 + 64;
    EXPECT_EQ(Slice(read, into * 8 * page_bytes, page_bytes), drv.DevicePage(0, 63, 0));
    EXPECT_NE(Slice(read, other * 8 * page_bytes, page_bytes), drv.DevicePage(0, 63, 0));
    EXPECT_EQ(Slice(read, 44 * 8 * page_bytes, page_bytes), drv.DevicePage(0, 44, 0));
  }
}

// Small pages: the spare values on either bus width, image pages 2-3 of block L + 2 whatever the
// location, the second unlocked PCB block all 0xFF.
TEST(GBBM2UPCB, SmallPages) {
  for (u8 width : {8, 16}) {
    SCOPED_TRACE(width);
    SchemeDriver drv(kUPCB, Geo(64, 512, 16, width));
    SetParameters(drv.host(), 1);
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    drv.Program();
    EXPECT_TRUE(drv.Problems().empty());
    const u32 bytes = 528u * (width / 8);
    std::vector<u8> pcb = gbbmtest::PcbMain("ULOCKPCH", 45);
    pcb.resize(bytes - 16 * (width / 8), 0xFF);
    // The spare values over the first 512 bytes.
    std::vector<u8> want = gbbmtest::SmallPage(Slice(pcb, 0, 512), true, 44 * 8);
    std::vector<u8> spare = Slice(want, 512, 16);
    want = pcb;
    want.insert(want.end(), spare.begin(), spare.end());
    want.resize(bytes, 0xFF);
    if (width == 16) want = Swapped(want);
    EXPECT_EQ(*drv.Page(1, 44, 0), want);
    EXPECT_EQ(*drv.Page(1, 63, 2), drv.ImagePage(46, 2));
    EXPECT_EQ(*drv.Page(1, 63, 3), drv.ImagePage(46, 3));
    EXPECT_EQ(*drv.Page(1, 45, 0), std::vector<u8>(bytes, 0xFF));
  }
}

// 1024 main words on an 8-bit bus are not four sections: refused at the first special page.
TEST(GBBM2UPCB, PagesWithoutFourSections) {
  SchemeDriver drv(kUPCB, Geo(64, 1024, 32, 8));
  SetParameters(drv.host(), 0);
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  const HostError e = Raised([&] { drv.Program(); });
  EXPECT_EQ(e.Code(), 552u);
  EXPECT_EQ(e.Text(), "Under development.");
  EXPECT_TRUE(drv.Programmed(43));
}

}  // namespace
