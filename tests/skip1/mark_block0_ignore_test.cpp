// Special-mark skip (0x3C), block 0 only (0xD1) and ignore-bad-blocks (0x111).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "platform/debug.h"
#include "tests/skip1/Skip1Support.h"

namespace {

using schemetest::SchemeDriver;
using skip1::Raised;

// ---------------------------------------------------------------- 0x3C

std::vector<u16> Table(BadBlockMgr* mgr) {
  // Copied so that tables can be compared as vectors; a manager without a table gives an empty
  // vector.
  const u16* t = mgr->GetSpecialBBmark();
  return t == nullptr ? std::vector<u16>{} : std::vector<u16>(t, t + 32);
}

// 32 entries, `code` at the positions given, 15 last.
std::vector<u16> Expected(u16 code, std::initializer_list<u32> positions) {
  std::vector<u16> t(32, 0);
  for (u32 p : positions) t[p] = code;
  // Written after the positions, so the end code also replaces a mark at position 31.
  t[31] = 15;
  return t;
}

TEST(SpecialMarkSkip, TableFromMarkPositionAndMasks) {
  struct Case {
    u8 width;
    u32 offset;
    int masks;  // -1: absent
    std::vector<u16> table;
  };
  // Where there is a code, positions 0 and 5 are listed and the configured offset joins them, so
  // offset 0 adds nothing new. On x8 the code is 3 whatever the masks; on x16 masks 0, 1 and 2
  // give codes 1, 3 and 5, and 7 gives none.
  const std::vector<Case> cases = {
      {8, 0, -1, Expected(3, {0, 5})},
      {8, 10, 2, Expected(3, {0, 5, 10})},  // masks are not used on x8
      {16, 3, 0, Expected(1, {0, 3, 5})},
      {16, 7, 1, Expected(3, {0, 5, 7})},
      {16, 10, 2, Expected(5, {0, 5, 10})},
      {16, 10, 7, Expected(0, {})},      // no code: no block is ever found bad through it
      {8, 31, -1, Expected(3, {0, 5})},  // the end code wins at the last entry
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "x" << int{c.width} << " offset " << c.offset << " masks " << c.masks);
    schemetest::Geometry g = skip1::Small(64);
    g.data_width = c.width;
    SchemeDriver drv(0x3C, g);
    drv.host().SetValue("Bad Block Marker Offset", c.offset);
    if (c.masks >= 0) drv.host().SetValue("Bad Block Mark Masks", static_cast<u32>(c.masks));
    drv.SetUp();
    EXPECT_TRUE(drv.mgr()->HasSpecialBBmark());
    EXPECT_EQ(Table(drv.mgr()), c.table);
    // The configured position goes into the table alone; the plain mark offset stays 0.
    EXPECT_EQ(drv.MarkOffset(), 0u);
  }
}

TEST(SpecialMarkSkip, AllListedPositionsMustBeMarked) {
  SchemeDriver drv(0x3C, skip1::Small(64));
  drv.host().SetValue("Bad Block Marker Offset", 0);
  drv.SetUp();
  const u16* table = drv.mgr()->GetSpecialBBmark();
  // Spare bytes per DUT: DUT 0 byte 0 = 0x00 and byte 5 = 0xFF (good), DUT 1 both marked (bad),
  // DUT 2 only byte 5 marked (good).
  const u8 spare[4][6] = {{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                          {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00},
                          {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x12},
                          {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
  // The callback returns the mask of DUTs marked at one listed position, and the evaluation keeps
  // the DUTs marked at all of them. Position 0 gives 0x3 (DUTs 0 and 1), position 5 gives 0x6
  // (DUTs 1 and 2); 0x3 & 0x6 = 0x2.
  const u16 bad = BadBlockMgr::SpecialBBmarkEvaluate(table, [&](u32 pos, u16 code) {
    u16 marked = 0;
    for (u32 d = 0; d < 4; ++d)
      if (pos < 6 && (spare[d][pos] & BadBlockMgr::SpecialBBmarkBits(code)) != 0xFF)
        marked = static_cast<u16>(marked | 1u << d);
    return marked;
  });
  EXPECT_EQ(bad, 0x2);
}

TEST(SpecialMarkSkip, SkipsBadBlocksOnEverySocket) {
  SchemeDriver drv(0x3C, skip1::Small(64));
  drv.host().SetValue("Bad Block Marker Offset", 2);
  drv.SetBadBlocks(1, {5, 6});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  // 64 blocks less the 4 allowed bad ones leave 60, numbered 0 to 59.
  EXPECT_EQ(drv.mgr()->NumBlocksProgGet(), 60u);
  EXPECT_EQ(drv.mgr()->NumBlocksReadGet(), 60u);
  drv.Program();
  // Logical 5 on DUT 1 passes over the bad 5 and 6 to physical 7, while the other DUTs keep 5;
  // LogicalAt is the same mapping backwards.
  EXPECT_EQ(drv.Phys(5), (std::array<u32, 4>{5, 7, 5, 5}));
  EXPECT_EQ(drv.LogicalAt(1, 7), 5u);
  EXPECT_FALSE(drv.Programmed(60));
  EXPECT_TRUE(drv.Problems().empty());
  // Empties the trace so that the comparison below sees the destructor lines alone, derived class
  // first.
  platform::DebugTake();
  drv.Destroy();
  EXPECT_EQ(platform::DebugTake(), "BBMgr_Skip_BBMark: dtor\nBadBlockMgr: dtor\n");
}

TEST(SpecialMarkSkip, Refusals) {
  struct Case {
    const char* what;
    u8 width;
    bool offset_set;
    u32 offset;
    u64 fail_alloc;
    u32 code;
    std::string text;
  };
  // The table has entries 0 to 31, so 32 is the first offset refused. The last case has valid
  // settings and fails on the first host memory request instead.
  const std::vector<Case> cases = {
      {"missing offset", 8, false, 0, 0, 553, "Missing parameter: Bad Block Marker Offset"},
      {"offset 32", 8, true, 32, 0, 553,
       "Invalid setting for \"Bad Block Marker Offset\": 32 (mark table holds 32)"},
      {"offset 1000", 16, true, 1000, 0, 553,
       "Invalid setting for \"Bad Block Marker Offset\": 1000 (mark table holds 32)"},
      {"32-bit bus", 32, true, 3, 0, 553, "device data width specified niether 16 nor 8!?"},
      {"no host memory", 8, true, 3, 1, 545, "Cannot allocate the special bad block mark table"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    schemetest::Geometry g = skip1::Small(64);
    g.data_width = c.width;
    SchemeDriver drv(0x3C, g);
    if (c.offset_set) drv.host().SetValue("Bad Block Marker Offset", c.offset);
    if (c.fail_alloc != 0) drv.host().FailMemAllocCall(c.fail_alloc);
    const HostError e = Raised([&] { drv.SetUp(); });
    EXPECT_EQ(e.Code(), c.code);
    EXPECT_EQ(e.Text(), c.text);
    EXPECT_EQ(e.File(), "BBMgr_Skip_BBMark");
    EXPECT_EQ(drv.mgr()->GetSpecialBBmark(), nullptr);
    EXPECT_EQ(drv.host().LiveBlocks(), 0u);
    // Nothing was half built: with the setting mended the same manager builds its table.
    if (c.width == 8) {
      // The expected table holds code 3, the x8 code, hence the width check. The allocation
      // failure hit one request only, so this second attempt succeeds.
      drv.host().SetValue("Bad Block Marker Offset", 4);
      drv.mgr()->Initialize();
      EXPECT_EQ(Table(drv.mgr()), Expected(3, {0, 4, 5}));
    }
  }
}

// ---------------------------------------------------------------- 0xD1

TEST(Block0Only, SelectsBlock0AndLeavesTheLastBlockToTheHost) {
  // With one page per block, the page count of a DUT equals its programmed blocks. The 20 allowed
  // bad blocks do not shorten the range, which stays at 1024.
  SchemeDriver drv(0xD1, skip1::Small(1024, 1, 20));
  platform::DebugTake();
  drv.SetUp();
  const std::string trace = platform::DebugTake();
  EXPECT_NE(trace.find("BBMgr_Block0OnlyType: construct\n"), std::string::npos);
  EXPECT_NE(trace.find("*******StdNand was built at "), std::string::npos);
  EXPECT_EQ(drv.host().Commits(), 1);
  const auto& sets = drv.host().FlagSets();
  // One call for each block from 0 to 1022, with block 0 alone selected; block 1023 gets no call,
  // so the host's default flag decides about it.
  ASSERT_EQ(sets.size(), 1023u);
  EXPECT_EQ(sets[0].sector, 0u);
  EXPECT_TRUE(sets[0].selected);
  for (u32 b = 1; b <= 1022; ++b) {
    EXPECT_EQ(sets[b].array, BLKFLAG_PROGRAM);
    EXPECT_EQ(sets[b].sector, b);
    EXPECT_FALSE(sets[b].selected);
  }
  EXPECT_EQ(drv.mgr()->NumBlocksProgGet(), 1024u);
  EXPECT_EQ(drv.mgr()->NumBlocksReadGet(), 1024u);

  // Block 3 is not selected, so this bad block does not disturb the job.
  drv.SetBadBlocks(0, {3});
  ASSERT_FALSE(drv.PowerUp());
  drv.host().SetDefaultBlockFlag(false);  // the host leaves block 1023 out
  drv.Program();
  EXPECT_TRUE(drv.Programmed(0));
  EXPECT_FALSE(drv.Programmed(1));
  EXPECT_FALSE(drv.Programmed(1023));
  for (u32 d = 0; d < 4; ++d) EXPECT_EQ(drv.Pages(d).size(), 1u);
  platform::DebugTake();
  drv.Destroy();
  EXPECT_EQ(platform::DebugTake(),
            "BBMgr_Block0OnlyType: dtor\nBBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
}

TEST(Block0Only, LastBlockIsSkipTranslatedWhenTheHostSelectsIt) {
  // The last block keeps the host's selection and goes through the skip translation, which
  // past a bad block leaves the device.
  {
    SchemeDriver drv(0xD1, skip1::Small(1024, 1, 20));
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    drv.Program();
    EXPECT_EQ(drv.Phys(1023), (std::array<u32, 4>{1023, 1023, 1023, 1023}));
    EXPECT_EQ(drv.LogicalAt(2, 1023), 1023u);
  }
  {
    SchemeDriver drv(0xD1, skip1::Small(1024, 1, 20));
    // Bad block 700 shifts the later logical blocks by one on DUT 2, so 1023 would become 1024 on
    // a device whose last block is 1023. The error comes from the skip manager underneath.
    drv.SetBadBlocks(2, {700});
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    const HostError e = Raised([&] { drv.Program(); });
    EXPECT_EQ(e.Code(), 40u);
    EXPECT_EQ(e.File(), "BBMgr_Skip");
    // The read range is the program range: a read job meets the same end.
    const HostError r = Raised([&] { drv.Read(2); });
    EXPECT_EQ(r.Code(), 40u);
  }
}

TEST(Block0Only, BadBlock0FailsTheSocket) {
  SchemeDriver drv(0xD1, skip1::Small(64));
  drv.SetBadBlocks(2, {0});
  drv.SetUp();
  // The power-up returns false just as in a good run; the failure shows in the log and in the
  // report, whose mask 0x4 is DUT 2.
  EXPECT_FALSE(drv.PowerUp());
  const auto& log = drv.host().EventLog();
  EXPECT_NE(std::find(log.begin(), log.end(), "Block 0 is bad on Skt2"), log.end());
  ASSERT_EQ(drv.host().FailReports().size(), 1u);
  EXPECT_EQ(drv.host().FailReports()[0].dut_mask, 0x4);
}

// ---------------------------------------------------------------- 0x111

TEST(IgnoreBadBlocks, BadBlockPagesAreLeftOutOnlyWhereBad) {
  SchemeDriver drv(0x111, skip1::Small(64, 4));
  drv.SetBadBlocks(1, {7});  // socket 3
  // DUT 3 appears as Skt 1 in the trace. Its bad block 0 is programmed all the same, so two blocks
  // are dropped, not three.
  drv.SetBadBlocks(3, {0, 12});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  EXPECT_TRUE(drv.host().FailReports().empty());
  EXPECT_EQ(drv.mgr()->NumBlocksProgGet(), 64u);
  platform::DebugTake();
  drv.Program();
  const std::string trace = platform::DebugTake();
  // One line per dropped block, not per page: the blocks have 4 pages each.
  EXPECT_EQ(skip1::Count(trace, "Drop Block"), 2);
  EXPECT_EQ(skip1::Count(trace, "   Drop Block 7, Skt 3\n"), 1);
  EXPECT_EQ(skip1::Count(trace, "   Drop Block 12, Skt 1\n"), 1);
  for (u32 p = 0; p < 4; ++p) {
    // 0xF without bit 1 is 0xD, and without bit 3 is 0x7: a block is left out on its bad DUT
    // alone.
    EXPECT_EQ(skip1::ProgrammedOn(drv, 7, p), 0xD) << p;
    EXPECT_EQ(skip1::ProgrammedOn(drv, 12, p), 0x7) << p;
    EXPECT_EQ(skip1::ProgrammedOn(drv, 0, p), 0xF) << p;  // block 0 always
  }
  for (u32 b = 0; b < 64; ++b) EXPECT_EQ(drv.Phys(b), (std::array<u32, 4>{b, b, b, b}));
  EXPECT_EQ(drv.LogicalAt(0, 7), 7u);
  EXPECT_TRUE(drv.Problems().empty());
  platform::DebugTake();
  drv.Destroy();
  EXPECT_EQ(platform::DebugTake(), "BBMgr_None: dtor\nBadBlockMgr: dtor\n");
}

TEST(IgnoreBadBlocks, ReadKeepsABadBlockInItsOwnPlace) {
  SchemeDriver drv(0x111, skip1::Small(64, 2));
  drv.SetBadBlocks(1, {7});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  drv.Program();
  const std::vector<u8> image = drv.Read(1);
  const u32 page = drv.geometry().PageBytes();
  const std::vector<u8> dev7 = drv.DevicePage(1, 7, 0);  // the bad block as the device reads it
  // Block 7 starts 7 x 2 pages into the image. The bad block takes up its own space there, so
  // block 8 still follows at 8 x 2 pages and nothing shifts.
  const std::vector<u8> at7(image.begin() + 7 * 2 * page, image.begin() + 7 * 2 * page + page);
  EXPECT_EQ(at7, dev7);
  EXPECT_NE(at7, drv.ImagePage(0, 0));  // not block 0's data
  const std::vector<u8> at8(image.begin() + 8 * 2 * page, image.begin() + 8 * 2 * page + page);
  EXPECT_EQ(at8, drv.ImagePage(8, 0));
}

TEST(IgnoreBadBlocks, ImageLargerThanTheDeviceReadsNothingBeyondIt) {
  schemetest::Geometry g = skip1::Small(64, 2);
  g.img_blocks = 70;
  SchemeDriver drv(0x111, g);
  drv.SetBadBlocks(0, {5});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  // Programming stops at the end of the device, while the read range follows the image's 70
  // blocks.
  EXPECT_EQ(drv.mgr()->NumBlocksProgGet(), 64u);
  EXPECT_EQ(drv.mgr()->NumBlocksReadGet(), 70u);
  drv.Program();
  u32 phys[4];
  drv.mgr()->BlockNumTranslate(69, phys);
  // Block 69 maps to a number the device does not have, yet the image read below keeps room for
  // all 70 blocks.
  EXPECT_GE(phys[0], 64u);  // no block on the device
  const std::vector<u8> image = drv.Read(0);
  EXPECT_EQ(image.size(), 70u * 2 * g.PageBytes());
}

TEST(IgnoreBadBlocks, MarkerOffsetAndHostMemory) {
  {
    schemetest::Geometry g = skip1::Small(64);
    // With 2048-word pages setting 1 is accepted and moves the mark to 48; with the 64-word pages
    // below the same setting is refused.
    g.main_words = 2048;
    SchemeDriver drv(0x111, g);
    drv.host().SetValue("Bad Block Marker Offset", 1);
    drv.SetUp();
    EXPECT_EQ(drv.MarkOffset(), 48u);
  }
  {
    SchemeDriver drv(0x111, skip1::Small(64));
    drv.host().SetValue("Bad Block Marker Offset", 1);
    const HostError e = Raised([&] { drv.SetUp(); });
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.Text(), "Invalid setting for \"BB Marker Offset\"");
    EXPECT_EQ(e.File(), "BBMgr_None_IgnoreBB");
  }
  {
    SchemeDriver drv(0x111, skip1::Small(64));
    // Failing at the third request leaves two maps already taken when the error is raised.
    drv.host().FailMemAllocCall(3);  // the third of the four maps
    const HostError e = Raised([&] { drv.SetUp(); });
    EXPECT_EQ(e.Code(), 545u);
    EXPECT_EQ(e.Text(), "Cannot allocate the bad block map");
    EXPECT_EQ(e.File(), "BBMgr_None_IgnoreBB");
    // The maps taken before go back with the manager (the driver checks host memory).
  }
}

}  // namespace
