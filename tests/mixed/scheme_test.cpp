// 0x9C through the scheme driver: the partition parameters, the translation of each style, the
// map page bytes, the block 0 / map block exchange, the bad-block limits and the read-back.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "MixedSupport.h"
#include "schemes/table_ecc/BBMgr_MixedStyleMPF.h"
#include "support/SchemeDriver.h"

namespace {

using mixedtest::kNone;
using mixedtest::Part;

// blocks blocks of 2 pages of 2048 + 64 bytes; the image holds the first img blocks.
schemetest::Geometry Device(u32 blocks, u32 img = 8) {
  schemetest::Geometry g;
  g.dev_blocks = blocks;
  g.img_blocks = img;
  g.pages_per_block = 2;
  g.blk_bad_max = 10;
  g.main_words = 2048;
  g.spare_words = 64;
  return g;
}

// The cast is unchecked, so the driver must have been built with kScheme, whose manager is a
// BBMgr_MixedStyleMPF.
BBMgr_MixedStyleMPF& Scheme(schemetest::SchemeDriver& drv) {
  return *static_cast<BBMgr_MixedStyleMPF*>(drv.mgr());
}

// Gives the code of the HostError thrown by fn, or 0 when fn returns normally, so expecting 0
// asserts that no HostError was raised. Exceptions of other types pass through.
u32 Raised(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const HostError& e) {
    return e.Code();
  }
  return 0;
}

// Compares whole log entries, so the expected text must include the closing newline where the
// entry has one.
bool Logged(const sim::Host& host, const std::string& line) {
  const auto& log = host.EventLog();
  return std::find(log.begin(), log.end(), line) != log.end();
}

// The attribute packs three settings: maxBB in the upper half (0xFFFF leaves the default), NO
// PADDING in bit 7 and the style below it. 0x00050082 therefore means maxBB 5, no padding, style
// 2. A low byte of 0xFF sets neither style nor padding, and style 1 is used. An explicit Style
// parameter displaces the padding flag along with the attribute's style, but the attribute's maxBB
// still counts; an explicit maxBB displaces only that half.
TEST(MixedStyleParameters, StyleMaxBBAndNoPaddingFromParametersOrAttribute) {
  struct Case {
    const char* name;
    u32 style, max_bb, attribute;  // kNone: not defined
    u32 want_style, want_max;
    bool want_no_padding;
  };
  // Partition 0..9 with 5 data blocks.
  const Case cases[] = {
      {"none", kNone, kNone, kNone, 1, 5, false},
      {"attribute 0x82 with maxBB 5", kNone, kNone, 0x00050082, 2, 5, true},
      {"attribute low byte 0xFF", kNone, kNone, 0x000300FF, 1, 3, false},
      {"attribute maxBB 0xFFFF", kNone, kNone, 0xFFFF0003, 3, 8, false},
      {"style 0 default maxBB", 0, kNone, kNone, 0, 9, false},
      {"style over attribute", 2, kNone, 0x00070083, 2, 7, false},
      {"maxBB over attribute", kNone, 2, 0x00070083, 3, 2, true},
      {"attribute style 0", kNone, kNone, 0xFFFF0000, 0, 9, false},
      {"attribute maxBB 0", kNone, kNone, 0x00000001, 1, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    schemetest::SchemeDriver drv(mixedtest::kScheme, Device(64, 64));
    mixedtest::SetPartitions(drv.host(), {{0, 9, 5}});
    // A kNone value is not set at all, so the parameter is absent and the fallback is exercised.
    // This differs from 0, which is a real style and a real limit.
    if (c.style != kNone) drv.host().SetValue("QMP Partition 1 Style", c.style);
    if (c.max_bb != kNone) drv.host().SetValue("QMP Partition 1 maxBB", c.max_bb);
    if (c.attribute != kNone) drv.host().SetValue("QMP Partition 1 Attribute", c.attribute);
    drv.SetUp();
    EXPECT_EQ(Scheme(drv).Style(0), c.want_style);
    EXPECT_EQ(Scheme(drv).MaxBB(0), c.want_max);
    EXPECT_EQ(Scheme(drv).NoPadding(0), c.want_no_padding);
    // The two map styles report a table as their mark style; styles 0 and 1 report the default
    // marks.
    const bool map = c.want_style == 2 || c.want_style == 3;
    EXPECT_EQ(drv.mgr()->BB_QueryStyle(), map ? BBMARK_TABLE : BBMARK_DEFAULT);
    EXPECT_EQ(drv.mgr()->BBMDisturbBlankCheck(), c.want_style == 0 || c.want_style == 3);
  }
}

// Partition 0 spans ten blocks but has five data blocks. With NO PADDING the image holds just
// those five, so the next partition's data starts at image block 5 and not at 10. The upper half
// 0xFFFF leaves maxBB at its default, 10 - 5 = 5.
TEST(MixedStyleParameters, NoPaddingMovesTheLaterDataDown) {
  schemetest::SchemeDriver drv(mixedtest::kScheme, Device(64, 64));
  mixedtest::SetPartitions(drv.host(), {{0, 9, 5}, {10, 19, 4}});
  drv.host().SetValue("QMP Partition 1 Attribute", 0xFFFF0081);
  drv.SetUp();
  EXPECT_EQ(Scheme(drv).DataStart(1), 5u);
  EXPECT_TRUE(Logged(drv.host(),
                     "Partition#0: start = 0x0, end = 0x9, length = 0x5, (datafile start = #0) "
                     "NO PADDING style = 0x1, maxBB = #5 [IN BLOCK]\n"));
  EXPECT_TRUE(Logged(drv.host(),
                     "Partition#1: start = 0xA, end = 0x13, length = 0x4, (datafile start = #5) "
                     "style = 0x1, maxBB = #6 [IN BLOCK]\n"));
  EXPECT_TRUE(Logged(drv.host(),
                     "style: 0x00, None; 0x01, skip bb; 0x02, BB map skip; 0x03, BB map none; "
                     "other, not supportted!\n"));
  // Logical 5..8 are partition 1's data (blocks 10..13), 9 and up belong to none.
  for (u32 b = 0; b < 12; ++b)
    EXPECT_EQ(Scheme(drv).FindPartition(b), b < 5 ? 0u : b < 9 ? 1u : 16u) << b;
  ASSERT_FALSE(drv.PowerUp());
  drv.Program();
  // Logical 5 is the first data block of the partition starting at physical 10, hence the offset
  // of 5 up to logical 8 on block 13.
  for (u32 l = 5; l < 9; ++l) EXPECT_EQ(drv.Phys(l)[0], l + 5);
  EXPECT_FALSE(drv.Programmed(9));
  // The reverse lookup must agree: physical block 10 on DUT 2 was written by logical block 5.
  EXPECT_EQ(drv.LogicalAt(2, 10), 5u);
  EXPECT_TRUE(drv.Problems().empty());
}

// Three limits: an End beyond the device raises 553 during SetUp, a translation beyond the device
// raises 40, and too many bad blocks in one partition become a fail report for the socket without
// an exception.
TEST(MixedStyleParameters, EndPastTheDeviceAndTooManyBadBlocks) {
  {
    schemetest::SchemeDriver drv(mixedtest::kScheme, Device(64, 64));
    mixedtest::SetPartitions(drv.host(), {{0, 9, 5}, {10, 65, 4}});
    EXPECT_EQ(Raised([&] { drv.SetUp(); }), 553u);
  }
  {
    // End at the device's size passes; behind a NO PADDING partition its last logical block
    // would go one past the device.
    schemetest::SchemeDriver drv(mixedtest::kScheme, Device(64, 64));
    // Data of the second partition starts at logical 5 and block 10, an offset of 5. Logical 58
    // reaches block 63, the last one; logical 59 would be block 64.
    mixedtest::SetPartitions(drv.host(), {{0, 9, 5}, {10, 64, 55, 0}});
    drv.host().SetValue("QMP Partition 1 Attribute", 0xFFFF0081);
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    u32 phys[4];
    drv.mgr()->BlockNumTranslate(58, phys);
    EXPECT_EQ(phys[0], 63u);
    EXPECT_EQ(Raised([&] { drv.mgr()->BlockNumTranslate(59, phys); }), 40u);
  }
  schemetest::SchemeDriver drv(mixedtest::kScheme, Device(64, 64));
  // The second partition's default limit is 10 - 8 = 2. Blocks 11 to 13 exceed it by one, while
  // block 3 counts against the first partition, which allows five.
  mixedtest::SetPartitions(drv.host(), {{0, 9, 5}, {10, 19, 8, 2}});
  drv.SetBadBlocks(1, {3, 11, 12, 13});
  drv.SetUp();
  EXPECT_FALSE(drv.PowerUp());
  EXPECT_TRUE(Logged(drv.host(),
                     "There are too many bad blocks(3) in partition#1 on DUT1, only #2 BB "
                     "allowed\n"));
  const auto& fails = drv.host().FailReports();
  ASSERT_EQ(fails.size(), 1u);
  // Bit 1 is DUT 1; the other sockets must stay out of the report.
  EXPECT_EQ(fails[0].dut_mask, 0x2);
  EXPECT_EQ(fails[0].op, AlgorithmTypes::BBCHECK);
}

// Style 2 counts good blocks down from the partition's end, separately on each socket. DUT 3 has
// 1019 to 1023 bad, so logical 1023 lands on 1018 and logical 1022 on 1017, while a socket without
// bad blocks keeps the one to one position.
TEST(MixedStyleTranslate, BackwardSkipFromTheEnd) {
  schemetest::SchemeDriver drv(mixedtest::kScheme, Device(1024, 8));
  mixedtest::SetPartitions(drv.host(), {{0, 7, 8}, {1016, 1023, 2, 2}});
  drv.SetBadBlocks(0, {1023});
  drv.SetBadBlocks(3, {1019, 1020, 1021, 1022, 1023});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  u32 phys[4];
  drv.mgr()->BlockNumTranslate(1023, phys);
  EXPECT_EQ(std::vector<u32>(phys, phys + 4), (std::vector<u32>{1022, 1023, 1023, 1018}));
  drv.mgr()->BlockNumTranslate(1022, phys);
  EXPECT_EQ(std::vector<u32>(phys, phys + 4), (std::vector<u32>{1021, 1022, 1022, 1017}));
}

// Counting down from 9, logical 2 is the eighth good block. DUT 1 lacks blocks 1 and 2, so its
// eighth is block 0, the lowest possible. Counting down from 2 for logical 1 needs two good
// blocks, but DUT 1 has only block 0 there, so the search runs out and raises 40.
TEST(MixedStyleTranslate, BackwardSkipBelowBlock0IsOutOfRange) {
  schemetest::SchemeDriver drv(mixedtest::kScheme, Device(64, 64));
  mixedtest::SetPartitions(drv.host(), {{0, 9, 5}});
  drv.SetBadBlocks(1, {1, 2});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  u32 phys[4];
  Scheme(drv).Skip_Rev(2, phys, 9);
  EXPECT_EQ(std::vector<u32>(phys, phys + 4), (std::vector<u32>{2, 0, 2, 2}));
  EXPECT_EQ(Raised([&] { Scheme(drv).Skip_Rev(1, phys, 2); }), 40u);
}

// Block 5 lies outside the partition, yet the map must list it, because the map covers the whole
// device. At 2 bits a block 1024 blocks need 256 bytes, so one page in each of the two map blocks
// is enough.
TEST(MixedStyleMapPage, OneBadBlockOnA1024BlockDevice) {
  schemetest::SchemeDriver drv(mixedtest::kScheme, Device(1024, 4));
  mixedtest::SetPartitions(drv.host(), {{0, 1, 2, 3}});
  drv.SetBadBlocks(1, {5});
  drv.SetUp();
  EXPECT_EQ(Scheme(drv).MapBlock(), 1u);
  EXPECT_EQ(Scheme(drv).PagesPerMapBlock(), 1);
  EXPECT_EQ(drv.mgr()->BB_TableGetNumPages(), 2);
  EXPECT_TRUE(Logged(drv.host(), "BB Mark Location = #49, m_bbmarkmask = 0xFF00\n"));
  ASSERT_FALSE(drv.PowerUp());
  drv.host().SetDevOp(AlgorithmTypes::PROGRAM);
  drv.Program();
  // Block 0's turn wrote the map block and the other way round, each with its own image.
  EXPECT_EQ(drv.Phys(0)[1], 1u);
  EXPECT_EQ(drv.Phys(1)[1], 0u);
  const std::vector<u8>* page = drv.Page(1, 0, 0);
  ASSERT_NE(page, nullptr);
  const std::vector<u8> image = drv.ImagePage(0, 0);
  // Block 5 is byte 5 / 4 = 1, pair 5 % 4 = 1, so bits 2 and 3 are cleared: 0xFF becomes 0xF3.
  EXPECT_EQ((*page)[1], 0xF3);
  for (u32 j = 0; j < 512; ++j)
    if (j != 1) {
      EXPECT_EQ((*page)[j], 0xFF) << j;
    }
  // The parity of 512 bytes of 0xFF as literal values, so that this check does not depend on
  // RSEncoder, which ExpectedMapPage uses. Fragment 1 has the same parity despite its 1 at byte
  // 512, since the code covers bytes 0 to 511 only.
  const u8 ff_parity[10] = {0x3F, 0x27, 0x56, 0xF5, 0x29, 0xD8, 0x61, 0xD9, 0x9D, 0x14};
  for (u32 f = 1; f < 4; ++f) {
    SCOPED_TRACE("fragment " + std::to_string(f));
    for (u32 j = 0; j < 512; ++j) ASSERT_EQ((*page)[528 * f + j], 0xFF) << j;
    EXPECT_TRUE(std::equal(ff_parity, ff_parity + 10, page->begin() + 528 * f + 518));
  }
  // Map block 1 still carries this signature: the other one belongs to the device's last block,
  // 1023 here.
  EXPECT_EQ(std::string(page->begin() + 514, page->begin() + 518), "1tbB");
  EXPECT_EQ((*page)[528 + 512], 1);
  // Bytes the map does not name are the image's, the mark byte included.
  for (u32 at : {512u, 513u, 528u + 513, 528u * 2 + 512, 528u * 3 + 512, 528u * 3 + 513})
    EXPECT_EQ((*page)[at], image[at]) << at;
  EXPECT_EQ(*drv.Page(1, 0, 0), mixedtest::ExpectedMapPage(image, {5}, 1024, 2048, 0, false));
  EXPECT_EQ(*drv.Page(0, 1, 0), mixedtest::ExpectedMapPage(drv.ImagePage(1, 0), {}, 1024, 2048,
                                                           0, false));
  // Only page 0 of a map block is replaced; page 1 stays the plain image.
  EXPECT_EQ(*drv.Page(2, 1, 1), drv.ImagePage(1, 1));
  EXPECT_EQ(*drv.Page(2, 0, 1), drv.ImagePage(0, 1));
  EXPECT_TRUE(drv.Problems().empty());
}

// The signature follows the logical block. On DUT 2 block 63 is bad, so logical 63 is written to
// block 62 and still carries "Bbt0" there. Block 0 belongs to a style 1 partition, so it trades
// turns with the map block but keeps its own image unchanged.
TEST(MixedStyleMapPage, LastBlockCarriesBbt0) {
  schemetest::SchemeDriver drv(mixedtest::kScheme, Device(64, 64));
  mixedtest::SetPartitions(drv.host(), {{0, 3, 4}, {60, 63, 2, 2}});
  drv.SetBadBlocks(2, {63});
  drv.SetUp();
  EXPECT_EQ(Scheme(drv).MapBlock(), 63u);
  ASSERT_FALSE(drv.PowerUp());
  drv.host().SetDevOp(AlgorithmTypes::PROGRAM);
  drv.Program();
  for (u32 d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    const u32 top = d == 2 ? 62 : 63;
    const std::vector<u32> bad = d == 2 ? std::vector<u32>{63} : std::vector<u32>{};
    EXPECT_EQ(drv.Phys(0)[d], top);
    EXPECT_EQ(drv.Phys(63)[d], 0u);
    EXPECT_EQ(*drv.Page(d, top, 0),
              mixedtest::ExpectedMapPage(drv.ImagePage(63, 0), bad, 64, 2048, 0, true));
    EXPECT_EQ(*drv.Page(d, top - 1, 0),
              mixedtest::ExpectedMapPage(drv.ImagePage(62, 0), bad, 64, 2048, 0, false));
    EXPECT_EQ(*drv.Page(d, 0, 0), drv.ImagePage(0, 0));
  }
}

// While programming, the map block's turn is exchanged with block 0, which has no partition to
// translate it here, so 40 is raised. With NO_OP there is no exchange and block 3 maps to itself.
TEST(MixedStyleMapPage, Block0OutsideEveryPartitionIsOutOfRange) {
  schemetest::SchemeDriver drv(mixedtest::kScheme, Device(64, 64));
  mixedtest::SetPartitions(drv.host(), {{2, 3, 2, 3}});
  drv.SetUp();
  EXPECT_FALSE(drv.host().BlockFlagGet(BLKFLAG_PROGRAM, 0));
  EXPECT_TRUE(drv.host().BlockFlagGet(BLKFLAG_PROGRAM, 3));
  ASSERT_FALSE(drv.PowerUp());
  u32 phys[4];
  drv.host().SetDevOp(AlgorithmTypes::PROGRAM);
  EXPECT_EQ(Raised([&] { drv.mgr()->BlockNumTranslate(3, phys); }), 40u);
  drv.host().SetDevOp(AlgorithmTypes::NO_OP);
  EXPECT_EQ(Raised([&] { drv.mgr()->BlockNumTranslate(3, phys); }), 0u);
  EXPECT_EQ(phys[0], 3u);
}

TEST(MixedStyleMapPage, RefusedPageBufferIsOutOfMemory) {
  schemetest::SchemeDriver drv(mixedtest::kScheme, Device(64, 64));
  mixedtest::SetPartitions(drv.host(), {{0, 3, 4, 3}});
  // The limit must be in place before SetUp, which is where the refused allocation raises 545.
  drv.host().SetMemLimit(6000);
  EXPECT_EQ(Raised([&] { drv.SetUp(); }), 545u);
}

// Read-back: pages handed in as the bus carries them (one 16-bit entry per byte on x8).
class MixedStyleReadBack : public ::testing::Test {
 protected:
  // Each socket starts with a valid map that lists no bad block, so a test changes only what it
  // wants to examine.
  void SetUp() override {
    mixedtest::SetPartitions(drv_.host(), {{0, 9, 5}, {10, 13, 2, 3}});
    drv_.SetUp();
    drv_.mgr()->BB_InitialHandleBBMark();
    const std::vector<u8> blank(2112, 0xFF);
    for (u32 d = 0; d < 4; ++d) pages_[d] = mixedtest::ExpectedMapPage(blank, {}, 64, 2048, 0, false);
  }
  // Widens the bytes to bus words, one buffer per socket; the buffers live only for the duration
  // of the call.
  bool Analyze(int index) {
    std::vector<u16> words[4];
    u16* ptrs[4];
    for (u32 d = 0; d < 4; ++d) {
      words[d].assign(pages_[d].begin(), pages_[d].end());
      ptrs[d] = words[d].data();
    }
    return drv_.mgr()->BB_TableAnalyzeResult(index, ptrs);
  }
  // Encodes the parity again after the change, as the page would otherwise be rejected. It does so
  // for fragment 0 only, so byte must be below 512.
  void SetMap(u32 d, u32 byte, u8 value) {
    pages_[d][byte] = value;
    ecc::RSEncoder().Encode(pages_[d].data(), 512, ecc::RSEncoder::Variant::A, &pages_[d][518]);
  }

  schemetest::SchemeDriver drv_{mixedtest::kScheme, Device(64, 64)};
  std::vector<u8> pages_[4];
};

TEST_F(MixedStyleReadBack, EveryPairOtherThan11IsBad) {
  int block = 0, page = 0;
  ASSERT_EQ(drv_.mgr()->BB_TableGetNumPages(), 2);
  ASSERT_TRUE(drv_.mgr()->BB_TableQueryPage(1, block, page));
  EXPECT_EQ(block, 11);
  EXPECT_EQ(page, 0);
  EXPECT_FALSE(drv_.mgr()->BB_TableQueryPage(2, block, page));
  // Pairs are read from the low bits up: 0x39 is 01, 10, 11, 00, which leaves block 2 good.
  SetMap(0, 0, 0x39);   // blocks 0 (01), 1 (10) and 3 (00)
  // Byte 15 holds blocks 60 to 63, and the top pair is block 63.
  SetMap(3, 15, 0x7F);  // block 63 (01)
  ASSERT_TRUE(Analyze(0));
  // The 0xAA filling shows that good blocks are actively written as 0.
  std::vector<u8> info(64, 0xAA);
  ASSERT_TRUE(drv_.mgr()->BB_GetBadBlockInfo(info.data()));
  std::vector<u8> want(64, 0);
  // Each entry is a socket mask: 0x1 is DUT 0 and 0x8 is DUT 3.
  want[0] = want[1] = want[3] = 0x1;
  want[63] = 0x8;
  EXPECT_EQ(info, want);
  // Index 2 is past the two map pages and is refused even with no page pointers.
  EXPECT_FALSE(drv_.mgr()->BB_TableAnalyzeResult(2, nullptr));
}

// A rejected page does not make the analysis itself fail; the bad-block query does, as long as
// sockets have no valid map. A later valid copy makes up for it.
TEST_F(MixedStyleReadBack, PageWithABadSignatureOrParityIsIgnored) {
  SetMap(1, 2, 0xFC);
  pages_[1][520] ^= 0x01;  // parity
  pages_[2][514] = 'X';    // signature
  ASSERT_TRUE(Analyze(0));
  std::vector<u8> info(64, 0);
  EXPECT_FALSE(drv_.mgr()->BB_GetBadBlockInfo(info.data()));
  pages_[1][520] ^= 0x01;
  // Either signature is accepted. It lies outside the 512 bytes covered by the parity, so it can
  // be changed without encoding again.
  pages_[2][514] = 'B';
  pages_[2][515] = 'b';
  pages_[2][516] = 't';
  pages_[2][517] = '0';
  ASSERT_TRUE(Analyze(1));
  ASSERT_TRUE(drv_.mgr()->BB_GetBadBlockInfo(info.data()));
  // Byte 2 was set to 0xFC, clearing the pair of block 8, on DUT 1 alone.
  EXPECT_EQ(info[8], 0x2);
}

}  // namespace
