// 0xA0 edge cases on the scheme driver: the table page's worked bytes, no table when partition 1
// is the only one, the refused set-ups and the single commit of the selection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NfcBbtSupport.h"
#include "schemes/table_ecc/BBMgr_NFC_GMPF_LinBBT.h"

namespace {

using tabletest::Part;
using tabletest::Raised;
using tabletest::Small;

BBMgr_NFC_GMPF_LinBBT* Scheme(schemetest::SchemeDriver& drv) {
  return static_cast<BBMgr_NFC_GMPF_LinBBT*>(drv.mgr());
}

TEST(A0Scheme, EmptyTableCarriesTheWorkedSignatureAndEcc) {
  schemetest::SchemeDriver drv(0xA0, Small());
  tabletest::SetPartitions(drv.host(), tabletest::TwoPartitions());
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  EXPECT_EQ(Scheme(drv)->TableBlock(), 56u);
  const u8* page = Scheme(drv)->TablePage(0);
  const std::vector<u8> tail(page + 512, page + 528);
  EXPECT_EQ(tail, (std::vector<u8>{0x42, 0x62, 0x74, 0x30, 0x01, 0xFF, 0xFF, 0xC8, 0x7C, 0xA1,
                                   0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB}));
  EXPECT_EQ(std::vector<u8>(page, page + 512), std::vector<u8>(512, 0xFF));
  EXPECT_EQ(std::vector<u8>(page + 528, page + 2112), std::vector<u8>(2112 - 528, 0xFF));
}

TEST(A0Scheme, TablePageFollowsEachDutsList) {
  for (u8 width : {8, 16}) {
    SCOPED_TRACE(width);
    schemetest::SchemeDriver drv(0xA0, Small(2048, width));
    tabletest::SetPartitions(drv.host(), tabletest::TwoPartitions());
    drv.SetBadBlocks(1, {5, 6, 7, 57});
    drv.SetBadBlocks(3, {63});
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    drv.Program();
    for (u32 d = 0; d < 4; ++d) {
      const std::vector<u32> bad = schemetest::ListedBadBlocks(drv.mgr(), d);
      const std::vector<u8> expected = nfcbbt::StraightTable(2112, bad, width == 16);
      const u8* page = Scheme(drv)->TablePage(d);
      EXPECT_EQ(std::vector<u8>(page, page + 2112), expected) << d;
      // Both data blocks of the top partition carry it in page 0, the image in page 1.
      for (u32 l : {56u, 57u}) {
        const u32 phys = drv.Phys(l)[d];
        EXPECT_EQ(drv.DevicePage(d, phys, 0), expected) << d << " " << l;
        EXPECT_EQ(drv.DevicePage(d, phys, 1), drv.ImagePage(l, 1)) << d << " " << l;
      }
    }
  }
}

TEST(A0Scheme, OnlyPartitionOneMeansNoTablePage) {
  schemetest::SchemeDriver drv(0xA0, Small());
  tabletest::SetPartitions(drv.host(), {{0, 39, 30}});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  EXPECT_EQ(Scheme(drv)->TableBlock(), 64u);
  drv.Program();
  for (u32 l = 0; l < 30; ++l) EXPECT_EQ(drv.DevicePage(0, l, 0), drv.ImagePage(l, 0)) << l;
  EXPECT_EQ(drv.host().Commits(), 1);
}

TEST(A0Scheme, RefusedSetUps) {
  struct Case {
    const char* name;
    u32 blocks;
    std::vector<Part> parts;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"end beyond device", 64, {{0, 64, 4}}, "Partition End Address exceeds device size."},
      {"start beyond device", 64, {{0, 9, 4}, {65, 63, 1}}, "Partition Start Address is invalid value."},
      {"length beyond device", 64, {{0, 9, 4}, {60, 63, 5}}, "Partition Length is invalid value."},
      // The entries of block 2048 and up would overwrite the signature.
      {"table of 4096 blocks", 4096, {{0, 9, 4}, {4000, 4095, 2}},
       "Bad block table page holds at most 2048 blocks."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    schemetest::Geometry g = Small();
    g.dev_blocks = c.blocks;
    g.img_blocks = 64;
    schemetest::SchemeDriver drv(0xA0, g);
    tabletest::SetPartitions(drv.host(), c.parts);
    const HostError e = Raised([&] { drv.SetUp(); });
    EXPECT_EQ(e.Code(), ALG_ERR_GENERAL);
    EXPECT_EQ(e.Text(), c.text);
  }
  // Without a table a large device is accepted.
  schemetest::Geometry g = Small();
  g.dev_blocks = 4096;
  g.img_blocks = 64;
  schemetest::SchemeDriver drv(0xA0, g);
  tabletest::SetPartitions(drv.host(), {{0, 9, 4}});
  EXPECT_EQ(Raised([&] { drv.SetUp(); }).Code(), 0u);
}

}  // namespace

namespace {

// A block no partition maps is an error on an active DUT; a DUT failed for a short partition
// gets no block there.
TEST(A0Scheme, TranslationOutsideTheMapsIsRefused) {
  schemetest::SchemeDriver drv(0xA0, Small());
  tabletest::SetPartitions(drv.host(), {{0, 9, 4}, {60, 63, 2}});
  drv.SetBadBlocks(2, {60, 61, 62});
  drv.SetUp();
  drv.PowerUp();
  ASSERT_EQ(drv.host().FailReports().size(), 1u);
  EXPECT_EQ(drv.host().FailReports()[0].dut_mask, 0x4);
  EXPECT_TRUE(tabletest::Logged(drv.host(), "Not enough blocks in partition 1 on DUT2 \n"));
  u32 phys[4] = {};
  drv.mgr()->BlockNumTranslate(61, phys);
  EXPECT_EQ(phys[0], 61u);
  EXPECT_EQ(phys[2], 0xFFFFFFFFu);
  EXPECT_EQ(Raised([&] { drv.mgr()->BlockNumTranslate(20, phys); }).Code(), ALG_ERR_RANGE);
}

}  // namespace
