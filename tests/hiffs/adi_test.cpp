// "ADI With HiFFS System" (0xA3) on the scheme driver: map blocks, entries and replacements by
// bad-block case, the boot area, map pages per map block and their sequences, the map blocks of a
// short image, the page code, the 16-bit page order, and refused set-ups.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "HiffsSupport.h"
#include "schemes/reserve_fs/BBMgr_ADI_HiFFS.h"
#include "support/HostChecks.h"
#include "support/SchemeDriver.h"

namespace {

using hiffstest::AdiMapPage;
using hiffstest::Bytes;
using hiffstest::Entries;
using hiffstest::kADI;
using hiffstest::PageData;
using hiffstest::Translate;
using schemetest::SchemeDriver;

// Entry values for a reserve block that is itself a map block, and for one that is bad. A reserve
// block used as a replacement holds the number of the bad block it stands for, and a free one
// stays 0x00FFFFFF.
constexpr u32 kMap = 0x00FFFFFC, kBad = 0x00FFFFF9;

// The cast is unchecked, so it holds only for a driver built with kADI.
BBMgr_ADI_HiFFS* Adi(SchemeDriver& drv) { return static_cast<BBMgr_ADI_HiFFS*>(drv.mgr()); }

// Must run before SetUp, which raises when "HiFFS Version" is absent. Version 2 gives two map
// blocks, and the default of eight boot blocks fills the boot area.
void SetJob(sim::Host& host, u32 version = 2, u32 boot = 8) {
  host.SetValue("HiFFS Version", version);
  host.SetValue("BootCode SizeBlock", boot);
}

// Only socket 2 gets bad blocks, so its results can be held against the clean socket 0 in the same
// run.
TEST(AdiHiffs, MapBlocksEntriesAndReplacementsByBadBlocks) {
  struct Case {
    std::vector<u32> bad;
    std::array<u32, 2> maps;
    std::map<u32, u32> entries;   // reserve index -> entry, beside the free ones
    std::map<u32, u32> replaced;  // bad block -> dwReDirectBlk
  };
  // Replacements are handed out from block 1023 downwards past bad ones, and the entry index is
  // the replacement minus 1002. With 1023 bad, 9 goes to 1022 (index 20) and 10 to 1021 (index
  // 19), while index 21 becomes kBad. A redirect of 0 marks a bad reserve block that got no
  // replacement.
  const Case cases[] = {
      {{}, {1002, 1003}, {{0, kMap}, {1, kMap}}, {}},
      {{9}, {1002, 1003}, {{0, kMap}, {1, kMap}, {21, 9}}, {{9, 1023}}},
      {{9, 10, 1023}, {1002, 1003}, {{0, kMap}, {1, kMap}, {20, 9}, {19, 10}, {21, kBad}},
       {{9, 1022}, {10, 1021}, {1023, 0}}},
      // A bad first reserve block also gets a replacement, and an entry for it.
      {{1002}, {1003, 1004}, {{0, kBad}, {1, kMap}, {2, kMap}, {21, 1002}}, {{1002, 1023}}},
      // Block N - max (1004) is replaced without an entry.
      {{1003, 1004}, {1002, 1005}, {{0, kMap}, {1, kBad}, {2, kBad}, {3, kMap}, {21, 1003}},
       {{1003, 1023}, {1004, 1022}}},
      // Bad reserve blocks above N - max that no search meets stay free.
      {{12, 1010, 1020}, {1002, 1003}, {{0, kMap}, {1, kMap}, {21, 12}}, {{12, 1023}, {1010, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bad));
    SchemeDriver drv(kADI, hiffstest::Device());
    SetJob(drv.host());
    drv.SetBadBlocks(2, c.bad);
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    // The reserve is 20 bad blocks plus 2 map blocks, so it starts at 1024 - 22 = 1002. The
    // programmed count adds the two map blocks to the data blocks: 1004.
    EXPECT_EQ(Adi(drv)->m_RBAStart, 1002u);
    EXPECT_EQ(Adi(drv)->m_DataBlocks, 1002u);
    EXPECT_EQ(drv.mgr()->NumBlocksProgGet(), 1004u);
    // Map blocks take the first good reserve blocks counting up, so with 1003 and 1004 bad the
    // second one lands on 1005.
    EXPECT_EQ(Translate(drv, 1002)[2], c.maps[0]);
    EXPECT_EQ(Translate(drv, 1003)[2], c.maps[1]);
    for (const auto& [b, to] : c.replaced) {
      const BadBlockMgr::BadBlkTable* t = drv.mgr()->m_bad_blk_table[2];
      // The walk ends only at a match, so each key of `replaced` must also be listed in `bad`.
      u32 i = 0;
      while (t[i].dwBadBlk != b) ++i;
      EXPECT_EQ(t[i].dwReDirectBlk, to) << b;
      // Logical blocks 1002 and 1003 are the map blocks, which are placed by their own upward
      // search and not by this table.
      if (b < 1002) {
        EXPECT_EQ(Translate(drv, b)[2], to) << b;
      }
    }
    // One map page per map block (22 entries), sequences 0 and 1; the other pages all 0xFF.
    const std::vector<u32> entries = Entries(22, c.entries);
    EXPECT_EQ(PageData(drv, 1002, 0)[2], AdiMapPage(0, 0, entries, 8, false));
    EXPECT_EQ(PageData(drv, 1003, 0)[2], AdiMapPage(1, 0, entries, 8, false));
    BadBlockMgr::DATA_MODE_E mode{};
    EXPECT_EQ(PageData(drv, 1003, 1, &mode)[2], Bytes(2112, 0xFF));
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
    EXPECT_EQ(PageData(drv, 1002, 0)[0], AdiMapPage(0, 0, Entries(22, {{0, kMap}, {1, kMap}}), 8, false));
  }
}

// Six boot blocks in an area of eight leave two to spare. Sockets 0 and 1 stay within that with
// one and two bad blocks, and socket 2 exceeds it with three.
TEST(AdiHiffs, BootAreaSkipMappedAndLimitedToItsPadding) {
  SchemeDriver drv(kADI, hiffstest::Device());
  SetJob(drv.host(), 2, 6);
  drv.SetBadBlocks(0, {2});
  drv.SetBadBlocks(1, {3, 5});
  drv.SetBadBlocks(2, {2, 4, 5});
  drv.SetUp();
  for (u32 b = 0; b < 10; ++b) EXPECT_EQ(drv.host().Committed(BLKFLAG_PROGRAM, b), b < 6 || b > 7) << b;
  // A failed socket alone does not stop the job: PowerUp still returns false and the other sockets
  // go on.
  EXPECT_FALSE(drv.PowerUp());
  EXPECT_TRUE(hostcheck::Logged(drv.host(),
                                "There are too many bad blocks in boot partition on the device "
                                "need:2 blocks of padding on DUT2 \n"));
  ASSERT_EQ(drv.host().FailReports().size(), 1u);
  EXPECT_EQ(drv.host().FailReports()[0].dut_mask, 0x4);
  // Rows are logical blocks, columns sockets. Socket 1 has 3 and 5 bad, so logical 3 moves to 4, 4
  // to 6 and 5 to 7, using up the area.
  const u32 expect[6][4] = {{0, 0, 0xFFFFFFFF, 0}, {1, 1, 0xFFFFFFFF, 1}, {3, 2, 0xFFFFFFFF, 2},
                            {4, 4, 0xFFFFFFFF, 3}, {5, 6, 0xFFFFFFFF, 4}, {6, 7, 0xFFFFFFFF, 5}};
  for (u32 b = 0; b < 6; ++b)
    EXPECT_EQ(Translate(drv, b), (std::array<u32, 4>{expect[b][0], expect[b][1], expect[b][2], expect[b][3]}))
        << b;
  // The failed socket receives no block anywhere.
  EXPECT_EQ(Translate(drv, 1002)[2], 0xFFFFFFFFu);
  EXPECT_EQ(Translate(drv, 100)[2], 0xFFFFFFFFu);
}

TEST(AdiHiffs, BootCodeOfEightBlocksLeavesNoRoomForABadBootBlock) {
  // All eight boot blocks are programmed: a bad one would push block 7 onto block 8.
  for (u32 boot : {8u, 10u}) {
    SCOPED_TRACE(boot);
    SchemeDriver drv(kADI, hiffstest::Device());
    SetJob(drv.host(), 2, boot);
    drv.SetBadBlocks(3, {7});
    drv.SetUp();
    EXPECT_FALSE(drv.PowerUp());
    EXPECT_TRUE(hostcheck::Logged(drv.host(),
                                  "There are too many bad blocks in boot partition on the device "
                                  "need:0 blocks of padding on DUT1 \n"));
    EXPECT_EQ(Translate(drv, 7), (std::array<u32, 4>{7, 7, 7, 0xFFFFFFFF}));
  }
}

// A map page holds 120 entries. A maximum of 118 plus 2 map blocks fills one page exactly, and 119
// plus 2 makes 121 entries and needs a second page in each map block.
TEST(AdiHiffs, MapPagesAndSequencesByReserveSize) {
  struct Case {
    u32 version, bad_max;
    u32 maps, pages;  // map blocks, map pages in each
  };
  const Case cases[] = {{0, 20, 2, 1}, {3, 20, 3, 1}, {2, 118, 2, 1}, {2, 119, 2, 2}, {4, 200, 4, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE("version " + std::to_string(c.version) + ", max " + std::to_string(c.bad_max));
    SchemeDriver drv(kADI, hiffstest::Device(8, c.bad_max));
    SetJob(drv.host(), c.version);
    // Block 8 is the first one past the boot area, so it is replaced from the reserve instead of
    // being skipped.
    drv.SetBadBlocks(0, {8});
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    const u32 r = c.bad_max + c.maps, start = 1024 - r;
    EXPECT_EQ(Adi(drv)->m_MapBlocks, c.maps);
    EXPECT_EQ(drv.mgr()->NumBlocksProgGet(), 1024 - c.bad_max);
    // Room for two pages of entries, enough for the largest reserve here (204). The replacement of
    // block 8 is the last reserve block, so with 121 entries its entry is the first one of page 1.
    std::vector<u32> all(2 * 120, 0xFFFFFFFFu);
    for (u32 k = 0; k < r; ++k) all[k] = 0x00FFFFFF;
    for (u32 k = 0; k < c.maps; ++k) all[k] = kMap;
    all[r - 1] = 8;
    for (u32 m = 0; m < c.maps; ++m) {
      EXPECT_EQ(Translate(drv, start + m)[0], start + m);
      for (u32 p = 0; p < c.pages; ++p) {
        const std::vector<u32> e(all.begin() + 120 * p, all.begin() + 120 * (p + 1));
        // Sequences run on across map blocks: with two pages in each, the second map block starts
        // at sequence 2.
        EXPECT_EQ(PageData(drv, start + m, p)[0], AdiMapPage(m * c.pages + p, p, e, 8, false))
            << m << " " << p;
      }
      EXPECT_EQ(PageData(drv, start + m, c.pages)[0], Bytes(2112, 0xFF));
    }
    // The first logical block after the map blocks has no map copy to build, so asking for its
    // page raises even though the image window covers it.
    const HostError e = hostcheck::Raised([&] { PageData(drv, start + c.maps, 0); });
    EXPECT_EQ(e.Code(), 32u);
    EXPECT_EQ(e.Text(), "assert failed: bmp_copy < MAP_TABLE_NUM_BLOCKS && bmp_copy >= 0");
  }
}

// Logical numbering follows the image, 900 - 22 = 878 data blocks, while the physical reserve
// still follows the device and starts at 1002. Logical 878 and 879 therefore have to translate up
// to the reserve.
TEST(AdiHiffs, ShortImageNumbersTheMapBlocksAfterItsDataBlocks) {
  schemetest::Geometry g = hiffstest::Device();
  g.img_blocks = 900;
  SchemeDriver drv(kADI, g);
  SetJob(drv.host());
  drv.SetBadBlocks(1, {1003});
  drv.SetUp();
  EXPECT_EQ(Adi(drv)->m_DataBlocks, 878u);
  EXPECT_EQ(drv.mgr()->NumBlocksProgGet(), 880u);
  for (u32 b : {878u, 879u}) {
    EXPECT_TRUE(drv.host().Committed(BLKFLAG_PROGRAM, b));
    EXPECT_TRUE(drv.host().Committed(BLKFLAG_ERASE, b));
  }
  ASSERT_FALSE(drv.PowerUp());
  EXPECT_EQ(Translate(drv, 878), (std::array<u32, 4>{1002, 1002, 1002, 1002}));
  EXPECT_EQ(Translate(drv, 879), (std::array<u32, 4>{1003, 1004, 1003, 1003}));
  EXPECT_EQ(Translate(drv, 877)[1], 877u);
  EXPECT_EQ(PageData(drv, 879, 0)[1],
            AdiMapPage(1, 0, Entries(22, {{0, kMap}, {1, kBad}, {2, kMap}, {21, 1003}}), 8, false));
  // The last page of the last data block must come from the image unchanged, which pins the border
  // between data and map blocks.
  EXPECT_EQ(PageData(drv, 877, 3)[1], drv.ImagePage(877, 3));
}

TEST(AdiHiffs, ReplacementsNeverReachTheMapBlocks) {
  // Twenty bad blocks, one of them the first reserve block: the nineteen user blocks take
  // 1023 .. 1005, and the replacement of 1002 would fall on map block 1004.
  std::vector<u32> bad;
  for (u32 b = 8; b < 27; ++b) bad.push_back(b);
  bad.push_back(1002);
  SchemeDriver drv(kADI, hiffstest::Device());
  SetJob(drv.host());
  drv.SetBadBlocks(1, bad);
  // Socket 0 needs just one replacement and must still get it when socket 1 drops out.
  drv.SetBadBlocks(0, {8});
  drv.SetUp();
  EXPECT_FALSE(drv.PowerUp());
  EXPECT_TRUE(hostcheck::Logged(drv.host(), "Reserved block array too small, need:20 blocks on DUT2 \n"));
  ASSERT_EQ(drv.host().FailReports().size(), 1u);
  EXPECT_EQ(drv.host().FailReports()[0].dut_mask, 0x2);
  EXPECT_EQ(Translate(drv, 26), (std::array<u32, 4>{26, 0xFFFFFFFF, 26, 26}));
  EXPECT_EQ(Translate(drv, 8)[0], 1023u);

  // Answered with stop, the job stops.
  SchemeDriver stop(kADI, hiffstest::Device());
  SetJob(stop.host());
  // Answer 0 means stop, and PowerUp then returns true. That is why the other tests expect false
  // from it.
  stop.host().SetFailReportAnswer(0);
  stop.SetBadBlocks(1, bad);
  stop.SetUp();
  EXPECT_TRUE(stop.PowerUp());
}

// On a 16-bit bus the scheme swaps the byte pairs of the map page itself only when the host option
// is off; doing both would undo the swap. The page code is computed over the unswapped bytes, with
// the 16-bit table.
TEST(AdiHiffs, MapPagesOnA16BitBus) {
  for (bool host_swaps : {false, true}) {
    SCOPED_TRACE(host_swaps);
    SchemeDriver drv(kADI, hiffstest::Device(16));
    SetJob(drv.host());
    drv.host().SetHostOption(HOST_OPT_BYTE_SWAP, host_swaps);
    drv.SetBadBlocks(3, {9, 300});
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    const std::vector<u32> e = Entries(22, {{0, kMap}, {1, kMap}, {21, 9}, {20, 300}});
    EXPECT_EQ(PageData(drv, 1003, 0)[3], AdiMapPage(1, 0, e, 16, !host_swaps));
  }
}

TEST(AdiHiffs, MapCodeWorkedValues) {
  struct Case {
    std::string what;
    std::vector<u32> ones;  // bit addresses set
    Bytes x8, x16;
  };
  // Bit 0 has every address bit 0, so each pair has P0 = 1 and P1 = 0, giving 0x55 and 0xAA once
  // complemented. Bit 32 turns the pair of address bit 5 around: 0x56 becomes 0xA9. Bits 32 and 33
  // differ in address bit 0 alone, so only that pair is 11 and all others cancel to 00.
  const Case cases[] = {
      {"zeros", {}, {0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF}},
      {"bit 0", {0}, {0xAA, 0xAA, 0xAA}, {0xAA, 0xAA, 0xAA}},
      {"bit 4095", {4095}, {0x55, 0x55, 0x55}, {0x55, 0x55, 0x55}},
      // Only address bit 5 set: the first pair of ecc[0] (x8) or the last of ecc[2] (x16).
      {"bit 32", {32}, {0xA9, 0xAA, 0xAA}, {0xAA, 0xAA, 0x6A}},
      // An even number of ones: every P0 and P1 their XOR.
      {"bits 32 and 33", {32, 33}, {0xFF, 0x3F, 0xFF}, {0xFF, 0xCF, 0xFF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    u8 data[512] = {};
    for (u32 a : c.ones) data[a / 8] = static_cast<u8>(data[a / 8] | 1u << (a % 8));
    u8 ecc[3];
    BBMgr_ADI_HiFFS::MakeECC(data, ecc, 8);
    EXPECT_EQ(Bytes(ecc, ecc + 3), c.x8);
    BBMgr_ADI_HiFFS::MakeECC(data, ecc, 16);
    EXPECT_EQ(Bytes(ecc, ecc + 3), c.x16);
  }
}

// A flipped data bit has each address bit either 0 or 1, so it changes exactly one of P0 and P1 in
// every pair. The fixed seed repeats the same data on each run.
TEST(AdiHiffs, MapCodeMatchesItsDefinitionAndFlipsOneBitPerPair) {
  std::mt19937 rng(52);
  for (int n = 0; n < 20; ++n) {
    u8 data[512];
    for (u8& b : data) b = static_cast<u8>(rng());
    for (u32 width : {8u, 16u}) {
      u8 ecc[3];
      BBMgr_ADI_HiFFS::MakeECC(data, ecc, width);
      ASSERT_EQ(Bytes(ecc, ecc + 3), hiffstest::MapCode(data, width)) << n << " x" << width;
      const u32 a = rng() % 4096;
      data[a / 8] = static_cast<u8>(data[a / 8] ^ 1u << (a % 8));
      u8 flipped[3];
      BBMgr_ADI_HiFFS::MakeECC(data, flipped, width);
      for (u32 i = 0; i < 3; ++i)
        for (u32 q = 0; q < 4; ++q)
          EXPECT_EQ(__builtin_popcount((ecc[i] ^ flipped[i]) >> (2 * q) & 3), 1) << a;
    }
  }
}

TEST(AdiHiffs, RefusedSetUps) {
  struct Case {
    std::string what;
    schemetest::Geometry g;
    u32 version;
    std::string text;
    // False leaves both job values unset, to reach the missing parameter error.
    bool set = true;
  };
  schemetest::Geometry big_image = hiffstest::Device();
  big_image.img_blocks = 1025;
  schemetest::Geometry small_image = hiffstest::Device();
  // One block short of the 8 boot blocks plus the 22 reserve blocks.
  small_image.img_blocks = 29;
  schemetest::Geometry small_page = hiffstest::Device();
  // The 512 main bytes can hold the sector, but the code starts at spare byte 8, past the end of
  // an 8-byte spare area.
  small_page.main_words = 512;
  small_page.spare_words = 8;
  // Version 1005 plus 20 is 1025, one block above the device. 0xFFFFFFF0 plus 20 wraps to 4 in 32
  // bits, so a plain 32-bit sum would look small enough to pass.
  const Case cases[] = {
      {"image above the device", big_image, 2, "Image blks exceed device blks"},
      {"reserve above the device", hiffstest::Device(), 1005, "RBA area exceeds device size."},
      {"reserve wrapping 32 bits", hiffstest::Device(), 0xFFFFFFF0, "RBA area exceeds device size."},
      {"image without room for the boot area", small_image, 2,
       "Image blks too few for boot area and RBA area."},
      {"8-byte spare area", small_page, 2,
       "Page too small for the HiFFS map sector and its spare code."},
      {"no \"HiFFS Version\"", hiffstest::Device(), 2, "Missing parameter: HiFFS Version", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SchemeDriver drv(kADI, c.g);
    if (c.set) SetJob(drv.host(), c.version);
    const HostError e = hostcheck::Raised([&] { drv.SetUp(); });
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.File(), "BBMgr_ADI_HiFFS");
    EXPECT_EQ(e.Text(), c.text);
  }
}

}  // namespace
