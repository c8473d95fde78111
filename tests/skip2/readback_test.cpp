// "BBM_ReadBack" (0x8C): the read window, its placement in the image, bad blocks left out or
// read, the job's own mark table, and the event-log summary.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/debug.h"
#include "skip2/Skip2Util.h"
#include "support/SchemeDriver.h"

namespace {

using schemetest::Geometry;
using schemetest::SchemeDriver;

constexpr u32 kReadBack = 0x8C;
constexpr u32 kLeftOut = 0xFFFFFFFFu;  // the read buffer's page stayed as it was (0x00)
constexpr u32 kBlank = 0xFFFFFFFEu;    // an unprogrammed device page was read (0xFF)

bool Logged(SchemeDriver& drv, const std::string& line) {
  const auto& log = drv.host().EventLog();
  return std::find(log.begin(), log.end(), line) != log.end();
}

// What page 0 of image block k of a read buffer holds: the logical block of the pattern the
// device block carried, kBlank or kLeftOut.
u32 ReadTag(const std::vector<u8>& buf, const Geometry& g, u32 k) {
  const u8* p = buf.data() + static_cast<u64>(k) * g.BlockBytes();
  if (p[6] == 0xA5 && p[7] == 0x5A)
    return u32{p[0]} | u32{p[1]} << 8 | u32{p[2]} << 16 | u32{p[3]} << 24;
  if (p[0] == 0xFF && p[1] == 0xFF) return kBlank;
  if (p[0] == 0x00 && p[1] == 0x00) return kLeftOut;
  return 0xBAD;
}

struct WindowCase {
  const char* what;
  std::map<std::string, u32> params;
  std::vector<u32> bad1;  // DUT 1's bad device blocks
  u32 read_blocks;        // NumBlocksReadGet
  // image block -> the device block it holds (or kLeftOut / kBlank); blocks not named hold the
  // device block of the same number below read_blocks and are left out from there on
  std::map<u32, u32> expect;
  std::vector<std::string> log;  // event-log lines among the summary
};

// Programs the pattern 1:1 (every device block b carries logical b, bad blocks left out), then
// builds a new manager with the case's parameters and reads DUT 0 back.
void RunWindowCase(const WindowCase& c) {
  SCOPED_TRACE(c.what);
  SchemeDriver drv(kReadBack);
  drv.SetBadBlocks(1, c.bad1);
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  drv.Program();
  ASSERT_TRUE(drv.Problems().empty());
  drv.Destroy();

  for (const auto& [name, value] : c.params) drv.host().SetValue(name, value);
  drv.host().ClearEventLog();
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  EXPECT_EQ(drv.mgr()->NumBlocksReadGet(), c.read_blocks);
  EXPECT_EQ(drv.mgr()->NumBlocksProgGet(), c.read_blocks);
  const std::vector<u8> buf = drv.Read(0);
  const Geometry& g = drv.geometry();
  for (u32 k = 0; k < g.img_blocks; ++k) {
    auto it = c.expect.find(k);
    const u32 want = it != c.expect.end() ? it->second : (k < c.read_blocks ? k : kLeftOut);
    EXPECT_EQ(ReadTag(buf, g, k), want) << "image block " << k;
  }
  for (const std::string& line : c.log) EXPECT_TRUE(Logged(drv, line)) << line;
  EXPECT_TRUE(drv.Problems().empty());
}

// Image blocks from..to hold device blocks from + shift ..
std::map<u32, u32> Range(u32 from, u32 to, u32 shift) {
  std::map<u32, u32> m;
  for (u32 k = from; k <= to; ++k) m[k] = k + shift;
  return m;
}

std::map<u32, u32> LeftOut(u32 from, u32 to) {
  std::map<u32, u32> m;
  for (u32 k = from; k <= to; ++k) m[k] = kLeftOut;
  return m;
}

std::map<u32, u32> Merge(std::map<u32, u32> a, const std::map<u32, u32>& b) {
  for (const auto& [k, v] : b) a[k] = v;
  return a;
}

const char kMove[] = "BBM RB: Move Read Blocks";
const char kFrom[] = "BBM RB: Read Chip Blocks From";
const char kTotal[] = "BBM RB: Total Read Blocks";
const char kReadBad[] = "BBM RB: Read Bad Blocks";

TEST(ReadBack, TheWindowAndWhereItLandsInTheImage) {
  const WindowCase cases[] = {
      {"no parameters: 1:1, a block bad on any DUT is left out",
       {},
       {7},
       64,
       {{7, kLeftOut}},
       {"Only blocks #0th ~ #63th of the chip will be read and other location of the image file "
        "is meaningless\n",
        "#0th ~ #63th blocks of the chip will located at the same location of the image file.\n"}},
      {"bad blocks read",
       {{kReadBad, 1}},
       {7},
       64,
       {{7, kBlank}},
       {"As enabled to read the bad block, Please pay attention to the below settings:\n"}},
      {"moved window 20..29 to image block 0",
       {{kMove, 1}, {kFrom, 20}, {kTotal, 10}},
       {25},
       10,
       Merge(Range(0, 9, 20), {{5, kLeftOut}}),
       {"Only blocks #20th ~ #29th of the chip will be read and other location of the image file "
        "is meaningless\n",
        "#20th ~ #29th blocks of the chip will located from 0th ~ #9th blocks of the image "
        "file.\n"}},
      {"not moved, from 20, no total: blocks below 20 left out",
       {{kFrom, 20}},
       {},
       64,
       LeftOut(0, 19),
       {"#20th ~ #83th blocks of the chip will located at the same location of the image file.\n"}},
      {"moved, from at the device's end: from 0",
       {{kMove, 1}, {kFrom, 64}},
       {},
       64,
       {},
       {"#0th ~ #63th blocks of the chip will located from 0th ~ #63th blocks of the image "
        "file.\n"}},
      {"moved, from 20, no total: the window ends at the device's last block",
       {{kMove, 1}, {kFrom, 20}},
       {},
       44,
       Range(0, 43, 20),
       {"#20th ~ #63th blocks of the chip will located from 0th ~ #43th blocks of the image "
        "file.\n"}},
      {"moved, a total past the device: up to the device's end",
       {{kMove, 1}, {kFrom, 20}, {kTotal, 50}},
       {},
       44,
       Range(0, 43, 20),
       {}},
      {"not moved, from 20, total 10",
       {{kFrom, 20}, {kTotal, 10}},
       {},
       64,
       Merge(LeftOut(0, 19), LeftOut(30, 63)),
       {"Only blocks #20th ~ #29th of the chip will be read and other location of the image file "
        "is meaningless\n"}},
      {"not moved, from 20, a total past the image: up to its end",
       {{kFrom, 20}, {kTotal, 50}},
       {},
       64,
       LeftOut(0, 19),
       {"Only blocks #20th ~ #63th of the chip will be read and other location of the image file "
        "is meaningless\n"}},
      {"not moved, a huge total does not wrap into an accepted one",
       {{kFrom, 20}, {kTotal, 0xFFFFFFF0u}},
       {},
       64,
       LeftOut(0, 19),
       {"Only blocks #20th ~ #63th of the chip will be read and other location of the image file "
        "is meaningless\n"}},
  };
  for (const WindowCase& c : cases) RunWindowCase(c);
}

TEST(ReadBack, ABadChipBlockTranslatesTo0OnlyWhereItIsBad) {
  SchemeDriver drv(kReadBack);
  drv.SetBadBlocks(1, {7});
  drv.SetBadBlocks(3, {0, 1, 2, 3, 4, 5, 8});  // too many and block 0: still no socket fails
  drv.SetUp();
  EXPECT_FALSE(drv.PowerUp());
  EXPECT_TRUE(drv.host().FailReports().empty());
  platform::DebugTake();
  EXPECT_EQ(skip2::Translate(drv.mgr(), 7), (std::array<u32, 4>{7, 0, 7, 7}));
  EXPECT_NE(platform::DebugTake().find("BlockNumTranslate Bad block at dut #1, block #7\n"),
            std::string::npos);
  EXPECT_EQ(skip2::Translate(drv.mgr(), 6), (std::array<u32, 4>{6, 6, 6, 6}));

  drv.host().SetValue(kReadBad, 1);
  drv.Destroy();
  drv.SetUp();
  drv.PowerUp();
  EXPECT_EQ(skip2::Translate(drv.mgr(), 7), (std::array<u32, 4>{7, 7, 7, 7}));
}

TEST(ReadBack, PagesOutsideTheWindowAreNullWithTheirTraces) {
  SchemeDriver drv(kReadBack);
  drv.host().SetValue(kMove, 1);
  drv.host().SetValue(kFrom, 20);
  drv.host().SetValue(kTotal, 10);
  drv.SetBadBlocks(2, {23});
  drv.SetUp();
  drv.PowerUp();
  std::vector<u8> buf(static_cast<size_t>(drv.geometry().BlockBytes() * 64));
  ImagePageInfo w = skip2::WholeWindow(buf);
  platform::DebugTake();
  u8* data = buf.data();
  drv.mgr()->PageDataGetRead(10, 0, data, w);
  EXPECT_EQ(data, nullptr);
  data = buf.data();
  drv.mgr()->PageDataGetRead(3, 0, data, w);
  EXPECT_EQ(data, nullptr);
  drv.mgr()->PageDataGetRead(2, 1, data, w);
  EXPECT_EQ(data, buf.data() + (2 * 8 + 1) * drv.geometry().PageBytes());
  const std::string trace = platform::DebugTake();
  EXPECT_NE(trace.find("PageDataGetRead Block #10 over range B\n"), std::string::npos);
  EXPECT_NE(trace.find("PageDataGetRead Bad block at dut #2, block #3\n"), std::string::npos);

  // PageDataGet hands the same pointer to every DUT.
  BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_DUT;
  u8* pages[4] = {};
  drv.mgr()->PageDataGet(2, 1, mode, pages, w);
  EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
  for (u8* p : pages) EXPECT_EQ(p, buf.data() + (2 * 8 + 1) * drv.geometry().PageBytes());

  // A page past the host's window.
  ImagePageInfo one = w;
  one.end_data_p = buf.data() + drv.geometry().BlockBytes() - 1;
  const auto err = skip2::ExpectError(drv, [&] { drv.mgr()->PageDataGetRead(1, 0, data, one); });
  EXPECT_EQ(err.code, 40u);
  EXPECT_FALSE(err.has_text);
}

TEST(ReadBack, InitializePostsItsWarningBannerFirst) {
  SchemeDriver drv(kReadBack);
  drv.SetUp();
  const auto& log = drv.host().EventLog();
  const auto at = std::find(log.begin(), log.end(), "BBMgr_ReadBack::Initialize()\n");
  ASSERT_NE(at, log.end());
  ASSERT_GE(log.end() - at, 7);
  EXPECT_EQ(at[1], "\n" + std::string(58, '!') + "\n");
  EXPECT_EQ(at[2], "This BBM can only be used for 'Load Master' or 'Read Job'\n");
  EXPECT_EQ(at[6], std::string(58, '!') + "\n\n");
  EXPECT_EQ(log.back(),
            "\nPlease Note that this BBM may automatically adjust some parameters if you settings "
            "had been over range!\n");
}

// ---------------------------------------------------------------- the job's mark

TEST(ReadBack, AMarkStyleBuildsATableAtTheMarkLocation) {
  SchemeDriver drv(kReadBack);  // 16 spare words
  drv.host().SetValue("BBM RB: BB Mark Style", 3);
  drv.host().SetValue("BBM RB: BB Mark Location", 5);
  drv.SetUp();
  EXPECT_TRUE(drv.mgr()->HasSpecialBBmark());
  const u16* table = drv.mgr()->GetSpecialBBmark();
  ASSERT_NE(table, nullptr);
  for (u32 i = 0; i <= 16; ++i) EXPECT_EQ(table[i], i < 5 ? 0 : i == 5 ? 3 : 15) << i;
  EXPECT_EQ(skip2::MarkedDuts(table, {5}), 0xF);
  EXPECT_EQ(skip2::MarkedDuts(table, {0, 1, 2, 3, 4, 6}), 0);
  EXPECT_TRUE(Logged(drv, "BB mark located at #5th of spare area, style is 0x3\n"));
}

TEST(ReadBack, MarkStyle0AsksNoLocationAndKeepsTheAlgorithmsMark) {
  SchemeDriver drv(kReadBack);
  drv.host().SetValue("BBM RB: BB Mark Style", 0);
  drv.SetUp();
  EXPECT_FALSE(drv.mgr()->HasSpecialBBmark());
  EXPECT_EQ(drv.mgr()->GetSpecialBBmark(), nullptr);
}

TEST(ReadBack, AMissingOrOutOfRangeMarkLocationOrNoMemoryEndsTheSetUp) {
  struct Case {
    bool location_set;
    u32 location;
    bool no_memory;
    u32 code;
    const char* text;
  };
  const Case cases[] = {
      {false, 0, false, 553, "'BBM RB: BB Mark Location' missed"},
      {true, 16, false, 553, "'BBM RB: BB Mark Location' has bad value"},
      {true, 15, true, 545, "Cannot allocate the special bad block mark table"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SchemeDriver drv(kReadBack);
    drv.host().SetValue("BBM RB: BB Mark Style", 4);
    if (c.location_set) drv.host().SetValue("BBM RB: BB Mark Location", c.location);
    if (c.no_memory) drv.host().SetMemLimit(1);
    const auto err = skip2::ExpectError(drv, [&] { drv.SetUp(); });
    EXPECT_EQ(err.code, c.code);
    EXPECT_EQ(err.text, c.text);
    EXPECT_EQ(err.file, "BBMgr_ReadBack");
  }
}

}  // namespace
