// StdNand: program and verify along the Super-Boost path. The host streams the image from its
// mass storage into the FPGA's page RAM ring; the loader is kept just ahead of the page being
// started, one state-machine transfer runs per page, and the previous page's result is collected
// while the next page is set up.
#include <cstring>
#include <exception>
#include <vector>

#include "alg/stdnand.h"
#include "alg/stdnand_ops.h"
#include "bbm/BadBlockMgr.h"
#include "host/LM_Phapi.h"
#include "hw/NANDAPI.h"
#include "platform/board.h"

using namespace stdnand_ops;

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

ALG_RESULT StdNand::PV_SB(ImagePageInfo& ipi, DEV_OP_E op) {
  ALG_RESULT fail;
  const char* name;
  switch (op) {
    case PROGRAM: fail = ALG_RESULT_PROGRAM_FAIL; name = "Program"; break;
    case VERIFY: fail = ALG_RESULT_VERIFY_FAIL; name = "Verify "; break;
    case BLANKCHECK: fail = ALG_RESULT_BLANKCHECK_FAIL; name = "Blank  "; break;
    default: RaiseError(ALG_ERR_ASSERT, __LINE__, nullptr);
  }
  NANDHardwareAPI& api = *m_pNandAPI;
  const bool verify = op == VERIFY;

  const DEV_OP_INFO* info = m_pFlashProgAPI->DevOpInfoGet();
  const bool read_verify = info != nullptr && info->dev_op == AlgorithmTypes::READ_VERIFY;
  const u32 range = read_verify ? m_bb_mgr_p->NumBlocksReadGet() : m_bb_mgr_p->NumBlocksProgGet();
  const u64 want = static_cast<u64>(ipi.beg_block) + ipi.num_blocks;
  const u32 end = want < range ? static_cast<u32>(want) : range;
  zr_printf("StdNand::PV_SB runs blk %d to %d (paging end block is %d)\n", ipi.beg_block, end - 1,
            ipi.beg_block + ipi.num_blocks - 1);

  const u64 position = ipi.sb_img_offset == ~0ull ? ipi.ImgOffset() : ipi.sb_img_offset;
  const bool first = position != m_SBImagePos;
  Loader l;
  AtRest at_rest(*this);
  SB_Seek(position, l.loaded, l.required, l.spare, l.bram);

  ALG_RESULT r = ALG_RESULT_OK;
  if (ResetDevice() != 0) r = fail;
  CeLow(*this);
  if (r == ALG_RESULT_OK && m_pFlashProgAPI->SysEventPoll() != 0) r = ALG_RESULT_ABORTED;
  if (ipi.beg_block < end) zr_printf("StdNand::%s_SB() blk %d to %d\n", name, ipi.beg_block, end - 1);
  api.SM_Clear();

  const u32 pages = m_PagesPerBlock;
  const u32 last = pages - 1;
  const u64 window_offset = ipi.ImgOffset();
  const u32 window_bytes =
      ipi.beg_data_p != nullptr && ipi.end_data_p >= ipi.beg_data_p
          ? static_cast<u32>(ipi.end_data_p - ipi.beg_data_p + 1)
          : 0;

  // Pulls one page through the loader without a transfer (the processor reads it from the ring).
  std::vector<u8> scratch;
  auto pull_page = [&](bool last_page, const char* text, bool to_scratch = false) {
    if (!last_page) {
      l.required += m_PageBytes;
      TopUp(*this, l, text);
    }
    u8* dst = ipi.beg_data_p;
    if (to_scratch || dst == nullptr || window_bytes < m_PageBytes) {
      scratch.resize(m_PageBytes);
      dst = scratch.data();
    }
    api.SD_MassStorageWaitDone();
    api.SB_CopyBRAMBuffer(dst, m_PageBytes, l.bram, true);
    l.bram = (l.bram + m_PageBytes) % NANDHardwareAPI::SB_PAGE_RAM_SIZE;
  };
  auto check_levels = [&]() {
    if (l.loaded != l.required)
      RaiseError(ALG_ERR_ASSERT, __LINE__,
                 "assert failed: nFillLevel_MassStorage == nRequiredFillLevel_MS");
  };
  // A page failure from the state machine: reported straight to the host.
  auto report = [&](const char* text, u32 b, u32 p, u8 bits) {
    const u16 f = verify ? ProcessVerifyBitFail(b, p, bits, nullptr) : bits;
    const u8 duts = static_cast<u8>(f & 0xF);
    if (duts == 0) return;
    zr_printf(text, b, p);
    const int answer = m_pFlashProgAPI->DutFailReport(op, duts, b << 12 | p, 0);
    if (answer == 0 && !first) r = fail;
  };

  u32 b = ipi.beg_block;
  u32 stop_page = pages;  // pages of block b already handled when the loop stopped inside it
  for (; b < end && r == ALG_RESULT_OK; ++b) {
    if (m_pFlashProgAPI->SysEventPoll() != 0) {
      r = ALG_RESULT_ABORTED;
      break;
    }
    if (!m_pFlashProgAPI->BlockFlagGet(BLKFLAG_PROGRAM, static_cast<u32>(b + m_BlkFlagOffset))) {
      // The stream holds every block of the window: the block's data pass by untouched.
      l.required += m_PageBytes;
      TopUp(*this, l, "assert failed: nNumPages_MS > 0");
      for (u32 p = 0; p < pages; ++p) pull_page(p == last, "assert failed: nNumPages_MS > 0", true);
      check_levels();
      continue;
    }
    const u8 ecc = QueryExpOnChipECCState(static_cast<int>(b));
    u32 excluded = 0;
    if (verify) {
      (void)static_cast<u16>(*api.m_pDataReg);
      const u32 page_limit = m_bb_mgr_p->ErrorBitsAllowedPerPage(static_cast<int>(b));
      m_ErrBitsPerPage = m_ErrBitsPerPageSet < page_limit ? m_ErrBitsPerPageSet : page_limit;
      const u32 budget = m_bb_mgr_p->TotallyErrorBitsAllowedInBlock(static_cast<int>(b));
      for (int n = 0; n < 4; ++n) m_pdwErrorBitsAllowLeftInBlock[n] = budget;
      if (m_bb_mgr_p->QueryExpOnChipECCState(static_cast<int>(b)) != 0) excluded = m_SpareWords;
    }
    u32 phys[4] = {}, dieBlock[4] = {}, dieIndex[4] = {};
    BlockNumTranslate(b, phys, dieBlock, dieIndex);
    SetChipECC(ecc);
    const u8 duts = Narrow(0xFF, BlockDuts(dieBlock));
    if (duts == 0) {
      // No DUT has a block for it: its data still passes through the stream, into scratch.
      l.required += m_PageBytes;
      TopUp(*this, l, "assert failed: nNumPages_MS > 0");
      for (u32 p = 0; p < pages; ++p)
        pull_page(p == last, "assert failed: nNumPages_MS > 0", true);
      check_levels();
      continue;
    }
    if (duts != 0xFF) SetDutsState(duts);
    at_rest.duts = duts;
    u32 blocks[4];
    SafeBlocks(dieBlock, blocks);
    for (u32 d = 0; d < NumDies(*this) && r == ALG_RESULT_OK; ++d) {
      if (!CheckDieExist(d, dieIndex) || !SwitchToDie(d, dieIndex)) continue;
      (void)static_cast<u16>(*api.m_pDataReg);
      api.SM_SetSwitchMask(2, 0);
      *m_pCompMaskReg = m_usDataMask;
      l.required += m_PageBytes;
      TopUp(*this, l, "assert failed: nNumPages_MS > 0");
      bool second = false;
      bool pending = false;  // a transfer of page p - 1 runs
      u32 p = 0;
      for (; p < pages && r == ALG_RESULT_OK; ++p) {
        const u32 words = m_bb_mgr_p->NumWordsProgPerPageGet(b, p);
        if (words != m_PageWords)
          RaiseError(ALG_ERR_GENERAL, __LINE__, "SB des not support  partial page yet\n");
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
        u8* data[4] = {};
        m_bb_mgr_p->PageDataGet(b, p, mode, data, ipi);
        ImagePageInfo pseudo{};
        if (mode == BadBlockMgr::DATA_MODE_COMMON) {
          const u64 at = static_cast<u64>(m_PageBytes) * (static_cast<u64>(b) * pages + p);
          if (data[0] != ipi.beg_data_p + (at - window_offset)) {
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
          report("Prog/Verify fail @ blk %d, page %d\n", b, p - 1, api.SM_VerData_GetResult());
        }
        if (r == ALG_RESULT_OK) {
          api.SD_MassStorageWaitDone();
          if (mode == BadBlockMgr::DATA_MODE_COMMON) {
            api.SB_StartOp(op, words - excluded, l.bram, true, first, second);
            pending = true;
          } else {
            api.SM_ResetSwitchMask();
            if (op == PROGRAM) {
              if (BlkAddSet(kCmdProgram, false, b, blocks, p, m_pDevParms->prog_timeout, false) ==
                  0) {
                PageProgramSet(data, words);
                Command(*this, kCmdProgramConfirm);
                platform::DelayLoop(10);
                BusyWait(static_cast<int>(m_pDevParms->prog_timeout), PROGRAM,
                         static_cast<int>(b << 12 | p), true);
                if (JudgeCpuPage(*this, b, p) != 0) r = fail;
              }
            } else if (op == VERIFY) {
              if (!VerifyReadPage(*this, b, dieBlock, p) ||
                  PageVerifySet(b, p, data, words - excluded) != 0)
                r = fail;
            }
            api.SM_SetSwitchMask(2, 0);
          }
        }
        if (p != last) {
          l.required += m_PageBytes;
          TopUp(*this, l, "assert failed: nNumPages_MS > 0");
        }
        l.bram = (l.bram + m_PageBytes) % NANDHardwareAPI::SB_PAGE_RAM_SIZE;
        second = !second;
        if (mode == BadBlockMgr::DATA_MODE_PER_DUT) DestroyPseudoImagePageInfo(pseudo);
      }
      if (pending) {
        const u8 bits = api.SM_VerData_GetResult();
        if (r == ALG_RESULT_OK && bits != 0)
          report("Final Prog/Verify fail @ blk %d, page %d\n", b, last, bits);
      }
      if (p < pages) {
        stop_page = p;
        break;
      }
      check_levels();
      api.SM_ResetSwitchMask();
    }
    if (duts != 0xFF) SetDutsState(0xFF);
    at_rest.duts = 0xFF;
    if (stop_page < pages) break;
  }

  if (first && b < end) {
    const u32 from = stop_page < pages ? b + 1 : b;
    zr_printf("StdNand::%s_SB() blk %d to %d - Calc CRC\n", name, from, end - 1);
    if (stop_page < pages) {
      // the rest of the block the loop stopped in
      for (u32 p = stop_page; p < pages; ++p) pull_page(p == last, "assert failed: nNumPages_MS>0");
      check_levels();
    }
    for (u32 bb = from; bb < end; ++bb) {
      l.required += m_PageBytes;
      TopUp(*this, l, "assert failed: nNumPages_MS>0");
      for (u32 p = 0; p < pages; ++p) pull_page(p == last, "assert failed: nNumPages_MS>0");
      check_levels();
    }
  }

  api.SD_MassStorageWaitDone();
  api.SB_MassStorageSetAddrWrapMode(0);
  api.SD_MassStorageSetNumPages(16);
  api.SM_ResetSwitchMask();
  m_SBImagePos = position;
  if (l.units > 0) {
    u64 a = 1, next = position + static_cast<u64>(kUnit) * l.units, c = 0;
    m_pFlashProgAPI->MassStorageCmd(MS_CMD_ADVANCE, &a, &next, &c);
  }
  // Every programmed page was judged above with its own address.
  if (r == ALG_RESULT_OK && op != PROGRAM) r = ProgStatusCheck();
  if (ResetDevice() != 0) r = fail;
  return r;
}
