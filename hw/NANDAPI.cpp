/*
 * Drives NAND devices through a gang programmer's memory-mapped FPGA, for up to four DUTs at once.
 * Initialize binds the register pointers, reads the FPGA version to choose the features, and runs
 * the self-tests on accelerated boards; InitPins and SM_InitNandParameters must follow before
 * state-machine work. Data then moves either by CPU bus cycles, or by loading a block RAM buffer,
 * starting the state machine and polling for a result byte. On Super-Boost FPGAs a mass-storage
 * engine shares that RAM through mux and input-select bits. Failures go through ExceptionThrow,
 * and RestoreHWDefaults undoes the setup.
 */
#include "hw/NANDAPI.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "host/LM_Phapi.h"
#include "platform/debug.h"

namespace {

const char kFile[] = "..\\NANDAPI";

// Fixed controller-board addresses.
constexpr hwaddr_t kMsCtrlAddr = 0xFA800218;
constexpr hwaddr_t kMsRegAddr[8] = {0xFA800224, 0xFA800228, 0xFA800230, 0xFA800234,
                                    0xFA80023C, 0xFA800240, 0xFA800248, 0xFA80024C};
// These two are indexes into kMsRegAddr, not addresses. SB_StartOp and SB_CopyBRAMBuffer write the
// same byte length to both registers.
constexpr int kMsLength0 = 1;  // 0xFA800228
constexpr int kMsLength1 = 5;  // 0xFA800240
constexpr hwaddr_t kFreeCounterAddr = 0xFA20099C;
constexpr hwaddr_t kSbPageRamCpuAddr = 0xFA824000;

// FPGA window offsets from the control register's 64 KiB page.
constexpr u32 kSmCtrlOff = 0x80, kSmCountOff = 0x84, kSmStartOff = 0x88, kSmCompQOff = 0x8C;
constexpr u32 kSmSwitchOff = 0x90, kPinFuncOff = 0xA0, kErrBOff = 0xA4, kExtPinOff = 0xA8;
constexpr u32 kBusyWaitOff = 0xAC, kSbXferOff = 0xB0, kMsBramAddrOff = 0x250;
constexpr u32 kBramOff = 0x10000, kSmNandAddrOff = 0x12000, kBram3Off = 0x14000;
// The second Super-Boost buffer starts 0x2400 bytes after the first (0x1A400 - 0x18000), so the
// two are contiguous and the RAM test can cover them as one block of 0x4800 bytes.
constexpr u32 kErrRecordsOff = 0x16000, kSbBramOff = 0x18000, kSbBram2Off = 0x1A400;

// State-machine control/status bits.
constexpr u32 SM_STATUS_MASK = 0xFF;
// Within the status byte, bit 0 means busy and bits 4 to 7 hold one timeout flag per DUT. The
// GetResult methods need the whole byte to be zero for a normal finish.
constexpr u32 SM_BUSY = 0x01;
constexpr u32 SM_START_PROG = 0x100;
constexpr u32 SM_START_ICOMP = 0x200;
constexpr u32 SM_START_COMP = 0x400;
constexpr u32 SM_RESET = 0x10000;
constexpr u32 SM_INPUT_MS = 0x20000;
constexpr u32 SM_SECOND_BUF = 0x20000000;

// Mass-storage control/status bits.
constexpr u32 MS_BUSY = 0x400;
constexpr u32 MS_BUF_SEL = 0x4000;
constexpr u32 MS_LOAD = 0x20000;
constexpr u32 MS_WRAP = 0x800000;
constexpr u32 MS_PAGES = 0x3F000000;
constexpr u32 MS_MUX = 0xC0000000;

constexpr u32 kProgPolls = 1000001;
constexpr u32 kVerPolls = 100001;
constexpr u32 kMsPolls = 750002;

// Register test patterns; the first 11 entries move on after every round, for the module's life.
u16 g_RegTestPattern[12] = {0x1234, 0x0000, 0xFFFF, 0x5555, 0xAA55, 0x55AA,
                            0x00FF, 0xFF00, 0xABCD, 0xDEAD, 0xBEEF, 0x0000};
constexpr u32 kBramPattern[8] = {0x12345678, 0x00000000, 0xFFFFFFFF, 0x55555555,
                                 0xAAAAAAAA, 0x55AA55AA, 0x00FF00FF, 0xFF00FF00};

// The hardware field holds the page count minus one in six bits, so 1 to 64 pages fit: 1 gives 0,
// 16 gives 0x0F000000, 64 gives 0x3F000000. Zero wraps round and gives the same field as 64.
constexpr u32 MsPagesField(int pages) { return (static_cast<u32>(pages - 1) & 0x3F) << 24; }

// Bit-error counting compare over bus words of `bits` bits.
template <typename T>
u16 CountingCompare(NANDHardwareAPI& e, const T* expected, u32 count, int allowed, u32 out[4],
                    u32 bits_mask) {
  // Counts wrong bits per DUT and returns a mask of the DUTs that went over the allowed number.
  // With allowed = 1 and expected byte 0xFF, a DUT 2 that returns 0xFC at index 5 differs in two
  // bits, so out[2] becomes 0x02000005 and the result has bit 2 set. Entries of out for DUTs
  // within the limit are not written, so the caller must preset them.
  u32 errors[4] = {0, 0, 0, 0};
  for (u32 next = 0; next < count;) {
    // compare cycles up to the next word that differs on some DUT
    u16 mismatch = 0;
    next += platform::CompareAtPort(e.m_pCompDataReg, e.m_pDataReg, expected + next, count - next,
                                    mismatch);
    // No mismatch means the compare ran to the end of the data, so there is nothing to count and
    // the loop condition ends the scan.
    if (mismatch == 0) continue;
    // CompareAtPort counts the differing word as consumed, so the word to examine is the one
    // before next.
    const u32 i = next - 1;
    const u16 v = expected[i];
    for (int n = 0; n < 4; ++n) {
      // A DUT already over the limit is not counted further. This keeps out at the index where the
      // limit was first passed, and the signed 64-bit cast lets the unsigned count be compared
      // with an int.
      if (!((mismatch >> n) & 1) || static_cast<s64>(errors[n]) > allowed) continue;
      const u32 diff = (v ^ static_cast<u16>(*e.m_pDutCompReg[n])) & bits_mask;
      errors[n] += static_cast<u32>(std::popcount(diff));
      // The word index takes the low 24 bits and the error count the top 8, so the index must stay
      // below 0x1000000 to be read back unmixed.
      if (out != nullptr && static_cast<s64>(errors[n]) > allowed) out[n] = i | errors[n] << 24;
    }
  }
  u16 failing = 0;
  for (int n = 0; n < 4; ++n)
    if (static_cast<s64>(errors[n]) > allowed) failing |= static_cast<u16>(1u << n);
  return failing;
}

}  // namespace

// ---------------------------------------------------------------- construction

NANDHardwareAPI::NANDHardwareAPI()
    : m_dwPageRamSize(0), m_dwDataMask(0), m_dwPinSwitchBits(0), m_dwPinFlags(0), m_dwALEBit(0),
      m_dwCLEBit(0), m_dwBuf2Offset(0), m_pFlashAPI(nullptr), m_pinCE(static_cast<PIN_NAME_E>(0)),
      m_pinWE(static_cast<PIN_NAME_E>(0)), m_pinOE(static_cast<PIN_NAME_E>(0)),
      m_pinALE(static_cast<PIN_NAME_E>(0)), m_pinCLE(static_cast<PIN_NAME_E>(0)),
      m_usFPGAVersion(12), m_ucFPGARevision(0), m_ucSBRevision(0), m_ucDataWidth(8),
      m_bLegacyMode(false), m_bSpeedUp(false), m_ucErrBitsPerSector(0), m_ucSectorStructure(0) {}

NANDHardwareAPI::~NANDHardwareAPI() {
  if (m_pFlashAPI == nullptr) return;  // never initialised: the board was not touched
  // A destructor cannot pass the host's error report on; the board is left as far as it got.
  try {
    RestoreHWDefaults();
  } catch (...) {
  }
}

// The object is built by placement new in a buffer from the host's aligned allocator. It must
// therefore be released with DeleteObj and not with delete. A failed allocation gives a null
// pointer.
NANDHardwareAPI* NANDHardwareAPI::CreateObj() {
  void* block = LM_Phapi::AlignedBufGet(sizeof(NANDHardwareAPI));
  return block != nullptr ? new (block) NANDHardwareAPI() : nullptr;
}

void NANDHardwareAPI::DeleteObj() {
  // The destructor is called by hand because the memory goes back to the aligned allocator. It has
  // to run first, since it still uses the members to restore the board.
  this->~NANDHardwareAPI();
  LM_Phapi::AlignedBufFree(this);
}

// The error is first raised on the flash API, if there is one, and then on the host. Callers here
// still return straight after the call, so no method relies on it to leave the function.
void NANDHardwareAPI::ExceptionThrow(u32 code, u16 line, const char* file, const char* text) {
  if (m_pFlashAPI != nullptr) m_pFlashAPI->ExceptionRaise(code, line, file, text);
  LM_Phapi::ExceptionThrow(code, line, file, text);
}

// Returns 0 on success and 1 on failure. The API pointer is stored before anything else because
// ExceptionThrow uses it to report the failures further down, and because a null one tells the
// destructor that the board was not touched.
int NANDHardwareAPI::Initialize(FlashProgAPI* api, bool legacy) {
  m_bLegacyMode = legacy;
  m_pFlashAPI = api;
  if (api == nullptr) return 1;

  m_pSktDataReg = vreg16_p(api->SingleDataPortGet());
  m_pDataReg = vreg16_p(api->GangDataPortGet());
  m_pCompDataReg = vreg16_p(api->CompDataRegGet());
  m_pCtrlReg = vreg32_p(api->HWAddrGet(HWADDR_CTRL));
  for (int n = 0; n < 4; ++n)
    m_pDutAddrReg[n] = vreg16_p(api->HWAddrGet(static_cast<HW_ADDR_E>(HWADDR_DUT0_ADDR + n)));
  for (int n = 0; n < 4; ++n)
    m_pDutCompReg[n] = vreg16_p(api->HWAddrGet(static_cast<HW_ADDR_E>(HWADDR_DUT0_RESULT + n)));
  m_pDutAddrSelReg = vreg16_p(api->HWAddrGet(HWADDR_DUT_ADDR_SEL));
  m_pNandModeReg = vreg16_p(api->HWAddrGet(HWADDR_NAND_MODE));
  m_pTimingReg = vreg32_p(api->HWAddrGet(HWADDR_TIMING));
  m_pPinCtrlReg = vreg32_p(api->HWAddrGet(HWADDR_PIN_CTRL));
  m_pBusCfgReg = vreg16_p(api->HWAddrGet(HWADDR_BUS_CFG));
  m_pConfigReg = vreg16_p(api->HWAddrGet(HWADDR_CONFIG));

  // The FPGA windows are found from the 64 KiB page that holds the control register. A control
  // register at 0x12340010, for example, gives base 0x12340000 and a state-machine control
  // register at 0x12340080.
  const hwaddr_t base = m_pCtrlReg.Addr() & 0xFFFF0000u;
  m_pSmCtrlReg = vreg32_p(base + kSmCtrlOff);
  m_pSmCountReg = vreg32_p(base + kSmCountOff);
  m_SM_START_ADDR_REG = vreg32_p(base + kSmStartOff);
  m_pSmCompQReg = vreg32_p(base + kSmCompQOff);
  for (int i = 0; i < 3; ++i) m_pSmSwitchMaskReg[i] = vreg32_p(base + kSmSwitchOff + 4 * i);
  m_pPinFuncReg = vreg32_p(base + kPinFuncOff);
  m_pSmErrBReg = vreg32_p(base + kErrBOff);
  m_pExtPinReg = vreg32_p(base + kExtPinOff);
  m_SM_BUSYWAIT_REG = vreg32_p(base + kBusyWaitOff);
  m_pSbXferReg = vreg32_p(base + kSbXferOff);
  m_pMsBramAddrReg = vreg32_p(base + kMsBramAddrOff);
  m_FPGA_BRAM_p = vreg32_p(base + kBramOff);
  m_pSmNandAddr = vreg32_p(base + kSmNandAddrOff);
  m_FPGA_BRAM3_p = vreg32_p(base + kBram3Off);
  // A null record pointer marks an FPGA without bit-error records. Only the two ERRB versions set
  // it below, and both the sector error setting and GetBitErrStatus test it.
  m_pErrBRecords = nullptr;
  m_pMsCtrlReg = vreg32_p(kMsCtrlAddr);
  for (int i = 0; i < 8; ++i) m_pMsReg[i] = vreg32_p(kMsRegAddr[i]);

  // The version sits in the low 16 bits and the revision in the top 8; bits 16 to 23 are ignored.
  // A register value of 0x03000008 means version 8, revision 3.
  const u32 ver = *vreg32_p(api->HWAddrGet(HWADDR_FPGA_VERSION));
  const u16 v = static_cast<u16>(ver & 0xFFFF);
  const u8 r = static_cast<u8>(ver >> 24);
  m_usFPGAVersion = v;
  m_ucFPGARevision = r;
  m_ucSBRevision = 0;
  m_bSpeedUp = false;

  char text[160];
  std::snprintf(text, sizeof text, "FPGA version (0x%X; revision %d)\n", v, r);
  dbgprintf("%s", text);
  Post2EvtLog(text);

  auto obsolete = [&](u8 revision) {
    std::snprintf(text, sizeof text, "obsolete FPGA revision 0x%X", revision);
    dbgprintf("%s", text);
    ExceptionThrow(ALG_ERR_ASSERT, __LINE__, kFile, text);
  };

  // A zero top nibble marks the standard FPGA family, which needs version 8 or higher and leaves
  // m_bSpeedUp off, so the state-machine self-tests do not run for it.
  if ((v & 0xF000) == 0) {
    if (v >= 8) {
      std::snprintf(text, sizeof text, "Using standard FPGA (0x%X)\n", v);
      Post2EvtLog(text);
    } else {
      std::snprintf(text, sizeof text,
                    "I expect to see a standard FPGA version 8 or higher, but this is version 0x%X\n", v);
      Post2EvtLog(text);
      ExceptionThrow(ALG_ERR_GENERAL, __LINE__, kFile, "wrong FPGA version");
      return 1;
    }
  } else if (v == FPGA_X16_TSOP) {
    std::snprintf(text, sizeof text, "Using Nandx16 TSOP FPGA (0x%X)\n", v);
    Post2EvtLog(text);
  } else if (v == FPGA_ACCEL_0 || v == FPGA_ACCEL_1 || v == FPGA_ACCEL_ERRB) {
    std::snprintf(text, sizeof text, "Using Nand accelerated FPGA (0x%X; revision %d)\n", v, r);
    Post2EvtLog(text);
    // The revision floor of 3 applies to the two plain accelerated versions; the ERRB version is
    // accepted at any revision.
    if (v != FPGA_ACCEL_ERRB && r < 3) {
      obsolete(r);
      return 1;
    }
    m_bSpeedUp = true;
    if (v == FPGA_ACCEL_ERRB) m_pErrBRecords = vreg32_p(base + kErrRecordsOff);
  } else if (v == FPGA_SB || v == FPGA_SB_ERRB) {
    std::snprintf(text, sizeof text, "Using Nand-SB FPGA (0x%X; revision %d)\n", v, r);
    Post2EvtLog(text);
    m_ucSBRevision = r;
    // On Super-Boost the revision is kept in its own member and the ordinary one is forced to 0.
    // Tests such as m_ucFPGARevision >= 4 therefore never succeed there, and code must ask
    // SBMode() where the two families differ.
    m_ucFPGARevision = 0;
    if (v == FPGA_SB && m_ucSBRevision < 2) {
      obsolete(m_ucSBRevision);
      return 1;
    }
    m_bSpeedUp = true;
    // Super-Boost has its buffers in another window. The pointers must be moved before
    // FPGARegisterTest runs, since the RAM test goes through them.
    m_FPGA_BRAM_p = vreg32_p(base + kSbBramOff);
    m_FPGA_BRAM3_p = vreg32_p(base + kSbBram2Off);
    if (v == FPGA_SB_ERRB) m_pErrBRecords = vreg32_p(base + kErrRecordsOff);
  }

  LM_Phapi::SetFPGAAccessWS(-1);
  if (m_bSpeedUp) FPGARegisterTest();

  u32 value = 0;
  api->SFValueGet("Error bits allowed per sector", &value);
  m_ucErrBitsPerSector = static_cast<u8>(value);
  // Sector error counting depends on the record window. If it was requested without one, the
  // setting is cleared before the error is raised, so the object does not go on as if the feature
  // were active.
  if (m_ucErrBitsPerSector != 0 && !m_pErrBRecords) {
    m_ucErrBitsPerSector = 0;
    ExceptionThrow(ALG_ERR_GENERAL, __LINE__, kFile,
                   "!!!!!System or FPGA or 16bits can't support Error Bits for Sector, DISABLED IT!!!!!\n");
    return 1;
  }
  if (m_ucErrBitsPerSector != 0)
    dbgprintf("ErrBitsAllowedPerSector = #%d \n", m_ucErrBitsPerSector);
  else
    dbgprintf("Error Bits Checking for Sector Disabled\n");

  value = 0;
  api->SFValueGet("sector structure for error bits", &value);
  m_ucSectorStructure = static_cast<u8>(value);
  if (m_ucErrBitsPerSector != 0) {
    if (m_ucSectorStructure == 0)
      dbgprintf("Sector Structre for Error Bits: 528B (continuous from main area to spare area)\n");
    else if (m_ucSectorStructure == 1)
      dbgprintf("Sector Structre for Error Bits:  528B (512B of main area + 16 of spare area)\n");
  }
  return 0;
}

// Called by the destructor and usable at any time after construction. The state machine is touched
// only on accelerated boards, and the switch masks are cleared before SM_Clear because SM_Clear
// checks that the control register reads zero.
void NANDHardwareAPI::RestoreHWDefaults() {
  LM_Phapi::SetNandLegacyMode(false);
  LM_Phapi::SetFPGAAccessWS(-1);
  if (m_pFlashAPI != nullptr) m_pFlashAPI->AccessTimingSet(0);
  if (m_pNandModeReg) *m_pNandModeReg &= static_cast<u16>(~0x100u);
  if (m_bSpeedUp) {
    SM_ResetSwitchMask();
    SM_Clear();
  }
}

// ---------------------------------------------------------------- pins

u32 NANDHardwareAPI::GetAdxRegValue(PIN_NAME_E pin) {
  // Gives a one-bit mask for a pin in the ADX range, counted from PIN_ADX_BASE: the base pin gives
  // 1, the fourth pin gives 8. Any other pin gives 0, which InitPins takes as unsupported.
  if (pin >= PIN_ADX_BASE && pin <= PIN_ADX_LAST) return 1u << (pin - PIN_ADX_BASE);
  return 0;
}

// Records the control pins and collects, in m_dwPinSwitchBits and m_dwPinFlags, the values that
// SM_SetSwitchMask later writes to hand the pins to the state machine. It needs Initialize to have
// run, because the choice of latch pins depends on m_bSpeedUp. A rejected pin leaves the setup
// partly done.
void NANDHardwareAPI::InitPins(PIN_NAME_E ce, PIN_NAME_E we, PIN_NAME_E oe, PIN_NAME_E ale,
                               PIN_NAME_E cle) {
  m_pinCE = ce;
  m_pinWE = we;
  m_pinOE = oe;
  m_pinALE = ale;
  m_pinCLE = cle;
  m_dwPinSwitchBits = 0;
  m_dwPinFlags = 0;
  *m_pPinFuncReg = 0;
  m_pFlashAPI->PinSetupStart(16, we, oe, ale, cle);

  if (m_bLegacyMode) {
    LM_Phapi::SetNandLegacyMode(true);
    *m_pPinCtrlReg = (*m_pPinCtrlReg | 0x0F | 0x30) & ~0xC0u;
    *m_pBusCfgReg &= static_cast<u16>(~0x3u);
    m_dwCLEBit = 0x10;
    m_dwALEBit = 0x20;
    *m_pNandModeReg |= 0x100;
    m_dwPinSwitchBits = 0xF0;
    m_dwPinFlags = 0;
    // Legacy wiring is fixed, so the pins passed in are only checked against it and cannot select
    // anything else.
    if (we != PIN_LEGACY_WE || oe != PIN_LEGACY_OE || ale != PIN_LEGACY_ALE || cle != PIN_LEGACY_CLE) {
      ExceptionThrow(ALG_ERR_ASSERT, __LINE__, kFile, nullptr);
      return;
    }
  } else {
    // strobes
    if (oe == 5 || oe == 9) {
      m_dwPinFlags |= 1;
    } else if (oe == 187) {
      *m_pTimingReg = (*m_pTimingReg & ~0x0FFFu) | 0x800;
      m_dwPinSwitchBits |= 0x08000000;
      *m_pPinFuncReg |= 0x400000;
    } else {
      ExceptionThrow(ALG_ERR_NOT_SUPPORTED, __LINE__, kFile, "unsupported setting for OE pin");
      return;
    }
    // The WE step has to follow the OE step. OE clears the low 12 bits of the timing register, WE
    // only the low 10, so pins 187 and 186 together leave 0x900 there; in the other order the
    // 0x100 for WE would be lost.
    if (we == 6 || we == 10) {
      m_dwPinFlags |= 2;
    } else if (we == 186) {
      *m_pTimingReg = (*m_pTimingReg & ~0x03FFu) | 0x100;
      m_dwPinSwitchBits |= 0x04000000;
    } else {
      ExceptionThrow(ALG_ERR_NOT_SUPPORTED, __LINE__, kFile, "unsupported setting for WE pin");
      return;
    }

    // latch pins
    if (m_bSpeedUp) {
      if (ale == 178) {
        m_dwALEBit = 0x40000;
      } else if (ale == 188) {
        m_dwALEBit = 0x10000000;
        *m_pPinFuncReg |= 0x2000000;
      } else if (ale == 190) {
        m_dwALEBit = 0x40000000;
        *m_pPinFuncReg |= 0x20000000;
      } else {
        ExceptionThrow(ALG_ERR_NOT_SUPPORTED, __LINE__, kFile, "unsupported setting for ALE pin");
        return;
      }
      // The latch bits also go into the switch mask, so the state machine can take over ALE and
      // CLE along with the strobes.
      m_dwPinSwitchBits |= m_dwALEBit;
      if (cle == 177) {
        m_dwCLEBit = 0x20000;
      } else if (cle == 189) {
        m_dwCLEBit = 0x20000000;
        *m_pPinFuncReg |= 0xC000000;
      } else {
        ExceptionThrow(ALG_ERR_NOT_SUPPORTED, __LINE__, kFile, "unsupported setting for CLE pin");
        return;
      }
      m_dwPinSwitchBits |= m_dwCLEBit;
    } else {
      // Without the accelerated FPGA the latches are plain bits of the control register, so only
      // pins in the ADX range can serve.
      m_dwALEBit = GetAdxRegValue(ale);
      if (m_dwALEBit == 0) {
        ExceptionThrow(ALG_ERR_NOT_SUPPORTED, __LINE__, kFile, "unsupported setting for ALE pin");
        return;
      }
      m_dwCLEBit = GetAdxRegValue(cle);
      if (m_dwCLEBit == 0) {
        ExceptionThrow(ALG_ERR_NOT_SUPPORTED, __LINE__, kFile, "unsupported setting for CLE pin");
        return;
      }
    }

    // hand the pins to the FPGA timing
    m_pFlashAPI->PinModeSet(ale, 1, 0);
    m_pFlashAPI->PinModeSet(cle, 1, 0);
    m_pFlashAPI->PinModeSet(ce, 1, 1);
    m_pFlashAPI->PinModeSet(we, 4, 1);
    m_pFlashAPI->PinModeSet(oe, 4, 1);
  }

  *m_pCtrlReg &= ~(m_dwCLEBit | m_dwALEBit);
}

// In legacy mode CE is driven straight from the low four bits of the control register. Low clears
// only the bits of active DUTs, while high sets all four: with active mask 0x5, low clears bits 0
// and 2. All other cases go to the flash API.
void NANDHardwareAPI::PinSet(PIN_NAME_E pin, PIN_LEVEL_E level) {
  if (m_bLegacyMode && pin == PIN_CE) {
    if (level == PIN_LEVEL_LOW)
      *m_pCtrlReg &= ~static_cast<u32>(LM_Phapi::ActiveDUTMaskGet() & 0xF);
    else if (level == PIN_LEVEL_HIGH)
      *m_pCtrlReg |= 0xF;
    else
      ExceptionThrow(ALG_ERR_GENERAL, __LINE__, kFile, nullptr);
    return;
  }
  m_pFlashAPI->PinLevelSet(pin, level, 0, 0);
}

// Each supported pin owns four neighbouring bits of the external pin register, and value picks
// which of them change. Pin 227 with value 0x3 touches bits 0x300. The value must fit in four
// bits, or it reaches into the group of the next pin.
void NANDHardwareAPI::ExtPinSet(PIN_NAME_E pin, PIN_LEVEL_E level, u8 value) {
  if (!IsDUTSpecificCESupported()) {
    ExceptionThrow(ALG_ERR_ASSERT, __LINE__, kFile, "assert failed: IsDUTSpecificCESupported()==true");
    return;
  }
  int shift;
  switch (static_cast<int>(pin)) {
    case 225: shift = 0; break;
    case 226: shift = 4; break;
    case 227: shift = 8; break;
    case 228: shift = 12; break;
    case 8:
    case 4: shift = 16; break;
    case 26: shift = 20; break;
    default:
      ExceptionThrow(ALG_ERR_VALUE, __LINE__, kFile, nullptr);
      return;
  }
  const u32 bits = static_cast<u32>(value) << shift;
  if (level == PIN_LEVEL_LOW)
    *m_pExtPinReg &= ~bits;
  else if (level == PIN_LEVEL_HIGH)
    *m_pExtPinReg |= bits;
  else
    ExceptionThrow(ALG_ERR_VALUE, __LINE__, kFile, nullptr);
}

void NANDHardwareAPI::ExtPinEnable(bool on) {
  if (!IsDUTSpecificCESupported()) {
    ExceptionThrow(ALG_ERR_ASSERT, __LINE__, kFile, "assert failed: IsDUTSpecificCESupported()==true");
    return;
  }
  if (on) {
    const u16 cfg = *m_pConfigReg;
    // Every pin group enabled in the config register gets its four bits set high. The levels are
    // written before bit 0x4000 switches the feature on, so the pins come up high. A config value
    // with 0x4 and 0x40 set gives the mask 0xFF000.
    u32 mask = 0;
    if (cfg & 0x4) mask |= 0xF0000;
    if (cfg & 0x8) mask |= 0xF;
    if (cfg & 0x10) mask |= 0xF0;
    if (cfg & 0x20) mask |= 0xF00;
    if (cfg & 0x40) mask |= 0xF000;
    if (cfg & 0x8000) mask |= 0xF00000;
    *m_pExtPinReg = mask;
    *m_pConfigReg |= 0x4000;
  } else {
    *m_pConfigReg &= static_cast<u16>(~0x4000u);
  }
}

void NANDHardwareAPI::SetDataPins(u16 value, bool write) {
  // Has an effect only in legacy mode. Bit 0x40 of the pin control register is set just around the
  // one data port access and cleared again afterwards.
  if (!m_bLegacyMode) return;
  *m_pCtrlReg |= 0x40;
  *m_pPinCtrlReg |= 0x40;
  if (write)
    *m_pDataReg = value;
  else
    static_cast<void>(static_cast<u16>(*m_pDataReg));
  *m_pPinCtrlReg &= ~0x40u;
}

// ---------------------------------------------------------------- CPU-driven cycles

void NANDHardwareAPI::AddrWriteSet(const u16 addr[4]) {
  // Loads one address value per DUT, then makes a single data port write with ALE high and the
  // select register at 0xFFFF. The select value is put back only after ALE is low, and the address
  // registers end at zero, so nothing of this cycle carries over to the next.
  for (int n = 0; n < 4; ++n) *m_pDutAddrReg[n] = addr[n];
  const u16 sel = *m_pDutAddrSelReg;
  *m_pDutAddrSelReg = 0xFFFF;
  SetALE(true);
  *m_pDataReg = 0;
  SetALE(false);
  *m_pDutAddrSelReg = sel;
  for (int n = 0; n < 4; ++n) *m_pDutAddrReg[n] = 0;
}

// One bus cycle per byte (per word). The board code takes aligned data four bytes at a time
// from 32-bit words, most significant first, which is the same byte order.
void NANDHardwareAPI::DataWriteBuff8(const u8* data, u32 bytes) {
  platform::WritePort(m_pDataReg, data, bytes);
}

void NANDHardwareAPI::DataWriteBuff16(const u16* data, u32 words) {
  platform::WritePort(m_pDataReg, data, words);
}

namespace {
// Compare data and a read cycle per word; the mismatch bits of all reads or-ed.
template <typename T>
u16 CompareAll(vreg16_p comp, vreg16_p data, const T* expected, u32 count) {
  // Unlike the counting compare, this goes through all the data even after a mismatch. The result
  // therefore names every DUT that differed at least once, and a count of zero gives 0.
  u16 result = 0;
  for (u32 next = 0; next < count;) {
    u16 mismatch = 0;
    next += platform::CompareAtPort(comp, data, expected + next, count - next, mismatch);
    result |= mismatch;
  }
  return result;
}
}  // namespace

u16 NANDHardwareAPI::DataCompareBuff8(const u8* expected, u32 bytes) {
  return CompareAll(m_pCompDataReg, m_pDataReg, expected, bytes);
}

u16 NANDHardwareAPI::DataCompareBuff16(const u16* expected, u32 words) {
  return CompareAll(m_pCompDataReg, m_pDataReg, expected, words);
}

u16 NANDHardwareAPI::DataCompareBuff8(const u8* expected, u32 bytes, int allowed, u32 out[4]) {
  return CountingCompare(*this, expected, bytes, allowed, out, 0xFF);
}

u16 NANDHardwareAPI::DataCompareBuff16(const u16* expected, u32 words, int allowed, u32 out[4]) {
  return CountingCompare(*this, expected, words, allowed, out, 0xFFFF);
}

// ---------------------------------------------------------------- state machine

vreg32_p NANDHardwareAPI::SecondBuffer() const {
  // From revision 4, and on Super-Boost, the second buffer has a window of its own; earlier
  // revisions keep it in the upper part of the first one. The choice must agree with
  // m_dwBuf2Offset, which tells the state machine where to read.
  if (m_ucFPGARevision >= 4 || SBMode()) return m_FPGA_BRAM3_p;
  return m_FPGA_BRAM_p + 0x1000 / 4;  // 0x1000 bytes into the first buffer
}

void NANDHardwareAPI::SetFPGADefaults() {
  *m_pSmCountReg = 0;
  *m_SM_START_ADDR_REG = 0;
  for (auto& r : m_pSmSwitchMaskReg) *r = 0;
  *m_pPinFuncReg = 0;
  SM_Clear();
  if (IsDUTSpecificCESupported()) ExtPinEnable(false);
  // The registers are read back to prove that the writes arrived. The control register is not in
  // this check because SM_Clear has already tested it.
  bool fail = *m_pSmCountReg != 0 || *m_SM_START_ADDR_REG != 0 || *m_pPinFuncReg != 0;
  for (auto& r : m_pSmSwitchMaskReg) fail = fail || *r != 0;
  if (fail) ExceptionThrow(ALG_ERR_ASSERT, __LINE__, kFile, "SetFPGADefaults: Register reset fail");
}

// Packs the NAND timing and width into the count register and checks it by reading it back. Five
// address bytes, a two-byte read command, 8-bit data and 2 wait states give 0x5 + 0x10 + 0x300 +
// 0x2000 = 0x2315. It overwrites the first word of the block RAM, so page data must be loaded
// after this call.
void NANDHardwareAPI::SM_InitNandParameters(const NAND_API_PARMS* p) {
  if (p == nullptr) {
    ExceptionThrow(ALG_ERR_VALUE, __LINE__, kFile, nullptr);
    return;
  }
  m_dwDataMask = 0;
  u32 value = (p->NumAddrBytes & 7) | (p->TwoByteReadCmd ? 0x10u : 0u);
  m_ucDataWidth = static_cast<u8>(p->DataWidth);
  if (p->DataWidth == 8) {
    m_dwDataMask = 0xFF;
    m_dwPageRamSize = 0x2400;
    m_dwBuf2Offset = m_ucFPGARevision < 4 ? 0x1000 : 0x4000;
    value |= 0x300;
  } else if (p->DataWidth == 16) {
    m_dwDataMask = 0xFFFF;
    // The sizes are in bus words: 0x1200 words of 16 bits are the same 9216 bytes as 0x2400 in
    // 8-bit mode.
    m_dwPageRamSize = 0x1200;
    m_dwBuf2Offset = m_ucFPGARevision < 4 ? 0x800 : 0x1000;
    value |= 0x400;
  } else {
    ExceptionThrow(ALG_ERR_ASSERT, __LINE__, kFile, "unsupported data width");
    return;
  }
  value |= (p->WaitStates << 12) & 0x7000;

  *m_pSmCountReg = value;
  m_FPGA_BRAM_p[0] = 0;
  const u32 count = *m_pSmCountReg;
  if (count != value) {
    ExceptionThrow(ALG_ERR_ASSERT, __LINE__, kFile, "SM_COUNT_REG verify fail");
    return;
  }
  // Only the low 16 bits of the page size fit in the register, and the comparison below uses the
  // same cut value.
  const u32 start = p->PageSize & 0xFFFF;
  *m_SM_START_ADDR_REG = start;
  m_FPGA_BRAM_p[0] = 0;
  const u32 start_back = *m_SM_START_ADDR_REG;
  if (start_back != start) {
    ExceptionThrow(ALG_ERR_ASSERT, __LINE__, kFile, "m_SM_START_ADDR_REG verify fail");
    return;
  }
  dbgprintf("NandAPI params: PageSize=%d\tNumAddrBytes=%d\tTwoByteReadCmd=%d\tWaitStates=%d\n",
            static_cast<int>(start_back & 0xFFFF), static_cast<int>(count & 7),
            static_cast<int>((count >> 4) & 1), static_cast<int>((count >> 12) & 7));

  const bool busy_wait = m_bSpeedUp && (((m_usFPGAVersion == FPGA_ACCEL_0 || m_usFPGAVersion == FPGA_ACCEL_1) &&
                                         m_ucFPGARevision >= 6) ||
                                        m_usFPGAVersion == FPGA_ACCEL_ERRB);
  // The delay is given in microseconds and the register counts 48 clocks for each, so a delay of
  // 10 is written as 480. FPGAs without the register only log that the delay is not applied.
  if (busy_wait) {
    *m_SM_BUSYWAIT_REG = p->uSdelayBusyPoll * 48;
    dbgprintf("*m_SM_BUSYWAIT_REG = #%d(clks at 48Mhz)\n", static_cast<int>(p->uSdelayBusyPoll * 48));
  } else if (p->uSdelayBusyPoll != 0) {
    dbgprintf("*WARNNING, Delay before busy poll NOT supportted while uSdelayBusyPoll = #%d!!!!!\n",
              static_cast<int>(p->uSdelayBusyPoll));
  }
}

// Resets the state machine and then proves it idle: not busy, control register zero, and no
// compare or bit-error result left over. The whole control register is cleared, so the input
// selection made by SB_DataInputSel is lost as well.
void NANDHardwareAPI::SM_Clear() {
  *m_pSmCtrlReg |= SM_RESET;
  // hold the reset for one tick of the board's free-running counter
  const vreg16_p counter(kFreeCounterAddr);
  const u16 t = *counter;
  // At 0xFFFF the next tick wraps to 0, and no 16-bit value could be t + 1, so this case waits for
  // the counter to change instead.
  if (t == 0xFFFF) {
    while (*counter == 0xFFFF) {
    }
  } else {
    for (;;) {
      const u16 now = *counter;
      // The second test catches a counter that wrapped between two reads, where now is smaller
      // than t although time has passed.
      if (now >= t + 1 || now < t) break;
    }
  }
  *m_pSmCtrlReg = 0;
  *m_SM_START_ADDR_REG = 0;
  const u32 ctrl = *m_pSmCtrlReg;
  if (ctrl & SM_BUSY) {
    ExceptionThrow(ALG_ERR_ASSERT, __LINE__, kFile, "Clear: SM busy fail");
    return;
  }
  if (ctrl != 0) {
    ExceptionThrow(ALG_ERR_ASSERT, __LINE__, kFile, "Clear: SM reset failed");
    return;
  }
  if (*m_pSmCompQReg != 0) {
    ExceptionThrow(ALG_ERR_ASSERT, __LINE__, kFile, "Clear: Compare result reset failed");
    return;
  }
  if (*m_pSmErrBReg != 0) ExceptionThrow(ALG_ERR_ASSERT, __LINE__, kFile, "Clear: BitError result reset failed");
}

void NANDHardwareAPI::SM_SetNandAddr(const u32 addr[5], bool second) {
  // The second address set begins 8 words after the first, while each set uses 5 words.
  const vreg32_p dst = m_pSmNandAddr + (second ? 8 : 0);
  for (int i = 0; i < 5; ++i) dst[i] = addr[i];
}

void NANDHardwareAPI::SM_SetInterleavedVerify(bool on) {
  if (on)
    *m_pSmCountReg |= 0x20;
  else
    *m_pSmCountReg &= ~0x20u;
}

// Gives the pins to the state machine. The data mask comes from SM_InitNandParameters and the
// other two values from InitPins, so both must have run. SM_ResetSwitchMask takes the pins back.
void NANDHardwareAPI::SM_SetSwitchMask(int mux, int input) {
  *m_pSmSwitchMaskReg[0] = m_dwDataMask;
  *m_pSmSwitchMaskReg[1] = m_dwPinSwitchBits;
  *m_pSmSwitchMaskReg[2] = m_dwPinFlags;
  SB_DataInputSel(input);
  SB_SetBRAM_Mux(mux);
}

void NANDHardwareAPI::SM_ResetSwitchMask() {
  for (auto& r : m_pSmSwitchMaskReg) *r = 0;
  SB_DataInputSel(0);
  SB_SetBRAM_Mux(0);
}

void NANDHardwareAPI::CopyData2BRAM(const u8* data, bool second, u32 bytes) {
  const vreg32_p dst = second ? SecondBuffer() : m_FPGA_BRAM_p;
  const u32 whole = bytes / 4;
  platform::StoreWords(dst, data, whole);  // the first byte of each word in bits 24-31
  // A last partial word is filled up with 0xFF, the erased state of NAND, so the extra bytes
  // program nothing. Six bytes ending in 0x11, 0x22 give a last word of 0x1122FFFF.
  if (bytes % 4 != 0) {
    u32 w = 0;
    for (u32 i = 4 * whole; i < 4 * whole + 4; ++i)
      w = w << 8 | (i < bytes ? data[i] : 0xFFu);  // the tail of the last word is not the caller's
    dst[whole] = w;
  }
}

// Only starts the transfer; the outcome comes from SM_ProgData_GetResult. The data must already be
// in the buffer and the address set. For 0x840 bytes from the second buffer with an offset of
// 0x1000, the start value is 0x30000840.
void NANDHardwareAPI::SM_DataWriteBuff8(u32 bytes, bool second) {
  u32 start = bytes & 0xFFFF;
  if (second) start |= SM_SECOND_BUF | (m_dwBuf2Offset << 16);
  *m_SM_START_ADDR_REG = start;
  if (SBMode()) *m_pSbXferReg = second ? m_dwPageRamSize : 0;
  *m_pSmCtrlReg |= SM_START_PROG;
}

// The return value is always 0 and says nothing about the comparison, which runs on after the
// call. The result must be fetched with SM_VerData_GetResult.
int NANDHardwareAPI::SM_DataCompareBuff8(u32 bytes, bool second, bool interleaved) {
  u32 start = bytes & 0xFFFF;
  if (second) start |= SM_SECOND_BUF | (m_dwBuf2Offset << 16);
  *m_SM_START_ADDR_REG = start;
  if (SBMode()) *m_pSbXferReg = second ? m_dwPageRamSize : 0;
  *m_pSmCtrlReg |= interleaved ? SM_START_ICOMP : SM_START_COMP;
  return 0;
}

// Returns 0 when all DUTs finished. Otherwise the mask of timed-out DUTs is repeated in both
// nibbles, so status 0x50 gives 0x55, and a state machine that is still busy gives 0xFF for all of
// them. After a failure the reset bit is pulsed so the next operation can start.
u8 NANDHardwareAPI::SM_ProgData_GetResult() {
  const u32 status = platform::PollWhileSet(m_pSmCtrlReg, SM_STATUS_MASK, kProgPolls);
  if (status == 0) return 0;
  u8 result;
  const u32 duts = (status >> 4) & 0xF;
  if (status & SM_BUSY) {
    dbgprintf("ProgData_GetResult: SM timeout\n");
    result = 0xFF;
  } else if (duts != 0) {
    dbgprintf("ProgData_GetResult: DUT timeout, mask 0x%X\n", duts);
    result = static_cast<u8>(duts | duts << 4);
  } else {
    dbgprintf("ProgData_GetResult: unexpected failure \n");
    result = 0xFF;
  }
  *m_pSmCtrlReg |= SM_RESET;
  *m_pSmCtrlReg &= ~SM_RESET;
  return result;
}

u8 NANDHardwareAPI::SM_VerData_GetResult() {
  const u32 status = platform::PollWhileSet(m_pSmCtrlReg, SM_STATUS_MASK, kVerPolls);
  u32 result = 0;
  if (status == 0) {
    // On a normal finish the compare register alone holds the result, and 0 means that all data
    // matched.
    result = *m_pSmCompQReg;
  } else {
    const u32 duts = (status >> 4) & 0xF;
    if (status & SM_BUSY) {
      dbgprintf("VerData_GetResult: SM timeout\n");
      result = 0xFF;
    } else if (duts != 0) {
      dbgprintf("VerData_GetResult: DUT timeout, mask 0x%X\n", duts);
      result = duts | duts << 4;
    } else {
      dbgprintf("VerData_GetResult: unexpected failure \n");
      result = 0xFF;
    }
    // The compare result is taken before the reset, which SM_Clear expects to leave this register
    // at zero. It is read again afterwards and or-ed in, so a mismatch seen at either moment
    // counts.
    result |= *m_pSmCompQReg;
    *m_pSmCtrlReg |= SM_RESET;
    *m_pSmCtrlReg &= ~SM_RESET;
    result |= *m_pSmCompQReg;
  }
  if (result > 0xFF) {
    dbgprintf("VerData_GetResult: SM_COMP_Q_REG return 0x%X\n", result);
    ExceptionThrow(ALG_ERR_ASSERT, __LINE__, kFile, "VerData_GetResult: invalid SM_COMP_Q_REG");
  }
  return static_cast<u8>(result);
}

// Returns the raw error register and, where records exist, adds their counts per sector and DUT.
// The counts are added to what the array holds, so the caller must clear it first.
u32 NANDHardwareAPI::GetBitErrStatus(u8 counts[][4], u16 mainBytes) {
  const u32 reg = *m_pSmErrBReg;
  if (!m_pErrBRecords || reg == 0 || m_ucErrBitsPerSector == 0 || counts == nullptr) return reg;
  const u16 active = LM_Phapi::ActiveDUTMaskGet();
  // The register has one 8-bit error total per DUT. Their sum over the active DUTs tells the loop
  // below when it has collected everything and can stop reading records.
  u32 total = 0;
  for (int d = 0; d < 4; ++d)
    if ((active >> d) & 1) total += (reg >> (8 * d)) & 0xFF;
  if (total == 0) return reg;

  dbgprintf("dwErrBRegValue = 0x%X\n", reg);
  const u32 word_bytes = m_ucDataWidth / 8u;
  u32 collected = 0;
  for (int i = 0; i < 255 && collected < total; ++i) {
    // A record has the word position in its top half and a 4-bit count per DUT at the bottom. In
    // 8-bit mode 0x02100003 means position 528 and three errors on DUT 0, which is sector 1 with
    // the 528-byte layout.
    const u32 rec = m_pErrBRecords[i];
    dbgprintf("ErrBRecord = 0x%X\n", rec);
    const u32 pos = (rec >> 16) * word_bytes;
    for (int d = 0; d < 4; ++d) {
      if (!((active >> d) & 1)) continue;
      const u32 c = (rec >> (4 * d)) & 0xF;
      if (c == 0) continue;
      collected += c;
      u32 sector;
      if (m_ucSectorStructure == 0)
        sector = pos / 528;
      else if (pos < mainBytes)
        sector = pos / 512;
      else
        sector = (pos - mainBytes) / 16;
      // The position comes from the FPGA: a record outside the page counts for no sector.
      if (sector >= kErrSectors) continue;
      counts[sector][d] = static_cast<u8>(counts[sector][d] + c);
    }
  }
  return reg;
}

// ---------------------------------------------------------------- Super-Boost and mass storage

void NANDHardwareAPI::SB_StartOp(AlgorithmTypes::DEV_OP_E op, u32 bytes, u32 offset,
                                 bool interleaved, bool setLength, bool second) {
  // The registers below must not change under a running operation, so a busy state machine is
  // refused.
  if (*m_pSmCtrlReg & SM_BUSY) {
    ExceptionThrow(ALG_ERR_ASSERT, __LINE__, kFile, "SB_StartOp: SM is busy!");
    return;
  }
  if (setLength) {
    // The count is in bus words but the mass-storage length is in bytes, so it is doubled for
    // 16-bit devices.
    const u32 length = m_ucDataWidth == 16 ? bytes * 2 : bytes;
    *m_pMsReg[kMsLength0] = length;
    *m_pMsReg[kMsLength1] = length;
  }
  *m_SM_START_ADDR_REG = (bytes & 0xFFFF) | (second ? SM_SECOND_BUF : 0);
  // The offset is given in bytes and wraps at the page RAM size. The transfer register counts bus
  // words, hence the halving in 16-bit mode.
  u32 xfer = offset % SB_PAGE_RAM_SIZE;
  if (m_ucDataWidth == 16) xfer /= 2;
  *m_pSbXferReg = xfer;
  switch (op) {
    case AlgorithmTypes::PROGRAM:
      *m_pSmCtrlReg |= SM_START_PROG;
      break;
    case AlgorithmTypes::BLANKCHECK:
    case AlgorithmTypes::VERIFY:
      *m_pSmCtrlReg |= interleaved ? SM_START_ICOMP : SM_START_COMP;
      break;
    // Any other operation sets up the registers but starts nothing.
    default:
      break;
  }
}

// Copies page RAM to the caller's buffer through the CPU window, with length and offset both
// multiples of 4. The top byte of each word comes first, so 0x11223344 is stored as 11 22 33 44,
// matching the order CopyData2BRAM writes.
void NANDHardwareAPI::SB_CopyBRAMBuffer(u8* dst, u32 bytes, u32 offset, bool setLength) {
  if (bytes % 4 != 0) {
    ExceptionThrow(ALG_ERR_ASSERT, __LINE__, kFile, "assert failed: (nBytes%4)==0");
    return;
  }
  if (offset % 4 != 0) {
    ExceptionThrow(ALG_ERR_ASSERT, __LINE__, kFile, "assert failed: (byte_addr%4)==0");
    return;
  }
  if (setLength) {
    *m_pMsReg[kMsLength0] = bytes;
    *m_pMsReg[kMsLength1] = bytes;
  }
  offset %= SB_PAGE_RAM_SIZE;
  for (u32 k = 0; k < bytes / 4; ++k) {
    const u32 w = *vreg32_p(kSbPageRamCpuAddr + offset);
    dst[4 * k] = static_cast<u8>(w >> 24);
    dst[4 * k + 1] = static_cast<u8>(w >> 16);
    dst[4 * k + 2] = static_cast<u8>(w >> 8);
    dst[4 * k + 3] = static_cast<u8>(w);
    // The page RAM is treated as a ring, so a copy that starts in its last word goes on at its
    // first.
    offset = (offset + 4) % SB_PAGE_RAM_SIZE;
  }
}

void NANDHardwareAPI::SD_MassStorageWaitDone() {
  u32 v = *m_pMsCtrlReg;
  // The read before the loop counts as the first poll, which makes kMsPolls reads at most. The
  // error bits are looked at only once the busy bit has gone.
  for (u32 i = 1; (v & MS_BUSY) && i < kMsPolls; ++i) v = *m_pMsCtrlReg;
  if (v & MS_BUSY) {
    ExceptionThrow(ALG_ERR_GENERAL, __LINE__, kFile, nullptr);
    return;
  }
  if (v & 0x800) {
    ExceptionThrow(ALG_ERR_GENERAL, __LINE__, kFile, nullptr);
    return;
  }
  if (v & 0x1000) {
    ExceptionThrow(ALG_ERR_GENERAL, __LINE__, kFile, nullptr);
    return;
  }
  if (v & 0x2000) ExceptionThrow(ALG_ERR_GENERAL, __LINE__, kFile, nullptr);
}

void NANDHardwareAPI::SB_MassStorageSetBRAMAddr(u32 addr) {
  if (*m_pMsCtrlReg & MS_BUSY) {
    ExceptionThrow(ALG_ERR_GENERAL, __LINE__, kFile, "SM_BUSY\n");
    return;
  }
  // The register holds twice the address. Its low three bits are masked out in the check below, so
  // addr must be a multiple of 4: 0x100 is written as 0x200 and compares equal, while 0x102 would
  // fail.
  const u32 value = 2 * addr;
  *m_pMsBramAddrReg = value;
  char text[32];
  // The engine must stay idle for ten more reads after the address is written, and the address
  // must then read back unchanged 10000 times before it is accepted.
  for (int i = 0; i < 10; ++i) {
    if (*m_pMsCtrlReg & MS_BUSY) {
      std::snprintf(text, sizeof text, "SM_BUSY: i=%03d\n", i);
      ExceptionThrow(ALG_ERR_GENERAL, __LINE__, kFile, text);
      return;
    }
  }
  for (int i = 0; i < 10000; ++i) {
    if ((*m_pMsBramAddrReg & ~7u) != value) {
      std::snprintf(text, sizeof text, "i=%03d\n", i);
      ExceptionThrow(ALG_ERR_GENERAL, __LINE__, kFile, text);
      return;
    }
  }
}

// Sets the page count and starts the load in one register write. The overload with a bool chooses
// the buffer instead, so the argument type matters: SD_MassStorageLoad(1) loads one page,
// SD_MassStorageLoad(true) loads with the second buffer selected.
void NANDHardwareAPI::SD_MassStorageLoad(int pages) {
  const u32 v = *m_pMsCtrlReg;
  if (v & MS_BUSY) {
    ExceptionThrow(ALG_ERR_GENERAL, __LINE__, kFile, nullptr);
    return;
  }
  *m_pMsCtrlReg = (v & ~MS_PAGES) | MsPagesField(pages) | MS_LOAD;
}

void NANDHardwareAPI::SD_MassStorageLoad(bool second) {
  u32 v = *m_pMsCtrlReg;
  // The page count is left as it was last set, by SD_MassStorageSetNumPages or by the overload
  // above.
  v = second ? v | MS_BUF_SEL : v & ~MS_BUF_SEL;
  *m_pMsCtrlReg = v | MS_LOAD;
}

void NANDHardwareAPI::SD_MassStorageSetNumPages(int pages) {
  *m_pMsCtrlReg = (*m_pMsCtrlReg & ~MS_PAGES) | MsPagesField(pages);
}

void NANDHardwareAPI::SB_SetBRAM_Mux(int mux) {
  // Only settings 0 and 2 are accepted. Both mux bits are cleared first, so setting 2 leaves just
  // the top bit set.
  if (mux != 0 && mux != 2) {
    ExceptionThrow(ALG_ERR_ASSERT, __LINE__, kFile, "assert failed: false");
    return;
  }
  u32 v = *m_pMsCtrlReg & ~MS_MUX;
  if (mux == 2) v |= 0x80000000u;
  *m_pMsCtrlReg = v;
}

void NANDHardwareAPI::SB_DataInputSel(int input) {
  if (input == 0)
    *m_pSmCtrlReg &= ~SM_INPUT_MS;
  else if (input == 1)
    *m_pSmCtrlReg |= SM_INPUT_MS;
  else
    ExceptionThrow(ALG_ERR_ASSERT, __LINE__, kFile, "assert failed: false");
}

void NANDHardwareAPI::SB_MassStorageSetAddrWrapMode(int on) {
  if (on)
    *m_pMsCtrlReg |= MS_WRAP;
  else
    *m_pMsCtrlReg &= ~MS_WRAP;
}

bool NANDHardwareAPI::SB_MassStorageGetCurrentBRAMBuffer() { return (*m_pMsCtrlReg & MS_BUF_SEL) != 0; }

// Puts back wrapping off, pins and RAM mux released, and a page count of 16, which is stored as 15
// in the control register.
void NANDHardwareAPI::SB_Reset() {
  SB_MassStorageSetAddrWrapMode(0);
  SM_ResetSwitchMask();
  SD_MassStorageSetNumPages(16);
}

// ---------------------------------------------------------------- self-tests

void NANDHardwareAPI::FPGARegisterTest() {
  dbgprintf("FPGARegisterTest\n");
  const vreg16_p regs[7] = {m_pCompDataReg,  m_pDutAddrReg[0], m_pDutAddrReg[1], m_pDutAddrReg[2],
                            m_pDutAddrReg[3], m_pDutAddrSelReg, m_pBusCfgReg};
  // The test overwrites live bus registers. Their contents are saved here and put back before any
  // failure is raised, so an exception does not leave test patterns behind.
  u16 saved[7];
  for (int i = 0; i < 7; ++i) saved[i] = *regs[i];

  int code = 0;
  for (int round = 0; round < 1000; ++round) {
    for (int k = 0; k < 4; ++k) {
      // All seven registers are written before one is read, each with a different table entry, so
      // two registers that share an address are noticed. Moving the start k through 0 to 3 uses
      // entries 0 to 9.
      for (int i = 0; i < 7; ++i) *regs[i] = g_RegTestPattern[k + i];
      for (int i = 0; i < 7; ++i) {
        const u16 got = *regs[i];
        const u16 want = g_RegTestPattern[k + i];
        // Only the low byte of the bus configuration register is compared. The failure code is the
        // register's position plus one, and a later failure replaces an earlier one.
        const bool ok = i == 6 ? (got & 0xFF) == (want & 0xFF) : got == want;
        if (!ok) code = i + 1;
      }
    }
    for (int e = 0; e < 11; ++e) ++g_RegTestPattern[e];
  }

  for (int i = 0; i < 7; ++i) *regs[i] = saved[i];
  if (code != 0) {
    char text[64];
    std::snprintf(text, sizeof text, "FPGARegisterTest failed - code %d\n", code);
    ExceptionThrow(ALG_ERR_ASSERT, __LINE__, kFile, text);
    return;
  }
  FPGATest_BRAM();
}

void NANDHardwareAPI::FPGATest_BRAM() {
  dbgprintf("FPGATest_BRAM\n");
  const bool sb = SBMode();
  const bool second = m_ucFPGARevision >= 4;
  // These 2048 words reach past the 0x1000-byte offset of the second buffer on revisions below 4,
  // so both buffers are covered without the separate pass. The 4608 words for Super-Boost span
  // both of its buffers in the same way.
  const u32 ram_words = sb ? 4608 : 2048;
  const u32 buf_bytes = sb ? 0x4800 : 0x4000;
  constexpr u32 kSecondWords = 2048;
  constexpr u32 kAddrWords = 16;

  auto* pattern = static_cast<u32*>(m_pFlashAPI->MemAlloc(buf_bytes));
  if (pattern == nullptr) {
    ExceptionThrow(ALG_ERR_NO_MEMORY, __LINE__, kFile, "FPGATest_BRAM: no memory for the pattern buffer");
    return;
  }
  for (u32 i = 0; i < buf_bytes / 4; ++i) pattern[i] = kBramPattern[i % 8];

  const vreg32_p ram = m_FPGA_BRAM_p;
  const vreg32_p ram2 = m_FPGA_BRAM3_p;
  int code = 0;

  // address test
  for (u32 s = 0; s < 1000 && code == 0; ++s) {
    for (u32 k = 0; k < ram_words; ++k) ram[k] = k * s;
    // The second RAM gets a different multiplier, so at s = 1 word 5 holds 5 in the first and 10
    // in the second. If both windows led to the same memory, the read-back of the first would
    // fail.
    if (second)
      for (u32 k = 0; k < kSecondWords; ++k) ram2[k] = k * (s + 1);
    for (u32 k = 0; k < ram_words; ++k) {
      if (ram[k] != k * s) {
        code = sb ? 2 : 1;
        break;
      }
    }
    if (code == 0 && second) {
      for (u32 k = 0; k < kSecondWords; ++k) {
        if (ram2[k] != k * (s + 1)) {
          code = 2;
          break;
        }
      }
    }
  }

  // data test
  for (int round = 0; round < 100 && code == 0; ++round) {
    for (u32 k = 0; k < ram_words; ++k) ram[k] = pattern[k];
    if (!sb) {
      for (u32 k = 0; k < kAddrWords; ++k) m_pSmNandAddr[k] = pattern[k];
      // The second RAM takes the upper half of the pattern buffer, words 2048 to 4095, which fills
      // the 0x4000 bytes exactly.
      if (second)
        for (u32 k = 0; k < kSecondWords; ++k) ram2[k] = pattern[kSecondWords + k];
    }
    for (u32 k = 0; k < ram_words; ++k) {
      if (ram[k] != pattern[k]) {
        code = sb ? 3 : 50;
        break;
      }
    }
    if (code == 0 && !sb) {
      for (u32 k = 0; k < kAddrWords; ++k) {
        if (m_pSmNandAddr[k] != pattern[k]) {
          code = 51;
          break;
        }
      }
      if (code == 0 && second) {
        for (u32 k = 0; k < kSecondWords; ++k) {
          if (ram2[k] != pattern[kSecondWords + k]) {
            code = 52;
            break;
          }
        }
      }
    }
    // Changes the pattern for the next round. 4096 words fit the smaller buffer size; on
    // Super-Boost the last 512 words keep their starting pattern.
    for (u32 k = 0; k < 4096; ++k) pattern[k] += static_cast<u32>(std::rand());
  }

  // The RAM is left zeroed and the pattern buffer is freed before a failure is reported, because
  // raising the error may not return here.
  for (u32 k = 0; k < ram_words; ++k) ram[k] = 0;
  for (u32 k = 0; k < kAddrWords; ++k) m_pSmNandAddr[k] = 0;
  if (second)
    for (u32 k = 0; k < kSecondWords; ++k) ram2[k] = 0;
  m_pFlashAPI->MemFree(pattern);

  if (code != 0) {
    char text[64];
    std::snprintf(text, sizeof text, "Reset to solve: BRAM failed - code %d", code);
    ExceptionThrow(ALG_ERR_ASSERT, __LINE__, kFile, text);
  }
}
