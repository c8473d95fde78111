// "HYUNDAI" (0xDA), "RBALGE14" (0x115), "BCM Rererved Style" (0xC1) and "File System style"
// (0xB) through the scheme test driver: areas and selection by device size, refused set-ups,
// worked table bytes, and the sockets whose reserve or table area cannot serve them.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/debug.h"
#include "schemes/reserve_fs/BBMgr_FS.h"
#include "schemes/reserve_fs/BBMgr_HyundaiTelecom.h"
#include "schemes/reserve_fs/BBMgr_RBA4BCM.h"
#include "schemes/reserve_fs/BBMgr_RBA_LGE14.h"
#include "tests/rba/RbaSupport.h"

namespace {

using rbatest::Geo;
using rbatest::Logged;
using rbatest::Slice;
using schemetest::SchemeDriver;

constexpr u32 kHyundai = 0xDA, kLge14 = 0x115, kBcm = 0xC1, kFs = 0xB;
// What a translation gives for one DUT when a logical block has no physical block there. The other
// DUTs of the same call keep their own results.
constexpr u32 kNone = RBA4LGE::NO_BLOCK;

// 2048 + 64 byte pages, x8.
schemetest::Geometry Big(u32 blocks, u32 bad_max = 40) {
  schemetest::Geometry g = Geo(blocks, 2048, 64);
  // This is the limit asked for, not the one that ends up in force: set-up lowers it to what the
  // reserve and the table page can hold, so HYUNDAI on 1024 blocks turns the default 40 into 20.
  g.blk_bad_max = bad_max;
  return g;
}

// The file-system map scheme's devices: the image fills the user area.
schemetest::Geometry FsGeo(u32 blocks, u32 bad_max, u32 reserve) {
  schemetest::Geometry g = Big(blocks, bad_max);
  // The image ends where the reserve starts: 1024 blocks with a reserve of 20 give image blocks 0
  // .. 1003. The reserve is a separate argument because the scheme may take fewer blocks than
  // bad_max: 600 asked for on 2048 blocks becomes 526, so the image has 1522.
  g.img_blocks = blocks - reserve;
  return g;
}

using schemetest::Translate;

// ---------------------------------------------------------------- areas by device size

struct LayoutCase {
  const char* name;
  u32 scheme;
  schemetest::Geometry g;
  const char* line;                 // the event-log line of the areas
  u32 bad_max;                      // m_blk_bad_max after set-up
  u32 prog_blocks;                  // NumBlocksProgGet
  std::vector<u32> selected;        // blocks selected for programming
  std::vector<u32> deselected;      // ... and not
};

TEST(RbaVariantLayout, AreasAndSelectionByDevice) {
  // 512-byte pages whose table holds fewer pairs than the reserve has blocks.
  schemetest::Geometry small_hyundai = Geo(7168, 512, 64), small_bcm = Geo(2048, 512, 16);
  // 300 is above both the reserve and the pair count of these devices, so the size of the table
  // page decides the limit.
  small_hyundai.blk_bad_max = small_bcm.blk_bad_max = 300;
  // The cut limits follow from header and pair size. HYUNDAI has 4 header bytes and 4 per pair:
  // (512 - 4) / 4 = 127. RBALGE14 and BCM have 12 and 8: (2048 - 12) / 8 gives 254, (512 - 12) / 8
  // gives 62. The file-system map has 8 and 4 and runs through the spare bytes too: (2112 - 8) / 4
  // = 526. In the BCM rows with a reserve, the block count to program is the first reserve block
  // plus two, 994 for 992, although blocks 992 and 993 are deselected.
  const std::vector<LayoutCase> cases = {
      {"HYUNDAI 1024: reserve 1002 .. 1021", kHyundai, Big(1024),
       "Device Total Blocks=1024, Reserved Area Blocks = 20", 20, 1024,
       {1001, 1022, 1023}, {1002, 1010, 1021}},
      {"HYUNDAI 2048: reserve 2006 .. 2045", kHyundai, Big(2048),
       "Device Total Blocks=2048, Reserved Area Blocks = 40", 40, 2048,
       {2005, 2046, 2047}, {2006, 2045}},
      {"HYUNDAI 512: no reserve, tables 510 and 511", kHyundai, Big(512),
       "Device Total Blocks=512, Reserved Area Blocks = 0", 0, 512, {509, 510, 511}, {}},
      {"HYUNDAI: the list cut to the 127 pairs of a 512-byte page", kHyundai, small_hyundai,
       "Device Total Blocks=7168, Reserved Area Blocks = 140", 127, 7168,
       {7025, 7166, 7167}, {7026, 7165}},
      {"RBALGE14 1024: reserve 960 ..", kLge14, Big(1024),
       "Device Total Blocks=1024, Reserved Area Blocks = 64", 40, 960, {0, 1, 959},
       {960, 1023}},
      {"RBALGE14: the list cut to the 254 pairs a page holds", kLge14, Big(2048, 300),
       "Device Total Blocks=2048, Reserved Area Blocks = 1088", 254, 960, {0}, {960, 2047}},
      {"BCM 1024: table area 960 .. 991, only its ends selected", kBcm, Big(1024),
       "Device Total Blocks=1024, Reserved Area Blocks", 32, 994, {959, 960, 991},
       {961, 975, 990, 992, 993, 1023}},
      {"BCM 1024 with 4096-byte pages: table area 976 .. 991", kBcm, Geo(1024, 4096, 128),
       "Device Total Blocks=1024, Reserved Area Blocks", 32, 994, {975, 976, 991},
       {977, 990, 992}},
      {"BCM: the list cut to the 62 pairs of a 512-byte page", kBcm, small_bcm,
       "Device Total Blocks=2048, Reserved Area Blocks", 62, 1986, {1951, 1952, 1983},
       {1953, 1982, 1984, 2047}},
      {"BCM 512: no reserve, table area 480 .. 511", kBcm, Big(512),
       "Device Total Blocks=512, Reserved Area Blocks", 0, 512, {479, 480, 511}, {481, 510}},
      {"File System 1024: reserve 1004 .. 1023", kFs, FsGeo(1024, 20, 20),
       "m_usRBAStartNo=1004, m_usRBABlkAmount=20", 20, 1004, {}, {}},
      {"File System: the reserve cut to the 526 pairs of the map page", kFs,
       FsGeo(2048, 600, 526),
       "m_usRBAStartNo=1522, m_usRBABlkAmount=526", 526, 1522, {}, {}},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    SchemeDriver drv(c.scheme, c.g);
    drv.SetUp();
    EXPECT_TRUE(Logged(drv.host(), c.line));
    EXPECT_EQ(drv.mgr()->m_blk_bad_max, c.bad_max);
    EXPECT_EQ(drv.mgr()->NumBlocksProgGet(), c.prog_blocks);
    EXPECT_EQ(drv.mgr()->NumBlocksReadGet(), c.prog_blocks);
    // The File System rows list no blocks, so for them only the log line and the counts are
    // checked, not the selection.
    for (u32 b : c.selected) EXPECT_TRUE(drv.host().BlockFlagGet(BLKFLAG_PROGRAM, b)) << b;
    for (u32 b : c.deselected) EXPECT_FALSE(drv.host().BlockFlagGet(BLKFLAG_PROGRAM, b)) << b;
    ASSERT_FALSE(drv.PowerUp());
    // No row lists bad blocks, so this checks that each layout can be programmed on its own,
    // without replacements.
    drv.Program();
    EXPECT_TRUE(drv.Problems().empty());
  }
}

struct RefusedCase {
  const char* name;
  u32 scheme;
  schemetest::Geometry g;
  const char* file;
  const char* text;
};

TEST(RbaVariantLayout, RefusedSetUps) {
  schemetest::Geometry wide_image = Big(1024);
  wide_image.img_blocks = 1025;
  // The device sizes sit right at the limits. The RBALGE14 reserve starts at 960, so a device of
  // 960 blocks has none. With 2048-byte pages the BCM table area takes 32 blocks, which is all of
  // a 32-block device. A file-system reserve of 20 on 20 blocks would start at block 0.
  const std::vector<RefusedCase> cases = {
      {"RBALGE14 on 960 blocks: no reserve", kLge14, Big(960), "BBMgr_RBA_LGE14",
       "RBA area exceeds device size."},
      {"RBALGE14 on 512 + 8 byte pages", kLge14, Geo(1024, 512, 8), "BBMgr_RBA_LGE14",
       "Page layout not supported: 16 spare bytes per 512 main bytes needed."},
      {"HYUNDAI with 16 spare bytes", kHyundai, Geo(1024, 512, 16), "BBMgr_HyundaiTelecom",
       "Page layout not supported: 512 main and 64 spare bytes needed."},
      {"HYUNDAI: image larger than the device", kHyundai, wide_image, "BBMgr_HyundaiTelecom",
       "Image blks exceed device blks"},
      {"BCM: no user block below the table area", kBcm, Big(32), "BBMgr_RBA4BCM",
       "UBA area exceeds device size."},
      {"BCM on 2048 + 32 byte pages", kBcm, Geo(1024, 2048, 32), "BBMgr_RBA4BCM",
       "Page layout not supported: 16 spare bytes per 512 main bytes needed."},
      {"File System: reserve as large as the device", kFs, Big(20, 20), "BBMgr_FS",
       "UBA start block is in RBA area."},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.name);
    SchemeDriver drv(c.scheme, c.g);
    // The refusal has to come out of SetUp itself, before any power-up or device access by the
    // test.
    const HostError e = rbatest::Raised([&] { drv.SetUp(); });
    // The code is the same for every refusal, so only the file and the text show which check
    // raised it.
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.File(), c.file);
    EXPECT_EQ(e.Text(), c.text);
  }
}

// ---------------------------------------------------------------- worked tables

TEST(RbaVariantTables, HyundaiTablePageAndItsCode) {
  struct Case {
    std::vector<u32> bad;
    std::vector<u8> head;   // main bytes from 0; 0xFF after them
    std::vector<u8> code;   // spare bytes 6 .. 8
  };
  // An empty list still gives a table with count 0. Its bytes all have an even number of ones and
  // 0x81 ^ 0x7E is 0xFF, so every parity is 0 and the inverted code is 0xFF throughout. With block
  // 5 bad, the replacement is 1021 = 0x3FD, stored low byte first. Only bytes 2 (0x01) and 6
  // (0xFD) then have odd parity; their offsets differ in one bit, which sets one pair of line
  // parity bits: 0x30, inverted 0xCF.
  const std::vector<Case> cases = {
      {{}, {0x81, 0x7E, 0x00, 0x00}, {0xFF, 0xFF, 0xFF}},
      {{5}, {0x81, 0x7E, 0x01, 0x00, 0x05, 0x00, 0xFD, 0x03}, {0xCF, 0xFF, 0xCF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bad.size());
    SchemeDriver drv(kHyundai, Big(1024));
    drv.SetBadBlocks(0, c.bad);
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    drv.Program();
    for (u32 b : {1022u, 1023u}) {
      ASSERT_NE(drv.Page(0, b, 0), nullptr);
      // The whole page of 2048 + 64 bytes is compared, so a stray byte anywhere outside the table
      // and its code fails the test.
      std::vector<u8> want(2112, 0xFF);
      std::copy(c.head.begin(), c.head.end(), want.begin());
      std::copy(c.code.begin(), c.code.end(), want.begin() + 2048 + 6);
      EXPECT_EQ(*drv.Page(0, b, 0), want) << b;
      // The table replaces page 0 only; the later pages of a table block still come from the
      // image.
      EXPECT_EQ(*drv.Page(0, b, 1), drv.ImagePage(b, 1));
    }
  }
}

TEST(RbaVariantTables, HyundaiBothTableBlocksBadReportedTwice) {
  SchemeDriver drv(kHyundai, Big(1024));
  drv.SetBadBlocks(1, {1022, 1023});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  // The log counts sockets the other way round from the index: DUT index d appears as DUT 4 - d,
  // so index 1 is DUT3 here, while the mask in the fail report uses the index itself.
  EXPECT_TRUE(Logged(drv.host(), "Not enough blocks for bad block table area 1022 on DUT3 \n"));
  EXPECT_TRUE(Logged(drv.host(), "Not enough blocks for bad block table area 1023 on DUT3 \n"));
  // Each bad table block raises its own report, unlike BCM, where a table area that is too small
  // is reported once.
  ASSERT_EQ(drv.host().FailReports().size(), 2u);
  for (const sim::FailReport& f : drv.host().FailReports()) EXPECT_EQ(f.dut_mask, 1u << 1);
  EXPECT_EQ(Translate(drv, 1022)[1], kNone);
  EXPECT_EQ(Translate(drv, 1023)[0], 1023u);
}

TEST(RbaVariantTables, Lge14TableWordsAndABadBlockZero) {
  struct Case {
    std::vector<u32> bad;
    std::vector<u8> table;
    bool fails;
  };
  // The words lie low byte first: signature, count, next candidate, then the pairs. One bad block
  // takes 1023 (0x3FF), which leaves 1022 (0x3FE) as the next candidate.
  const std::vector<Case> cases = {
      {{3},
       {0xA6, 0xA5, 0x92, 0x81, 1, 0, 0, 0, 0xFE, 3, 0, 0, 3, 0, 0, 0, 0xFF, 3, 0, 0},
       false},
      // Block 0 counts and takes a replacement; the socket fails, its table is still built.
      {{0},
       {0xA6, 0xA5, 0x92, 0x81, 1, 0, 0, 0, 0xFE, 3, 0, 0, 0, 0, 0, 0, 0xFF, 3, 0, 0},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fails);
    SchemeDriver drv(kLge14, Big(1024));
    drv.SetBadBlocks(0, c.bad);
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    auto* m = dynamic_cast<BBMgrRBALGE14*>(drv.mgr());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(Slice(std::vector<u8>(m->m_RBAPageBuf[0], m->m_RBAPageBuf[0] + 2112), 0, 24),
              [&] {
                std::vector<u8> v = c.table;
                // Signature, count, candidate and one pair fill 20 bytes. The four zero bytes
                // after them show that the next pair slot is empty.
                v.resize(24, 0x00);
                return v;
              }());
    EXPECT_EQ(Logged(drv.host(), "0 block is bad block on DUT4 \n"), c.fails);
    EXPECT_EQ(drv.host().FailReports().size(), c.fails ? 1u : 0u);
    // Block 0 holds the table; a failed socket with a bad block 0 receives none.
    EXPECT_EQ(Translate(m, 0)[0], c.fails ? kNone : 0u);
    EXPECT_EQ(Translate(m, 0)[1], 0u);
    // Block 3 is bad only in the first case; in the second it is good and stays in place, even
    // though the socket has failed.
    EXPECT_EQ(Translate(m, 3)[0], c.fails ? 3u : 1023u);
  }
}

TEST(RbaVariantTables, BcmTableWordsAndCopies) {
  SchemeDriver drv(kBcm, Big(1024));
  drv.SetBadBlocks(0, {5});
  // Both ends of the table area 960 .. 991 are bad, so the copies move inwards to the nearest good
  // blocks, 961 and 990.
  drv.SetBadBlocks(1, {960, 991});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  drv.Program();
  EXPECT_TRUE(drv.Problems().empty());
  // BCM stores its words high byte first: count 1, next candidate 1022 (0x3FE), then the pair 5
  // and 1023 (0x3FF).
  EXPECT_EQ(Slice(*drv.Page(0, 960, 0), 0, 24),
            (std::vector<u8>{0x81, 0x92, 0xA5, 0xA7, 0, 0, 0, 1, 0, 0, 3, 0xFE, 0, 0, 0, 5, 0, 0,
                             3, 0xFF, 0, 0, 0, 0}));
  EXPECT_EQ(*drv.Page(0, 991, 0), *drv.Page(0, 960, 0));
  EXPECT_EQ(drv.Phys(960), (std::array<u32, 4>{960, 961, 960, 960}));
  EXPECT_EQ(drv.Phys(991), (std::array<u32, 4>{991, 990, 991, 991}));
  EXPECT_EQ(drv.Phys(5), (std::array<u32, 4>{1023, 5, 5, 5}));
}

// ---------------------------------------------------------------- sockets that cannot be served

// A table area with one good block or none fails that socket alone; its copies get no block
// (one block would otherwise hold both).
TEST(RbaVariantFailures, BcmTableAreaWithoutTwoGoodBlocks) {
  std::vector<u32> all, all_but_top;
  for (u32 b = 960; b < 992; ++b) all.push_back(b);
  // Leaves 991 as the single good block of the area.
  all_but_top.assign(all.begin(), all.end() - 1);
  for (const auto& bad : {all, all_but_top}) {
    SCOPED_TRACE(bad.size());
    SchemeDriver drv(kBcm, Big(1024));
    drv.SetBadBlocks(2, bad);
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    EXPECT_TRUE(Logged(drv.host(), "Not enough blocks for bad block table area 960 on DUT2 \n"));
    ASSERT_EQ(drv.host().FailReports().size(), 1u);
    EXPECT_EQ(drv.host().FailReports()[0].dut_mask, 1u << 2);
    EXPECT_EQ(Translate(drv, 960)[2], kNone);
    // Holds for the second list as well, where 991 itself is good: with one good block neither
    // copy is placed.
    EXPECT_EQ(Translate(drv, 991)[2], kNone);
    EXPECT_EQ(Translate(drv, 991)[3], 991u);
    // Listed table-area blocks have no block either.
    EXPECT_EQ(Translate(drv, 970)[2], kNone);
  }
}

// Listed blocks that never receive a replacement (reserve, table area) but lie inside the
// logical blocks programmed translate to no block.
TEST(RbaVariantFailures, ListedBlocksWithoutReplacementHaveNoBlock) {
  // HYUNDAI programs all 1024 logical blocks, so its reserve blocks 1002 and 1010 can be asked
  // for. For BCM, 975 is in the table area and 992 in the reserve but below the count of 994; 1000
  // is past that count and must have no block either.
  const std::vector<std::pair<u32, std::vector<u32>>> cases = {{kHyundai, {1002, 1010}},
                                                               {kBcm, {975, 992, 1000}}};
  for (const auto& [scheme, bad] : cases) {
    SCOPED_TRACE(scheme);
    SchemeDriver drv(scheme, Big(1024));
    drv.SetBadBlocks(0, bad);
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    // A bad block in the reserve or inside the table area is no failure as long as enough good
    // blocks remain.
    EXPECT_TRUE(drv.host().FailReports().empty());
    for (u32 b : bad) EXPECT_EQ(Translate(drv, b)[0], kNone) << b;
    EXPECT_EQ(Translate(drv, bad[0])[1], bad[0]);
  }
}

// The list checks keep a list within the reserve, so the walk cannot run short on a checked
// list; one that does (set by hand) fails the socket and leaves its unserved block nowhere.
TEST(RbaVariantFailures, ShortReserveFailsTheSocket) {
  struct Case {
    u32 scheme;
    u32 blocks;
    u32 rba_start, rba_end;  // candidates rba_end down to rba_start
    const char* line;
    std::function<bool(BadBlockMgr*)> map_blocks;
  };
  // The number in each line is the size of the reserve, rba_end - rba_start + 1. RBALGE14 runs on
  // 980 blocks to get a reserve of 20; on 1024 blocks it would have 64.
  const std::vector<Case> cases = {
      {kHyundai, 1024, 1002, 1021, "Not enough blocks for reserved 20 on DUT4 \n",
       [](BadBlockMgr* m) { return dynamic_cast<BBMgrHYUNDAI*>(m)->MapBlocks(); }},
      {kBcm, 1024, 992, 1023, "Not enough blocks for reserved 32 on DUT4 \n",
       [](BadBlockMgr* m) { return dynamic_cast<BBMgrRBA4BCM*>(m)->MapBlocks(); }},
      {kLge14, 980, 960, 979, "Not enough blocks for reserved 20 on DUT4 \n",
       [](BadBlockMgr* m) { return dynamic_cast<BBMgrRBALGE14*>(m)->MapBlocks(); }},
  };
  for (const Case& c : cases) {
    // The host's answer to the fail report decides only what MapBlocks returns: true for 0, false
    // for 1. The resulting translation is the same for both.
    for (int answer : {1, 0}) {
      SCOPED_TRACE(std::to_string(c.scheme) + " answer " + std::to_string(answer));
      SchemeDriver drv(c.scheme, Big(c.blocks));
      drv.SetUp();
      // Power-up runs with an empty list first. The list is filled in afterwards and MapBlocks
      // called directly, so the list checks never see it.
      ASSERT_FALSE(drv.PowerUp());
      BadBlockMgr* m = drv.mgr();
      // Blocks 1 and 2, and every candidate but the lowest.
      std::vector<u32> list = {1, 2};
      // Candidates are tried from the top down. For HYUNDAI 1021 .. 1003 are all bad, so block 1
      // gets 1002 and nothing is left for block 2.
      for (u32 b = c.rba_start + 1; b <= c.rba_end; ++b) list.push_back(b);
      // The entries are written straight into the manager's array, so the list must be known to
      // fit before the loop below.
      ASSERT_LE(list.size(), m->BadListCapacity());
      for (size_t i = 0; i < list.size(); ++i) m->m_bad_blk_table[0][i] = {list[i], 0};
      m->m_bad_blk_cnt[0] = static_cast<u32>(list.size());
      drv.host().SetFailReportAnswer(answer);
      EXPECT_EQ(c.map_blocks(m), answer == 0);
      EXPECT_TRUE(Logged(drv.host(), c.line));
      EXPECT_EQ(Translate(m, 1)[0], c.rba_start);
      EXPECT_EQ(Translate(m, 2)[0], kNone);
    }
  }
}

// ---------------------------------------------------------------- File System style

TEST(RbaVariantFs, BadBlockZeroIsReportedTwiceTheSecondTimeWithData0) {
  SchemeDriver drv(kFs, FsGeo(1024, 20, 20));
  drv.SetBadBlocks(0, {0, 5});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  EXPECT_TRUE(Logged(drv.host(), "Block 0 is bad on Skt4"));
  // Counted from 1 in this line.
  EXPECT_TRUE(Logged(drv.host(), "Block 0 for map table is bad on DUT1."));
  const auto& fails = drv.host().FailReports();
  ASSERT_EQ(fails.size(), 2u);
  // The data value is the only thing here that tells the two reports apart, so their order
  // matters.
  EXPECT_EQ(fails[0].data, 1u);
  EXPECT_EQ(fails[1].data, 0u);
  EXPECT_EQ(fails[1].dut_mask, 1u);
  // The map still lists both, block 0 with its own replacement.
  auto* m = dynamic_cast<BBMgrFS*>(drv.mgr());
  // The map starts after the 8 image bytes. Candidates count up from 1004, so block 0 gets 1004
  // (0x3EC) and block 5 gets 1005 (0x3ED).
  EXPECT_EQ(Slice(std::vector<u8>(m->m_pFSMap[0], m->m_pFSMap[0] + 16), 8, 8),
            (std::vector<u8>{0x00, 0x00, 0xEC, 0x03, 0x05, 0x00, 0xED, 0x03}));
}

TEST(RbaVariantFs, RequiredGoodAreaParametersHaveNoEffect) {
  SchemeDriver drv(kFs, FsGeo(1024, 20, 20));
  // The area would be blocks 5 .. 7, and bad block 6 lies inside it. It is still replaced like any
  // other user block and no failure is reported.
  drv.host().SetValue("Required good block area: Start block", 5);
  drv.host().SetValue("Required good block area: Number of blocks", 3);
  drv.SetBadBlocks(0, {6});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  EXPECT_TRUE(drv.host().FailReports().empty());
  EXPECT_EQ(Translate(drv, 6)[0], 1004u);
  EXPECT_EQ(Translate(drv, 6)[1], 6u);
}

// ---------------------------------------------------------------- life cycle

TEST(RbaVariantLifecycle, DestroyedWithItsTraceAndEveryHostBufferBack) {
  const struct {
    u32 scheme;
    const char* trace;
  } cases[] = {{kHyundai, "BBMgrHYUNDAI: dtor\n"},
               {kLge14, "BBMgrRBALGE14: dtor\n"},
               {kBcm, "BBMgrRBA4BCM: dtor\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.trace);
    SchemeDriver drv(c.scheme, Big(2048));
    drv.SetBadBlocks(1, {7});
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    // Discards the traces from set-up and power-up, so the search below sees only what Destroy
    // writes.
    platform::DebugTake();
    drv.Destroy();
    const std::string traces = platform::DebugTake();
    const size_t at = traces.find(c.trace);
    EXPECT_NE(at, std::string::npos);
    // A second match would mean that the destructor body ran twice.
    EXPECT_EQ(traces.find(c.trace, at + 1), std::string::npos);
    // Read after Destroy, since the manager may hold host buffers until its destructor has run.
    EXPECT_EQ(drv.host().LeakedBlocks(), 0u);
    EXPECT_TRUE(drv.host().MemoryProblems().empty());
  }
}

}  // namespace
