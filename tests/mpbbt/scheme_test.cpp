// "MP BBT with 12BitECC" through the scheme test driver on 2048 + 128-byte devices of 1024 and
// 4096 blocks: the 12-bit code's worked values, the pool and the table page, the pair rule, the
// page-check detection, and the refused set-ups.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "MpBbtSupport.h"
#include "schemes/reserve_fs/BBMgr_MP_BBT_with_12BitECC.h"
#include "support/SchemeDriver.h"

namespace {

using Scheme = BBMgr_MP_BBT_with_12BitECC;
using mpbbttest::Part;

schemetest::Geometry Geo(u32 blocks = 1024, u32 spare = 128, u8 width = 8) {
  schemetest::Geometry g;
  g.dev_blocks = blocks;
  g.img_blocks = blocks;
  g.pages_per_block = 2;
  g.blk_bad_max = 40;
  g.data_width = width;
  g.main_words = 2048 * 8 / width;
  g.spare_words = spare * 8 / width;
  return g;
}

struct Fixture {
  explicit Fixture(u32 blocks = 1024, std::vector<Part> parts = {}, u32 n = 5)
      : drv(mpbbttest::kScheme, Geo(blocks)) {
    const u32 top = blocks - blocks * 5 / 100;
    mpbbttest::SetLayout(drv.host(), n, parts.empty() ? mpbbttest::Layout(top) : parts);
  }
  Scheme& s() { return *static_cast<Scheme*>(drv.mgr()); }
  std::vector<u8> Table(u32 d) {
    return std::vector<u8>(s().TablePage(d), s().TablePage(d) + mpbbttest::kPageBytes);
  }
  schemetest::SchemeDriver drv;
};

std::vector<u8> Bytes(const u8* p, size_t n) { return std::vector<u8>(p, p + n); }

TEST(MpBbtCode, GeneratorAndWorkedParities) {
  const ecc::BCHEncoder& code = Scheme::BCH12::Code();
  EXPECT_EQ(code.Generator().ToHex(), "1E4873256115A56784A6940A4C6E6D7E1205E051");
  EXPECT_EQ(code.ParityBits(), 156u);
  struct Case {
    std::vector<u8> chunk;
    std::vector<u8> parity;
  };
  std::vector<u8> marked(518, 0xFF);
  marked[512] = marked[513] = 0xBB;
  const std::vector<Case> cases = {
      {std::vector<u8>(518, 0xFF),
       {0x40, 0x3E, 0x2B, 0x9B, 0xA1, 0x82, 0x43, 0xE4, 0x56, 0x51, 0xD5, 0x8A, 0xCE, 0x79, 0x77,
        0x4F, 0xC0, 0x0A, 0x5A, 0x60}},
      {marked,
       {0x63, 0x76, 0x15, 0xF7, 0x18, 0x4C, 0x59, 0xA6, 0x46, 0xB4, 0xBB, 0xCC, 0x7C, 0xC9, 0xBE,
        0xDC, 0x9B, 0xF0, 0xC0, 0xF0}},
      {std::vector<u8>(518, 0x00), std::vector<u8>(20, 0x00)},
  };
  for (const Case& c : cases) {
    std::vector<u8> parity(20, 0xAA);
    Scheme::BCH12::Encode(c.chunk.data(), parity.data());
    EXPECT_EQ(parity, c.parity);
  }
}

TEST(MpBbtTable, EmptySocketsListEveryPoolBlockAsFree) {
  struct Case {
    u32 blocks, prog, pool;
  };
  for (const Case c : {Case{1024, 973, 51}, Case{4096, 3892, 204}}) {
    SCOPED_TRACE(c.blocks);
    Fixture f(c.blocks);
    f.drv.SetUp();
    EXPECT_EQ(f.s().NumBlocksProgGet(), c.prog);
    EXPECT_EQ(f.s().NumBlocksReadGet(), c.prog);
    ASSERT_FALSE(f.drv.PowerUp());
    EXPECT_EQ(f.s().PoolSize(), c.pool);
    const std::vector<u32> pool = mpbbttest::Pool(c.blocks, {});
    ASSERT_EQ(pool.size(), c.pool);
    for (u32 d = 0; d < 4; ++d) EXPECT_EQ(f.Table(d), mpbbttest::TablePage({}, pool)) << d;
    if (c.blocks == 1024) {
      EXPECT_EQ(Bytes(f.s().TablePage(0), 16),
                (std::vector<u8>{0xEE, 0xEE, 0xFE, 0xFF, 0x00, 0x00, 0xFF, 0x03, 0xEE, 0xEE, 0xFE,
                                 0xFF, 0x00, 0x00, 0xFE, 0x03}));
      EXPECT_EQ(Bytes(f.s().TablePage(0) + 400, 8),
                (std::vector<u8>{0xEE, 0xEE, 0xFE, 0xFF, 0x00, 0x00, 0xCD, 0x03}));  // 973
      EXPECT_EQ(f.s().TablePage(0)[408], 0xFF);
    }
    // Programmed: page 0 of blocks 1 and 2 only.
    f.drv.Program();
    for (u32 d = 0; d < 4; ++d)
      for (u32 b : {1u, 2u}) {
        ASSERT_NE(f.drv.Page(d, b, 0), nullptr);
        EXPECT_EQ(*f.drv.Page(d, b, 0), f.Table(d));
        EXPECT_EQ(f.drv.Page(d, b, 1), nullptr);
      }
    EXPECT_TRUE(f.drv.Problems().empty());
  }
}

TEST(MpBbtTable, PartitionFourBadBlockTakesTheTopPoolBlock) {
  Fixture f;
  f.drv.SetBadBlocks(1, {500, 1020});
  f.drv.SetUp();
  ASSERT_FALSE(f.drv.PowerUp());
  std::vector<u32> pool;
  for (u32 b = 1023; b >= 972; --b)
    if (b != 1020) pool.push_back(b);
  EXPECT_EQ(std::vector<u32>(f.s().Pool(1), f.s().Pool(1) + 51), pool);
  EXPECT_EQ(f.s().Map(1)[500], 1023u);
  EXPECT_EQ(f.s().Map(1)[499], 499u);
  EXPECT_EQ(Bytes(f.s().TablePage(1), 8),
            (std::vector<u8>{0x00, 0x00, 0xF4, 0x01, 0x00, 0x00, 0xFF, 0x03}));
  EXPECT_EQ(f.Table(1), mpbbttest::TablePage({{500, 1023}},
                                             std::vector<u32>(pool.begin() + 1, pool.end())));
}

TEST(MpBbtMap, PairsSevenToFourteenStayOnAdjacentGoodBlocks) {
  struct Case {
    std::vector<u32> bad;
    std::map<u32, u32> at;  // logical -> physical
  };
  const std::vector<Case> cases = {
      {{8}, {{6, 6}, {7, 9}, {8, 10}, {9, 11}, {10, 12}, {14, 16}, {15, 17}}},
      {{9}, {{7, 7}, {8, 8}, {9, 10}, {10, 11}, {15, 16}}},
      {{10}, {{8, 8}, {9, 11}, {10, 12}, {11, 13}, {15, 17}}},
      {{8, 10}, {{7, 11}, {8, 12}, {9, 13}, {10, 14}, {15, 19}}},
      {{8, 11}, {{7, 9}, {8, 10}, {9, 12}, {10, 13}, {11, 14}}},
      {{6}, {{6, 7}, {7, 8}, {8, 9}}},
      {{15}, {{13, 13}, {14, 14}, {15, 16}}},
      {{14}, {{13, 15}, {14, 16}, {15, 17}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bad));
    Fixture f;
    f.drv.SetBadBlocks(0, c.bad);
    f.drv.SetUp();
    ASSERT_FALSE(f.drv.PowerUp());
    for (auto [l, p] : c.at) EXPECT_EQ(f.s().Map(0)[l], p) << l;
    EXPECT_EQ(f.s().Map(1)[8], 8u);
    f.drv.Program();
    EXPECT_TRUE(f.drv.Problems().empty());
  }
}

TEST(MpBbtMap, BlocksOutsideTheTwoAreasHaveNoBlockAndAreNotProgrammed) {
  // Partition 4 starts at 45: logical 40..44 lie in neither area.
  Fixture f(1024, {{0, 0, 3, 3}, {1, 3, 40, 30}, {2, 45, 973, 5}});
  f.drv.SetUp();
  ASSERT_FALSE(f.drv.PowerUp());
  for (u32 l = 40; l < 45; ++l) EXPECT_EQ(f.s().Map(0)[l], Scheme::kNoBlock) << l;
  EXPECT_EQ(f.s().Map(0)[973], Scheme::kNoBlock);
  f.drv.Program();
  for (u32 b = 40; b < 45; ++b) EXPECT_EQ(f.drv.Page(0, b, 0), nullptr) << b;
  ASSERT_NE(f.drv.Page(0, 45, 0), nullptr);
}

TEST(MpBbtNotify, SocketsAndJobsThatCannotTakeTheLayout) {
  {
    // A bad block among 0..2 fails the socket without a message.
    Fixture f;
    f.drv.SetBadBlocks(2, {2});
    f.drv.SetUp();
    const size_t lines = f.drv.host().EventLog().size();
    ASSERT_FALSE(f.drv.PowerUp());
    ASSERT_EQ(f.drv.host().FailReports().size(), 1u);
    const sim::FailReport r = f.drv.host().FailReports()[0];
    EXPECT_EQ(r.dut_mask, 0x4);
    EXPECT_EQ(r.op, AlgorithmTypes::READ);
    EXPECT_EQ(r.address, 0u);
    EXPECT_EQ(r.data, 1);
    for (size_t i = lines; i < f.drv.host().EventLog().size(); ++i)
      EXPECT_EQ(f.drv.host().EventLog()[i].rfind("Skt", 0), 0u) << f.drv.host().EventLog()[i];
  }
  struct Case {
    std::string name;
    std::vector<u32> bad;
  };
  const std::vector<Case> over = {
      {"nine bad blocks in partition 3's data", {3, 4, 5, 6, 20, 21, 22, 23, 24}},
      // eight are allowed, but the pairs move the last data block onto partition 4
      {"data pushed into partition 4", {8, 10, 12, 20, 21, 22, 23, 24}},
  };
  for (const Case& c : over) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.drv.SetBadBlocks(3, c.bad);
    f.drv.SetUp();
    EXPECT_TRUE(f.drv.PowerUp());
    EXPECT_TRUE(f.drv.host().FailReports().empty());
  }
  {
    Fixture f;
    f.drv.SetBadBlocks(3, {8, 20, 21, 22, 23, 24});
    f.drv.SetUp();
    EXPECT_FALSE(f.drv.PowerUp());
  }
}

TEST(MpBbtSetUp, RefusedLayoutsAndDevices) {
  struct Case {
    std::string name;
    schemetest::Geometry g;
    u32 n;
    std::vector<Part> parts;
    std::string text;
  };
  const std::vector<Part> good = mpbbttest::Layout(973);
  const std::string layout = "MP BBT Partition 3 and 4 need a Start and an End inside the device.";
  const std::vector<Case> cases = {
      {"x16", Geo(1024, 128, 16), 5, good, "Current only support 8 bit device."},
      {"2048 + 64", Geo(1024, 64), 5, good, "Current only support 2048+128 8bit."},
      {"8192 blocks", Geo(8192), 5, good,
       "Unsupport dev_block.currently only support <= 4096: page buff should change in SW"},
      {"four partitions", Geo(), 4, good, "MP BBT Totoal Partition: at least 5 partitions are needed."},
      {"partition 5 missing", Geo(), 6, good, "Missing parameter: MP BBT Partition 5 Attribute"},
      {"partition 3 without End", Geo(), 5,
       {good[0], {1, 3, 0xFFFFFFFF, 30}, good[2]}, layout},
      {"partition 4 without Start", Geo(), 5,
       {good[0], good[1], {2, 0xFFFFFFFF, 973, 10}}, layout},
      {"partition 4 past the device", Geo(), 5, {good[0], good[1], {2, 40, 1025, 10}}, layout},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    schemetest::SchemeDriver drv(mpbbttest::kScheme, c.g);
    mpbbttest::SetLayout(drv.host(), c.n, c.parts);
    const HostError e = mpbbttest::Raised([&] { drv.SetUp(); });
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.File(), "BBMgr_MP_BBT_with_12BitECC");
    EXPECT_EQ(e.Text(), c.text);
  }
}

TEST(MpBbtSetUp, RefusedHostMemoryIsError545) {
  std::vector<std::string> texts;
  for (u64 n = 1; n <= 20; ++n) {
    Fixture f;
    f.drv.host().FailMemAllocCall(n);
    try {
      f.drv.SetUp();
    } catch (const HostError& e) {
      EXPECT_EQ(e.Code(), 545u) << e.what();
      texts.push_back(e.Text());
    }
  }
  for (const char* t : {"No engoht memory for m_dwBlockMap\n", "No engoht memory for m_bBBTPageBuff\n",
                        "No engoht memory for m_BB_RP_Table\n"})
    EXPECT_NE(std::find(texts.begin(), texts.end(), t), texts.end()) << t;
}

TEST(MpBbtSetUp, SelectionLeavesOutTheBlocksBehindEachPartitionsData) {
  Fixture f;
  f.drv.host().BlockFlagSet(BLKFLAG_PROGRAM, 1, false);
  f.drv.SetUp();
  sim::Host& h = f.drv.host();
  EXPECT_TRUE(h.BlockFlagGet(BLKFLAG_PROGRAM, 0));
  EXPECT_TRUE(h.BlockFlagGet(BLKFLAG_PROGRAM, 1));  // table blocks always
  EXPECT_TRUE(h.BlockFlagGet(BLKFLAG_PROGRAM, 32));
  for (u32 b : {33u, 39u, 50u, 972u}) EXPECT_FALSE(h.BlockFlagGet(BLKFLAG_PROGRAM, b)) << b;
  EXPECT_TRUE(h.BlockFlagGet(BLKFLAG_PROGRAM, 49));
}

TEST(MpBbtPageCheck, QueriesMasksAndFindings) {
  Fixture f;
  f.drv.SetUp();
  Scheme& s = f.s();
  EXPECT_EQ(s.BB_QueryStyle(), BBMARK_PAGECHECK);
  EXPECT_EQ(s.BB_MarkGetNumPages(7), 2);
  const u32 words = 2048 + 128;
  std::vector<u16> expect(words), mask(words), result(words, 0);
  struct Case {
    int block, index;
    std::map<u32, std::pair<u16, u16>> compared;  // word -> expected, mask
  };
  const std::vector<Case> cases = {
      {1, 0, {{512, {0xBB, 0xFF00}}, {513, {0xBB, 0xFF00}}}},
      {2, 0, {{512, {0xBB, 0xFF00}}, {513, {0xBB, 0xFF00}}}},
      {1, 1, {{512, {0x00, 0xFF00}}}},
      {7, 0, {{512, {0x00, 0xFF00}}}},
      {7, 1, {{512, {0x00, 0xFF00}}}},
  };
  for (const Case& c : cases) {
    int page = 9;
    EXPECT_EQ(s.BB_MarkQueryPage(c.index, c.block, page, expect.data(), mask.data()), 1);
    EXPECT_EQ(page, c.index);
    for (u32 w = 0; w < words; ++w) {
      const auto it = c.compared.find(w);
      const u16 m = it == c.compared.end() ? 0xFFFF : it->second.second;
      ASSERT_EQ(mask[w], m) << c.block << " " << w;
      if (it != c.compared.end()) {
        EXPECT_EQ(expect[w], it->second.first) << c.block << " " << w;
      }
    }
  }

  ASSERT_EQ(s.BB_InitialHandleBBMark(), 1);
  // Block 7: DUTs 0 and 2 read 0x00 at byte 512 (no difference).
  result[512] = 0xA;
  EXPECT_EQ(s.BB_MarkAnalyzePageResult(1, 7, result.data()), 0);
  // Table blocks with their mark everywhere.
  result[512] = result[513] = 0;
  s.BB_MarkAnalyzePageResult(0, 1, result.data());
  s.BB_MarkAnalyzePageResult(0, 2, result.data());
  std::vector<u8> info(1024, 0xEE);
  ASSERT_TRUE(s.BB_GetBadBlockInfo(info.data()));
  EXPECT_EQ(info[7], 0x5);
  EXPECT_EQ(std::count(info.begin(), info.end(), 0), 1023);

  // DUT 3 without the mark in block 2: nothing is handed over.
  result[513] = 0x8;
  s.BB_MarkAnalyzePageResult(0, 2, result.data());
  EXPECT_FALSE(s.BB_GetBadBlockInfo(info.data()));
  // The next scan starts afresh.
  s.BB_InitialHandleBBMark();
  EXPECT_TRUE(s.BB_GetBadBlockInfo(info.data()));
  EXPECT_EQ(info[7], 0);
}

TEST(MpBbtPageCheck, ProgrammedDevicesAreReadBackByTheirMarks) {
  Fixture f;
  f.drv.host().SetValue("bad block detection", 2);
  f.drv.SetBadBlocks(0, {8});
  f.drv.SetBadBlocks(3, {500});
  // Image pages keep byte 512 apart from 0x00, except page 1 of logical block 20: a block the
  // target marked bad.
  std::vector<u8> image = schemetest::SchemeDriver::PatternImage(f.drv.geometry());
  const size_t page_bytes = mpbbttest::kPageBytes;
  for (size_t at = 512; at < image.size(); at += page_bytes) image[at] = 0x5A;
  image[(20 * 2 + 1) * page_bytes + 512] = 0x00;
  f.drv.SetImage(image);
  f.drv.SetUp();
  // Fresh devices carry no table mark: the factory marks are scanned.
  ASSERT_FALSE(f.drv.PowerUp());
  EXPECT_FALSE(f.s().InfoValid());
  f.drv.Program();
  // Now every device carries the mark; the factory-bad blocks read 0x00 at byte 512.
  ASSERT_FALSE(f.drv.PowerUp());
  EXPECT_TRUE(f.s().InfoValid());
  const std::vector<u8>& info = f.drv.BadBlockInfo();
  EXPECT_EQ(info[8], 0x1);
  EXPECT_EQ(info[500], 0x8);
  EXPECT_EQ(info[22], 0x1);  // logical 20 of DUT 0, moved past block 8
  EXPECT_EQ(info[20], 0xE);
  EXPECT_EQ(std::count(info.begin(), info.end(), 0), 1020);
}

}  // namespace
