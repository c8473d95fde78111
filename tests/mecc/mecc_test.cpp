// 0xEA through the scheme driver: the sector code's worked values, the table page by bad blocks
// and bus width, the devices it refuses, the mapping report, and reading tables back (main tables
// only, the four top blocks merged, a table's entry for its own block).
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "MeccSupport.h"

namespace {

using namespace mecctest;
using tabletest::Raised;
using tabletest::SetPartitions;

TEST(MpfMecc, ComputeEccV1WorkedValues) {
  struct Case {
    const char* name;
    std::vector<std::pair<u32, u8>> bytes;  // set in 512 zero bytes
    u8 fill;
    std::array<u8, 4> ecc;
  };
  const std::vector<Case> cases = {
      {"all FF", {}, 0xFF, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"all 00", {}, 0x00, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"byte 0 = 01", {{0, 0x01}}, 0x00, {0xFF, 0xFF, 0xF0, 0x00}},
      {"byte 511 = 80", {{511, 0x80}}, 0x00, {0xF0, 0x00, 0xFF, 0xFF}},
      {"byte 0 = 03", {{0, 0x03}}, 0x00, {0xFF, 0xFE, 0xFF, 0xFE}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The sector sits at offset 528 of a larger buffer.
    std::vector<u8> buf(1056, 0x5A);
    std::fill(buf.begin() + 528, buf.begin() + 1040, c.fill);
    for (auto [at, v] : c.bytes) buf[528 + at] = v;
    std::array<u8, 4> ecc{};
    BBMgr_MPF_MECC::ComputeECC_V1(buf.data(), ecc.data(), 528);
    EXPECT_EQ(ecc, c.ecc);
  }
}

using schemetest::Translate;

// Page 0 of a table block as the scheme hands it out (mode, and DUT dut's page).
std::vector<u8> TablePageOf(schemetest::SchemeDriver& drv, u32 block, u32 dut,
                            BadBlockMgr::DATA_MODE_E* mode_out = nullptr) {
  ImagePageInfo window{};
  const std::vector<u8>& image = drv.Image();
  window.beg_data_p = const_cast<u8*>(image.data());
  window.end_data_p = window.beg_data_p + image.size() - 1;
  window.num_blocks = drv.geometry().img_blocks;
  BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
  u8* data[4] = {};
  drv.mgr()->PageDataGet(block, 0, mode, data, window);
  if (mode_out != nullptr) *mode_out = mode;
  return std::vector<u8>(data[dut], data[dut] + drv.geometry().PageBytes());
}

struct PageCase {
  const char* name;
  u32 blocks;
  u8 width;
  std::vector<u32> bad;                   // DUT 0's bad blocks
  std::vector<std::pair<u32, u8>> bytes;  // bytes of the main page as stored
};

TEST(MpfMecc, TablePagesByBadBlocksAndBus) {
  const std::vector<PageCase> cases = {
      {"no bad block", 64, 8, {}, {{0, 0xFF}, {511, 0xFF}, {516, 0x01}, {517, 0xFF}, {518, 0xFF}}},
      {"blocks 0 and 7", 64, 8, {0, 7}, {{0, 0xFC}, {1, 0x3F}}},
      {"both sides of block 2048",
       4096,
       8,
       {2047, 2048, 4095},
       {{511, 0x3F}, {528, 0xFC}, {1039, 0x3F}}},
      {"16-bit bus", 4096, 16, {0, 2048}, {{1, 0xFC}, {529, 0xFC}, {512, 0x62}, {513, 0x42}}},
  };
  for (const PageCase& c : cases) {
    SCOPED_TRACE(c.name);
    schemetest::SchemeDriver drv(kScheme, Device(c.blocks, c.width));
    SetPartitions(drv.host(), Partitions(c.blocks));
    drv.SetUp();
    BadBlockMgr* mgr = drv.mgr();
    mgr->NewDevicesNotify();
    for (u32 b : c.bad) ASSERT_EQ(mgr->ReportBadBlock(0x1, b), 0);
    const bool x16 = c.width == 16;
    const u32 top = c.blocks - 1;
    BadBlockMgr::DATA_MODE_E mode{};
    const std::vector<u8> main = TablePageOf(drv, top, 0, &mode);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
    EXPECT_EQ(main, ExpectedTable(c.bad, true, x16));
    EXPECT_EQ(TablePageOf(drv, top - 1, 0), ExpectedTable(c.bad, false, x16));
    EXPECT_EQ(TablePageOf(drv, top, 1), ExpectedTable({}, true, x16));
    for (auto [at, v] : c.bytes) EXPECT_EQ(main[at], v) << "byte " << at;
    // The code is four bytes: the rest of each nine-byte place stays erased.
    for (u32 at : {523u, 527u, 1051u, 1055u}) EXPECT_EQ(main[at], 0xFF) << "byte " << at;
    EXPECT_TRUE(tabletest::Logged(
        drv.host(), "PageDataGet Blk:" + std::to_string(top) + " P:0 S:2112 BBT-enabled? 0"));
  }
}

TEST(MpfMecc, TraceLinesByDebugLevel) {
  for (u32 level : {0u, 1u, 2u}) {
    SCOPED_TRACE(level);
    schemetest::SchemeDriver drv(kScheme, Device(64));
    SetPartitions(drv.host(), Partitions(64));
    drv.host().SetValue("Debug Messages in Eventlog", level);
    drv.SetUp();
    drv.mgr()->NewDevicesNotify();
    drv.mgr()->ReportBadBlock(0x1, 9);
    const std::vector<u8> page = TablePageOf(drv, 63, 0);
    auto has = [&](const std::string& prefix) {
      for (const std::string& l : drv.host().EventLog())
        if (l.rfind(prefix, 0) == 0) return true;
      return false;
    };
    EXPECT_EQ(has("Dut: 4 Tbl:1: Adding B.Blk#    9 loc:   2 dat:f3  1"), level > 1);
    EXPECT_EQ(has("ecc-tbl0Check "), level > 1);
    EXPECT_EQ(has("ecc-tbl1Check FF FF FF FF FF FF FF FF FF"), level > 0);
    EXPECT_EQ(has("Added BB-TABLE in image.bin 63 0 42 62"), level > 0);
  }
}

TEST(MpfMecc, BbtEnabledLeavesThePagesToTheImage) {
  schemetest::SchemeDriver drv(kScheme, Device(64));
  SetPartitions(drv.host(), {{1, 39, 30}, {56, 63, 2}});
  drv.host().SetValue("BBT Enabled", 1);
  drv.SetUp();
  BadBlockMgr::DATA_MODE_E mode{};
  EXPECT_EQ(TablePageOf(drv, 63, 0, &mode), drv.ImagePage(63, 0));
  EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
  for (const std::string& l : drv.host().EventLog())
    EXPECT_EQ(l.find("PageDataGet Blk:"), std::string::npos) << l;
}

TEST(MpfMecc, DevicesWithoutAPlaceForEveryBlockAreRefused) {
  struct Case {
    const char* name;
    schemetest::Geometry g;
    const char* text;
  };
  schemetest::Geometry small_page = tabletest::Small(512);
  const std::vector<Case> cases = {
      {"4097 blocks", Device(4097), "MPF MECC supports devices of 4096 blocks at most."},
      {"528-byte pages", small_page, "MPF MECC needs pages of two 528-byte sectors or more."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    schemetest::SchemeDriver drv(kScheme, c.g);
    SetPartitions(drv.host(), Partitions(c.g.dev_blocks));
    const HostError e = Raised([&] { drv.SetUp(); });
    EXPECT_EQ(e.Code(), static_cast<u32>(ALG_ERR_GENERAL));
    EXPECT_EQ(e.Text(), c.text);
    EXPECT_EQ(e.File(), "BBMgr_MPF_MECC");
  }
  schemetest::SchemeDriver drv(kScheme, Device(4096));
  SetPartitions(drv.host(), Partitions(4096));
  EXPECT_EQ(Raised([&] { drv.SetUp(); }).Code(), 0u);
}

// The mapping report names the block a bad block maps to, also when that is the block itself.
TEST(MpfMecc, MappedBlocksAlwaysShowTheirMap) {
  schemetest::SchemeDriver drv(kScheme, Device(64));
  SetPartitions(drv.host(), Partitions(64));
  drv.SetBadBlocks(0, {10, 45});
  drv.SetBadBlocks(2, {63});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  EXPECT_TRUE(tabletest::Logged(drv.host(), "SKT:4, Blocks mapped 10 --> 11"));
  EXPECT_TRUE(tabletest::Logged(drv.host(), "SKT:4, Blocks mapped 45 --> 45"));
  EXPECT_TRUE(tabletest::Logged(drv.host(), "SKT:2, Blocks mapped 63 --> 62"));
  EXPECT_EQ(Translate(drv.mgr(), 63)[2], 62u);
  EXPECT_EQ(Translate(drv.mgr(), 62)[2], 61u);
  for (const std::string& l : drv.host().EventLog())
    EXPECT_EQ(l.find("Not used"), std::string::npos) << l;
}

// ---------------------------------------------------------------- reading back

std::vector<u16> Words(const std::vector<u8>& page, bool x16) {
  std::vector<u16> w;
  if (!x16) {
    for (u8 b : page) w.push_back(b);
  } else {
    for (size_t k = 0; k + 1 < page.size(); k += 2)
      w.push_back(static_cast<u16>(page[k] << 8 | page[k + 1]));
  }
  return w;
}

class MpfMeccReadBack : public ::testing::TestWithParam<bool> {
 protected:
  MpfMeccReadBack() : drv_(kScheme, Device(64, GetParam() ? 16 : 8)) {
    SetPartitions(drv_.host(), Partitions(64));
  }
  void Start(int debug = -1) {
    if (debug >= 0) drv_.host().SetValue("Debug Messages in Eventlog", static_cast<u32>(debug));
    drv_.SetUp();
    drv_.mgr()->BB_InitialHandleBBMark();
  }
  std::vector<u16> Table(const std::vector<u32>& bad, bool main = true) const {
    return Words(ExpectedTable(bad, main, GetParam()), GetParam());
  }
  std::vector<u16> Erased() const { return Words(std::vector<u8>(kPageBytes, 0xFF), GetParam()); }
  bool Analyze(int index, std::array<std::vector<u16>, 4> pages) {
    u16* data[4] = {pages[0].data(), pages[1].data(), pages[2].data(), pages[3].data()};
    return drv_.mgr()->BB_TableAnalyzeResult(index, data);
  }
  BBMgr_MPF_MECC* scheme() { return static_cast<BBMgr_MPF_MECC*>(drv_.mgr()); }

  schemetest::SchemeDriver drv_;
};

// Every index is read; a DUT's tables on several blocks are merged and the last one's block is
// kept; a mirror alone is no table, so that DUT fails among reprogrammed ones.
TEST_P(MpfMeccReadBack, MainTablesOfTheFourTopBlocksAreMerged) {
  Start();
  EXPECT_TRUE(Analyze(0, {Table({9}), Table({3}, false), Erased(), Table({2})}));
  EXPECT_TRUE(Analyze(1, {Erased(), Table({4}, false), Erased(), Erased()}));
  EXPECT_TRUE(Analyze(2, {Table({33, 63}), Erased(), Table({5}), Erased()}));
  EXPECT_TRUE(Analyze(3, {Erased(), Erased(), Erased(), Erased()}));
  EXPECT_FALSE(drv_.mgr()->BB_TableAnalyzeResult(4, nullptr));
  std::vector<u8> info(64, 0xEE);
  ASSERT_TRUE(drv_.mgr()->BB_GetBadBlockInfo(info.data()));
  std::vector<u8> want(64, 0);
  want[9] = want[33] = want[63] = 0x1;
  want[5] = 0x4;
  want[2] = 0x8;
  EXPECT_EQ(info, want);
  EXPECT_EQ(scheme()->Table().FoundBlock(0), 62u);
  EXPECT_EQ(scheme()->Table().FoundBlock(3), 60u);
  const auto& fails = drv_.host().FailReports();
  ASSERT_EQ(fails.size(), 1u);
  EXPECT_EQ(fails[0].dut_mask, 0x2);
  EXPECT_EQ(fails[0].op, AlgorithmTypes::READ);
  EXPECT_EQ(fails[0].address, 0x4242u);
  EXPECT_TRUE(tabletest::Logged(drv_.host(), "Fresh and Reprogram devices are mixed 2"));
  EXPECT_TRUE(
      tabletest::Logged(drv_.host(), "BB-Signature found in device: 4  block: 62  index: 2"));
}

TEST_P(MpfMeccReadBack, MirrorTablesAloneGiveNothing) {
  Start();
  for (int i = 0; i < 4; ++i)
    EXPECT_TRUE(Analyze(i, {Table({3}, false), Table({4}, false), Erased(), Erased()}));
  std::vector<u8> info(64, 0);
  EXPECT_FALSE(drv_.mgr()->BB_GetBadBlockInfo(info.data()));
  EXPECT_TRUE(drv_.host().FailReports().empty());
}

// A table read from block 61 that marks block 61: the block is left out; with traces on, the last
// block is selected for erase and program.
TEST_P(MpfMeccReadBack, OwnBlockEntryIsLeftOut) {
  for (int level : {0, 1}) {
    SCOPED_TRACE(level);
    schemetest::SchemeDriver drv(kScheme, Device(64, GetParam() ? 16 : 8));
    SetPartitions(drv.host(), Partitions(64));
    drv.host().SetValue("Debug Messages in Eventlog", static_cast<u32>(level));
    drv.SetUp();
    BadBlockMgr* mgr = drv.mgr();
    mgr->BB_InitialHandleBBMark();
    const size_t sets = drv.host().FlagSets().size();
    std::array<std::vector<u16>, 4> pages;
    for (auto& p : pages) p = Table({61, 8});
    u16* data[4] = {pages[0].data(), pages[1].data(), pages[2].data(), pages[3].data()};
    EXPECT_TRUE(mgr->BB_TableAnalyzeResult(1, data));
    std::vector<u8> info(64, 0);
    ASSERT_TRUE(mgr->BB_GetBadBlockInfo(info.data()));
    EXPECT_EQ(info[61], 0);
    EXPECT_EQ(info[8], 0xF);
    const auto& f = drv.host().FlagSets();
    ASSERT_EQ(f.size(), sets + (level != 0 ? 8u : 0u));
    for (size_t k = sets; k < f.size(); ++k) {
      EXPECT_EQ(f[k].array, (k - sets) % 2 == 0 ? BLKFLAG_ERASE : BLKFLAG_PROGRAM);
      EXPECT_EQ(f[k].sector, 63u);
      EXPECT_TRUE(f[k].selected);
    }
    EXPECT_EQ(tabletest::Logged(drv.host(),
                                "BBmark found: s:4 b:61 i:1, Enabling Erase & Program "
                                "for BBTABLE block."),
              level != 0);
  }
}

TEST_P(MpfMeccReadBack, SearchTracesByDebugLevel) {
  const std::string first = "BBMgr_MPF_MECC- Searching BB-tbl pageindex:#0 Blk#:3c Psize:";
  const std::string third = "BBMgr_MPF_MECC- Searching BB-tbl pageindex:#2 Blk#:3e Psize:";
  for (int level : {0, 1, 3}) {
    SCOPED_TRACE(level);
    schemetest::SchemeDriver drv(kScheme, Device(64, GetParam() ? 16 : 8));
    SetPartitions(drv.host(), Partitions(64));
    drv.host().SetValue("Debug Messages in Eventlog", static_cast<u32>(level));
    drv.SetUp();
    drv.mgr()->BB_InitialHandleBBMark();
    const size_t before = drv.host().EventLog().size();
    for (int i = 0; i < 4; ++i) {
      std::array<std::vector<u16>, 4> pages = {Erased(), Table({}), Erased(), Erased()};
      u16* data[4] = {pages[0].data(), pages[1].data(), pages[2].data(), pages[3].data()};
      EXPECT_TRUE(drv.mgr()->BB_TableAnalyzeResult(i, data));
    }
    int firsts = 0;
    bool thirds = false;
    for (size_t k = before; k < drv.host().EventLog().size(); ++k) {
      const std::string& l = drv.host().EventLog()[k];
      if (l.rfind(first, 0) == 0) ++firsts;
      if (l.rfind(third, 0) == 0) thirds = true;
    }
    EXPECT_EQ(firsts, level == 0 ? 0 : level > 2 ? 2 : 1);
    EXPECT_EQ(thirds, level > 2);
    EXPECT_EQ(tabletest::Logged(drv.host(), "BB-Signature found in device: 3  block: 60  index: 0"),
              level != 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Bus, MpfMeccReadBack, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "x16" : "x8"; });

}  // namespace
