// The NAND programming algorithm: the object the host drives for one NAND device type, built
// from the device definition's tables in the aligned-buffer pool.
#pragma once
#include "include/AlgorithmTypes.h"
#include "include/DevTables.h"
#include "include/FlashAlg64.h"
#include "platform/reg.h"
#include "platform/types.h"
#include "bbm/BadBlockMgr.h"

class NANDHardwareAPI;
struct NAND_API_PARMS;
namespace stdnand_walk {
struct WalkBlock;
}

// NAND geometry, time-outs and address style of a device definition (older parameter block).
struct StdNandParams {
  u32 dev_blocks;       // device blocks
  u32 range_blocks;     // blocks given to the bad-block manager as the image range
  u32 pages_per_block;
  u32 blk_bad_max;      // maximum bad blocks per device
  u32 main_words;       // main-area bus words per page
  u32 spare_words;      // spare-area bus words per page
  u32 ale_style;        // address-cycle style 0-7
  u32 read_timeout;     // busy polls after a page read command
  u32 reset_timeout;    // busy polls after reset
};

// The geometry followed by the NAND bus pins and the job-related extras.
struct StdNandParamsPins : StdNandParams {
  PIN_NAME_E pin_we;
  PIN_NAME_E pin_oe;
  PIN_NAME_E pin_ale;
  PIN_NAME_E pin_cle;
  PIN_NAME_E pin_ce;
  PIN_NAME_E pin_se;
  // Host parameter that selects the bad-block scheme; null = "Bad block handling type".
  const char* bbm_param_name;
  u32 blk_flag_offset;  // added to block numbers when asking the host's selection flags
  u8 reserved_44;
  u8 wait_states;       // FPGA NAND-cycle wait states
  u8 reserved_46[2];
};

// One OTP page of the device: where it sits in the sector list and on the device.
struct NAND_OTP_Sector {
  u32 otp_sector_idx;  // index in DEVSECTORS
  u32 otp_block;       // logical block holding the page
  u32 otp_page;
  u32 otp_col;         // column offset
};

// The device's OTP area and the commands that reach it.
struct NAND_OTP_Info {
  u32 num_otp_sectors;
  u8 otp_cmd_count;     // command bytes in otp_cmds
  u8 otp_cmds[11];      // written before the address of every OTP page access
  u32 otp_flags;        // bit 0: read confirm after the address; bit 1: program confirm
  u8 otp_read_confirm;
  u8 otp_prog_confirm;
  u8 reserved_16[14];
  NAND_OTP_Sector* otp_sectors_p;
};

// One die of a multi-die device.
struct NandDieInfo {
  u32 die_id;            // written into dev_id when the die is selected
  PIN_NAME_E die_pin_ce;
  u32 die_first_blk;
  u32 die_last_blk;      // inclusive
  u8 reserved[16];
};

// Set when Super-Boost must not be used; module-wide, never cleared.
extern bool bDisable_SB;
// Special-mark codes per spare word for 16-bit small-page devices without a table of their own.
constexpr int kDefaultBBmarkEntries = 33;
extern u16 default_BBmark_16bitsmallpage[kDefaultBBmarkEntries];
// Puts the table back to its contents at load.
void ResetDefaultBBmark16BitSmallPage();
// The contents at load, as the device definition builds them (then put in place).
void DefineDefaultBBmark16BitSmallPage(const u16 (&table)[kDefaultBBmarkEntries]);

// 512-byte units needed to hold bytes.
int GetNum512bPages(int bytes);

class StdNand : public FlashAlg64 {
 public:
  // Factories: each takes a block of the object's size from the aligned-buffer pool and builds
  // the object there with the constructor of the same arguments; null when the pool refused.
  static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors,
                            StdNandParams* params, bool use8BitBBMarking);
  static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors,
                            StdNandParamsPins* params, u32 die_avail_start, u32 die_data_start,
                            u32 die_avail_end, u32 die_data_end, u32 whole_avail_size,
                            bool use8BitBBMarking);
  static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors,
                            StdNandParamsPins* params, NAND_OTP_Info* otp, u32 die_avail_start,
                            u32 die_data_start, u32 die_avail_end, u32 die_data_end,
                            u32 whole_avail_size, bool use8BitBBMarking);
  static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors,
                            StdNandParamsPins* params, NAND_OTP_Info* otp, NandDieInfo* dies,
                            u32 die_avail_start, u32 die_data_start, u32 die_avail_end,
                            u32 die_data_end, u32 whole_avail_size, bool use8BitBBMarking);
  static StdNand* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORGROUPS* groups,
                            StdNandParamsPins* params, NAND_OTP_Info* otp, NandDieInfo* dies,
                            DEVPARMS_64* parms64, ALGO_TYPE_E type, u64 die_avail_start,
                            u64 die_data_start, u64 die_avail_end, u64 die_data_end,
                            u64 whole_avail_size, bool use8BitBBMarking);

  StdNand(const StdNand&) = delete;
  StdNand& operator=(const StdNand&) = delete;

  // True for a device code that runs the FPGA in legacy NAND mode.
  static bool IsLegacyNandDevCode(u32 dev_code);

  using FlashAlg64::EraseBlock;
  using FlashAlg64::Program;
  using FlashAlg64::Read;
  using FlashAlg64::Verify;

  // ---- AlgImagePaging table, in slot order ----
  ~StdNand() override;
  ALG_RESULT Program(ImagePageInfo& ipi) override;
  ALG_RESULT Verify(ImagePageInfo& ipi) override;
  ALG_RESULT VerifySecProt() override;
  ALG_RESULT Read(ImagePageInfo& ipi) override;
  bool IsSupported(ALG_SUPPORT_QUERY_E q, void** out) override;
  ALG_RESULT ReadSecProt() override;
  // StdNand's own operations follow in the same table.
  virtual bool IDCheckNoDieSwitch(char* text);
  virtual void SetUpPrePowerUp();
  virtual void SetUpPostPowerUp();
  virtual ALG_RESULT ProgStatusCheck();
  // The status of the last page program (the state machine's result, or the devices' status on
  // the CPU path), reported as a program failure of `page`; 0, or 6 when the host says stop.
  virtual ALG_RESULT GetProgResult(u32 logical, u32 dieBlock[4], u32 page);
  virtual int EraseBlock(u32 logical, u32 dieBlock[4], u32 phys[4]);
  virtual int ProgramBlock_Std(ImagePageInfo& ipi, u32 logical, u32 dieBlock[4]);
  virtual int ProgramBlock_SM(ImagePageInfo& ipi, u32 logical, u32 dieBlock[4]);
  virtual int VerifyBlock_Std(ImagePageInfo& ipi, u32 logical, u32 dieBlock[4]);
  virtual int VerifyBlock_SM(ImagePageInfo& ipi, u32 logical, u32 dieBlock[4]);
  virtual ALG_RESULT PreProgVeriBlocks();
  virtual void PreProgVeriBlocksFlagRestore();
  virtual ALG_RESULT BlankCheckOTP();
  virtual ALG_RESULT ProgramOTP(ImagePageInfo& ipi);
  virtual ALG_RESULT VerifyOTP(ImagePageInfo& ipi);
  virtual ALG_RESULT ReadOTP(ImagePageInfo& ipi);
  virtual bool BlockNumTranslate(u32 logical, u32* phys, u32 dieBlock[4], u32* dieIndex);
  virtual bool MisCompare(DEV_OP_E op, u8 dutMask, u32 address, u16 data);
  virtual bool CheckDieExist(u32 die, u32* dieIndex);
  virtual bool SwitchToDie(u32 die, u32* dieIndex);
  virtual int GetBBMarkPages(int block);
  virtual int GetRealBBMarkPage(int block, int index);

  // ---- erase (stdnand_erase.cpp) ----
  ALG_RESULT EraseFullDevice();
  ALG_RESULT EraseUsingBBM();

  // ---- first-Program marking and filling, program paths (stdnand_program.cpp) ----
  void WriteNewBadBlocks();
  void FillBadBlock();
  void MarkBadBlock();
  // 0 programmed, 1 the host asked to stop before the data phase, 2 the address phase failed.
  int PageProgramDut(int dut, u32 block, u32 dieBlock[4], u32 page, u8* data, u32 words);
  int SetBadBlockMarks();
  ALG_RESULT Program_Std(ImagePageInfo& ipi);
  ALG_RESULT Program_SM(ImagePageInfo& ipi);
  void GenerateDevAddr(const u32 dieBlock[4], u32 page, u32 address[5]);
  // 0xFF every active DUT has data, 0 none, else the active DUTs with data.
  u8 CheckDutlife(int mode, u8* data[4]);
  bool CheckBlockFreePages(ImagePageInfo& ipi, u32 block);
  bool SkipPageAsFree(u32 block, u32 page);
  bool CheckPageFree(u8* data, u32 block, u32 page, u16 words);
  void PageProgramGang(u8* data, u32 words);
  void PageProgramSet(u8* data[4], u32 words);
  void SetChipECC(u8 dutMask);
  u8 QueryExpOnChipECCState(int logical);

  // ---- verify, blank check, read (stdnand_verify.cpp) ----
  ALG_RESULT Verify_Std(ImagePageInfo& ipi);
  ALG_RESULT Verify_SM(ImagePageInfo& ipi);
  int PageVerifyGang(u32 block, u32 page, u8* data, u32 words);
  int PageVerifySet(u32 block, u32 page, u8* data[4], u32 words);
  u16 ProcessVerifyBitFail(u32 block, u32 page, u16 failMask, int* bitErrors);
  ALG_RESULT BlankCheck_Std();
  ALG_RESULT BlankCheck_SM();

  // ---- Super-Boost program and verify (stdnand_sb.cpp) ----
  ALG_RESULT PV_SB(ImagePageInfo& ipi, DEV_OP_E op);
  // The steps of one pass of PV_SB over its window.
  struct SbPass;
  void SB_Start(SbPass& s);
  ALG_RESULT SB_Blocks(SbPass& s, u32& next);
  void SB_BlockSetUp(SbPass& s, u32 block);
  bool SB_BlockDuts(SbPass& s, u32 block, stdnand_walk::WalkBlock& wb);
  int SB_Die(SbPass& s, u32 block, stdnand_walk::WalkBlock& wb);
  void SB_Page(SbPass& s, u32 block, u32 page, u32 blocks[4], const u32 dieBlock[4],
               bool& second, bool& pending);
  void SB_Report(SbPass& s, const char* text, u32 block, u32 page, u8 bits);
  void SB_PullPage(SbPass& s, bool lastPage, const char* text, bool toScratch);
  void SB_PassBlock(SbPass& s, const char* text, bool toScratch);
  void SB_CheckLevels(SbPass& s);
  void SB_CalcCrc(SbPass& s, u32 next);
  ALG_RESULT SB_Finish(SbPass& s);
  // Positions the host's stream and the loader; fill levels and the page's RAM offset out.
  bool SB_Seek(u64 position, u64& loaded, u64& required, u64& spare, u32& bramOffset);
  bool CreatePseudoImagePageInfo(ImagePageInfo& ipi, int block, int page);
  void DestroyPseudoImagePageInfo(ImagePageInfo& ipi);

  // ---- HVAlgorithm table ----
  void Initialize() override;
  u32 AlgoTypeGet() override;
  void PowerUp() override;
  void PowerDown() override;
  bool IDCheck() override;
  ALG_RESULT BlankCheck() override;
  ALG_RESULT Erase() override;
  ALG_RESULT Protect() override;

 protected:
  // The object lives in the aligned-buffer pool (ALGO_TYPE_IN_ALIGNED_BUF): built only by the
  // factories (a subclass's included) and destroyed by HVAlgorithm::AlgorithmDestruct.
  StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParams* params,
          bool use8BitBBMarking);
  StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* params,
          u32 die_avail_start, u32 die_data_start, u32 die_avail_end, u32 die_data_end,
          u32 whole_avail_size, bool use8BitBBMarking);
  StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* params,
          NAND_OTP_Info* otp, u32 die_avail_start, u32 die_data_start, u32 die_avail_end,
          u32 die_data_end, u32 whole_avail_size, bool use8BitBBMarking);
  StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* params,
          NAND_OTP_Info* otp, NandDieInfo* dies, u32 die_avail_start, u32 die_data_start,
          u32 die_avail_end, u32 die_data_end, u32 whole_avail_size, bool use8BitBBMarking);
  StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORGROUPS* groups, StdNandParamsPins* params,
          NAND_OTP_Info* otp, NandDieInfo* dies, DEVPARMS_64* parms64, ALGO_TYPE_E type,
          u64 die_avail_start, u64 die_data_start, u64 die_avail_end, u64 die_data_end,
          u64 whole_avail_size, bool use8BitBBMarking);

 public:
  // ---- record ----
  BadBlockMgr* m_bb_mgr_p = nullptr;        // the job's bad-block manager; owned
  NANDHardwareAPI* m_pNandAPI = nullptr;    // the FPGA NAND bus engine; owned
  u32 m_AleStyle = 0;
  u32 m_DevBlocks = 0;
  u32 m_RangeBlocks = 0;
  u32 m_BlkBadMax = 0;
  // Die layout handed to the manager.
  u64 m_DieAvailStart = 0;
  u64 m_DieDataStart = 0;
  u64 m_WholeAvailSize = 0;
  u64 m_DieAvailEnd = 0;
  u64 m_DieDataEnd = 0;
  u64 m_BlkFlagOffset = 0;
  u64 m_SBImagePos = 0;                     // Super-Boost stream position
  NAND_OTP_Info* m_pOTPInfo = nullptr;      // null = no OTP pages
  u32 m_PagesPerBlock = 0;
  u32 m_MainWords = 0;
  u32 m_SpareWords = 0;
  u32 m_PageWords = 0;                      // main + spare words
  u32 m_PageBytes = 0;
  u32 m_read_timeout = 0;
  u32 m_reset_timeout = 0;
  u32 m_WaitStates = 0;
  u32 m_ErrBitsPerPage = 0;
  u32 m_ErrBitsPerPageSet = 0;
  u32 m_pdwErrorBitsAllowLeftInBlock[4] = {};  // per DUT, in the current block
  u32 m_ErrBitsPerChip = 0;
  s32 m_pErrorBitsAllowLeftPerChip[4] = {};    // per DUT, on the chip
  u32 m_BitErrCount[4][4] = {};               // [errors - 1][DUT]: pages with 1-4 bit errors
  PIN_NAME_E m_pinCE = PIN_NAME_E(0);         // replaced by the selected die's CE pin
  PIN_NAME_E m_pinWE = PIN_NAME_E(0);
  PIN_NAME_E m_pinOE = PIN_NAME_E(0);
  PIN_NAME_E m_pinALE = PIN_NAME_E(0);
  PIN_NAME_E m_pinCLE = PIN_NAME_E(0);
  PIN_NAME_E m_pinSE = PIN_NAME_E(0);
  const char* m_pszBBSchemeParam = nullptr;
  u16 m_usDataMask = 0;                       // 0xFF00 on an 8-bit bus: upper byte ignored
  u16 m_usReadyBitMask = 0;
  u8 m_DataWidth = 0;
  u32 m_BadBlkmarkOffset = 0;                 // spare word offset of the bad-block mark
  u16 m_BBMarkCompMask = 0;
  u8 m_VerifyLevel = 0;                       // page step of the verify loops
  bool m_bUse8BitBadBlockMarking = false;     // a 16-bit device keeps 8-bit marks
  bool m_bNandLegacyMode = false;
  bool m_bCheckBBMarkInFile = false;
  bool m_bInitDone = false;                   // the manager was constructed by Initialize
  bool m_bVerifyAfterProg = false;
  bool m_bResetBeforeProg = false;
  bool m_bResetBeforeRead = false;
  bool m_bForceOTPBlankCheck = false;
  bool m_bUnusedSMFlag = false;
  bool m_bReadDone = false;
  bool m_bProgramDone = false;
  u8* m_PrimaryBadBlockInfo_p = nullptr;      // host memory, one byte per block: power-up scan
  u8* m_SecondaryBadBlockInfo_p = nullptr;    // host memory: power-down rescan
  vreg16_p m_pDutResultReg[4];
  int m_NewBadBlkStatus = 0;
  int* m_pNewBadBlkCount = nullptr;           // heap, per DUT
  u32** m_pNewBadBlkList = nullptr;           // heap, per DUT
  u8* m_pBBMarkPageBuf = nullptr;             // host memory, m_PageBytes
  int m_NewBadBlkPages = 0;
  u8* m_pScanBadBlockCopy = nullptr;
  u32 m_dwDieOffDuts = 0;
  NandDieInfo* m_pDieInfo = nullptr;
  u8 m_ucFirstCallFlags = 0;
  u32 m_BBHandlingType = 0;
  bool m_bFill00InitialBB = false;
  u8* m_pPageFreeStatus = nullptr;            // host memory, one bit per page of the range
  u16* m_pBlockLastFreeSpaceBgnPage = nullptr;  // host memory, per range block
  bool m_bSkipFreePages = false;
  bool m_bSkipLastFreeSpace = false;
  u32 m_uSdelayBusyPoll = 0;                  // microseconds before busy polling
  u32 m_BBMarkStyle = 0;
  u32 m_BBDetection = 0;
  u8* m_pPreProgBlocks = nullptr;             // host memory
  u8 m_ucChipECCMask = 0;
  bool m_bHardwareECC = false;
  bool m_bCloseSafetyID = false;
  int m_ExtraIDCount = 0;
  u16 m_usExtraID[10] = {};

  // ---- device primitives, identification and the power cycle ----
  static constexpr int kMaxAddrCycles = 5;
  // Error report with the source file name of this module (or the one given); does not return.
  [[noreturn]] void RaiseError(u32 code, int line, const char* text, const char* file = nullptr);
  // Error 553 unless a job set-up built the bus engine, the scan bytes and the manager.
  void RequireSetUp();
  // The host asks the operation to stop.
  bool HostStop();
  // The host's selection of logical block b in a selection array.
  bool BlockSelected(BLOCK_FLAG_E array, u32 block);
  // The manager's words and data of one page of logical block b.
  void PageData(u32 block, u32 page, u32& words, BadBlockMgr::DATA_MODE_E& mode, u8* data[4],
                ImagePageInfo& ipi);
  // The page allowance in force for logical block b: the job's, cut at the manager's.
  void SetPageAllowance(u32 block);
  // Each DUT's bit errors allowed in logical block b.
  void SetBlockBudgets(u32 block);
  u32 DieNumGet() const;
  // cmd_flags 0x1 or 0x10: two-cycle reads and two column bytes.
  bool LargePage() const;
  void CmdCycle(u8 cmd);
  void AddrCycleCommon(u8 addr);
  // One address cycle, each DUT with its own byte.
  void AddrCycle(u16 addr[4]);
  // One data cycle, each DUT with its own byte or word.
  void DataWriteSet(const u16 values[4]);
  void CESet(PIN_LEVEL_E level);
  void CEPulse();
  // Address bytes of one page for each DUT by the address style; the number of cycles.
  int AddrBytesBuild(const u32 block[4], u32 page, u32 column, bool rowOnly,
                     u16 bytes[kMaxAddrCycles][4]);
  void AddrCyclesSend(const u32 block[4], u32 page, u32 column, bool rowOnly);
  u32 DeviceAddrCompute(u32 block, u32 page);
  int BusyWait(int polls, DEV_OP_E op, int address, bool report);
  int BlkAddSet(u8 cmd, bool second, u32 logical, u32 phys[4], u32 page, u32 polls, bool rowOnly);
  int BlkAddSet(u8 cmd, bool second, u32 logical, u32 page, u32 polls, bool rowOnly);
  int ResetDie();
  int ResetDevice();
  bool IDCheckLoop(int count);
  bool SetDutsState(u32 dutMask);
  void DisableAllDutsExcept(int dut, bool disabled[4]);
  void EnableDutsExcept(int dut, bool disabled[4]);
  static u16 GetSocketEnumFromWord(u16 socket);
  void GetDutsValue(u16 out[4]);
  void InitAPIParams(NAND_API_PARMS* p);

  // ---- power-up bad-block scan ----
  int BadBlockMemUpdate(u8* info);
  u16 SpecialBBmarkCompare(u16* table);
  void CheckImageBadBlkmark(u32 words, u8* data[4], BadBlockMgr::DATA_MODE_E mode, u32 block,
                            u32 page, u16* table);
  void AddNewBadBlocksToTable(u8* info);
  bool IsBlockBad(u32 dut, u32 block);
  // The scan and the manager feeding of the power-up.
  void PowerUpScanAndFeed();

  // One-die table built by Initialize when the device definition gives none.
  NandDieInfo m_OneDieInfo{};

 private:
  int ScanPageCheck(u32 dies, int& count);
  int ScanTable();
  void Fill00MarkPages(u32 block, u32 dieBlock[4], u8 duts);
  // Power-down: the rescan with its consistency check, then the release of the power cycle's
  // state and the supplies.
  void PowerDownRescan();
  void PowerDownRelease();

 public:

 private:
  template <typename... Args>
  static StdNand* Place(Args&&... args);
  void SetGeometry(const StdNandParams& params);
  void SetPins(const StdNandParamsPins& params);
  void InitFromParams(const StdNandParamsPins& params, NAND_OTP_Info* otp, NandDieInfo* dies,
                      u64 die_avail_start, u64 die_data_start, u64 die_avail_end,
                      u64 die_data_end, u64 whole_avail_size, bool use8BitBBMarking);
  void CheckConfiguration(bool obsoleteCtor);
  void CtorInit();
  // The job set-up and its steps, in order.
  void InitializeJob();
  void InitScanBytes();
  void InitBusEngine();
  void InitMarkSettings();
  void InitBusyPollDelay();
  void InitFpgaParameters();
  void InitManager();
  void InitMarkCheckInFile();
  void InitBitErrorLimits();
  void InitForcedOtpBlankCheck();
  void InitBadBlockHandling();
  void InitResultRegisters();
  void InitVerifySettings();
  void InitMarkPageBuffer();
  void InitFreePageSkipping();
  void InitMarkStyle();
  void InitDies();
  void InitPreProgBlocks();
  void InitReportNotes();
  void InitSuperBoostExclusions();
  void InitExtraIds();

  // The device table's values that each job set-up starts from.
  u32 m_TableBlkBadMax = 0;
  u32 m_TableBadBlkmarkOffset = 0;
};
