// The table pages the three "Generic MPF NFC BBT ECC" schemes hand out per DUT: table bytes,
// signatures, version, ECC bytes and the 16-bit byte swap.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "TableSupport.h"
#include "schemes/table_ecc/BBMgr_GMPF_MPC8313_ECC_BBT.h"
#include "schemes/table_ecc/BBMgr_GMPF_Xilinx_ECC_BBT.h"

namespace {

using namespace tabletest;

const std::array<std::vector<u32>, 4> kBad = {{{}, {7, 12}, {4, 5, 6, 7, 33}, {9, 62}}};

struct SchemeCase {
  const char* name;
  u32 id;
  u32 main_bytes;
  u8 width;
  bool host_swap;  // HOST_OPT_BYTE_SWAP
  u32 sig, version;
  bool swapped;    // byte pairs exchanged in the page
  int ecc;         // 0 none, 1 Xilinx at 2100, 2 MPC8313 at 518
};

const SchemeCase kSchemes[] = {
    {"0x121 x8", 0x121, 2048, 8, false, 2056, 2060, false, 1},
    {"0x121 x16", 0x121, 2048, 16, false, 2056, 2060, true, 1},
    {"0x121 x16, programmer swaps", 0x121, 2048, 16, true, 2056, 2060, true, 1},
    {"0x123 x8", 0x123, 512, 8, false, 523, 527, false, 2},
    {"0x123 x16", 0x123, 512, 16, false, 523, 527, true, 2},
    {"0x130 x8", 0x130, 2048, 8, false, 2059, 2063, false, 0},
    {"0x130 x16", 0x130, 2048, 16, false, 2059, 2063, true, 0},
    {"0x130 x16, programmer swaps", 0x130, 2048, 16, true, 2059, 2063, false, 0},
};

std::vector<u8> Expected(const SchemeCase& c, const std::vector<u32>& bad, bool main, u32 bytes) {
  std::vector<u8> page = TablePage(bytes, bad, main, c.sig, c.version);
  if (c.swapped) SwapPairs(page);
  if (c.ecc == 1)
    for (u32 j = 0; j < 4; ++j)
      BBMgr_GMPF_Xilinx_ECC_BBT::Compute512_Xil(page.data(), &page[2100 + 3 * j], 512 * j);
  if (c.ecc == 2) BBMgr_GMPF_MPC8313_ECC_BBT::Compute512_MPC8313(page.data(), &page[518], 0);
  return page;
}

TEST(TablePage, EachDutGetsItsOwnMainAndMirrorPage) {
  for (const SchemeCase& c : kSchemes) {
    SCOPED_TRACE(c.name);
    const schemetest::Geometry g = Small(c.main_bytes, c.width);
    schemetest::SchemeDriver drv(c.id, g);
    SetPartitions(drv.host(), TwoPartitions());
    drv.host().SetHostOption(HOST_OPT_BYTE_SWAP, c.host_swap);
    for (u32 d = 0; d < 4; ++d) drv.SetBadBlocks(d, kBad[d]);
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    drv.Program();
    EXPECT_TRUE(drv.Problems().empty());
    for (u32 d = 0; d < 4; ++d) {
      SCOPED_TRACE("DUT " + std::to_string(d));
      for (bool main : {true, false}) {
        const u32 phys = drv.Phys(main ? 63 : 62)[d];
        const std::vector<u8>* page = drv.Page(d, phys, 0);
        ASSERT_NE(page, nullptr) << phys;
        EXPECT_EQ(*page, Expected(c, kBad[d], main, g.PageBytes())) << (main ? "main" : "mirror");
        // Page 1 is the image's.
        EXPECT_EQ(*drv.Page(d, phys, 1), drv.ImagePage(main ? 63 : 62, 1));
      }
    }
  }
}

// Single bytes the tables are known to hold.
TEST(TablePage, KnownBytes) {
  schemetest::SchemeDriver drv(0x121, Small());
  SetPartitions(drv.host(), TwoPartitions());
  for (u32 d = 0; d < 4; ++d) drv.SetBadBlocks(d, kBad[d]);
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  drv.Program();
  const std::vector<u8>& empty = *drv.Page(0, 63, 0);
  for (u32 i = 0; i < 2056; ++i) ASSERT_EQ(empty[i], 0xFF) << i;
  EXPECT_EQ(std::vector<u8>(empty.begin() + 2056, empty.begin() + 2063),
            (std::vector<u8>{0x42, 0x62, 0x74, 0x30, 0x01, 0xFF, 0xFF}));
  // No data bit set: the Xilinx code of every unit is FF FF FF.
  for (u32 i = 2100; i < 2112; ++i) EXPECT_EQ(empty[i], 0xFF) << i;
  EXPECT_EQ(std::vector<u8>(drv.Page(0, 62, 0)->begin() + 2056, drv.Page(0, 62, 0)->begin() + 2060),
            (std::vector<u8>{0x31, 0x74, 0x62, 0x42}));

  const std::vector<u8>& dut1 = *drv.Page(1, 63, 0);
  EXPECT_EQ(dut1[1], 0x3F);  // block 7
  EXPECT_EQ(dut1[3], 0xFC);  // block 12
  const std::vector<u8>& dut2 = *drv.Page(2, 63, 0);
  EXPECT_EQ(dut2[1], 0x00);  // blocks 4-7
  EXPECT_EQ(dut2[8], 0xF3);  // block 33
  // DUT 3's block 62 is bad: its mirror moved below it, and both tables list the block.
  EXPECT_EQ(drv.Phys(62)[3], 61u);
  EXPECT_EQ((*drv.Page(3, 63, 0))[15], 0xCF);
  EXPECT_EQ((*drv.Page(3, 61, 0))[15], 0xCF);
  EXPECT_EQ(drv.Page(3, 62, 0), nullptr);
}

TEST(TablePage, TraceLinesFollowTheDebugLevel) {
  for (u32 level : {0u, 1u, 2u}) {
    SCOPED_TRACE(level);
    schemetest::SchemeDriver drv(0x121, Small());
    SetPartitions(drv.host(), TwoPartitions());
    drv.host().SetValue("Debug Messages in Eventlog", level);
    drv.SetBadBlocks(1, {7});
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    drv.Program();
    const sim::Host& h = drv.host();
    EXPECT_TRUE(Logged(h, "PageDataGet Blk:63 P:0 S:2112 BBT-enabled? 0"));
    EXPECT_TRUE(Logged(h, "PageDataGet Blk:62 P:0 S:2112 BBT-enabled? 0"));
    EXPECT_EQ(Logged(h, "Dut: 3 Tbl:1: Adding B.Blk#    7 loc:   1 dat:3f  3"), level > 1);
    EXPECT_EQ(Logged(h, "Dut: 3 Tbl:2: Adding B.Blk#    7 loc:   1 dat:3f  3"), level > 1);
    EXPECT_EQ(Logged(h, "ecc-tbl0Check FF FF FF FF   FF FF FF"), level != 0);
    EXPECT_EQ(Logged(h, "Added BB-TABLE in image.bin 63 0 ff ff"), level != 0);
  }
}

// "BBT Enabled" 1: no table is written; page 0 of the two top blocks is the image's, and the
// table partition is an ordinary one.
TEST(TablePage, BbtEnabledLeavesTheImagePages) {
  schemetest::SchemeDriver drv(0x121, Small());
  SetPartitions(drv.host(), {{1, 39, 30}, {56, 63, 8}});
  drv.host().SetValue("BBT Enabled", 1);
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  drv.Program();
  EXPECT_TRUE(Logged(drv.host(), "PageDataGet Blk:63 P:0 S:2112 BBT-enabled? 1"));
  EXPECT_TRUE(Logged(drv.host(), "PageDataGet Blk:62 P:0 S:2112 BBT-enabled? 1"));
  for (u32 d = 0; d < 4; ++d)
    for (u32 l : {62u, 63u}) {
      ASSERT_NE(drv.Page(d, l, 0), nullptr);
      EXPECT_EQ(*drv.Page(d, l, 0), drv.ImagePage(l, 0)) << d << " " << l;
    }
}

// The fixed offsets hold only for the page each scheme is laid out for.
TEST(TablePage, OtherPageGeometriesAreRefused) {
  const struct {
    u32 id;
    u32 main_bytes;
  } cases[] = {{0x121, 512}, {0x123, 2048}, {0x130, 512}, {0x121, 4096}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    schemetest::SchemeDriver drv(c.id, Small(c.main_bytes));
    SetPartitions(drv.host(), {{1, 9, 5}});
    const HostError e = Raised([&] { drv.SetUp(); });
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_NE(e.Text().find("supports pages of"), std::string::npos) << e.Text();
  }
}

}  // namespace
