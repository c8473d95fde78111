// 0xB8 edge cases on the scheme driver: the worked table bytes, an entry past block 2048 after
// the sector reordering, the blank pages, the refused set-ups.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NfcBbtSupport.h"
#include "schemes/table_ecc/BBMgr_MPF_Uboot.h"

namespace {

using tabletest::Part;
using tabletest::Raised;

// The image range stays at 64 blocks whatever the device size, so a 4096- or 16384-block device
// grows the table without growing the image.
schemetest::Geometry Device(u32 blocks) {
  schemetest::Geometry g = tabletest::Small();
  g.dev_blocks = blocks;
  g.img_blocks = 64;
  return g;
}

// Fetches page 0 of a table block for one DUT; call it after SetUp and PowerUp. The mode goes in
// as COMMON, so the expectation passes when the manager itself has switched it. The bytes are
// copied out, so two pages can be held and compared side by side.
std::vector<u8> TablePage(schemetest::SchemeDriver& drv, u32 block, u32 dut) {
  BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
  u8* data[4] = {};
  ImagePageInfo w{};
  drv.mgr()->PageDataGet(block, 0, mode, data, w);
  EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
  return std::vector<u8>(data[dut], data[dut] + 2112);
}

TEST(B8Scheme, EmptyTablesCarryTheWorkedBytes) {
  schemetest::SchemeDriver drv(0xB8, Device(64));
  tabletest::SetPartitions(drv.host(), {{0, 30, 20}});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  const std::vector<u8> main = TablePage(drv, 63, 0);
  const std::vector<u8> mirror = TablePage(drv, 62, 0);
  // Each sector takes 528 bytes, so offsets 512 to 527 are the 16 bytes behind the first 512 data
  // bytes. Main and mirror differ in the first four and the last eight of them and share 01 FF FF
  // C8 in between.
  EXPECT_EQ(std::vector<u8>(main.begin() + 512, main.begin() + 528),
            (std::vector<u8>{0x42, 0x62, 0x74, 0x30, 0x01, 0xFF, 0xFF, 0xC8, 0x7C, 0xA1, 0xAC,
                             0xF5, 0xD9, 0x62, 0xB7, 0xEB}));
  EXPECT_EQ(std::vector<u8>(mirror.begin() + 512, mirror.begin() + 528),
            (std::vector<u8>{0x31, 0x74, 0x62, 0x42, 0x01, 0xFF, 0xFF, 0xC8, 0x2B, 0x8B, 0xC6,
                             0x30, 0x9A, 0xEB, 0x9B, 0x35}));
  EXPECT_EQ(main, nfcbbt::SectorTable({}, true));
  // Sectors 1 .. 3 are erased, their ECC included.
  EXPECT_EQ(std::vector<u8>(main.begin() + 528, main.end()), std::vector<u8>(2112 - 528, 0xFF));

  // Pages 1 and up: the blank page on every data pointer.
  BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_DUT;
  // The mode starts as PER_DUT and the pointers as null, so neither check below can pass on a
  // leftover value.
  u8* data[4] = {};
  ImagePageInfo w{};
  drv.mgr()->PageDataGet(63, 1, mode, data, w);
  EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
  for (u8* p : data) {
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::vector<u8>(p, p + 2112), std::vector<u8>(2112, 0xFF));
  }
  // A table block keeps its own number on all four DUTs; 62 is not shifted by a skip walk.
  u32 phys[4] = {};
  drv.mgr()->BlockNumTranslate(62, phys);
  for (u32 p : phys) EXPECT_EQ(p, 62u);
}

TEST(B8Scheme, EntryPastBlock2048LiesInSectorOne) {
  schemetest::SchemeDriver drv(0xB8, Device(4096));
  tabletest::SetPartitions(drv.host(), {{0, 30, 20}});
  drv.SetBadBlocks(1, {5, 2050});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  // A block takes two bits, cleared when it is bad. Block 5 is byte 1, bits 2 and 3, so 0xFF
  // becomes 0xF3. Block 2050 is table byte 512, bits 4 and 5, giving 0xCF; with 512 data bytes to
  // a sector, that byte opens sector 1 at page offset 528.
  const std::vector<u8> main = TablePage(drv, 4095, 1);
  EXPECT_EQ(main[528], 0xCF);
  EXPECT_EQ(main[1], 0xF3);
  EXPECT_EQ(main, nfcbbt::SectorTable({5, 2050}, true));
  EXPECT_TRUE(drv.host().FailReports().empty());
}

TEST(B8Scheme, BadBlockAmongTheLastFourFailsThatSocketOnce) {
  schemetest::SchemeDriver drv(0xB8, Device(64));
  tabletest::SetPartitions(drv.host(), {{0, 30, 20}});
  drv.SetBadBlocks(0, {61});
  drv.SetBadBlocks(3, {60, 62, 63});
  // Block 59 is just below the last four, 60 to 63, so DUT 1 must not be reported.
  drv.SetBadBlocks(1, {59});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  const auto& fails = drv.host().FailReports();
  ASSERT_EQ(fails.size(), 2u);
  EXPECT_EQ(fails[0].op, AlgorithmTypes::BBCHECK);
  EXPECT_EQ(fails[0].dut_mask, 0x1);
  // DUT 3 has three bad blocks in the area but gets a single report, whose log line names the
  // lowest, 60.
  EXPECT_EQ(fails[1].dut_mask, 0x8);
  EXPECT_EQ(fails[1].data, 0);
  EXPECT_TRUE(tabletest::Logged(drv.host(),
                                "Device failed due to bad block in table area: skt:0 blkNum:61"));
  EXPECT_TRUE(tabletest::Logged(drv.host(),
                                "Device failed due to bad block in table area: skt:3 blkNum:60"));
}

TEST(B8Scheme, RefusedSetUps) {
  struct Case {
    const char* name;
    schemetest::Geometry g;
    std::vector<Part> parts;
    const char* text;
  };
  // At two bits a block, 16384 blocks need 4096 table bytes, twice the 2048 main bytes of a page.
  const std::vector<Case> cases = {
      // A partition on the table blocks would lose its data there.
      {"partition on the mirror block", Device(64), {{0, 9, 4}, {40, 62, 3}},
       "Partition reaches the bad block table blocks."},
      {"table beyond one page", Device(16384), {{0, 9, 4}},
       "Bad block manager does not support creating tables larger than 1 page."},
      {"small page", tabletest::Small(512), {{0, 9, 4}},
       "Bad block manager supports 2048 + 64 byte pages on an 8-bit bus only."},
      {"16-bit bus", tabletest::Small(2048, 16), {{0, 9, 4}},
       "Bad block manager supports 2048 + 64 byte pages on an 8-bit bus only."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new driver for each case keeps a refused set-up from affecting the next one.
    schemetest::SchemeDriver drv(0xB8, c.g);
    tabletest::SetPartitions(drv.host(), c.parts);
    const HostError e = Raised([&] { drv.SetUp(); });
    EXPECT_EQ(e.Code(), ALG_ERR_GENERAL);
    EXPECT_EQ(e.Text(), c.text);
  }
  // End at m_dev_blocks - 3 is accepted; the table blocks are selected, one commit each.
  schemetest::SchemeDriver drv(0xB8, Device(64));
  tabletest::SetPartitions(drv.host(), {{0, 9, 4}, {40, 61, 3}});
  drv.SetUp();
  EXPECT_TRUE(drv.host().BlockFlagGet(BLKFLAG_PROGRAM, 62));
  EXPECT_TRUE(drv.host().BlockFlagGet(BLKFLAG_PROGRAM, 63));
  EXPECT_FALSE(drv.host().BlockFlagGet(BLKFLAG_PROGRAM, 61));
  EXPECT_EQ(drv.host().Commits(), 3);
}

}  // namespace
