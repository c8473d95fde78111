// Reading 0xDC tables back: only main tables ("Bbt0" 01 FF in sector 0's spare bytes) are taken,
// the tables of the four top blocks are merged, a table's entry for its own block changes the
// selection of the main table block by debug level, devices without a table among devices with
// one fail, and a table written by one power cycle is read back by the next on 8- and 16-bit
// buses.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "Imx35Support.h"
#include "schemes/table_ecc/BBMgr_GMPF_NFC_IMX35_BBT.h"

namespace {

using namespace imx35test;
using tabletest::SetPartitions;

// A page as the table pass hands it over: one u16 per bus word.
std::vector<u16> Words(std::vector<u8> page, bool x16) {
  std::vector<u16> w;
  if (!x16) {
    for (u8 b : page) w.push_back(b);
  } else {
    tabletest::SwapPairs(page);  // as the scheme writes it
    for (size_t k = 0; k + 1 < page.size(); k += 2)
      w.push_back(static_cast<u16>(page[k] << 8 | page[k + 1]));  // byte 2k in bits 8-15
  }
  return w;
}

class Imx35ReadBack : public ::testing::TestWithParam<bool> {
 protected:
  Imx35ReadBack() : drv_(kScheme, Device(64, GetParam() ? 16 : 8)) {
    SetPartitions(drv_.host(), Partitions(64));
  }
  void Start(int debug = -1) {
    if (debug >= 0) drv_.host().SetValue("Debug Messages in Eventlog", static_cast<u32>(debug));
    drv_.SetUp();
    mgr_ = drv_.mgr();
    mgr_->BB_InitialHandleBBMark();
  }
  std::vector<u16> Table(const std::vector<u32>& bad, bool main = true) const {
    return Words(ExpectedTable(bad, main), GetParam());
  }
  std::vector<u16> Erased() const { return Words(std::vector<u8>(kPageBytes, 0xFF), GetParam()); }
  bool Analyze(int index, std::array<std::vector<u16>, 4> pages) {
    u16* data[4] = {pages[0].data(), pages[1].data(), pages[2].data(), pages[3].data()};
    return mgr_->BB_TableAnalyzeResult(index, data);
  }
  BBMgr_GMPF_NFC_IMX35_BBT* scheme() { return static_cast<BBMgr_GMPF_NFC_IMX35_BBT*>(mgr_); }

  schemetest::SchemeDriver drv_;
  BadBlockMgr* mgr_ = nullptr;
};

TEST_P(Imx35ReadBack, MainTablesOfTheTopBlocksAreMerged) {
  Start();
  std::vector<u8> no_ff = ExpectedTable({20}, true);
  no_ff[517] = 0x00;  // "Bbt0" 01 but not FF
  // Index 1 (block 61): DUT 0 and DUT 1 main tables, DUT 2 a mirror, DUT 3 a page without FF.
  EXPECT_TRUE(Analyze(1, {Table({9, 33}), Table({5, 2}), Table({7}, false), Words(no_ff, GetParam())}));
  // Index 3 (block 63): a second main table of DUT 1 and DUT 3's table.
  EXPECT_TRUE(Analyze(3, {Erased(), Table({40}), Erased(), Table({11})}));
  EXPECT_FALSE(mgr_->BB_TableAnalyzeResult(4, nullptr));

  std::vector<u8> info(64, 0xEE);
  ASSERT_TRUE(mgr_->BB_GetBadBlockInfo(info.data()));
  std::vector<u8> want(64, 0);
  want[9] = want[33] = 0x1;
  want[5] = want[2] = want[40] = 0x2;
  want[11] = 0x8;
  EXPECT_EQ(info, want);
  EXPECT_EQ(scheme()->Table().FoundBlock(0), 61u);
  EXPECT_EQ(scheme()->Table().FoundBlock(1), 63u);
  EXPECT_EQ(scheme()->Table().FoundBlock(3), 63u);
  // DUT 2 carries only a mirror: a fresh device among reprogrammed ones.
  const auto& fails = drv_.host().FailReports();
  ASSERT_EQ(fails.size(), 1u);
  EXPECT_EQ(fails[0].dut_mask, 0x4);
  EXPECT_EQ(fails[0].op, AlgorithmTypes::READ);
  EXPECT_EQ(fails[0].address, 0x4242u);
  EXPECT_EQ(fails[0].data, 1);
  EXPECT_TRUE(tabletest::Logged(drv_.host(), "Fresh and Reprogram devices are mixed 3"));
  EXPECT_TRUE(tabletest::Logged(drv_.host(), "BB-Signature found in device: 4  block: 61  index: 1"));
}

TEST_P(Imx35ReadBack, SearchTracesByDebugLevel) {
  const std::string psize = GetParam() ? "400" : "800";
  const std::string first = "GMPF_NFC_BBT_ECC- Searching BB-tbl pageindex:#0 Blk#:3c Psize:" + psize;
  const std::string third = "GMPF_NFC_BBT_ECC- Searching BB-tbl pageindex:#2 Blk#:3e Psize:" + psize;
  const std::string hello = "GMPF_NFC_BBT_ECC- Hello=>Dut:1 Page:3d indx:1 p_size:" + psize +
                            " A_dut:f dut:1,42 62";
  for (int level : {1, 2, 3}) {
    SCOPED_TRACE(level);
    schemetest::SchemeDriver drv(kScheme, Device(64, GetParam() ? 16 : 8));
    SetPartitions(drv.host(), Partitions(64));
    drv.host().SetValue("Debug Messages in Eventlog", static_cast<u32>(level));
    drv.SetUp();
    drv.mgr()->BB_InitialHandleBBMark();
    for (int i = 0; i < 4; ++i) {
      std::array<std::vector<u16>, 4> pages = {Erased(), Table({}), Erased(), Erased()};
      u16* data[4] = {pages[0].data(), pages[1].data(), pages[2].data(), pages[3].data()};
      EXPECT_TRUE(drv.mgr()->BB_TableAnalyzeResult(i, data));
    }
    EXPECT_TRUE(tabletest::Logged(drv.host(), first));
    EXPECT_EQ(tabletest::Logged(drv.host(), hello), level >= 2);
    EXPECT_EQ(tabletest::Logged(drv.host(), third), level >= 3);
  }
}

TEST_P(Imx35ReadBack, MirrorTablesAloneGiveNothing) {
  Start();
  for (int i = 0; i < 4; ++i)
    EXPECT_TRUE(Analyze(i, {Table({3}, false), Table({4}, false), Erased(), Erased()}));
  std::vector<u8> info(64, 0);
  EXPECT_FALSE(mgr_->BB_GetBadBlockInfo(info.data()));
  EXPECT_TRUE(drv_.host().FailReports().empty());
}

// A table that marks the block it was read from: the block is not counted bad; at debug level 1
// the main table block is deselected for erase and program, at 2 and up selected.
TEST_P(Imx35ReadBack, OwnBlockEntry) {
  for (int level : {1, 2}) {
    SCOPED_TRACE(level);
    schemetest::SchemeDriver drv(kScheme, Device(64, GetParam() ? 16 : 8));
    SetPartitions(drv.host(), Partitions(64));
    drv.host().SetValue("Debug Messages in Eventlog", static_cast<u32>(level));
    drv.SetUp();
    BadBlockMgr* mgr = drv.mgr();
    mgr->BB_InitialHandleBBMark();
    const size_t sets = drv.host().FlagSets().size();
    const int commits = drv.host().Commits();
    std::array<std::vector<u16>, 4> pages;
    for (auto& p : pages) p = Table({61, 8});
    u16* data[4] = {pages[0].data(), pages[1].data(), pages[2].data(), pages[3].data()};
    EXPECT_TRUE(mgr->BB_TableAnalyzeResult(1, data));
    std::vector<u8> info(64, 0);
    ASSERT_TRUE(mgr->BB_GetBadBlockInfo(info.data()));
    EXPECT_EQ(info[61], 0);
    EXPECT_EQ(info[8], 0xF);
    const bool on = level >= 2;
    const auto& f = drv.host().FlagSets();
    ASSERT_EQ(f.size(), sets + 8);  // two per DUT
    for (size_t k = sets; k < f.size(); ++k) {
      EXPECT_EQ(f[k].array, (k - sets) % 2 == 0 ? BLKFLAG_ERASE : BLKFLAG_PROGRAM);
      EXPECT_EQ(f[k].sector, 63u);
      EXPECT_EQ(f[k].selected, on);
    }
    EXPECT_EQ(drv.host().Commits(), commits + 4);
    EXPECT_TRUE(tabletest::Logged(
        drv.host(), std::string("BBmark found: s:4 b:61 i:1 ofst:0, ") +
                        (on ? "Enabling" : "Disabling") + " Erase & Program for BBTABLE block."));
  }
}

// A deselection of the main table block belongs to the devices whose table asked for it: the
// next scan starts with the block's selection as it was.
TEST_P(Imx35ReadBack, OwnBlockDeselectionEndsWithItsDevices) {
  Start(1);
  const bool erase = drv_.host().Committed(BLKFLAG_ERASE, 63);
  const bool program = drv_.host().Committed(BLKFLAG_PROGRAM, 63);
  EXPECT_TRUE(program);
  EXPECT_TRUE(Analyze(3, {Table({63}), Table({63}), Erased(), Erased()}));
  EXPECT_FALSE(drv_.host().Committed(BLKFLAG_ERASE, 63));
  EXPECT_FALSE(drv_.host().Committed(BLKFLAG_PROGRAM, 63));
  mgr_->NewDevicesNotify();
  mgr_->BB_InitialHandleBBMark();
  EXPECT_EQ(drv_.host().Committed(BLKFLAG_ERASE, 63), erase);
  EXPECT_EQ(drv_.host().Committed(BLKFLAG_PROGRAM, 63), program);
  EXPECT_TRUE(Analyze(3, {Table({9}), Table({9}), Table({9}), Table({9})}));
  EXPECT_EQ(drv_.host().Committed(BLKFLAG_PROGRAM, 63), program);
}

// The blocks a table was found in belong to one set of devices: after new devices, one that
// shows no table among others that do fails.
TEST_P(Imx35ReadBack, FoundTablesDoNotCarryOverToNewDevices) {
  Start();
  EXPECT_TRUE(Analyze(3, {Table({1}), Table({2}), Table({3}), Table({4})}));
  std::vector<u8> info(64, 0);
  ASSERT_TRUE(mgr_->BB_GetBadBlockInfo(info.data()));
  EXPECT_TRUE(drv_.host().FailReports().empty());
  mgr_->NewDevicesNotify();
  mgr_->BB_InitialHandleBBMark();
  EXPECT_TRUE(Analyze(3, {Table({1}), Erased(), Erased(), Erased()}));
  ASSERT_TRUE(mgr_->BB_GetBadBlockInfo(info.data()));
  ASSERT_EQ(drv_.host().FailReports().size(), 3u);
  EXPECT_EQ(info[1], 0x1);
  EXPECT_EQ(info[2], 0);
}

// Written at one power-up, read back at the next: each DUT's bad blocks come from its table
// although its device no longer shows the marks.
TEST_P(Imx35ReadBack, WriteThenReadBack) {
  const std::array<std::vector<u32>, 4> bad = {{{7}, {12, 63}, {}, {2, 3, 62}}};
  for (u32 d = 0; d < 4; ++d) drv_.SetBadBlocks(d, bad[d]);
  drv_.SetUp();
  ASSERT_FALSE(drv_.PowerUp());
  drv_.Program();
  EXPECT_TRUE(drv_.Problems().empty());
  drv_.Destroy();
  for (u32 d = 0; d < 4; ++d) drv_.SetBadBlocks(d, {});
  drv_.host().SetValue("bad block detection", 1);
  drv_.SetUp();
  ASSERT_FALSE(drv_.PowerUp());
  for (u32 d = 0; d < 4; ++d)
    EXPECT_EQ(schemetest::ListedBadBlocks(drv_.mgr(), d), bad[d]) << "DUT " << d;
  EXPECT_TRUE(drv_.host().FailReports().empty());
}

INSTANTIATE_TEST_SUITE_P(Bus, Imx35ReadBack, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "x16" : "x8"; });

}  // namespace
