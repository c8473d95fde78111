// The manager's base: defaults, set-up, required parameters, bad-block lists, checks and messages.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "host/LM_Phapi.h"
#include "platform/debug.h"
#include "sim/Programmer.h"
#include "support/SchemeDriver.h"
#include "tests/bbm/TestSchemes.h"

namespace {

// Checks the base manager through LinearScheme, built either on the Manager fixture's simulated
// host or inside a SchemeDriver that plays a whole power-up. Results are read from the manager's
// fields, the event log, the fail reports and the raised errors. List tests call Initialize, then
// NewDevicesNotify, then ReportBadBlock, because the lists do not exist before the first. Raised
// turns an expected HostError into a value to inspect; when nothing is raised it records a test
// failure and returns an empty error, so the caller's comparisons still run.
HostError Raised(const std::function<void()>& f) {
  try {
    f();
  } catch (const HostError& e) {
    return e;
  }
  ADD_FAILURE() << "no error report";
  return HostError(0, 0, "", "", false);
}

// A manager on a host of its own; dut_mask = DUTs with a device.
class Manager : public ::testing::Test {
 protected:
  // The host is registered before a test body can construct a manager, and trace text left from
  // earlier is dropped so that exact comparisons start empty.
  explicit Manager(u8 dut_mask = 0xF) : prog_(Config(dut_mask)) {
    LM_Phapi::LMRegisterAPI(&prog_.host());
    platform::DebugTake();
  }
  // A destructor body runs before the members are destroyed, so prog_ and its host still exist
  // during ModuleExit.
  ~Manager() override { LM_Phapi::ModuleExit(); }
  static sim::ProgrammerConfig Config(u8 mask) {
    sim::ProgrammerConfig c;
    c.dut_mask = mask;
    return c;
  }
  sim::Host& host() { return prog_.host(); }
  // Event-log lines posted since the last call.
  std::vector<std::string> Log() {
    // seen_ is an index into the host's log, so a test on this fixture must not clear that log:
    // the start of the range would then lie past its end.
    std::vector<std::string> out(host().EventLog().begin() + static_cast<long>(seen_),
                                 host().EventLog().end());
    seen_ = host().EventLog().size();
    return out;
  }
  static std::string Join(const std::vector<std::string>& lines) {
    std::string s;
    for (auto& l : lines) s += l;
    return s;
  }

  sim::Programmer prog_;
  size_t seen_ = 0;
};

class ManagerThreeDuts : public Manager {
 protected:
  ManagerThreeDuts() : Manager(0x7) {}  // socket 1 (DUT 3) empty
};

// Builds the listing format of the posted lines, a space before and a comma after each number: 17
// and 200 give " 17, 200,".
std::string BlockList(const std::vector<u32>& blocks) {
  std::string s;
  for (u32 b : blocks) {
    s += ' ';
    s += std::to_string(b);
    s += ',';
  }
  return s;
}

}  // namespace

// ---------------------------------------------------------------- the defaults

TEST_F(Manager, BaseRecordAndDefaults) {
  schemetest::Geometry g;
  // With 16-bit words the counts in words and in bytes differ: 1024 + 32 = 1056 words, which are
  // 2048 + 64 = 2112 bytes.
  g.data_width = 16;
  g.main_words = 1024;
  g.spare_words = 32;
  LinearScheme m(g, &host(), 7);
  EXPECT_EQ(m.m_main_size, 1024u);
  EXPECT_EQ(m.m_total_size, 1056u);
  EXPECT_EQ(m.m_mainarea_sz_bytes, 2048u);
  EXPECT_EQ(m.m_spare_sz_bytes, 64u);
  EXPECT_EQ(m.m_page_total_bytes, 2112u);
  EXPECT_EQ(m.m_page_sz_bytes, 2112u);
  EXPECT_EQ(m.m_dev_word_size, 2u);
  EXPECT_EQ(m.m_dev_word_bits, 16u);
  EXPECT_FALSE(m.m_is_initialized);
  EXPECT_EQ(m.m_bad_blk_table[0], nullptr);
  EXPECT_EQ(m.GetBadBlockMarkOffset(), 7u);

  // Main words only until Initialize, then main and spare.
  EXPECT_EQ(m.NumWordsProgPerPageGet(0, 0), 1024u);
  m.Initialize();
  EXPECT_EQ(m.NumWordsProgPerPageGet(3, 1), 1056u);
  EXPECT_EQ(m.NumWordsReadPerPageGet(3, 1), 1056u);

  int count[4] = {};
  u32* list[4] = {};
  u8 page[4] = {};
  int pages = 0;
  // Four distinct values, so that the check of phys[0] at the end shows that the default
  // GetPreProgBlock leaves the array as it was.
  u32 phys[4] = {1, 2, 3, 4};
  EXPECT_EQ(m.GetBlocksToMarkBad(count, list, page, &pages), 2);
  EXPECT_EQ(m.FillBadBlocksWithZeros(), 0);
  EXPECT_EQ(m.EraseBadBlockBeforeFillWithZeros(), 0);
  EXPECT_FALSE(m.HasSpecialBBmark());
  EXPECT_EQ(m.GetSpecialBBmark(), nullptr);
  EXPECT_EQ(m.GetNumBlocksPreProg(), 0);
  EXPECT_EQ(m.GetPreProgBlock(0, phys), 0xFFFFFFFFu);
  EXPECT_FALSE(m.BBMDisturbBlankCheck());
  EXPECT_EQ(m.BB_QueryStyle(), BBMARK_DEFAULT);
  EXPECT_EQ(m.BB_InitialHandleBBMark(), 1);
  // A start value other than 0 shows that the default page query does not write the page number.
  int pg = 5;
  EXPECT_EQ(m.BB_MarkQueryPage(0, 0, pg, nullptr, nullptr), 0);
  EXPECT_EQ(pg, 5);
  EXPECT_EQ(m.BB_MarkAnalyzePageResult(0, 0, nullptr), 0xFF00);
  EXPECT_EQ(m.BB_MarkGetNumPages(0), 0);
  int blk = 9;
  EXPECT_EQ(m.BB_TableQueryPage(0, blk, pg), 0);
  EXPECT_EQ(blk, 9);
  EXPECT_FALSE(m.BB_TableAnalyzeResult(0, nullptr));
  EXPECT_EQ(m.BB_TableGetNumPages(), 0);
  EXPECT_FALSE(m.BB_GetBadBlockInfo(nullptr));
  EXPECT_EQ(m.GetPIValue(nullptr, 0), 0);
  EXPECT_EQ(m.QueryExpOnChipECCState(0), 0);
  EXPECT_FALSE(m.NeedBBMStyleErase());
  EXPECT_EQ(m.ErrorBitsAllowedPerPage(0), 0xFFFFFFFFu);
  EXPECT_EQ(m.ErrorBitsAllowedPerSector(0), 0xFFFFFFFFu);
  EXPECT_EQ(m.TotallyErrorBitsAllowedInBlock(0), 0xFFFFFFFFu);
  EXPECT_EQ(m.ReportBackBadBlock(nullptr), 0);
  EXPECT_EQ(phys[0], 1u);
}

TEST(ManagerDriver, PureOperationsOnlyProgramTheImageLinearly) {
  schemetest::Geometry g;
  g.dev_blocks = 16;
  g.img_blocks = 12;
  schemetest::SchemeDriver drv(schemetest::Direct{&LinearScheme::Construct}, g);
  // This scheme does not skip, so block 3 of DUT 1 is programmed like the others and each DUT ends
  // with 12 full blocks.
  drv.SetBadBlocks(1, {3});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  drv.Program();
  EXPECT_TRUE(drv.Problems().empty());
  for (u32 d = 0; d < 4; ++d) {
    EXPECT_EQ(drv.Pages(d).size(), 12u * g.pages_per_block);
    for (u32 b = 0; b < 12; ++b)
      for (u32 p = 0; p < g.pages_per_block; ++p) {
        const std::vector<u8>* page = drv.Page(d, b, p);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(*page, drv.ImagePage(b, p));  // main and spare
      }
  }
}

// Each manager's own operations override through the virtual table.
TEST_F(Manager, ErrorBitsPerSectorAsksThePageLimitVirtually) {
  struct Limited : LinearScheme {
    using LinearScheme::LinearScheme;
    u32 ErrorBitsAllowedPerPage(int block) override { return 10u + static_cast<u32>(block); }
    u32 NumWordsProgPerPageGet(u32, u32 page) override { return 100 + page; }
  };
  Limited m(schemetest::Geometry{}, &host());
  // The sector limit for block 5 is 10 + 5 = 15, taken from the overridden page limit; without the
  // override it would be 0xFFFFFFFF. In the same way the read size for page 3 is the overridden
  // program size, 100 + 3.
  EXPECT_EQ(m.ErrorBitsAllowedPerSector(5), 15u);
  EXPECT_EQ(m.NumWordsReadPerPageGet(0, 3), 103u);
}

// ---------------------------------------------------------------- set-up

TEST_F(Manager, SpareAreaSettingIsPosted) {
  const std::vector<std::pair<u32, std::string>> cases = {
      {0, "unused"}, {1, "enabled"}, {2, "ecc"}, {3, "ecc linux"},
      {4, "update ecc field"}, {5, "ecc imx31"}, {6, "unkonw option"}};
  for (auto& [value, word] : cases) {
    host().SetValue("Spare area", value);
    LinearScheme m(schemetest::Geometry{}, &host());
    // Drops what was posted up to here, so that the comparison below sees the output of Initialize
    // alone.
    Log();
    platform::DebugTake();
    m.Initialize();
    EXPECT_EQ(Log(), std::vector<std::string>{"Spare Area settings = " + word});
    EXPECT_EQ(platform::DebugTake(),
              "Please note spare area will normally programmed even set as DISABLED unless BBM "
              "has other handling\nBadBlockMgr: _BB_DEBUG defined, parameterchecks are enabled\n");
  }
  // With the parameter absent nothing is posted and the setting falls back to 1, the same value
  // that is posted as "enabled" when it is given.
  host().ClearParameter("Spare area");
  LinearScheme m(schemetest::Geometry{}, &host());
  m.Initialize();
  EXPECT_TRUE(Log().empty());
  EXPECT_EQ(m.m_spare_area_enable, 1u);
  EXPECT_EQ(LM_Phapi::m_BBMgr_p, &m);
}

TEST_F(Manager, RequiredGoodAreaMustLieInTheDevice) {
  schemetest::Geometry g;
  g.dev_blocks = 1024;
  struct Case {
    u32 start, size;
    bool fails;
  };
  // The area may end exactly at the device's end: 1000 + 24 = 1024 passes and 1000 + 25 fails.
  // 0xFFFFFFFF + 2 would wrap to 1 in 32 bits and look small, yet it must fail too.
  for (const Case& c : {Case{1000, 25, true}, Case{1000, 24, false}, Case{0xFFFFFFFF, 2, true},
                        Case{10, 5, false}}) {
    host().SetValue("Required good block area: Start block", c.start);
    host().SetValue("Required good block area: Number of blocks", c.size);
    LinearScheme m(g, &host());
    if (c.fails) {
      const HostError e = Raised([&] { m.Initialize(); });
      EXPECT_EQ(e.Code(), 553u);
      EXPECT_EQ(e.Text(), "NeededGoodBlock area exceeds device size.");
      EXPECT_EQ(e.File(), "BadBlockMgr");
    } else {
      m.Initialize();
      EXPECT_EQ(m.m_needed_good_blk_start, c.start);
      EXPECT_EQ(m.m_needed_good_blk_size, c.size);
    }
  }
}

TEST_F(Manager, ListsNeedInitialize) {
  LinearScheme m(schemetest::Geometry{}, &host());
  for (auto f : {std::function<void()>([&] { m.ReportBadBlock(1, 5); }),
                 std::function<void()>([&] { m.NewDevicesNotify(); })}) {
    const HostError e = Raised(f);
    EXPECT_EQ(e.Code(), 32u);
    EXPECT_EQ(e.Text(), "not intialized");
  }
}

TEST_F(Manager, RequiredParameterNamesTheCaller) {
  LinearScheme m(schemetest::Geometry{}, &host());
  u32 v = 0;
  host().SetValue("Present", 42);
  // A parameter that exists is stored through the pointer and gives a nonzero result; one that is
  // missing does not return at all but raises an error.
  EXPECT_NE(m.SFValueGetPrivate("Present", &v, 10, "BBMgr_Caller"), 0);
  EXPECT_EQ(v, 42u);
  const HostError e = Raised([&] { m.SFValueGetPrivate("QMP Partition 1 Start", &v, 321, "BBMgr_Caller"); });
  EXPECT_EQ(e.Code(), 553u);
  EXPECT_EQ(e.Text(), "Missing parameter: QMP Partition 1 Start");
  // The line and name are the ones passed in, so the report points at the scheme that asked and
  // not at the helper.
  EXPECT_EQ(e.Line(), 321);
  EXPECT_EQ(e.File(), "BBMgr_Caller");
}

// ---------------------------------------------------------------- lists and the event log

TEST_F(Manager, ListsHoldOneEntryMoreThanAllowedAndCountEveryReport) {
  schemetest::Geometry g;
  g.dev_blocks = 1024;
  g.blk_bad_max = 20;
  LinearScheme m(g, &host());
  m.Initialize();
  m.NewDevicesNotify();
  // Mask 0x3 reports each block on DUTs 0 and 1. With 20 allowed, 21 are stored, so that one too
  // many can still be seen, while the found count goes on to 25.
  for (u32 b = 1; b <= 25; ++b) m.ReportBadBlock(0x3, b * 10);
  EXPECT_EQ(m.m_bad_blk_cnt[0], 21u);
  EXPECT_EQ(m.m_bad_blk_found[0], 25u);
  EXPECT_EQ(m.m_bad_blk_cnt[1], 21u);
  EXPECT_EQ(m.m_bad_blk_cnt[2], 0u);
  u32* table = nullptr;
  EXPECT_EQ(m.GetBadBlockTable(1, &table), 21u);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table[0], 10u);
  // The last stored entry is the 21st report, 21 * 10; later blocks are counted but not listed.
  EXPECT_EQ(table[20], 210u);
  // An empty list still sets the pointer, to a table whose first entry reads 0, and not to null.
  EXPECT_EQ(m.GetBadBlockTable(2, &table), 0u);
  EXPECT_EQ(table[0], 0u);

  // A new set of devices starts from nothing: both counts and the old first entry must be cleared,
  // or blocks of the previous devices would remain.
  m.NewDevicesNotify();
  EXPECT_EQ(m.m_bad_blk_cnt[0], 0u);
  EXPECT_EQ(m.m_bad_blk_found[0], 0u);
  EXPECT_EQ(m.m_bad_blk_table[0][0].dwBadBlk, 0u);

  EXPECT_EQ(Raised([&] { m.GetBadBlockTable(0, nullptr); }).Text(),
            "assert failed: pBBTable != NULL");
  EXPECT_EQ(Raised([&] { m.GetBadBlockTable(4, &table); }).Text(),
            "assert failed: nDUT < MAX_SOCKET_NUM");
}

TEST_F(Manager, ListsStayInsideTheirRoomWithAHugeMaximum) {
  schemetest::Geometry g;
  g.dev_blocks = 8;
  // Adding one to this maximum in 32 bits gives 0, so the list size has to come from the device
  // instead: 8 blocks and one extra entry make 9, while all 10 reports are counted as found.
  g.blk_bad_max = 0xFFFFFFFF;
  LinearScheme m(g, &host());
  m.Initialize();
  m.NewDevicesNotify();
  for (u32 b = 0; b < 8; ++b) m.ReportBadBlock(0x1, b);
  m.ReportBadBlock(0x1, 3);  // a repeated report still fits the extra entry
  m.ReportBadBlock(0x1, 4);  // and nothing is written beyond the list
  EXPECT_EQ(m.m_bad_blk_cnt[0], 9u);
  EXPECT_EQ(m.m_bad_blk_found[0], 10u);
}

TEST_F(ManagerThreeDuts, PostedListsPerSocket) {
  schemetest::Geometry g;
  g.dev_blocks = 1024;
  g.blk_bad_max = 20;
  LinearScheme m(g, &host());
  m.Initialize();
  m.NewDevicesNotify();
  std::vector<u32> dut0;
  for (u32 i = 1; i <= 25; ++i) dut0.push_back(i * 3);
  for (u32 b : dut0) m.ReportBadBlock(0x1, b);
  for (u32 b : {17u, 200u, 513u}) m.ReportBadBlock(0x2, b);
  m.ReportBadBlock(0x8, 600);  // DUT 3 has no device
  Log();
  m.PostBadBlockInfo();
  const std::vector<u32> listed(dut0.begin(), dut0.begin() + 21);
  // Sockets are numbered against the DUTs: DUT 0 is Skt4 and DUT 3 is Skt1. A socket without a
  // device is shown as disabled, but a block reported for it is still printed.
  const std::string expected = "Skt4 bad blocks= <25> found(only 21 listed)" + BlockList(listed) +
                               "Skt3 bad blocks= < 3> 17, 200, 513," +
                               "Skt2 bad blocks= < 0>" + "Skt1 bad blocks= <disabled>  600,";
  const std::vector<std::string> lines = Log();
  // The pieces are joined before comparing, so the test fixes the text and not the places where it
  // is cut.
  EXPECT_EQ(Join(lines), expected);
  // Four sockets give at least four lines, and the 21 numbers of Skt4 with their heading do not
  // fit into one line of 85 characters.
  EXPECT_GE(lines.size(), 5u);
  for (auto& l : lines) EXPECT_LE(l.size(), 85u) << l;
  EXPECT_EQ(m.m_post_info_cnt, 1u);
}

TEST_F(Manager, ShortListsArePostedAsOneLineEach) {
  LinearScheme m(schemetest::Geometry{}, &host());  // at most 4 bad: capacity 92 .. 60
  m.Initialize();
  m.NewDevicesNotify();
  m.ReportBadBlock(0x1, 5);
  Log();
  m.PostBadBlockInfo();
  EXPECT_EQ(Log(), (std::vector<std::string>{"Skt4 bad blocks= < 1> 5,", "Skt3 bad blocks= < 0>",
                                             "Skt2 bad blocks= < 0>", "Skt1 bad blocks= < 0>"}));
}

TEST_F(Manager, ListingTooLongForItsBufferIsAnAssertion) {
  schemetest::Geometry g;
  g.blk_bad_max = 5;
  LinearScheme m(g, &host());
  m.Initialize();
  m.NewDevicesNotify();
  // Ten-digit block numbers take more than the 8 characters each one is given.
  for (u32 i = 1; i <= 7; ++i) m.ReportBadBlock(0x1, 1000000000u + i);
  const HostError e = Raised([&] { m.PostBadBlockInfo(); });
  EXPECT_EQ(e.Code(), 32u);
  EXPECT_EQ(e.Text(), "assert failed: strlen(msg)+6 < buf_len");
}

TEST_F(Manager, LongMessagesAreCutAfterCommas) {
  LinearScheme m(schemetest::Geometry{}, &host());
  std::string text;
  std::vector<std::string> numbers;
  for (u32 b = 1000; text.size() < 300; b += 37) {
    numbers.push_back(std::to_string(b));
    text += " " + numbers.back() + ",";
  }
  Log();
  // The size passed in includes the terminator, hence the + 1.
  m.MgrLogMsg(text.data(), static_cast<int>(text.size() + 1));
  const std::vector<std::string> lines = Log();
  // The text has at least 300 characters and three lines hold at most 255, so there must be a
  // fourth.
  EXPECT_GE(lines.size(), 4u);
  EXPECT_EQ(Join(lines), text);
  for (auto& l : lines) {
    EXPECT_LE(l.size(), 85u);
    EXPECT_EQ(l.back(), ',');  // every cut falls after a comma: no number is split
  }

  // No comma: cut at 85. A comma in the first position of a piece does not count.
  std::string plain(200, 'x');
  // The size may be larger than the text: counting stops at the terminator after 200 characters,
  // which gives 85 + 85 + 30.
  m.MgrLogMsg(plain.data(), 300);
  EXPECT_EQ(Log(), (std::vector<std::string>{std::string(85, 'x'), std::string(85, 'x'),
                                             std::string(30, 'x')}));
  std::string lead = std::string(",") + std::string(99, 'y');
  // Cutting after the leading comma would post it alone on a line; instead the first piece is the
  // comma with 84 letters, and 15 letters remain.
  m.MgrLogMsg(lead.data(), 101);
  EXPECT_EQ(Log(), (std::vector<std::string>{std::string(",") + std::string(84, 'y'), std::string(15, 'y')}));

  // The length is counted up to the terminator within size.
  std::string shortText = "Skt4 bad blocks= < 1> 5,";
  m.MgrLogMsg(shortText.data(), 200);
  EXPECT_EQ(Log(), std::vector<std::string>{shortText});
}

// ---------------------------------------------------------------- the checks

TEST(ManagerChecks, SocketFailuresOfTheBaseChecks) {
  struct Case {
    const char* what;
    u32 max_bad;
    u32 good_start, good_size;
    std::vector<u32> bad;  // on DUT d
    u32 dut;
    std::string line;      // empty: the socket passes
  };
  // Starts at 7, so block 0 stays good and cannot be the reason for a failure in the cases about
  // the count.
  auto every7 = [](u32 n) {
    std::vector<u32> v;
    for (u32 b = 1; b <= n; ++b) v.push_back(b * 7);
    return v;
  };
  // The limit itself passes: 20 bad of 20 allowed is fine, 21 is not, and the line then names 22,
  // one more than were found. A required area of 5 blocks from 10 covers 10 to 14, so 14 fails and
  // 15 passes. With blocks 0 and 3 both bad and an area from 1, only the block 0 failure is
  // reported.
  const std::vector<Case> cases = {
      {"21 bad, 20 allowed", 20, 0, 0, every7(21), 0, "To many bad blocks on Skt4, need:22 blocks"},
      {"exactly the maximum", 20, 0, 0, every7(20), 0, ""},
      {"block 0 bad", 20, 0, 0, {0, 9}, 2, "Block 0 is bad on Skt2"},
      {"block 0 and required area", 20, 1, 5, {0, 3}, 1, "Block 0 is bad on Skt3"},
      {"last block of the required area", 20, 10, 5, {14}, 3,
       "Bad block in Required good block area on Skt1"},
      {"just after the required area", 20, 10, 5, {15}, 3, ""},
      {"no required area", 20, 0, 0, {1, 2, 3}, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    schemetest::Geometry g;
    g.dev_blocks = 1024;
    g.img_blocks = 16;
    g.blk_bad_max = c.max_bad;
    schemetest::SchemeDriver drv(0x1, g);
    if (c.good_size != 0) {
      drv.host().SetValue("Required good block area: Start block", c.good_start);
      drv.host().SetValue("Required good block area: Number of blocks", c.good_size);
    }
    drv.SetBadBlocks(c.dut, c.bad);
    drv.SetUp();
    // Clears the set-up output, so that the last line in the log comes from the power-up.
    drv.host().ClearEventLog();
    EXPECT_FALSE(drv.PowerUp());  // the host goes on with the other sockets
    const auto& log = drv.host().EventLog();
    const auto& fails = drv.host().FailReports();
    if (c.line.empty()) {
      EXPECT_TRUE(fails.empty());
      EXPECT_EQ(drv.Active(), 0xF);
      continue;
    }
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), c.line);
    ASSERT_EQ(fails.size(), 1u);
    EXPECT_EQ(fails[0].op, AlgorithmTypes::READ);
    EXPECT_EQ(fails[0].dut_mask, 1u << c.dut);
    EXPECT_EQ(fails[0].address, 0u);
    EXPECT_EQ(fails[0].data, 1u);
    // Only the failing socket is switched off: a failure on DUT 2 leaves 0xF without bit 2, which
    // is 0xB.
    EXPECT_EQ(drv.Active(), 0xF & ~(1u << c.dut));
  }
}

TEST(ManagerChecks, TooManyPostsTheFullListThenClampsIt) {
  schemetest::Geometry g;
  g.dev_blocks = 1024;
  g.img_blocks = 16;
  g.blk_bad_max = 20;
  schemetest::SchemeDriver drv(0x1, g);
  std::vector<u32> bad;
  for (u32 b = 1; b <= 21; ++b) bad.push_back(b * 11);
  drv.SetBadBlocks(0, bad);
  drv.SetUp();
  drv.host().ClearEventLog();
  drv.PowerUp();
  std::string all;
  for (auto& l : drv.host().EventLog()) all += l;
  // A search from the end limited to position 0 succeeds only if the log begins with this text, so
  // all 21 blocks are posted ahead of the failure line.
  EXPECT_EQ(all.rfind("Skt4 bad blocks= <21>" + BlockList(bad) + "Skt3 bad blocks= < 0>", 0), 0u);
  EXPECT_EQ(drv.host().EventLog().back(), "To many bad blocks on Skt4, need:22 blocks");
  // The count is cut from 21 to the allowed 20 only after the posting; in the other order the
  // listing would lose its last block.
  EXPECT_EQ(drv.mgr()->m_bad_blk_cnt[0], 20u);
}

TEST_F(ManagerThreeDuts, ChecksCoverDutsWithoutADeviceAndStopOnTheHostsWord) {
  LinearScheme m(schemetest::Geometry{}, &host());
  m.Initialize();
  m.NewDevicesNotify();
  m.ReportBadBlock(0x8, 0);  // DUT 3 is not active
  // Answer 0 tells the manager to stop, which BadBlocksReadNotify passes on as true; with answer
  // 1, set further down, the same bad block gives false.
  host().SetFailReportAnswer(0);
  Log();
  EXPECT_TRUE(m.BadBlocksReadNotify());
  EXPECT_EQ(Log(), std::vector<std::string>{"Block 0 is bad on Skt1"});
  ASSERT_EQ(host().FailReports().size(), 1u);
  EXPECT_EQ(host().FailReports()[0].dut_mask, 0x8);

  host().SetFailReportAnswer(1);
  EXPECT_FALSE(m.BadBlocksReadNotify());
}

// ---------------------------------------------------------------- image size

TEST_F(Manager, UserDataSizeCheck) {
  struct Case {
    u32 image;
    u32 max;
    u32 whole, die_avail_start, die_avail_end, die_data_start, die_data_end;
    std::string text;  // empty: passes
  };
  // With a whole size of 0 the image is compared directly with the maximum. Otherwise the image is
  // held against the whole size, then the die's data against the die's room: 100 to 1100 is 1000
  // bytes, so data from 0 to 1200 is too long. Data of 1000 bytes fits the die but still fails a
  // scheme maximum of 900.
  const std::vector<Case> cases = {
      {1000, 1000, 0, 0, 0, 0, 0, ""},
      {1001, 1000, 0, 0, 0, 0, 0,
       "User data image size exceeds maximum available size (1001 bytes provided, 1000 bytes max)"},
      {5000, 4000, 4999, 0, 0, 0, 0,
       "Whole user data image size exceeds whole maximum available size on the devic (5000 bytes "
       "provided, 4999 bytes max)"},
      {3000, 4000, 8000, 100, 1100, 0, 1200,
       "User data image size for the Die exceeds maximum available size on the Die (1200 bytes "
       "provided, 1000 bytes max)"},
      {3000, 900, 8000, 100, 1100, 0, 1000,
       "User data image size exceeds maximum available size on the Die for the requirement of the "
       "BadBlockScheme (1000 bytes provided, 900 bytes max)"},
      {3000, 1000, 8000, 100, 1100, 0, 1000, ""},
  };
  for (const Case& c : cases) {
    schemetest::Geometry g;
    g.whole_avail_size = c.whole;
    g.die_avail_start = c.die_avail_start;
    g.die_avail_end = c.die_avail_end;
    g.die_data_start = c.die_data_start;
    g.die_data_end = c.die_data_end;
    host().SetImage(std::vector<u8>(c.image, 0xFF));
    LinearScheme m(g, &host());
    if (c.text.empty()) {
      // A check that passes returns the size of the whole image, so the last case gives 3000 and
      // not the 1000 bytes of the die.
      EXPECT_EQ(m.UserDataSizeCheck(c.max), c.image);
      continue;
    }
    const HostError e = Raised([&] { m.UserDataSizeCheck(c.max); });
    EXPECT_EQ(e.Code(), 41u);
    EXPECT_EQ(e.Text(), c.text);
  }
}

// ---------------------------------------------------------------- destruction

TEST_F(Manager, DeleteObjTracesAndReturnsThePoolBlock) {
  schemetest::Geometry g;
  BadBlockMgr::BB_SCHEME_PARAMS p = g.Params(&host());
  BadBlockMgr* m = LinearScheme::Construct(&p);
  m->Initialize();
  EXPECT_EQ(LM_Phapi::AlignedBufCount(), 1);
  // Drops the trace of Initialize, so that the destructor's line is the only text left to compare.
  platform::DebugTake();
  // DeleteObj both runs the destructor and gives the block back: the count of aligned buffers, 1
  // since Construct, returns to 0.
  m->DeleteObj();
  EXPECT_EQ(platform::DebugTake(), "BadBlockMgr: dtor\n");
  EXPECT_EQ(LM_Phapi::AlignedBufCount(), 0);
}
