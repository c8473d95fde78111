// Reading Linux-style tables back: the table pass of the 0x121 schemes (nothing recognised), and
// the LinBBT read-back rules through a scheme that takes main tables (union of their bad blocks,
// own-block entries, 01/10 entries, fresh and reprogrammed devices mixed), on 8- and 16-bit
// buses.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "ReadBackScheme.h"
#include "TableSupport.h"

namespace {

using namespace tabletest;

// The 0x121 scheme asks for four table pages, recognises none, and the job takes its fallback.
TEST(TableReadBack, GenericSchemesRecogniseNoTable) {
  for (u32 detection : {1u, 2u}) {
    SCOPED_TRACE(detection);
    schemetest::SchemeDriver drv(0x121, Small());
    SetPartitions(drv.host(), TwoPartitions());
    drv.host().SetValue("bad block detection", detection);
    drv.SetBadBlocks(1, {9});
    drv.SetUp();
    EXPECT_EQ(drv.Style(), BBMARK_TABLE);
    int block = 0, page = 7;
    EXPECT_EQ(drv.mgr()->BB_TableGetNumPages(), 4);
    EXPECT_EQ(drv.mgr()->BB_TableQueryPage(0, block, page), 1);
    EXPECT_EQ(block, 60);
    EXPECT_EQ(page, 0);
    EXPECT_EQ(drv.mgr()->BB_TableQueryPage(3, block, page), 1);
    EXPECT_EQ(block, 63);
    EXPECT_EQ(drv.mgr()->BB_TableQueryPage(4, block, page), 0);
    const bool stop = drv.PowerUp();
    EXPECT_EQ(stop, detection == 1);  // 1: every socket fails; above 1: the marks are scanned
    if (detection == 2) {
      EXPECT_EQ(drv.mgr()->m_bad_blk_cnt[1], 1u);
    }
  }
}

// The table page of DUT d as the table pass delivers it: one u16 per bus word.
std::vector<u16> Words(const std::vector<u8>& page, bool x16) {
  std::vector<u16> w;
  if (!x16) {
    for (u8 b : page) w.push_back(b);
  } else {
    for (size_t k = 0; k + 1 < page.size(); k += 2)
      w.push_back(static_cast<u16>(page[k] << 8 | page[k + 1]));  // byte 2k in bits 8-15
  }
  return w;
}

class ReadBack : public ::testing::TestWithParam<bool> {
 protected:
  ReadBack()
      : g_(Small(2048, GetParam() ? 16 : 8)),
        drv_(schemetest::Direct{&ReadBackScheme::Construct}, g_) {
    SetPartitions(drv_.host(), TwoPartitions());
    drv_.SetUp();
    mgr_ = drv_.mgr();
  }
  // A page as the 0x121 scheme writes it to the device (swapped on a 16-bit bus).
  std::vector<u16> Device(const std::vector<u32>& bad, bool main) const {
    std::vector<u8> page = TablePage(g_.PageBytes(), bad, main, 2056, 2060);
    if (GetParam()) SwapPairs(page);
    return Words(page, GetParam());
  }
  void Analyze(int index, std::array<std::vector<u16>, 4>& pages) {
    u16* data[4] = {pages[0].data(), pages[1].data(), pages[2].data(), pages[3].data()};
    EXPECT_TRUE(mgr_->BB_TableAnalyzeResult(index, data));
  }

  schemetest::Geometry g_;
  schemetest::SchemeDriver drv_;
  BadBlockMgr* mgr_;
};

TEST_P(ReadBack, UnionOfTheMainTablesAndTheMixingRule) {
  const std::vector<u16> erased = Words(std::vector<u8>(g_.PageBytes(), 0xFF), GetParam());
  mgr_->BB_InitialHandleBBMark();
  std::array<std::vector<u16>, 4> pages;
  // Index 1 (block 61): DUT 0 and DUT 1 carry main tables; DUT 3 only a mirror.
  pages = {Device({9, 33}, true), Device({5, 61}, true), erased, Device({7}, false)};
  Analyze(1, pages);
  // Index 3 (block 63): a second main table of DUT 1 adds block 40.
  pages = {erased, Device({40}, true), erased, erased};
  Analyze(3, pages);
  EXPECT_FALSE(mgr_->BB_TableAnalyzeResult(4, nullptr));

  std::vector<u8> info(64, 0xEE);
  ASSERT_TRUE(mgr_->BB_GetBadBlockInfo(info.data()));
  std::vector<u8> want(64, 0);
  want[9] = want[33] = 0x1;
  want[5] = want[40] = 0x2;  // block 61 is DUT 1's own table block: not counted
  EXPECT_EQ(info, want);
  // DUTs 2 and 3 have no main table: fresh devices among reprogrammed ones.
  const auto& fails = drv_.host().FailReports();
  ASSERT_EQ(fails.size(), 2u);
  EXPECT_EQ(fails[0].dut_mask, 0x4);
  EXPECT_EQ(fails[1].dut_mask, 0x8);
  for (const sim::FailReport& f : fails) {
    EXPECT_EQ(f.op, AlgorithmTypes::READ);
    EXPECT_EQ(f.address, 0x4242u);
    EXPECT_EQ(f.data, 1);
  }
  EXPECT_TRUE(Logged(drv_.host(), "Fresh and Reprogram devices are mixed 3"));
  auto* scheme = static_cast<ReadBackScheme*>(mgr_);
  EXPECT_EQ(scheme->Table().FoundBlock(1), 63u);

  // The next scan starts afresh: all devices fresh gives nothing and fails nobody.
  mgr_->BB_InitialHandleBBMark();
  pages = {erased, erased, erased, erased};
  Analyze(0, pages);
  EXPECT_FALSE(mgr_->BB_GetBadBlockInfo(info.data()));
  EXPECT_EQ(drv_.host().FailReports().size(), 2u);
}

TEST_P(ReadBack, OnlyZeroEntriesAreBad) {
  mgr_->BB_InitialHandleBBMark();
  std::vector<u8> page = TablePage(g_.PageBytes(), {}, true, 2056, 2060);
  page[2] = 0x1B;  // blocks 8..11 read 11 10 01 00: only block 11 bad
  if (GetParam()) SwapPairs(page);
  std::array<std::vector<u16>, 4> pages;
  for (auto& p : pages) p = Words(page, GetParam());
  Analyze(0, pages);
  std::vector<u8> info(64, 0);
  ASSERT_TRUE(mgr_->BB_GetBadBlockInfo(info.data()));
  for (u32 b = 0; b < 64; ++b) EXPECT_EQ(info[b], b == 11 ? 0xF : 0) << b;
}

// Write, then read back through the driver's devices: the second power-up takes each DUT's bad
// blocks from its table although the devices no longer show any mark.
TEST_P(ReadBack, WriteThenReadBackRoundTrip) {
  const std::array<std::vector<u32>, 4> bad = {{{7}, {12, 63}, {}, {2, 3, 62}}};
  for (u32 d = 0; d < 4; ++d) drv_.SetBadBlocks(d, bad[d]);
  ASSERT_FALSE(drv_.PowerUp());
  drv_.Program();
  drv_.Destroy();
  for (u32 d = 0; d < 4; ++d) drv_.SetBadBlocks(d, {});
  drv_.host().SetValue("bad block detection", 1);
  drv_.SetUp();
  ASSERT_FALSE(drv_.PowerUp());
  for (u32 d = 0; d < 4; ++d)
    EXPECT_EQ(schemetest::ListedBadBlocks(drv_.mgr(), d), bad[d]) << "DUT " << d;
  EXPECT_TRUE(drv_.host().FailReports().empty());
}

INSTANTIATE_TEST_SUITE_P(Bus, ReadBack, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "x16" : "x8"; });

}  // namespace
