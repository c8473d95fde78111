// Job set-up: the parameters StdNand::Initialize reads, their defaults and checks, the manager's
// construction order and what the set-up takes from the host.
#include <gtest/gtest.h>

#include "tests/job/job_fixture.h"

namespace jobtest {
namespace {

class SetUpTest : public ::testing::Test {
 protected:
  // The scheme configuration and the call log are shared by the whole module, so they are cleared
  // before and after each test here. Without that, a setting such as style 7 would reach the
  // manager of the next test.
  void SetUp() override {
    Reset();
    platform::DebugTake();
  }
  void TearDown() override { Reset(); }
};

TEST_F(SetUpTest, DefaultsOfThisBuild) {
  Job job(Config(kVariants[0]));
  ASSERT_TRUE(job.ok());
  job.Initialize();
  StdNand* n = job.nand();
  ASSERT_NE(n->m_bb_mgr_p, nullptr);
  ASSERT_NE(n->m_pNandAPI, nullptr);
  EXPECT_TRUE(n->m_bInitDone);
  EXPECT_EQ(n->m_BBHandlingType, 1u);
  EXPECT_EQ(n->m_BlkBadMax, 20u);
  EXPECT_EQ(n->m_BadBlkmarkOffset, 0u);
  EXPECT_EQ(n->m_BBMarkCompMask, 0xFF00);
  EXPECT_EQ(n->m_usReadyBitMask, 0x40);
  EXPECT_EQ(n->m_VerifyLevel, 1);
  EXPECT_TRUE(n->m_bCheckBBMarkInFile);
  EXPECT_FALSE(n->m_bVerifyAfterProg);
  EXPECT_EQ(n->m_ErrBitsPerChip, 0x0FFFFFFFu);
  EXPECT_EQ(n->m_uSdelayBusyPoll, 0u);
  EXPECT_EQ(n->m_ExtraIDCount, 0);
  EXPECT_EQ(n->m_BBDetection, 0u);
  ASSERT_NE(n->m_pDieInfo, nullptr);
  EXPECT_EQ(n->m_pDieInfo[0].die_id, 0xF1u);
  EXPECT_EQ(n->m_pDieInfo[0].die_pin_ce, PIN_CE);
  EXPECT_EQ(n->m_pDieInfo[0].die_first_blk, 0u);
  // The last block is inclusive: 0 to 1023 makes 1024 blocks, the factor in the memory total
  // below, 2 * 1024 + 2112 = 4160 bytes.
  EXPECT_EQ(n->m_pDieInfo[0].die_last_blk, 1023u);
  // The address is found by adding the DUT number to HWADDR_DUT0_RESULT, so the four result
  // enumerators have to stay consecutive.
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(n->m_pDutResultReg[i].Addr(),
              job.front().HWAddrGet(static_cast<HW_ADDR_E>(HWADDR_DUT0_RESULT + i)));
  EXPECT_TRUE(job.Logged("Bad blocking scheme = Skip Bad Blocks"));
  EXPECT_TRUE(job.Logged("While an addressed error report, The address is formatted as:"));
  EXPECT_TRUE(job.Logged("BITS[31~12] == block index, BITS[11 ~ 0] == page index with in the block"));
  // two scan byte arrays and the mark page
  EXPECT_EQ(job.host().LiveBytes(), 2u * 1024 + 2112);
  // the object, its engine and its manager
  EXPECT_EQ(LM_Phapi::AlignedBufCount(), 3);
  EXPECT_TRUE(job.host().Errors().empty());
}

// The recorder scheme logs the calls made to it, which makes their order testable. Exact lists are
// compared, so an added, dropped or moved manager call in the set-up shows up here.
TEST_F(SetUpTest, ManagerIsAskedInOrderAndOnlyOnce) {
  Job job(Config(kVariants[0]));
  ASSERT_TRUE(job.ok());
  job.host().SetValue("Bad block handling type", kRecorderId);
  job.Initialize();
  // Calls() returns a reference to the one log, which is cleared further down, so the first
  // set-up's entries are copied out.
  const std::vector<std::string> first(Calls().begin(), Calls().end());
  const std::vector<std::string> expected = {"GetBadBlockMarkOffset", "Initialize",
                                             "NewImageDataNotify", "BBMDisturbBlankCheck"};
  EXPECT_EQ(first, expected);

  // A second set-up keeps the manager and the host memory it took.
  const u64 bytes = job.host().LiveBytes();
  BadBlockMgr* mgr = job.nand()->m_bb_mgr_p;
  Calls().clear();
  // With detection at its default of 0 the first list has no BB_QueryStyle. Setting it to 1 makes
  // the second set-up ask for the style, while Initialize and NewImageDataNotify drop out because
  // no new manager is built.
  job.host().SetValue("bad block detection", 1);
  job.Initialize();
  EXPECT_EQ(job.nand()->m_bb_mgr_p, mgr);
  EXPECT_EQ(job.host().LiveBytes(), bytes);
  // the kept manager still places the mark, as for the first job
  const std::vector<std::string> again = {"GetBadBlockMarkOffset", "BB_QueryStyle",
                                          "BBMDisturbBlankCheck"};
  EXPECT_EQ(Calls(), again);
  EXPECT_TRUE(job.Logged("BBM Use BBMARK_DEFAULT BB mark style"));
  EXPECT_EQ(job.nand()->m_BBDetection, 1u);
}

TEST_F(SetUpTest, UnknownMarkStyleIsRefused) {
  Job job(Config(kVariants[0]));
  ASSERT_TRUE(job.ok());
  // The number is cast to the enum without a check when the recorder is constructed and comes back
  // unchanged from BB_QueryStyle. It has to be set before Initialize, because the scheme copies it
  // in its constructor.
  Config().style = 7;
  job.host().SetValue("Bad block handling type", kRecorderId);
  // The style is not asked for while detection is 0, so a non-zero value is needed to reach the
  // refusal.
  job.host().SetValue("bad block detection", 2);
  const HostError e = job.ExpectError([&] { job.Initialize(); });
  EXPECT_EQ(e.Code(), 553u);
  EXPECT_EQ(e.Text(), "Error: Unknown BB MARK STYLE");
  EXPECT_EQ(e.File(), "..\\stdnand");
}

// One row of the parameter table: what the host offers, which job and FPGA it is offered to, and
// what must come out. A row either names an error or describes a set-up that passes.
struct ParamCase {
  const char* name;
  std::vector<std::pair<const char*, u32>> values;
  // The rows use 1 for a program job and 5 for a verify job; "Fill00 to Initial BB" passes with
  // the first and is refused with the second.
  int job_type;
  // Zero keeps the version and revision of kVariants[0]. Another value replaces the version and
  // sets the revision to 6.
  u16 fpga;
  // error text, or empty when the set-up passes
  const char* error;
  // Text the log must contain, looked for after a passing and after a refused set-up alike; null
  // skips the search.
  const char* logged;
  // Runs after a passing set-up and may be null. A row with an error text never gets here, so a
  // check given there would have no effect.
  std::function<void(StdNand*)> check;
};

class SetUpParamTest : public ::testing::TestWithParam<ParamCase> {
 protected:
  void SetUp() override { Reset(); }
};

TEST_P(SetUpParamTest, ValuesAndChecks) {
  const ParamCase& c = GetParam();
  // A copy, so that changing the version for one row leaves the shared kVariants entry as it is
  // for the others.
  FpgaVariant v = kVariants[0];
  if (c.fpga != 0) {
    v.version = c.fpga;
    v.revision = 6;
  }
  Job job(Config(v));
  ASSERT_TRUE(job.ok());
  job.host().SetJobType(c.job_type);
  for (auto& [name, value] : c.values) job.host().SetValue(name, value);
  if (c.error != nullptr) {
    // The error is caught and returned here, so the log can still be searched below. "Verify
    // Level" 30 relies on this: it expects the refusal and also the line "Verify Level=30" written
    // before it.
    const HostError e = job.ExpectError([&] { job.Initialize(); });
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.Text(), c.error);
    EXPECT_EQ(e.File(), "..\\stdnand");
  } else {
    job.Initialize();
    EXPECT_TRUE(job.host().Errors().empty());
    if (c.check) c.check(job.nand());
  }
  if (c.logged != nullptr) {
    EXPECT_TRUE(job.Logged(c.logged)) << job.Log();
  }
}

// Rows sit around the edges of each check. For "Verify Level", 10 is stored as given, 25 is stored
// as 4 and 30 is refused. Where a value is out of range but not an error, the row expects the
// default to survive, as with "BB: mark position" 64, which leaves 0.
const ParamCase kParamCases[] = {
    {"VerifyLevel25", {{"Verify Level", 25}}, 1, 0, nullptr, "Verify Level=25",
     [](StdNand* n) { EXPECT_EQ(n->m_VerifyLevel, 4); }},
    {"VerifyLevel10", {{"Verify Level", 10}}, 1, 0, nullptr, nullptr,
     [](StdNand* n) { EXPECT_EQ(n->m_VerifyLevel, 10); }},
    {"VerifyLevel30", {{"Verify Level", 30}}, 1, 0, "Unexpected setting for Verify Level",
     "Verify Level=30", nullptr},
    {"VerifyAfterProgramming2", {{"Verify After Programming", 2}}, 1, 0,
     "Unexpected setting for Verify After Programming", "Verify After Programming=2", nullptr},
    {"VerifyAfterProgramming1", {{"Verify After Programming", 1}}, 1, 0, nullptr, nullptr,
     [](StdNand* n) { EXPECT_TRUE(n->m_bVerifyAfterProg); }},
    {"ErrorBits14", {{"Error bits allowed in one page", 14}}, 1, 0, nullptr,
     "Error bits allowed in one page=#14",
     [](StdNand* n) {
       // 14 is the highest count accepted with this FPGA. 15 is refused here and with version
       // 0xF110 but accepted with 0xF116, where the limit is 254. Even 255 passes there once
       // "Error bits allowed per sector" is given, since the page limit is then not checked.
       EXPECT_EQ(n->m_ErrBitsPerPage, 14u);
       EXPECT_EQ(n->m_ErrBitsPerPageSet, 14u);
     }},
    {"ErrorBits15Standard", {{"Error bits allowed in one page", 15}}, 1, 0,
     "Error bits allowed per page exceeds maximum of 14", nullptr, nullptr},
    {"ErrorBits15Accelerated", {{"Error bits allowed in one page", 15}}, 1, 0xF110,
     "Error bits allowed per page exceeds maximum of 14", nullptr, nullptr},
    {"ErrorBits15WithRecords", {{"Error bits allowed in one page", 15}}, 1, 0xF116, nullptr,
     nullptr, [](StdNand* n) { EXPECT_EQ(n->m_ErrBitsPerPage, 15u); }},
    {"ErrorBits255WithoutSectorLimit", {{"Error bits allowed in one page", 255}}, 1, 0xF116,
     "Error bits allowed per page exceeds maximum of 254", nullptr, nullptr},
    {"ErrorBits255WithSectorLimit",
     {{"Error bits allowed in one page", 255}, {"Error bits allowed per sector", 4}}, 1, 0xF116,
     nullptr, "We don't check SF <Error bits allowed in one page>", nullptr},
    {"ErrorBitsPerChip", {{"Error bits allowed per chip", 9}}, 1, 0, nullptr,
     "Error bits allowed per chip=#9", [](StdNand* n) { EXPECT_EQ(n->m_ErrBitsPerChip, 9u); }},
    {"ErrorBitsPerChipZeroKeepsDefault", {{"Error bits allowed per chip", 0}}, 1, 0, nullptr,
     nullptr, [](StdNand* n) { EXPECT_EQ(n->m_ErrBitsPerChip, 0x0FFFFFFFu); }},
    {"Fill00InVerifyJob", {{"Fill00 to Initial BB", 1}}, 5, 0,
     "\"Fill00 to Initial BB\" can only be used in Program Job", nullptr, nullptr},
    {"Fill00InProgramJob", {{"Fill00 to Initial BB", 1}}, 1, 0, nullptr, nullptr,
     [](StdNand* n) { EXPECT_TRUE(n->m_bFill00InitialBB); }},
    {"ExtraIds11", {{"extra ID: check extra IDs", 11}}, 1, 0, nullptr, nullptr,
     [](StdNand* n) { EXPECT_EQ(n->m_ExtraIDCount, 0); }},
    {"ExtraIds2", {{"extra ID: check extra IDs", 2}, {"extra ID: 1th ID value", 0x1280},
                   {"extra ID: 2th ID value", 0x95}},
     1, 0, nullptr, "check #2 extra IDs: _0x1280_0x95",
     [](StdNand* n) {
       // The parameter names count from 1 and the array from 0, so "1th ID value" lands in
       // m_usExtraID[0]. An ID that is announced but not given reads as 0xFFFF, and a count of 11
       // leaves the count at 0 without an error.
       EXPECT_EQ(n->m_ExtraIDCount, 2);
       EXPECT_EQ(n->m_usExtraID[0], 0x1280);
       EXPECT_EQ(n->m_usExtraID[1], 0x95);
     }},
    {"ExtraIdMissingValue", {{"extra ID: check extra IDs", 1}}, 1, 0, nullptr,
     "check #1 extra IDs: _0xFFFF", [](StdNand* n) { EXPECT_EQ(n->m_usExtraID[0], 0xFFFF); }},
    {"MaxBadBlocks", {{"BB: max allowed", 30}}, 1, 0, nullptr, nullptr,
     [](StdNand* n) {
       // The manager holds the limit in a field of its own, so both places are checked. 30 is
       // below the 1024 blocks of the device and is taken; 1024 itself is not, and the default of
       // 20 stays.
       EXPECT_EQ(n->m_BlkBadMax, 30u);
       EXPECT_EQ(n->m_bb_mgr_p->m_blk_bad_max, 30u);
     }},
    {"MaxBadBlocksNotBelowDevice", {{"BB: max allowed", 1024}}, 1, 0, nullptr, nullptr,
     [](StdNand* n) { EXPECT_EQ(n->m_BlkBadMax, 20u); }},
    {"MarkPosition", {{"BB: mark position", 5}}, 1, 0, nullptr, nullptr,
     [](StdNand* n) { EXPECT_EQ(n->m_BadBlkmarkOffset, 5u); }},
    {"MarkPositionNotBelowSpare", {{"BB: mark position", 64}}, 1, 0, nullptr, nullptr,
     [](StdNand* n) { EXPECT_EQ(n->m_BadBlkmarkOffset, 0u); }},
    {"MarkMaskIgnoredOn8BitBus", {{"BB: mark mask", 0x00FF}}, 1, 0, nullptr, nullptr,
     [](StdNand* n) { EXPECT_EQ(n->m_BBMarkCompMask, 0xFF00); }},
    {"CheckMarkInFileOff", {{"Check BB Marker In DataFile", 0}}, 1, 0, nullptr, nullptr,
     [](StdNand* n) { EXPECT_FALSE(n->m_bCheckBBMarkInFile); }},
    {"CheckMarkInFileTwo", {{"Check BB Marker In DataFile", 2}}, 1, 0, nullptr, nullptr,
     [](StdNand* n) { EXPECT_TRUE(n->m_bCheckBBMarkInFile); }},
    {"HardwareEccTwoIsNotOne", {{"Hardware ECC", 2}}, 1, 0, nullptr, nullptr,
     [](StdNand* n) { EXPECT_FALSE(n->m_bHardwareECC); }},
    {"CloseSafetyId", {{"forcely close safety ID check", 1}}, 1, 0, nullptr,
     "safety ID check(what is designed to make sure the chip is properly working while dete",
     [](StdNand* n) { EXPECT_TRUE(n->m_bCloseSafetyID); }},
    {"NoneScheme", {{"Bad block handling type", 0}}, 1, 0, nullptr, "Bad blocking scheme = None",
     [](StdNand* n) { EXPECT_EQ(n->m_BBHandlingType, 0u); }},
    {"SkipFreePages", {{"Skip Free Pages", 1}}, 1, 0, nullptr,
     "Disable SB as Skip Free Pages enabled.",
     [](StdNand* n) {
       // Both arrays must exist before they are indexed, hence the ASSERTs. The entries are
       // samples: one page flag, and the last of the 1024 blocks, which shows that the 0xFFFF fill
       // reaches the end of the array.
       ASSERT_NE(n->m_pPageFreeStatus, nullptr);
       ASSERT_NE(n->m_pBlockLastFreeSpaceBgnPage, nullptr);
       EXPECT_EQ(n->m_pPageFreeStatus[100], 0);
       EXPECT_EQ(n->m_pBlockLastFreeSpaceBgnPage[1023], 0xFFFF);
       EXPECT_TRUE(bDisable_SB);
     }},
};

// The row's name becomes part of the test's name, so it must be unique in the table and use
// letters, digits and underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Parameters, SetUpParamTest, ::testing::ValuesIn(kParamCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SetUpTest, BusyPollDelayFromTimingFlags) {
  // Declared before the job, so C++ destroys the job first and the guard after it.
  ParmsGuard guard;
  _parms.timing_flags = 0x300;
  Job job(Config(kVariants[1]));
  ASSERT_TRUE(job.ok());
  job.Initialize();
  // The delay is held in microseconds and reaches the register in clocks: 350 * 48 = 16800.
  EXPECT_EQ(job.nand()->m_uSdelayBusyPoll, 350u);
  // the accelerated FPGA waits that long before its first status poll (48 clocks a microsecond)
  EXPECT_EQ(static_cast<u32>(*job.nand()->m_pNandAPI->m_SM_BUSYWAIT_REG), 350u * 48);
}

TEST_F(SetUpTest, ReadyBitFromCommandFlags) {
  ParmsGuard guard;
  // This ORs in 0xD00000 and leaves the other flags alone. The 5 in it selects the bit: 1 << 5 =
  // 0x20, in place of the default 0x40, which is bit 6.
  _parms.cmd_flags |= 0x800000 | (5u << 20);
  Job job(Config(kVariants[0]));
  ASSERT_TRUE(job.ok());
  job.Initialize();
  EXPECT_EQ(job.nand()->m_usReadyBitMask, 0x20);
}

TEST_F(SetUpTest, MoreDiesWithoutDieTableIsRefused) {
  ParmsGuard guard;
  // This flag makes the device one with more than one die. With a single die the set-up fills in
  // the die entry itself, as the defaults test shows; with more it needs a table and stops without
  // one.
  _parms.dev_flags |= 0x100;
  Job job(Config(kVariants[0]));
  ASSERT_TRUE(job.ok());
  const HostError e = job.ExpectError([&] { job.Initialize(); });
  EXPECT_EQ(e.Text(), "Error: No die info while die numbers > 1");
}

TEST_F(SetUpTest, SuperBoostExclusions) {
  // Super-Boost FPGA, nothing excluded: the warning about the data-file mark check.
  {
    Job job(Config(kVariants[2]));
    ASSERT_TRUE(job.ok());
    job.Initialize();
    // bDisable_SB is a global and not a member of the job, so each block runs a set-up of its own
    // before reading it.
    EXPECT_FALSE(bDisable_SB);
    EXPECT_TRUE(job.nand()->IsSupported(AlgorithmTypes::ALG_SUPPORT_SUPER_BOOST, nullptr));
    EXPECT_TRUE(job.Logged(
        "WARNNING: Super-Boost can't fully support checking BB mark within data file"));
  }
  {
    Job job(Config(kVariants[2]));
    ASSERT_TRUE(job.ok());
    job.host().SetValue("Disable Super-Boost", 1);
    job.Initialize();
    EXPECT_TRUE(bDisable_SB);
    EXPECT_FALSE(job.nand()->IsSupported(AlgorithmTypes::ALG_SUPPORT_SUPER_BOOST, nullptr));
    EXPECT_TRUE(job.Logged("Disable SB as special feature disabled it"));
  }
  {
    // The first selected block whose devices need their on-chip ECC.
    Job job(Config(kVariants[2]));
    ASSERT_TRUE(job.ok());
    // TestScheme returns this mask for whichever block it is asked about, so the first selected
    // block already reports on-chip ECC. The recorder has to be chosen as the handling type, or
    // the setting is not consulted.
    Config().on_chip_ecc = 0x3;
    job.host().SetValue("Bad block handling type", kRecorderId);
    job.Initialize();
    EXPECT_TRUE(bDisable_SB);
    EXPECT_TRUE(job.Logged("Disable SB as On-Chip ECC enabled."));
  }
}

TEST_F(SetUpTest, PreProgramFlagsTakenFromTheHost) {
  Job job(Config(kVariants[0]));
  ASSERT_TRUE(job.ok());
  // The recorder reports three blocks to pre-program, for which the set-up takes 8 flag bytes:
  // 4160 + 8 = 4168 in all. If the second run kept the old flags as well, the total would be 4176.
  Config().pre_prog = 3;
  job.host().SetValue("Bad block handling type", kRecorderId);
  job.Initialize();
  ASSERT_NE(job.nand()->m_pPreProgBlocks, nullptr);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(job.nand()->m_pPreProgBlocks[i], 0);
  EXPECT_EQ(job.host().LiveBytes(), 2u * 1024 + 2112 + 8);
  // run again: the flags are taken anew, the old ones given back
  job.Initialize();
  EXPECT_EQ(job.host().LiveBytes(), 2u * 1024 + 2112 + 8);
}

// Operations that drive the devices need a job set-up that built the engine and the manager:
// before any set-up and after a failed one they are refused with 553.
void ExpectOperationsRefused(Job& job) {
  StdNand* n = job.nand();
  ImagePageInfo w{};
  w.num_blocks = 1;
  // The lambdas hold n, w and job by reference, which is fine because they are called before this
  // function returns.
  const std::function<void()> ops[] = {
      [&] { n->Erase(); },     [&] { job.IDCheck(); },   [&] { n->Program(w); },
      [&] { n->Verify(w); },   [&] { n->BlankCheck(); }, [&] { n->Read(w); },
      [&] { job.PowerUp(); }};
  // All seven run on the same job, so a refused operation must not leave behind a state that lets
  // the next one through.
  for (const auto& op : ops) {
    const HostError e = job.ExpectError(op);
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.Text(), "Initialization failed");
  }
}

TEST_F(SetUpTest, OperationsBeforeTheSetUpAreRefused) {
  Job job(Config(kVariants[1]));
  ASSERT_TRUE(job.ok());
  ExpectOperationsRefused(job);
}

// One loaded module, two jobs: the first ends at set-up with its scheme's parameter error, the
// second, with the parameter given, sets up and runs.
TEST_F(SetUpTest, AJobAfterAFailedSetUpRuns) {
  Job job(Config(kVariants[1]));
  ASSERT_TRUE(job.ok());
  job.host().SetValue("Bad block handling type", kRecorderId);
  // TestScheme::Initialize looks this parameter up after the manager has been constructed. The
  // set-up therefore fails with a manager already allocated, which is the case that has to be
  // undone.
  Config().required = "Test: required";
  const HostError e = job.ExpectError([&] { job.Initialize(); });
  EXPECT_EQ(e.Code(), 553u);
  EXPECT_EQ(e.Text(), "Missing parameter: Test: required");
  // A complete set-up holds three aligned buffers: the object, its engine and its manager. After
  // the failure the manager is gone and two remain, so the next set-up has to build a new one.
  EXPECT_EQ(job.nand()->m_bb_mgr_p, nullptr);
  EXPECT_FALSE(job.nand()->m_bInitDone);
  EXPECT_EQ(LM_Phapi::AlignedBufCount(), 2) << "the manager went back";
  ExpectOperationsRefused(job);

  // Config().required is still set, so the second set-up goes through the same lookup and passes
  // because the host now has the value.
  job.host().SetValue("Test: required", 1);
  job.Initialize();
  ASSERT_NE(job.nand()->m_bb_mgr_p, nullptr);
  job.PowerUp();
  EXPECT_TRUE(job.host().FailReports().empty());
  job.PowerDown();
}

// Each job starts from the device table: a second job without "BB: max allowed" and "BB: mark
// position" gets the table's values back, and the module-wide mark table its contents at load.
TEST_F(SetUpTest, EachJobStartsFromTheDeviceTable) {
  Job job(Config(kVariants[0]));
  ASSERT_TRUE(job.ok());
  job.host().SetValue("BB: max allowed", 7);
  job.host().SetValue("BB: mark position", 3);
  job.Initialize();
  EXPECT_EQ(job.nand()->m_BlkBadMax, 7u);
  EXPECT_EQ(job.nand()->m_BadBlkmarkOffset, 3u);

  // a job of a 16-bit small-page device rewrote the table
  for (u16& code : default_BBmark_16bitsmallpage) code = 0;
  // Entry 9 is zero at load, so a set-up that restored just the listed entries would be caught by
  // the comparison below.
  default_BBmark_16bitsmallpage[9] = 2;
  // The host keeps its parameters between set-ups. Without clearing them, the second job would
  // read 7 and 3 again and prove nothing about the table's values.
  job.host().ClearParameter("BB: max allowed");
  job.host().ClearParameter("BB: mark position");
  job.Initialize();
  EXPECT_EQ(job.nand()->m_BlkBadMax, 20u);
  EXPECT_EQ(job.nand()->m_BadBlkmarkOffset, 0u);
  // Seven values are written out and C++ sets the remaining entries to zero, so the loop checks
  // the whole table.
  const u16 at_load[kDefaultBBmarkEntries] = {2, 0, 0, 0, 0, 0, 15};
  for (int i = 0; i < kDefaultBBmarkEntries; ++i)
    EXPECT_EQ(default_BBmark_16bitsmallpage[i], at_load[i]) << i;
}

// A kept manager that places the mark keeps doing so in the next job.
TEST_F(SetUpTest, AKeptManagersMarkOffsetStays) {
  Job job(Config(kVariants[0]));
  ASSERT_TRUE(job.ok());
  job.host().SetValue("Bad block handling type", kRecorderId);
  // A non-zero offset is returned by TestScheme::GetBadBlockMarkOffset in place of the base
  // class's answer. In the second job the parameter asks for 3, but the kept manager still answers
  // 4, and 4 wins.
  Config().mark_offset = 4;
  job.Initialize();
  EXPECT_EQ(job.nand()->m_BadBlkmarkOffset, 4u);
  job.host().SetValue("BB: mark position", 3);
  job.Initialize();
  EXPECT_EQ(job.nand()->m_BadBlkmarkOffset, 4u);
}

TEST_F(SetUpTest, HostRefusingMemory) {
  Job job(Config(kVariants[0]));
  ASSERT_TRUE(job.ok());
  // The first request is granted and the second refused. The error text names the second scan
  // array, so it also pins the order in which the memory is taken.
  job.host().FailMemAllocCall(2);
  const HostError e = job.ExpectError([&] { job.Initialize(); });
  EXPECT_EQ(e.Code(), 553u);
  EXPECT_EQ(e.Text(), "No enough memory m_SecondaryBadBlockInfo_p");
}

}  // namespace
}  // namespace jobtest
