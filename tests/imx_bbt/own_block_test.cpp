// 0xAD and 0x10E reading back a table that marks its own block bad: the entry is not counted, and
// "Debug Messages in Eventlog" decides the selection of the main table block: 0 leaves it, 1
// deselects it for erase and program (for the devices of that scan only), 2 selects it.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "ImxBbtSupport.h"
#include "support/SchemeDriver.h"
#include "table/TableSupport.h"

namespace {

struct Case {
  const char* name;
  u32 scheme;
  std::vector<tabletest::Part> parts;
};

class ImxOwnBlock : public ::testing::TestWithParam<Case> {};

// A main table page of a 64-block device as the table pass hands it over (8-bit bus).
std::vector<u16> TableWords(const std::vector<u32>& bad) {
  const std::vector<u8> page = imxbbt::HammingTable(
      std::vector<u8>(tabletest::kPageBytes, 0xFF), 512, bad, true, false);
  return std::vector<u16>(page.begin(), page.end());
}

TEST_P(ImxOwnBlock, OwnBlockEntrySelectsByDebugLevel) {
  for (u32 level : {0u, 1u, 2u}) {
    SCOPED_TRACE(level);
    schemetest::SchemeDriver drv(GetParam().scheme, tabletest::Small());
    tabletest::SetPartitions(drv.host(), GetParam().parts);
    drv.host().SetValue("Debug Messages in Eventlog", level);
    drv.SetUp();
    BadBlockMgr* mgr = drv.mgr();
    ASSERT_TRUE(drv.host().Committed(BLKFLAG_PROGRAM, 63));
    const bool erase = drv.host().Committed(BLKFLAG_ERASE, 63);
    const size_t sets = drv.host().FlagSets().size();
    mgr->BB_InitialHandleBBMark();
    std::vector<u16> page = TableWords({63, 8});
    u16* data[4] = {page.data(), page.data(), page.data(), page.data()};
    mgr->BB_TableAnalyzeResult(3, data);
    std::vector<u8> info(64, 0);
    ASSERT_TRUE(mgr->BB_GetBadBlockInfo(info.data()));
    EXPECT_EQ(info[63], 0);
    EXPECT_EQ(info[8], 0xF);
    EXPECT_EQ(drv.host().FlagSets().size(), sets + (level == 0 ? 0 : 8));
    EXPECT_EQ(drv.host().Committed(BLKFLAG_PROGRAM, 63), level != 1);
    EXPECT_EQ(tabletest::Logged(drv.host(), "BBmark found: s:4 b:63 i:3, Disabling Erase & "
                                            "Program for BBTABLE block."),
              level == 1);
    // The next devices start with the block selected as before.
    mgr->NewDevicesNotify();
    mgr->BB_InitialHandleBBMark();
    EXPECT_TRUE(drv.host().Committed(BLKFLAG_PROGRAM, 63));
    EXPECT_EQ(drv.host().Committed(BLKFLAG_ERASE, 63), level >= 2 || erase);
  }
}

INSTANTIATE_TEST_SUITE_P(Schemes, ImxOwnBlock,
                         ::testing::Values(Case{"ImxEcc", 0xAD, {{1, 39, 30}, {56, 63, 8}}},
                                           Case{"Imx27", 0x10E, {{1, 39, 30}, {40, 59, 10}}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Devices whose table bytes would run into the signature, or past the table sectors, are
// refused at set-up; the largest that fit are taken.
TEST(ImxTableFit, TablesRunningIntoTheSignatureAreRefused) {
  struct Fit {
    u32 scheme;
    u32 main_bytes;
    u8 width;
    u32 blocks;
    bool fits;
  };
  const Fit cases[] = {
      {0xAD, 512, 8, 512, true},      // t = 128: 512 blocks
      {0xAD, 512, 8, 516, false},
      {0xAD, 2048, 16, 1024, true},   // t = 256 on a 16-bit bus
      {0xAD, 2048, 16, 1028, false},
      {0x10E, 512, 8, 516, false},
      {0xFC, 2048, 8, 4096, true},
      {0xFC, 2048, 8, 4100, false},
  };
  for (const Fit& c : cases) {
    SCOPED_TRACE(std::to_string(c.scheme) + " " + std::to_string(c.blocks));
    schemetest::Geometry g = tabletest::Small(c.main_bytes, c.width);
    g.dev_blocks = c.blocks;
    g.img_blocks = c.blocks;
    schemetest::SchemeDriver drv(c.scheme, g);
    tabletest::SetPartitions(drv.host(), {{1, 39, 30}, {c.blocks - 8, c.blocks - 1, 8}});
    if (c.scheme == 0x10E)
      tabletest::SetPartitions(drv.host(), {{1, 39, 30}, {c.blocks - 12, c.blocks - 5, 8}});
    const HostError e = tabletest::Raised([&] { drv.SetUp(); });
    if (c.fits) {
      EXPECT_EQ(e.Code(), 0u) << e.Text();
    } else {
      EXPECT_EQ(e.Code(), ALG_ERR_GENERAL);
      EXPECT_EQ(e.Text(), "Bad block table does not fit the page.");
    }
  }
}

}  // namespace
