// StdNand: program and verify along the Super-Boost path. The host streams the image from its
// mass storage into the FPGA's page RAM ring; the loader is kept just ahead of the page being
// started, one state-machine transfer runs per page, and the previous page's result is collected
// while the next page is set up.
#include <cstring>
#include <exception>
#include <vector>

#include "alg/stdnand.h"
#include "alg/stdnand_ops.h"
#include "alg/stdnand_walk.h"
#include "bbm/BadBlockMgr.h"
#include "host/LM_Phapi.h"
#include "hw/NANDAPI.h"
#include "platform/board.h"

using namespace stdnand_ops;
using namespace stdnand_walk;

namespace {

constexpr u32 kUnit = 512;          // bytes per loader unit
constexpr u32 kLead = 0x2000;       // bytes the host preloads ahead of the stream position
constexpr u8 kPseudoFill = 0xDE;    // pseudo-window fill the manager must overwrite
constexpr u32 kGuardBytes = 8;

// Loader fill levels and the page RAM offset of the page being handled (page RAM address space,
// not wrapped).
struct Loader {
  u64 loaded = 0;
  u64 required = 0;
  u64 spare = 0;
  u32 bram = 0;   // kept inside the ring
  u32 units = 0;  // 512-byte units loaded in this call
};

// Loads whole units until the loader covers everything required so far.
void TopUp(StdNand& n, Loader& l, const char* assert_text) {
  if (l.loaded >= l.required) return;
  const u64 n_units = (l.required - l.loaded + kUnit - 1) / kUnit;
  if (n_units == 0) n.RaiseError(ALG_ERR_ASSERT, __LINE__, assert_text);
  NANDHardwareAPI& api = *n.m_pNandAPI;
  api.SD_MassStorageWaitDone();
  api.SD_MassStorageLoad(static_cast<int>(n_units));
  l.loaded += kUnit * n_units;
  l.units += static_cast<u32>(n_units);
}

bool StartsOrEndsWithFill(const u8* p, u32 bytes) {
  if (bytes < kGuardBytes) return false;
  bool head = true, tail = true;
  for (u32 i = 0; i < kGuardBytes; ++i) {
    head = head && p[i] == kPseudoFill;
    tail = tail && p[bytes - 1 - i] == kPseudoFill;
  }
  return head || tail;
}

// An error report inside PV_SB leaves the loader and the switch masks at rest, as every call
// finds them, and the sockets switched back on.
class AtRest {
 public:
  explicit AtRest(StdNand& n) : n_(n), exceptions_(std::uncaught_exceptions()) {}
  ~AtRest() {
    if (std::uncaught_exceptions() <= exceptions_) return;
    try {
      NANDHardwareAPI& api = *n_.m_pNandAPI;
      api.SB_MassStorageSetAddrWrapMode(0);
      api.SD_MassStorageSetNumPages(16);
      api.SM_ResetSwitchMask();
      if (duts != 0xFF) n_.SetDutsState(0xFF);
    } catch (...) {
    }
  }
  AtRest(const AtRest&) = delete;
  AtRest& operator=(const AtRest&) = delete;

  u8 duts = 0xFF;  // sockets narrowed for the current block

 private:
  StdNand& n_;
  int exceptions_;
};

}  // namespace

int GetNum512bPages(int bytes) { return bytes / 512 + (bytes % 512 != 0 ? 1 : 0); }

bool StdNand::SB_Seek(u64 position, u64& loaded, u64& required, u64& /*spare*/, u32& bramOffset) {
  NANDHardwareAPI& api = *m_pNandAPI;
  api.SD_MassStorageWaitDone();
  u64 a = 0, b = 0, c = 0;
  m_pFlashProgAPI->MassStorageCmd(MS_CMD_QUERY, &a, &b, &c);
  if (a != 1) RaiseError(ALG_ERR_DATA, __LINE__, nullptr);
  if (b != position) {
    zr_printf("StdNand::PV_SB: runnning Seek\n");
    u64 sa = 1, sb = position, sc = 0;
    if (m_pFlashProgAPI->MassStorageCmd(MS_CMD_SEEK, &sa, &sb, &sc) == 0)
      RaiseError(ALG_ERR_SB_SEEK, __LINE__, nullptr);
  }
  loaded = kLead;
  required = 0;
  bramOffset = 0;
  if (api.SB_MassStorageGetCurrentBRAMBuffer()) {
    loaded += kLead;
    required += kLead;
    bramOffset += kLead;
  }
  api.SD_MassStorageWaitDone();
  api.SB_MassStorageSetAddrWrapMode(1);
  api.SB_MassStorageSetBRAMAddr(static_cast<u32>(loaded));
  return true;
}

bool StdNand::CreatePseudoImagePageInfo(ImagePageInfo& ipi, int block, int page) {
  std::memset(&ipi, 0, sizeof ipi);
  ipi.beg_data_p = static_cast<u8*>(m_pFlashProgAPI->MemAlloc(m_PageBytes));
  if (ipi.beg_data_p == nullptr)
    RaiseError(ALG_ERR_ASSERT, __LINE__, "assert failed: impi.beg_data_p != NULL");
  std::memset(ipi.beg_data_p, kPseudoFill, m_PageBytes);
  ipi.end_data_p = ipi.beg_data_p + m_PageBytes - 1;
  const u64 offset = static_cast<u64>(m_PageBytes) *
                     (static_cast<u64>(block) * m_PagesPerBlock + static_cast<u64>(page));
  ipi.img_offset_lo = static_cast<u32>(offset);
  ipi.img_offset_hi = static_cast<u32>(offset >> 32);
  ipi.sb_img_offset = offset;
  ipi.beg_block = static_cast<u32>(block);
  ipi.num_blocks = 1;
  ipi.page_mode = 1;
  ipi.ipi_flag0 = 0;
  ipi.ipi_flag1 = 1;
  ipi.ipi_flag2 = 1;
  ipi.ipi_flag3 = 1;
  ipi.ipi_flag4 = 0;
  zr_printf("blk_idx = #%d page_idx = #%d i = 0x%X\n", block, page, static_cast<u32>(offset));
  return true;
}

void StdNand::DestroyPseudoImagePageInfo(ImagePageInfo& ipi) {
  if (ipi.beg_data_p == nullptr) return;
  const bool untouched = StartsOrEndsWithFill(ipi.beg_data_p, m_PageBytes);
  m_pFlashProgAPI->MemFree(ipi.beg_data_p);
  ipi.beg_data_p = nullptr;
  ipi.end_data_p = nullptr;
  if (untouched) RaiseError(ALG_ERR_DATA, __LINE__, "SB not compatible with this BBM\n");
}

// ---------------------------------------------------------------- PV_SB

// One call's pass over its window.
struct StdNand::SbPass {
  SbPass(ImagePageInfo& window, DEV_OP_E operation, StdNand& n)
      : ipi(window), op(operation), at_rest(n) {}
  ImagePageInfo& ipi;
  DEV_OP_E op;
  ALG_RESULT fail = ALG_RESULT_OK;
  const char* name = "";
  bool verify = false;
  u32 end = 0;
  u64 position = 0;
  bool first = false;  // the first pass over this window
  Loader l;
  AtRest at_rest;
  ALG_RESULT r = ALG_RESULT_OK;
  u64 window_offset = 0;
  u32 window_bytes = 0;
  std::vector<u8> scratch;
  u32 excluded = 0;  // spare words left out of the compare
  u8 ecc = 0;        // on-chip ECC mask of the block
  u8 duts = 0xFF;    // sockets narrowed for the block
  u32 stop_page = 0; // pages of the block the walk stopped in that were handled
};

ALG_RESULT StdNand::PV_SB(ImagePageInfo& ipi, DEV_OP_E op) {
  SbPass s(ipi, op, *this);
  SB_Start(s);
  u32 next = ipi.beg_block;
  if (s.r == ALG_RESULT_OK) s.r = SB_Blocks(s, next);
  if (s.first && (next < s.end || s.stop_page < m_PagesPerBlock)) SB_CalcCrc(s, next);
  return SB_Finish(s);
}

// Failure result and name by operation, the range, the stream position and the seek, the reset.
void StdNand::SB_Start(SbPass& s) {
  switch (s.op) {
    case PROGRAM: s.fail = ALG_RESULT_PROGRAM_FAIL; s.name = "Program"; break;
    case VERIFY: s.fail = ALG_RESULT_VERIFY_FAIL; s.name = "Verify "; break;
    case BLANKCHECK: s.fail = ALG_RESULT_BLANKCHECK_FAIL; s.name = "Blank  "; break;
    default: RaiseError(ALG_ERR_ASSERT, __LINE__, nullptr);
  }
  s.verify = s.op == VERIFY;
  ImagePageInfo& ipi = s.ipi;
  const DEV_OP_INFO* info = m_pFlashProgAPI->DevOpInfoGet();
  const bool read_verify = info != nullptr && info->dev_op == AlgorithmTypes::READ_VERIFY;
  s.end = WindowEnd(ipi, read_verify ? m_bb_mgr_p->NumBlocksReadGet()
                                     : m_bb_mgr_p->NumBlocksProgGet());
  zr_printf("StdNand::PV_SB runs blk %d to %d (paging end block is %d)\n", ipi.beg_block,
            s.end - 1, ipi.beg_block + ipi.num_blocks - 1);

  s.position = ipi.sb_img_offset == ~0ull ? ipi.ImgOffset() : ipi.sb_img_offset;
  s.first = s.position != m_SBImagePos;
  SB_Seek(s.position, s.l.loaded, s.l.required, s.l.spare, s.l.bram);

  if (ResetDevice() != 0) s.r = s.fail;
  CeLow(*this);
  if (s.r == ALG_RESULT_OK && HostStop()) s.r = ALG_RESULT_ABORTED;
  if (ipi.beg_block < s.end)
    zr_printf("StdNand::%s_SB() blk %d to %d\n", s.name, ipi.beg_block, s.end - 1);
  m_pNandAPI->SM_Clear();

  s.window_offset = ipi.ImgOffset();
  s.window_bytes = ipi.beg_data_p != nullptr && ipi.end_data_p >= ipi.beg_data_p
                       ? static_cast<u32>(ipi.end_data_p - ipi.beg_data_p + 1)
                       : 0;
  s.stop_page = m_PagesPerBlock;
}

// The window's blocks: each selected block with a socket is streamed die by die; the others
// pass through the stream.
ALG_RESULT StdNand::SB_Blocks(SbPass& s, u32& next) {
  BlockSteps steps;
  steps.unselected = [&](u32) { SB_PassBlock(s, "assert failed: nNumPages_MS > 0", true); };
  steps.take = [&](u32 b) {
    SB_BlockSetUp(s, b);
    return true;
  };
  steps.prepare = [&](u32 b, WalkBlock& wb) { return SB_BlockDuts(s, b, wb); };
  steps.die = [&](u32 b, WalkBlock& wb) { return SB_Die(s, b, wb); };
  steps.done = [&](u32, WalkBlock&) {
    if (s.duts != 0xFF) SetDutsState(0xFF);
    s.at_rest.duts = 0xFF;
  };
  return WalkBlocks(*this, s.ipi.beg_block, s.end, {}, s.fail, steps, &next);
}

// Per block: the page allowance, the block budgets and the compared words of a verify.
void StdNand::SB_BlockSetUp(SbPass& s, u32 b) {
  s.ecc = QueryExpOnChipECCState(static_cast<int>(b));
  s.excluded = 0;
  if (!s.verify) return;
  (void)static_cast<u16>(*m_pNandAPI->m_pDataReg);
  SetPageAllowance(b);
  SetBlockBudgets(b);
  if (m_bb_mgr_p->QueryExpOnChipECCState(static_cast<int>(b)) != 0) s.excluded = m_SpareWords;
}

// After the translation: the devices' ECC and the sockets that have the block; a block none has
// passes through the stream.
bool StdNand::SB_BlockDuts(SbPass& s, u32, WalkBlock& wb) {
  SetChipECC(s.ecc);
  s.duts = Narrow(0xFF, BlockDuts(wb.dieBlock));
  if (s.duts == 0) {
    SB_PassBlock(s, "assert failed: nNumPages_MS > 0", true);
    return false;
  }
  if (s.duts != 0xFF) SetDutsState(s.duts);
  s.at_rest.duts = s.duts;
  return true;
}

// One die's pages of block b, one transfer per page; nonzero when the pass is to end.
int StdNand::SB_Die(SbPass& s, u32 b, WalkBlock& wb) {
  NANDHardwareAPI& api = *m_pNandAPI;
  (void)static_cast<u16>(*api.m_pDataReg);
  api.SM_SetSwitchMask(2, 0);
  *m_pCompMaskReg = m_usDataMask;
  s.l.required += m_PageBytes;
  TopUp(*this, s.l, "assert failed: nNumPages_MS > 0");
  u32 blocks[4];
  SafeBlocks(wb.dieBlock, blocks);
  bool second = false;
  bool pending = false;  // a transfer of page p - 1 runs
  const u32 pages = m_PagesPerBlock;
  u32 p = 0;
  for (; p < pages && s.r == ALG_RESULT_OK; ++p)
    SB_Page(s, b, p, blocks, wb.dieBlock, second, pending);
  if (pending) {
    const u8 bits = api.SM_VerData_GetResult();
    if (s.r == ALG_RESULT_OK && bits != 0)
      SB_Report(s, "Final Prog/Verify fail @ blk %d, page %d\n", b, pages - 1, bits);
  }
  if (p < pages) {
    s.stop_page = p;
    return 1;
  }
  SB_CheckLevels(s);
  api.SM_ResetSwitchMask();
  return s.r == ALG_RESULT_OK ? 0 : 1;
}

// Page p: the manager's data, the address, the previous page's result, this page's transfer
// (or its CPU-driven per-DUT cycles), and the loader kept ahead of the next page.
void StdNand::SB_Page(SbPass& s, u32 b, u32 p, u32 blocks[4], const u32 dieBlock[4],
                      bool& second, bool& pending) {
  NANDHardwareAPI& api = *m_pNandAPI;
  ImagePageInfo& ipi = s.ipi;
  const u32 pages = m_PagesPerBlock;
  const u32 words = m_bb_mgr_p->NumWordsProgPerPageGet(b, p);
  if (words != m_PageWords)
    RaiseError(ALG_ERR_GENERAL, __LINE__, "SB des not support  partial page yet\n");
  BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
  u8* data[4] = {};
  m_bb_mgr_p->PageDataGet(b, p, mode, data, ipi);
  ImagePageInfo pseudo{};
  if (mode == BadBlockMgr::DATA_MODE_COMMON) {
    const u64 at = static_cast<u64>(m_PageBytes) * (static_cast<u64>(b) * pages + p);
    if (data[0] != ipi.beg_data_p + (at - s.window_offset)) {
      zr_printf("This special BBM might can't run with SB\n");
      RaiseError(ALG_ERR_GENERAL, __LINE__, "buf_p != data_pp[0]");
    }
  } else if (mode == BadBlockMgr::DATA_MODE_PER_DUT) {
    CreatePseudoImagePageInfo(pseudo, static_cast<int>(b), static_cast<int>(p));
    m_bb_mgr_p->PageDataGet(b, p, mode, data, pseudo);
  } else {
    RaiseError(ALG_ERR_GENERAL, __LINE__, nullptr);
  }
  u32 address[5] = {};
  GenerateDevAddr(blocks, p, address);
  api.SM_SetNandAddr(address, second);
  if (pending) {
    pending = false;
    SB_Report(s, "Prog/Verify fail @ blk %d, page %d\n", b, p - 1, api.SM_VerData_GetResult());
  }
  if (s.r == ALG_RESULT_OK) {
    api.SD_MassStorageWaitDone();
    if (mode == BadBlockMgr::DATA_MODE_COMMON) {
      api.SB_StartOp(s.op, words - s.excluded, s.l.bram, true, s.first, second);
      pending = true;
    } else {
      api.SM_ResetSwitchMask();
      if (s.op == PROGRAM) {
        const u32 polls = m_pDevParms->prog_timeout;
        if (BlkAddSet(kCmdProgram, false, b, blocks, p, polls, false) == 0) {
          PageProgramSet(data, words);
          Command(*this, kCmdProgramConfirm);
          platform::DelayLoop(10);
          BusyWait(static_cast<int>(polls), PROGRAM, static_cast<int>(b << 12 | p), true);
          if (JudgeCpuPage(*this, b, p) != 0) s.r = s.fail;
        }
      } else if (s.op == VERIFY) {
        if (!VerifyReadPage(*this, b, dieBlock, p) ||
            PageVerifySet(b, p, data, words - s.excluded) != 0)
          s.r = s.fail;
      }
      api.SM_SetSwitchMask(2, 0);
    }
  }
  if (p != pages - 1) {
    s.l.required += m_PageBytes;
    TopUp(*this, s.l, "assert failed: nNumPages_MS > 0");
  }
  s.l.bram = (s.l.bram + m_PageBytes) % NANDHardwareAPI::SB_PAGE_RAM_SIZE;
  second = !second;
  if (mode == BadBlockMgr::DATA_MODE_PER_DUT) DestroyPseudoImagePageInfo(pseudo);
}

// A page failure from the state machine: reported straight to the host; on a repeated pass a
// stop answer ends the pass.
void StdNand::SB_Report(SbPass& s, const char* text, u32 b, u32 p, u8 bits) {
  const u16 f = s.verify ? ProcessVerifyBitFail(b, p, bits, nullptr) : bits;
  const u8 duts = static_cast<u8>(f & 0xF);
  if (duts == 0) return;
  zr_printf(text, b, p);
  const int answer = m_pFlashProgAPI->DutFailReport(s.op, duts, b << 12 | p, 0);
  if (answer == 0 && !s.first) s.r = s.fail;
}

// Pulls one page through the loader without a transfer (the processor reads it from the ring).
void StdNand::SB_PullPage(SbPass& s, bool last_page, const char* text, bool to_scratch) {
  if (!last_page) {
    s.l.required += m_PageBytes;
    TopUp(*this, s.l, text);
  }
  u8* dst = s.ipi.beg_data_p;
  if (to_scratch || dst == nullptr || s.window_bytes < m_PageBytes) {
    s.scratch.resize(m_PageBytes);
    dst = s.scratch.data();
  }
  NANDHardwareAPI& api = *m_pNandAPI;
  api.SD_MassStorageWaitDone();
  api.SB_CopyBRAMBuffer(dst, m_PageBytes, s.l.bram, true);
  s.l.bram = (s.l.bram + m_PageBytes) % NANDHardwareAPI::SB_PAGE_RAM_SIZE;
}

// A whole block's pages through the loader.
void StdNand::SB_PassBlock(SbPass& s, const char* text, bool to_scratch) {
  s.l.required += m_PageBytes;
  TopUp(*this, s.l, text);
  for (u32 p = 0; p < m_PagesPerBlock; ++p)
    SB_PullPage(s, p == m_PagesPerBlock - 1, text, to_scratch);
  SB_CheckLevels(s);
}

void StdNand::SB_CheckLevels(SbPass& s) {
  if (s.l.loaded != s.l.required)
    RaiseError(ALG_ERR_ASSERT, __LINE__,
               "assert failed: nFillLevel_MassStorage == nRequiredFillLevel_MS");
}

// A first pass that stopped early pulls the rest of the window through the loader, so that the
// host's view of the stream stays complete.
void StdNand::SB_CalcCrc(SbPass& s, u32 next) {
  const u32 pages = m_PagesPerBlock;
  zr_printf("StdNand::%s_SB() blk %d to %d - Calc CRC\n", s.name, next, s.end - 1);
  if (s.stop_page < pages) {
    // the rest of the block the walk stopped in
    for (u32 p = s.stop_page; p < pages; ++p)
      SB_PullPage(s, p == pages - 1, "assert failed: nNumPages_MS>0", false);
    SB_CheckLevels(s);
  }
  for (u32 bb = next; bb < s.end; ++bb) SB_PassBlock(s, "assert failed: nNumPages_MS>0", false);
}

// The loader at rest, the stream position kept and the host told how far it advanced, then the
// status and the reset.
ALG_RESULT StdNand::SB_Finish(SbPass& s) {
  NANDHardwareAPI& api = *m_pNandAPI;
  api.SD_MassStorageWaitDone();
  api.SB_MassStorageSetAddrWrapMode(0);
  api.SD_MassStorageSetNumPages(16);
  api.SM_ResetSwitchMask();
  m_SBImagePos = s.position;
  if (s.l.units > 0) {
    u64 a = 1, next = s.position + static_cast<u64>(kUnit) * s.l.units, c = 0;
    m_pFlashProgAPI->MassStorageCmd(MS_CMD_ADVANCE, &a, &next, &c);
  }
  // Every programmed page was judged above with its own address.
  if (s.r == ALG_RESULT_OK && s.op != PROGRAM) s.r = ProgStatusCheck();
  if (ResetDevice() != 0) s.r = s.fail;
  return s.r;
}
