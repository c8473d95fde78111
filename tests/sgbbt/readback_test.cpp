// Reading SG tables back (0x110 and 0x12F): a copy is used only after its header page showed the
// signature, BBT1 stands in for a blank BBT0, only 00 entries are bad, the block the map was read
// from is never taken as bad but the other top block is, map bytes behind the first sector's
// parity are read where they were written, devices without a table among devices with one fail;
// and what 0xF4 and 0x135 do instead.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "SgSupport.h"
#include "schemes/table_ecc/BBMgr_Skip_SG_BBT_MPF.h"

namespace {

const sgtest::Form kForm{64, 16, sgtest::Ecc::Bch};

std::vector<u16> Words(const std::vector<u8>& page) { return {page.begin(), page.end()}; }
std::vector<u16> Erased() { return Words(std::vector<u8>(sgtest::kPageBytes, 0xFF)); }

schemetest::Geometry Geo(u32 blocks = 64) {
  schemetest::Geometry g = tabletest::Small();
  g.dev_blocks = g.img_blocks = blocks;
  g.pages_per_block = 4;
  return g;
}

class SgReadBack : public ::testing::TestWithParam<u32> {
 protected:
  explicit SgReadBack(u32 blocks = 64) : drv_(GetParam(), Geo(blocks)) {
    sgtest::SetPartitions(drv_.host(), {{0, 15, 10}});
    drv_.SetImage(std::vector<u8>(static_cast<size_t>(4) * sgtest::kPageBytes, 0xFF));
    drv_.SetUp();
    mgr_ = drv_.mgr();
    EXPECT_EQ(mgr_->BB_QueryStyle(), BBMARK_TABLE);
    EXPECT_EQ(mgr_->BB_InitialHandleBBMark(), 1);
  }
  bool Analyze(int index, std::array<std::vector<u16>, 4> pages) {
    u16* data[4] = {pages[0].data(), pages[1].data(), pages[2].data(), pages[3].data()};
    return mgr_->BB_TableAnalyzeResult(index, data);
  }
  std::vector<u16> Header(u32 copy) const { return Words(sgtest::Header(kForm, copy, 0)); }
  std::vector<u16> Map(const std::vector<u32>& bad) const { return Words(sgtest::Map(kForm, bad)); }

  schemetest::SchemeDriver drv_;
  BadBlockMgr* mgr_ = nullptr;
};

TEST_P(SgReadBack, CopiesEntriesAndMixedDevices) {
  int block = 0, page = 0;
  EXPECT_EQ(mgr_->BB_TableGetNumPages(), 4);
  const std::array<std::array<int, 2>, 4> where = {{{63, 0}, {63, 1}, {62, 0}, {62, 1}}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(mgr_->BB_TableQueryPage(i, block, page), 1);
    EXPECT_EQ(block, where[i][0]);
    EXPECT_EQ(page, where[i][1]);
  }
  block = page = 7;
  EXPECT_EQ(mgr_->BB_TableQueryPage(4, block, page), 0);
  EXPECT_EQ(block, 7);

  std::vector<u16> mixed = Map({});
  mixed[2] = 0x1B;  // blocks 8..11 read 11 10 01 00: only block 11 bad
  // DUT 0: BBT0 blank, BBT1 intact. DUT 1: BBT0 lists 62 (the other top block) and 63 (its own
  // block). DUT 2: entries other than 00 are good. DUT 3: no table (a fresh device). A map page
  // without its header is not used (DUT 0 at index 1).
  EXPECT_TRUE(Analyze(0, {Erased(), Header(0), Header(0), Erased()}));
  EXPECT_TRUE(Analyze(1, {Map({1}), Map({5, 62, 63}), mixed, Erased()}));
  EXPECT_TRUE(Analyze(2, {Header(1), Header(1), Erased(), Erased()}));
  EXPECT_TRUE(Analyze(3, {Map({9, 63}), Map({40}), Map({41}), Map({42})}));
  EXPECT_FALSE(mgr_->BB_TableAnalyzeResult(4, nullptr));

  std::vector<u8> info(64, 0xEE);
  ASSERT_TRUE(mgr_->BB_GetBadBlockInfo(info.data()));
  std::vector<u8> want(64, 0);
  want[9] = want[63] = 0x1;  // read from block 62: its own entry would be 62
  want[5] = want[62] = 0x2;
  want[11] = 0x4;
  EXPECT_EQ(info, want);
  const auto& fails = drv_.host().FailReports();
  ASSERT_EQ(fails.size(), 1u);
  EXPECT_EQ(fails[0].dut_mask, 0x8);
  EXPECT_EQ(fails[0].op, AlgorithmTypes::READ);
  EXPECT_EQ(fails[0].address, 0x4242u);
  EXPECT_EQ(fails[0].data, 1);
  EXPECT_TRUE(tabletest::Logged(drv_.host(), "Fresh and Reprogram devices are mixed 3"));

  // The next scan starts afresh: no table anywhere gives nothing and fails nobody.
  mgr_->BB_InitialHandleBBMark();
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(Analyze(i, {Erased(), Erased(), Erased(), Erased()}));
  EXPECT_FALSE(mgr_->BB_GetBadBlockInfo(info.data()));
  EXPECT_EQ(drv_.host().FailReports().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Scheme, SgReadBack, ::testing::Values(0x110u, 0x12Fu),
                         [](const auto& info) { return info.param == 0x110 ? "V2" : "V2_2PBBT"; });

// On 8192 blocks the map fills the main area: bytes from 1024 on sit behind the first sector's
// parity and are read there.
class SgReadBackLarge : public SgReadBack {
 protected:
  SgReadBackLarge() : SgReadBack(8192) {}
};

TEST_P(SgReadBackLarge, MapBytesBehindTheFirstParity) {
  const sgtest::Form form{64, 2048, sgtest::Ecc::Bch};
  const std::vector<u16> header = Words(sgtest::Header(form, 0, 3));
  const std::vector<u16> map = Words(sgtest::Map(form, {17, 4100, 8189}));
  EXPECT_TRUE(Analyze(0, {header, header, header, header}));
  EXPECT_TRUE(Analyze(1, {map, map, map, map}));
  std::vector<u8> info(8192, 0xEE);
  ASSERT_TRUE(mgr_->BB_GetBadBlockInfo(info.data()));
  for (u32 b = 0; b < 8192; ++b)
    EXPECT_EQ(info[b], b == 17 || b == 4100 || b == 8189 ? 0xF : 0) << b;
  // What the scheme writes is what it reads: the written header announces 2048 map bytes.
  EXPECT_EQ(drv_.host().FailReports().size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Scheme, SgReadBackLarge, ::testing::Values(0x110u));

// 0x135 keeps the table blocks but writes no table and scans the marks.
TEST(SgBch4, NoTableAndTheMarks) {
  schemetest::SchemeDriver drv(0x135, Geo());
  sgtest::SetPartitions(drv.host(), {{0, 15, 10}});
  drv.host().SetValue("bad block detection", 1);
  drv.SetBadBlocks(0, {63, 4});
  drv.SetUp();
  EXPECT_EQ(drv.Style(), BBMARK_DEFAULT);
  EXPECT_FALSE(drv.host().Committed(BLKFLAG_PROGRAM, 63));
  EXPECT_FALSE(drv.host().Committed(BLKFLAG_PROGRAM, 62));
  ASSERT_FALSE(drv.PowerUp());
  u32 phys[4];
  drv.mgr()->BlockNumTranslate(63, phys);
  EXPECT_EQ(phys[0], 62u);
  EXPECT_EQ(phys[1], 63u);
  BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_DUT;
  u8* data[4] = {};
  std::vector<u8> image(static_cast<size_t>(64) * 4 * sgtest::kPageBytes, 0x5A);
  ImagePageInfo w{};
  w.beg_data_p = image.data();
  w.end_data_p = image.data() + image.size() - 1;
  w.num_blocks = 64;
  drv.mgr()->PageDataGet(63, 0, mode, data, w);
  EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
  EXPECT_EQ(data[0], image.data() + static_cast<size_t>(63) * 4 * sgtest::kPageBytes);
}

// 0xF4: only the partitions' data blocks and the two table blocks are selected; a partition
// short of blocks fails that DUT with the DUT text, and the tables are still built.
TEST(SgBbtMpf, SelectionMappingAndShortage) {
  schemetest::SchemeDriver drv(0xF4, Geo());
  drv.host().SetValue("Hardware ECC", 1);
  sgtest::SetPartitions(drv.host(), {{2, 9, 6}, {20, 29, 8}});
  drv.SetBadBlocks(1, {21, 22, 23});
  drv.SetBadBlocks(2, {3});
  drv.SetUp();
  for (u32 b = 0; b < 64; ++b) {
    const bool data = (b >= 2 && b < 8) || (b >= 20 && b < 28) || b >= 62;
    EXPECT_EQ(drv.host().Committed(BLKFLAG_PROGRAM, b), data) << b;
  }
  EXPECT_FALSE(drv.PowerUp());
  EXPECT_TRUE(tabletest::Logged(drv.host(), "Not enough blocks in partition 1 on DUT3 \n"));
  ASSERT_EQ(drv.host().FailReports().size(), 1u);
  EXPECT_EQ(drv.host().FailReports()[0].dut_mask, 0x2);
  u32 phys[4];
  drv.mgr()->BlockNumTranslate(3, phys);
  EXPECT_EQ(phys[0], 3u);
  EXPECT_EQ(phys[2], 4u);
  drv.mgr()->BlockNumTranslate(15, phys);
  EXPECT_EQ(phys[0], 0xFFFFFFFFu);
  auto* s = static_cast<BBMgr_SG_BBT_MPF*>(drv.mgr());
  EXPECT_EQ(s->Partitions().Attribute(1), 1u);
  EXPECT_TRUE(s->IsPartitionUsed(1));
  EXPECT_FALSE(s->IsPartitionUsed(2));
  const u8* map = s->Table().Image(1, 0, 1);
  EXPECT_EQ(map[5], 0x03);     // blocks 21, 22, 23 of the short DUT still listed
  EXPECT_EQ(map[2048], 0xFF);  // "Hardware ECC" 1: no codes
}

}  // namespace
