// "WSP NAND Training" through the scheme driver: the reserve of a 1024-block device, the
// replacements, bit masks, lists and next free block per bad-block case, the patched table pages
// with their 22-bit codes (x8 and x16), the list that does not fit, and the refused set-ups.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "RtableSupport.h"
#include "bbm/ByteOrder.h"
#include "schemes/reserve_fs/BBMgr_MTK_WSP.h"
#include "support/SchemeDriver.h"

namespace {

using rtabletest::Bytes;
using rtabletest::Device;
using rtabletest::Wsp22;
using schemetest::Geometry;
using schemetest::SchemeDriver;

constexpr u32 kScheme = 0x94;
// Spare-area offset of the four-byte code for each 256-byte chunk of a 2048-byte main area. Entry
// j belongs to the chunk starting at 256 * j, and the gaps between entries are uneven, so an
// offset can't be computed from j.
constexpr u32 kCodeAt[8] = {8, 12, 24, 28, 40, 44, 56, 60};

// Both parameters must be set before SetUp(), which raises an error when the mask size is absent.
// The default mask of 128 bytes gives one bit to each of the 1024 blocks.
void Sizes(SchemeDriver& drv, u32 table = 40, u32 mask = 128) {
  drv.host().SetValue("Bad Block Table Size", table);
  drv.host().SetValue("Bit Mask Table Size", mask);
}

using schemetest::Translate;

// The pages the DUTs receive for (block, page), over a window of the whole image.
struct Served {
  BadBlockMgr::DATA_MODE_E mode;
  std::array<std::vector<u8>, 4> pages;
};
// Copies the four pages out, because the pointers PageDataGet() fills in may lead into the local
// image, which is gone after the return.
Served Serve(SchemeDriver& drv, u32 block, u32 page) {
  std::vector<u8> image = drv.Image();
  ImagePageInfo w{};
  w.beg_data_p = image.data();
  // The window's end is inclusive: it points at the last byte, not one past it.
  w.end_data_p = image.data() + image.size() - 1;
  w.beg_block = 0;
  w.num_blocks = drv.geometry().img_blocks;
  Served s{BadBlockMgr::DATA_MODE_COMMON, {}};
  u8* data[4] = {};
  drv.mgr()->PageDataGet(block, page, s.mode, data, w);
  const u32 n = drv.geometry().PageBytes();
  for (u32 d = 0; d < 4; ++d) s.pages[d].assign(data[d], data[d] + n);
  return s;
}

// The patch is given low byte first for both bus widths; with x16 set the expected page holds each
// pair of bytes swapped.
std::vector<u8> Patched(const std::vector<u8>& image, u32 at, const std::vector<u8>& patch, bool x16) {
  return rtabletest::WspPatched(image, at, patch, x16);
}

TEST(Wsp, ExampleWithoutBadBlocks) {
  SchemeDriver drv(kScheme, Device());
  Sizes(drv);
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  // The cast is unchecked, so kScheme has to stay the id that constructs this class.
  auto& m = *static_cast<BBMgr_MTK_WSP*>(drv.mgr());
  // 1024 blocks less the two table blocks at the top and 40 reserve blocks leave 982, which is
  // both the count of user blocks and the first reserve block.
  EXPECT_EQ(m.m_usRBAStartNo, 982u);
  EXPECT_EQ(m.m_usUBABlkAmount, 982u);
  EXPECT_EQ(m.m_blk_bad_max, 40u);
  EXPECT_EQ(Translate(drv, 1022)[0], 1022u);
  EXPECT_EQ(Translate(drv, 1023)[3], 1023u);
  EXPECT_EQ(Translate(drv, 981)[1], 981u);
  for (u32 b = 982; b < 1022; ++b) EXPECT_FALSE(drv.host().BlockFlagGet(BLKFLAG_PROGRAM, b)) << b;
  EXPECT_TRUE(drv.host().BlockFlagGet(BLKFLAG_PROGRAM, 1022));
  EXPECT_TRUE(drv.host().BlockFlagGet(BLKFLAG_PROGRAM, 1023));

  for (u32 b : {1022u, 1023u}) {
    SCOPED_TRACE(b);
    const Served p0 = Serve(drv, b, 0);
    EXPECT_EQ(p0.mode, BadBlockMgr::DATA_MODE_PER_DUT);
    // 0x03D6 is 982: with nothing replaced, the next free block is the start of the reserve.
    EXPECT_EQ(p0.pages[2], Patched(drv.ImagePage(b, 0), 12, {0xD6, 0x03}, false));
    // A set bit in the mask means a good block, so a device without bad blocks has all 128 bytes
    // at 0xFF.
    EXPECT_EQ(Serve(drv, b, 3).pages[0],
              Patched(drv.ImagePage(b, 3), 0, std::vector<u8>(128, 0xFF), false));
    EXPECT_EQ(Serve(drv, b, 4).pages[1],
              Patched(drv.ImagePage(b, 4), 0, std::vector<u8>(40, 0xFF), false));
    for (u32 p : {1u, 2u, 5u}) {
      const Served s = Serve(drv, b, p);
      EXPECT_EQ(s.mode, BadBlockMgr::DATA_MODE_COMMON) << p;
      EXPECT_EQ(s.pages[0], drv.ImagePage(b, p)) << p;
    }
  }
}

// Expected results for one set of bad blocks: next_free is the 16-bit value at byte 12 of page 0,
// mask holds (byte offset, value) pairs of page 3, and list is the start of page 4.
struct BadCase {
  const char* name;
  std::vector<u32> bad;
  std::vector<std::pair<u32, u32>> phys;  // logical -> physical on DUT 1
  u32 next_free;
  std::vector<std::pair<u32, u8>> mask;
  std::vector<u8> list;
};

TEST(Wsp, ReplacementsMasksAndListsPerBadBlockCase) {
  // Replacements are taken upwards from 982, skipping bad reserve blocks, and next_free is one
  // past the last one used. Block 100 clears bit 4 of mask byte 12 (100 = 12 * 8 + 4), giving
  // 0xEF, and is listed as 0x64, 0x00. Bad blocks at or above 982 appear in neither mask nor list;
  // a bad 1023 instead moves both table blocks down by one.
  const std::vector<BadCase> cases = {
      {"blocks 9 and 100", {9, 100}, {{9, 982}, {100, 983}, {10, 10}}, 984, {{1, 0xFD}, {12, 0xEF}, {0, 0xFF}},
       {0x09, 0x00, 0x64, 0x00, 0xFF}},
      {"top block", {1023}, {{1023, 1022}, {1022, 1021}}, 982, {{127, 0xFF}}, {0xFF, 0xFF}},
      {"reserve block 983 besides 9", {9, 983}, {{9, 982}}, 983, {{1, 0xFD}}, {0x09, 0x00, 0xFF}},
      {"blocks 9, 10 and 982", {9, 10, 982}, {{9, 983}, {10, 984}}, 985, {{1, 0xF9}},
       {0x09, 0x00, 0x0A, 0x00, 0xFF}},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.name);
    SchemeDriver drv(kScheme, Device());
    Sizes(drv);
    drv.SetBadBlocks(1, c.bad);
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    for (auto [l, p] : c.phys) EXPECT_EQ(Translate(drv, l)[1], p) << l;
    const u32 top = Translate(drv, 1023)[1];
    // The shift binds tighter than the OR, so this joins byte 12 as the low half and byte 13 as
    // the high half.
    EXPECT_EQ(Serve(drv, 1023, 0).pages[1][12] | Serve(drv, 1023, 0).pages[1][13] << 8, c.next_free);
    const std::vector<u8> mask = Serve(drv, 1022, 3).pages[1];
    for (auto [at, v] : c.mask) EXPECT_EQ(mask[at], v) << at;
    EXPECT_EQ(Bytes(Serve(drv, 1022, 4).pages[1], 0, c.list.size()), c.list);
    // DUT 0 has no bad blocks, so its list stays empty: the tables are built per socket.
    EXPECT_EQ(Bytes(Serve(drv, 1022, 4).pages[0], 0, 2), (std::vector<u8>{0xFF, 0xFF}));
    EXPECT_NE(top, 0xFFFFFFFFu);
  }
}

TEST(Wsp, TwentyTwoBitCodeOfAPage) {
  SchemeDriver drv(kScheme, Device());
  Sizes(drv);
  drv.SetUp();
  auto& m = *static_cast<BBMgr_MTK_WSP*>(drv.mgr());
  std::vector<u8> page(2112, 0x00);
  page[0] = 0x01;
  m.UpdateECCLargeBlk(page.data(), page.data() + 2048);
  // A 256-byte chunk has 2048 bit positions, hence 11 index bits and two groups of 11 parities.
  // The only set bit is at position 0, where every index bit is clear, so one group is all ones
  // and the other zero: 0x07FF0000, stored low byte first.
  EXPECT_EQ(Bytes(page, 2048 + 8, 4), (std::vector<u8>{0x00, 0x00, 0xFF, 0x07}));
  for (u32 j = 1; j < 8; ++j) EXPECT_EQ(Bytes(page, 2048 + kCodeAt[j], 4), std::vector<u8>(4, 0)) << j;
  EXPECT_EQ(BBMgr_MTK_WSP::calculate_ecc1(page.data(), 1), 0u);
  EXPECT_EQ(BBMgr_MTK_WSP::calculate_ecc2(page.data(), 1024), 1u);
  // i * 29 alone repeats every 256 bytes; the shifted term adds 8 more per chunk, so the chunks
  // differ and a code stored for the wrong chunk can show up.
  for (u32 i = 0; i < 2048; ++i) page[i] = static_cast<u8>(i * 29 + (i >> 5));
  m.UpdateECCLargeBlk(page.data(), page.data() + 2048);
  for (u32 j = 0; j < 8; ++j) EXPECT_EQ(Bytes(page, 2048 + kCodeAt[j], 4), Wsp22(&page[256 * j])) << j;
}

TEST(Wsp, SixteenBitPagesCarryBusWords) {
  SchemeDriver drv(kScheme, Device(16));
  Sizes(drv);
  drv.SetBadBlocks(0, {9});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  const Served p0 = Serve(drv, 1023, 0);
  EXPECT_EQ(Bytes(p0.pages[0], 12, 2), (std::vector<u8>{0x03, 0xD7}));  // 983 as one bus word
  EXPECT_EQ(p0.pages[0], Patched(drv.ImagePage(1023, 0), 12, {0xD7, 0x03}, true));
  std::vector<u8> list(40, 0xFF);
  list[0] = 0x09;
  list[1] = 0x00;
  EXPECT_EQ(Serve(drv, 1022, 4).pages[0], Patched(drv.ImagePage(1022, 4), 0, list, true));
}

TEST(Wsp, AListLongerThanTheTableFailsItsSocket) {
  // 4 bytes of list: two entries.
  SchemeDriver drv(kScheme, Device());
  // The same size also sets the reserve, which shrinks to four blocks here.
  Sizes(drv, 4, 128);
  drv.SetBadBlocks(0, {3, 5, 7});
  drv.SetBadBlocks(1, {3, 5});
  drv.SetUp();
  EXPECT_FALSE(drv.PowerUp());
  // The message counts sockets from 1, so DUT1 is index 0, the one with three bad blocks and mask
  // 0x1.
  EXPECT_TRUE(rtabletest::Logged(drv.host(), "Bad block Table overflow : 3 bad blocks on DUT1 \n"));
  ASSERT_EQ(drv.host().FailReports().size(), 1u);
  EXPECT_EQ(drv.host().FailReports()[0].dut_mask, 0x1);
  // The list's four bytes; the rest of the page is the image's.
  const std::vector<u8> list = Serve(drv, 1022, 4).pages[1];
  // Exactly two entries still fit, and they fill the list with no 0xFF after them.
  EXPECT_EQ(Bytes(list, 0, 4), (std::vector<u8>{3, 0, 5, 0}));
  EXPECT_EQ(Bytes(list, 4, 100), Bytes(drv.ImagePage(1022, 4), 4, 100));
  // The overflowing socket gets an empty list, not the first two of its entries.
  EXPECT_EQ(Bytes(Serve(drv, 1022, 4).pages[0], 0, 4), std::vector<u8>(4, 0xFF));
}

TEST(Wsp, RefusedSetUps) {
  struct Refusal {
    const char* name;
    u32 table, mask, img_blocks;
    const char* text;
  };
  // With two table blocks on top, a table size of 1022 puts the reserve start at 0 and 1023 puts
  // it below 0. A mask of 122 bytes covers 976 blocks, short of the 982 user blocks; 2049 is one
  // byte over the 2048-byte main area.
  const std::vector<Refusal> cases = {
      {"image beyond the device", 40, 128, 1025, "Image blks exceed device blks"},
      {"reserve beyond the device", 1023, 128, 1024, "RBA area exceeds device size."},
      {"reserve from block 0", 1022, 128, 1024, "UBA start block is in RBA area."},
      {"image short of the table blocks", 40, 128, 1000,
       "Image blks fewer than device blks: the table blocks are the image's last two"},
      {"mask short of the user blocks", 40, 122, 1024,
       "Bit Mask Table Size does not cover the blocks below the RBA area."},
      {"mask longer than a page", 40, 2049, 1024, "Bit Mask Table Size exceeds the main area of a page."},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    Geometry g = Device();
    g.img_blocks = c.img_blocks;
    g.pages_per_block = 2;
    SchemeDriver drv(kScheme, g);
    Sizes(drv, c.table, c.mask);
    const HostError e = rtabletest::Raised([&] { drv.SetUp(); });
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.File(), "BBMgr_MTK_WSP");
    EXPECT_EQ(e.Text(), c.text);
  }
  // Only the mask size is left unset, so the error must name that parameter.
  SchemeDriver drv(kScheme, Device());
  drv.host().SetValue("Bad Block Table Size", 40);
  const HostError e = rtabletest::Raised([&] { drv.SetUp(); });
  EXPECT_EQ(e.Text(), "Missing parameter: Bit Mask Table Size");
}

}  // namespace
