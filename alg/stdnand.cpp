#include "alg/stdnand.h"

#include <new>

#include "bbm/BadBlockMgr.h"
#include "host/LM_Phapi.h"
#include "hw/NANDAPI.h"
#include "platform/debug.h"

namespace {

const char kFile[] = "..\\stdnand";

// The pins of the older parameter block, which has none of its own.
constexpr PIN_NAME_E kPinCE = PIN_CE;
constexpr PIN_NAME_E kLegacyWE = PIN_LEGACY_WE;
constexpr PIN_NAME_E kLegacyOE = PIN_LEGACY_OE;
constexpr PIN_NAME_E kLegacyALE = PIN_LEGACY_ALE;
constexpr PIN_NAME_E kLegacyCLE = PIN_LEGACY_CLE;
constexpr PIN_NAME_E kLegacySE = PIN_LEGACY_SE;

// Device codes whose adapters need the FPGA's legacy NAND mode.
constexpr u32 kLegacyNandDevCodes[] = {54,  55,  81,  84,  85,  94,  132, 154,
                                       170, 292, 301, 327, 402, 426, 507, 646,
                                       674, 698, 718, 734, 812, 899, 2125, 2174};

// The adapter of device code 54 routes SE to one pin only.
constexpr u32 kDevCodeK731 = 54;

// bb_mark_pos bit 15: the low 15 bits are the mark's spare word offset.
constexpr u32 kMarkPosGiven = 0x8000;

// timing_flags
constexpr u32 kResetBeforeProg = 0x1;
constexpr u32 kResetBeforeRead = 0x4;

constexpr u32 kErrBitsPerChipUnlimited = 0x0FFFFFFF;

// Places a StdNand in a block of the aligned-buffer pool; a refused block yields null, and a
// constructor that reports an error gives its block back.
}  // namespace

bool bDisable_SB = false;

// Code 2 (mark in the low byte) at word 0, the end code at word 6.
u16 default_BBmark_16bitsmallpage[kDefaultBBmarkEntries] = {2, 0, 0, 0, 0, 0, 15};

namespace {
// The table as the module is built for its device.
u16 g_BBmark16AtLoad[kDefaultBBmarkEntries] = {2, 0, 0, 0, 0, 0, 15};
}  // namespace

void ResetDefaultBBmark16BitSmallPage() {
  for (int i = 0; i < kDefaultBBmarkEntries; ++i) default_BBmark_16bitsmallpage[i] = g_BBmark16AtLoad[i];
}

void DefineDefaultBBmark16BitSmallPage(const u16 (&table)[kDefaultBBmarkEntries]) {
  for (int i = 0; i < kDefaultBBmarkEntries; ++i) g_BBmark16AtLoad[i] = table[i];
  ResetDefaultBBmark16BitSmallPage();
}

// ---------------------------------------------------------------- factories

// Places the object in a block of the aligned-buffer pool; a refused block yields null, and a
// constructor that reports an error gives its block back.
template <typename... Args>
StdNand* StdNand::Place(Args&&... args) {
  void* block = LM_Phapi::AlignedBufGet(sizeof(StdNand));
  if (block == nullptr) return nullptr;
  try {
    return ::new (block) StdNand(static_cast<Args&&>(args)...);
  } catch (...) {
    LM_Phapi::AlignedBufFree(block);
    throw;
  }
}

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors,
                            StdNandParams* params, bool use8BitBBMarking) {
  return Place(parms, pins, sectors, params, use8BitBBMarking);
}

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors,
                            StdNandParamsPins* params, u32 die_avail_start, u32 die_data_start,
                            u32 die_avail_end, u32 die_data_end, u32 whole_avail_size,
                            bool use8BitBBMarking) {
  return Place(parms, pins, sectors, params, die_avail_start, die_data_start, die_avail_end,
               die_data_end, whole_avail_size, use8BitBBMarking);
}

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors,
                            StdNandParamsPins* params, NAND_OTP_Info* otp, u32 die_avail_start,
                            u32 die_data_start, u32 die_avail_end, u32 die_data_end,
                            u32 whole_avail_size, bool use8BitBBMarking) {
  return Place(parms, pins, sectors, params, otp, die_avail_start, die_data_start, die_avail_end,
               die_data_end, whole_avail_size, use8BitBBMarking);
}

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors,
                            StdNandParamsPins* params, NAND_OTP_Info* otp, NandDieInfo* dies,
                            u32 die_avail_start, u32 die_data_start, u32 die_avail_end,
                            u32 die_data_end, u32 whole_avail_size, bool use8BitBBMarking) {
  return Place(parms, pins, sectors, params, otp, dies, die_avail_start, die_data_start,
               die_avail_end, die_data_end, whole_avail_size, use8BitBBMarking);
}

StdNand* StdNand::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORGROUPS* groups,
                            StdNandParamsPins* params, NAND_OTP_Info* otp, NandDieInfo* dies,
                            DEVPARMS_64* parms64, ALGO_TYPE_E type, u64 die_avail_start,
                            u64 die_data_start, u64 die_avail_end, u64 die_data_end,
                            u64 whole_avail_size, bool use8BitBBMarking) {
  return Place(parms, pins, groups, params, otp, dies, parms64, type, die_avail_start,
               die_data_start, die_avail_end, die_data_end, whole_avail_size, use8BitBBMarking);
}

// ---------------------------------------------------------------- construction

StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParams* params,
                 bool use8BitBBMarking)
    : FlashAlg64(parms, pins, sectors) {
  m_AlgoType = ALGO_TYPE_FLASH64;
  SetGeometry(*params);
  m_pinCE = kPinCE;
  m_pinWE = kLegacyWE;
  m_pinOE = kLegacyOE;
  m_pinALE = kLegacyALE;
  m_pinCLE = kLegacyCLE;
  m_pinSE = kLegacySE;
  m_bUse8BitBadBlockMarking = use8BitBBMarking;
  CheckConfiguration(true);
  CtorInit();
}

StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* params,
                 u32 die_avail_start, u32 die_data_start, u32 die_avail_end, u32 die_data_end,
                 u32 whole_avail_size, bool use8BitBBMarking)
    : StdNand(parms, pins, sectors, params, nullptr, nullptr, die_avail_start, die_data_start,
              die_avail_end, die_data_end, whole_avail_size, use8BitBBMarking) {}

StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* params,
                 NAND_OTP_Info* otp, u32 die_avail_start, u32 die_data_start, u32 die_avail_end,
                 u32 die_data_end, u32 whole_avail_size, bool use8BitBBMarking)
    : StdNand(parms, pins, sectors, params, otp, nullptr, die_avail_start, die_data_start,
              die_avail_end, die_data_end, whole_avail_size, use8BitBBMarking) {}

StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors, StdNandParamsPins* params,
                 NAND_OTP_Info* otp, NandDieInfo* dies, u32 die_avail_start, u32 die_data_start,
                 u32 die_avail_end, u32 die_data_end, u32 whole_avail_size,
                 bool use8BitBBMarking)
    : FlashAlg64(parms, pins, sectors) {
  m_AlgoType = ALGO_TYPE_FLASH64;
  InitFromParams(*params, otp, dies, die_avail_start, die_data_start, die_avail_end, die_data_end,
                 whole_avail_size, use8BitBBMarking);
}

StdNand::StdNand(DEVPARMS* parms, DEVPINS* pins, DEVSECTORGROUPS* groups,
                 StdNandParamsPins* params, NAND_OTP_Info* otp, NandDieInfo* dies,
                 DEVPARMS_64* parms64, ALGO_TYPE_E type, u64 die_avail_start,
                 u64 die_data_start, u64 die_avail_end, u64 die_data_end, u64 whole_avail_size,
                 bool use8BitBBMarking)
    : FlashAlg64(parms, pins, nullptr) {
  m_AlgoType = type;
  m_pDevSectorGroups = groups;
  m_pDevParms64 = parms64;
  InitFromParams(*params, otp, dies, die_avail_start, die_data_start, die_avail_end, die_data_end,
                 whole_avail_size, use8BitBBMarking);
}

// The common part of the constructors that take the full parameter and pin record.
void StdNand::InitFromParams(const StdNandParamsPins& params, NAND_OTP_Info* otp,
                             NandDieInfo* dies, u64 die_avail_start, u64 die_data_start,
                             u64 die_avail_end, u64 die_data_end, u64 whole_avail_size,
                             bool use8BitBBMarking) {
  SetGeometry(params);
  SetPins(params);
  m_pOTPInfo = otp;
  m_pDieInfo = dies;
  m_DieAvailStart = die_avail_start;
  m_DieDataStart = die_data_start;
  m_WholeAvailSize = whole_avail_size;
  m_DieAvailEnd = die_avail_end;
  m_DieDataEnd = die_data_end;
  m_bUse8BitBadBlockMarking = use8BitBBMarking;
  CheckConfiguration(false);
  CtorInit();
}

bool StdNand::IsLegacyNandDevCode(u32 dev_code) {
  for (u32 code : kLegacyNandDevCodes)
    if (code == dev_code) return true;
  return false;
}

void StdNand::SetGeometry(const StdNandParams& params) {
  m_AleStyle = params.ale_style;
  m_DevBlocks = params.dev_blocks;
  m_RangeBlocks = params.range_blocks;
  m_BlkBadMax = params.blk_bad_max;
  m_PagesPerBlock = params.pages_per_block;
  m_MainWords = params.main_words;
  m_SpareWords = params.spare_words;
  m_read_timeout = params.read_timeout;
  m_reset_timeout = params.reset_timeout;
  m_DataWidth = m_pDevParms->data_width;
  m_VerifyLevel = 1;
}

void StdNand::SetPins(const StdNandParamsPins& params) {
  m_pinCE = params.pin_ce;
  m_pinWE = params.pin_we;
  m_pinOE = params.pin_oe;
  m_pinALE = params.pin_ale;
  m_pinCLE = params.pin_cle;
  m_pinSE = params.pin_se;
  m_pszBBSchemeParam = params.bbm_param_name;
  m_BlkFlagOffset = params.blk_flag_offset;
  m_WaitStates = params.wait_states;
}

// Runs before anything is allocated, so that an error report raised here leaves nothing behind.
// No host object is registered while the module builds its algorithm object; the report then
// goes to the debug channel.
void StdNand::CheckConfiguration(bool obsoleteCtor) {
  if (m_pDevParms->dev_code == kDevCodeK731 && m_pinSE != kLegacySE)
    ExcErrorMsg(ALG_ERR_DATA, __LINE__, kFile, "m_pinSE must be A9 on adapter K731");
  if (obsoleteCtor && !IsLegacyNandDevCode(m_pDevParms->dev_code))
    ExcErrorMsg(ALG_ERR_DATA, __LINE__, kFile,
                "Obsolete ctor used; please use Parameterset with Pins");
}

void StdNand::CtorInit() {
  dbgprintf("StdNand CtorInit\n");
  m_AlgoType |= ALGO_TYPE_IN_ALIGNED_BUF;
  m_BBHandlingType = 0;
  m_bFill00InitialBB = false;
  m_pPageFreeStatus = nullptr;
  m_pBlockLastFreeSpaceBgnPage = nullptr;
  m_BBMarkStyle = 0;
  m_BBDetection = 0;
  m_pPreProgBlocks = nullptr;
  m_ucChipECCMask = 0xF0;
  m_bCloseSafetyID = false;

  const DEVPARMS& dp = *m_pDevParms;
  const bool bus8 = m_DataWidth == 8;
  if (dp.bb_mark_pos & kMarkPosGiven) {
    m_usDataMask = bus8 ? 0xFF00 : 0;
    m_BadBlkmarkOffset = dp.bb_mark_pos & 0x7FFF;
  } else if (bus8) {
    m_usDataMask = 0xFF00;
    m_BadBlkmarkOffset = 5;
  } else if (m_bUse8BitBadBlockMarking) {
    m_usDataMask = 0;
    m_BadBlkmarkOffset = 2;
  } else {
    m_usDataMask = 0;
    m_BadBlkmarkOffset = 0;
  }

  m_bResetBeforeProg = (dp.timing_flags & kResetBeforeProg) != 0;
  m_bResetBeforeRead = (dp.timing_flags & kResetBeforeRead) != 0;
  m_bNandLegacyMode = IsLegacyNandDevCode(dp.dev_code);

  m_PrimaryBadBlockInfo_p = nullptr;
  m_SecondaryBadBlockInfo_p = nullptr;
  m_ErrBitsPerPage = 0;
  m_ErrBitsPerPageSet = 0;
  m_ErrBitsPerChip = kErrBitsPerChipUnlimited;
  m_pNewBadBlkCount = new int[MAX_SOCKET_NUM]();
  m_pNewBadBlkList = new u32*[MAX_SOCKET_NUM]();
  m_PageWords = m_MainWords + m_SpareWords;
  m_PageBytes = m_PageWords * m_DataWidth / 8;
  m_bReadDone = false;
  m_pScanBadBlockCopy = nullptr;
  m_uSdelayBusyPoll = 0;
  m_ExtraIDCount = 0;
  m_TableBlkBadMax = m_BlkBadMax;
  m_TableBadBlkmarkOffset = m_BadBlkmarkOffset;
}

// ---------------------------------------------------------------- destruction

StdNand::~StdNand() {
  dbgprintf("StdNand dtor\n");
  if (m_pNandAPI != nullptr) {
    m_pNandAPI->DeleteObj();
    m_pNandAPI = nullptr;
  }
  if (m_bb_mgr_p != nullptr) {
    m_bb_mgr_p->DeleteObj();
    m_bb_mgr_p = nullptr;
  }

  FlashProgAPI* host = m_pFlashProgAPI;
  auto give_back = [host](auto*& p) {
    if (p != nullptr && host != nullptr) host->MemFree(p);
    p = nullptr;
  };
  give_back(m_PrimaryBadBlockInfo_p);
  give_back(m_SecondaryBadBlockInfo_p);
  m_pOTPInfo = nullptr;
  give_back(m_pBBMarkPageBuf);
  delete[] m_pNewBadBlkList;
  m_pNewBadBlkList = nullptr;
  delete[] m_pNewBadBlkCount;
  m_pNewBadBlkCount = nullptr;
  // the scan's copy stays until power-down; a host may destroy the object before that
  delete[] m_pScanBadBlockCopy;
  m_pScanBadBlockCopy = nullptr;
  give_back(m_pPageFreeStatus);
  give_back(m_pBlockLastFreeSpaceBgnPage);
  give_back(m_pPreProgBlocks);
}

// ---------------------------------------------------------------- type and support queries

u32 StdNand::AlgoTypeGet() { return m_AlgoType & 0xFFFF; }

bool StdNand::IsSupported(ALG_SUPPORT_QUERY_E q, void** out) {
  if (out != nullptr) *out = nullptr;
  switch (q) {
    case ALG_SUPPORT_IMAGE_PAGING:
      return true;
    case ALG_SUPPORT_SUPER_BOOST:
      if (m_pNandAPI == nullptr) {
        // Without a host object the report only reaches the debug channel.
        ExcErrorMsg(ALG_ERR_DATA, __LINE__, kFile, nullptr);
        return false;
      }
      return m_pNandAPI->IsSBSupported() && !bDisable_SB;
    default:
      return false;
  }
}
