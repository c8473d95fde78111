// 0xB1 on 4096 + 224-byte pages through the scheme driver: four sockets with their own bad blocks
// (one with the top block bad) get their patched DPS copies in the first four pages of their four
// highest good blocks and their bad-block lists in the BADT page; the BADT page's signature, its
// list limit, the block the records name, the mark offset and the set-up checks.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "DpsSupport.h"
#include "schemes/soc/BBMgr_Skip_MX51.h"
#include "support/SchemeDriver.h"
#include "table/TableSupport.h"

namespace {

using dpstest::kNone;
using schemetest::SchemeDriver;

constexpr u32 kPageBytes = 4320;
constexpr u32 kAreaBytes = 4 * kPageBytes;

schemetest::Geometry Mx51Geometry(u32 blocks = 64, u32 max = 4) {
  schemetest::Geometry g;
  g.dev_blocks = blocks;
  g.img_blocks = blocks;
  g.pages_per_block = 4;
  g.blk_bad_max = max;
  g.main_words = 4096;
  g.spare_words = 224;
  return g;
}

// Records: an image block, a DPS block, the BADT block (the last nonzero record before a zero
// one; the zero records run to the end), an unused record.
std::array<dpstest::Record, 16> Records(u32 dev, u32 badt) {
  std::array<dpstest::Record, 16> r{};
  for (auto& e : r) e = {0xFF, 0};
  r[0] = {0, 2};
  r[1] = {0, dev - 3};
  r[2] = {0, badt};
  return r;
}

// The pattern image with the DPS area in logical block dev - 4 and "BADT" at the start of page 0
// of block badt.
std::vector<u8> Image(const schemetest::Geometry& g, u32 badt, const char* sig = "BADT") {
  std::vector<u8> image = SchemeDriver::PatternImage(g);
  const std::vector<u8> area =
      dpstest::DpsArea(4, kPageBytes, 4096, 26, Records(g.dev_blocks, badt));
  std::copy(area.begin(), area.end(), image.begin() + g.BlockBytes() * (g.dev_blocks - 4));
  std::copy(sig, sig + 4, image.begin() + g.BlockBytes() * badt);
  return image;
}

std::vector<u8> Slice(const std::vector<u8>& v, size_t at, size_t n) {
  return std::vector<u8>(v.begin() + static_cast<std::ptrdiff_t>(at),
                         v.begin() + static_cast<std::ptrdiff_t>(at + n));
}

TEST(Mx51Job, EachSocketGetsItsDpsCopyInItsTopGoodBlocksAndItsListInTheBadtPage) {
  const schemetest::Geometry g = Mx51Geometry();
  const u32 dev = g.dev_blocks;
  const u32 badt = 9;
  const std::array<std::vector<u32>, 4> bad = {{{3}, {dev - 1}, {}, {5, 9}}};
  SchemeDriver drv(0xB1, g);
  drv.SetImage(Image(g, badt));
  for (u32 d = 0; d < 4; ++d) drv.SetBadBlocks(d, bad[d]);
  drv.SetUp();
  EXPECT_EQ(static_cast<BBMgr_Skip_MX51*>(drv.mgr())->BadtBlock(), badt);
  // Between the first free block and the DPS blocks nothing is programmed; dev - 4 and the
  // blocks below keep the host's selection.
  for (u32 b = dev - 7; b < dev - 4; ++b)
    EXPECT_FALSE(drv.host().Committed(BLKFLAG_PROGRAM, b)) << b;
  for (u32 b : {0u, dev - 8, dev - 4, dev - 1})
    EXPECT_TRUE(drv.host().Committed(BLKFLAG_PROGRAM, b)) << b;
  ASSERT_FALSE(drv.PowerUp());
  drv.Program();
  EXPECT_TRUE(drv.host().FailReports().empty());
  EXPECT_TRUE(drv.Problems().empty());

  const std::vector<u8> area = Slice(drv.Image(), g.BlockBytes() * (dev - 4), kAreaBytes);
  const auto records = Records(dev, badt);
  for (u32 d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    const auto map = dpstest::DpsMap(bad[d], dev, g.blk_bad_max);
    const std::vector<u8> copy = dpstest::Mx51Copy(area, records, dev - g.blk_bad_max - 4,
                                                   static_cast<u32>(bad[d].size()), map);
    for (u32 l = dev - 4; l < dev; ++l) {
      for (u32 p = 0; p < 4; ++p) {
        const std::vector<u8>* got = drv.Page(d, map(l), p);
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(*got, Slice(copy, p * kPageBytes, kPageBytes))
            << "logical " << l << " page " << p;
      }
    }
    const std::vector<u8>* page = drv.Page(d, map(badt), 0);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(*page, dpstest::Mx51BadtPage(drv.ImagePage(badt, 0), bad[d]));
    EXPECT_EQ(*drv.Page(d, map(badt), 1), drv.ImagePage(badt, 1));
    for (u32 l : {0u, 4u, 10u, dev - 8}) EXPECT_EQ(drv.LogicalAt(d, map(l)), l) << l;
  }
  // The top block bad: the first DPS block lands on dev - 5, the DPS record dev - 3 on dev - 4.
  EXPECT_NE(drv.Page(1, dev - 5, 0), nullptr);
  EXPECT_EQ(dpstest::Get32(&(*drv.Page(1, dev - 5, 0))[96 + 48 + 8]), dev - 4);
  EXPECT_EQ(*drv.Page(2, dev - 4, 0), *drv.Page(2, dev - 3, 0));
}

// A socket whose image block dev - max - 4 (programmed at the host's choice) would share a block
// with its lowest DPS block fails; the others go on.
TEST(Mx51Job, SocketWhoseDpsBlocksMeetItsImageFails) {
  const schemetest::Geometry g = Mx51Geometry();
  SchemeDriver drv(0xB1, g);
  drv.SetImage(Image(g, 9));
  drv.SetBadBlocks(3, {5, 9, 12, 62});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  ASSERT_EQ(drv.host().FailReports().size(), 1u);
  EXPECT_EQ(drv.host().FailReports()[0].dut_mask, 0x8);
  EXPECT_TRUE(tabletest::Logged(drv.host(), "Not enough good blocks for the DPS blocks on Skt1"));
  drv.Program();
  EXPECT_TRUE(drv.Problems().empty());
}

// 130 bad blocks: the full count, the first 129 in the list. A wrong signature byte fails each
// socket with bad blocks once per wrong byte; a socket without bad blocks keeps the image page.
TEST(Mx51Badt, FullCountWith129EntriesAndOneFailurePerWrongSignatureByte) {
  const schemetest::Geometry g = Mx51Geometry(512, 140);
  std::vector<u32> many;
  for (u32 b = 20; many.size() < 130; b += 2) many.push_back(b);
  for (const char* sig : {"BADT", "BXDQ"}) {
    SCOPED_TRACE(sig);
    SchemeDriver drv(0xB1, g);
    drv.SetImage(Image(g, 9, sig));
    drv.SetBadBlocks(0, many);
    drv.SetBadBlocks(1, {3});
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    drv.Program();
    const bool wrong = sig[1] != 'A';
    EXPECT_EQ(drv.host().FailReports().size(), wrong ? 4u : 0u);
    for (const auto& f : drv.host().FailReports()) EXPECT_TRUE(f.dut_mask == 1 || f.dut_mask == 2);
    if (wrong) {
      EXPECT_TRUE(tabletest::Logged(drv.host(), "BBT Signature is not correct in SKT4"));
      EXPECT_TRUE(tabletest::Logged(drv.host(), "BBT Signature is not correct in SKT3"));
      continue;
    }
    const std::vector<u8>& page = *drv.Page(0, 9, 0);
    EXPECT_EQ(dpstest::Get32(&page[4]), 130u);
    EXPECT_EQ(dpstest::Get32(&page[8 + 4 * 128]), many[128]);
    EXPECT_EQ(page, dpstest::Mx51BadtPage(drv.ImagePage(9, 0), many));
    EXPECT_EQ(*drv.Page(2, 9, 0), drv.ImagePage(9, 0));
  }
}

TEST(Mx51Badt, BlockIsTheLastNonzeroRecordFollowedByAZeroOne) {
  struct Case {
    std::vector<u32> blocks;
    u32 badt;
  };
  const Case cases[] = {
      {{5, 7, 0, 9, 0}, 9},  // trailing zero records
      {{5, 7, 0, 9, 0, 0, 0, 11, 0}, 11},
      {{0, 0, 0}, kNone},  // no nonzero record before a zero one
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, kNone},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0}, 15},
  };
  for (const Case& c : cases) {
    std::array<ImxDpsScheme::Record, 16> r{};
    for (size_t j = 0; j < c.blocks.size(); ++j) r[j] = {0xFF, c.blocks[j]};
    EXPECT_EQ(BBMgr_Skip_MX51::FindBadtBlock(r), c.badt) << c.blocks[0] << "/" << c.blocks.size();
  }
}

// "Bad Block Marker Offset": 0, 2, 3 give 0, 96, 183 on 4096-word pages and are refused on other
// pages; other values leave the offset at 0.
TEST(Mx51Setup, MarkOffsetParameter) {
  struct Case {
    u32 main_words;
    u32 value;
    u32 offset;  // 0xFFFFFFFF: refused
  };
  const Case cases[] = {{4096, 1, 0}, {4096, 2, 96},    {4096, 3, 183},   {4096, 0, 0},
                        {4096, 7, 0}, {2048, 0, kNone}, {2048, 2, kNone}, {2048, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.main_words) + "/" + std::to_string(c.value));
    schemetest::Geometry g = Mx51Geometry();
    g.main_words = c.main_words;
    g.spare_words = c.main_words == 4096 ? 224 : 64;
    SchemeDriver drv(0xB1, g);
    drv.host().SetValue("Bad Block Marker Offset", c.value);
    drv.SetImage(Image(Mx51Geometry(), 9));
    const HostError e = tabletest::Raised([&] { drv.SetUp(); });
    if (c.offset == kNone) {
      EXPECT_EQ(e.Code(), 553u);
      EXPECT_EQ(e.Text(), "Invalid setting for \"BB Marker Offset\"");
    } else if (c.main_words == 4096) {
      EXPECT_EQ(e.Code(), 0u) << e.what();
      EXPECT_EQ(drv.MarkOffset(), c.offset);
    } else {
      EXPECT_EQ(e.Code(), 40u);  // the page geometry
    }
  }
}

// Set-up refusals: page geometry, work space, an image without (or short of) the DPS area, a
// record in use beyond the device.
TEST(Mx51Setup, RefusedLayouts) {
  const schemetest::Geometry g = Mx51Geometry();
  struct Case {
    const char* name;
    u32 code;
    std::string text;
  };
  const Case cases[] = {
      {"spare 128", 40, ""},
      {"work space", 545, "Work space too small for the DPS block"},
      {"no signature", 40, ""},
      {"short image", 40, ""},
      {"record beyond", 553, "DPS record block exceeds device size."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = c.name;
    schemetest::Geometry gg = g;
    if (name == "spare 128") gg.spare_words = 128;
    SchemeDriver drv(0xB1, gg);
    std::vector<u8> image = Image(g, 9);
    const size_t area = g.BlockBytes() * (g.dev_blocks - 4);
    if (name == "work space") drv.host().SetWorkSpaceSize(5 * kAreaBytes - 1);
    if (name == "no signature") image[area + 2] = 0x0E;
    if (name == "short image") image.resize(area + kAreaBytes - 1);
    if (name == "record beyond") {
      dpstest::Put32(&image[area + 96 + 48 * 4 + 4], 0);
      dpstest::Put32(&image[area + 96 + 48 * 4 + 8], g.dev_blocks);
    }
    if (name != "spare 128") drv.SetImage(image);
    const HostError e = tabletest::Raised([&] { drv.SetUp(); });
    EXPECT_EQ(e.Code(), c.code) << e.what();
    if (!c.text.empty()) {
      EXPECT_EQ(e.Text(), c.text);
    }
    const bool signature = name == "no signature" || name == "short image";
    EXPECT_EQ(tabletest::Logged(drv.host(), "Wrong DPS Signature in data file"), signature);
  }
}

}  // namespace
