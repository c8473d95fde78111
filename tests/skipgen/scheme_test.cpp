// Edge cases of the generated block-0 page and list-block skip schemes through the scheme test
// driver: the ECC256 code and its spare placement, the map's last page when a socket lists as many
// bad blocks as the page's share, small images, the block offset, 16-bit list pages, early bad
// blocks, small pages, and the configurations refused.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "SkipGenSupport.h"
#include "ecc/crc.h"
#include "ecc/hamming.h"
#include "include/AlgorithmTypes.h"
#include "support/HostChecks.h"
#include "support/SchemeDriver.h"

namespace {

using namespace skipgentest;
using hostcheck::Raised;
using schemetest::Geometry;
using schemetest::SchemeDriver;

// A log line counts once however often it holds the text, so the result is a number of lines and
// tests can tell a message logged once from one logged twice.
size_t LogCount(const sim::Host& host, const std::string& text) {
  size_t n = 0;
  for (const std::string& l : host.EventLog()) n += l.find(text) != std::string::npos;
  return n;
}

// Only the page size changes; the block counts and the pages per block keep the defaults of
// Geometry, and callers that need 16 pages a block set them afterwards.
Geometry Large(u32 spare = 64) {
  Geometry g;
  g.main_words = 2048;
  g.spare_words = spare;
  return g;
}

// ---------------------------------------------------------------- ECC256

TEST(StorageLayerEcc, WorkedSectorsAndTheDefinitionBitByBit) {
  u8 s[256];
  std::memset(s, 0xFF, sizeof s);
  // All ones and all zeros give the same code because every parity group covers an even number of
  // the 2048 bits. All 22 parity bits then stay set in the stored, inverted form, and the two low
  // bits of the top byte stay clear.
  EXPECT_EQ(ecc::StorageLayerEcc256(s), 0xFCFFFFu);
  std::memset(s, 0x00, sizeof s);
  EXPECT_EQ(ecc::StorageLayerEcc256(s), 0xFCFFFFu);
  s[0] = 0x01;
  // Bit 0 alone flips one bit in each of 11 parity pairs, one pair per address bit of the 2048-bit
  // sector: 0xFCFFFF ^ 0xA8AAA5 = 0x54555A, which has 11 bits set.
  EXPECT_EQ(ecc::StorageLayerEcc256(s), 0xA8AAA5u);
  // Single bits across the sector, then random sectors.
  for (u32 a = 0; a < 2048; a += 61) {
    std::memset(s, 0, sizeof s);
    // The step of 61 moves the byte by 7 and the bit by 5, so the set bit visits all eight
    // positions within a byte. For a = 61 this writes 0x20 to s[7].
    s[a / 8] = static_cast<u8>(1u << (a % 8));
    ASSERT_EQ(ecc::StorageLayerEcc256(s), Ecc256Reference(s)) << "bit " << a;
  }
  // The fixed seed makes a failing sector come back on the next run; k in the message tells which
  // one it was.
  std::mt19937 rng(45);
  for (int k = 0; k < 20; ++k) {
    for (u8& b : s) b = static_cast<u8>(rng());
    ASSERT_EQ(ecc::StorageLayerEcc256(s), Ecc256Reference(s)) << k;
  }
}

TEST(StorageLayerScheme, CodesAreInterleavedWithTheImagesSpareBytesInBlockZeroOnly) {
  const Geometry g = Large();
  std::vector<u8> image = SchemeDriver::PatternImage(g);
  // Page 0 of block 0: erased main area, spare bytes numbered; every other spare numbered too.
  for (u32 p = 0; p < g.img_blocks * g.pages_per_block; ++p)
    for (u32 i = 0; i < 64; ++i) image[p * g.PageBytes() + 2048 + i] = static_cast<u8>(0x40 + i);
  // Erased main data makes the codes of this page known without calling the encoder, so the spare
  // bytes checked below can be written out as literals.
  std::memset(image.data(), 0xFF, 2048);
  SchemeDriver drv(kStorageLayer, g);
  drv.SetImage(image);
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  drv.Program();
  const std::vector<u8>& first = *drv.Page(0, 0, 0);
  // 12..15: E1, image byte 12, E2, E0; 8..11: E0, E1, image byte 11, E2 (all 0xFF here).
  EXPECT_EQ(std::vector<u8>(first.begin() + 2056, first.begin() + 2064),
            (std::vector<u8>{0xFF, 0xFF, 0x4B, 0xFF, 0xFF, 0x4C, 0xFF, 0xFF}));
  for (u32 d = 0; d < 4; ++d)
    for (u32 p = 0; p < g.pages_per_block; ++p) {
      // Block 0 is compared with the reference layout on all its pages, not just the erased one,
      // while block 1 has to leave exactly as it is in the image.
      ASSERT_EQ(*drv.Page(d, 0, p), StorageLayerPage(drv.ImagePage(0, p))) << p;
      ASSERT_EQ(*drv.Page(d, 1, p), drv.ImagePage(1, p)) << p;
    }
  EXPECT_EQ(drv.mgr()->QueryExpOnChipECCState(0), 0);
  EXPECT_EQ(drv.mgr()->QueryExpOnChipECCState(1), 0xF);
  // Block 63 is the last of the 64 default blocks, so the answer given for block 1 holds to the
  // end of the device.
  EXPECT_EQ(drv.mgr()->QueryExpOnChipECCState(63), 0xF);
  EXPECT_TRUE(drv.Problems().empty());
}

TEST(StorageLayerScheme, RefusesOtherPagesAndARefusedBuffer) {
  struct Case {
    const char* name;
    Geometry g;
    bool refuse_memory;
    u32 code;
    const char* text;
  };
  const Case cases[] = {
      {"512-byte pages", Geometry{}, false, ALG_ERR_GENERAL,
       "Current only support 2048 bytes devices."},
      {"32 spare bytes", Large(32), false, ALG_ERR_GENERAL, "Spare area of 64 bytes needed."},
      {"no host memory", Large(), true, ALG_ERR_NO_MEMORY, "Malloc is not successful.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SchemeDriver drv(kStorageLayer, c.g);
    // The failure has to be armed before SetUp, which is where the allocation takes place.
    if (c.refuse_memory) drv.host().FailMemAllocCall(1);
    const HostError e = Raised([&] { drv.SetUp(); });
    EXPECT_EQ(e.Code(), c.code);
    EXPECT_EQ(e.Text(), c.text);
  }
}

// ---------------------------------------------------------------- block map

// 70 blocks, at most 4 bad: N = 66 entries, 16 per 32-byte page, h = 2, last map page 4.
TEST(SkipBbtScheme, LastMapPageHoldsHMinusCEntriesAndEarlierPagesAllOfTheirs) {
  Geometry g;
  g.dev_blocks = 70;
  g.img_blocks = 70;
  g.blk_bad_max = 4;
  g.main_words = 32;
  g.spare_words = 16;
  // The sets hold 3, 1, 0 and 2 blocks, so the two entries left for map page 4 shrink to 0, 1, 2
  // and 0.
  const BadSets bad = {{{3, 10, 20}, {5}, {}, {30, 31}}};
  SchemeDriver drv(kSkipBbt, g);
  for (u32 d = 0; d < 4; ++d) drv.SetBadBlocks(d, bad[d]);
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  drv.Program();
  for (u32 d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    const u32 c = static_cast<u32>(bad[d].size());
    for (u32 p = 0; p < g.pages_per_block; ++p) {
      // Pages 0 to 3 give 64 entries and page 4 the remaining 2 less the socket's bad blocks,
      // never below zero. The test c < 2 comes first because 2 - c is unsigned and would wrap for
      // c = 3. Later pages stay 0xFF.
      const u32 count = p < 4 ? 16 : p == 4 && c < 2 ? 2 - c : 0;
      std::vector<u8> expect(g.PageBytes(), 0xFF);
      for (u32 k = 0; k < count; ++k) {
        // Entry n holds the physical place of the n-th good block, high byte first. On DUT 0, with
        // blocks 3 and 10 skipped, entry 9 is block 11, so bytes 18 and 19 are 0x00 and 0x0B.
        const u32 at = SkipFrom(bad[d], 0, 16 * p + k);
        expect[2 * k] = static_cast<u8>(at >> 8);
        expect[2 * k + 1] = static_cast<u8>(at);
      }
      ASSERT_NE(drv.Page(d, 0, p), nullptr);
      EXPECT_EQ(*drv.Page(d, 0, p), expect) << "page " << p;
    }
    EXPECT_EQ(drv.Phys(1)[d], SkipFrom(bad[d], 0, 1));
  }
  // The count is 70 - 4 for all sockets: it allows for the most bad blocks permitted, not for
  // those found, and so stays below the 70 image blocks asked for.
  EXPECT_EQ(drv.mgr()->NumBlocksProgGet(), 66u);
}

TEST(SkipBbtScheme, RefusedMapMemoryIsAnError) {
  SchemeDriver drv(kSkipBbt);
  drv.host().FailMemAllocCall(1);
  EXPECT_EQ(Raised([&] { drv.SetUp(); }).Code(), static_cast<u32>(ALG_ERR_NO_MEMORY));
}

// ---------------------------------------------------------------- list block

Geometry SmallImage() {
  Geometry g;  // 64 blocks, at most 4 bad: 60 blocks of room
  g.img_blocks = 30;
  return g;
}

TEST(ListBlockScheme, SmallImageMode4AddsTheListBlockMode5GivesItTheImagesLastBlock) {
  for (u32 scheme : {kMode4, kMode5}) {
    SCOPED_TRACE(scheme == kMode4 ? "Mode4" : "Mode5");
    SchemeDriver drv(scheme, SmallImage());
    // The host's image holds one block more than the job's image blocks.
    Geometry wide = SmallImage();
    // The extra block gives the host's image 31 blocks, the number of logical blocks that Mode4
    // programs.
    wide.img_blocks = 31;
    drv.SetImage(SchemeDriver::PatternImage(wide));
    drv.SetBadBlocks(1, {2});
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    drv.Program();
    // Mode4 programs 30 image blocks plus the list, 31 in all; Mode5 stays at 30. In both the list
    // is the last logical block, 30 or 29, although it lies in physical block 0.
    const u32 logical = scheme == kMode4 ? 31 : 30;
    const u32 list = logical - 1;
    EXPECT_EQ(drv.mgr()->NumBlocksProgGet(), logical);
    EXPECT_EQ(drv.mgr()->NumBlocksReadGet(), 30u);
    EXPECT_EQ(drv.Phys(list)[0], 0u);
    for (u32 b = 0; b < list; ++b) {
      ASSERT_EQ(drv.LogicalAt(0, b + 1), b);
      // The list holds physical block 0, so image block b starts one good block further on. With
      // block 2 bad, image block 0 lies at 1 and image block 1 at 3.
      ASSERT_EQ(drv.LogicalAt(1, SkipFrom({2}, 0, b + 1)), b);
    }
    // Mode5: image block 29 lies nowhere; the list block is selected for program and erase.
    if (scheme == kMode5) {
      for (u32 blk = 0; blk < 64; ++blk) ASSERT_NE(drv.LogicalAt(0, blk), 29u);
      const std::vector<sim::FlagSet>& sets = drv.host().FlagSets();
      ASSERT_EQ(sets.size(), 2u);
      // The flags are addressed by logical block, 29 here, and not by the physical block 0 in
      // which the list ends up.
      EXPECT_TRUE(sets[0].array == BLKFLAG_PROGRAM && sets[0].sector == list && sets[0].selected);
      EXPECT_TRUE(sets[1].array == BLKFLAG_ERASE && sets[1].sector == list && sets[1].selected);
      EXPECT_EQ(drv.host().Commits(), 1);
    } else {
      EXPECT_TRUE(drv.host().FlagSets().empty());
    }
    EXPECT_TRUE(drv.Problems().empty());
  }
}

TEST(ListBlockScheme, BlockOffsetLeavesTheListOutAndMovesTheImageUp) {
  for (u32 scheme : {kMode4, kMode5}) {
    SchemeDriver drv(scheme, SmallImage());
    drv.host().SetValue("device blocks offset", 5);
    drv.SetBadBlocks(2, {7});
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    drv.Program();
    EXPECT_EQ(drv.mgr()->NumBlocksProgGet(), 30u);
    for (u32 b = 0; b < 30; ++b) {
      // The image starts at the offset plus one: block 0 goes to physical 6. On DUT 2, where 7 is
      // bad, block 0 is also at 6 but block 1 moves to 8. Physical blocks 0 to 5 stay unwritten in
      // both modes.
      ASSERT_EQ(drv.Phys(b)[0], b + 6);
      ASSERT_EQ(drv.Phys(b)[2], SkipFrom({7}, 0, b + 6));
    }
    for (u32 blk = 0; blk < 6; ++blk) EXPECT_EQ(drv.Page(0, blk, 0), nullptr) << blk;
  }
}

TEST(ListBlockScheme, SixteenBitListPageIsFilledToItsLastByte) {
  Geometry g = SmallImage();
  g.data_width = 16;
  // 256 + 8 words of 16 bits make 528 bytes, so the expected page is sized by PageBytes and not by
  // the word counts.
  g.main_words = 256;
  g.spare_words = 8;
  SchemeDriver drv(kMode4, g);
  Geometry wide = g;
  wide.img_blocks = 31;
  drv.SetImage(SchemeDriver::PatternImage(wide));
  drv.SetBadBlocks(0, {3, 40});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  drv.Program();
  std::vector<u8> expect(g.PageBytes(), 0xFF);
  const std::string magic = "NAND128MMODE4";
  std::copy(magic.begin(), magic.end(), expect.begin());
  const std::vector<u8> fields = {0x00, 0xFF, 0xFF, 0x03, 0x00, 0x00, 0x03, 0x00, 0x28, 0x00};
  // The text takes 13 bytes, so the fields start at offset 13. Their last four bytes are the
  // socket's bad blocks 3 and 40, low byte first; all bytes after them stay 0xFF up to byte 527.
  std::copy(fields.begin(), fields.end(), expect.begin() + 13);
  for (u32 p = 0; p < g.pages_per_block; ++p) {
    ASSERT_NE(drv.Page(0, 0, p), nullptr) << p;
    ASSERT_EQ(*drv.Page(0, 0, p), expect) << p;
  }
}

// ---------------------------------------------------------------- CRC list page

TEST(PalmOneScheme, ThreeEarlyBadBlocksFailTheSocketOnceAndBlockZeroBadTwice) {
  Geometry g = Large();
  g.pages_per_block = 16;
  SchemeDriver drv(kPalmOne, g);
  drv.SetBadBlocks(0, {1, 2, 3});
  drv.SetBadBlocks(1, {0, 1, 2, 3});
  // Block 9 is not counted as early, so DUT 2 has only two early bad blocks and must pass without
  // a log line or a fail report.
  drv.SetBadBlocks(2, {1, 2, 9});
  drv.SetUp();
  drv.PowerUp();
  // Socket names in the log run against the DUT index: DUT 0 is Skt4, DUT 1 is Skt3 and DUT 2 is
  // Skt2. The fail reports below use one mask bit per DUT instead: 1, 2 and 4.
  EXPECT_EQ(LogCount(drv.host(), "Too many early bad blocks on Skt4"), 1u);
  EXPECT_EQ(LogCount(drv.host(), "Too many early bad blocks on Skt3"), 2u);
  EXPECT_EQ(LogCount(drv.host(), "Too many early bad blocks on Skt2"), 0u);
  u32 dut0 = 0, dut1 = 0;
  for (const sim::FailReport& r : drv.host().FailReports()) {
    if (r.dut_mask == 1 && r.op == AlgorithmTypes::READ) ++dut0;
    if (r.dut_mask == 2) ++dut1;
    EXPECT_NE(r.dut_mask, 4u);
  }
  EXPECT_EQ(dut0, 1u);
  EXPECT_EQ(dut1, 3u);  // block 0 bad, then the third and the fourth early bad block
}

TEST(PalmOneScheme, SmallPagesCarryTheCrcAtSpareZeroAndTheMarkOffsetIsKnownBeforeInitialize) {
  Geometry g;  // 512 + 16 bytes
  g.pages_per_block = 32;
  SchemeDriver drv(kPalmOne, g);
  drv.SetBadBlocks(0, {5, 6});
  drv.SetUp();
  // This is read before PowerUp, so the offset must already be settled by SetUp. The CRC takes
  // spare bytes 0 to 3 and leaves byte 5 free for the mark.
  EXPECT_EQ(drv.MarkOffset(), 5u);
  ASSERT_FALSE(drv.PowerUp());
  drv.Program();
  std::vector<u8> expect(528, 0xFF);
  const std::vector<u8> main = {0xCE, 0xFA, 0xAD, 0xBA, 2, 0, 0,    0,    5,    0,
                                0,    0,    6,    0,    0, 0, 0xAF, 0xDE, 0xFE, 0xCA};
  std::copy(main.begin(), main.end(), expect.begin());
  // The CRC covers the 512 main bytes alone, so the list has to be copied in first. Its four bytes
  // then go to the spare area, lowest first.
  const u32 crc = ecc::crc32_mpeg2_augmented(expect.data(), 512);
  for (int k = 0; k < 4; ++k) expect[512 + k] = static_cast<u8>(crc >> (8 * k));
  EXPECT_EQ(*drv.Page(0, 0, 15), expect);
  // Only page 15 of block 0 is replaced; its neighbour still carries the image.
  EXPECT_EQ(*drv.Page(0, 0, 14), drv.ImagePage(0, 14));
  EXPECT_EQ(drv.Phys(5)[0], 7u);

  Geometry lg = Large();
  lg.pages_per_block = 16;
  SchemeDriver large(kPalmOne, lg);
  large.SetUp();
  EXPECT_EQ(large.MarkOffset(), 0u);
}

TEST(PalmOneScheme, RefusesBlocksWithoutAPageFifteen) {
  SchemeDriver drv(kPalmOne);  // 8 pages per block
  // Blocks of 8 pages end at page 7, while the list goes to page 15, so the geometry is refused in
  // SetUp before any device is touched.
  const HostError e = Raised([&] { drv.SetUp(); });
  EXPECT_EQ(e.Code(), static_cast<u32>(ALG_ERR_GENERAL));
}

}  // namespace
