// FPGA detection, pin assignment and the engine's life in the aligned-buffer pool.
#include <algorithm>

#include "sim/BoardMap.h"
#include "tests/hw/engine_fixture.h"

namespace {

using enginetest::Config;
using enginetest::Engine;
using enginetest::ExpectError;

// One FPGA version and revision with everything detection should conclude from it. A refused FPGA
// still has its log lines and flags checked, so those columns count in error rows too.
struct Detection {
  u16 version;
  u8 revision;
  const char* line;   // variant line of the event log, null for none
  u32 error;          // 0 = accepted
  const char* error_text;
  bool speed_up;
  bool sb_supported;
  bool records;
  u8 sb_revision;
};

class FpgaDetection : public ::testing::TestWithParam<Detection> {};

TEST_P(FpgaDetection, VariantTable) {
  const Detection d = GetParam();
  Engine e(Config(d.version, d.revision));
  // Init answers false when detection raised an error; the details are then in LastError.
  const bool ok = e.Init();
  EXPECT_EQ(ok, d.error == 0);
  if (d.error != 0) {
    EXPECT_EQ(e.LastError().code, d.error);
    EXPECT_EQ(e.LastError().text, d.error_text);
    EXPECT_EQ(e.LastError().file, "..\\NANDAPI");
  }
  const auto& log = e.host().EventLog();
  char first[64];
  std::snprintf(first, sizeof first, "FPGA version (0x%X; revision %d)", d.version, d.revision);
  ASSERT_FALSE(log.empty());
  // The version line comes first in the log even when the FPGA is refused, so a refusal can be
  // traced to the version that was read.
  EXPECT_EQ(log[0], first);
  if (d.line != nullptr) {
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[1], d.line);
  } else {
    // An unknown version such as 0x1234 is accepted without a variant line, leaving the version
    // line alone in the log.
    EXPECT_EQ(log.size(), 1u);
  }
  EXPECT_EQ(e.api->SpeedUpInstalled(), d.speed_up);
  EXPECT_EQ(e.api->IsSBSupported(), d.sb_supported);
  EXPECT_EQ(static_cast<bool>(e.api->m_pErrBRecords), d.records);
  EXPECT_EQ(e.api->m_ucSBRevision, d.sb_revision);
  EXPECT_EQ(e.api->m_usFPGAVersion, d.version);
  // An accepted speed-up FPGA runs its register and page RAM tests during Init; their names in the
  // debug text show that they ran.
  if (d.error == 0 && d.speed_up) {
    const std::string trace = platform::DebugPeek();
    EXPECT_NE(trace.find("FPGARegisterTest\n"), std::string::npos);
    EXPECT_NE(trace.find("FPGATest_BRAM\n"), std::string::npos);
  }
}

// Rows sit on both sides of each limit: standard version 7 is refused and 8 accepted, 0xF110 needs
// revision 3, and 0xF112 needs revision 2. In the refused 0xF112 row the SuperBoost revision is
// already stored, but the speed-up and support flags are still false.
INSTANTIATE_TEST_SUITE_P(
    Table, FpgaDetection,
    ::testing::Values(
        Detection{0x0007, 0, "I expect to see a standard FPGA version 8 or higher, but this is version 0x7",
                  553, "wrong FPGA version", false, false, false, 0},
        Detection{0x0008, 0, "Using standard FPGA (0x8)", 0, nullptr, false, false, false, 0},
        Detection{0xF019, 0, "Using Nandx16 TSOP FPGA (0xF019)", 0, nullptr, false, false, false, 0},
        Detection{0xF110, 2, "Using Nand accelerated FPGA (0xF110; revision 2)", 32,
                  "obsolete FPGA revision 0x2", false, false, false, 0},
        Detection{0xF110, 3, "Using Nand accelerated FPGA (0xF110; revision 3)", 0, nullptr, true,
                  false, false, 0},
        Detection{0xF111, 6, "Using Nand accelerated FPGA (0xF111; revision 6)", 0, nullptr, true,
                  false, false, 0},
        Detection{0xF116, 0, "Using Nand accelerated FPGA (0xF116; revision 0)", 0, nullptr, true,
                  false, true, 0},
        Detection{0xF112, 1, "Using Nand-SB FPGA (0xF112; revision 1)", 32, "obsolete FPGA revision 0x1",
                  false, false, false, 1},
        Detection{0xF112, 2, "Using Nand-SB FPGA (0xF112; revision 2)", 0, nullptr, true, true, false, 2},
        Detection{0xF117, 0, "Using Nand-SB FPGA (0xF117; revision 0)", 0, nullptr, true, true, true, 0},
        Detection{0xF117, 1, "Using Nand-SB FPGA (0xF117; revision 1)", 0, nullptr, true, true, true, 1},
        Detection{0x1234, 0, nullptr, 0, nullptr, false, false, false, 0}));

// The page RAM addresses depend on the variant, so code that uses a fixed offset would hit the
// wrong memory on the other one.
TEST(FpgaDetection, SuperBoostFpgasUseTheSuperBoostPageRam) {
  Engine e(Config(0xF117, 1));
  ASSERT_TRUE(e.Init());
  EXPECT_EQ(e.api->m_FPGA_BRAM_p.Addr(), sim::map::kFpgaBase + 0x18000);
  EXPECT_EQ(e.api->m_FPGA_BRAM3_p.Addr(), sim::map::kFpgaBase + 0x1A400);
  // On a SuperBoost FPGA the revision is kept in m_ucSBRevision, so this field stays 0 although
  // the configured revision is 1.
  EXPECT_EQ(e.api->m_ucFPGARevision, 0);
  Engine a(Config(0xF111, 4));
  ASSERT_TRUE(a.Init());
  EXPECT_EQ(a.api->m_FPGA_BRAM_p.Addr(), sim::map::kFpgaBase + 0x10000);
  EXPECT_EQ(a.api->m_FPGA_BRAM3_p.Addr(), sim::map::kFpgaBase + 0x14000);
  EXPECT_FALSE(a.api->m_pErrBRecords);
}

// An error bit limit needs an FPGA with error records. 0xF110 has none, so a limit of 3 makes Init
// fail and is reset to 0; 0xF116 has them and keeps the 3.
TEST(FpgaDetection, ErrorBitsPerSectorNeedTheRecords) {
  {
    Engine e(Config(0xF110, 6));
    // Host values have to be in place before Init, which takes them over into the engine.
    e.host().SetValue("Error bits allowed per sector", 3);
    EXPECT_FALSE(e.Init());
    EXPECT_EQ(e.LastError().code, 553u);
    EXPECT_EQ(e.LastError().text,
              "!!!!!System or FPGA or 16bits can't support Error Bits for Sector, DISABLED IT!!!!!\n");
    EXPECT_EQ(e.api->m_ucErrBitsPerSector, 0);
  }
  {
    Engine e(Config(0xF116, 6));
    e.host().SetValue("Error bits allowed per sector", 3);
    e.host().SetValue("sector structure for error bits", 1);
    ASSERT_TRUE(e.Init());
    EXPECT_EQ(e.api->m_ucErrBitsPerSector, 3);
    EXPECT_EQ(e.api->m_ucSectorStructure, 1);
    const std::string trace = platform::DebugTake();
    EXPECT_NE(trace.find("ErrBitsAllowedPerSector = #3 \n"), std::string::npos);
    EXPECT_NE(trace.find("Sector Structre for Error Bits:  528B (512B of main area + 16 of spare area)\n"),
              std::string::npos);
  }
  {
    Engine e(Config(0xF116, 6));
    ASSERT_TRUE(e.Init());
    EXPECT_NE(platform::DebugTake().find("Error Bits Checking for Sector Disabled\n"), std::string::npos);
  }
}

TEST(EngineLife, LivesInThePoolAndRestoresTheBoardWhenDeleted) {
  sim::Programmer prog(Config(0xF116, 6));
  LM_Phapi::LMRegisterAPI(&prog.host());
  // The pool is compared with its own earlier count, so the test does not depend on what
  // registration may have left in it.
  const int before = LM_Phapi::AlignedBufCount();
  NANDHardwareAPI* api = NANDHardwareAPI::CreateObj();
  ASSERT_NE(api, nullptr);
  EXPECT_EQ(LM_Phapi::AlignedBufCount(), before + 1);
  // These are the values of an engine that has not been initialized; detection replaces the
  // version later.
  EXPECT_EQ(api->m_usFPGAVersion, 12);
  EXPECT_EQ(api->m_ucDataWidth, 8);
  EXPECT_FALSE(api->SpeedUpInstalled());
  // A null host is reported by the result 1 and not by an exception, and the same object can still
  // be initialized properly afterwards.
  EXPECT_EQ(api->Initialize(nullptr, true), 1);

  ASSERT_EQ(api->Initialize(&prog.host(), true), 0);
  api->InitPins(PIN_CE, PIN_LEGACY_WE, PIN_LEGACY_OE, PIN_LEGACY_ALE, PIN_LEGACY_CLE);
  EXPECT_EQ(prog.board().Peek(sim::map::kNandMode, 2), 0x110u);
  // Timing and switch mask are moved away from 0 on purpose, so the zeros checked after DeleteObj
  // prove that it reset them.
  prog.host().AccessTimingSet(7);
  api->SM_SetSwitchMask(2, 1);
  api->DeleteObj();
  EXPECT_EQ(LM_Phapi::AlignedBufCount(), before);
  EXPECT_EQ(prog.board().Peek(sim::map::kNandMode, 2), 0u);  // legacy mode and 0x100 cleared
  EXPECT_EQ(prog.host().AccessTiming(), 0);
  EXPECT_EQ(*vreg32_p(sim::map::kFpgaBase + sim::map::kSmSwitchMaskOff), 0u);
  LM_Phapi::ModuleExit();
}

// ---------------------------------------------------------------- pins

TEST(Pins, LegacyPinsSetUpTheControlRegisterMasks) {
  Engine e(Config(0xF116, 6));
  ASSERT_TRUE(e.Init());
  // In legacy mode CLE and ALE are bits of the control register, 0x10 and 0x20. InitPins leaves
  // both low, which the check with 0x30 confirms.
  EXPECT_EQ(e.api->m_dwCLEBit, 0x10u);
  EXPECT_EQ(e.api->m_dwALEBit, 0x20u);
  EXPECT_EQ(e.api->m_dwPinSwitchBits, 0xF0u);
  EXPECT_EQ(e.api->m_dwPinFlags, 0u);
  EXPECT_EQ(e.host().PinSetup(), (std::vector<int>{16, 0xA6, 0xA7, 0xA5, 0xA4}));
  EXPECT_EQ(*e.api->m_pPinCtrlReg & 0xFF, 0x3Fu);
  EXPECT_EQ(*e.api->m_pCtrlReg & 0x30, 0u);

  // The last two arguments are exchanged here. Legacy mode accepts the latch pins just in their
  // own places.
  ExpectError(e, [&] { e.api->InitPins(PIN_CE, PIN_LEGACY_WE, PIN_LEGACY_OE, PIN_LEGACY_CLE, PIN_LEGACY_ALE); },
              32);
}

// One pin choice with either the masks it should produce or the text of its refusal. The pins are
// plain ints because they also serve as keys into the host's pin modes.
struct NonLegacyPins {
  int oe, we, ale, cle;
  bool speed_up;
  const char* error;  // null: accepted
  u32 switch_bits, flags, pin_func;
};

class PinTable : public ::testing::TestWithParam<NonLegacyPins> {};

TEST_P(PinTable, StrobesAndLatchPins) {
  const NonLegacyPins p = GetParam();
  // Both kinds of FPGA are covered, since the set of accepted latch pins depends on speed-up
  // support.
  Engine e(p.speed_up ? Config(0xF116, 6) : Config(0x0009, 0));
  ASSERT_TRUE(e.Init(false));
  auto pin = [](int v) { return static_cast<PIN_NAME_E>(v); };
  if (p.error != nullptr) {
    ExpectError(e, [&] { e.api->InitPins(PIN_CE, pin(p.we), pin(p.oe), pin(p.ale), pin(p.cle)); }, 33,
                p.error);
    return;
  }
  *e.api->m_pCtrlReg = 0xFFFFFFFF;
  e.api->InitPins(PIN_CE, pin(p.we), pin(p.oe), pin(p.ale), pin(p.cle));
  EXPECT_EQ(e.api->m_dwPinSwitchBits, p.switch_bits);
  EXPECT_EQ(e.api->m_dwPinFlags, p.flags);
  // The pin function register is compared just for speed-up FPGAs; the standard ones are judged by
  // masks and pin modes.
  if (p.speed_up) {
    EXPECT_EQ(*e.api->m_pPinFuncReg, p.pin_func);
  }
  // The control register was filled with ones before InitPins, so zeros at the latch bits are its
  // doing.
  EXPECT_EQ(*e.api->m_pCtrlReg & (e.api->m_dwCLEBit | e.api->m_dwALEBit), 0u);
  const auto& modes = e.host().PinModes();
  EXPECT_EQ(modes.at(p.ale), (std::pair<int, int>{1, 0}));
  EXPECT_EQ(modes.at(PIN_CE), (std::pair<int, int>{1, 1}));
  EXPECT_EQ(modes.at(p.we), (std::pair<int, int>{4, 1}));
}

// Pins 160 to 191 map to bits 0 to 31 of the switch mask: ALE 178 and CLE 177 give bits 18 and 17,
// together 0x60000. OE 187 and WE 186 add 0x0C000000, whereas pins 5 and 6 add nothing and show up
// as flags 3. Each refused row has one wrong pin, so the text must name that pin. ALE 165 passes
// without speed-up and fails with it.
INSTANTIATE_TEST_SUITE_P(
    Table, PinTable,
    ::testing::Values(
        NonLegacyPins{5, 6, 178, 177, true, nullptr, 0x60000, 3, 0},
        NonLegacyPins{187, 186, 188, 189, true, nullptr, 0x0C000000 | 0x10000000 | 0x20000000, 0,
                      0x400000 | 0x2000000 | 0xC000000},
        NonLegacyPins{9, 10, 190, 177, true, nullptr, 0x40000000 | 0x20000, 3, 0x20000000},
        NonLegacyPins{7, 6, 178, 177, true, "unsupported setting for OE pin", 0, 0, 0},
        NonLegacyPins{5, 7, 178, 177, true, "unsupported setting for WE pin", 0, 0, 0},
        NonLegacyPins{5, 6, 165, 177, true, "unsupported setting for ALE pin", 0, 0, 0},
        NonLegacyPins{5, 6, 178, 164, true, "unsupported setting for CLE pin", 0, 0, 0},
        NonLegacyPins{5, 6, 165, 164, false, nullptr, 0, 3, 0},
        NonLegacyPins{5, 6, 12, 164, false, "unsupported setting for ALE pin", 0, 0, 0}));

TEST(Pins, OeAndWeOnAdxPinsSetTheTimingRegister) {
  Engine e(Config(0xF116, 6));
  ASSERT_TRUE(e.Init(false));
  // The oscillator code in bits 16-23 of the same register stays.
  LM_Phapi::OSC_Control_A31(true, static_cast<AlgorithmTypes::OSC_FREQ_E>(0xAB));
  *e.api->m_pTimingReg = (*e.api->m_pTimingReg & 0xFFFF0000u) | 0xF7FF;
  // WE comes before OE in the argument list. With OE on 187 the low twelve bits change from 0x7FF
  // to 0x800; with WE on 186 and OE back on 5 they become 0x900. The bits above them must survive
  // both calls.
  e.api->InitPins(PIN_CE, static_cast<PIN_NAME_E>(6), static_cast<PIN_NAME_E>(187),
                  static_cast<PIN_NAME_E>(178), static_cast<PIN_NAME_E>(177));
  EXPECT_EQ(*e.api->m_pTimingReg, 0x00ABF800u);
  e.api->InitPins(PIN_CE, static_cast<PIN_NAME_E>(186), static_cast<PIN_NAME_E>(5),
                  static_cast<PIN_NAME_E>(178), static_cast<PIN_NAME_E>(177));
  EXPECT_EQ(*e.api->m_pTimingReg, 0x00ABF900u);
  EXPECT_EQ(e.prog.board().Peek(sim::map::kTiming, 4), 0x00ABF900u);
}

TEST(Pins, LegacyChipEnableGoesThroughTheControlRegister) {
  Engine e(Config(0x0009, 0));
  ASSERT_TRUE(e.Init());
  // Mask 0x5 activates DUTs 0 and 2. Pulling CE low clears just their bits, so 0xF becomes 0xA and
  // the idle DUTs stay deselected.
  LM_Phapi::SetGangSktMode(0x5);
  *e.api->m_pCtrlReg |= 0xF;
  e.api->PinSet(PIN_CE, PIN_LEVEL_LOW);
  EXPECT_EQ(*e.api->m_pCtrlReg & 0xF, 0xAu);  // only the active DUTs' CE went low
  e.api->PinSet(PIN_CE, PIN_LEVEL_HIGH);
  EXPECT_EQ(*e.api->m_pCtrlReg & 0xF, 0xFu);
  ExpectError(e, [&] { e.api->PinSet(PIN_CE, static_cast<PIN_LEVEL_E>(2)); }, 553);
  // Legacy mode redirects CE to the control register, but another pin such as 12 still goes to the
  // host.
  e.api->PinSet(static_cast<PIN_NAME_E>(12), PIN_LEVEL_HIGH);
  EXPECT_EQ(e.host().PinLevel(static_cast<PIN_NAME_E>(12)), 1);

  // Without the legacy set-up CE is an ordinary host pin, which is why the level is read from the
  // host here.
  Engine n(Config(0x0009, 0));
  ASSERT_TRUE(n.Init(false));
  n.api->PinSet(PIN_CE, PIN_LEVEL_LOW);
  EXPECT_EQ(n.host().PinLevel(PIN_CE), 0);
}

// Per-DUT chip enables exist from revision 5 on. Revision 4 stops at an assertion, so callers
// should ask IsDUTSpecificCESupported first.
TEST(Pins, ExternalPinsNeedRevisionFive) {
  {
    Engine e(Config(0xF110, 4));
    ASSERT_TRUE(e.Init());
    ExpectError(e, [&] { e.api->ExtPinEnable(true); }, 32,
                "assert failed: IsDUTSpecificCESupported()==true");
    ExpectError(e, [&] { e.api->ExtPinSet(PIN_CE, PIN_LEVEL_LOW, 1); }, 32,
                "assert failed: IsDUTSpecificCESupported()==true");
  }
  Engine e(Config(0xF110, 5));
  ASSERT_TRUE(e.Init());
  EXPECT_TRUE(e.api->IsDUTSpecificCESupported());
  *e.api->m_pConfigReg = 0x4 | 0x10 | 0x8000;
  e.api->ExtPinEnable(true);
  // Enabling starts with the four CE bits, 16 to 19, all high, so no DUT is selected until
  // ExtPinSet pulls one low.
  EXPECT_EQ(*e.api->m_pExtPinReg, 0xF000F0u | 0xF0000u);
  EXPECT_NE(*e.api->m_pConfigReg & 0x4000, 0);
  e.api->ExtPinSet(PIN_CE, PIN_LEVEL_LOW, 0x5);
  // The CE group begins as 0xF; taking DUTs 0 and 2 low leaves 0xA.
  EXPECT_EQ((*e.api->m_pExtPinReg >> 16) & 0xF, 0xAu);
  e.api->ExtPinSet(static_cast<PIN_NAME_E>(226), PIN_LEVEL_LOW, 0xF);
  // Each external pin has its own group of four bits, one per DUT: 226 uses bits 4 to 7 and 228
  // uses bits 12 to 15. Pin 229 has no group and raises error 39.
  EXPECT_EQ((*e.api->m_pExtPinReg >> 4) & 0xF, 0u);
  e.api->ExtPinSet(static_cast<PIN_NAME_E>(228), PIN_LEVEL_HIGH, 0x3);
  EXPECT_EQ((*e.api->m_pExtPinReg >> 12) & 0xF, 0x3u);
  ExpectError(e, [&] { e.api->ExtPinSet(static_cast<PIN_NAME_E>(229), PIN_LEVEL_HIGH, 1); }, 39);
  ExpectError(e, [&] { e.api->ExtPinSet(PIN_CE, static_cast<PIN_LEVEL_E>(3), 1); }, 39);
  e.api->ExtPinEnable(false);
  EXPECT_EQ(*e.api->m_pConfigReg & 0x4000, 0);
}

TEST(Pins, DutSpecificChipEnableSelectsTheSockets) {
  Engine e(Config(0xF110, 5));
  ASSERT_TRUE(e.Init(false));
  e.api->InitPins(PIN_CE, static_cast<PIN_NAME_E>(6), static_cast<PIN_NAME_E>(5),
                  static_cast<PIN_NAME_E>(178), static_cast<PIN_NAME_E>(177));
  // The common CE goes low first. While the DUT-specific pins are enabled they decide alone, so
  // just DUT 1 answers to mask 0x2; once they are disabled the low common CE selects all four
  // again.
  e.api->PinSet(PIN_CE, PIN_LEVEL_LOW);
  e.api->ExtPinEnable(true);  // every DUT-specific CE high
  e.api->ExtPinSet(PIN_CE, PIN_LEVEL_LOW, 0x2);
  EXPECT_EQ(e.prog.fpga().EnabledDuts(), 0x2);
  e.api->ExtPinEnable(false);
  EXPECT_EQ(e.prog.fpga().EnabledDuts(), 0xF);
}

TEST(Pins, SetDataPinsDrivesTheBusInLegacyMode) {
  Engine e(Config(0x0009, 0));
  ASSERT_TRUE(e.Init());
  e.api->PinSet(PIN_CE, PIN_LEVEL_HIGH);
  // The simulated pins are driven for real, but with CE high the devices must not count a data
  // cycle.
  e.api->SetDataPins(0x55, true);
  EXPECT_NE(*e.api->m_pCtrlReg & 0x40, 0u);
  EXPECT_EQ(*e.api->m_pPinCtrlReg & 0x40, 0u);
  EXPECT_EQ(e.prog.Cycles(0).data_in, 0u);  // CE is high: the devices did not see it
  e.CeLow();
  // Passing false makes it a read: with CE low the devices count one data-out cycle.
  e.api->SetDataPins(0, false);
  EXPECT_EQ(e.prog.Cycles(0).data_out, 1u);
}

TEST(Pins, AdxRegisterValues) {
  // The value is one bit at position pin - 160, so 160 gives bit 0 and 191 gives bit 31. The
  // neighbours 159 and 192 fall outside the range and give 0 instead of an invalid shift.
  EXPECT_EQ(NANDHardwareAPI::GetAdxRegValue(static_cast<PIN_NAME_E>(160)), 1u);
  EXPECT_EQ(NANDHardwareAPI::GetAdxRegValue(static_cast<PIN_NAME_E>(191)), 0x80000000u);
  EXPECT_EQ(NANDHardwareAPI::GetAdxRegValue(static_cast<PIN_NAME_E>(159)), 0u);
  EXPECT_EQ(NANDHardwareAPI::GetAdxRegValue(static_cast<PIN_NAME_E>(192)), 0u);
}

}  // namespace
