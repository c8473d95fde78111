// The StdNand object: construction from the device tables, its record, the type and support
// queries, and destruction with what it owns.
#include <gtest/gtest.h>

#include <string>

#include "alg/devdef.h"
#include "alg/stdnand.h"
#include "bbm/BBMgr_None.h"
#include "bbm/BadBlockMgr.h"
#include "host/LM_Phapi.h"
#include "host/lm_alg.h"
#include "hw/NANDAPI.h"
#include "platform/debug.h"
#include "sim/Programmer.h"

namespace {

// Builds StdNand objects from the device tables or from altered copies of them, compares the
// members with expected values and destroys the objects again. Creation places the object in the
// LM_Phapi buffer pool, and destruction goes through the HVAlgorithm base, so the pool's buffer
// count shows whether anything was left behind. Errors take one of two paths: without a registered
// host they become debug text, with one they arrive as a HostError exception. The pool, the host
// registration, the debug text and bDisable_SB are shared by the tests, which is why the fixtures
// reset them around each one.
void Destroy(StdNand* nand) { HVAlgorithm::AlgorithmDestruct(nand); }

class StdNandTest : public ::testing::Test {
 protected:
  // Taking the debug text also empties it. Text left by an earlier test would break the exact
  // comparison in the first test below.
  void SetUp() override { platform::DebugTake(); }
  void TearDown() override {
    // Runs while prog still exists, since fixture members are destroyed after TearDown. The debug
    // text is taken afterwards so that anything written here is dropped as well.
    LM_Phapi::ModuleExit();
    platform::DebugTake();
    bDisable_SB = false;
  }
  // The host object registers itself through the object, as after the handshake.
  void Connect(StdNand* nand) { static_cast<HVAlgorithm*>(nand)->ProgApiPtrSet(&prog.host()); }

  sim::Programmer prog;
  // Copies, so that a test can change a field before CreateObj without touching the global tables.
  DEVPARMS parms = _parms;
  StdNandParamsPins params = alg_params;
};

TEST_F(StdNandTest, AlgoCreateBuildsTheObjectFromThisBuildsTables) {
  HVAlgorithm* hv = AlgoCreate();
  ASSERT_NE(hv, nullptr);
  auto* nand = dynamic_cast<StdNand*>(hv);
  ASSERT_NE(nand, nullptr);
  // The object itself is the one buffer in use; its bus engine and bad-block manager are not there
  // yet.
  EXPECT_EQ(LM_Phapi::AlignedBufCount(), 1);

  // The member keeps bit 31 next to the type number, and AlgoTypeGet strips it: 0x80000005 becomes
  // 5.
  EXPECT_EQ(hv->m_AlgoType, 0x80000005u);
  EXPECT_EQ(hv->AlgoTypeGet(), 5u);  // without the placement bit
  EXPECT_EQ(hv->APITypeGet(), PROG_API_TYPE_FLASH);
  // The getters hand back the very addresses that were passed in, so the tables have to outlive
  // the object.
  EXPECT_EQ(hv->GetDevParms(), &_parms);
  EXPECT_EQ(hv->GetDevPins(), &_pins);
  EXPECT_EQ(nand->GetDevSectors(), &_sects[0]);
  EXPECT_EQ(nand->GetNumSectors(), 1054u);
  // An object has either a sector list or sector groups. Built from a list, it reports null for
  // the groups and for the 64-bit parameters.
  EXPECT_EQ(nand->GetDevSectorGroups(), nullptr);
  EXPECT_EQ(nand->GetDevParms64(), nullptr);
  // Stays null until ProgApiPtrSet is called, so errors before that call cannot rely on this
  // pointer.
  EXPECT_EQ(hv->m_pProgAPI, nullptr);

  EXPECT_EQ(nand->m_bb_mgr_p, nullptr);
  EXPECT_EQ(nand->m_pNandAPI, nullptr);
  EXPECT_EQ(nand->m_AleStyle, 2u);
  EXPECT_EQ(nand->m_DevBlocks, 1024u);
  EXPECT_EQ(nand->m_RangeBlocks, 1024u);
  EXPECT_EQ(nand->m_BlkBadMax, 20u);
  EXPECT_EQ(nand->m_PagesPerBlock, 64u);
  EXPECT_EQ(nand->m_MainWords, 2048u);
  EXPECT_EQ(nand->m_SpareWords, 64u);
  // Main and spare area together, 2048 + 64 = 2112 words. On the 8-bit bus the byte count is the
  // same.
  EXPECT_EQ(nand->m_PageWords, 2112u);
  EXPECT_EQ(nand->m_PageBytes, 2112u);
  EXPECT_EQ(nand->m_read_timeout, 30u);
  EXPECT_EQ(nand->m_reset_timeout, 500u);
  EXPECT_EQ(nand->m_WaitStates, 0u);
  EXPECT_EQ(nand->m_pinCE, 8);
  EXPECT_EQ(nand->m_pinWE, 0xA6);
  EXPECT_EQ(nand->m_pinOE, 0xA7);
  EXPECT_EQ(nand->m_pinALE, 0xA5);
  EXPECT_EQ(nand->m_pinCLE, 0xA4);
  EXPECT_EQ(nand->m_pinSE, 0xA9);
  EXPECT_EQ(nand->m_pszBBSchemeParam, nullptr);
  EXPECT_EQ(nand->m_BlkFlagOffset, 0u);
  EXPECT_EQ(nand->m_pOTPInfo, &nandotp_info);
  EXPECT_EQ(nand->m_pDieInfo, nullptr);
  // One OR covers all five die values: a single set bit in any of them makes the result differ
  // from zero.
  EXPECT_EQ(nand->m_DieAvailStart | nand->m_DieDataStart | nand->m_WholeAvailSize |
                nand->m_DieAvailEnd | nand->m_DieDataEnd,
            0u);

  EXPECT_EQ(nand->m_DataWidth, 8);
  EXPECT_EQ(nand->m_VerifyLevel, 1);
  EXPECT_EQ(nand->m_usDataMask, 0xFF00);
  EXPECT_EQ(nand->m_BadBlkmarkOffset, 0u);
  // True because device code 2125 is in the list that IsLegacyNandDevCode accepts.
  EXPECT_TRUE(nand->m_bNandLegacyMode);
  EXPECT_FALSE(nand->m_bUse8BitBadBlockMarking);
  EXPECT_FALSE(nand->m_bResetBeforeProg);
  EXPECT_FALSE(nand->m_bResetBeforeRead);
  EXPECT_FALSE(nand->m_bInitDone);
  EXPECT_FALSE(nand->m_bVerifyAfterProg);
  EXPECT_FALSE(nand->m_bUnusedSMFlag);
  EXPECT_FALSE(nand->m_bProgramDone);
  EXPECT_FALSE(nand->m_bReadDone);
  EXPECT_FALSE(nand->m_bCloseSafetyID);
  EXPECT_EQ(nand->m_ErrBitsPerPage, 0u);
  EXPECT_EQ(nand->m_ErrBitsPerPageSet, 0u);
  EXPECT_EQ(nand->m_ErrBitsPerChip, 0x0FFFFFFFu);
  EXPECT_EQ(nand->m_ucChipECCMask, 0xF0);
  EXPECT_EQ(nand->m_BBHandlingType, 0u);
  EXPECT_EQ(nand->m_BBMarkStyle, 0u);
  EXPECT_EQ(nand->m_BBDetection, 0u);
  EXPECT_EQ(nand->m_uSdelayBusyPoll, 0u);
  EXPECT_EQ(nand->m_ExtraIDCount, 0);
  EXPECT_EQ(nand->m_PrimaryBadBlockInfo_p, nullptr);
  EXPECT_EQ(nand->m_SecondaryBadBlockInfo_p, nullptr);
  EXPECT_EQ(nand->m_pBBMarkPageBuf, nullptr);
  EXPECT_EQ(nand->m_pScanBadBlockCopy, nullptr);
  EXPECT_EQ(nand->m_pPageFreeStatus, nullptr);
  EXPECT_EQ(nand->m_pBlockLastFreeSpaceBgnPage, nullptr);
  EXPECT_EQ(nand->m_pPreProgBlocks, nullptr);
  // These two arrays exist from construction on, unlike the buffers above. The assertions keep the
  // loop from indexing through null.
  ASSERT_NE(nand->m_pNewBadBlkCount, nullptr);
  ASSERT_NE(nand->m_pNewBadBlkList, nullptr);
  for (int dut = 0; dut < 4; ++dut) {
    EXPECT_EQ(nand->m_pNewBadBlkCount[dut], 0);
    // Only the array of list pointers is there; the list of each DUT is still missing.
    EXPECT_EQ(nand->m_pNewBadBlkList[dut], nullptr);
  }
  // The base class reports first, then StdNand's own initialisation. The comparison is exact, so
  // any additional debug output during construction fails here.
  EXPECT_EQ(platform::DebugTake(), "HVAlgorithm Constructed\nStdNand CtorInit\n");

  Destroy(nand);
  // Creation and destruction balance: the pool is back to the count it had before AlgoCreate.
  EXPECT_EQ(LM_Phapi::AlignedBufCount(), 0);
  EXPECT_EQ(platform::DebugTake(),
            "HVAlg Destruct: manual delete from LM_Phapi buffer\nStdNand dtor\n");
}

// The mark position and data compare mask from bb_mark_pos, the bus width and the last
// constructor argument.
struct MarkCase {
  // With bit 15 set, the low 15 bits are the position: 0x8003 gives 3 and 0xFFFF gives 0x7FFF.
  // With a value of 0, the constructor picks a default from the bus width and, on 16 bits, from
  // use8bit.
  u32 bb_mark_pos;
  u8 width;
  bool use8bit;
  // Follows the bus width alone in these cases: 0xFF00 on 8 bits, 0 on 16.
  u16 mask;
  u32 offset;
};

class MarkPositionTest : public StdNandTest, public ::testing::WithParamInterface<MarkCase> {};

TEST_P(MarkPositionTest, FollowsTheParameterRecord) {
  const MarkCase& c = GetParam();
  parms.bb_mark_pos = c.bb_mark_pos;
  parms.data_width = c.width;
  // The constructor reads the parameter record, so the two fields must be changed before this
  // call.
  StdNand* nand = StdNand::CreateObj(&parms, &_pins, _sects, &params, nullptr, 0, 0, 0, 0, 0,
                                     c.use8bit);
  ASSERT_NE(nand, nullptr);
  EXPECT_EQ(nand->m_usDataMask, c.mask);
  EXPECT_EQ(nand->m_BadBlkmarkOffset, c.offset);
  // The word count stays 2112 when only the width changes, so a 16-bit bus doubles the bytes: 2112
  // * 16 / 8 = 4224. Multiplying first keeps the division exact.
  EXPECT_EQ(nand->m_PageBytes, 2112u * c.width / 8);
  Destroy(nand);
}

// The last four rows with a value of 0 show the defaults: position 5 on an 8-bit bus whatever
// use8bit says, but on a 16-bit bus 2 with it and 0 without. The rows for 0x8010 show that a given
// position ignores the flag.
INSTANTIATE_TEST_SUITE_P(Cases, MarkPositionTest,
                         ::testing::Values(MarkCase{0x8000, 8, false, 0xFF00, 0},
                                           MarkCase{0x8003, 8, false, 0xFF00, 3},
                                           MarkCase{0xFFFF, 8, true, 0xFF00, 0x7FFF},
                                           MarkCase{0, 8, false, 0xFF00, 5},
                                           MarkCase{0, 8, true, 0xFF00, 5},
                                           MarkCase{0x8010, 16, false, 0, 0x10},
                                           MarkCase{0x8010, 16, true, 0, 0x10},
                                           MarkCase{0, 16, true, 0, 2},
                                           MarkCase{0, 16, false, 0, 0}));

TEST_F(StdNandTest, LegacyNandModeOnlyForTheListedDeviceCodes) {
  const u32 legacy[] = {54,  55,  81,  84,  85,  94,  132, 154, 170,  292,  301,  327,
                        402, 426, 507, 646, 674, 698, 718, 734, 812, 899, 2125, 2174};
  for (u32 code : legacy) EXPECT_TRUE(StdNand::IsLegacyNandDevCode(code)) << code;
  // Mostly direct neighbours of listed codes, such as 53 and 56 around 54 and 55, plus the two
  // ends of the 32-bit range. A range test in place of the exact list would accept some of them.
  for (u32 code : {0u, 1u, 53u, 56u, 2124u, 2126u, 2175u, 0xFFFFFFFFu})
    EXPECT_FALSE(StdNand::IsLegacyNandDevCode(code)) << code;

  // Checks that the constructor applies the list to dev_code, with one listed code and the one
  // right after it.
  for (u32 code : {2125u, 2126u}) {
    parms.dev_code = code;
    StdNand* nand = StdNand::CreateObj(&parms, &_pins, _sects, &params, nullptr, 0, 0, 0, 0, 0,
                                       false);
    ASSERT_NE(nand, nullptr);
    EXPECT_EQ(nand->m_bNandLegacyMode, code == 2125) << code;
    Destroy(nand);
  }
}

TEST_F(StdNandTest, ResetFlagsFromTheTimingFlags) {
  // Bit 0 asks for the reset before programming and bit 2 for the one before reading. 0xFFA sets
  // ten other bits and leaves these two clear, so it must switch on neither.
  const struct {
    u32 timing;
    bool prog;
    bool read;
  } cases[] = {{0x0, false, false}, {0x1, true, false}, {0x4, false, true},
               {0x5, true, true},   {0xFFA, false, false}};
  for (const auto& c : cases) {
    parms.timing_flags = c.timing;
    StdNand* nand = StdNand::CreateObj(&parms, &_pins, _sects, &params, nullptr, 0, 0, 0, 0, 0,
                                       false);
    ASSERT_NE(nand, nullptr);
    EXPECT_EQ(nand->m_bResetBeforeProg, c.prog) << c.timing;
    EXPECT_EQ(nand->m_bResetBeforeRead, c.read) << c.timing;
    // Destroyed inside the loop, as each object occupies pool space until then.
    Destroy(nand);
  }
}

TEST_F(StdNandTest, DieLayoutValuesLandInTheirMembers) {
  // The constructor stores the address of this array, which must therefore live until Destroy has
  // run.
  NandDieInfo dies[2] = {{0xF1, PIN_CE, 0, 511, {}}, {0xF1, PIN_NAME_E(9), 512, 1023, {}}};
  // Arguments come as avail start, data start, avail end, data end, whole size.
  StdNand* nand = StdNand::CreateObj(&parms, &_pins, _sects, &params, &nandotp_info, dies, 1, 2,
                                     3, 4, 5, true);
  ASSERT_NE(nand, nullptr);
  // Five different values, so that two swapped arguments cannot go unnoticed.
  EXPECT_EQ(nand->m_DieAvailStart, 1u);
  EXPECT_EQ(nand->m_DieDataStart, 2u);
  EXPECT_EQ(nand->m_DieAvailEnd, 3u);
  EXPECT_EQ(nand->m_DieDataEnd, 4u);
  EXPECT_EQ(nand->m_WholeAvailSize, 5u);
  EXPECT_EQ(nand->m_pDieInfo, dies);
  EXPECT_EQ(nand->m_pOTPInfo, &nandotp_info);
  EXPECT_TRUE(nand->m_bUse8BitBadBlockMarking);
  Destroy(nand);

  // The shorter overload takes no OTP or die pointers and must leave both members null.
  nand = StdNand::CreateObj(&parms, &_pins, _sects, &params, 10, 20, 30, 40, 50, false);
  ASSERT_NE(nand, nullptr);
  EXPECT_EQ(nand->m_pOTPInfo, nullptr);
  EXPECT_EQ(nand->m_pDieInfo, nullptr);
  EXPECT_EQ(nand->m_DieAvailStart, 10u);
  EXPECT_EQ(nand->m_DieDataStart, 20u);
  EXPECT_EQ(nand->m_DieAvailEnd, 30u);
  EXPECT_EQ(nand->m_DieDataEnd, 40u);
  EXPECT_EQ(nand->m_WholeAvailSize, 50u);
  Destroy(nand);
  EXPECT_EQ(LM_Phapi::AlignedBufCount(), 0);
}

TEST_F(StdNandTest, SectorGroupFormTakesTheSixtyFourBitTables) {
  // The same 1054 sectors in compact form: 1024 of 0x21000 bytes end at 0x8400000, where the 30 of
  // 0x840 bytes begin. An all-zero entry closes the list.
  DEVSECTORGROUPS groups[] = {{0, 0x21000, 1024}, {0x8400000, 0x840, 30}, {0, 0, 0}};
  auto* parms64 = reinterpret_cast<DEVPARMS_64*>(&parms);  // host-defined: only stored
  params.blk_flag_offset = 7;
  params.wait_states = 3;
  params.bbm_param_name = "Scheme of my job";
  StdNand* nand = StdNand::CreateObj(&parms, &_pins, groups, &params, nullptr, nullptr, parms64,
                                     AlgorithmTypes::ALGO_TYPE_8, 0x100000000ull, 2, 3, 4,
                                     0x200000005ull, false);
  ASSERT_NE(nand, nullptr);
  EXPECT_EQ(nand->GetDevSectors(), nullptr);
  EXPECT_EQ(nand->GetDevSectorGroups(), groups);
  EXPECT_EQ(nand->GetDevParms64(), parms64);
  EXPECT_EQ(nand->m_AlgoType, 0x80000008u);
  EXPECT_EQ(static_cast<HVAlgorithm*>(nand)->AlgoTypeGet(), 8u);
  // These two values need more than 32 bits. Cut to 32, they would read 0 and 5.
  EXPECT_EQ(nand->m_DieAvailStart, 0x100000000ull);
  EXPECT_EQ(nand->m_WholeAvailSize, 0x200000005ull);
  EXPECT_EQ(nand->m_BlkFlagOffset, 7u);
  EXPECT_EQ(nand->m_WaitStates, 3u);
  EXPECT_STREQ(nand->m_pszBBSchemeParam, "Scheme of my job");
  Destroy(nand);
  EXPECT_EQ(LM_Phapi::AlignedBufCount(), 0);
}

TEST_F(StdNandTest, OlderParameterBlockUsesTheLegacyPins) {
  // Copies only the geometry part of the record; the pins and the fields after them are lost.
  StdNandParams old = alg_params;
  StdNand* nand = StdNand::CreateObj(&parms, &_pins, _sects, &old, false);
  ASSERT_NE(nand, nullptr);
  EXPECT_EQ(nand->m_pinCE, 8);
  EXPECT_EQ(nand->m_pinWE, 0xA6);
  EXPECT_EQ(nand->m_pinOE, 0xA7);
  EXPECT_EQ(nand->m_pinALE, 0xA5);
  EXPECT_EQ(nand->m_pinCLE, 0xA4);
  EXPECT_EQ(nand->m_pinSE, 0xA9);
  // What the older block cannot carry has to come out as null or zero, not as a leftover of the
  // pool memory.
  EXPECT_EQ(nand->m_pOTPInfo, nullptr);
  EXPECT_EQ(nand->m_BlkFlagOffset, 0u);
  EXPECT_EQ(nand->m_WaitStates, 0u);
  EXPECT_EQ(nand->m_pszBBSchemeParam, nullptr);
  EXPECT_EQ(nand->m_PageBytes, 2112u);
  // No complaint here, because 2125 is a legacy device code. The same call with 2126 is reported,
  // as the check cases below show.
  EXPECT_EQ(platform::DebugTake().find("Error"), std::string::npos);
  Destroy(nand);
}

// The two construction checks: reported as error 552; with no host object yet (the module's
// start-up) on the debug channel, with one through the host, and then nothing is left built.
struct CtorCheckCase {
  const char* name;
  u32 dev_code;
  PIN_NAME_E pin_se;
  bool old_block;
  const char* text;  // null: no report
};

class CtorCheckTest : public StdNandTest, public ::testing::WithParamInterface<CtorCheckCase> {
 protected:
  StdNand* Build() {
    const CtorCheckCase& c = GetParam();
    // Both fields are set before construction because the checks run inside the constructor.
    parms.dev_code = c.dev_code;
    params.pin_se = c.pin_se;
    // In this branch the changed pin_se has no effect: the older block has no pin fields, and the
    // object uses the legacy pins.
    if (c.old_block) return StdNand::CreateObj(&parms, &_pins, _sects, &old, false);
    return StdNand::CreateObj(&parms, &_pins, _sects, &params, nullptr, 0, 0, 0, 0, 0, false);
  }
  StdNandParams old = alg_params;
};

TEST_P(CtorCheckTest, WithoutHostGoesToTheDebugChannel) {
  StdNand* nand = Build();
  // Without a host the report does not stop construction, so an object has to come back even in
  // the failing cases.
  ASSERT_NE(nand, nullptr);
  const std::string trace = platform::DebugTake();
  if (GetParam().text != nullptr) {
    // The search text stops before the line number, which may change without breaking the test.
    EXPECT_NE(trace.find("Error at ..\\stdnand line "), std::string::npos) << trace;
    EXPECT_NE(trace.find(GetParam().text), std::string::npos) << trace;
  } else {
    EXPECT_EQ(trace.find("Error"), std::string::npos) << trace;
  }
  Destroy(nand);
}

TEST_P(CtorCheckTest, WithHostIsTheHostsErrorReport) {
  // Registers the host directly. Connect would need a finished object, and the checks have run by
  // then.
  LM_Phapi::LMRegisterAPI(&prog.host());
  if (GetParam().text == nullptr) {
    StdNand* nand = Build();
    ASSERT_NE(nand, nullptr);
    EXPECT_TRUE(prog.host().Errors().empty());
    Destroy(nand);
    return;
  }
  try {
    Build();
    // FAIL leaves the test function at once, so the checks after the catch block are reached only
    // when the exception came.
    FAIL() << "no error report";
  } catch (const HostError& e) {
    EXPECT_EQ(e.Code(), 552u);
    EXPECT_EQ(e.File(), "..\\stdnand");
    EXPECT_EQ(e.Text(), GetParam().text);
  }
  EXPECT_EQ(LM_Phapi::AlignedBufCount(), 0);
  // Exactly one report: the error must not be recorded a second time on its way out of the
  // constructor.
  ASSERT_EQ(prog.host().Errors().size(), 1u);
}

// With code 54 the SE pin must be 0xA9, while code 55 accepts 0xA8. OldBlockK731 passes despite
// its 0xA8 because the older block falls back to the legacy SE pin. OldBlockNotLegacy differs from
// OldBlockLegacy only in the device code.
INSTANTIATE_TEST_SUITE_P(
    Cases, CtorCheckTest,
    ::testing::Values(
        CtorCheckCase{"K731WrongSE", 54, PIN_NAME_E(0xA8), false,
                      "m_pinSE must be A9 on adapter K731"},
        CtorCheckCase{"K731RightSE", 54, PIN_LEGACY_SE, false, nullptr},
        CtorCheckCase{"OtherCodeAnySE", 55, PIN_NAME_E(0xA8), false, nullptr},
        CtorCheckCase{"OldBlockLegacy", 2125, PIN_LEGACY_SE, true, nullptr},
        CtorCheckCase{"OldBlockK731", 54, PIN_NAME_E(0xA8), true, nullptr},
        CtorCheckCase{"OldBlockNotLegacy", 2126, PIN_LEGACY_SE, true,
                      "Obsolete ctor used; please use Parameterset with Pins"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StdNandTest, FullPoolYieldsNoObject) {
  // Takes up so much of the pool that a StdNand no longer fits in what remains.
  void* filler = LM_Phapi::AlignedBufGet(14336 - 64);
  ASSERT_NE(filler, nullptr);
  EXPECT_EQ(AlgoCreate(), nullptr);
  EXPECT_EQ(StdNand::CreateObj(&parms, &_pins, _sects, &params, 0, 0, 0, 0, 0, false), nullptr);
  // The filler alone is counted, so the two failed attempts left no buffer behind.
  EXPECT_EQ(LM_Phapi::AlignedBufCount(), 1);
  const std::string trace = platform::DebugTake();
  EXPECT_NE(trace.find("Error at ..\\LM_Phapi line "), std::string::npos) << trace;
  EXPECT_NE(trace.find("unable to alloc"), std::string::npos) << trace;
  // The constructor must not have run at all when there was no memory for the object.
  EXPECT_EQ(trace.find("CtorInit"), std::string::npos) << trace;
  LM_Phapi::AlignedBufFree(filler);
}

TEST_F(StdNandTest, TypeQueryThroughEveryPart) {
  StdNand* nand = StdNand::CreateObj(&parms, &_pins, _sects, &params, &nandotp_info, 0, 0, 0, 0,
                                     0, false);
  ASSERT_NE(nand, nullptr);
  // The implicit conversions reach the query through two different bases, and both must give the
  // same type number.
  HVAlgorithm* hv = nand;
  FlashAlg* flash = nand;
  EXPECT_EQ(nand->m_AlgoType, 0x80000005u);
  EXPECT_EQ(hv->AlgoTypeGet(), 5u);
  EXPECT_EQ(flash->AlgoTypeGet(), 5u);
  Destroy(nand);
}

TEST_F(StdNandTest, SupportQueries) {
  StdNand* nand = StdNand::CreateObj(&parms, &_pins, _sects, &params, &nandotp_info, 0, 0, 0, 0,
                                     0, false);
  ASSERT_NE(nand, nullptr);
  AlgImagePaging* paging = nand;
  int dummy = 0;
  // Starts out non-null, so that the null seen after the call proves that IsSupported wrote it.
  // The pointer is set again before later queries for the same reason.
  void* out = &dummy;
  EXPECT_TRUE(paging->IsSupported(AlgorithmTypes::ALG_SUPPORT_IMAGE_PAGING, &out));
  EXPECT_EQ(out, nullptr);
  EXPECT_TRUE(paging->IsSupported(AlgorithmTypes::ALG_SUPPORT_IMAGE_PAGING, nullptr));
  out = &dummy;
  // An unknown query is answered with false, yet the output is cleared all the same.
  EXPECT_FALSE(paging->IsSupported(AlgorithmTypes::ALG_SUPPORT_QUERY_E(1), &out));
  EXPECT_EQ(out, nullptr);
  EXPECT_FALSE(paging->IsSupported(AlgorithmTypes::ALG_SUPPORT_QUERY_E(7), nullptr));

  // Super-Boost before Initialize has built the bus engine: error 552 without a text.
  out = &dummy;
  EXPECT_FALSE(paging->IsSupported(AlgorithmTypes::ALG_SUPPORT_SUPER_BOOST, &out));
  EXPECT_EQ(out, nullptr);
  EXPECT_NE(platform::DebugTake().find("Error at ..\\stdnand line "), std::string::npos);
  // From here on a host is present, and the same query ends in an exception instead of returning
  // false.
  Connect(nand);
  try {
    paging->IsSupported(AlgorithmTypes::ALG_SUPPORT_SUPER_BOOST, nullptr);
    FAIL() << "no error report";
  } catch (const HostError& e) {
    EXPECT_EQ(e.Code(), 552u);
    EXPECT_EQ(e.File(), "..\\stdnand");
    EXPECT_FALSE(e.HasText());
  }
  Destroy(nand);
}

// The destructor gives every host array back and deletes its heap arrays.
TEST_F(StdNandTest, DestructionReturnsHostMemory) {
  StdNand* nand = StdNand::CreateObj(&parms, &_pins, _sects, &params, &nandotp_info, 0, 0, 0, 0,
                                     0, false);
  ASSERT_NE(nand, nullptr);
  Connect(nand);
  sim::Host& host = prog.host();
  // Allocated from the host because the destructor returns these arrays to the host, which
  // therefore has to be connected first.
  nand->m_PrimaryBadBlockInfo_p = static_cast<u8*>(host.MemAlloc(1024));
  nand->m_SecondaryBadBlockInfo_p = static_cast<u8*>(host.MemAlloc(1024));
  nand->m_pBBMarkPageBuf = static_cast<u8*>(host.MemAlloc(2112));
  // One bit per page: 1024 * 64 / 8 = 8192 bytes.
  nand->m_pPageFreeStatus = static_cast<u8*>(host.MemAlloc(1024 * 64 / 8));
  // One 16-bit entry per block, 2048 bytes in all.
  nand->m_pBlockLastFreeSpaceBgnPage = static_cast<u16*>(host.MemAlloc(1024 * 2));
  nand->m_pPreProgBlocks = static_cast<u8*>(host.MemAlloc(9));
  ASSERT_EQ(host.LiveBlocks(), 6u);

  Destroy(nand);
  // Zero live blocks shows that all six arrays came back, and the empty problem list that the host
  // found nothing wrong with how they were returned.
  EXPECT_EQ(host.LiveBlocks(), 0u);
  EXPECT_TRUE(host.MemoryProblems().empty());
  EXPECT_EQ(LM_Phapi::AlignedBufCount(), 0);
}

// During a job the pool holds the object, then its bus engine, then its manager; the destructor
// deletes both and the pool is empty again.
TEST_F(StdNandTest, DestructionDeletesTheEngineAndTheManager) {
  StdNand* nand = StdNand::CreateObj(&parms, &_pins, _sects, &params, &nandotp_info, 0, 0, 0, 0,
                                     0, false);
  ASSERT_NE(nand, nullptr);
  Connect(nand);
  // Set up by hand in the order of a job: the engine is created and initialised with the connected
  // host before the manager is built.
  nand->m_pNandAPI = NANDHardwareAPI::CreateObj();
  ASSERT_NE(nand->m_pNandAPI, nullptr);
  ASSERT_EQ(nand->m_pNandAPI->Initialize(&prog.host(), true), 0);
  // Filled by position, so the order counts. The block, page and word figures repeat this build's
  // geometry: 1024 blocks, 64 pages, at most 20 bad blocks, 2048 + 64 words.
  BadBlockMgr::BB_SCHEME_PARAMS bb = {1024, 1024, 64, 20, 2048, 64, &prog.host(), 8, 0, 0, 0, 0, 0};
  nand->m_bb_mgr_p = BBMgr_None::Construct(&bb);
  ASSERT_NE(nand->m_bb_mgr_p, nullptr);
  ASSERT_EQ(LM_Phapi::AlignedBufCount(), 3);
  // Drops the text of the construction, so that the positions found below belong to the
  // destruction alone.
  platform::DebugTake();

  Destroy(nand);
  EXPECT_EQ(LM_Phapi::AlignedBufCount(), 0);
  const std::string trace = platform::DebugTake();
  const std::size_t dtor = trace.find("StdNand dtor\n");
  const std::size_t mgr = trace.find("BBMgr_None: dtor\n");
  ASSERT_NE(dtor, std::string::npos) << trace;
  ASSERT_NE(mgr, std::string::npos) << trace;
  // The manager's line comes after StdNand's, which shows that it is deleted from within the
  // StdNand destructor.
  EXPECT_LT(dtor, mgr);
  EXPECT_EQ(prog.host().LiveBlocks(), 0u);
  EXPECT_TRUE(prog.host().MemoryProblems().empty());
  EXPECT_TRUE(prog.host().Errors().empty());
}

// Super-Boost is what the engine's FPGA offers, unless the module has turned it off.
struct SuperBoostCase {
  u16 version;
  u8 revision;
  bool offered;
};

// Does not use the StdNandTest fixture, whose programmer is built with the default configuration.
// Here the FPGA version has to be chosen before the programmer exists.
class SuperBoostTest : public ::testing::TestWithParam<SuperBoostCase> {
 protected:
  void TearDown() override {
    LM_Phapi::ModuleExit();
    platform::DebugTake();
    // The test sets this global to true; left that way, it would turn Super-Boost off for the
    // cases that follow.
    bDisable_SB = false;
  }
};

TEST_P(SuperBoostTest, FollowsTheFpgaAndTheModuleFlag) {
  sim::ProgrammerConfig config;
  config.fpga.version = GetParam().version;
  config.fpga.revision = GetParam().revision;
  sim::Programmer prog(config);
  StdNand* nand = StdNand::CreateObj(&_parms, &_pins, _sects, &alg_params, &nandotp_info, 0, 0, 0,
                                     0, 0, false);
  ASSERT_NE(nand, nullptr);
  static_cast<HVAlgorithm*>(nand)->ProgApiPtrSet(&prog.host());
  nand->m_pNandAPI = NANDHardwareAPI::CreateObj();
  ASSERT_NE(nand->m_pNandAPI, nullptr);
  // The engine has to be initialised before the query, since without one IsSupported reports error
  // 552.
  ASSERT_EQ(nand->m_pNandAPI->Initialize(&prog.host(), nand->m_bNandLegacyMode), 0);

  AlgImagePaging* paging = nand;
  EXPECT_EQ(paging->IsSupported(AlgorithmTypes::ALG_SUPPORT_SUPER_BOOST, nullptr),
            GetParam().offered);
  // The flag is read at each query, so setting it on a finished object is enough. It overrides an
  // FPGA that offers the mode and leaves image paging alone.
  bDisable_SB = true;
  EXPECT_FALSE(paging->IsSupported(AlgorithmTypes::ALG_SUPPORT_SUPER_BOOST, nullptr));
  EXPECT_TRUE(paging->IsSupported(AlgorithmTypes::ALG_SUPPORT_IMAGE_PAGING, nullptr));
  Destroy(nand);
  EXPECT_EQ(LM_Phapi::AlignedBufCount(), 0);
}

// The answer does not simply grow with the version: 0xF112 offers the mode, while the higher
// 0xF116 does not.
INSTANTIATE_TEST_SUITE_P(Fpgas, SuperBoostTest,
                         ::testing::Values(SuperBoostCase{0xF116, 6, false},
                                           SuperBoostCase{0xF111, 3, false},
                                           SuperBoostCase{0xF112, 2, true},
                                           SuperBoostCase{0xF117, 0, true},
                                           SuperBoostCase{0xF117, 1, true}));

}  // namespace
