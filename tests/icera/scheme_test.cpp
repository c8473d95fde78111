// 0x98 and 0xF0 through the scheme driver, for what whole jobs do not reach: the parameter and
// layout checks, the area limits of BadBlocksReadNotify, read-back bits past the device's last
// block, bad blocks beyond what a bitmap page holds, refused host memory and the mismatch traces.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "IceraSupport.h"
#include "platform/debug.h"
#include "schemes/table_ecc/IceraHeaderCopies.h"
#include "schemes/table_ecc/IceraPageEcc.h"
#include "support/SchemeDriver.h"

namespace {

using iceratest::kBchScheme;
using iceratest::kCode16Scheme;

// blocks blocks of 2 pages of main + 64 bytes (x8), at most max_bad bad blocks.
schemetest::Geometry Device(u32 blocks, u32 max_bad = 20, u32 main = 2048, u32 spare = 64) {
  schemetest::Geometry g;
  g.dev_blocks = blocks;
  g.img_blocks = blocks;
  g.pages_per_block = 2;
  g.blk_bad_max = max_bad;
  g.main_words = main;
  g.spare_words = spare;
  return g;
}

IceraHeaderCopies& Scheme(schemetest::SchemeDriver& drv) {
  return *static_cast<IceraHeaderCopies*>(drv.mgr());
}

// The error text a call reports, or "" when it returns.
std::string Raised(const std::function<void()>& fn, u32* code = nullptr) {
  try {
    fn();
  } catch (const HostError& e) {
    if (code != nullptr) *code = e.Code();
    return e.Text();
  }
  return "";
}

struct Param {
  const char* name;
  u32 value;
};

// Set-up of 1024 blocks (20 bad allowed: 1004 programmable) with these parameters.
struct LayoutCase {
  std::vector<Param> params;
  std::string error = "";            // "" = set-up passes
  u32 spare = 0;                     // boot-area spare blocks
  std::vector<u32> starts = {};      // partition starts 0..4
  std::vector<u32> data = {};        // data blocks 0..4
  std::vector<s32> reserves = {};    // reserves of the used partitions (in index order)
  std::vector<u32> deselected = {};  // blocks not programmed (a sample)
  std::vector<u32> selected = {};    // blocks programmed (a sample)
};

TEST(IceraLayout, ParametersAndLayoutChecks) {
  const u32 n = 1004;
  const std::vector<LayoutCase> cases = {
      {{}, "", 8, {16, n, n, n, n}, {n - 16, 0, 0, 0, 0}, {20}, {8, 15}, {0, 3, 4, 7, 16, n - 1}},
      {{{"ICERA: Filesystem 2nd Partition Start Block", 600},
        {"ICERA: Filesystem 1st Partition Blocks", 500}},
       "",
       8,
       {16, 600, n, n, n},
       {500, n - 600, 0, 0, 0},
       {84, 20},
       {516, 599},
       {515, 600, n - 1}},
      {{{"ICERA: Filesystem 2nd Partition Start Block", 600},
        {"ICERA: Filesystem 1st Partition Blocks", 590}},
       "FS partition settings overlapped!"},
      // A start not above the previous one, or a later start without the one before it, is not
      // taken: the partitions from there on are unused.
      {{{"ICERA: Filesystem 2nd Partition Start Block", 10},
        {"ICERA: Filesystem 3rd Partition Start Block", 300}},
       "",
       8,
       {16, n, n, n, n},
       {n - 16, 0, 0, 0, 0},
       {20}},
      {{{"ICERA: Boot Code Blocks", 2},
        {"ICERA: Boot Code Copies", 3},
        {"ICERA: Header Copies", 2},
        {"ICERA: Filesystem Start Block", 20}},
       "",
       12,
       {20, n, n, n, n},
       {n - 20, 0, 0, 0, 0},
       {20},
       {8, 19},
       {0, 1, 2, 7, 20}},
      {{{"ICERA: Max BB in Header Area", 3}}, "Too many BB allowed in header area!"},
      {{{"ICERA: Max BB in Header Area", 2}}, "", 8, {16, n, n, n, n}, {n - 16, 0, 0, 0, 0}, {20}},
      // One header copy allows no value at all.
      {{{"ICERA: Header Copies", 1}}, "Too many BB allowed in header area!"},
      {{{"ICERA: Header Copies", 0}}, "", 12, {16, n, n, n, n}, {n - 16, 0, 0, 0, 0}, {20}},
      {{{"ICERA: Filesystem Start Block", 7}}, "Filesystem start block error"},
  };
  for (u32 scheme : {kCode16Scheme, kBchScheme}) {
    for (size_t i = 0; i < cases.size(); ++i) {
      const LayoutCase& c = cases[i];
      SCOPED_TRACE("scheme " + std::to_string(scheme) + " case " + std::to_string(i));
      schemetest::SchemeDriver drv(scheme, Device(1024));
      for (const Param& p : c.params) drv.host().SetValue(p.name, p.value);
      u32 code = 0;
      EXPECT_EQ(Raised([&] { drv.SetUp(); }, &code), c.error);
      if (!c.error.empty()) {
        EXPECT_EQ(code, 553u);
        continue;
      }
      IceraHeaderCopies& s = Scheme(drv);
      EXPECT_EQ(s.BootAreaSpareBlocks(), c.spare);
      std::vector<s32> reserves = {};
      for (u32 k = 0; k < IceraHeaderCopies::kParts; ++k) {
        EXPECT_EQ(s.PartitionStart(k), c.starts[k]) << k;
        EXPECT_EQ(s.PartitionDataBlocks(k), c.data[k]) << k;
        if (s.IsPartitionUsed(k)) reserves.push_back(s.PartitionReserve(k));
      }
      EXPECT_EQ(reserves, c.reserves);
      for (u32 b : c.deselected) EXPECT_FALSE(drv.host().BlockFlagGet(BLKFLAG_PROGRAM, b)) << b;
      for (u32 b : c.selected) EXPECT_TRUE(drv.host().BlockFlagGet(BLKFLAG_PROGRAM, b)) << b;
      EXPECT_EQ(s.BB_QueryStyle(), BBMARK_TABLE);
      EXPECT_EQ(
          s.BBMDisturbBlankCheck(),
          c.params.size() == 1 && std::string(c.params[0].name) == "ICERA: Max BB in Header Area");
    }
  }
}

TEST(IceraLayout, GeometryChecks) {
  for (u32 scheme : {kCode16Scheme, kBchScheme}) {
    {
      schemetest::Geometry g = Device(64);
      g.img_blocks = 65;
      schemetest::SchemeDriver drv(scheme, g);
      EXPECT_EQ(Raised([&] { drv.SetUp(); }), "Image blks exceed device blks");
    }
    for (u32 max : {64u, 70u}) {
      schemetest::SchemeDriver drv(scheme, Device(64, max));
      EXPECT_EQ(Raised([&] { drv.SetUp(); }), "UBA start block is in RBA area.") << max;
    }
    // 2048 + 32: the fields of the last fragments would lie past the page.
    schemetest::SchemeDriver drv(scheme, Device(64, 4, 2048, 32));
    EXPECT_EQ(Raised([&] { drv.SetUp(); }), "Page size not supported by the page ECC");
  }
}

struct AreaCase {
  std::vector<Param> params;
  std::vector<u32> bad;  // DUT 0's bad blocks
  std::string line;      // the failure line for DUT 0 (socket 4); "" = passes
};

// 64 blocks, 10 bad allowed: 54 programmable, partition 0 from 16.
TEST(IceraAreas, BadBlockLimitsOfEachArea) {
  const std::vector<AreaCase> cases = {
      {{},
       {1},
       "There are too many bad blocks(1) within header copy area on DUT4, only #0 BB allowed\n"},
      {{{"ICERA: Max BB in Header Area", 1}}, {1}, ""},
      // A failing header check ends this DUT's checks (its boot area is also over).
      {{},
       {1, 4, 5, 6, 7, 8, 9, 10, 11, 12},
       "There are too many bad blocks(1) within header copy area on DUT4, only #0 BB allowed\n"},
      {{}, {4, 5, 6, 7, 8, 9, 10, 11}, ""},
      {{},
       {4, 5, 6, 7, 8, 9, 10, 11, 12},
       "There are too many bad blocks(9) within boot code copy area on DUT4, only #8 BB allowed\n"},
      {{{"ICERA: Filesystem 2nd Partition Start Block", 30},
        {"ICERA: Filesystem 1st Partition Blocks", 10}},
       {16, 20, 26, 29},
       ""},
      {{{"ICERA: Filesystem 2nd Partition Start Block", 30},
        {"ICERA: Filesystem 1st Partition Blocks", 10}},
       {16, 20, 26, 28, 29},
       "There are too many bad blocks(5) within FS partition(0) on DUT4, only #4 BB allowed\n"},
  };
  for (u32 scheme : {kCode16Scheme, kBchScheme}) {
    for (size_t i = 0; i < cases.size(); ++i) {
      const AreaCase& c = cases[i];
      SCOPED_TRACE("scheme " + std::to_string(scheme) + " case " + std::to_string(i));
      schemetest::SchemeDriver drv(scheme, Device(64, 10));
      for (const Param& p : c.params) drv.host().SetValue(p.name, p.value);
      drv.SetBadBlocks(0, c.bad);
      drv.SetBadBlocks(2, {40});
      drv.SetUp();
      EXPECT_FALSE(drv.PowerUp());
      std::vector<std::string> lines;
      for (const auto& l : drv.host().EventLog())
        if (l.find("There are too many") != std::string::npos) lines.push_back(l);
      if (c.line.empty()) {
        EXPECT_TRUE(lines.empty());
        EXPECT_TRUE(drv.host().FailReports().empty());
      } else {
        EXPECT_EQ(lines, std::vector<std::string>{c.line});
        ASSERT_EQ(drv.host().FailReports().size(), 1u);
        EXPECT_EQ(drv.host().FailReports()[0].dut_mask, 1u);
        EXPECT_EQ(drv.host().FailReports()[0].op, AlgorithmTypes::READ);
      }
    }
  }
}

TEST(IceraAreas, AStopAnswerEndsTheChecks) {
  schemetest::SchemeDriver drv(kCode16Scheme, Device(64, 10));
  drv.SetBadBlocks(0, {1});
  drv.SetBadBlocks(1, {2});
  drv.host().SetFailReportAnswer(0);
  drv.SetUp();
  EXPECT_TRUE(drv.PowerUp());
  EXPECT_EQ(drv.host().FailReports().size(), 1u);
}

// A block the bitmap cannot hold (512-byte pages hold 4096 blocks) would read back as good: its
// socket fails.
TEST(IceraAreas, ABadBlockBeyondTheBitmapFailsItsSocket) {
  schemetest::SchemeDriver drv(kBchScheme, Device(8192, 20, 512, 16));
  drv.SetBadBlocks(0, {4095});
  drv.SetBadBlocks(2, {5000});
  drv.SetUp();
  EXPECT_FALSE(drv.PowerUp());
  ASSERT_EQ(drv.host().FailReports().size(), 1u);
  EXPECT_EQ(drv.host().FailReports()[0].dut_mask, 4u);
  bool logged = false;
  for (const auto& l : drv.host().EventLog())
    logged |= l == "Bad block 5000 on DUT2 lies beyond the bad block bitmap\n";
  EXPECT_TRUE(logged);
}

// The bitmap page of header copy index as the algorithm reads it (one word per byte on x8).
std::vector<u16> Words(const std::vector<u8>& page) { return {page.begin(), page.end()}; }

// A device of 61 blocks: the last bitmap byte's bits for blocks 61 .. 63 are not stored.
TEST(IceraReadBack, BitsPastTheLastBlockAreNotStored) {
  for (u32 scheme : {kCode16Scheme, kBchScheme}) {
    SCOPED_TRACE(scheme);
    schemetest::SchemeDriver drv(scheme, Device(61, 4));
    drv.SetUp();
    std::vector<u8> page(2112, 0xFF);
    std::fill(page.begin(), page.begin() + 2048, 0);
    page[1] = 0x01;  // block 8
    page[7] = 0xFF;  // blocks 56 .. 63
    iceratest::RefEcc(page, 2048, scheme == kBchScheme);
    std::vector<u16> words = Words(page);
    u16* data[4] = {words.data(), words.data(), words.data(), words.data()};
    IceraHeaderCopies& s = Scheme(drv);
    s.BB_InitialHandleBBMark();
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(s.BB_TableAnalyzeResult(i, data)) << i;
    EXPECT_FALSE(s.BB_TableAnalyzeResult(4, data));
    std::vector<u8> info(61, 0xAA);
    ASSERT_TRUE(s.BB_GetBadBlockInfo(info.data()));
    for (u32 b = 0; b < 61; ++b) EXPECT_EQ(info[b], (b == 8 || b >= 56) ? 0xF : 0) << b;
    // A table that stops before the last copy is not handed over.
    s.BB_InitialHandleBBMark();
    ASSERT_TRUE(s.BB_TableAnalyzeResult(0, data));
    EXPECT_FALSE(s.BB_GetBadBlockInfo(info.data()));
  }
}

TEST(IceraReadBack, AMismatchIsTracedAndRefusesTheTable) {
  for (u32 scheme : {kCode16Scheme, kBchScheme}) {
    SCOPED_TRACE(scheme);
    schemetest::SchemeDriver drv(scheme, Device(64, 4));
    drv.SetUp();
    std::vector<u8> good(2112, 0xFF);
    std::fill(good.begin(), good.begin() + 2048, 0);
    iceratest::RefEcc(good, 2048, scheme == kBchScheme);
    std::vector<u16> ok = Words(good);
    std::vector<u16> erased(2112, 0xFF);
    u16* data[4] = {ok.data(), ok.data(), erased.data(), ok.data()};
    IceraHeaderCopies& s = Scheme(drv);
    s.BB_InitialHandleBBMark();
    platform::DebugTake();
    EXPECT_FALSE(s.BB_TableAnalyzeResult(0, data));
    const std::string trace = platform::DebugTake();
    if (scheme == kCode16Scheme) {
      EXPECT_NE(trace.find("BBMgr_ICERA::BB_TableAnalyzeResult pageindex = #0\n"
                           "dut#2 ecc mismatch while  fragment = 0x0, ecclocation = #2056 offset = "
                           "#0\necc = 0x0, realecc = 0xFFFF\n"),
                std::string::npos)
          << trace;
    } else {
      EXPECT_EQ(trace.find("mismatch"), std::string::npos) << trace;
    }
    EXPECT_EQ(drv.host().EventLog().back(), "BB_TableAnalyzeResult ECC mismatch!\n");
    EXPECT_FALSE(s.BB_GetBadBlockInfo(std::vector<u8>(64).data()));
  }
}

// Buffers the host refuses: the page buffers and the 4-bit check's scratch buffer are error 545,
// the read-back array error 32; nothing is left allocated.
TEST(IceraMemory, RefusedBuffers) {
  for (u32 scheme : {kCode16Scheme, kBchScheme}) {
    std::vector<std::string> texts;
    for (u64 call = 1; call < 40; ++call) {
      schemetest::SchemeDriver drv(scheme, Device(64, 4));
      drv.host().FailMemAllocCall(call);
      u32 code = 0;
      const std::string text = Raised([&] { drv.SetUp(); }, &code);
      if (text.empty()) break;
      texts.push_back(std::to_string(code) + " " + text);
    }
    EXPECT_NE(std::find(texts.begin(), texts.end(), "545 m_pHeaderPage"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "545 m_pBitmapPage"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "545 m_pOutPage"), texts.end());
    EXPECT_EQ(texts.back(), "32 assert failed: m_BadBlockInfo_p");
  }
  schemetest::SchemeDriver drv(kBchScheme, Device(64, 4));
  drv.SetUp();
  drv.host().SetMemLimit(1);
  std::vector<u16> words(2112, 0xFF);
  u16* data[4] = {words.data(), words.data(), words.data(), words.data()};
  u32 code = 0;
  EXPECT_EQ(Raised([&] { Scheme(drv).BB_TableAnalyzeResult(0, data); }, &code), "ECC check buffer");
  EXPECT_EQ(code, 545u);
}

}  // namespace

namespace {

// Four boot-copy entries whatever the number of copies: with two copies of one block the header
// still names the blocks of logical 4 .. 7 (skipped from 4), and the 4-bit form's bytes 56-59
// the last of them.
TEST(IceraHeader, FourBootCopyEntriesWhateverTheCopies) {
  for (u32 scheme : {kCode16Scheme, kBchScheme}) {
    SCOPED_TRACE(scheme);
    schemetest::SchemeDriver drv(scheme, Device(64, 4));
    drv.host().SetValue("ICERA: Boot Code Copies", 2);
    drv.SetBadBlocks(0, {5});
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    drv.Program();
    for (u32 d : {0u, 1u}) {
      const std::vector<u8>* page = drv.Page(d, 1, 0);
      ASSERT_NE(page, nullptr);
      std::vector<u32> entries;
      for (u32 at : {24u, 28u, 32u, 36u, 56u})
        entries.push_back((*page)[at] | (*page)[at + 1] << 8 | (*page)[at + 2] << 16 |
                          static_cast<u32>((*page)[at + 3]) << 24);
      const u32 image56 = drv.ImagePage(1, 0)[56] | drv.ImagePage(1, 0)[57] << 8 |
                          drv.ImagePage(1, 0)[58] << 16 |
                          static_cast<u32>(drv.ImagePage(1, 0)[59]) << 24;
      const u32 last = scheme == kBchScheme ? (d == 0 ? 8u : 7u) : image56;
      EXPECT_EQ(entries,
                (d == 0 ? std::vector<u32>{4, 6, 7, 8, last} : std::vector<u32>{4, 5, 6, 7, last}))
          << "DUT " << d;
      EXPECT_EQ((*page)[20], 1);
    }
    // The boot area is 2 copies: blocks 6 .. 15 are its spare blocks.
    EXPECT_EQ(Scheme(drv).BootAreaSpareBlocks(), 10u);
  }
}

}  // namespace
