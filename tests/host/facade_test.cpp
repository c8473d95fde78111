/*
 * Exercises the LM_Phapi facade and its free functions on a simulated programmer, reading results
 * from board registers, the host's error list and event log, and the debug channel. LM_Phapi keeps
 * its state in statics shared by all tests, so they call ModuleExit at their start or end to drop
 * the registered host. Registering a host runs the set-up, which finds the board generation, saves
 * the wait states and runs the callbacks. With a host registered an error is recorded there and
 * thrown as HostError; without one it becomes debug text and the call returns.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/LM_Phapi.h"
#include "platform/debug.h"
#include "sim/BoardMap.h"
#include "sim/Programmer.h"

namespace {

// Registers a fresh simulated host for each test. The debug text is taken first, so leftovers from
// an earlier test cannot satisfy a later comparison.
class FacadeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::DebugTake();
    LM_Phapi::LMRegisterAPI(&prog.host());
  }
  void TearDown() override { LM_Phapi::ModuleExit(); }

  // Runs f, expecting the host's error report; returns it.
  template <typename F>
  sim::ErrorReport ExpectError(F f) {
    // Errors accumulate in the host, so the check is for exactly one more than before; an error
    // reported twice would fail here.
    const std::size_t before = prog.host().Errors().size();
    EXPECT_THROW(f(), HostError);
    EXPECT_EQ(prog.host().Errors().size(), before + 1);
    // EXPECT does not stop the function, so the list may still be empty here, and back() on an
    // empty vector is undefined.
    return prog.host().Errors().empty() ? sim::ErrorReport{} : prog.host().Errors().back();
  }

  sim::Programmer prog;
};

TEST_F(FacadeTest, PoolHandsOutFourByteBlocksLastInFirstOut) {
  // A request for 0 bytes still takes a block of 4, which is why b lies 4 bytes after a.
  auto* a = static_cast<unsigned char*>(LM_Phapi::AlignedBufGet(0));
  auto* b = static_cast<unsigned char*>(LM_Phapi::AlignedBufGet(0));
  EXPECT_EQ(b - a, 4);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a) % 4, 0u);
  auto* c = static_cast<unsigned char*>(LM_Phapi::AlignedBufGet(5));
  EXPECT_EQ(c - b, 4);
  auto* d = static_cast<unsigned char*>(LM_Phapi::AlignedBufGet(1));
  EXPECT_EQ(d - c, 8);  // 5 rounds up to 8
  EXPECT_EQ(LM_Phapi::AlignedBufCount(), 4);
  LM_Phapi::AlignedBufFree(d);
  auto* e = static_cast<unsigned char*>(LM_Phapi::AlignedBufGet(1));
  EXPECT_EQ(e, d);  // the freed top block is handed out again
  // Null stands for the top block: four calls take the count from 4 to 0 without naming a block,
  // and the next request gets the address of a again.
  for (int i = 0; i < 4; ++i) LM_Phapi::AlignedBufFree(nullptr);
  EXPECT_EQ(LM_Phapi::AlignedBufCount(), 0);
  EXPECT_EQ(LM_Phapi::AlignedBufGet(8), a);
  LM_Phapi::AlignedBufFree(nullptr);
}

// The pool holds 14336 bytes. A refused request must leave the count alone, or later frees would
// release the wrong block.
TEST_F(FacadeTest, PoolAcceptsABlockEndingAtItsEndAndRefusesOneByteMore) {
  void* whole = LM_Phapi::AlignedBufGet(14336);
  ASSERT_NE(whole, nullptr);
  LM_Phapi::AlignedBufFree(whole);

  auto err = ExpectError([] { LM_Phapi::AlignedBufGet(14337); });
  EXPECT_EQ(err.code, 31u);
  EXPECT_EQ(err.file, "..\\LM_Phapi");
  EXPECT_EQ(err.text, "unable to alloc 14337 bytes");
  EXPECT_EQ(LM_Phapi::AlignedBufCount(), 0);  // nothing recorded

  // 14000 + 400 = 14400 exceeds 14336, so the limit applies to the sum of live blocks and not just
  // to a single request.
  LM_Phapi::AlignedBufGet(14000);
  err = ExpectError([] { LM_Phapi::AlignedBufGet(400); });
  EXPECT_EQ(err.text, "unable to alloc 400 bytes");
  EXPECT_EQ(LM_Phapi::AlignedBufCount(), 1);
  LM_Phapi::AlignedBufFree(nullptr);
}

TEST_F(FacadeTest, PoolRefusesTheFourteenthLiveBlock) {
  // Thirteen blocks of 16 bytes use 208 of 14336 bytes, so the next refusal comes from the limit
  // on the number of blocks and not from lack of space.
  for (int i = 0; i < 13; ++i) ASSERT_NE(LM_Phapi::AlignedBufGet(16), nullptr);
  auto err = ExpectError([] { LM_Phapi::AlignedBufGet(16); });
  EXPECT_EQ(err.code, 31u);
  EXPECT_EQ(err.text, "too many elements allocated");
  EXPECT_EQ(LM_Phapi::AlignedBufCount(), 13);
}

TEST(FacadeNoHost, PoolErrorsGoToTheDebugChannelAndReturnNull) {
  LM_Phapi::ModuleExit();
  platform::DebugTake();
  // With no host there is nothing to throw through, so the error function returns and the caller
  // must be ready for a null block.
  EXPECT_EQ(LM_Phapi::AlignedBufGet(20000), nullptr);
  const std::string dbg = platform::DebugTake();
  EXPECT_NE(dbg.find("Error at ..\\LM_Phapi line "), std::string::npos);
  EXPECT_NE(dbg.find(": unable to alloc 20000 bytes\n"), std::string::npos);

  // Null text leaves out the colon and message after the line number. The code 553 does not appear
  // in the debug text either.
  ExcErrorMsg(553, 77, "BadBlockMgr", nullptr);
  EXPECT_EQ(platform::DebugTake(), "Error at BadBlockMgr line 77\n");
  EXPECT_FALSE(LM_Phapi::m_initialized);
}

TEST_F(FacadeTest, ErrorReportReachesTheHostWithAllFields) {
  auto err = ExpectError([] { ExcErrorMsg(553, 1234, "..\\stdnand", "Missing parameter: X"); });
  EXPECT_EQ(err.code, 553u);
  EXPECT_EQ(err.line, 1234);
  EXPECT_EQ(err.file, "..\\stdnand");
  EXPECT_EQ(err.text, "Missing parameter: X");
  EXPECT_TRUE(err.has_text);
  // has_text keeps a report without a message apart from one whose message is empty.
  err = ExpectError([] { ExcErrorMsg(39, 5, "f", nullptr); });
  EXPECT_FALSE(err.has_text);
}

// One input for the event log and the exact pieces the host should receive, in order.
struct EvtCase {
  const char* name;
  std::string text;
  std::vector<std::string> posted;
};

TEST_F(FacadeTest, Post2EvtLogCutsLinesAndPieces) {
  const std::string l200(200, 'x');
  // A piece holds at most 85 characters, so 200 become 85 + 85 + 30. Empty lines post nothing. A
  // carriage return splits the text when there is no line feed; in "a\rb\nc" the line feed splits
  // and the carriage return stays inside the first piece.
  const std::vector<EvtCase> cases = {
      {"crlf runs", "line one\r\n\r\nline two", {"line one", "line two"}},
      {"long line", l200, {l200.substr(0, 85), l200.substr(85, 85), l200.substr(170)}},
      {"exactly 85", std::string(85, 'a'), {std::string(85, 'a')}},
      {"86", std::string(86, 'a'), {std::string(85, 'a'), "a"}},
      {"trailing lf", "only line\n", {"only line"}},
      {"lone cr", "first\rsecond", {"first", "second"}},
      {"lf wins over cr", "a\rb\nc", {"a\rb", "c"}},
      {"empty", "", {}},
      {"blank lines", "\n\n\r\n", {}},
  };
  for (const auto& c : cases) {
    prog.host().ClearEventLog();
    Post2EvtLog(c.text.c_str());
    EXPECT_EQ(prog.host().EventLog(), c.posted) << c.name;
  }
}

TEST_F(FacadeTest, ZrPrintfGoesToTheEventLogOnlyWhenAsked) {
  zr_printf("value %d\n", 7);
  EXPECT_EQ(platform::DebugTake(), "value 7\n");
  EXPECT_TRUE(prog.host().EventLog().empty());

  // Set-up runs once per ModuleExit, so the facade is closed and registered again to have set-up
  // run with the setting in place.
  LM_Phapi::ModuleExit();
  prog.host().SetValue("Debug Messages in Eventlog", 1);
  LM_Phapi::LMRegisterAPI(&prog.host());
  // The result counts the newline, "a x\nb" being 5 characters, although the log receives two
  // lines without it.
  EXPECT_EQ(zr_printf("a %s\nb", "x"), 5);
  EXPECT_EQ(prog.host().EventLog(), (std::vector<std::string>{"a x", "b"}));

  // output is cut at 999 characters
  prog.host().ClearEventLog();
  const std::string big(1500, 'y');
  // As with the standard printf family, the result is the full formatted length, 1500, even though
  // the output was cut.
  EXPECT_EQ(zr_printf("%s", big.c_str()), 1500);
  std::size_t total = 0;
  // The 999 characters arrive in pieces of at most 85, so their lengths have to be added up.
  for (auto& l : prog.host().EventLog()) total += l.size();
  EXPECT_EQ(total, 999u);
}

TEST_F(FacadeTest, BoardGenerationAndWaitStates) {
  EXPECT_EQ(theLM_Phapi.m_nBoardGen, 2);
  EXPECT_EQ(theLM_Phapi.m_nSavedWaitStates, 5);

  LM_Phapi::SetFPGAAccessWS(12);
  // The wait states sit in bits 4 to 7. With 12 the register reads 0xFFF000C0, and the next check
  // makes sure the bits around the field kept their values.
  EXPECT_EQ((prog.board().Peek(sim::map::kCs0Option, 4) >> 4) & 0xF, 12u);
  EXPECT_EQ(prog.board().Peek(sim::map::kCs0Option, 4) & ~0xF0u, 0xFFF00000u);
  // -1 brings back the value saved at registration, here 5.
  LM_Phapi::SetFPGAAccessWS(-1);
  EXPECT_EQ((prog.board().Peek(sim::map::kCs0Option, 4) >> 4) & 0xF, 5u);

  // 16 does not fit the four-bit field; it is refused before the register is written, so 5 is
  // still there.
  auto err = ExpectError([] { LM_Phapi::SetFPGAAccessWS(16); });
  EXPECT_EQ(err.code, 39u);
  EXPECT_EQ((prog.board().Peek(sim::map::kCs0Option, 4) >> 4) & 0xF, 5u);
}

TEST(FacadeBoards, FirstGenerationPatchesTheMemoryController) {
  // On this generation the wait states go to the kCs3Option register instead of kCs0Option, and
  // bit 0x8000 must be clear afterwards.
  sim::Programmer prog({sim::BoardGen::kGen1, 3, 0xF});
  platform::DebugTake();
  LM_Phapi::LMRegisterAPI(&prog.host());
  EXPECT_EQ(theLM_Phapi.m_nBoardGen, 1);
  EXPECT_EQ(theLM_Phapi.m_nSavedWaitStates, 3);
  LM_Phapi::SetFPGAAccessWS(9);
  const u32 option = prog.board().Peek(sim::map::kCs3Option, 4);
  EXPECT_EQ((option >> 4) & 0xF, 9u);
  EXPECT_EQ(option & 0x8000u, 0u);
  EXPECT_NE(platform::DebugTake().find("LM_Phapi::SetFPGAAccessWS: patching mem controller setup\n"),
            std::string::npos);
  LM_Phapi::ModuleExit();
}

TEST(FacadeBoards, UnknownBoardIsError37) {
  sim::Programmer prog({sim::BoardGen::kUnknown, 5, 0xF});
  EXPECT_THROW(LM_Phapi::LMRegisterAPI(&prog.host()), HostError);
  ASSERT_EQ(prog.host().Errors().size(), 1u);
  EXPECT_EQ(prog.host().Errors()[0].code, 37u);
  EXPECT_EQ(prog.host().Errors()[0].text, "unable to determine Controller Board type");
  // Set-up failed, yet the host stays registered: the SetFPGAAccessWS error below still reaches
  // its error list.
  EXPECT_FALSE(LM_Phapi::m_initialized);
  EXPECT_THROW(LM_Phapi::SetFPGAAccessWS(3), HostError);
  EXPECT_EQ(prog.host().Errors().back().text, "unknown Controller Board type");
  LM_Phapi::ModuleExit();
}

TEST_F(FacadeTest, SocketModesAndDutMasks) {
  prog.board().Poke(sim::map::kDutSel, 2, 0x50FF);  // DUTs 0 and 2, low bits set
  // The top four bits of the register are the DUT mask, 5 here. The socket mask is 0xA, so a DUT's
  // number and its socket's number are not interchangeable.
  EXPECT_EQ(ActiveDUTMaskGet(), 0x5);
  EXPECT_EQ(ActiveSocketMaskGet(), 0xA);

  LM_Phapi::SetSingleSktMode(3);
  // For argument 3, bit 2 of the top nibble is set and 2 goes into bits 8 to 11; the low byte 0xFF
  // is kept.
  EXPECT_EQ(prog.board().Peek(sim::map::kDutSel, 2), 0x42FFu);
  EXPECT_NE(prog.board().Peek(sim::map::kConfig, 2) & 0x200u, 0u);
  u16 dut = 0, socket = 0;
  EXPECT_TRUE(LM_Phapi::ActiveReadDUTGet(&dut));
  EXPECT_EQ(dut, 3);
  EXPECT_TRUE(LM_Phapi::ActiveReadSocketGet(&socket));
  EXPECT_EQ(socket, 2);

  LM_Phapi::SetSingleSktMode(0);
  EXPECT_EQ(prog.board().Peek(sim::map::kDutSel, 2), 0x00FFu);
  EXPECT_EQ(ActiveDUTMaskGet(), 0);

  LM_Phapi::SetGangSktMode(0xF);
  EXPECT_EQ(prog.board().Peek(sim::map::kDutSel, 2), 0xF0FFu);
  EXPECT_EQ(prog.board().Peek(sim::map::kConfig, 2) & 0x200u, 0u);
  // Gang mode has no single DUT to read from, so the query answers false and the caller must check
  // the result before using dut.
  EXPECT_FALSE(LM_Phapi::ActiveReadDUTGet(&dut));

  EXPECT_EQ(ExpectError([] { LM_Phapi::SetSingleSktMode(5); }).code, 39u);
  EXPECT_EQ(ExpectError([] { LM_Phapi::SetGangSktMode(16); }).code, 39u);
}

TEST_F(FacadeTest, ModeBits) {
  auto mode = [&] { return prog.board().Peek(sim::map::kNandMode, 2); };
  LM_Phapi::SetNandLegacyMode(true);
  EXPECT_EQ(mode(), 0x10u);
  LM_Phapi::Set32BitAddressShift(1);
  EXPECT_EQ(mode(), 0x410u);
  // Each call clears both shift bits before setting its own: 1 gives 0x400, 0 gives 0x2 and 7
  // gives neither. The legacy bit 0x10 is untouched throughout.
  LM_Phapi::Set32BitAddressShift(0);
  EXPECT_EQ(mode(), 0x12u);
  LM_Phapi::Set32BitAddressShift(7);
  EXPECT_EQ(mode(), 0x10u);

  // address shift follows the byte-swap bit
  LM_Phapi::EnableAddressShift(false);
  EXPECT_EQ(mode() & 0x2u, 0x2u);
  LM_Phapi::EnableHWByteSwap(true);
  LM_Phapi::EnableAddressShift(false);
  // Switching the shift off sets 0x2 while byte swap is off and clears it while byte swap is on.
  EXPECT_EQ(mode() & 0x2u, 0u);
  LM_Phapi::EnableAddressShift(true);
  EXPECT_EQ(mode() & 0x2u, 0x2u);

  LM_Phapi::OSC_Control_A31(true, static_cast<AlgorithmTypes::OSC_FREQ_E>(0x5A));
  EXPECT_EQ((prog.board().Peek(sim::map::kTiming, 4) >> 16) & 0xFF, 0x5Au);
  EXPECT_NE(prog.board().Peek(sim::map::kConfig, 2) & 0x1000u, 0u);
  EXPECT_EQ(prog.board().Peek(sim::map::kPinCtrl, 4) & 0x80000000u, 0u);
  LM_Phapi::OSC_Control_A31(false, static_cast<AlgorithmTypes::OSC_FREQ_E>(0));
  EXPECT_EQ(prog.board().Peek(sim::map::kConfig, 2) & 0x1000u, 0u);
  EXPECT_NE(prog.board().Peek(sim::map::kPinCtrl, 4) & 0x80000000u, 0u);

  ScopePinSet(true);
  EXPECT_EQ(prog.board().Peek(sim::map::kScope, 2), 0x80u);
  prog.board().Poke(sim::map::kFpgaVersion, 4, 0x0312F116);
  // The version is the low half of the 32-bit register; 0x0312 above it is dropped.
  EXPECT_EQ(LM_Phapi::FPGAVerGet(), 0xF116);
}

TEST_F(FacadeTest, FailStatusPerDut) {
  AlgorithmTypes::DEV_OP_E op;
  // The odd start value shows that a DUT without a failure has its address written as 0 rather
  // than left alone.
  u64 addr = 99;
  LM_Phapi::SocketFailStatusGet(2, op, addr);
  EXPECT_EQ(op, AlgorithmTypes::NO_OP);
  EXPECT_EQ(addr, 0u);
  // Mask 0x6 marks DUTs 1 and 2, so DUT 2 returns the operation and address while DUT 0 still
  // answers NO_OP.
  LM_Phapi::SocketFailStatusSet(AlgorithmTypes::PROGRAM, 0x6, (17u << 12) | 3);
  LM_Phapi::SocketFailStatusGet(2, op, addr);
  EXPECT_EQ(op, AlgorithmTypes::PROGRAM);
  EXPECT_EQ(addr, (17u << 12) | 3);
  LM_Phapi::SocketFailStatusGet(0, op, addr);
  EXPECT_EQ(op, AlgorithmTypes::NO_OP);

  EXPECT_EQ(ExpectError([&] { LM_Phapi::SocketFailStatusGet(4, op, addr); }).text,
            "assert failed: nDUT<MAX_SOCKET_NUM");
  EXPECT_EQ(ExpectError([&] { LM_Phapi::SocketFailStatusGet(-1, op, addr); }).text,
            "assert failed: nDUT>=0");
  LM_Phapi::SocketFailStatusClear();
  LM_Phapi::SocketFailStatusGet(1, op, addr);
  EXPECT_EQ(op, AlgorithmTypes::NO_OP);
}

TEST_F(FacadeTest, ClockMsCountsOnAcrossTheWrap) {
  // The board's microsecond counter is 32 bits wide and passes zero halfway through the 3 s step.
  // The milliseconds must still grow by 3000, give or take 1 for rounding.
  prog.board().SetClockOffsetUs(0xFFFFFFFFu - 1500000u);  // 1.5 s before the wrap
  const u32 before = LM_Phapi::ClockMS();
  prog.board().Advance(3000000000ull);  // 3 s of model time
  const u32 after = LM_Phapi::ClockMS();
  EXPECT_GE(after, before + 2999);
  EXPECT_LE(after, before + 3001);
}

int g_callback_runs = 0;
void CountingCallback() { ++g_callback_runs; }

TEST(FacadeCallbacks, RunAtSetUpAndAnEleventhIsIgnored) {
  LM_Phapi::ModuleExit();
  sim::Programmer prog;
  g_callback_runs = 0;
  platform::DebugTake();
  // Callbacks are queued before a host exists. Ten slots, 0 to 9, are filled; the eleventh call
  // leaves only a debug message.
  for (int i = 0; i < 11; ++i) LM_Phapi::InitCallbackSet(&CountingCallback);
  EXPECT_NE(platform::DebugPeek().find("LM_Phapi::InitCallbackSet: Max exceeded\n"),
            std::string::npos);
  LM_Phapi::LMRegisterAPI(&prog.host());
  EXPECT_EQ(g_callback_runs, 10);
  const std::string dbg = platform::DebugTake();
  EXPECT_NE(dbg.find("LM_Phapi: InitializeCallBack_0\n"), std::string::npos);
  EXPECT_NE(dbg.find("LM_Phapi: InitializeCallBack_9\n"), std::string::npos);
  // set-up runs once; a second registration only replaces the host
  LM_Phapi::LMRegisterAPI(&prog.host());
  EXPECT_EQ(g_callback_runs, 10);
  LM_Phapi::ModuleExit();
}

TEST(FacadeMallocInfo, ListKeepsOrderAndRemovesTheFirstMatch) {
  platform::DebugTake();
  int a = 0, b = 0;
  AddMallocInfo(&a, 10, "one.cpp");
  AddMallocInfo(&b, 20, "two.cpp");
  AddMallocInfo(&a, 30, "three.cpp");
  RemoveMallocInfo(&a);
  int c = 0;
  RemoveMallocInfo(&c);  // unknown: nothing happens
  DumpMallocInfo();
  const std::string dbg = platform::DebugTake();
  EXPECT_EQ(dbg.find("DumpMallocInfo:\n"), 0u);
  const auto two = dbg.find("two.cpp line 20");
  const auto three = dbg.find("three.cpp line 30");
  EXPECT_NE(two, std::string::npos);
  EXPECT_NE(three, std::string::npos);
  EXPECT_LT(two, three);
  EXPECT_EQ(dbg.find("one.cpp"), std::string::npos);
  LM_Phapi::ModuleExit();
}

}  // namespace
