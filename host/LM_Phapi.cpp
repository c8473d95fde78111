#include "host/LM_Phapi.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/board.h"
#include "platform/debug.h"

namespace {

const char kFile[] = "..\\LM_Phapi";
const char* SFDebugMsg = "Debug Messages in Eventlog";

// Aligned-buffer pool. Aligned wider than the 4 the blocks promise, so that objects whose sizes
// are multiples of 8 stay naturally aligned on a 64-bit build.
constexpr u32 kPoolSize = 14336;
constexpr int kPoolBoundaries = 14;
alignas(16) unsigned char PsHeapBuff[kPoolSize];
std::uintptr_t pPsElements[kPoolBoundaries];
int pPSCurPtrNum = 0;

constexpr int kMaxInitCallbacks = 10;
void (*InitializeCallBacks[kMaxInitCallbacks])() = {};
int nNumInitCB = 0;

char zr_buffer[1000];

u32 g_last_clock = 0;
u32 g_clock_wrap_ms = 0;

struct MallocRecord {
  void* p;
  int line;
  char file[101];
};
struct {
  std::vector<std::unique_ptr<MallocRecord>> records;
  u16 count = 0;
} MallocInfo;

// Memory-controller registers in the processor's internal memory map.
constexpr u32 kCs0Base = 0x100, kCs0Option = 0x104, kCs3Base = 0x118, kCs3Option = 0x11C;
constexpr u32 kFpgaChipSelect = 0xFA400000;

vreg32_p ImmrReg(u32 offset) {
  return vreg32_p((platform::mfspr(638) & 0xFFFF0000u) + offset);
}

void DebugErrorLine(u32, u16 line, const char* file, const char* text) {
  if (text != nullptr)
    dbgprintf("Error at %s line %d: %s\n", file ? file : "", line, text);
  else
    dbgprintf("Error at %s line %d\n", file ? file : "", line);
}

void EnsureInitialized() {
  if (!LM_Phapi::m_initialized) LM_Phapi::Initialize();
}

}  // namespace

FlashProgAPI* LM_Phapi::m_flashapi_p = nullptr;
bool LM_Phapi::m_initialized = false;
BadBlockMgr* LM_Phapi::m_BBMgr_p = nullptr;
void* LM_Phapi::m_HVAlg_p = nullptr;

LM_Phapi theLM_Phapi;

LM_Phapi::LM_Phapi()
    : m_nSavedWaitStates(8), m_nBoardGen(0), m_bDebugMsgToEvtLog(false), m_FailStatus{} {}

// ---------------------------------------------------------------- set-up

void LM_Phapi::LMRegisterAPI(FlashProgAPI* api) {
  if (api == nullptr) return;
  m_flashapi_p = api;
  if (!m_initialized) Initialize();
}

void LM_Phapi::Initialize() {
  FlashProgAPI* api = m_flashapi_p;
  if (api == nullptr) return;
  LM_Phapi& f = theLM_Phapi;

  f.m_pDutSelReg = vreg16_p(api->HWAddrGet(HWADDR_DUT_SEL));
  f.m_pConfigReg = vreg16_p(api->HWAddrGet(HWADDR_CONFIG));
  f.m_pNandModeReg = vreg16_p(api->HWAddrGet(HWADDR_NAND_MODE));
  f.m_pFpgaVersionReg = vreg32_p(api->HWAddrGet(HWADDR_FPGA_VERSION));
  f.m_pScopeReg = vreg16_p((f.m_pDutSelReg.Addr() & 0xFFFF0000u) + 0xC);
  f.m_pSingleDataPort = vreg16_p(api->SingleDataPortGet());
  f.m_pGangDataPort = vreg16_p(api->GangDataPortGet());
  f.m_pCompDataReg = vreg16_p(api->CompDataRegGet());
  f.m_pCompMaskReg = vreg16_p(api->CompMaskRegGet());
  f.m_pPinCtrlReg = vreg32_p(api->HWAddrGet(HWADDR_PIN_CTRL));
  f.m_pTimingReg = vreg32_p(api->HWAddrGet(HWADDR_TIMING));

  if ((*ImmrReg(kCs3Base) & 0xFFF00000u) == kFpgaChipSelect) {
    f.m_nBoardGen = 1;
    f.m_nSavedWaitStates = static_cast<int>((*ImmrReg(kCs3Option) >> 4) & 0xF);
  } else if ((*ImmrReg(kCs0Base) & 0xFFF00000u) == kFpgaChipSelect) {
    f.m_nBoardGen = 2;
    f.m_nSavedWaitStates = static_cast<int>((*ImmrReg(kCs0Option) >> 4) & 0xF);
  } else {
    f.m_nBoardGen = 0;
    ExceptionThrow(ALG_ERR_BOARD, __LINE__, kFile, "unable to determine Controller Board type");
  }

  u32 value = 0;
  if (api->SFValueGet(SFDebugMsg, &value)) f.m_bDebugMsgToEvtLog = value != 0;

  SocketFailStatusClear();
  m_initialized = true;

  for (int i = 0; i < nNumInitCB; ++i) {
    dbgprintf("LM_Phapi: InitializeCallBack_%i\n", i);
    if (InitializeCallBacks[i] != nullptr) InitializeCallBacks[i]();
  }
}

void LM_Phapi::InitCallbackSet(void (*callback)()) {
  if (nNumInitCB >= kMaxInitCallbacks) {
    dbgprintf("LM_Phapi::InitCallbackSet: Max exceeded\n");
    return;
  }
  InitializeCallBacks[nNumInitCB++] = callback;
}

void LM_Phapi::RegisterAPI(BadBlockMgr* mgr) { m_BBMgr_p = mgr; }

void LM_Phapi::ModuleExit() {
  m_flashapi_p = nullptr;
  m_initialized = false;
  m_BBMgr_p = nullptr;
  m_HVAlg_p = nullptr;
  theLM_Phapi = LM_Phapi();
  pPSCurPtrNum = 0;
  for (auto& cb : InitializeCallBacks) cb = nullptr;
  nNumInitCB = 0;
  g_last_clock = 0;
  g_clock_wrap_ms = 0;
  MallocInfo.records.clear();
  MallocInfo.count = 0;
}

// ---------------------------------------------------------------- error report and messages

void LM_Phapi::ExceptionThrow(u32 code, u16 line, const char* file, const char* text) {
  if (m_flashapi_p != nullptr) {
    m_flashapi_p->ExceptionRaise(code, line, file, text);
  }
  DebugErrorLine(code, line, file, text);
}

void ExcErrorMsg(u32 code, u16 line, const char* file, const char* text) {
  if (LM_Phapi::m_flashapi_p == nullptr) {
    DebugErrorLine(code, line, file, text);
    return;
  }
  EnsureInitialized();
  LM_Phapi::m_flashapi_p->ExceptionRaise(code, line, file, text);
}

void Post2EvtLog(const char* text) {
  if (text == nullptr) return;
  EnsureInitialized();
  FlashProgAPI* api = LM_Phapi::m_flashapi_p;
  if (api == nullptr) return;

  const std::string copy(text);
  const std::size_t n = copy.size();
  std::size_t pos = 0;
  for (;;) {
    const std::size_t lf = copy.find('\n', pos);
    std::size_t end = lf != std::string::npos ? lf : copy.find('\r', pos);
    const bool terminated = end != std::string::npos;
    if (!terminated) end = n;

    // the CR of a CR LF pair belongs to the terminator run
    std::size_t stop = end;
    while (stop > pos && copy[stop - 1] == '\r') --stop;
    const std::string line = copy.substr(pos, stop - pos);
    for (std::size_t i = 0; i < line.size(); i += 85) api->EvtLogPost(line.substr(i, 85).c_str());

    if (!terminated) break;
    pos = end;
    while (pos < n && (copy[pos] == '\r' || copy[pos] == '\n')) ++pos;
  }
}

int zr_printf(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int r = std::vsnprintf(zr_buffer, sizeof zr_buffer, format, ap);
  va_end(ap);
  if (LM_Phapi::m_initialized && theLM_Phapi.m_bDebugMsgToEvtLog)
    Post2EvtLog(zr_buffer);
  else
    dbgwrite(zr_buffer);
  return r;
}

// ---------------------------------------------------------------- pool

void* LM_Phapi::AlignedBufGet(u32 size) {
  if (pPSCurPtrNum == 0)
    pPsElements[0] = (reinterpret_cast<std::uintptr_t>(PsHeapBuff) + 3) & ~std::uintptr_t{3};
  if (pPSCurPtrNum >= kPoolBoundaries - 1) {
    ExceptionThrow(ALG_ERR_POOL, __LINE__, kFile, "too many elements allocated");
    return nullptr;
  }
  if (size == 0) size = 1;
  const std::uintptr_t start = pPsElements[pPSCurPtrNum];
  const std::uintptr_t end = (start + size + 3) & ~std::uintptr_t{3};
  if (end > reinterpret_cast<std::uintptr_t>(PsHeapBuff) + kPoolSize) {
    char text[64];
    std::snprintf(text, sizeof text, "unable to alloc %d bytes", static_cast<int>(size));
    ExceptionThrow(ALG_ERR_POOL, __LINE__, kFile, text);
    return nullptr;
  }
  pPsElements[++pPSCurPtrNum] = end;
  return PsHeapBuff + (start - reinterpret_cast<std::uintptr_t>(PsHeapBuff));
}

void LM_Phapi::AlignedBufFree(void*) {
  if (pPSCurPtrNum > 0) --pPSCurPtrNum;
}

int LM_Phapi::AlignedBufCount() { return pPSCurPtrNum; }

// ---------------------------------------------------------------- board bits

u16 LM_Phapi::ActiveDUTMaskGet() { return static_cast<u16>((*theLM_Phapi.m_pDutSelReg >> 12) & 0xF); }

u16 LM_Phapi::ActiveSocketMaskGet() {
  const u16 duts = ActiveDUTMaskGet();
  u16 sockets = 0;
  for (int d = 0; d < 4; ++d)
    if (duts & (1u << d)) sockets |= static_cast<u16>(1u << (3 - d));
  return sockets;
}

bool LM_Phapi::ActiveReadDUTGet(u16* dut) {
  if (dut != nullptr) *dut = static_cast<u16>(((*theLM_Phapi.m_pDutSelReg >> 8) & 0x3) + 1);
  return (*theLM_Phapi.m_pConfigReg & 0x200) != 0;
}

bool LM_Phapi::ActiveReadSocketGet(u16* socket) {
  u16 dut = 0;
  const bool single = ActiveReadDUTGet(&dut);
  if (socket != nullptr) *socket = static_cast<u16>(5 - dut);
  return single;
}

void LM_Phapi::SetGangSktMode(u16 mask) {
  if (mask > 15) {
    ExceptionThrow(ALG_ERR_VALUE, __LINE__, kFile, nullptr);
    return;
  }
  *theLM_Phapi.m_pConfigReg &= static_cast<u16>(~0x200u);
  const u16 sel = *theLM_Phapi.m_pDutSelReg;
  *theLM_Phapi.m_pDutSelReg = static_cast<u16>((sel & 0x0FFF) | (mask << 12));
}

void LM_Phapi::SetSingleSktMode(u16 dut) {
  if (dut > 4) {
    ExceptionThrow(ALG_ERR_VALUE, __LINE__, kFile, nullptr);
    return;
  }
  *theLM_Phapi.m_pConfigReg |= 0x200;
  u16 sel = static_cast<u16>(*theLM_Phapi.m_pDutSelReg & 0x0CFF);
  if (dut >= 1) sel = static_cast<u16>(sel | ((dut - 1) << 8) | (1u << (12 + dut - 1)));
  *theLM_Phapi.m_pDutSelReg = sel;
}

void LM_Phapi::SetNandLegacyMode(bool on) {
  if (on)
    *theLM_Phapi.m_pNandModeReg |= 0x10;
  else
    *theLM_Phapi.m_pNandModeReg &= static_cast<u16>(~0x10u);
}

void LM_Phapi::EnableHWByteSwap(bool on) {
  if (on)
    *theLM_Phapi.m_pDutSelReg |= 0x800;
  else
    *theLM_Phapi.m_pDutSelReg &= static_cast<u16>(~0x800u);
}

void LM_Phapi::EnableAddressShift(bool on) {
  const bool swap = (*theLM_Phapi.m_pDutSelReg & 0x800) != 0;
  if (swap == on)
    *theLM_Phapi.m_pNandModeReg |= 0x2;
  else
    *theLM_Phapi.m_pNandModeReg &= static_cast<u16>(~0x2u);
}

void LM_Phapi::Set32BitAddressShift(int mode) {
  *theLM_Phapi.m_pNandModeReg &= static_cast<u16>(~0x402u);
  if (mode == 1)
    *theLM_Phapi.m_pNandModeReg |= 0x400;
  else if (mode == 0)
    *theLM_Phapi.m_pNandModeReg |= 0x2;
}

void LM_Phapi::SetGNGWSBit(bool on) {
  if (on)
    *theLM_Phapi.m_pConfigReg |= 0x80;
  else
    *theLM_Phapi.m_pConfigReg &= static_cast<u16>(~0x80u);
}

void LM_Phapi::OSC_Control_A31(bool on, AlgorithmTypes::OSC_FREQ_E freq) {
  if (on) {
    *theLM_Phapi.m_pPinCtrlReg &= ~0x80000000u;
    const u32 t = *theLM_Phapi.m_pTimingReg;
    *theLM_Phapi.m_pTimingReg = (t & ~0x00FF0000u) | ((static_cast<u32>(freq) & 0xFF) << 16);
    *theLM_Phapi.m_pConfigReg |= 0x1000;
  } else {
    *theLM_Phapi.m_pConfigReg &= static_cast<u16>(~0x1000u);
    *theLM_Phapi.m_pPinCtrlReg |= 0x80000000u;
  }
}

void LM_Phapi::ScopePinSet(bool on) {
  if (on)
    *theLM_Phapi.m_pScopeReg |= 0x80;
  else
    *theLM_Phapi.m_pScopeReg &= static_cast<u16>(~0x80u);
}

u16 LM_Phapi::FPGAVerGet() { return static_cast<u16>(*theLM_Phapi.m_pFpgaVersionReg & 0xFFFF); }
vreg16_p LM_Phapi::SingleSktBaseAddrGet() { return theLM_Phapi.m_pSingleDataPort; }
vreg16_p LM_Phapi::GangSktBaseAddrGet() { return theLM_Phapi.m_pGangDataPort; }

void LM_Phapi::SetFPGAAccessWS(int ws) {
  LM_Phapi& f = theLM_Phapi;
  if (f.m_nBoardGen == 0) {
    ExceptionThrow(ALG_ERR_BOARD, __LINE__, kFile, "unknown Controller Board type");
    return;
  }
  if (ws == -1) ws = f.m_nSavedWaitStates;
  if (ws < 0 || ws > 15) {
    ExceptionThrow(ALG_ERR_VALUE, __LINE__, kFile, nullptr);
    return;
  }
  const vreg32_p option = ImmrReg(f.m_nBoardGen == 1 ? kCs3Option : kCs0Option);
  *option = (*option & ~0xF0u) | (static_cast<u32>(ws) << 4);
  if (f.m_nBoardGen == 1 && (*option & 0x8000u) != 0) {
    dbgprintf("LM_Phapi::SetFPGAAccessWS: patching mem controller setup\n");
    *option &= ~0x8000u;
  }
}

// ---------------------------------------------------------------- failure status and time

void LM_Phapi::SocketFailStatusSet(AlgorithmTypes::DEV_OP_E op, u8 dut_mask, u64 address) {
  for (int d = 0; d < MAX_SOCKET_NUM; ++d)
    if (dut_mask & (1u << d)) theLM_Phapi.m_FailStatus[d] = {op, address};
}

void LM_Phapi::SocketFailStatusGet(int dut, AlgorithmTypes::DEV_OP_E& op, u64& address) {
  if (dut < 0) {
    ExceptionThrow(ALG_ERR_ASSERT, __LINE__, kFile, "assert failed: nDUT>=0");
    return;
  }
  if (dut >= MAX_SOCKET_NUM) {
    ExceptionThrow(ALG_ERR_ASSERT, __LINE__, kFile, "assert failed: nDUT<MAX_SOCKET_NUM");
    return;
  }
  op = theLM_Phapi.m_FailStatus[dut].op;
  address = theLM_Phapi.m_FailStatus[dut].address;
}

void LM_Phapi::SocketFailStatusClear() {
  for (auto& s : theLM_Phapi.m_FailStatus) s = {AlgorithmTypes::NO_OP, 0};
}

u32 LM_Phapi::ClockMS() {
  const u32 t = platform::clock_us();
  if (t < g_last_clock) g_clock_wrap_ms += 4294967u;
  g_last_clock = t;
  return t / 1000 + g_clock_wrap_ms;
}

// ---------------------------------------------------------------- global wrappers

u16 ActiveDUTMaskGet() {
  EnsureInitialized();
  return LM_Phapi::ActiveDUTMaskGet();
}
u16 ActiveSocketMaskGet() {
  EnsureInitialized();
  return LM_Phapi::ActiveSocketMaskGet();
}
void ScopePinSet(bool on) {
  EnsureInitialized();
  LM_Phapi::ScopePinSet(on);
}
vreg16_p SingleSktBaseAddrGet() {
  EnsureInitialized();
  return LM_Phapi::SingleSktBaseAddrGet();
}
vreg16_p GangSktBaseAddrGet() {
  EnsureInitialized();
  return LM_Phapi::GangSktBaseAddrGet();
}
int SysEvtChk() {
  EnsureInitialized();
  return LM_Phapi::m_flashapi_p != nullptr ? LM_Phapi::m_flashapi_p->SysEventPoll() : 0;
}

// ---------------------------------------------------------------- debug allocation list

void AddMallocInfo(void* p, int line, const char* file) {
  auto r = std::make_unique<MallocRecord>();
  r->p = p;
  r->line = line;
  std::snprintf(r->file, sizeof r->file, "%.100s", file ? file : "");
  MallocInfo.records.push_back(std::move(r));
  MallocInfo.count = static_cast<u16>(MallocInfo.records.size());
}

void RemoveMallocInfo(void* p) {
  for (auto it = MallocInfo.records.begin(); it != MallocInfo.records.end(); ++it) {
    if ((*it)->p == p) {
      MallocInfo.records.erase(it);
      break;
    }
  }
  MallocInfo.count = static_cast<u16>(MallocInfo.records.size());
}

void DumpMallocInfo() {
  dbgprintf("DumpMallocInfo:\n");
  for (auto& r : MallocInfo.records)
    dbgprintf("MALLOC: p=0x%X, %s line %d\n",
              static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(r->p)), r->file, r->line);
}
