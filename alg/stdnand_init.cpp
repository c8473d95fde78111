// StdNand: the per-job set-up. Reads the job's parameters, brings up the bus engine, builds the
// job's bad-block manager and reports the settings to the event log.
#include <cstdio>
#include <cstring>
#include <string>

#include "alg/stdnand.h"
#include "bbm/BadBlockMgr.h"
#include "host/LM_Phapi.h"
#include "hw/NANDAPI.h"

namespace {

// Per-page bit-error allowances beyond 14 need an FPGA with per-sector records.
constexpr u16 kFpgaErrRecords = 0xF116;
constexpr u16 kFpgaSBErrRecords = 0xF117;

// Mark-table masks of "BB: mark mask".
u16 MarkCodeForMask(u16 code, u32 mask) {
  const bool anyOf = code == 2 || code == 4 || code == 6;
  const bool allOf = code == 1 || code == 3 || code == 5;
  if (!anyOf && !allOf) return code;
  switch (mask) {
    case 0x0000: return anyOf ? 2 : 1;
    case 0xFF00: return anyOf ? 4 : 3;
    case 0x00FF: return anyOf ? 6 : 5;
    default: return code;
  }
}

}  // namespace

// A set-up that ends with an error report gives back the manager it built, so that the next
// job on the loaded module builds its own from that job's parameters.
void StdNand::Initialize() {
  const bool had_manager = m_bb_mgr_p != nullptr;
  try {
    InitializeJob();
  } catch (...) {
    if (!had_manager && m_bb_mgr_p != nullptr) {
      m_bb_mgr_p->DeleteObj();
      m_bb_mgr_p = nullptr;
      m_bInitDone = false;
    }
    throw;
  }
}

void StdNand::InitializeJob() {
  zr_printf("*******StdNand was built at %s*******************\n", __TIME__);
  InitScanBytes();
  HVAlgorithm::Initialize();
  InitBusEngine();
  InitMarkSettings();
  InitBusyPollDelay();
  InitFpgaParameters();
  InitManager();
  InitMarkCheckInFile();
  InitBitErrorLimits();
  InitForcedOtpBlankCheck();
  InitBadBlockHandling();
  InitResultRegisters();
  InitVerifySettings();
  InitMarkPageBuffer();
  InitFreePageSkipping();
  InitMarkStyle();
  InitDies();
  InitPreProgBlocks();
  InitReportNotes();
  InitSuperBoostExclusions();
  InitExtraIds();
}

// Per-device scan bytes, kept by a job run again.
void StdNand::InitScanBytes() {
  FlashProgAPI* api = m_pFlashProgAPI;
  if (m_PrimaryBadBlockInfo_p == nullptr) {
    m_PrimaryBadBlockInfo_p = static_cast<u8*>(api->MemAlloc(m_DevBlocks));
    if (m_PrimaryBadBlockInfo_p == nullptr)
      RaiseError(ALG_ERR_GENERAL, __LINE__, "No enough memory m_PrimaryBadBlockInfo_p");
  }
  if (m_SecondaryBadBlockInfo_p == nullptr) {
    m_SecondaryBadBlockInfo_p = static_cast<u8*>(api->MemAlloc(m_DevBlocks));
    if (m_SecondaryBadBlockInfo_p == nullptr)
      RaiseError(ALG_ERR_GENERAL, __LINE__, "No enough memory m_SecondaryBadBlockInfo_p");
  }
}

// The FPGA NAND bus engine, kept by a job run again.
void StdNand::InitBusEngine() {
  FlashProgAPI* api = m_pFlashProgAPI;
  if (m_pNandAPI == nullptr) m_pNandAPI = NANDHardwareAPI::CreateObj();
  if (m_pNandAPI == nullptr || m_pNandAPI->Initialize(api, m_bNandLegacyMode) != 0)
    RaiseError(ALG_ERR_DATA, __LINE__, "NandAPI initialize failed");
}

// "BB: max allowed", "BB: mark position" and "BB: mark mask"; every job starts from the
// device table.
void StdNand::InitMarkSettings() {
  FlashProgAPI* api = m_pFlashProgAPI;
  m_BlkBadMax = m_TableBlkBadMax;
  m_BadBlkmarkOffset = m_TableBadBlkmarkOffset;
  ResetDefaultBBmark16BitSmallPage();
  const bool bus16 = m_DataWidth > 8;
  const bool smallPage16 = m_DataWidth == 16 && m_MainWords < 1024;
  u32 v = m_BlkBadMax;
  if (api->SFValueGet("BB: max allowed", &v) != 0 && v < m_DevBlocks) m_BlkBadMax = v;
  v = m_BadBlkmarkOffset;
  if (api->SFValueGet("BB: mark position", &v) != 0 && v < m_SpareWords) {
    m_BadBlkmarkOffset = v;
    if (smallPage16) {
      for (int i = 0; i < 32; ++i) default_BBmark_16bitsmallpage[i] = 0;
      default_BBmark_16bitsmallpage[32] = 15;
      default_BBmark_16bitsmallpage[v] = 2;
    }
  }
  m_BBMarkCompMask = m_usDataMask;
  v = m_BBMarkCompMask;
  if (api->SFValueGet("BB: mark mask", &v) != 0 && v != 0xFFFF && bus16 &&
      !m_bUse8BitBadBlockMarking) {
    m_BBMarkCompMask = static_cast<u16>(v);
    if (smallPage16)
      for (int i = 0; i < 32; ++i)
        default_BBmark_16bitsmallpage[i] = MarkCodeForMask(default_BBmark_16bitsmallpage[i], v);
  }
  zr_printf("m_BlkBadMax = #%d, m_BadBlkmarkOffset = #%d, m_BBMarkCompMask = 0x%X\n",
            static_cast<int>(m_BlkBadMax), static_cast<int>(m_BadBlkmarkOffset), m_BBMarkCompMask);
}

// Delay before busy polling, from timing_flags bits 8-11.
void StdNand::InitBusyPollDelay() {
  const DEVPARMS* parms = m_pDevParms;
  const u32 delayCode = (parms->timing_flags >> 8) & 0xF;
  m_uSdelayBusyPoll = 50 * ((1u << delayCode) - 1);
  zr_printf("m_uSdelayBusyPoll = #%d(uS)\n", static_cast<int>(m_uSdelayBusyPoll));
}

// The state machine's NAND parameters on an accelerated FPGA, and the bus pins.
void StdNand::InitFpgaParameters() {
  if (m_pNandAPI->SpeedUpInstalled()) {
    NAND_API_PARMS p;
    InitAPIParams(&p);
    m_pNandAPI->SetFPGADefaults();
    m_pNandAPI->SM_InitNandParameters(&p);
  }
  m_pNandAPI->InitPins(m_pinCE, m_pinWE, m_pinOE, m_pinALE, m_pinCLE);
}

// The job's bad-block manager, built once and kept by a job run again.
void StdNand::InitManager() {
  FlashProgAPI* api = m_pFlashProgAPI;
  const DEVPARMS* parms = m_pDevParms;
  BadBlockMgr::GetAllBBSchemes();
  if (m_bb_mgr_p == nullptr) {
    BadBlockMgr::BB_SCHEME_PARAMS bp{};
    bp.dev_blocks = m_DevBlocks;
    bp.img_blocks = m_RangeBlocks;
    bp.pages_per_block = m_PagesPerBlock;
    bp.blk_bad_max = m_BlkBadMax;
    bp.main_words = m_MainWords;
    bp.spare_words = m_SpareWords;
    bp.prog_api_p = api;
    bp.data_width = parms->data_width;
    bp.die_avail_start = static_cast<u32>(m_DieAvailStart);
    bp.die_data_start = static_cast<u32>(m_DieDataStart);
    bp.die_avail_end = static_cast<u32>(m_DieAvailEnd);
    bp.die_data_end = static_cast<u32>(m_DieDataEnd);
    bp.whole_avail_size = static_cast<u32>(m_WholeAvailSize);
    m_bb_mgr_p = BadBlockMgr::Construct(&bp, m_pszBBSchemeParam);
    if (m_bb_mgr_p != nullptr) {
      const u32 offset = m_bb_mgr_p->GetBadBlockMarkOffset();
      if (offset != 0) m_BadBlkmarkOffset = offset & 0xFF;
      m_bb_mgr_p->Initialize();
      m_bb_mgr_p->NewImageDataNotify();
      m_bInitDone = true;
    }
  } else {
    // A kept manager places the mark as it did for the first job.
    const u32 offset = m_bb_mgr_p->GetBadBlockMarkOffset();
    if (offset != 0) m_BadBlkmarkOffset = offset & 0xFF;
  }
  if (!m_bInitDone) RaiseError(ALG_ERR_GENERAL, __LINE__, "Initialization failed");
}

// Job value 19 (not used) and "Check BB Marker In DataFile".
void StdNand::InitMarkCheckInFile() {
  FlashProgAPI* api = m_pFlashProgAPI;
  (void)api->JobValueText(19);

  u32 v = 1;
  m_bCheckBBMarkInFile = !(api->SFValueGet("Check BB Marker In DataFile", &v) != 0 && v == 0);
}

// Bit-error allowances per page and per chip, and their limits.
void StdNand::InitBitErrorLimits() {
  FlashProgAPI* api = m_pFlashProgAPI;
  char text[256];
  m_ErrBitsPerPage = 0;
  m_ErrBitsPerPageSet = 0;
  u32 v = 0;
  if (api->SFValueGet("Error bits allowed in one page", &v) != 0) {
    m_ErrBitsPerPage = m_ErrBitsPerPageSet = v;
    std::snprintf(text, sizeof text, "Error bits allowed in one page=#%d", static_cast<int>(v));
    Post2EvtLog(text);
  }
  m_ErrBitsPerChip = 0x0FFFFFFF;
  v = 0;
  if (api->SFValueGet("Error bits allowed per chip", &v) != 0 && v != 0) {
    m_ErrBitsPerChip = v;
    std::snprintf(text, sizeof text, "Error bits allowed per chip=#%d", static_cast<int>(v));
    Post2EvtLog(text);
  }
  if (m_ErrBitsPerPage > 14 && m_pNandAPI->m_usFPGAVersion != kFpgaErrRecords &&
      m_pNandAPI->m_usFPGAVersion != kFpgaSBErrRecords)
    RaiseError(ALG_ERR_GENERAL, __LINE__, "Error bits allowed per page exceeds maximum of 14");
  if (m_ErrBitsPerPage > 254) {
    if (m_pNandAPI->m_ucErrBitsPerSector == 0)
      RaiseError(ALG_ERR_GENERAL, __LINE__, "Error bits allowed per page exceeds maximum of 254");
    Post2EvtLog("We don't check SF <Error bits allowed in one page>");
  }
}

// "Force OTP Blank Check".
void StdNand::InitForcedOtpBlankCheck() {
  FlashProgAPI* api = m_pFlashProgAPI;
  u32 v = 0;
  m_bForceOTPBlankCheck = api->SFValueGet("Force OTP Blank Check", &v) != 0 && v != 0;
  if (m_bForceOTPBlankCheck) zr_printf("Force OTP Blank Check Enabled \n");
}

// "Bad block handling type" and "Fill00 to Initial BB".
void StdNand::InitBadBlockHandling() {
  FlashProgAPI* api = m_pFlashProgAPI;
  m_BBHandlingType = 1;
  u32 v = 1;
  if (api->SFValueGet("Bad block handling type", &v) != 0) {
    m_BBHandlingType = v;
    if (v == 0)
      zr_printf("Erase Bad Blocks will be allowed in EraseFullDevice as None BBM selected.\n");
  }

  m_bFill00InitialBB = false;
  v = 0;
  if (api->SFValueGet("Fill00 to Initial BB", &v) != 0 && v != 0) {
    if (api->JobTypeGet() != 1)
      RaiseError(ALG_ERR_GENERAL, __LINE__,
                 "\"Fill00 to Initial BB\" can only be used in Program Job");
    m_bFill00InitialBB = true;
    zr_printf("For intial bad blocks, Fill main area of the pages which exist BB mark to 0x00\n");
  }
}

// The DUT result registers and the ready bit of the status.
void StdNand::InitResultRegisters() {
  FlashProgAPI* api = m_pFlashProgAPI;
  const DEVPARMS* parms = m_pDevParms;
  for (int i = 0; i < 4; ++i)
    m_pDutResultReg[i] = vreg16_p(api->HWAddrGet(static_cast<HW_ADDR_E>(HWADDR_DUT0_RESULT + i)));

  m_usReadyBitMask = 0x40;
  if (parms->cmd_flags & 0x800000) {
    m_usReadyBitMask = static_cast<u16>(1u << ((parms->cmd_flags >> 20) & 0x7));
    zr_printf("Ready Bit status is 0x%X\n", m_usReadyBitMask);
  }
}

// Verify settings: the value goes to the event log before it is checked.
void StdNand::InitVerifySettings() {
  FlashProgAPI* api = m_pFlashProgAPI;
  char text[256];
  m_bVerifyAfterProg = false;
  u32 v = 0;
  if (api->SFValueGet("Verify After Programming", &v) != 0) {
    std::snprintf(text, sizeof text, "%s=%d", "Verify After Programming", static_cast<int>(v));
    Post2EvtLog(text);
    if (v > 1) RaiseError(ALG_ERR_GENERAL, __LINE__, "Unexpected setting for Verify After Programming");
    m_bVerifyAfterProg = v == 1;
  }
  m_VerifyLevel = 1;
  v = 100;
  if (api->SFValueGet("Verify Level", &v) != 0) {
    std::snprintf(text, sizeof text, "%s=%d", "Verify Level", static_cast<int>(v));
    Post2EvtLog(text);
    switch (v) {
      case 10: m_VerifyLevel = 10; break;
      case 25: m_VerifyLevel = 4; break;
      case 50: m_VerifyLevel = 2; break;
      case 100: m_VerifyLevel = 1; break;
      default: RaiseError(ALG_ERR_GENERAL, __LINE__, "Unexpected setting for Verify Level");
    }
  }
}

// The page written into new bad blocks; a job run again takes the same buffer.
void StdNand::InitMarkPageBuffer() {
  FlashProgAPI* api = m_pFlashProgAPI;
  if (m_pBBMarkPageBuf == nullptr) {
    m_pBBMarkPageBuf = static_cast<u8*>(api->MemAlloc(m_PageBytes));
    if (m_pBBMarkPageBuf == nullptr)
      RaiseError(ALG_ERR_NO_MEMORY, __LINE__, "No enough memory m_pBBMarkPageBuf");
  }
  std::memset(m_pBBMarkPageBuf, 0xFF, m_PageBytes);
}

// Free-page skipping and its records.
void StdNand::InitFreePageSkipping() {
  FlashProgAPI* api = m_pFlashProgAPI;
  u32 v = 0;
  m_bSkipFreePages = api->SFValueGet("Skip Free Pages", &v) != 0 && v != 0;
  v = 0;
  m_bSkipLastFreeSpace = api->SFValueGet("Skip Last Free Space", &v) != 0 && v != 0;
  if (m_bSkipFreePages || m_bSkipLastFreeSpace) {
    if (m_bSkipFreePages)
      zr_printf("Within a block, Free Pages which is filled with all 0xFF will skip programming\n");
    if (m_bSkipLastFreeSpace)
      zr_printf("Within a block, The last Free spaces which all pages are filled with all 0xFF "
                "will skip programming\n");
    const u32 statusBytes = m_RangeBlocks * m_PagesPerBlock / 8;
    if (m_pPageFreeStatus == nullptr) {
      m_pPageFreeStatus = static_cast<u8*>(api->MemAlloc(statusBytes));
      if (m_pPageFreeStatus == nullptr)
        RaiseError(ALG_ERR_GENERAL, __LINE__, "No enough space for m_pPageFreeStatus");
    }
    if (m_pBlockLastFreeSpaceBgnPage == nullptr) {
      m_pBlockLastFreeSpaceBgnPage = static_cast<u16*>(api->MemAlloc(m_RangeBlocks * 2));
      if (m_pBlockLastFreeSpaceBgnPage == nullptr)
        RaiseError(ALG_ERR_GENERAL, __LINE__, "No enough space for m_pBlockLastFreeSpaceBgnPage");
    }
    std::memset(m_pPageFreeStatus, 0, statusBytes);
    std::memset(m_pBlockLastFreeSpaceBgnPage, 0xFF, m_RangeBlocks * 2);
  }
}

// The power-up scan's mark style.
void StdNand::InitMarkStyle() {
  FlashProgAPI* api = m_pFlashProgAPI;
  const DEVPARMS* parms = m_pDevParms;
  m_BBMarkStyle = BBMARK_DEFAULT;
  m_BBDetection = 0;
  u32 v = 0;
  if (api->SFValueGet("bad block detection", &v) != 0) m_BBDetection = v;
  if (m_BBDetection != 0) {
    m_BBMarkStyle = static_cast<u32>(m_bb_mgr_p->BB_QueryStyle());
    Post2EvtLog("WARNNING! Use BBM specified BB mark style, this should normally only be for "
                "RE-PROGRAMMING!\n");
    Post2EvtLog("Please NOT insert programmed chips and blank chips together!\n");
    switch (m_BBMarkStyle) {
      case BBMARK_TABLE: Post2EvtLog("BBM Use BBMARK_TABLE BB mark style\n"); break;
      case BBMARK_PAGECHECK: Post2EvtLog("BBM Use BBMARK_PAGECHECK BB mark style\n"); break;
      case BBMARK_DEFAULT:
        Post2EvtLog("BBM Use BBMARK_DEFAULT BB mark style\n");
        if (parms->dev_flags & 0x80)
          Post2EvtLog("value 0x00 of BB mark means bad block, otherwise good block\n");
        break;
      default: RaiseError(ALG_ERR_GENERAL, __LINE__, "Error: Unknown BB MARK STYLE");
    }
  }
}

// The die table and the device notes.
void StdNand::InitDies() {
  const DEVPARMS* parms = m_pDevParms;
  const u32 dies = DieNumGet();
  if (m_pDieInfo == nullptr || m_pDieInfo == &m_OneDieInfo) {
    if (dies > 1) RaiseError(ALG_ERR_GENERAL, __LINE__, "Error: No die info while die numbers > 1");
    m_OneDieInfo = NandDieInfo{};
    m_OneDieInfo.die_id = parms->dev_id;
    m_OneDieInfo.die_pin_ce = m_pinCE;
    m_OneDieInfo.die_first_blk = 0;
    m_OneDieInfo.die_last_blk = m_DevBlocks - 1;
    m_pDieInfo = &m_OneDieInfo;
  }

  zr_printf("bad block detection is #%d\n", static_cast<int>(m_BBDetection));
  zr_printf("StdNand::Initialize DieNumber = #%d\n", static_cast<int>(dies));
  if (parms->dev_flags & 0x1000) zr_printf("SUBTRACT_STARTBLK for die block translate = true\n");
  if (parms->dev_flags & 0x4) zr_printf("Force ZRII to use std mode\n");
  if (m_PageBytes % 4 != 0)
    zr_printf("Warnning, pagesize = #%dB not 4bytes aligned!\n", static_cast<int>(m_PageBytes));
  if (m_bb_mgr_p->BBMDisturbBlankCheck())
    zr_printf("BBMDisturbBlankCheck return true, Please note it might not work properly while "
              "multi-die supportted!\n");
}

// Blocks programmed ahead of the image.
void StdNand::InitPreProgBlocks() {
  FlashProgAPI* api = m_pFlashProgAPI;
  const int preProg = m_bb_mgr_p->GetNumBlocksPreProg();
  if (preProg > 0) {
    if (m_pPreProgBlocks != nullptr) api->MemFree(m_pPreProgBlocks);
    m_pPreProgBlocks = static_cast<u8*>(api->MemAlloc(static_cast<u32>(preProg) + 5));
    if (m_pPreProgBlocks == nullptr)
      RaiseError(ALG_ERR_NO_MEMORY, __LINE__, "No enough memory m_pPreProgBlocks");
    std::memset(m_pPreProgBlocks, 0, static_cast<u32>(preProg) + 5);
    zr_printf("#%d blocks needs to be pre-programmed!\n", preProg);
  }
}

// The address format of error reports, the safety ID check and "Hardware ECC".
void StdNand::InitReportNotes() {
  FlashProgAPI* api = m_pFlashProgAPI;
  Post2EvtLog("While an addressed error report, The address is formatted as:\n");
  Post2EvtLog("BITS[31~12] == block index, BITS[11 ~ 0] == page index with in the block\n");

  u32 v = 0;
  m_bCloseSafetyID = api->SFValueGet("forcely close safety ID check", &v) != 0 && v != 0;
  if (m_bCloseSafetyID)
    Post2EvtLog("safety ID check(what is designed to make sure the chip is properly working while "
                "detect BB) had been forcely closed, NOT recommend!\n");
  v = 0;
  m_bHardwareECC = api->SFValueGet("Hardware ECC", &v) != 0 && v == 1;
}

// Super-Boost exclusions.
void StdNand::InitSuperBoostExclusions() {
  FlashProgAPI* api = m_pFlashProgAPI;
  const u32 dies = DieNumGet();
  if (m_bSkipFreePages || m_bSkipLastFreeSpace) {
    bDisable_SB = true;
    Post2EvtLog("Disable SB as Skip Free Pages enabled.\n");
  }
  const u32 progBlocks = m_bb_mgr_p->NumBlocksProgGet();
  for (u32 b = 0; b < progBlocks; ++b) {
    if (!api->BlockFlagGet(BLKFLAG_PROGRAM, static_cast<u32>(b + m_BlkFlagOffset))) continue;
    if (QueryExpOnChipECCState(static_cast<int>(b)) != 0) {
      bDisable_SB = true;
      Post2EvtLog("Disable SB as On-Chip ECC enabled.\n");
      break;
    }
  }
  if (dies > 1) {
    bDisable_SB = true;
    Post2EvtLog("Disable SB as Multi-Dies not supported yet\n");
  }
  u32 v = 0;
  if (api->SFValueGet("Disable Super-Boost", &v) != 0 && v != 0) {
    bDisable_SB = true;
    Post2EvtLog("Disable SB as special feature disabled it\n");
  }
  if (IsSupported(ALG_SUPPORT_SUPER_BOOST, nullptr)) {
    Post2EvtLog("WARNNING: Super-Boost can't fully support checking BB mark within data file\n");
    Post2EvtLog("Super-Boost can be disabled via speical feature [Disable Super-Boost]\n");
  }
}

// Extra ID bytes after maker and device ID.
void StdNand::InitExtraIds() {
  FlashProgAPI* api = m_pFlashProgAPI;
  char text[256];
  m_ExtraIDCount = 0;
  u32 v = 0;
  if (api->SFValueGet("extra ID: check extra IDs", &v) != 0) {
    if (v >= 1 && v <= 10) m_ExtraIDCount = static_cast<int>(v);
    std::string ids;
    std::snprintf(text, sizeof text, "check #%d extra IDs: ", m_ExtraIDCount);
    ids = text;
    for (int i = 1; i <= m_ExtraIDCount; ++i) {
      m_usExtraID[i - 1] = 0xFFFF;
      char name[64];
      std::snprintf(name, sizeof name, "extra ID: %dth ID value", i);
      u32 id = 0xFFFF;
      if (api->SFValueGet(name, &id) != 0) m_usExtraID[i - 1] = static_cast<u16>(id);
      std::snprintf(text, sizeof text, "_0x%X", m_usExtraID[i - 1]);
      ids += text;
    }
    if (m_ExtraIDCount > 0) Post2EvtLog(ids.c_str());
  }
}
