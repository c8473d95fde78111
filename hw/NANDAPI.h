// NANDHardwareAPI: the NAND bus engine of the programmer's controller board. It finds out which
// FPGA the board carries, keeps the FPGA and board register addresses, assigns the NAND control
// pins and offers the CPU-driven bus cycles for up to four devices at once (gang mode), the FPGA
// state machine's page transfers, the Super-Boost mass-storage operations, the bit-error records
// and the register and page-RAM self-tests.
//
// Page RAM words are big-endian: a byte buffer copied into the page RAM puts byte 4k in bits
// 24-31 of word k, byte 4k + 3 in bits 0-7, so the FPGA sends the buffer's bytes to the devices
// in order. On a 16-bit bus the bus word of bytes 2w, 2w + 1 is (byte 2w << 8) | byte 2w + 1,
// which is also the value the CPU-driven 16-bit writes must be given for the same device
// contents.
#pragma once
#include "include/AlgorithmTypes.h"
#include "platform/ProgAPI.h"
#include "platform/reg.h"
#include "platform/types.h"

// State-machine set-up record (filled by the algorithm).
struct NAND_API_PARMS {
  u32 PageSize;      // bus words of main plus spare per page
  u32 NumAddrBytes;  // 3, 4 or 5
  u32 DataWidth;     // 8 or 16
  u32 WaitStates;
  u8 TwoByteReadCmd;
  u32 uSdelayBusyPoll;  // microseconds
};

class NANDHardwareAPI {
 public:
  // FPGA versions.
  static constexpr u16 FPGA_X16_TSOP = 0xF019;
  static constexpr u16 FPGA_ACCEL_0 = 0xF110;
  static constexpr u16 FPGA_ACCEL_1 = 0xF111;
  static constexpr u16 FPGA_SB = 0xF112;
  static constexpr u16 FPGA_ACCEL_ERRB = 0xF116;
  static constexpr u16 FPGA_SB_ERRB = 0xF117;
  // Super-Boost page RAM: two halves of 0x2400 bytes.
  static constexpr u32 SB_PAGE_RAM_SIZE = 0x4800;

  NANDHardwareAPI();
  virtual ~NANDHardwareAPI();

  // A block of the aligned-buffer pool, constructed in place (null when the pool gives none).
  static NANDHardwareAPI* CreateObj();
  // Destructor without freeing, then the pool block back.
  void DeleteObj();

  int Initialize(FlashProgAPI* api, bool legacy);
  bool SpeedUpInstalled() const { return m_bSpeedUp; }
  bool IsSBSupported() const { return m_ucSBRevision > 1 || m_usFPGAVersion == FPGA_SB_ERRB; }
  bool IsDUTSpecificCESupported() const { return m_bSpeedUp && m_ucFPGARevision > 4; }
  void RestoreHWDefaults();
  void ExceptionThrow(u32 code, u16 line, const char* file, const char* text);

  // ---- pins ----
  void InitPins(PIN_NAME_E ce, PIN_NAME_E we, PIN_NAME_E oe, PIN_NAME_E ale, PIN_NAME_E cle);
  void PinSet(PIN_NAME_E pin, PIN_LEVEL_E level);
  void ExtPinSet(PIN_NAME_E pin, PIN_LEVEL_E level, u8 value);
  void ExtPinEnable(bool on);
  void SetDataPins(u16 value, bool write);
  static u32 GetAdxRegValue(PIN_NAME_E pin);

  // ---- CPU-driven cycles ----
  void SetCLE(bool on) {
    if (on)
      *m_pCtrlReg |= m_dwCLEBit;
    else
      *m_pCtrlReg &= ~m_dwCLEBit;
  }
  void SetALE(bool on) {
    if (on)
      *m_pCtrlReg |= m_dwALEBit;
    else
      *m_pCtrlReg &= ~m_dwALEBit;
  }
  void AddrWriteSet(const u16 addr[4]);
  void DataWriteBuff8(const u8* data, u32 bytes);
  void DataWriteBuff16(const u16* data, u32 words);
  u16 DataCompareBuff8(const u8* expected, u32 bytes);
  u16 DataCompareBuff16(const u16* expected, u32 words);
  // Bit-error counting compares: per DUT n, out[n] = position | count << 24 once its count
  // exceeds allowed (out may be null); returns the DUTs whose count exceeds allowed.
  u16 DataCompareBuff8(const u8* expected, u32 bytes, int allowed, u32 out[4]);
  u16 DataCompareBuff16(const u16* expected, u32 words, int allowed, u32 out[4]);

  // ---- state machine ----
  void SetFPGADefaults();
  void SM_InitNandParameters(const NAND_API_PARMS* p);
  void SM_Clear();
  void SM_SetNandAddr(const u32 addr[5], bool second);
  void SM_SetInterleavedVerify(bool on);
  void SM_SetSwitchMask(int mux, int input);
  void SM_ResetSwitchMask();
  void CopyData2BRAM(const u8* data, bool second, u32 bytes);
  void SM_DataWriteBuff8(u32 bytes, bool second);
  int SM_DataCompareBuff8(u32 bytes, bool second, bool interleaved);
  u8 SM_ProgData_GetResult();
  u8 SM_VerData_GetResult();
  // counts holds kErrSectors sectors; a record placed beyond them is not counted.
  static constexpr u32 kErrSectors = 64;
  u32 GetBitErrStatus(u8 counts[][4], u16 mainBytes);

  // ---- Super-Boost and mass storage ----
  void SB_StartOp(AlgorithmTypes::DEV_OP_E op, u32 bytes, u32 offset, bool interleaved,
                  bool setLength, bool second);
  void SB_CopyBRAMBuffer(u8* dst, u32 bytes, u32 offset, bool setLength);
  void SD_MassStorageWaitDone();
  void SB_MassStorageSetBRAMAddr(u32 addr);
  void SD_MassStorageLoad(int pages);
  void SD_MassStorageLoad(bool second);
  void SD_MassStorageSetNumPages(int pages);
  void SB_SetBRAM_Mux(int mux);
  void SB_DataInputSel(int input);
  void SB_MassStorageSetAddrWrapMode(int on);
  bool SB_MassStorageGetCurrentBRAMBuffer();
  void SB_Reset();

  // ---- self-tests ----
  void FPGARegisterTest();
  void FPGATest_BRAM();

  // Register pointers (the NAND algorithm drives several of them directly).
  vreg16_p m_pSktDataReg;
  vreg16_p m_pDataReg;
  vreg16_p m_pCompDataReg;
  vreg32_p m_pCtrlReg;
  vreg16_p m_pDutAddrReg[4];
  vreg16_p m_pDutCompReg[4];
  vreg16_p m_pDutAddrSelReg;
  vreg16_p m_pNandModeReg;
  vreg32_p m_pTimingReg;  // the host's 32-bit register; the oscillator code sits in bits 16-23
  vreg32_p m_pPinCtrlReg;
  vreg16_p m_pBusCfgReg;
  vreg16_p m_pConfigReg;
  vreg32_p m_pExtPinReg;
  vreg32_p m_FPGA_BRAM_p;
  vreg32_p m_pSmNandAddr;
  vreg32_p m_FPGA_BRAM3_p;
  vreg32_p m_pSmCtrlReg;
  vreg32_p m_pSmCountReg;
  vreg32_p m_SM_START_ADDR_REG;
  vreg32_p m_pSmSwitchMaskReg[3];
  vreg32_p m_pPinFuncReg;
  vreg32_p m_pSmCompQReg;
  vreg32_p m_pSmErrBReg;
  vreg32_p m_pErrBRecords;
  vreg32_p m_SM_BUSYWAIT_REG;
  vreg32_p m_pMsCtrlReg;
  vreg32_p m_pMsReg[8];
  vreg32_p m_pMsBramAddrReg;
  vreg32_p m_pSbXferReg;
  u32 m_dwPageRamSize;
  u32 m_dwDataMask;
  u32 m_dwPinSwitchBits;
  u32 m_dwPinFlags;
  u32 m_dwALEBit;
  u32 m_dwCLEBit;
  u32 m_dwBuf2Offset;
  FlashProgAPI* m_pFlashAPI;
  PIN_NAME_E m_pinCE;
  PIN_NAME_E m_pinWE;
  PIN_NAME_E m_pinOE;
  PIN_NAME_E m_pinALE;
  PIN_NAME_E m_pinCLE;
  u16 m_usFPGAVersion;
  u8 m_ucFPGARevision;
  u8 m_ucSBRevision;
  u8 m_ucDataWidth;
  bool m_bLegacyMode;
  bool m_bSpeedUp;
  u8 m_ucErrBitsPerSector;
  u8 m_ucSectorStructure;

 private:
  bool SBMode() const { return m_ucSBRevision != 0; }
  vreg32_p SecondBuffer() const;
};
