// Edge cases of 0x54, 0x86 and 0xC5 through the scheme driver: the DPS pointers' leading run and
// the top pointer, the read range, fresh copies and tables for each device set, the partition
// parameters in bytes and the selection they give, tables meeting the image, and set-up refusals.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "DpsSupport.h"
#include "schemes/soc/BBMgr_Skip_DPS.h"
#include "schemes/soc/BBMgr_Skip_iMX51_2Kpage.h"
#include "support/SchemeDriver.h"
#include "table/TableSupport.h"

namespace {

using dpstest::kNone;
using schemetest::SchemeDriver;
using tabletest::Raised;

constexpr u32 kPageBytes = 2112;

schemetest::Geometry Geometry2k(u32 pages = 2, u32 blocks = 64) {
  schemetest::Geometry g;
  g.dev_blocks = blocks;
  g.img_blocks = blocks;
  g.pages_per_block = pages;
  g.blk_bad_max = 4;
  g.main_words = 2048;
  g.spare_words = 64;
  return g;
}

// ---------------------------------------------------------------- 0x54

TEST(SkipDps, LeadingRunOfThePointers) {
  struct Case {
    std::array<u32, 16> v;
    u32 run;
  };
  const Case cases[] = {
      {{10, 20, 5, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 0}, 2},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0}, 15},  // v_14 included
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 14, 99}, 14},
      {{7, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 0}, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(BBMgr_Skip_DPS::LeadingRun(c.v.data()), c.run) << c.v[0];
}

// Pointers after the first fall keep their values; v_15 moves down past bad top blocks; with no
// bad block only the count and the check bytes change. A read job reads the image part only.
TEST(SkipDps, PointersAfterTheFirstFallStayAndReadsStopBeforeTheDpsBlocks) {
  const schemetest::Geometry g = Geometry2k();
  const u32 first = g.dev_blocks - g.blk_bad_max - 4;
  std::vector<u8> image = SchemeDriver::PatternImage(g);
  const u32 v[16] = {10, 20, 5, 30, 40, 50, 60, 1, 2, 3, 4, 5, 6, 7, 8, 63};
  for (u32 l = first; l < first + 4; ++l) {
    u8* page = &image[g.BlockBytes() * l];
    page[2048] = 0xFF;
    for (u32 j = 0; j < 16; ++j) dpstest::Put32(page + BBMgr_Skip_DPS::PointerOffset(j), v[j]);
    dpstest::Put32(page + 52, 0);
  }
  SchemeDriver drv(0x54, g);
  drv.SetImage(image);
  drv.SetBadBlocks(0, {4, 63});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  drv.Program();
  EXPECT_TRUE(drv.Problems().empty());
  // DUT 0: logical first + 3 on 62, the first DPS block on 59.
  const std::vector<u8>& p = *drv.Page(0, 59, 0);
  EXPECT_EQ(drv.Phys(first)[0], 59u);
  EXPECT_EQ(dpstest::Get32(&p[BBMgr_Skip_DPS::PointerOffset(0)]), 11u);
  EXPECT_EQ(dpstest::Get32(&p[BBMgr_Skip_DPS::PointerOffset(1)]), 21u);
  EXPECT_EQ(dpstest::Get32(&p[BBMgr_Skip_DPS::PointerOffset(2)]), 5u);
  EXPECT_EQ(dpstest::Get32(&p[BBMgr_Skip_DPS::PointerOffset(3)]), 30u);
  EXPECT_EQ(dpstest::Get32(&p[BBMgr_Skip_DPS::PointerOffset(15)]), 62u);
  EXPECT_EQ(dpstest::Get32(&p[52]), 0u);
  EXPECT_EQ(dpstest::Get32(&p[68]), 2u);
  // DUT 1 without bad blocks.
  std::vector<u8> want = drv.ImagePage(first, 0);
  dpstest::Put32(&want[68], 0);
  dpstest::SkipDpsEcc(want);
  ASSERT_EQ(drv.Phys(first)[1], g.dev_blocks - 4);
  ASSERT_NE(drv.Page(1, g.dev_blocks - 4, 0), nullptr);
  EXPECT_EQ(*drv.Page(1, g.dev_blocks - 4, 0), want);
  EXPECT_EQ(*drv.Page(1, g.dev_blocks - 4, 1), drv.ImagePage(first, 1));
  EXPECT_EQ(drv.mgr()->NumBlocksReadGet(), first);
  const std::vector<u8> read = drv.Read(1);
  EXPECT_EQ(std::vector<u8>(read.begin() + g.BlockBytes() * (first - 1),
                            read.begin() + g.BlockBytes() * first),
            std::vector<u8>(image.begin() + g.BlockBytes() * (first - 1),
                            image.begin() + g.BlockBytes() * first));
  EXPECT_EQ(read[g.BlockBytes() * first], 0x00);  // not read
}

TEST(SkipDps, RefusedDevicesAndHostMemory) {
  struct Case {
    const char* name;
    u32 main_words, spare_words;
    u8 width;
    u32 code;
    const char* text;
  };
  const Case cases[] = {
      {"2048 + 128", 2048, 128, 8, 553,
       "Skip with DPS supports devices with 2048 + 64 bytes pages only."},
      {"512 + 16", 512, 16, 8, 553,
       "Skip with DPS supports devices with 2048 + 64 bytes pages only."},
      {"x16", 1024, 32, 16, 553, "device data width specified niether 16 nor 8!?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    schemetest::Geometry g = Geometry2k();
    g.main_words = c.main_words;
    g.spare_words = c.spare_words;
    g.data_width = c.width;
    SchemeDriver drv(0x54, g);
    const HostError e = Raised([&] { drv.SetUp(); });
    EXPECT_EQ(e.Code(), c.code);
    EXPECT_EQ(e.Text(), c.text);
  }
  // The host refusing each allocation in turn: the mark table is 545, a page buffer 553.
  std::vector<std::pair<u32, std::string>> seen;
  for (u64 n = 1; n <= 12; ++n) {
    SchemeDriver drv(0x54, Geometry2k());
    drv.host().FailMemAllocCall(n);
    const HostError e = Raised([&] { drv.SetUp(); });
    if (e.Code() != 0) seen.emplace_back(e.Code(), e.Text());
  }
  const auto has = [&](u32 code, const std::string& text) {
    return std::find(seen.begin(), seen.end(), std::make_pair(code, text)) != seen.end();
  };
  EXPECT_TRUE(has(545, "Cannot allocate the special bad block mark table"));
  EXPECT_TRUE(has(553, "Allocation of DPS Failed."));
}

// ---------------------------------------------------------------- 0x86

std::vector<u8> Mx31Image(const schemetest::Geometry& g, const std::array<dpstest::Record, 16>& r) {
  std::vector<u8> image = SchemeDriver::PatternImage(g);
  const std::vector<u8> area = dpstest::DpsArea(8, kPageBytes, 2048, 16, r);
  std::copy(area.begin(), area.end(), image.begin() + g.BlockBytes() * (g.dev_blocks - 4));
  return image;
}

std::array<dpstest::Record, 16> Mx31Records() {
  std::array<dpstest::Record, 16> r{};
  for (auto& e : r) e = {0xFF, 0};
  r[0] = {0, 6};
  return r;
}

// Each device set gets fresh copies: a socket's count and blocks are those of its latest devices.
TEST(SkipMx31, CopiesFollowEachNewDeviceSet) {
  const schemetest::Geometry g = Geometry2k(8);
  SchemeDriver drv(0x86, g);
  drv.SetImage(Mx31Image(g, Mx31Records()));
  drv.SetBadBlocks(0, {2, 63});
  drv.SetUp();
  for (u32 b = 0; b < g.dev_blocks; ++b)
    EXPECT_EQ(drv.host().Committed(BLKFLAG_PROGRAM, b), b < 56 || b >= 60) << b;
  ASSERT_FALSE(drv.PowerUp());
  const u8* first = static_cast<ImxDpsScheme*>(drv.mgr())->Copy(0);
  EXPECT_EQ(dpstest::Get32(first + 68), 2u);
  EXPECT_EQ(dpstest::Get32(first + 96 + 8), 7u);
  drv.SetBadBlocks(0, {});
  ASSERT_FALSE(drv.PowerUp());
  drv.Program();
  const std::vector<u8>& p = *drv.Page(0, 60, 0);
  EXPECT_EQ(dpstest::Get32(&p[68]), 0u);
  EXPECT_EQ(dpstest::Get32(&p[52]), 56u);
  EXPECT_EQ(dpstest::Get32(&p[96 + 8]), 6u);
  // No block for a logical block beyond the device.
  u32 phys[4] = {0, 0, 0, 0};
  drv.mgr()->BlockNumTranslate(g.dev_blocks, phys);
  EXPECT_EQ(phys[0], kNone);
}

TEST(SkipMx31, SetupRefusals) {
  const schemetest::Geometry g = Geometry2k(8);
  const u32 area = 8 * kPageBytes;
  struct Case {
    const char* name;
    u32 code;
    std::string text;
  };
  const Case cases[] = {
      {"work space", 545, "Work space too small for the DPS block"},
      {"no signature", 40, ""},
      {"short image", 40, ""},
      {"record beyond", 553, "DPS record block exceeds device size."},
      {"marker offset 1 on 4096", 553, "Invalid setting for \"BB Marker Offset\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = c.name;
    schemetest::Geometry gg = g;
    if (name == "marker offset 1 on 4096") {
      gg.main_words = 4096;
      gg.spare_words = 224;
    }
    SchemeDriver drv(0x86, gg);
    auto records = Mx31Records();
    if (name == "record beyond") records[5] = {0, g.dev_blocks};
    std::vector<u8> image = Mx31Image(g, records);
    const size_t at = g.BlockBytes() * (g.dev_blocks - 4);
    if (name == "work space") drv.host().SetWorkSpaceSize(5 * area - 1);
    if (name == "no signature") image[at] = 0xB0;
    if (name == "short image") image.resize(at + area - 1);
    if (name == "marker offset 1 on 4096")
      drv.host().SetValue("Bad Block Marker Offset", 1);
    else
      drv.SetImage(image);
    const HostError e = Raised([&] { drv.SetUp(); });
    EXPECT_EQ(e.Code(), c.code) << e.what();
    EXPECT_EQ(e.Text(), c.text);
  }
  // A map the host refuses: 545.
  bool refused = false;
  for (u64 n = 1; n <= 12 && !refused; ++n) {
    SchemeDriver drv(0x86, g);
    drv.SetImage(Mx31Image(g, Mx31Records()));
    drv.host().FailMemAllocCall(n);
    const HostError e = Raised([&] { drv.SetUp(); });
    refused = e.Code() == 545 && e.Text() == "Cannot allocate the block maps";
  }
  EXPECT_TRUE(refused);
  // "Bad Block Marker Offset" 1 on 2048-byte pages: offset 48.
  SchemeDriver drv(0x86, g);
  drv.host().SetValue("Bad Block Marker Offset", 1);
  drv.SetImage(Mx31Image(g, Mx31Records()));
  drv.SetUp();
  EXPECT_EQ(drv.MarkOffset(), 48u);
}

// ---------------------------------------------------------------- 0xC5

struct SmpPart {
  u32 start, end, length;  // bytes
};

void SetSmp(sim::Host& h, const std::vector<SmpPart>& parts, u32 count) {
  h.SetValue("SMP Partition Number", count);
  for (u32 i = 0; i < parts.size(); ++i) {
    const std::string n = "SMP Partition " + std::to_string(i + 1) + " ";
    h.SetValue(n + "Start", parts[i].start);
    h.SetValue(n + "End", parts[i].end);
    h.SetValue(n + "Length", parts[i].length);
  }
}

// Start, End and Length in bytes of the main area, with 64 pages of 2048 bytes a block.
TEST(Imx51TwoK, PartitionBytesBecomeBlocks) {
  constexpr u32 B = 64 * 2048;
  struct Case {
    SmpPart part;
    u32 start, end, length;  // blocks; code for the refused ones below
  };
  const Case cases[] = {
      {{0, 131071, 100000}, 0, 0, 1},       {{3 * B, 5 * B - 1, 2 * B}, 3, 4, 2},
      {{3 * B + 5, 5 * B + 7, 1}, 3, 4, 1}, {{B, 0xFFFFFFFF, B}, 1, 0xFFFFFFFF, 1},
      {{0, 64 * B - 1, 0}, 0, 63, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.part.start) + ".." + std::to_string(c.part.end));
    SchemeDriver drv(0xC5, Geometry2k(64));
    SetSmp(drv.host(), {c.part}, 1);
    drv.SetUp();
    auto* s = static_cast<BBMgr_Skip_iMX51_2Kpage*>(drv.mgr());
    EXPECT_EQ(s->StartBlock(0), c.start);
    EXPECT_EQ(s->EndBlock(0), c.end);
    EXPECT_EQ(s->LengthBlocks(0), c.length);
  }
}

// Selection: data selected, the rest of each range deselected, then every block after the last
// range deselected but the two table blocks. A count of 0 leaves only the table blocks.
TEST(Imx51TwoK, SelectionOfDataAndTableBlocks) {
  const u32 B = 2 * 2048;
  for (u32 count : {0u, 2u}) {
    SCOPED_TRACE(count);
    SchemeDriver drv(0xC5, Geometry2k());
    SetSmp(drv.host(), {{0, 8 * B - 1, 3 * B}, {20 * B, 0xFFFFFFFF, 2 * B}}, count);
    drv.SetUp();
    for (u32 b = 0; b < 64; ++b) {
      bool want = b >= 62;
      if (count == 2) want = want || b < 3 || (b >= 8 && b < 22);
      EXPECT_EQ(drv.host().Committed(BLKFLAG_PROGRAM, b), want) << b;
    }
  }
}

TEST(Imx51TwoK, SetupRefusals) {
  const u32 B = 2 * 2048;
  struct Case {
    const char* name;
    schemetest::Geometry g;
    std::vector<SmpPart> parts;
    u32 count;
    u32 code;
    std::string text;
  };
  schemetest::Geometry big = Geometry2k(2, 4096);
  big.img_blocks = 8;
  schemetest::Geometry page4k = Geometry2k();
  page4k.main_words = 4096;
  page4k.spare_words = 224;
  const Case cases[] = {
      {"count 17", Geometry2k(), {}, 17, 553, "SMP Partition Number exceeds 16."},
      {"missing",
       Geometry2k(),
       {{0, B - 1, B}},
       2,
       553,
       "Missing parameter: SMP Partition 2 Start"},
      {"end beyond",
       Geometry2k(),
       {{0, 65 * B - 1, B}},
       1,
       553,
       "Partition End Address exceeds device size."},
      {"data in the reserve",
       Geometry2k(),
       {{58 * B, 61 * B - 1, 3 * B}},
       1,
       553,
       "Partition data exceed the blocks left for bad blocks."},
      {"4096 blocks",
       big,
       {},
       0,
       553,
       "Skip_iMX51_2Kpage supports devices of at most 2048 blocks."},
      {"4096-byte page", page4k, {}, 0, 40, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SchemeDriver drv(0xC5, c.g);
    SetSmp(drv.host(), c.parts, c.count);
    const HostError e = Raised([&] { drv.SetUp(); });
    EXPECT_EQ(e.Code(), c.code) << e.what();
    EXPECT_EQ(e.Text(), c.text);
  }
  // Data right below the reserve are accepted.
  SchemeDriver drv(0xC5, Geometry2k());
  SetSmp(drv.host(), {{58 * B, 60 * B - 1, 2 * B}}, 1);
  EXPECT_EQ(Raised([&] { drv.SetUp(); }).Code(), 0u);
}

// Every bad block of a DUT clears its own pair (8, 9, 10: byte 2 = C0), no other DUT's and no
// earlier device set's; a DUT whose tables would take a block of its selected data fails.
TEST(Imx51TwoK, TablesPerDeviceSetAndTablesMeetingTheData) {
  const u32 B = 2 * 2048;
  schemetest::Geometry g = Geometry2k();
  g.blk_bad_max = 6;
  SchemeDriver drv(0xC5, g);
  SetSmp(drv.host(), {{0, 58 * B - 1, 58 * B}}, 1);
  drv.SetBadBlocks(0, {8, 9, 10});
  drv.SetBadBlocks(1, {1, 2});
  drv.SetBadBlocks(2, {1, 2, 3, 4, 5});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  auto* s = static_cast<BBMgr_Skip_iMX51_2Kpage*>(drv.mgr());
  EXPECT_EQ(s->TablePage(0, true)[2], 0xC0);
  EXPECT_EQ(s->TablePage(0, false)[2], 0xC0);
  EXPECT_EQ(s->TablePage(3, true)[2], 0xFF);
  ASSERT_EQ(drv.host().FailReports().size(), 1u);
  EXPECT_EQ(drv.host().FailReports()[0].dut_mask, 0x4);
  EXPECT_TRUE(tabletest::Logged(drv.host(), "No block for the bad block tables on Skt2"));
  drv.SetBadBlocks(0, {11});
  drv.host().ClearFailReports();
  ASSERT_FALSE(drv.PowerUp());
  drv.Program();
  EXPECT_TRUE(drv.Problems().empty());
  EXPECT_EQ(*drv.Page(0, 63, 0), dpstest::Imx51TablePage(kPageBytes, {11}, true));
  EXPECT_EQ(*drv.Page(0, 62, 0), dpstest::Imx51TablePage(kPageBytes, {11}, false));
  // DUT 1: data up to 59, tables on 63 and 62.
  EXPECT_EQ(drv.Phys(57)[1], 59u);
  EXPECT_EQ(*drv.Page(1, 63, 0), dpstest::Imx51TablePage(kPageBytes, {1, 2}, true));
}

}  // namespace
