// Facade over the registered host object and the controller board: error reports, event-log
// lines, the aligned-buffer pool, the board's DUT and mode bits, FPGA wait states, the
// per-socket failure status and a millisecond clock.
#pragma once
#include "include/AlgorithmTypes.h"
#include "platform/ProgAPI.h"
#include "platform/reg.h"
#include "platform/types.h"

class BadBlockMgr;

constexpr int MAX_SOCKET_NUM = 4;

class LM_Phapi {
 public:
  LM_Phapi();

  // ---- set-up and host ----
  static void LMRegisterAPI(FlashProgAPI* api);
  static void Initialize();
  static void InitCallbackSet(void (*callback)());
  static void RegisterAPI(BadBlockMgr* mgr);

  // ---- error report ----
  static void ExceptionThrow(u32 code, u16 line, const char* file, const char* text);

  // ---- aligned-buffer pool ----
  static void* AlignedBufGet(u32 size);
  static void AlignedBufFree(void* p);
  // Live blocks of the pool.
  static int AlignedBufCount();

  // ---- board bits ----
  static u16 ActiveDUTMaskGet();
  static u16 ActiveSocketMaskGet();
  static bool ActiveReadDUTGet(u16* dut);
  static bool ActiveReadSocketGet(u16* socket);
  static void SetGangSktMode(u16 mask);
  static void SetSingleSktMode(u16 dut);
  static void SetNandLegacyMode(bool on);
  static void EnableHWByteSwap(bool on);
  static void EnableAddressShift(bool on);
  static void Set32BitAddressShift(int mode);
  static void SetGNGWSBit(bool on);
  static void OSC_Control_A31(bool on, AlgorithmTypes::OSC_FREQ_E freq);
  static void ScopePinSet(bool on);
  static u16 FPGAVerGet();
  static vreg16_p SingleSktBaseAddrGet();
  static vreg16_p GangSktBaseAddrGet();
  static void SetFPGAAccessWS(int ws);

  // ---- failure status and time ----
  static void SocketFailStatusSet(AlgorithmTypes::DEV_OP_E op, u8 dut_mask, u64 address);
  static void SocketFailStatusGet(int dut, AlgorithmTypes::DEV_OP_E& op, u64& address);
  static void SocketFailStatusClear();
  static u32 ClockMS();

  // Returns the facade to its state at module load: host forgotten, pool emptied, callbacks and
  // the debug allocation list released. The module does this when it is unloaded.
  static void ModuleExit();

  static FlashProgAPI* m_flashapi_p;
  static bool m_initialized;
  static BadBlockMgr* m_BBMgr_p;
  static void* m_HVAlg_p;

  struct FailStatus {
    AlgorithmTypes::DEV_OP_E op;
    u64 address;
  };

  int m_nSavedWaitStates;
  int m_nBoardGen;
  vreg16_p m_pDutSelReg;
  vreg16_p m_pConfigReg;
  vreg32_p m_pPinCtrlReg;
  vreg32_p m_pTimingReg;
  vreg16_p m_pNandModeReg;
  vreg32_p m_pFpgaVersionReg;
  vreg16_p m_pScopeReg;
  vreg16_p m_pSingleDataPort;
  vreg16_p m_pGangDataPort;
  vreg16_p m_pCompDataReg;
  vreg16_p m_pCompMaskReg;
  bool m_bDebugMsgToEvtLog;
  FailStatus m_FailStatus[MAX_SOCKET_NUM];
};

extern LM_Phapi theLM_Phapi;

// The error report of the whole system: does not return while a host is registered.
void ExcErrorMsg(u32 code, u16 line, const char* file, const char* text);
// Posts text to the host's event log, one line at a time, in pieces of at most 85 characters.
void Post2EvtLog(const char* text);
// printf-style trace: to the event log when "Debug Messages in Eventlog" is on, else the debug
// channel.
int zr_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

u16 ActiveDUTMaskGet();
u16 ActiveSocketMaskGet();
void ScopePinSet(bool on);
vreg16_p SingleSktBaseAddrGet();
vreg16_p GangSktBaseAddrGet();
int SysEvtChk();

// Debug list of allocations.
void AddMallocInfo(void* p, int line, const char* file);
void RemoveMallocInfo(void* p);
void DumpMallocInfo();
