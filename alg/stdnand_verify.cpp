// StdNand: the host's paged Verify with the per-page, per-sector, per-block and per-chip
// bit-error limits, BlankCheck, and the paged Read into the host's image window, along the
// CPU-driven and state-machine paths.
#include <bit>
#include <cstring>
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

// End of the verify range: the read range in the verify step of a read job, else the program
// range.
u32 VerifyEnd(StdNand& n, const ImagePageInfo& ipi) {
  // Without operation info the program range applies. WindowEnd combines the chosen block count
  // with the host's paging window.
  const DEV_OP_INFO* info = n.m_pFlashProgAPI->DevOpInfoGet();
  const bool read_verify = info != nullptr && info->dev_op == AlgorithmTypes::READ_VERIFY;
  return WindowEnd(ipi, read_verify ? n.m_bb_mgr_p->NumBlocksReadGet()
                                     : n.m_bb_mgr_p->NumBlocksProgGet());
}

// The verify walk's order: the host's selection first, then its stop.
constexpr WalkOrder kSelectThenPoll{true, BLKFLAG_PROGRAM, false};

// The read command of one page on every enabled DUT; false when an address phase or busy wait
// failed. verify: the verify form (interrupts off around the command with dev_flags 0x40000000,
// 30h again after 00h with cmd_flags 0x10).
bool ReadPage(StdNand& n, u32 b, const u32 dieBlock[4], u32 p, bool verify) {
  // The commands work on a copy made by SafeBlocks, since dieBlock can hold kNoBlock for a DUT
  // without a block and must stay unchanged for the caller.
  u32 blocks[4];
  SafeBlocks(dieBlock, blocks);
  const u32 cmd_flags = n.m_pDevParms->cmd_flags;
  if ((cmd_flags & kCmdLargePage) == 0)
    return n.BlkAddSet(kCmdRead, true, b, blocks, p, n.m_read_timeout, false) == 0;
  // The protected stretch spans the address phase and the confirm, so no interrupt can come
  // between them. It ends before the busy wait, which would otherwise hold interrupts off for the
  // whole array read.
  const bool irq_off = verify && (n.m_pDevParms->dev_flags & kDevVerifyReadIrq) != 0;
  const u32 state = irq_off ? platform::IntDisable() : 0;
  const bool ok = n.BlkAddSet(kCmdRead, false, b, blocks, p, n.m_read_timeout, false) == 0;
  if (ok) Command(n, kCmdReadConfirm);
  // Interrupts are restored before the result is tested, so a failed address phase does not leave
  // them disabled.
  if (irq_off) platform::IntRestore(state);
  if (!ok) return false;
  // The address passed along packs the block above the low 12 bits and the page below: block 3,
  // page 5 gives 0x3005. The miscompare reports use the same form.
  if (n.BusyWait(static_cast<int>(n.m_read_timeout), AlgorithmTypes::READ,
                 static_cast<int>(b << 12 | p), true) != 0)
    return false;
  Command(n, kCmdRead);
  if (verify && (cmd_flags & kCmdLargePageIrq) != 0) Command(n, kCmdReadConfirm);
  platform::DelayLoop(10);
  return true;
}

// Page words compared: with the devices' own ECC on for the block the spare words are left out.
u32 ComparedWords(StdNand& n, u32 words, u8 on_chip_ecc) {
  // With 2048 main words, a 2112-word image page is compared over 2048 words when the ECC is on
  // and over 2112 when it is off. A shorter page keeps its own length.
  if (on_chip_ecc == 0) return words;
  return words < n.m_MainWords ? words : n.m_MainWords;
}

// The manager's disturb-style blank check: per block a one-page window decides which DUTs take
// part.
class BlankWindow {
 public:
  explicit BlankWindow(StdNand& n) : n_(n) {
    // Without the disturb check no memory is taken and mem_ stays null, which Life later reads as
    // every DUT taking part.
    if (!n.m_bb_mgr_p->BBMDisturbBlankCheck()) return;
    mem_ = static_cast<u8*>(n.m_pFlashProgAPI->MemAlloc(2 * n.m_PageBytes));
    if (mem_ == nullptr) n.RaiseError(ALG_ERR_GENERAL, __LINE__, "No Enough Memory!");
    std::memset(mem_, 0xFF, 2 * n.m_PageBytes);
  }
  ~BlankWindow() {
    if (mem_ != nullptr) n_.m_pFlashProgAPI->MemFree(mem_);
  }
  BlankWindow(const BlankWindow&) = delete;
  BlankWindow& operator=(const BlankWindow&) = delete;

  // The blank check's walk over the selected blocks below the program range: the DUTs that take
  // part in a block are switched on around the per-die work.
  ALG_RESULT Walk(u32 end, const std::function<int(u32, WalkBlock&)>& die) {
    // These two values carry state between the callbacks below, which capture them by reference.
    // take sets life for prepare, and prepare sets mask for done, so they are valid only for the
    // block in progress.
    u8 life = 0;
    u8 mask = 0;
    BlockSteps steps;
    steps.take = [&](u32 b) {
      life = Life(b);
      return life != 0;
    };
    steps.prepare = [&](u32, WalkBlock& wb) {
      // The manager's answer is cut down to DUTs that have a block here. If nothing remains, the
      // block is skipped before any DUT is switched.
      mask = Narrow(life, BlockDuts(wb.dieBlock));
      if (mask == 0) return false;
      // 0xFF stands for no restriction, so the switching is left out here and in done. If the
      // switch fails, the DUTs are set back to 0xFF at once and the block is skipped.
      if (mask != 0xFF && !n_.SetDutsState(mask)) {
        n_.SetDutsState(0xFF);
        return false;
      }
      return true;
    };
    steps.die = die;
    steps.done = [&](u32, WalkBlock&) {
      if (mask != 0xFF) n_.SetDutsState(0xFF);
    };
    const WalkOrder order{true, BLKFLAG_PROGRAM, false};
    return WalkBlocks(n_, 0, end, order, ALG_RESULT_BLANKCHECK_FAIL, steps);
  }

  // CheckDutlife's answer for the block (0xFF without the disturb check).
  u8 Life(u32 block) {
    if (mem_ == nullptr) return 0xFF;
    // Builds a one-block image window over the 0xFF memory, so that PageDataGet fills in the data
    // as for a real image. CheckDutlife then derives the participating DUTs from that page.
    ImagePageInfo w{};
    w.beg_data_p = mem_;
    // The end pointer is inclusive, hence the minus one on the two-page buffer.
    w.end_data_p = mem_ + 2 * n_.m_PageBytes - 1;
    w.num_blocks = 1;
    w.sb_img_offset = ~0ull;
    // The offset is where this block would start in a full image: block 2 with 64 pages of 2112
    // bytes gives 270336.
    w.img_offset_lo = block * n_.m_PagesPerBlock * n_.m_PageBytes;
    w.beg_block = block;
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    u8* data[4] = {};
    n_.m_bb_mgr_p->PageDataGet(block, 0, mode, data, w);
    return n_.CheckDutlife(mode, data);
  }

 private:
  StdNand& n_;
  u8* mem_ = nullptr;
};

}  // namespace

bool stdnand_ops::VerifyReadPage(StdNand& n, u32 b, const u32 dieBlock[4], u32 p) {
  return ReadPage(n, b, dieBlock, p, true);
}

// ---------------------------------------------------------------- Verify

ALG_RESULT StdNand::Verify(ImagePageInfo& ipi) {
  RequireSetUp();
  SwitchToDie(0, nullptr);
  ALG_RESULT r;
  try {
    // The CPU-driven path has priority. PV_SB needs both device support and page mode 4, and
    // everything else goes to the state machine.
    if (CpuPath(*this))
      r = Verify_Std(ipi);
    else if (IsSupported(ALG_SUPPORT_SUPER_BOOST, nullptr) && ipi.page_mode == 4)
      r = PV_SB(ipi, VERIFY);
    else
      r = Verify_SM(ipi);
    // The OTP check and the final reset run only while the result is still good, so an earlier
    // failure code is not overwritten.
    if (r == ALG_RESULT_OK && m_pOTPInfo != nullptr) r = VerifyOTP(ipi);
    if (r == ALG_RESULT_OK && ResetDevice() != 0) r = ALG_RESULT_VERIFY_FAIL;
  } catch (...) {
    // The first-call flag is cleared on the exception path as well; otherwise the next Verify
    // would still count as the first.
    m_ucFirstCallFlags &= static_cast<u8>(~kFirstVerify);
    throw;
  }
  m_ucFirstCallFlags &= static_cast<u8>(~kFirstVerify);
  return r;
}

ALG_RESULT StdNand::Verify_Std(ImagePageInfo& ipi) {
  zr_printf("StdNand::Verify() blk %d to %d (same as paging end block)\n", ipi.beg_block,
            ipi.beg_block + ipi.num_blocks - 1);
  const u32 end = VerifyEnd(*this, ipi);
  CeLow(*this);
  // This path refuses a real per-chip limit before any block is read. 0 and values from
  // kUnlimitedBits upward pass.
  if (m_ErrBitsPerChip > 0 && m_ErrBitsPerChip < kUnlimitedBits) {
    zr_printf("Error bits allowed per chip needs to run with FPGA.\n");
    RaiseError(ALG_ERR_DATA, __LINE__, "Error bits allowed per chip not supported on ZRI");
  }
  BlockSteps steps;
  steps.prepare = [&](u32 b, WalkBlock& wb) {
    // A block that no DUT has is skipped before the ECC state is touched. For the others that
    // state has to be set before their pages are read.
    if (BlockDuts(wb.dieBlock) == 0) return false;
    SetChipECC(QueryExpOnChipECCState(static_cast<int>(b)));
    return true;
  };
  steps.die = [&](u32 b, WalkBlock& wb) { return VerifyBlock_Std(ipi, b, wb.dieBlock); };
  ALG_RESULT r =
      WalkBlocks(*this, ipi.beg_block, end, kSelectThenPoll, ALG_RESULT_VERIFY_FAIL, steps);
  if (ResetDevice() != 0) r = ALG_RESULT_VERIFY_FAIL;
  return r;
}

int StdNand::VerifyBlock_Std(ImagePageInfo& ipi, u32 b, u32 dieBlock[4]) {
  SetPageAllowance(b);
  // A finite block limit is refused on this path too, but only when the walk reaches the block
  // concerned, so blocks before it may already have been verified.
  if (m_bb_mgr_p->TotallyErrorBitsAllowedInBlock(static_cast<int>(b)) < kUnlimitedBits) {
    zr_printf("TotallyErrorBitsAllowedInBlock needs to run with FPGA.\n");
    RaiseError(ALG_ERR_DATA, __LINE__, "TotallyErrorBitsAllowedInBlock not supported on ZRI");
  }
  const u8 ecc = QueryExpOnChipECCState(static_cast<int>(b));
  int r = WalkPages(*this, ipi, b, dieBlock, m_PagesPerBlock, false, [&](WalkPage& pg) {
    // The page is read before its data mode is looked at. A mode that is neither common nor
    // per-DUT is therefore read but not compared, and counts as passed.
    if (!ReadPage(*this, b, dieBlock, pg.page, true)) return 2;
    const u32 cw = ComparedWords(*this, pg.words, ecc);
    if (pg.mode == BadBlockMgr::DATA_MODE_COMMON) return PageVerifyGang(b, pg.page, pg.data[0], cw);
    if (pg.mode == BadBlockMgr::DATA_MODE_PER_DUT) return PageVerifySet(b, pg.page, pg.data, cw);
    return 0;
  });
  if (r == 0 && (m_pDevParms->timing_flags & kTimingDieResetAfterVerify) != 0 && ResetDie() != 0)
    r = ALG_RESULT_VERIFY_FAIL;
  return r;
}

int StdNand::PageVerifyGang(u32 b, u32 p, u8* data, u32 words) {
  NANDHardwareAPI& api = *m_pNandAPI;
  *m_pCompMaskReg = m_usDataMask;
  const bool wide = BusBytes(*this) == 2;
  std::vector<u16> bus;
  // On a 16-bit bus the image bytes are first assembled into bus words; an 8-bit bus compares
  // straight from the image.
  if (wide) {
    bus.resize(words);
    for (u32 j = 0; j < words; ++j) bus[j] = BusWord(*this, data, j);
  }
  // The counting compare also gives the word where each failing DUT went over its allowance
  // (without an allowance: its first differing word), whose expected value is reported.
  u32 out[4] = {};
  const bool allowance = m_ErrBitsPerPage != 0;
  const int allowed = static_cast<int>(m_ErrBitsPerPage);
  // Each out entry packs the error count into the top 8 bits and a position into the low 24.
  // Example: 0x03000010 means 3 bit errors and position 16.
  u16 fail = wide ? api.DataCompareBuff16(bus.data(), words, allowed, out)
                  : api.DataCompareBuff8(data, words, allowed, out);
  if (allowance) {
    int counts[4];
    // Counts of all four DUTs are handed on, also of those inside the page allowance, because
    // tolerated errors still use up the block and chip budgets.
    for (int n = 0; n < 4; ++n) counts[n] = static_cast<int>(out[n] >> 24);
    ProcessVerifyBitFail(b, p, 0, counts);
  }
  fail &= 0xF;
  if (fail == 0) return 0;
  // One report covers all failing DUTs; its expected value comes from the lowest-numbered one. A
  // position outside the compared words reports 0.
  const int first = std::countr_zero(static_cast<unsigned>(fail));
  const u32 position = out[first] & 0xFFFFFF;
  const u16 expected = position < words ? BusWord(*this, data, position) : u16{0};
  // MisCompare decides whether the job continues: true turns the failure into a 0 return, so the
  // walk goes on to the next page.
  const bool go_on = MisCompare(VERIFY, static_cast<u8>(fail), b << 12 | p, expected);
  if (allowance)
    for (int n = 0; n < 4; ++n)
      if ((fail & (1u << n)) != 0)
        Post("Dut#%d found ErrorBits#%d till byte#%d (in one page), block=#%d, page=#%d\n", n,
             out[n] >> 24, out[n] & 0xFFFFFF, b, p);
  return go_on ? 0 : ALG_RESULT_VERIFY_FAIL;
}

int StdNand::PageVerifySet(u32 b, u32 p, u8* data[4], u32 words) {
  NANDHardwareAPI& api = *m_pNandAPI;
  *m_pCompMaskReg = m_usDataMask;
  const u16 bits_mask = BusBytes(*this) == 2 ? 0xFFFF : 0x00FF;
  // Each DUT's bit errors are counted over the whole page, then judged and charged to its
  // budgets once; the report names the word where the first failing DUT went over its page
  // allowance (or first differed).
  int counts[4] = {};
  u32 at[4] = {};  // first differing word, then the word where the count passed the allowance
  bool seen[4] = {}, passed[4] = {};
  for (u32 j = 0; j < words; ++j) {
    // The four expected words travel in the DUT address registers, with mode bit 0x8 set just for
    // the port read. Registers and mode are put back after each word, so later address phases find
    // their own values.
    u16 expected[4], saved[4];
    for (int n = 0; n < 4; ++n) {
      expected[n] = data[n] != nullptr ? BusWord(*this, data[n], j) : u16{0};
      saved[n] = *api.m_pDutAddrReg[n];
      *api.m_pDutAddrReg[n] = expected[n];
    }
    const u16 mode = *api.m_pNandModeReg;
    *api.m_pNandModeReg = static_cast<u16>(mode | 0x8);
    const u16 diff = static_cast<u16>(*api.m_pDataReg & 0xF);
    *api.m_pNandModeReg = mode;
    for (int n = 0; n < 4; ++n) *api.m_pDutAddrReg[n] = saved[n];
    // A matching word needs no further register access. Only differing words pay for reading each
    // DUT's result and counting bits.
    if (diff == 0) continue;
    for (int n = 0; n < 4; ++n) {
      // Once a DUT is over its allowance its count is frozen, so the reported number is the one
      // reached at that word and not the page total.
      if ((diff & (1u << n)) == 0 || passed[n]) continue;
      const u16 got = *m_pDutResultReg[n];
      // Differing bits are counted within the bus width: expected 0xFF against 0xFC read adds 2.
      counts[n] += std::popcount(static_cast<u16>((expected[n] ^ got) & bits_mask));
      if (!seen[n]) at[n] = j;
      seen[n] = true;
      // With an allowance of 0 the first differing word already exceeds it, so both meanings of at
      // coincide.
      if (counts[n] > static_cast<int>(m_ErrBitsPerPage)) {
        passed[n] = true;
        at[n] = j;
      }
    }
  }
  const u16 f = static_cast<u16>(ProcessVerifyBitFail(b, p, 0, counts) & 0xF);
  if (f == 0) return 0;
  if (m_ErrBitsPerPage != 0)
    for (int n = 0; n < 4; ++n)
      if ((f & (1u << n)) != 0)
        Post("Dut#%d found ErrorBits#%d till byte#%d (in one page), block=#%d, page =#%d\n", n,
             counts[n], at[n], b, p);
  // A DUT can also fail here on its block or chip budget while inside the page allowance; the word
  // named is then its first differing one. For block 1, page 2, word 5 the address is 0x1007.
  const u32 word = at[std::countr_zero(static_cast<unsigned>(f))];
  return MisCompare(VERIFY, static_cast<u8>(f), (b << 12 | p) + word, 0) ? 0
                                                                        : ALG_RESULT_VERIFY_FAIL;
}

// Judges one page against the page, block and chip limits and charges the budgets. With bitErrors
// the counts come from the CPU compare and result starts empty; with null they come from the
// hardware and result starts as failMask, from which tolerated DUTs are removed.
u16 StdNand::ProcessVerifyBitFail(u32 b, u32 p, u16 failMask, int* bitErrors) {
  const bool cpu = bitErrors != nullptr;
  const u16 main_bytes = static_cast<u16>(m_MainWords * m_DataWidth / 8);
  u8 sectors[NANDHardwareAPI::kErrSectors][4] = {};
  const bool records = static_cast<bool>(m_pNandAPI->m_pErrBRecords);
  u32 value = 0;
  u16 result = 0;
  if (!cpu) {
    value = m_pNandAPI->GetBitErrStatus(sectors, main_bytes);
    // If the hardware delivers no counts, nothing can be tolerated, so the mask goes back
    // unchanged and no budget is charged.
    if (value == 0) return failMask;
    result = failMask;
  }
  for (u32 n = 0; n < 4; ++n) {
    int e;
    if (cpu) {
      if (bitErrors[n] <= 0) continue;
      e = bitErrors[n];
    } else {
      // A DUT is judged only if its fail bit is set and the bit four places higher is clear. With
      // 0x13, DUT 1 is judged, while DUT 0 is passed over and keeps its fail bit.
      if ((failMask & (1u << n)) == 0 || (failMask & (1u << (n + 4))) != 0) continue;
      // Error records use 8 bits per DUT, the plain status 4. A value of 0x0302 gives DUT 1 three
      // errors with records and none without.
      e = static_cast<int>(records ? (value >> (8 * n)) & 0xFF : (value >> (4 * n)) & 0xF);
    }
    const u32 socket = 4 - n;
    // The three limits are tested before anything is subtracted, so an error count equal to what
    // is left still passes.
    const bool page_ok = static_cast<u32>(e) <= m_ErrBitsPerPage;
    const bool block_ok = static_cast<u32>(e) <= m_pdwErrorBitsAllowLeftInBlock[n];
    const bool chip_ok = e <= m_pErrorBitsAllowLeftPerChip[n];
    if (page_ok && block_ok && chip_ok) {
      result &= static_cast<u16>(~(1u << n));
      zr_printf("Verify blk %d page %d - pass Skt%d (%d bit-errors)\n", b, p, socket, e);
    } else {
      if (cpu) result |= static_cast<u16>(1u << n);
      if (!page_ok)
        Post("Verify blk %d page %d - fail Skt%d (%d bit-errors) - PageErrorBitsAllowed %d\n", b,
             p, socket, e, m_ErrBitsPerPageSet);
      if (!block_ok)
        Post("Verify blk %d page %d - fail Skt%d (%d bit-errors) - "
             "m_pdwErrorBitsAllowLeftInBlock left #%d\n",
             b, p, socket, e, m_pdwErrorBitsAllowLeftInBlock[n]);
      if (!chip_ok)
        Post("Verify blk %d page %d - fail Skt%d (%d bit-errors) - "
             "m_pErrorBitsAllowLeftPerChip left #%d\n",
             b, p, socket, e, m_pErrorBitsAllowLeftPerChip[n]);
    }
    // The block budget is unsigned, so an overdraft is set to 0; a plain subtraction would wrap to
    // a huge allowance for the rest of the block.
    if (m_pdwErrorBitsAllowLeftInBlock[n] < static_cast<u32>(e)) {
      Post("Verify blk %d page %d - fail Skt%d (%d bit-errors, only %d bit-errors left allowed "
           "in this block)\n",
           b, p, socket, e, m_pdwErrorBitsAllowLeftInBlock[n]);
      m_pdwErrorBitsAllowLeftInBlock[n] = 0;
    } else {
      m_pdwErrorBitsAllowLeftInBlock[n] -= static_cast<u32>(e);
    }
    m_pErrorBitsAllowLeftPerChip[n] -= e;
    // Statistics cover 1 to 4 errors, with the index one lower: 3 errors go into
    // m_BitErrCount[2][n].
    if (e >= 1 && e <= 4) m_BitErrCount[e - 1][n] += 1;
  }
  const u8 per_sector = m_pNandAPI->m_ucErrBitsPerSector;
  // The sector limit is tested last and can set a fail bit again that the page limits had cleared.
  // With CPU counts the sector table stays zero, so this step adds nothing.
  if (records && per_sector > 0) {
    // The main area is split into 512-byte sectors, so 2048 bytes give 4. The cap keeps the loop
    // inside the fixed table.
    u32 count = main_bytes / 512u;
    if (count > NANDHardwareAPI::kErrSectors) count = NANDHardwareAPI::kErrSectors;
    for (u32 n = 0; n < 4; ++n) {
      for (u32 s = 0; s < count; ++s) {
        if (sectors[s][n] <= per_sector) continue;
        result |= static_cast<u16>(1u << n);
        Post("Verify blk %d page %d sector %d - fail Skt%d (%d bit-errors)- "
             "ErrBitsAllowedPerSector %d\n",
             b, p, s, 4 - n, sectors[s][n], per_sector);
        // One sector over the limit is enough to fail the DUT, so the others are not posted.
        break;
      }
    }
  }
  return result;
}

ALG_RESULT StdNand::Verify_SM(ImagePageInfo& ipi) {
  // The verify level thins out the pages: 64 pages at level 4 leave 16 per block. Level 0 is
  // treated as 1 and so avoids a division by zero.
  const u32 pages = m_PagesPerBlock / (m_VerifyLevel != 0 ? m_VerifyLevel : 1);
  const u32 end = VerifyEnd(*this, ipi);
  zr_printf("StdNand::Verify_SM() blk %d to %d (paging end block is %d)\n", ipi.beg_block, end - 1,
            ipi.beg_block + ipi.num_blocks - 1);
  if (pages < m_PagesPerBlock)
    zr_printf("StdNand::Verify_SM() - Verifying %d device pages per device block\n", pages);
  if (ipi.beg_block >= end) return ALG_RESULT_OK;
  const DEV_OP_INFO* info = m_pFlashProgAPI->DevOpInfoGet();
  // When each page was already verified during programming, the separate step of a program-verify
  // job ends here with success.
  if (m_bVerifyAfterProg && info != nullptr && info->dev_op == PROGRAM_VERIFY) {
    zr_printf("%s - Skip separate Verify\n", "Verify After Programming");
    return ALG_RESULT_OK;
  }
  if (ResetDevice() != 0) return ALG_RESULT_VERIFY_FAIL;
  if (m_pFlashProgAPI->SysEventPoll() != 0) return ALG_RESULT_ABORTED;
  NANDHardwareAPI& api = *m_pNandAPI;
  (void)static_cast<u16>(*api.m_pDataReg);
  CeLow(*this);
  api.SM_Clear();
  api.SM_SetSwitchMask(2, 1);
  *m_pCompMaskReg = m_usDataMask;
  BlockSteps steps;
  steps.prepare = [&](u32 b, WalkBlock& wb) {
    // The switch mask is lifted while the ECC state is changed and set again before the pages run.
    // This happens for blocks without a DUT too, so the mask is in place whichever way the block
    // goes.
    api.SM_ResetSwitchMask();
    SetChipECC(QueryExpOnChipECCState(static_cast<int>(b)));
    api.SM_SetSwitchMask(2, 1);
    return BlockDuts(wb.dieBlock) != 0;
  };
  steps.die = [&](u32 b, WalkBlock& wb) { return VerifyBlock_SM(ipi, b, wb.dieBlock); };
  ALG_RESULT r =
      WalkBlocks(*this, ipi.beg_block, end, kSelectThenPoll, ALG_RESULT_VERIFY_FAIL, steps);
  api.SM_ResetSwitchMask();
  if (ResetDevice() != 0) r = ALG_RESULT_VERIFY_FAIL;
  return r;
}

int StdNand::VerifyBlock_SM(ImagePageInfo& ipi, u32 b, u32 dieBlock[4]) {
  NANDHardwareAPI& api = *m_pNandAPI;
  SetPageAllowance(b);
  // The budgets have to be loaded before the first result is collected, because
  // ProcessVerifyBitFail subtracts from them page by page.
  SetBlockBudgets(b);
  const u32 pages = m_PagesPerBlock / (m_VerifyLevel != 0 ? m_VerifyLevel : 1);
  const u8 ecc = QueryExpOnChipECCState(static_cast<int>(b));
  u32 blocks[4];
  SafeBlocks(dieBlock, blocks);
  // The compare started for one page is collected while the next page is staged.
  bool pending = false;
  u32 pending_page = 0;
  u16 pending_expected = 0;
  // Fetches the result of the outstanding compare, if there is one. pending is cleared first, so a
  // result is taken once. The saved page and expected word are needed because the walk has moved
  // on to another page by then.
  auto collect = [&]() -> int {
    if (!pending) return 0;
    pending = false;
    const u8 bits = api.SM_VerData_GetResult();
    if (bits == 0) return 0;
    const u16 f = ProcessVerifyBitFail(b, pending_page, bits, nullptr);
    if (f == 0) return 0;
    zr_printf("Verify fail, blk %d, page %d\n", b, pending_page);
    return MisCompare(VERIFY, static_cast<u8>(f), b << 12 | pending_page, pending_expected)
               ? 0
               : ALG_RESULT_VERIFY_FAIL;
  };
  // Selects which of the two address and data areas is staged. Alternating keeps the area of the
  // running compare untouched while the next page is loaded.
  bool second = false;
  int walked = WalkPages(*this, ipi, b, dieBlock, pages, false, [&](WalkPage& pg) {
    const u32 p = pg.page;
    const u32 words = pg.words;
    const BadBlockMgr::DATA_MODE_E mode = pg.mode;
    u8** data = pg.data;
    int r = 0;
    u32 address[5] = {};
    GenerateDevAddr(blocks, p, address);
    api.SM_SetNandAddr(address, second);
    const u32 cw = ComparedWords(*this, words, ecc);
    // The copy comes before collect on purpose: it overlaps with the compare still running for the
    // previous page. The new compare may start only after that result is fetched.
    if (mode == BadBlockMgr::DATA_MODE_COMMON)
      api.CopyData2BRAM(data[0], second, words * BusBytes(*this));
    r = collect();
    if (r == 0) {
      if (mode == BadBlockMgr::DATA_MODE_COMMON) {
        api.SM_DataCompareBuff8(cw, second, true);
        pending = true;
        pending_page = p;
        pending_expected = words != 0 ? BusWord(*this, data[0], 0) : u16{0};
      } else if (mode == BadBlockMgr::DATA_MODE_PER_DUT) {
        // Per-DUT data is read and compared by the CPU, so the state machine's switch mask is
        // taken away for the commands and restored afterwards, also when the read failed.
        api.SM_ResetSwitchMask();
        if (!ReadPage(*this, b, dieBlock, p, true))
          r = 2;
        else
          r = PageVerifySet(b, p, data, cw);
        api.SM_SetSwitchMask(2, 1);
      }
      second = !second;
    }
    return r;
  });
  // The last page's compare is still open when the walk ends, so without this call its errors
  // would go unnoticed.
  if (walked == 0) walked = collect();
  return walked;
}

// ---------------------------------------------------------------- BlankCheck

ALG_RESULT StdNand::BlankCheck() {
  RequireSetUp();
  SwitchToDie(0, nullptr);
  ALG_RESULT r = CpuPath(*this) ? BlankCheck_Std() : BlankCheck_SM();
  // Array check, OTP check and final reset run in this order, and the first failure ends the
  // sequence with its own code.
  if (r != ALG_RESULT_OK) return r;
  if (m_pOTPInfo != nullptr) {
    r = BlankCheckOTP();
    if (r != ALG_RESULT_OK) return r;
  }
  if (ResetDevice() != 0) return ALG_RESULT_BLANKCHECK_FAIL;
  return ALG_RESULT_OK;
}

ALG_RESULT StdNand::BlankCheck_Std() {
  zr_printf("StdNand::BlankCheck_Std()\n");
  const u32 end = m_bb_mgr_p->NumBlocksProgGet();
  SwitchToDie(0, nullptr);
  CeLow(*this);
  BlankWindow window(*this);
  const u32 words = m_MainWords + m_SpareWords;
  ALG_RESULT r = window.Walk(end, [&](u32 b, WalkBlock& wb) {
    for (u32 p = 0; p < m_PagesPerBlock; ++p) {
      if (!ReadPage(*this, b, wb.dieBlock, p, false)) return 1;
      *m_pCompMaskReg = m_usDataMask;
      *m_pCompDataReg = 0xFFFF;
      // Limits the reports to one per DUT and page. After DUT 0 fails at one word, its bit is
      // masked out for the rest of the page while the other DUTs are still watched.
      u8 failed = 0;  // DUTs already reported for this page
      for (u32 w = 0; w < words; ++w) {
        const u8 bits = static_cast<u8>(*m_pNandAPI->m_pDataReg & 0xF & ~failed);
        if (bits == 0) continue;
        failed |= bits;
        if (!MisCompare(BLANKCHECK, bits, (b << 12 | p) + w, 0xFFFF)) return 1;
      }
    }
    return 0;
  });
  if (ResetDevice() != 0) r = ALG_RESULT_READ_FAIL;
  return r;
}

ALG_RESULT StdNand::BlankCheck_SM() {
  zr_printf("StdNand::BlankCheck_SM()\n");
  const u32 pages = m_PagesPerBlock / (m_VerifyLevel != 0 ? m_VerifyLevel : 1);
  if (pages < m_PagesPerBlock)
    zr_printf("StdNand::BlankCheck_SM() - Checking %d device pages per device block\n", pages);
  if (ResetDevice() != 0) return ALG_RESULT_BLANKCHECK_FAIL;
  if (m_pFlashProgAPI->SysEventPoll() != 0) return ALG_RESULT_ABORTED;
  NANDHardwareAPI& api = *m_pNandAPI;
  CeLow(*this);
  api.SM_Clear();
  api.SM_SetSwitchMask(2, 1);
  *m_pCompMaskReg = m_usDataMask;
  u8* pattern = static_cast<u8*>(m_pFlashProgAPI->MemAlloc(m_PageBytes + 10));
  if (pattern == nullptr) RaiseError(ALG_ERR_GENERAL, __LINE__, "No Enough Memory!");
  std::memset(pattern, 0xFF, m_PageBytes + 10);
  // The all-ones page is loaded once into the first area and serves every page of the check, which
  // is why the compares below keep that area and do not alternate.
  api.CopyData2BRAM(pattern, false, m_PageBytes);
  m_pFlashProgAPI->MemFree(pattern);
  CeLow(*this);
  api.SM_Clear();
  api.SM_SetSwitchMask(2, 1);
  *m_pCompMaskReg = m_usDataMask;
  BlankWindow window(*this);
  const u32 end = m_bb_mgr_p->NumBlocksProgGet();
  ALG_RESULT r = window.Walk(end, [&](u32 b, WalkBlock& wb) {
    u32 blocks[4];
    SafeBlocks(wb.dieBlock, blocks);
    for (u32 p = 0; p < pages; ++p) {
      u32 address[5] = {};
      GenerateDevAddr(blocks, p, address);
      api.SM_SetNandAddr(address, false);
      api.SM_DataCompareBuff8(m_MainWords + m_SpareWords, false, true);
      // Each result is fetched before the next page starts; with a constant pattern there is no
      // data to stage in the meantime.
      const u8 bits = api.SM_VerData_GetResult();
      if (bits == 0) continue;
      zr_printf("BlankCheck fail, blk %d, page %d\n", b, p);
      if (!MisCompare(BLANKCHECK, bits, b << 12 | p, 0xFFFF)) return 1;
    }
    return 0;
  });
  api.SM_ResetSwitchMask();
  if (ResetDevice() != 0) r = ALG_RESULT_BLANKCHECK_FAIL;
  return r;
}

// ---------------------------------------------------------------- Read

ALG_RESULT StdNand::Read(ImagePageInfo& ipi) {
  RequireSetUp();
  const u32 end = WindowEnd(ipi, m_bb_mgr_p->NumBlocksReadGet());
  zr_printf("StdNand::Read()  blk %d to %d (paging end block is %d)\n", ipi.beg_block, end - 1,
            ipi.beg_block + ipi.num_blocks - 1);
  m_bReadDone = true;
  SwitchToDie(0, nullptr);
  CeLow(*this);
  u16 read_dut = 1;
  LM_Phapi::ActiveReadDUTGet(&read_dut);
  // Sockets are numbered from 1, indices from 0. A number outside 1 to 4 falls back to index 0.
  const u32 rd = (read_dut >= 1 && read_dut <= 4) ? read_dut - 1u : 0u;
  const bool wide = BusBytes(*this) == 2;
  // Every block of the window, whatever the host's selection.
  BlockSteps steps;
  // The read socket without a block for this logical block reads nothing for it.
  steps.prepare = [&](u32, WalkBlock& wb) { return wb.dieBlock[rd] != kNoBlock; };
  steps.die = [&](u32 b, WalkBlock& wb) {
    for (u32 p = 0; p < m_PagesPerBlock; ++p) {
      u8* out = nullptr;
      const u32 words = m_bb_mgr_p->NumWordsReadPerPageGet(b, p);
      m_bb_mgr_p->PageDataGetRead(b, p, out, ipi);
      // Without an output pointer the host wants nothing of this page, so the device read is
      // skipped as well.
      if (out == nullptr) continue;
      // Commands go out in gang mode, while the data is taken from the read socket alone. The mode
      // therefore changes twice per page, before the command and before the first data word.
      m_pFlashProgAPI->SocketAccessModeSet(kSktAccessGang);
      if (!ReadPage(*this, b, wb.dieBlock, p, false)) return 1;
      m_pFlashProgAPI->SocketAccessModeSet(kSktAccessSingle);
      for (u32 j = 0; j < words; ++j) {
        const u16 v = *m_pNandAPI->m_pSktDataReg;
        if (wide) {
          // The high byte goes first: 0x12AB is stored as 0x12, 0xAB.
          out[2 * j] = static_cast<u8>(v >> 8);
          out[2 * j + 1] = static_cast<u8>(v);
        } else {
          out[j] = static_cast<u8>(v);
        }
      }
    }
    return 0;
  };
  const WalkOrder every_block{false, BLKFLAG_PROGRAM, true};
  ALG_RESULT r =
      WalkBlocks(*this, ipi.beg_block, end, every_block, ALG_RESULT_READ_FAIL, steps);
  if (r == ALG_RESULT_OK && m_pOTPInfo != nullptr) r = ReadOTP(ipi);
  // The closing reset needs gang mode like the page commands; afterwards single mode is left set.
  m_pFlashProgAPI->SocketAccessModeSet(kSktAccessGang);
  if (ResetDevice() != 0) r = ALG_RESULT_READ_FAIL;
  m_pFlashProgAPI->SocketAccessModeSet(kSktAccessSingle);
  // The manager is told of new image data only after a complete read, including the OTP part and
  // the reset.
  if (r == ALG_RESULT_OK) m_bb_mgr_p->NewImageDataNotify();
  return r;
}
