// Page program and compare along the CPU-driven cycles and the FPGA state machine, bit-error
// counting and records, socket modes, and what failing or hanging devices do to the results.
#include <algorithm>

#include "sim/BoardMap.h"
#include "sim/Timing.h"
#include "tests/hw/engine_fixture.h"

namespace {

using enginetest::Config;
using enginetest::Engine;
using enginetest::ExpectError;
using enginetest::kPageBytes;
using enginetest::Pattern;

// ---------------------------------------------------------------- CPU-driven cycles

TEST(CpuCycles, GangProgramAndCompareOnEveryDut) {
  Engine e(Config(0x0009, 0));
  ASSERT_TRUE(e.Init());
  const auto data = Pattern(1);
  EXPECT_EQ(e.ProgramCpu(3, 5, data), 0);
  for (int n = 0; n < 4; ++n) EXPECT_EQ(e.prog.nand(n)->Page(3, 5), data) << n;
  EXPECT_EQ(e.CompareCpu(3, 5, data), 0);
  // The program brings one page in and the compare takes one page out; status polls are counted
  // apart from data_out. The address count is four cycles for each of the two.
  EXPECT_EQ(e.prog.Cycles(2).data_in, kPageBytes);
  EXPECT_EQ(e.prog.Cycles(2).data_out, kPageBytes);
  EXPECT_EQ(e.prog.Cycles(2).address, 8u);

  // a DUT holding other data is the only one reported
  auto other = data;
  other[100] ^= 0x10;
  e.prog.nand(1)->SetPage(3, 6, other);
  for (int n : {0, 2, 3}) e.prog.nand(n)->SetPage(3, 6, data);
  EXPECT_EQ(e.CompareCpu(3, 6, data), 0x2);
}

TEST(CpuCycles, AddressCycleGivesEachDutItsOwnBlockAndRestoresTheSelect) {
  Engine e(Config(0x0009, 0));
  ASSERT_TRUE(e.Init());
  *e.api->m_pDutAddrSelReg = 0x0003;
  // Four different blocks need different row bytes in the same cycle: with page 7, block 10 is row
  // 647 (0x287) and sends 0x87 then 0x02, while block 40 is row 2567 (0xA07) and sends 0x07 then
  // 0x0A.
  const u32 blocks[4] = {10, 20, 30, 40};
  const auto data = Pattern(2);
  e.CeLow();
  *e.api->m_pDutAddrSelReg = 0;
  e.Cmd(0x80);
  e.Address(blocks, 7);
  e.api->DataWriteBuff8(data.data(), kPageBytes);
  e.Cmd(0x10);
  EXPECT_EQ(e.BusyWait(750), 0);
  for (int n = 0; n < 4; ++n) {
    EXPECT_EQ(e.prog.nand(n)->Page(blocks[n], 7), data) << n;
    EXPECT_EQ(e.prog.nand(n)->ProgrammedPages(), 1u);
    // The last address bytes were 0x02, 0x05, 0x07 and 0x0A, so zeros show that the per-DUT
    // registers are cleared after use instead of keeping them.
    EXPECT_EQ(*e.api->m_pDutAddrReg[n], 0);
  }
  *e.api->m_pDutAddrSelReg = 0x0005;
  e.api->AddrWriteSet(std::array<u16, 4>{0, 0, 0, 0}.data());
  EXPECT_EQ(*e.api->m_pDutAddrSelReg, 0x0005);
}

TEST(CpuCycles, ProgramFailureShowsInTheStatusCompare) {
  sim::ProgrammerConfig cfg = Config(0x0009, 0);
  cfg.sockets[2].faults.program_fail = {{4, 0}};
  cfg.sockets[0].write_protected = true;
  Engine e(cfg);
  ASSERT_TRUE(e.Init());
  // StatusFail wants bits 7 and 6 set and bit 0 clear. The write-protected DUT 0 lacks bit 7 and
  // DUT 2 raises bit 0, so the result is 0x1 | 0x4.
  EXPECT_EQ(e.ProgramCpu(4, 0, Pattern(3)), 0x5);
  EXPECT_TRUE(e.prog.nand(2)->PageErased(4, 0));
  EXPECT_FALSE(e.prog.nand(1)->PageErased(4, 0));
}

TEST(CpuCycles, BusyPollsRunOutOnADeviceThatStaysBusy) {
  sim::ProgrammerConfig cfg = Config(0x0009, 0);
  cfg.sockets[3].faults.never_ready = true;
  Engine e(cfg);
  ASSERT_TRUE(e.Init());
  e.CeLow();
  e.Cmd(0xFF);
  const u64 t0 = e.prog.NowNs();
  // Only DUT 3 keeps its ready bit low, so BusyWait never sees 0 and uses up all its polls; the
  // other three have dropped out of the returned mask.
  EXPECT_EQ(e.BusyWait(500), 0x8);
  // 500 polls of a read and ten delay passes each: real time, not a count that ends early
  EXPECT_GE(e.prog.NowNs() - t0, 499 * 10 * sim::timing::kDelayLoopNs);
  EXPECT_EQ(e.prog.Cycles(3).status, 500u);
}

TEST(CpuCycles, ReadTimeoutCoversTheReadTime) {
  // the device table waits 30 polls after a read command; the model's read must fit in them
  Engine e(Config(0x0009, 0));
  ASSERT_TRUE(e.Init());
  e.CeLow();
  e.Cmd(0x00);
  e.Address(1, 1);
  e.Cmd(0x30);
  EXPECT_EQ(e.BusyWait(30), 0);
}

struct CountingCase {
  int allowed;
  u16 failing;
};

class CountingCompare : public ::testing::TestWithParam<CountingCase> {};

TEST_P(CountingCompare, AllowanceEqualToTheCountPasses) {
  const CountingCase c = GetParam();
  sim::ProgrammerConfig cfg = Config(0x0009, 0);
  // DUT 2: three bits wrong in byte 40 and one in byte 900; DUT 0: one bit in byte 5
  cfg.sockets[2].faults.read_flips = {{2, 3, 40, 0}, {2, 3, 40, 1}, {2, 3, 40, 7}, {2, 3, 900, 4}};
  cfg.sockets[0].faults.read_flips = {{2, 3, 5, 2}};
  Engine e(cfg);
  ASSERT_TRUE(e.Init());
  const auto data = Pattern(4);
  ASSERT_EQ(e.ProgramCpu(2, 3, data), 0);
  e.ReadSetup(2, 3);
  u32 out[4] = {0, 0, 0, 0};
  // The count runs over the whole page for each DUT, and a DUT fails at the byte where it goes
  // above the allowance. out packs that byte position with the count reached in the top byte. For
  // DUT 2 an allowance of 0 or 2 is exceeded at byte 40 with 3 errors, an allowance of 3 only at
  // byte 900 with 4, and an allowance of 4 not at all.
  EXPECT_EQ(e.api->DataCompareBuff8(data.data(), kPageBytes, c.allowed, out), c.failing);
  if (c.failing & 0x4) {
    EXPECT_EQ(out[2], c.allowed < 3 ? (40u | 3u << 24) : (900u | 4u << 24));
  }
  if (c.failing & 0x1) {
    EXPECT_EQ(out[0], 5u | 1u << 24);
  }
  EXPECT_EQ(out[1], 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, CountingCompare,
                         ::testing::Values(CountingCase{0, 0x5}, CountingCase{2, 0x4},
                                           CountingCase{3, 0x4}, CountingCase{4, 0x0}));

TEST(CpuCycles, SingleSocketModeDrivesOneDutAndReadsItsPort) {
  Engine e(Config(0x0009, 0));
  ASSERT_TRUE(e.Init());
  LM_Phapi::SetSingleSktMode(3);  // DUT 2
  const auto data = Pattern(5);
  e.CeLow();
  EXPECT_EQ(e.ProgramCpu(8, 8, data), 0);
  EXPECT_EQ(e.prog.nand(2)->Page(8, 8), data);
  EXPECT_TRUE(e.prog.nand(0)->PageErased(8, 8));
  EXPECT_TRUE(e.prog.nand(3)->PageErased(8, 8));

  // The read is started on all four DUTs in gang mode, then single mode selects the port to read.
  // The other DUTs were not programmed on this page, so getting the data back shows that the port
  // is DUT 2's.
  LM_Phapi::SetGangSktMode(0xF);
  e.ReadSetup(8, 8);
  LM_Phapi::SetSingleSktMode(3);
  std::vector<u8> read(kPageBytes);
  for (auto& b : read) b = static_cast<u8>(*e.api->m_pSktDataReg);
  EXPECT_EQ(read, data);
}

// ---------------------------------------------------------------- state machine

struct SmVariant {
  u16 version;
  u8 revision;
};

class SmPaths : public ::testing::TestWithParam<SmVariant> {};

TEST_P(SmPaths, StateMachineLeavesTheSameDeviceBytesAsTheCpuPath) {
  Engine e(Config(GetParam().version, GetParam().revision));
  ASSERT_TRUE(e.Init());
  e.SmSetup();
  for (u32 p = 0; p < 4; ++p) {
    const auto data = Pattern(10 + p);
    const bool second = p & 1;
    EXPECT_EQ(e.ProgramSm(20, p, data, second), 0) << p;
  }
  e.SmSetup();
  EXPECT_FALSE(e.prog.fpga().StateMachineBusy());
  for (u32 p = 0; p < 4; ++p) {
    // SmSetup has given the bus to the state machine through the switch masks; they are reset
    // before the CPU drives the cycles itself.
    e.api->SM_ResetSwitchMask();
    EXPECT_EQ(e.ProgramCpu(21, p, Pattern(10 + p)), 0);
  }
  for (int n = 0; n < 4; ++n)
    for (u32 p = 0; p < 4; ++p) {
      EXPECT_EQ(e.prog.nand(n)->Page(20, p), Pattern(10 + p)) << n << " " << p;
      EXPECT_EQ(e.prog.nand(n)->Page(20, p), e.prog.nand(n)->Page(21, p));
    }
  EXPECT_EQ(e.prog.fpga().stats().sm_programs, 4u);
  EXPECT_EQ(e.prog.fpga().stats().page_ram_hazards, 0u);

  // compare from both buffers: clean, then with a DUT that differs
  e.SmSetup();
  EXPECT_EQ(e.CompareSm(20, 0, Pattern(10), false), 0);
  EXPECT_EQ(e.CompareSm(20, 1, Pattern(11), true), 0);
  e.prog.nand(3)->SetPage(20, 2, Pattern(99));
  // A data mismatch sets the DUT's bit in the low nibble only, here 1 << 3. A timeout would set it
  // in both nibbles, as the never-ready test shows.
  EXPECT_EQ(e.CompareSm(20, 2, Pattern(12), false), 0x8);
  EXPECT_EQ(e.prog.fpga().stats().sm_compares, 3u);
}

INSTANTIATE_TEST_SUITE_P(Variants, SmPaths,
                         ::testing::Values(SmVariant{0xF110, 3}, SmVariant{0xF111, 4},
                                           SmVariant{0xF116, 6}, SmVariant{0xF112, 2},
                                           SmVariant{0xF117, 0}, SmVariant{0xF117, 1}));

TEST(StateMachine, OverlapsTheNextCopyWithTheRunningProgram) {
  Engine e(Config(0xF116, 6));
  ASSERT_TRUE(e.Init());
  e.SmSetup();
  // page p is started, page p + 1 is copied while it runs, then p's result is collected
  u8 result = 0;
  e.SmAddress(30, 0, false);
  // The pattern is a temporary that is gone after this statement, so the copy has to be complete
  // when the call returns; the transfer started next reads from the page RAM.
  e.api->CopyData2BRAM(Pattern(0).data(), false, kPageBytes);
  e.api->SM_DataWriteBuff8(kPageBytes, false);
  for (u32 p = 1; p < 8; ++p) {
    const bool buf = p & 1;
    e.SmAddress(30, p, buf);
    e.api->CopyData2BRAM(Pattern(p).data(), buf, kPageBytes);
    // Guards the test itself: if the program had already ended, no overlap would take place and
    // the zero hazard count would prove nothing.
    EXPECT_TRUE(e.prog.fpga().StateMachineBusy());
    // Page p - 1 is collected here, before its successor is started, so only one transfer is in
    // flight at a time. Copying ahead works because odd and even pages use different buffers.
    result |= e.api->SM_ProgData_GetResult();
    e.api->SM_DataWriteBuff8(kPageBytes, buf);
  }
  result |= e.api->SM_ProgData_GetResult();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(e.prog.fpga().stats().page_ram_hazards, 0u);
  EXPECT_EQ(e.prog.fpga().stats().cpu_cycles_while_sm_busy, 0u);
  for (u32 p = 0; p < 8; ++p) EXPECT_EQ(e.prog.nand(1)->Page(30, p), Pattern(p));

  // copying into the buffer the running transfer reads from is noticed
  e.SmAddress(30, 8, false);
  e.api->CopyData2BRAM(Pattern(8).data(), false, kPageBytes);
  e.api->SM_DataWriteBuff8(kPageBytes, false);
  e.api->CopyData2BRAM(Pattern(9).data(), false, kPageBytes);
  // The counter is the only sign of the clash: the program still reports success and the page
  // holds Pattern(8), as the last two checks show.
  EXPECT_GT(e.prog.fpga().stats().page_ram_hazards, 0u);
  EXPECT_EQ(e.api->SM_ProgData_GetResult(), 0);
  EXPECT_EQ(e.prog.nand(1)->Page(30, 8), Pattern(8));
}

TEST(StateMachine, FailingProgramsAreTheDutMaskInBothNibbles) {
  sim::ProgrammerConfig cfg = Config(0xF116, 6);
  cfg.sockets[0].faults.program_fail = {{5, 1}};
  cfg.sockets[2].faults.program_fail = {{5, 1}};
  Engine e(cfg);
  ASSERT_TRUE(e.Init());
  e.SmSetup();
  EXPECT_EQ(e.ProgramSm(5, 0, Pattern(1), false), 0);
  EXPECT_EQ(e.ProgramSm(5, 1, Pattern(2), true), 0x55);
  EXPECT_NE(platform::DebugTake().find("ProgData_GetResult: DUT timeout, mask 0x5\n"), std::string::npos);
  // the result is taken; the reset pulse leaves the machine ready for the next page
  EXPECT_EQ(e.ProgramSm(5, 2, Pattern(3), false), 0);
  EXPECT_EQ(e.prog.nand(1)->Page(5, 1), Pattern(2));
  EXPECT_TRUE(e.prog.nand(2)->PageErased(5, 1));
}

TEST(StateMachine, DeviceThatNeverGetsReadyIsADutTimeout) {
  sim::ProgrammerConfig cfg = Config(0xF111, 6);
  cfg.sockets[1].faults.never_ready = true;
  Engine e(cfg);
  ASSERT_TRUE(e.Init());
  e.SmSetup();
  const u64 t0 = e.prog.NowNs();
  // The machine itself finishes and names DUT 1, mask 0x2 in both nibbles. This takes at least the
  // status timeout, in contrast to a hung machine, which yields 0xFF.
  EXPECT_EQ(e.ProgramSm(5, 0, Pattern(1), false), 0x22);
  EXPECT_GE(e.prog.NowNs() - t0, sim::timing::kSmStatusTimeoutNs);
  EXPECT_EQ(e.CompareSm(5, 0, Pattern(1), false), 0x22);
  EXPECT_NE(platform::DebugTake().find("VerData_GetResult: DUT timeout, mask 0x2\n"), std::string::npos);
}

TEST(StateMachine, HungMachineRunsThePollCountOut) {
  Engine e(Config(0xF116, 6));
  ASSERT_TRUE(e.Init());
  e.SmSetup();
  e.api->SM_ResetSwitchMask();  // the machine cannot drive the bus without its switch masks
  u64 t0 = e.prog.NowNs();
  // 0xFF means that the machine did not finish within the polls, so no single DUT is named. The
  // lower bound on the time is 1000001 polls of one register access each; the verify further down
  // gives up earlier, after at least 100001 and in less time than 1000001 would take.
  EXPECT_EQ(e.ProgramSm(6, 0, Pattern(1), false), 0xFF);
  EXPECT_GE(e.prog.NowNs() - t0, 1000001ull * sim::timing::kCpuAccessNs);
  EXPECT_NE(platform::DebugTake().find("ProgData_GetResult: SM timeout\n"), std::string::npos);
  EXPECT_TRUE(e.prog.nand(0)->PageErased(6, 0));

  // The switch masks are restored in the next line, so this second hang comes from the simulator's
  // flag and not from the missing masks.
  e.prog.fpga().SetStateMachineHang(true);
  e.api->SM_SetSwitchMask(2, 1);
  t0 = e.prog.NowNs();
  EXPECT_EQ(e.CompareSm(6, 0, Pattern(1), false), 0xFF);
  EXPECT_GE(e.prog.NowNs() - t0, 100001ull * sim::timing::kCpuAccessNs);
  EXPECT_LT(e.prog.NowNs() - t0, 1000001ull * sim::timing::kCpuAccessNs);
  EXPECT_NE(platform::DebugTake().find("VerData_GetResult: SM timeout\n"), std::string::npos);
}

TEST(StateMachine, InvalidCompareResultIsAnError) {
  Engine e(Config(0xF116, 6));
  ASSERT_TRUE(e.Init());
  e.SmSetup();
  // Has to come after SmSetup, because the clearing done there checks that the compare result
  // resets and would already report the stuck bit.
  e.prog.fpga().StuckBits(sim::map::kFpgaBase + sim::map::kSmCompQOff, 0xFFFFFFFF, 0x100);
  // An erased page reads as 0xFF, so the compare data match and the error can stem only from the
  // stuck bit 0x100.
  ExpectError(e, [&] { e.CompareSm(1, 0, std::vector<u8>(kPageBytes, 0xFF), false); }, 32,
              "VerData_GetResult: invalid SM_COMP_Q_REG");
  const std::string trace = platform::DebugTake();
  EXPECT_NE(trace.find("VerData_GetResult: SM_COMP_Q_REG return 0x100\n"), std::string::npos) << trace;
}

TEST(StateMachine, InterleavedVerifyFailsAPageThatReadsBackWrong) {
  sim::ProgrammerConfig cfg = Config(0xF116, 6);
  cfg.sockets[3].faults.read_flips = {{7, 1, 33, 2}};
  Engine e(cfg);
  ASSERT_TRUE(e.Init());
  e.SmSetup();
  e.api->SM_SetInterleavedVerify(true);
  EXPECT_NE(*e.api->m_pSmCountReg & 0x20, 0u);
  EXPECT_EQ(e.ProgramSm(7, 0, Pattern(1), false), 0);
  // Programming itself succeeds on DUT 3; the flipped bit in the read-back is what makes it fail,
  // and it is reported like a program failure, in both nibbles. Page 0 has no flip and passes.
  EXPECT_EQ(e.ProgramSm(7, 1, Pattern(2), true), 0x88);
  e.api->SM_SetInterleavedVerify(false);
  EXPECT_EQ(*e.api->m_pSmCountReg & 0x20, 0u);
}

TEST(StateMachine, SingleSocketModeProgramsOneDut) {
  Engine e(Config(0xF117, 1));
  ASSERT_TRUE(e.Init());
  e.SmSetup();
  LM_Phapi::SetSingleSktMode(2);  // DUT 1
  EXPECT_EQ(e.ProgramSm(9, 9, Pattern(7), false), 0);
  EXPECT_EQ(e.prog.nand(1)->Page(9, 9), Pattern(7));
  for (int n : {0, 2, 3}) EXPECT_TRUE(e.prog.nand(n)->PageErased(9, 9));
  EXPECT_EQ(e.prog.Cycles(0).data_in, 0u);
}

TEST(StateMachine, EmptySocketFailsItsDutOnly) {
  sim::ProgrammerConfig cfg = Config(0xF116, 6);
  cfg.sockets[2].present = false;
  Engine e(cfg);
  ASSERT_TRUE(e.Init());
  e.SmSetup();
  EXPECT_EQ(e.ProgramSm(1, 1, Pattern(1), false), 0x44);
  EXPECT_EQ(e.prog.nand(3)->Page(1, 1), Pattern(1));
}

// ---------------------------------------------------------------- bit errors

TEST(BitErrors, RegisterFieldsAreNibblesWithoutRecordsAndBytesWithThem) {
  // Both versions see the same 20 errors on DUT 1 and one on DUT 3, and differ only in the
  // register layout. Version 0xF110 has four bits per DUT, at bit 4 * n, and stops at 15; 0xF116
  // has eight bits, at bit 8 * n, and can hold 20.
  for (u16 version : {0xF110, 0xF116}) {
    sim::ProgrammerConfig cfg = Config(version, 6);
    for (u32 bit = 0; bit < 8; ++bit) {  // DUT 1: 8 + 8 + 4 = 20 bit errors
      cfg.sockets[1].faults.read_flips.push_back({2, 0, 10, static_cast<u8>(bit)});
      cfg.sockets[1].faults.read_flips.push_back({2, 0, 11, static_cast<u8>(bit)});
    }
    for (u8 bit : {0, 1, 2, 3}) cfg.sockets[1].faults.read_flips.push_back({2, 0, 12, bit});
    cfg.sockets[3].faults.read_flips = {{2, 0, 2100, 5}};
    Engine e(cfg);
    ASSERT_TRUE(e.Init());
    e.SmSetup();
    ASSERT_EQ(e.ProgramSm(2, 0, Pattern(1), false), 0);
    EXPECT_EQ(e.CompareSm(2, 0, Pattern(1), true), 0xA);
    const u32 reg = *e.api->m_pSmErrBReg;
    if (version == 0xF110)
      EXPECT_EQ(reg, 0xFu << 4 | 1u << 12) << "4-bit fields saturate at 15";
    else
      EXPECT_EQ(reg, 20u << 8 | 1u << 24);
  }
}

TEST(BitErrors, RecordsCountPerSectorInBothStructures) {
  sim::ProgrammerConfig cfg = Config(0xF116, 6);
  // DUT 0: byte 2050 (spare piece 0) and byte 2066 (spare piece 1), one bit each;
  // DUT 2: two bits at byte 600 (main sector 1) and one at 1100 (main sector 2)
  cfg.sockets[0].faults.read_flips = {{3, 3, 2050, 0}, {3, 3, 2066, 7}};
  cfg.sockets[2].faults.read_flips = {{3, 3, 600, 1}, {3, 3, 600, 2}, {3, 3, 1100, 3}};
  for (u8 structure : {0, 1}) {
    Engine e(cfg);
    e.host().SetValue("Error bits allowed per sector", 4);
    e.host().SetValue("sector structure for error bits", structure);
    ASSERT_TRUE(e.Init());
    e.SmSetup();
    ASSERT_EQ(e.ProgramSm(3, 3, Pattern(3), false), 0);
    ASSERT_EQ(e.CompareSm(3, 3, Pattern(3), false), 0x5);
    // The upper half is the byte position, and 2u << 8 is DUT 2's count of two wrong bits in that
    // byte.
    EXPECT_EQ(*e.api->m_pErrBRecords, 600u << 16 | 2u << 8);  // first record: lowest position
    u8 counts[NANDHardwareAPI::kErrSectors][4] = {};
    const u32 reg = e.api->GetBitErrStatus(counts, 2048);
    EXPECT_EQ(reg, 2u | 3u << 16);
    if (structure == 0) {  // 528-byte sectors over the whole page
      EXPECT_EQ(counts[1][2], 2);   // 600 / 528
      EXPECT_EQ(counts[2][2], 1);   // 1100 / 528
      EXPECT_EQ(counts[3][0], 2);   // 2050 and 2066 / 528
    } else {                       // 512 main bytes + 16 spare bytes per sector
      // Main sectors are position / 512: 600 gives 1 and 1100 gives 2. Spare pieces are (position
      // - 2048) / 16: 2050 gives 0 and 2066 gives 1, so DUT 0's two errors, which share sector 3
      // in the other structure, fall into separate sectors here.
      EXPECT_EQ(counts[1][2], 2);
      EXPECT_EQ(counts[2][2], 1);
      EXPECT_EQ(counts[0][0], 1);  // byte 2050: spare piece 0
      EXPECT_EQ(counts[1][0], 1);  // byte 2066: spare piece 1
    }
  }
}

// The record positions come from the FPGA: one that points far beyond the page is not counted
// (and writes nothing outside the counts), the others still are.
TEST(BitErrors, ARecordBeyondThePageCountsForNoSector) {
  sim::ProgrammerConfig cfg = Config(0xF116, 6);
  cfg.sockets[2].faults.read_flips = {{3, 3, 600, 1}, {3, 3, 600, 2}, {3, 3, 1100, 3}};
  for (u8 structure : {0, 1}) {
    Engine e(cfg);
    e.host().SetValue("Error bits allowed per sector", 4);
    e.host().SetValue("sector structure for error bits", structure);
    ASSERT_TRUE(e.Init());
    e.SmSetup();
    ASSERT_EQ(e.ProgramSm(3, 3, Pattern(3), false), 0);
    ASSERT_EQ(e.CompareSm(3, 3, Pattern(3), false), 0x4);
    // records the FPGA cannot produce, placed in its first page buffer
    e.api->m_pErrBRecords = e.api->m_FPGA_BRAM_p;
    // Position 65535 would be sector 124 at 528 bytes each, far past the page's last one, so its
    // two bits must not be counted. The second record, one bit at byte 1100, is within the page
    // and makes up the whole expected total.
    e.api->m_pErrBRecords[0] = 0xFFFFu << 16 | 2u << 8;
    e.api->m_pErrBRecords[1] = 1100u << 16 | 1u << 8;
    u8 counts[NANDHardwareAPI::kErrSectors][4] = {};
    e.api->GetBitErrStatus(counts, 2048);
    int total = 0;
    for (auto& row : counts)
      for (u8 c : row) total += c;
    EXPECT_EQ(total, 1);
    EXPECT_EQ(counts[2][2], 1);  // byte 1100 in both structures
  }
}

TEST(BitErrors, WithoutRecordsOrLimitOnlyTheRegisterIsReturned) {
  sim::ProgrammerConfig cfg = Config(0xF116, 6);
  cfg.sockets[0].faults.read_flips = {{3, 3, 7, 0}};
  Engine e(cfg);
  ASSERT_TRUE(e.Init());  // no per-sector limit
  e.SmSetup();
  ASSERT_EQ(e.ProgramSm(3, 3, Pattern(3), false), 0);
  ASSERT_EQ(e.CompareSm(3, 3, Pattern(3), false), 0x1);
  u8 counts[4][4] = {};
  // The register still reports DUT 0's one wrong bit, but no per-sector limit was set before Init,
  // so counts is left untouched.
  EXPECT_EQ(e.api->GetBitErrStatus(counts, 2048), 1u);
  for (auto& row : counts)
    for (u8 c : row) EXPECT_EQ(c, 0);
}

}  // namespace
