// Super-Boost streaming from the host's mass storage, the mass-storage operations, and the
// register and page-RAM self-tests against a healthy and a corrupted FPGA.
#include <algorithm>

#include "sim/BoardMap.h"
#include "sim/Timing.h"
#include "tests/hw/engine_fixture.h"

namespace {

namespace map = sim::map;
using enginetest::Config;
using enginetest::Engine;
using enginetest::ExpectError;
using enginetest::kPageBytes;
using enginetest::kPages;
using enginetest::Pattern;

// The stream bookkeeping of a Super-Boost pass over whole blocks (mode 0 page data): the loader
// is kept just ahead of the page being started, one transfer per page, the previous page's
// result collected while the next one is set up.
struct StreamPass {
  Engine& e;
  // loaded is how far the loader has been told to go, required the end of the data the next
  // transfer needs, and bram the page RAM offset where that transfer begins, all in bytes. units
  // counts the 512-byte sectors TopUp has requested; Seek resets the other three but not units.
  u32 loaded = 0, required = 0, bram = 0, units = 0;
  bool first = true;

  // Loads whole sectors, so after a load loaded is at most 511 bytes ahead of required. From
  // loaded 8192, the fourth page raises required to 8448 and one sector brings loaded to 8704; the
  // fifth needs 10560, which takes four sectors and gives 10752.
  void TopUp() {
    if (loaded >= required) return;
    const u32 n = (required - loaded + 511) / 512;
    // A load issued while the loader still runs is refused with error 553, hence the wait before
    // each one.
    e.api->SD_MassStorageWaitDone();
    e.api->SD_MassStorageLoad(static_cast<int>(n));
    loaded += 512 * n;
    units += n;
  }

  // Returns void because the fatal assertions inside need it. The host is asked where the stream
  // stands and is sent a seek only when that differs from position.
  void Seek(u64 position) {
    e.api->SD_MassStorageWaitDone();
    u64 a = 0, b = 0, c = 0;
    e.host().MassStorageCmd(MS_CMD_QUERY, &a, &b, &c);
    ASSERT_EQ(a, 1u);
    if (b != position) {
      a = 1;
      b = position;
      c = 0;
      ASSERT_NE(e.host().MassStorageCmd(MS_CMD_SEEK, &a, &b, &c), 0);
    }
    // Counts 0x2000 bytes, 16 sectors, as present before TopUp has loaded anything. When
    // SB_MassStorageGetCurrentBRAMBuffer returns true, all three offsets move up by 0x2000, which
    // keeps loaded 0x2000 ahead of required.
    loaded = 0x2000;
    required = 0;
    bram = 0;
    if (e.api->SB_MassStorageGetCurrentBRAMBuffer()) {
      loaded += 0x2000;
      required += 0x2000;
      bram += 0x2000;
    }
    // The loader address cannot be set while the loader is busy, so this wait must come first. The
    // next load then lands directly behind the 0x2000 bytes already counted.
    e.api->SD_MassStorageWaitDone();
    e.api->SB_MassStorageSetAddrWrapMode(1);
    e.api->SB_MassStorageSetBRAMAddr(loaded);
  }

  // Returns the OR of the per-page failure bits.
  u8 Run(AlgorithmTypes::DEV_OP_E op, u64 position, u32 first_block, u32 blocks) {
    Seek(position);
    e.api->SM_Clear();
    u8 fails = 0;
    for (u32 b = first_block; b < first_block + blocks; ++b) {
      static_cast<void>(static_cast<u16>(*e.api->m_pDataReg));
      e.api->SM_SetSwitchMask(2, 0);
      *e.mask = 0xFF00;
      required += kPageBytes;
      TopUp();
      bool buffer = false;
      for (u32 p = 0; p < kPages; ++p) {
        // Page p's address goes to the buffer that the running transfer does not use, so it may be
        // written before page p - 1 has finished. The result, however, has to be taken before
        // SB_StartOp, which raises an error while the machine is busy.
        e.SmAddress(b, p, buffer);
        if (p > 0) fails |= e.api->SM_VerData_GetResult();
        e.api->SD_MassStorageWaitDone();
        e.api->SB_StartOp(op, kPageBytes, bram, true, first, buffer);
        // The last page of a block asks for nothing more, since the next block adds its own first
        // page before its page loop. Without this check that page would be counted twice, and the
        // final block would load past the end of the pass.
        if (p + 1 < kPages) {
          required += kPageBytes;
          TopUp();
        }
        // bram only grows here. Even from 0, nine pages take it to 19008, past the 0x4800 bytes at
        // which the copy test below wraps, so the wrapping is left to what lies behind SB_StartOp.
        bram += kPageBytes;
        buffer = !buffer;
      }
      fails |= e.api->SM_VerData_GetResult();
      // Holds at each block end because 64 pages of 2112 bytes are 135168 bytes, exactly 264
      // sectors, so the rounding in TopUp leaves nothing over.
      EXPECT_EQ(loaded, required);
      e.api->SM_ResetSwitchMask();
    }
    e.api->SD_MassStorageWaitDone();
    e.api->SB_MassStorageSetAddrWrapMode(0);
    e.api->SD_MassStorageSetNumPages(16);
    e.api->SM_ResetSwitchMask();
    u64 a = 1, next = position + 512ull * units, c = 0;
    e.host().MassStorageCmd(MS_CMD_ADVANCE, &a, &next, &c);
    return fails;
  }
};

class SuperBoost : public ::testing::TestWithParam<std::pair<u16, u8>> {};

TEST_P(SuperBoost, StreamsBlocksFromMassStorageIntoEveryDut) {
  sim::ProgrammerConfig cfg = Config(GetParam().first, GetParam().second);
  // Block 2, page 40, byte 1000, bit 3 of DUT 2 is flipped on reading only. The stored page stays
  // right, so the direct page check after programming passes and the fault shows up first in the
  // verify pass.
  cfg.sockets[2].faults.read_flips = {{2, 40, 1000, 3}};
  Engine e(cfg);
  constexpr u32 kBlockBytes = kPageBytes * kPages;
  std::vector<u8> image;
  for (u32 i = 0; i < 3 * kPages; ++i) {
    const auto page = Pattern(100 + i);
    image.insert(image.end(), page.begin(), page.end());
  }
  e.host().SetImage(image);
  ASSERT_TRUE(e.Init());
  e.SmSetup();

  StreamPass program{e};
  EXPECT_EQ(program.Run(AlgorithmTypes::PROGRAM, kBlockBytes, 1, 2), 0);  // image blocks 1, 2
  // Two blocks are 270336 bytes; less the 8192 that Seek counts as loaded this leaves 262144
  // bytes, or 512 sectors.
  EXPECT_EQ(program.units, (2 * kBlockBytes - 0x2000) / 512);
  for (int n = 0; n < 4; ++n)
    for (u32 b = 1; b <= 2; ++b)
      for (u32 p = 0; p < kPages; ++p)
        ASSERT_EQ(e.prog.nand(n)->Page(b, p), Pattern(100 + b * kPages + p)) << n << " " << b << " " << p;
  EXPECT_EQ(e.prog.fpga().stats().sm_programs, 2 * kPages);

  // the verify pass over the same window: a seek back, then the compares
  const u64 seeks = e.prog.mass_storage().Seeks();
  StreamPass verify{e};
  verify.first = false;
  EXPECT_EQ(verify.Run(AlgorithmTypes::VERIFY, kBlockBytes, 1, 2), 0x4);  // DUT 2's flipped bit
  EXPECT_EQ(e.prog.mass_storage().Seeks(), seeks + 1);
  EXPECT_EQ(e.prog.fpga().stats().sm_compares, 2 * kPages);
  EXPECT_EQ(*vreg32_p(map::kMsLength0), kPageBytes);
}

INSTANTIATE_TEST_SUITE_P(Variants, SuperBoost,
                         ::testing::Values(std::pair<u16, u8>{0xF112, 2}, std::pair<u16, u8>{0xF117, 1},
                                           std::pair<u16, u8>{0xF117, 0}));

TEST(SuperBoostStream, NoSeekWhenTheStreamStandsAtThePosition) {
  Engine e(Config(0xF117, 1));
  e.host().SetImage(std::vector<u8>(kPageBytes * kPages, 0x3C));
  ASSERT_TRUE(e.Init());
  e.SmSetup();
  StreamPass pass{e};
  pass.Seek(0);
  EXPECT_EQ(e.prog.mass_storage().Seeks(), 0u);
  pass.Seek(4096);
  EXPECT_EQ(e.prog.mass_storage().Seeks(), 1u);
}

TEST(SuperBoostStream, CopyFromThePageRamWrapsAtItsEnd) {
  Engine e(Config(0xF117, 1));
  ASSERT_TRUE(e.Init());
  *vreg32_p(map::kSbPageRamCpu + 0x47FC) = 0x11223344;
  *vreg32_p(map::kSbPageRamCpu) = 0x55667788;
  u8 out[8] = {};
  // The first word is read at 0x47FC, the last of the 0x4800-byte page RAM, and the second at 0.
  // Each word comes out with its most significant byte first, so 0x11223344 gives 11 22 33 44.
  e.api->SB_CopyBRAMBuffer(out, 8, 0x47FC, true);
  EXPECT_EQ(std::vector<u8>(out, out + 8), (std::vector<u8>{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}));
  EXPECT_EQ(*vreg32_p(map::kMsLength1), 8u);
  ExpectError(e, [&] { e.api->SB_CopyBRAMBuffer(out, 6, 0, false); }, 32, "assert failed: (nBytes%4)==0");
  ExpectError(e, [&] { e.api->SB_CopyBRAMBuffer(out, 8, 2, false); }, 32, "assert failed: (byte_addr%4)==0");
}

TEST(SuperBoostStream, StartWhileTheMachineIsBusyIsAnError) {
  Engine e(Config(0xF117, 1));
  ASSERT_TRUE(e.Init());
  e.SmSetup();
  e.SmAddress(1, 0, false);
  e.api->SB_StartOp(AlgorithmTypes::PROGRAM, kPageBytes, 0, true, false, false);
  ExpectError(e, [&] { e.api->SB_StartOp(AlgorithmTypes::PROGRAM, kPageBytes, 0, true, false, true); }, 32,
              "SB_StartOp: SM is busy!");
  // other operations start nothing
  EXPECT_EQ(e.api->SM_VerData_GetResult(), 0);
  e.api->SB_StartOp(AlgorithmTypes::READ, kPageBytes, 0, true, false, false);
  EXPECT_FALSE(e.prog.fpga().StateMachineBusy());
}

TEST(MassStorage, WaitDoneReportsTheLoaderErrors) {
  for (u32 bit : {0x800u, 0x1000u, 0x2000u}) {
    Engine e(Config(0xF117, 1));
    ASSERT_TRUE(e.Init());
    e.api->SD_MassStorageWaitDone();
    e.prog.fpga().InjectMassStorageError(bit);
    e.api->SD_MassStorageLoad(4);
    ExpectError(e, [&] { e.api->SD_MassStorageWaitDone(); }, 553);
  }
}

TEST(MassStorage, LoaderBusyIsRefusedAndTheControlFieldsAreKept) {
  Engine e(Config(0xF112, 2));
  ASSERT_TRUE(e.Init());
  e.api->SB_SetBRAM_Mux(2);
  e.api->SB_MassStorageSetAddrWrapMode(1);
  e.api->SD_MassStorageLoad(8);
  // The count is stored less one: 8 sectors appear as 7 in the field at bit 24. The compare also
  // covers the fields set by the two calls before, which the load must not overwrite.
  EXPECT_EQ(*e.api->m_pMsCtrlReg & 0xFFC00400u, 0x80800400u | 7u << 24);
  ExpectError(e, [&] { e.api->SD_MassStorageLoad(1); }, 553);
  ExpectError(e, [&] { e.api->SB_MassStorageSetBRAMAddr(0x100); }, 553, "SM_BUSY\n");
  e.api->SD_MassStorageWaitDone();
  e.api->SB_MassStorageSetBRAMAddr(0x1234);
  EXPECT_EQ(*e.api->m_pMsBramAddrReg, 0x2468u);
  e.api->SD_MassStorageLoad(true);
  EXPECT_TRUE(e.api->SB_MassStorageGetCurrentBRAMBuffer());
  e.api->SD_MassStorageWaitDone();
  e.api->SD_MassStorageLoad(false);
  EXPECT_FALSE(e.api->SB_MassStorageGetCurrentBRAMBuffer());
  e.api->SD_MassStorageWaitDone();

  ExpectError(e, [&] { e.api->SB_SetBRAM_Mux(1); }, 32, "assert failed: false");
  ExpectError(e, [&] { e.api->SB_DataInputSel(2); }, 32, "assert failed: false");
  e.api->SB_DataInputSel(1);
  EXPECT_NE(*e.api->m_pSmCtrlReg & 0x20000, 0u);
  e.api->SB_Reset();
  EXPECT_EQ(*e.api->m_pMsCtrlReg & 0xFF800000u, 15u << 24);
  EXPECT_EQ(*e.api->m_pSmCtrlReg & 0x20000, 0u);
}

TEST(MassStorage, AddressThatDoesNotReadBackIsAnError) {
  Engine e(Config(0xF117, 1));
  ASSERT_TRUE(e.Init());
  // Clears bit 4 of whatever the register holds. The address 0x2008 is written doubled, as 0x4010,
  // so it reads back as 0x4000 and the mismatch is reported. An address whose double has bit 4
  // clear would pass unnoticed.
  e.prog.fpga().StuckBits(map::kFpgaBase + map::kMsBramAddrOff, 0xFFFFFFEF, 0);
  ExpectError(e, [&] { e.api->SB_MassStorageSetBRAMAddr(0x2008); }, 553, "i=000\n");
}

// ---------------------------------------------------------------- set-up checks

TEST(SetUp, InitNandParametersChecksAndTheBusyWaitRegister) {
  {
    Engine e(Config(0xF110, 5));
    ASSERT_TRUE(e.Init());
    NAND_API_PARMS p{kPageBytes, 4, 12, 0, 1, 0};
    ExpectError(e, [&] { e.api->SM_InitNandParameters(&p); }, 32, "unsupported data width");
    p = {kPageBytes, 4, 8, 3, 1, 350};
    platform::DebugTake();
    e.api->SM_InitNandParameters(&p);
    EXPECT_EQ(*e.api->m_pSmCountReg, 0x3314u);
    EXPECT_EQ(*e.api->m_SM_START_ADDR_REG, kPageBytes);
    EXPECT_EQ(e.api->m_dwBuf2Offset, 0x4000u);
    // Revision 5 has no busy delay: the 350 us request is answered with a trace message and the
    // register stays 0. Revision 6 below accepts it.
    EXPECT_EQ(*e.api->m_SM_BUSYWAIT_REG, 0u);
    const std::string trace = platform::DebugTake();
    EXPECT_NE(trace.find("NandAPI params: PageSize=2112\tNumAddrBytes=4\tTwoByteReadCmd=1\tWaitStates=3\n"),
              std::string::npos);
    EXPECT_NE(trace.find("*WARNNING, Delay before busy poll NOT supportted while uSdelayBusyPoll = #350!!!!!\n"),
              std::string::npos);
  }
  {
    Engine e(Config(0xF110, 6));
    ASSERT_TRUE(e.Init());
    NAND_API_PARMS p{1056, 5, 16, 0, 0, 350};
    e.api->SM_InitNandParameters(&p);
    // 350 us at 48 clocks per microsecond are 16800 clocks.
    EXPECT_EQ(*e.api->m_SM_BUSYWAIT_REG, 16800u);
    EXPECT_EQ(*e.api->m_pSmCountReg, 0x405u);
    EXPECT_EQ(e.api->m_dwDataMask, 0xFFFFu);
    EXPECT_EQ(e.api->m_dwPageRamSize, 0x1200u);
    EXPECT_NE(platform::DebugTake().find("*m_SM_BUSYWAIT_REG = #16800(clks at 48Mhz)\n"), std::string::npos);
  }
  {
    Engine e(Config(0xF110, 3));
    ASSERT_TRUE(e.Init());
    e.prog.fpga().StuckBits(map::kFpgaBase + map::kSmCountOff, 0xFFFFFFFF, 0x40);
    NAND_API_PARMS p{kPageBytes, 4, 8, 0, 1, 0};
    ExpectError(e, [&] { e.api->SM_InitNandParameters(&p); }, 32, "SM_COUNT_REG verify fail");
    EXPECT_EQ(e.api->m_dwBuf2Offset, 0x1000u);
    e.prog.fpga().ClearStuckBits();
    e.prog.fpga().StuckBits(map::kFpgaBase + map::kSmStartOff, 0xFFFFFFFE, 0);
    // With bit 0 stuck low the even size 2112 would read back correctly. 2113 comes back as 2112,
    // so the odd size is what exposes the fault.
    p.PageSize = 2113;
    ExpectError(e, [&] { e.api->SM_InitNandParameters(&p); }, 32, "m_SM_START_ADDR_REG verify fail");
  }
}

struct RegisterFault {
  u32 offset;  // in the FPGA window
  u32 and_mask, or_mask;
  const char* text;
};

class SmRegisterChecks : public ::testing::TestWithParam<RegisterFault> {};

TEST_P(SmRegisterChecks, DefaultsAndClearDetectStuckRegisters) {
  const RegisterFault f = GetParam();
  Engine e(Config(0xF116, 6));
  ASSERT_TRUE(e.Init());
  e.prog.fpga().StuckBits(map::kFpgaBase + f.offset, f.and_mask, f.or_mask);
  ExpectError(e, [&] { e.api->SetFPGADefaults(); }, 32, f.text);
}

// An and_mask of ~0u keeps all bits, and the or_mask holds the chosen ones at 1. The texts
// beginning with Clear come from the same SetFPGADefaults call, which therefore has to include the
// clearing of the state machine and its results.
INSTANTIATE_TEST_SUITE_P(
    Table, SmRegisterChecks,
    ::testing::Values(RegisterFault{map::kSmCountOff, ~0u, 0x1, "SetFPGADefaults: Register reset fail"},
                      RegisterFault{map::kSmSwitchMaskOff + 8, ~0u, 0x80, "SetFPGADefaults: Register reset fail"},
                      RegisterFault{map::kPinFuncOff, ~0u, 0x4000, "SetFPGADefaults: Register reset fail"},
                      RegisterFault{map::kSmCtrlOff, ~0u, 0x1, "Clear: SM busy fail"},
                      RegisterFault{map::kSmCtrlOff, ~0u, 0x1000, "Clear: SM reset failed"},
                      RegisterFault{map::kSmCompQOff, ~0u, 0x2, "Clear: Compare result reset failed"},
                      RegisterFault{map::kBitErrOff, ~0u, 0x300, "Clear: BitError result reset failed"}));

// ---------------------------------------------------------------- self-tests

struct SelfTestFault {
  u16 version;
  u8 revision;
  hwaddr_t addr;
  u32 and_mask, or_mask;
  int code;
  bool bram;  // page-RAM test (else register test)
};

class SelfTests : public ::testing::TestWithParam<SelfTestFault> {};

TEST_P(SelfTests, CorruptedRegisterOrPageRamWordFailsWithItsCode) {
  const SelfTestFault f = GetParam();
  Engine e(Config(f.version, f.revision));
  // The fault must be in place before Init, because Initialize runs the self-tests. Engine::Init
  // catches the host's error and returns false, so the details are read from the error report.
  e.prog.fpga().StuckBits(f.addr, f.and_mask, f.or_mask);
  EXPECT_FALSE(e.Init());
  EXPECT_EQ(e.LastError().code, 32u);
  char text[64];
  if (f.bram)
    std::snprintf(text, sizeof text, "Reset to solve: BRAM failed - code %d", f.code);
  else
    std::snprintf(text, sizeof text, "FPGARegisterTest failed - code %d\n", f.code);
  EXPECT_EQ(e.LastError().text, text);
  EXPECT_EQ(e.host().LeakedBlocks(), 0u);  // the pattern buffer went back
}

constexpr hwaddr_t kRam1 = map::kFpgaBase + map::kPageRam1Off;
constexpr hwaddr_t kRam2 = map::kFpgaBase + map::kPageRam2Off;
constexpr hwaddr_t kSbRam = map::kFpgaBase + map::kSbPageRamOff;
constexpr hwaddr_t kAddrBlock = map::kFpgaBase + map::kAddrBlockOff;

INSTANTIATE_TEST_SUITE_P(
    Table, SelfTests,
    ::testing::Values(
        // the seven registers of the register test, in its order
        SelfTestFault{0xF116, 6, map::kCompData, 0xFFFF, 0x0100, 1, false},
        SelfTestFault{0xF116, 6, map::kDutAddr0, 0xFFFE, 0, 2, false},
        SelfTestFault{0xF116, 6, map::kDutAddr0 + 2, 0xFFFF, 0x8000, 3, false},
        SelfTestFault{0xF116, 6, map::kDutAddr0 + 4, 0x7FFF, 0, 4, false},
        SelfTestFault{0xF116, 6, map::kDutAddr0 + 6, 0xFFFF, 0x0001, 5, false},
        SelfTestFault{0xF116, 6, map::kDutAddrSel, 0xFFF7, 0, 6, false},
        SelfTestFault{0xF116, 6, map::kBusCfg, 0xFFFF, 0x0020, 7, false},
        // page RAM: address test, then data test
        SelfTestFault{0xF110, 6, kRam1 + 4 * 700, 0xFFFFFFFF, 0x00010000, 1, true},
        SelfTestFault{0xF110, 6, kRam2 + 4 * 3, 0xFFFFFFFF, 0x80, 2, true},
        SelfTestFault{0xF110, 3, kRam1, 0x7FFFFFFF, 0, 50, true},
        SelfTestFault{0xF110, 6, kAddrBlock + 4 * 15, 0xFFFFFFFF, 0x1, 51, true},
        SelfTestFault{0xF116, 6, kRam2, 0x7FFFFFFF, 0, 52, true},
        SelfTestFault{0xF117, 1, kSbRam + 4 * 4600, 0xFFFFFFF7, 0, 2, true},
        SelfTestFault{0xF112, 2, kSbRam, 0x7FFFFFFF, 0, 3, true},
        SelfTestFault{0xF117, 0, kSbRam + 4 * 2047, 0xFFFFFFFF, 0x400, 1, true}));

TEST(SelfTests, HighByteOfTheBusConfigurationIsNotTested) {
  Engine e(Config(0xF116, 6));
  // Bit 14 lies in the high byte and goes unnoticed, while the table's 0x0020 in the low byte of
  // the same register gives code 7.
  e.prog.fpga().StuckBits(map::kBusCfg, 0xFFFF, 0x4000);
  EXPECT_TRUE(e.Init());
}

TEST(SelfTests, RegistersAreRestoredAndThePageRamIsLeftClear) {
  Engine e(Config(0xF111, 4));
  *vreg16_p(map::kCompData) = 0x1357;
  *vreg16_p(map::kDutAddr0 + 2) = 0x2468;
  *vreg16_p(map::kBusCfg) = 0x0003;
  // The three registers hold values of their own before this call, so finding them unchanged shows
  // that the register test wrote back what it found rather than a default.
  ASSERT_TRUE(e.Init());
  EXPECT_EQ(*vreg16_p(map::kCompData), 0x1357);
  EXPECT_EQ(*vreg16_p(map::kDutAddr0 + 2), 0x2468);
  EXPECT_EQ(*e.api->m_FPGA_BRAM_p, 0u);
  EXPECT_EQ(e.api->m_FPGA_BRAM3_p[2047], 0u);
  EXPECT_EQ(e.api->m_pSmNandAddr[15], 0u);
  EXPECT_EQ(e.prog.Cycles(0).Total(), 0u);  // the tests drove no bus cycle
}

TEST(SelfTests, PatternBufferRefusedIsAMemoryError) {
  Engine e(Config(0xF116, 6));
  // The pattern buffer cannot be allocated under this limit, so Init ends with the memory error
  // 545 instead of a self-test failure, which would be 32.
  e.host().SetMemLimit(1);
  EXPECT_FALSE(e.Init());
  EXPECT_EQ(e.LastError().code, 545u);
}

}  // namespace
