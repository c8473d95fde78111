// StdNand: the paged Program along the CPU-driven and state-machine paths, the logical to
// physical to die translation, free-page skipping, on-chip ECC switching, the blocks programmed
// before the image, and the marking and filling of bad blocks at the first Program.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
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

// ---------------------------------------------------------------- shared bus helpers

namespace stdnand_ops {

// Programs the image block by block, either with CPU-driven bus cycles or with the state machine,
// and prepares the blocks that need it beforehand. Program picks the path; WalkBlocks and
// WalkPages call back into the block routines, which stage each page and judge its status by the
// compare registers. Logical blocks become per-DUT, die-relative blocks through BlockNumTranslate,
// with kNoBlock for a DUT that has none. Marking, filling and pre-programming run only at the
// first Program after power-up, and they have to finish before the image goes out.
const char kFile[] = "..\\stdnand";

// Text beyond 511 characters is cut off, not written past the buffer.
void Post(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  Post2EvtLog(text);
}

void Command(StdNand& n, u8 cmd) { n.CmdCycle(cmd); }
void Address(StdNand& n, u8 addr) { n.AddrCycleCommon(addr); }
void CeHigh(StdNand& n) { n.CESet(PIN_LEVEL_HIGH); }
void CeLow(StdNand& n) { n.CESet(PIN_LEVEL_LOW); }
void CePulse(StdNand& n) { n.CEPulse(); }

// A device flag can force the CPU-driven path even where the state machine is installed.
bool CpuPath(StdNand& n) {
  return (n.m_pDevParms->dev_flags & kDevForceStd) != 0 || !n.m_pNandAPI->SpeedUpInstalled();
}

u32 NumDies(StdNand& n) { return n.DieNumGet(); }

// first and last are both inclusive. Without a die table the range is the whole device, and a
// table entry reaching past the device is cut to its last block.
void DieRange(StdNand& n, u32 die, u32& first, u32& last) {
  first = 0;
  last = n.m_DevBlocks - 1;
  if (n.m_pDieInfo != nullptr) {
    first = n.m_pDieInfo[die].die_first_blk;
    last = n.m_pDieInfo[die].die_last_blk;
  }
  if (last >= n.m_DevBlocks) last = n.m_DevBlocks - 1;
}

u32 BusBytes(StdNand& n) { return n.m_DataWidth > 8 ? 2u : 1u; }

// On a 16-bit bus the byte at the lower address becomes the high half: 0x12, 0x34 goes out as
// 0x1234. j counts bus words, so the byte index is twice that.
u16 BusWord(StdNand& n, const u8* data, u32 j) {
  if (BusBytes(n) == 2) return static_cast<u16>(data[2 * j] << 8 | data[2 * j + 1]);
  return data[j];
}

// Bit i is set if DUT i has a block: {7, kNoBlock, 7, 7} gives 0xD.
u8 BlockDuts(const u32 dieBlock[4]) {
  u8 m = 0;
  for (int i = 0; i < 4; ++i)
    if (dieBlock[i] != kNoBlock) m |= static_cast<u8>(1u << i);
  return m;
}

// Gives the address arithmetic a valid number where a DUT has no block. It does not keep that DUT
// from taking part; the masks from BlockDuts serve that purpose.
void SafeBlocks(const u32 dieBlock[4], u32 out[4]) {
  for (int i = 0; i < 4; ++i) out[i] = dieBlock[i] == kNoBlock ? 0 : dieBlock[i];
}

// Combines the DUTs that have data with those that have a block. 0xFF stands for all active DUTs
// and 0 for none: life 0xFF, blocks 0x7 and active 0xF give 0x7, while life 0x3, blocks 0x3 and
// active 0x3 give 0xFF, as nobody has to be left out.
u8 Narrow(u8 life, u8 blockDuts) {
  if (life == 0) return 0;
  const u8 active = static_cast<u8>(::ActiveDUTMaskGet() & 0xF);
  if (life == 0xFF && (blockDuts & active) == active) return 0xFF;
  const u8 m = static_cast<u8>((life == 0xFF ? active : life) & blockDuts & active);
  if (m == 0) return 0;
  return m == active ? 0xFF : m;
}

// Expects ready and bit 7 (not write-protected) set and bit 0 (failed) clear, and ignores the
// rest. With a ready bit of 0x40 the expected value is 0xC0 and the mask 0xFF3E.
void SetStatusCompare(StdNand& n) {
  *n.m_pCompDataReg = static_cast<u16>(n.m_usReadyBitMask | 0x80);
  *n.m_pCompMaskReg = static_cast<u16>(~(n.m_usReadyBitMask | 0x81));
}

// Returns the DUTs that still differ after the last poll, or 0 as soon as all agree. A failed page
// never agrees, so it uses up all the polls before it is reported.
u8 PollStatus(StdNand& n, u32 polls, u32 delay) {
  u8 bits = 0;
  for (u32 i = 0; i < polls; ++i) {
    bits = static_cast<u8>(*n.m_pNandAPI->m_pDataReg & 0xF);
    if (bits == 0) break;
    if ((n.m_pDevParms->dev_flags & kDevRepeatCmds) != 0) Command(n, kCmdStatus);
    platform::DelayLoop(delay);
  }
  return bits;
}

u8 CpuProgStatus(StdNand& n) {
  SetStatusCompare(n);
  // Devices that need it get time before the first status command; the setting is multiplied by 10
  // for the delay loop.
  if (n.m_uSdelayBusyPoll != 0) platform::DelayLoop(10 * n.m_uSdelayBusyPoll);
  Command(n, kCmdStatus);
  return PollStatus(n, n.m_pDevParms->prog_timeout, 10);
}

// Returns 0 if the page is good or if MisCompare decides to carry on in spite of the failure. The
// address in the report holds the logical block and the page.
int JudgeCpuPage(StdNand& n, u32 b, u32 p) {
  const u8 bits = CpuProgStatus(n);
  if (bits == 0) return 0;
  zr_printf("Program fail, log_blk %d, page %d\n", b, p);
  return n.MisCompare(AlgorithmTypes::PROGRAM, bits, b << 12 | p,
                      static_cast<u16>(n.m_usReadyBitMask | 0x80))
             ? 0
             : ALG_RESULT_PROGRAM_FAIL;
}

// Sends only the data cycles; command, address and confirm are up to the caller. In any other data
// mode nothing is sent.
void ProgramCycleData(StdNand& n, int mode, u8* data[4], u32 words) {
  if (mode == BadBlockMgr::DATA_MODE_COMMON)
    n.PageProgramGang(data[0], words);
  else if (mode == BadBlockMgr::DATA_MODE_PER_DUT)
    n.PageProgramSet(data, words);
}

// Looks at the image's own bad block marks, and only on pages where the scheme keeps them. It
// stops once a CPU-driven run has set m_bProgramDone, so a later pass over the same data does not
// check again.
void CheckImageMark(StdNand& n, u32 words, u8* data[4], BadBlockMgr::DATA_MODE_E mode, u32 b,
                    u32 p) {
  if (!n.m_bCheckBBMarkInFile || n.m_bProgramDone) return;
  const int pages = n.GetBBMarkPages(static_cast<int>(b));
  for (int j = 0; j < pages; ++j) {
    if (static_cast<u32>(n.GetRealBBMarkPage(static_cast<int>(b), j)) != p) continue;
    u16* table = nullptr;
    // The scheme's own mark table goes first. Without one, 16-bit devices with fewer than 1024
    // words per page use the small-page default, and all others pass null.
    if (n.m_bb_mgr_p->HasSpecialBBmark())
      table = n.m_bb_mgr_p->GetSpecialBBmark();
    else if (n.m_DataWidth == 16 && words < 1024)
      table = default_BBmark_16bitsmallpage;
    n.CheckImageBadBlkmark(words, data, mode, b, p, table);
    return;
  }
}

}  // namespace stdnand_ops

// ---------------------------------------------------------------- Program

ALG_RESULT StdNand::Program(ImagePageInfo& ipi) {
  RequireSetUp();
  SwitchToDie(0, nullptr);
  // The flag is cleared only near the end of this method. If pre-programming fails, the return
  // comes earlier, and the next call goes through the one-time steps again.
  const bool first = (m_ucFirstCallFlags & kFirstProgram) != 0;
  if (first && m_NewBadBlkStatus == 0) WriteNewBadBlocks();
  // Marking new blocks may have left another die or state behind. The reset ends with chip enable
  // high, hence the CeLow after it.
  if (ResetDevice() != 0) return ALG_RESULT_PROGRAM_FAIL;
  CeLow(*this);
  if (first) {
    u32 fill = 0;
    m_pFlashProgAPI->SFValueGet("Fill bad block with zero", &fill);
    // Either the host setting or the bad block scheme can ask for the fill.
    if (m_bb_mgr_p->FillBadBlocksWithZeros() == 1) fill = 1;
    if (fill == 1) FillBadBlock();
    u32 type = 0;
    if (m_pFlashProgAPI->SFValueGet("Bad block handling type", &type) != 0 && type == 88)
      MarkBadBlock();
    const ALG_RESULT pre = PreProgVeriBlocks();
    if (pre != ALG_RESULT_OK) return pre;
  }
  ALG_RESULT r;
  // The forced CPU-driven path takes precedence; PV_SB needs both its support and page mode 4, and
  // everything else goes to the state machine.
  if (CpuPath(*this))
    r = Program_Std(ipi);
  else if (IsSupported(ALG_SUPPORT_SUPER_BOOST, nullptr) && ipi.page_mode == 4)
    r = PV_SB(ipi, PROGRAM);
  else
    r = Program_SM(ipi);
  if (r == ALG_RESULT_OK && m_pOTPInfo != nullptr) r = ProgramOTP(ipi);
  // After a failure the reset is left out here, so the first error code reaches the caller.
  if (r == ALG_RESULT_OK && ResetDevice() != 0) r = ALG_RESULT_PROGRAM_FAIL;
  m_ucFirstCallFlags &= static_cast<u8>(~kFirstProgram);
  return r;
}

ALG_RESULT StdNand::Program_Std(ImagePageInfo& ipi) {
  zr_printf("StdNand::Program() blk %d to %d (same as paging end block)\n", ipi.beg_block,
            ipi.beg_block + ipi.num_blocks - 1);
  const u32 end = WindowEnd(ipi, m_bb_mgr_p->NumBlocksProgGet());
  ALG_RESULT r = ResetDevice() != 0 ? ALG_RESULT_PROGRAM_FAIL : ALG_RESULT_OK;
  CeLow(*this);
  // Turns the image mark check on for this run. The flag goes back to true only after all blocks
  // and the final reset have succeeded.
  m_bProgramDone = false;
  if (r == ALG_RESULT_OK) {
    BlockSteps steps;
    // Runs before a block's pages. A block that no DUT has is refused here, and on-chip ECC is set
    // to what this block needs, since it may change from block to block.
    steps.prepare = [&](u32 b, WalkBlock& wb) {
      if (BlockDuts(wb.dieBlock) == 0) return false;
      SetChipECC(QueryExpOnChipECCState(static_cast<int>(b)));
      return true;
    };
    steps.die = [&](u32 b, WalkBlock& wb) { return ProgramBlock_Std(ipi, b, wb.dieBlock); };
    r = WalkBlocks(*this, ipi.beg_block, end, {}, ALG_RESULT_PROGRAM_FAIL, steps);
  }
  // A failing reset replaces any earlier result, an abort included.
  if (ResetDevice() != 0) r = ALG_RESULT_PROGRAM_FAIL;
  if (r == ALG_RESULT_OK) m_bProgramDone = true;
  return r;
}

ALG_RESULT StdNand::Program_SM(ImagePageInfo& ipi) {
  const u32 end = WindowEnd(ipi, m_bb_mgr_p->NumBlocksProgGet());
  zr_printf("StdNand::Program_SM() blk %d to %d (paging end block is %d)\n", ipi.beg_block,
            end - 1, ipi.beg_block + ipi.num_blocks - 1);
  // An empty window returns before the state machine or the devices are touched.
  if (ipi.beg_block >= end) return ALG_RESULT_OK;
  ALG_RESULT r = ResetDevice() != 0 ? ALG_RESULT_PROGRAM_FAIL : ALG_RESULT_OK;
  CeLow(*this);
  if (m_pFlashProgAPI->SysEventPoll() != 0) r = ALG_RESULT_ABORTED;
  (void)static_cast<u16>(*m_pNandAPI->m_pDataReg);
  // The state machine is cleared before its verify mode is set, so nothing left from an earlier
  // run mixes with the first page.
  m_pNandAPI->SM_Clear();
  m_pNandAPI->SM_SetInterleavedVerify(m_bVerifyAfterProg);
  *m_pCompMaskReg = m_usDataMask;
  if (r == ALG_RESULT_OK) {
    BlockSteps steps;
    steps.prepare = [&](u32 b, WalkBlock& wb) {
      // SetChipECC sends its cycles CPU-driven, so the switch mask that ProgramBlock_SM uses must
      // be off at this point.
      m_pNandAPI->SM_ResetSwitchMask();
      if (BlockDuts(wb.dieBlock) == 0) return false;
      SetChipECC(QueryExpOnChipECCState(static_cast<int>(b)));
      return true;
    };
    steps.die = [&](u32 b, WalkBlock& wb) { return ProgramBlock_SM(ipi, b, wb.dieBlock); };
    r = WalkBlocks(*this, ipi.beg_block, end, {}, ALG_RESULT_PROGRAM_FAIL, steps);
  }
  m_pNandAPI->SM_ResetSwitchMask();
  if (ResetDevice() != 0) r = ALG_RESULT_PROGRAM_FAIL;
  return r;
}

int StdNand::ProgramBlock_Std(ImagePageInfo& ipi, u32 b, u32 dieBlock[4]) {
  // Refreshes the free-page bits of this block before the walk, as SkipPageAsFree answers from
  // them.
  CheckBlockFreePages(ipi, b);
  u32 blocks[4];
  SafeBlocks(dieBlock, blocks);
  const u32 polls = m_pDevParms->prog_timeout;
  const bool each_page = (m_pDevParms->cmd_flags & kCmdStatusEachPage) != 0;
  // The pages go out CPU-driven on every FPGA, so their status is read from the devices: before
  // the next page goes out (or right after the confirm with cmd_flags 0x1000), reported with the
  // page's own address; the block's last page is judged before the block is left.
  bool pending = false;
  u32 pending_page = 0;
  // Stages each page and judges the one before it. With pages 0, 1 and 2, page 0 is judged when
  // page 1 comes, page 1 when page 2 comes, and page 2 after the walk.
  const int walked = WalkPages(*this, ipi, b, dieBlock, m_PagesPerBlock, true, [&](WalkPage& pg) {
    const u32 p = pg.page;
    int r = 0;
    CheckImageMark(*this, pg.words, pg.data, pg.mode, b, p);
    // This must come before BlkAddSet: the wait in there looks only at the ready bit, and the new
    // program command would lose the old page's pass or fail bit.
    if (pending) {
      pending = false;
      r = JudgeCpuPage(*this, b, pending_page);
    }
    // The address wait returns 1 on a stop, and the walk is told 2, which keeps it apart from a
    // page that failed to program.
    if (r == 0 && BlkAddSet(kCmdProgram, false, b, blocks, p, polls, false) != 0) r = 2;
    if (r == 0) {
      ProgramCycleData(*this, pg.mode, pg.data, pg.words);
      Command(*this, kCmdProgramConfirm);
      platform::DelayLoop(10);
      if (each_page) {
        r = JudgeCpuPage(*this, b, p);
      } else {
        pending = true;
        pending_page = p;
      }
    }
    return r;
  });
  if (walked != 0) return walked;
  // A block whose last page was judged at once, or that had no page to program, has nothing
  // pending and counts as good.
  return pending ? JudgeCpuPage(*this, b, pending_page) : 0;
}

int StdNand::ProgramBlock_SM(ImagePageInfo& ipi, u32 b, u32 dieBlock[4]) {
  CheckBlockFreePages(ipi, b);
  u32 blocks[4];
  SafeBlocks(dieBlock, blocks);
  const u32 polls = m_pDevParms->prog_timeout;
  m_pNandAPI->SM_SetSwitchMask(2, 1);
  // Selects one of two page buffers. While one page is being programmed from the first, the next
  // page's address and data can already go into the second.
  bool second = false;
  // The state machine's result of a page is collected while the next page is staged and
  // reported with that page's own address.
  bool pending = false;
  u32 pending_page = 0;
  int walked = WalkPages(*this, ipi, b, dieBlock, m_PagesPerBlock, true, [&](WalkPage& pg) {
    const u32 p = pg.page;
    const u32 words = pg.words;
    const BadBlockMgr::DATA_MODE_E mode = pg.mode;
    u8** data = pg.data;
    int r = 0;
    CheckImageMark(*this, words, data, mode, b, p);
    // Address and data of the new page are staged before the old result is collected, so that
    // loading overlaps with the programming time of the previous page.
    u32 address[5] = {};
    GenerateDevAddr(blocks, p, address);
    m_pNandAPI->SM_SetNandAddr(address, second);
    if (mode == BadBlockMgr::DATA_MODE_COMMON)
      m_pNandAPI->CopyData2BRAM(data[0], second, words * BusBytes(*this));
    // The old result has to be read before SM_DataWriteBuff8 starts the next page.
    if (pending) {
      pending = false;
      r = GetProgResult(b, dieBlock, pending_page);
    }
    if (r == 0) {
      if (mode == BadBlockMgr::DATA_MODE_COMMON) {
        m_pNandAPI->SM_DataWriteBuff8(words, second);
        pending = true;
        pending_page = p;
      } else if (mode == BadBlockMgr::DATA_MODE_PER_DUT) {
        // Per-DUT data goes out CPU-driven; its status is judged here, as the state machine
        // has no result for it.
        m_pNandAPI->SM_ResetSwitchMask();
        if (BlkAddSet(kCmdProgram, false, b, blocks, p, polls, false) == 0) {
          PageProgramSet(data, words);
          Command(*this, kCmdProgramConfirm);
          platform::DelayLoop(10);
          // This wait loads the compare registers for the ready bit only; JudgeCpuPage then loads
          // them again for the full status.
          BusyWait(static_cast<int>(polls), PROGRAM, static_cast<int>(b << 12 | p), true);
          r = JudgeCpuPage(*this, b, p);
        }
        // Puts the switch mask back for the next page, which may go through the state machine
        // again.
        m_pNandAPI->SM_SetSwitchMask(2, 1);
      }
      second = !second;
    }
    return r;
  });
  // The last page has no successor to collect its result, so that happens here. After a walk that
  // stopped early, its own code is kept.
  if (walked == 0 && pending) walked = GetProgResult(b, dieBlock, pending_page);
  m_pNandAPI->SM_ResetSwitchMask();
  return walked;
}

// The compare registers are loaded before the result is fetched, because its bits mark the DUTs
// whose status differs from them.
ALG_RESULT StdNand::GetProgResult(u32 b, u32* /*dieBlock*/, u32 p) {
  if (CpuPath(*this)) return static_cast<ALG_RESULT>(JudgeCpuPage(*this, b, p));
  SetStatusCompare(*this);
  const u8 bits = m_pNandAPI->SM_ProgData_GetResult();
  if (bits == 0) return ALG_RESULT_OK;
  zr_printf("Program fail, log_blk %d, page %d\n", b, p);
  return MisCompare(PROGRAM, bits, b << 12 | p, static_cast<u16>(m_usReadyBitMask | 0x80))
             ? ALG_RESULT_OK
             : ALG_RESULT_PROGRAM_FAIL;
}

// Judges whatever program operation ran last. No page is known here, so a failure is reported at
// address 0.
ALG_RESULT StdNand::ProgStatusCheck() {
  Command(*this, kCmdStatus);
  SetStatusCompare(*this);
  const u8 bits = PollStatus(*this, m_pDevParms->prog_timeout, 10);
  if (bits == 0) return ALG_RESULT_OK;
  return MisCompare(PROGRAM, bits, 0, static_cast<u16>(m_usReadyBitMask | 0x80))
             ? ALG_RESULT_OK
             : ALG_RESULT_PROGRAM_FAIL;
}

// ---------------------------------------------------------------- translation and addresses

bool StdNand::BlockNumTranslate(u32 logical, u32* phys, u32 dieBlock[4], u32* dieIndex) {
  // A block counts as known if it lies within either the program range or the read range,
  // whichever is larger.
  const bool in_range =
      logical < m_bb_mgr_p->NumBlocksProgGet() || logical < m_bb_mgr_p->NumBlocksReadGet();
  u32 blocks[4];
  for (int i = 0; i < 4; ++i) {
    // An unknown block with phys given keeps the caller's numbers. PreProgVeriBlocks uses this: it
    // passes 0xFFFFFFFF and the physical blocks it already has, and gets only the die split.
    blocks[i] = (phys != nullptr && !in_range) ? phys[i] : logical;
    if (dieIndex != nullptr) dieIndex[i] = 0;
  }
  // With a null phys the number is taken as a device block and not shifted around bad blocks. The
  // marking and filling routines need this, since they must reach the bad blocks themselves.
  if (phys != nullptr && in_range) m_bb_mgr_p->BlockNumTranslate(logical, blocks);
  const u32 dies = NumDies(*this);
  for (int i = 0; i < 4; ++i) {
    if (phys != nullptr) phys[i] = blocks[i];
    dieBlock[i] = blocks[i];
    // A block the scheme hands out as 0xFFFFFFFF, or beyond the device, is no block there.
    if (blocks[i] >= m_DevBlocks) {
      dieBlock[i] = kNoBlock;
      if (dieIndex != nullptr) dieIndex[i] = kNoBlock;
      continue;
    }
    if (m_pDieInfo == nullptr) continue;
    for (u32 d = 0; d < dies; ++d) {
      if (blocks[i] < m_pDieInfo[d].die_first_blk || blocks[i] > m_pDieInfo[d].die_last_blk)
        continue;
      if (dieIndex != nullptr) dieIndex[i] = d;
      // Some devices count blocks from 0 in each die: block 1030 on a die that starts at 1024
      // becomes 6. Without the flag the number stays as it is.
      if ((m_pDevParms->dev_flags & kDevSubtractStartBlk) != 0)
        dieBlock[i] = blocks[i] - m_pDieInfo[d].die_first_blk;
      break;
    }
  }
  return true;
}

// Packs the address for the state machine, one word per cycle with DUT n in byte n. Style 3, 64
// pages per block, block 5 on all DUTs and page 3 have row 0x143, so address[2] is 0x43434343,
// address[3] is 0x01010101 and the others are 0.
void StdNand::GenerateDevAddr(const u32 dieBlock[4], u32 page, u32 address[5]) {
  // An unknown style leaves the array untouched, so the caller should hand it over cleared, as
  // ProgramBlock_SM does.
  if (m_AleStyle > 7) return;
  const int first_row = m_AleStyle <= 1 ? 1 : 2;
  for (int c = 0; c < 5; ++c) address[c] = 0;
  for (int n = 0; n < 4; ++n) {
    const u32 block = dieBlock[n] == kNoBlock ? 0 : dieBlock[n];
    const u32 row = block * m_PagesPerBlock + page;
    for (int k = 0; k < 3; ++k)
      address[first_row + k] |= ((row >> (8 * k)) & 0xFF) << (8 * n);
  }
}

// Tells which DUTs have data: 0xFF for all active ones, 0 for none, otherwise a mask. With data[2]
// null and all four active it is 0xB; if only those three are active it is 0xFF.
u8 StdNand::CheckDutlife(int mode, u8* data[4]) {
  if (mode == BadBlockMgr::DATA_MODE_COMMON) return data[0] != nullptr ? 0xFF : 0;
  u8 nulls = 0;
  for (int i = 0; i < 4; ++i)
    if (data[i] == nullptr) nulls |= static_cast<u8>(1u << i);
  if (nulls == 0) return 0xFF;
  if (nulls == 0xF) return 0;
  const u8 active = static_cast<u8>(::ActiveDUTMaskGet() & 0xF);
  const u8 m = static_cast<u8>(active & ~nulls);
  return m == active ? 0xFF : m;
}

// ---------------------------------------------------------------- free pages

namespace {

bool PageIsFree(const u8* data, u32 words, u32 bus_bytes) {
  // The byte count is held in 16 bits, so a page has to be smaller than 65536 bytes.
  const u16 n = static_cast<u16>(words * bus_bytes);
  for (u32 i = 0; i < n; ++i)
    if (data[i] != 0xFF) return false;
  return true;
}

}  // namespace

bool StdNand::CheckBlockFreePages(ImagePageInfo& ipi, u32 b) {
  // With both skip options off nobody reads the bits, and the page data need not be fetched.
  if (!m_bSkipFreePages && !m_bSkipLastFreeSpace) return true;
  if (b >= m_RangeBlocks || m_pPageFreeStatus == nullptr ||
      m_pBlockLastFreeSpaceBgnPage == nullptr)
    return true;
  for (u32 p = 0; p < m_PagesPerBlock; ++p) {
    const u32 words = m_bb_mgr_p->NumWordsProgPerPageGet(b, p);
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    u8* data[4] = {};
    m_bb_mgr_p->PageDataGet(b, p, mode, data, ipi);
    // One bit per page over all blocks: block 2, page 5 with 64 pages per block is bit 133, found
    // in byte 16 with mask 0x20.
    const u32 bit = b * m_PagesPerBlock + p;
    const u8 sel = static_cast<u8>(1u << (bit % 8));
    // Only data common to all DUTs can make a page free. Per-DUT pages always count as used, even
    // if each buffer holds nothing but 0xFF.
    const bool free = mode == BadBlockMgr::DATA_MODE_COMMON && data[0] != nullptr &&
                      PageIsFree(data[0], words, BusBytes(*this));
    if (free)
      m_pPageFreeStatus[bit / 8] |= sel;
    else
      m_pPageFreeStatus[bit / 8] &= static_cast<u8>(~sel);
  }
  if (m_bSkipLastFreeSpace) {
    // Stays 0xFFFF if the last page is used, and then no page number reaches it. If pages 60 to 63
    // of 64 are free, the backward loop ends with 60.
    u16 begin = 0xFFFF;
    for (u32 p = m_PagesPerBlock; p-- > 0;) {
      const u32 bit = b * m_PagesPerBlock + p;
      if ((m_pPageFreeStatus[bit / 8] & (1u << (bit % 8))) == 0) break;
      begin = static_cast<u16>(p);
    }
    m_pBlockLastFreeSpaceBgnPage[b] = begin;
  }
  return true;
}

bool StdNand::SkipPageAsFree(u32 b, u32 p) {
  if (b >= m_RangeBlocks) return false;
  // Skipping all free pages takes precedence; the start of the trailing free space matters only if
  // that option is off.
  if (m_bSkipFreePages && m_pPageFreeStatus != nullptr) {
    const u32 bit = b * m_PagesPerBlock + p;
    return (m_pPageFreeStatus[bit / 8] & (1u << (bit % 8))) != 0;
  }
  if (m_bSkipLastFreeSpace && m_pBlockLastFreeSpaceBgnPage != nullptr)
    return p >= m_pBlockLastFreeSpaceBgnPage[b];
  return false;
}

// Only sets the bit and never clears it, so it adds to what CheckBlockFreePages found and does not
// replace it.
bool StdNand::CheckPageFree(u8* data, u32 b, u32 p, u16 words) {
  if ((!m_bSkipFreePages && !m_bSkipLastFreeSpace) || m_pPageFreeStatus == nullptr ||
      b >= m_RangeBlocks || data == nullptr)
    return true;
  const u32 bit = b * m_PagesPerBlock + p;
  if (PageIsFree(data, words, BusBytes(*this)))
    m_pPageFreeStatus[bit / 8] |= static_cast<u8>(1u << (bit % 8));
  return true;
}

// ---------------------------------------------------------------- page data cycles

void StdNand::PageProgramGang(u8* data, u32 words) {
  // The image bytes are first paired into bus words, because the 16-bit write expects whole words
  // in bus order.
  if (BusBytes(*this) == 2) {
    std::vector<u16> bus(words);
    for (u32 j = 0; j < words; ++j) bus[j] = BusWord(*this, data, j);
    m_pNandAPI->DataWriteBuff16(bus.data(), words);
    return;
  }
  // Interrupts are masked for the transfer only on devices with this flag, and only on the 8-bit
  // path.
  const bool irq_off = (m_pDevParms->cmd_flags & kCmdLargePageIrq) != 0;
  const u32 state = irq_off ? platform::IntDisable() : 0;
  m_pNandAPI->DataWriteBuff8(data, words);
  if (irq_off) platform::IntRestore(state);
}

// A DUT without data is sent 0, and zeros program cells. It has to be switched off while such a
// page goes out.
void StdNand::PageProgramSet(u8* data[4], u32 words) {
  for (u32 j = 0; j < words; ++j) {
    u16 values[4];
    for (int n = 0; n < 4; ++n)
      values[n] = data[n] != nullptr ? BusWord(*this, data[n], j) : u16{0};
    DataWriteSet(values);
  }
}

// ---------------------------------------------------------------- on-chip ECC

u8 StdNand::QueryExpOnChipECCState(int logical) {
  u8 mask = static_cast<u8>(m_bb_mgr_p->QueryExpOnChipECCState(logical));
  // Hardware ECC turns the on-chip ECC on for all four DUTs, whatever the scheme says for the
  // block.
  if (m_bHardwareECC) mask |= 0xF;
  return mask;
}

void StdNand::SetChipECC(u8 dutMask) {
  // The feature cycles are sent only when the mask changes, so calling this for each block costs
  // little.
  if (dutMask == m_ucChipECCMask) return;
  NANDHardwareAPI& api = *m_pNandAPI;
  // The setting is held in each die, so all of them are visited. The last die remains selected
  // afterwards, and the caller has to switch to the one it needs.
  for (u32 d = 0; d < NumDies(*this); ++d) {
    SwitchToDie(d, nullptr);
    CeLow(*this);
    Command(*this, kCmdSetFeatures);
    Address(*this, kFeatureOnChipEcc);
    const u16 zero[4] = {0, 0, 0, 0};
    u16 first[4];
    // Only the first of the four feature bytes carries the setting. Mask 0x5 sends 0x08 to DUTs 0
    // and 2 and 0 to the other two, which switches their ECC off.
    for (int n = 0; n < 4; ++n) first[n] = (dutMask & (1u << n)) != 0 ? u16{0x08} : u16{0};
    DataWriteSet(first);
    for (int k = 0; k < 3; ++k) DataWriteSet(zero);
    m_pFlashProgAPI->WaitShort(1);
    // The value is read back only for the debug output; a device that did not take the setting is
    // not noticed here.
    Command(*this, kCmdGetFeatures);
    Address(*this, kFeatureOnChipEcc);
    m_pFlashProgAPI->WaitShort(1);
    (void)static_cast<u16>(*api.m_pDataReg);
    u16 value[4] = {};
    GetDutsValue(value);
    zr_printf("SetChipECC die%d, dut(0~3) value is 0x%X 0x%X 0x%X 0x%X\n", d, value[0], value[1],
              value[2], value[3]);
    // The feature has four bytes, and the three unused ones are clocked out before the next
    // command.
    for (int k = 0; k < 3; ++k) (void)static_cast<u16>(*api.m_pDataReg);
  }
  m_ucChipECCMask = dutMask;
}

// ---------------------------------------------------------------- blocks programmed first

ALG_RESULT StdNand::PreProgVeriBlocks() {
  const int count = m_bb_mgr_p->GetNumBlocksPreProg();
  if (count <= 0) return ALG_RESULT_OK;
  zr_printf("STDNAND::PreProgVeriBlocks()\n");
  SwitchToDie(0, nullptr);
  const u32 block_bytes = m_PageBytes * m_PagesPerBlock;
  const char* size_text = m_pFlashProgAPI->JobValueText(18);
  // A missing size counts as 0, and each block then takes the branch that fills the buffer with
  // 0xFF.
  const u32 image_size =
      size_text != nullptr ? static_cast<u32>(std::strtoul(size_text, nullptr, 10)) : 0;
  u8* buf = static_cast<u8*>(m_pFlashProgAPI->MemAlloc(block_bytes));
  if (buf == nullptr) RaiseError(ALG_ERR_GENERAL, __LINE__, "No Enough Memory!");
  // A window of one block, pointing at the local buffer, lets the normal block routines be used
  // here unchanged.
  ImagePageInfo w{};
  w.num_blocks = 1;
  w.page_mode = 0;
  w.sb_img_offset = ~0ull;
  ALG_RESULT r = ALG_RESULT_OK;
  // The host takes selection changes once they are committed.
  bool deselected = false;
  try {
    for (int i = 0; i < m_bb_mgr_p->GetNumBlocksPreProg() && r == ALG_RESULT_OK; ++i) {
      u32 phys[4] = {};
      const u32 b = m_bb_mgr_p->GetPreProgBlock(static_cast<u32>(i), phys);
      Post("PreProgVeriBlocks() LogicBlock %d, ImageSize 0x%X", b, image_size);
      u64 first = static_cast<u64>(b) * block_bytes;
      u64 last = first + block_bytes - 1;
      // Where the host supplies a sector table, its bounds replace the ones calculated from the
      // block number.
      if (m_pDevSectors != nullptr && b < GetNumSectors()) {
        first = m_pDevSectors[b].sect_first;
        last = m_pDevSectors[b].sect_last;
      }
      if (last >= image_size) {
        std::memset(buf, 0xFF, block_bytes);
        // Programmed here, so a later window of the job leaves it alone.
        if (m_pFlashProgAPI->BlockFlagGet(BLKFLAG_PROGRAM, static_cast<u32>(b + m_BlkFlagOffset))) {
          m_pFlashProgAPI->BlockFlagSet(BLKFLAG_PROGRAM, static_cast<u32>(b + m_BlkFlagOffset),
                                        false);
          deselected = true;
          if (m_pPreProgBlocks != nullptr) m_pPreProgBlocks[i] = 1;
        }
      } else {
        // Within the image the user's selection counts, and a deselected block is left out. Blocks
        // beyond the image are programmed even if they are not selected.
        if (!m_pFlashProgAPI->BlockFlagGet(BLKFLAG_PROGRAM, static_cast<u32>(b + m_BlkFlagOffset)))
          continue;
        u32 offset = static_cast<u32>(first) * BusBytes(*this);
        if (m_DataWidth % 8 != 0) {
          zr_printf(
              "STDNAND::PreProgVeriBlocks() (m_DataWidth %% 0x08) != 0x00, maybe cause "
              "problem\n");
          offset = static_cast<u32>(first) / 8 * m_DataWidth;
        }
        u8* dst = buf;
        // A short read raises an error; the handler below then commits the flags and frees the
        // buffer.
        if (m_pFlashProgAPI->ImageBufGet(offset, &dst, block_bytes) < block_bytes)
          RaiseError(ALG_ERR_DATA, __LINE__, "ImageBufGet Failed");
        m_pFlashProgAPI->BlockFlagSet(BLKFLAG_PROGRAM, static_cast<u32>(b + m_BlkFlagOffset),
                                      false);
        deselected = true;
        // Remembers by list position that the block was deselected here, for
        // PreProgVeriBlocksFlagRestore at the next power-up.
        if (m_pPreProgBlocks != nullptr) m_pPreProgBlocks[i] = 1;
      }
      w.beg_data_p = buf;
      w.end_data_p = buf + block_bytes - 1;
      if (m_pFlashProgAPI->SysEventPoll() != 0) {
        r = ALG_RESULT_ABORTED;
        break;
      }
      w.img_offset_lo = b * block_bytes;
      w.beg_block = b;
      u32 dieBlock[4] = {}, dieIndex[4] = {};
      // The number 0xFFFFFFFF lies outside the ranges, so the physical blocks from GetPreProgBlock
      // are kept and only assigned to their dies.
      BlockNumTranslate(0xFFFFFFFF, phys, dieBlock, dieIndex);
      SetChipECC(QueryExpOnChipECCState(static_cast<int>(b)));
      for (u32 d = 0; d < NumDies(*this) && r == ALG_RESULT_OK; ++d) {
        if (!CheckDieExist(d, dieIndex) || !SwitchToDie(d, dieIndex)) continue;
        // Each die is verified straight after programming, while it is still selected, and the
        // first failure ends both loops.
        if (ProgramBlock_Std(w, b, dieBlock) != 0)
          r = ALG_RESULT_PROGRAM_FAIL;
        else if (VerifyBlock_Std(w, b, dieBlock) != 0)
          r = ALG_RESULT_VERIFY_FAIL;
      }
    }
  } catch (...) {
    // Flags changed before the error are committed all the same, so that the host's view matches
    // what was set.
    if (deselected) m_pFlashProgAPI->BlockFlagsCommit();
    m_pFlashProgAPI->MemFree(buf);
    throw;
  }
  if (deselected) m_pFlashProgAPI->BlockFlagsCommit();
  m_pFlashProgAPI->MemFree(buf);
  if (r != ALG_RESULT_OK) return r;
  // Program goes on with the image after this, so die 0 is selected and chip enable is low again.
  SwitchToDie(0, nullptr);
  if (ResetDevice() != 0) return ALG_RESULT_PROGRAM_FAIL;
  CeLow(*this);
  return ALG_RESULT_OK;
}

void StdNand::PreProgVeriBlocksFlagRestore() {
  if (m_bb_mgr_p == nullptr || m_pPreProgBlocks == nullptr) return;
  bool selected = false;
  for (int i = 0; i < m_bb_mgr_p->GetNumBlocksPreProg(); ++i) {
    u32 phys[4] = {};
    const u32 b = m_bb_mgr_p->GetPreProgBlock(static_cast<u32>(i), phys);
    // Only blocks this class deselected itself come back; those the user left out carry no mark
    // and stay deselected.
    if (b < m_RangeBlocks && m_pPreProgBlocks[i] == 1) {
      m_pFlashProgAPI->BlockFlagSet(BLKFLAG_PROGRAM, static_cast<u32>(b + m_BlkFlagOffset), true);
      selected = true;
      // Clearing the mark keeps a later power-up from selecting the block again without need.
      m_pPreProgBlocks[i] = 0;
    }
  }
  if (selected) m_pFlashProgAPI->BlockFlagsCommit();
}

// ---------------------------------------------------------------- bad blocks at the first Program

int StdNand::PageProgramDut(int dut, u32 block, u32 dieBlock[4], u32 page, u8* data, u32 words) {
  // Programs one page on a single DUT while the others are switched off. Chip enable is high
  // during the switch, and the pulse afterwards gives the remaining device a fresh falling edge.
  // Returns 0 once the page was sent, 1 on a host stop and 2 if addressing failed.
  bool disabled[4] = {};
  CeHigh(*this);
  DisableAllDutsExcept(dut, disabled);
  CePulse(*this);
  u32 blocks[4];
  SafeBlocks(dieBlock, blocks);
  const u32 polls = m_pDevParms->prog_timeout;
  int r;
  if (BlkAddSet(kCmdProgram, false, block, blocks, page, polls, false) != 0) {
    r = 2;
  } else if (m_pFlashProgAPI->SysEventPoll() != 0) {
    r = 1;
  } else {
    PageProgramGang(data, words);
    Command(*this, kCmdProgramConfirm);
    platform::DelayLoop(10);
    // No report here: the target is usually a bad block, where a timeout is to be expected and
    // must not fail the socket. The result 0 therefore does not say that the page took the data.
    BusyWait(static_cast<int>(polls), PROGRAM, static_cast<int>(block << 12 | page), false);
    r = 0;
  }
  // Reached from all three outcomes above, so the other sockets come back after a stop or a failed
  // address too.
  EnableDutsExcept(dut, disabled);
  CePulse(*this);
  return r;
}

void StdNand::WriteNewBadBlocks() {
  zr_printf("StdNand::WriteNewBadBlocks(): Marking New Bad Blocks:");
  if (ResetDevice() != 0) RaiseError(ALG_ERR_GENERAL, __LINE__, "Unknown error calling ResetDie");
  const u16 active = ::ActiveDUTMaskGet();
  const u32 polls = m_pDevParms->prog_timeout;
  for (int n = 0; n < 4; ++n) {
    if ((active & (1u << n)) == 0 || m_pNewBadBlkList[n] == nullptr) continue;
    for (int k = 0; k < m_pNewBadBlkCount[n]; ++k) {
      const u32 b = m_pNewBadBlkList[n][k];
      if (b >= m_DevBlocks) continue;
      // A block that the scan already found bad on this DUT carries a mark and is not written
      // again.
      if (m_pScanBadBlockCopy != nullptr && (m_pScanBadBlockCopy[b] & (1u << n)) != 0) continue;
      zr_printf("DUT%d-%d, ", n, b);
      u32 dieBlock[4] = {}, dieIndex[4] = {};
      BlockNumTranslate(b, nullptr, dieBlock, dieIndex);
      u32 blocks[4];
      SafeBlocks(dieBlock, blocks);
      for (u32 d = 0; d < NumDies(*this); ++d) {
        if (!CheckDieExist(d, dieIndex) || !SwitchToDie(d, dieIndex)) continue;
        // The mark goes to the first m_NewBadBlkPages pages, but never past the end of the block.
        for (int p = 0; p < m_NewBadBlkPages && static_cast<u32>(p) < m_PagesPerBlock; ++p) {
          bool disabled[4] = {};
          CeHigh(*this);
          DisableAllDutsExcept(n, disabled);
          CeLow(*this);
          if (BlkAddSet(kCmdProgram, false, b, blocks, static_cast<u32>(p), polls, false) == 0) {
            PageProgramGang(m_pBBMarkPageBuf, m_PageWords);
            Command(*this, kCmdProgramConfirm);
            platform::DelayLoop(10);
            // Unlike PageProgramDut this wait does report, so a device that stays busy while being
            // marked is counted as a failure of its socket.
            BusyWait(static_cast<int>(polls), PROGRAM, static_cast<int>(b << 12 | p), true);
          }
          CeHigh(*this);
          EnableDutsExcept(n, disabled);
          CeLow(*this);
        }
      }
    }
  }
  zr_printf("\n");
  if (ResetDevice() != 0) RaiseError(ALG_ERR_GENERAL, __LINE__, "Unknown error calling ResetDie");
}

void StdNand::FillBadBlock() {
  u8* zeros = static_cast<u8*>(m_pFlashProgAPI->MemAlloc(m_PageBytes));
  if (zeros == nullptr) RaiseError(ALG_ERR_GENERAL, __LINE__, "No Enough Memory!");
  std::memset(zeros, 0, m_PageBytes);
  try {
    for (u32 d = 0; d < NumDies(*this); ++d) {
      SwitchToDie(d, nullptr);
      u32 first, last;
      DieRange(*this, d, first, last);
      for (u32 b = first; b <= last; ++b) {
        // The table holds one byte per block with a bit for each DUT, and 0 means that the block
        // is good everywhere.
        if (m_PrimaryBadBlockInfo_p[b] == 0) continue;
        u32 dieBlock[4] = {};
        BlockNumTranslate(b, nullptr, dieBlock, nullptr);
        if (m_bb_mgr_p->EraseBadBlockBeforeFillWithZeros() == 1) {
          BlkAddSet(kCmdErase, false, b, dieBlock, 0, m_read_timeout, true);
          Command(*this, kCmdEraseConfirm);
          // The erase is not polled here; the ready wait at the start of the next BlkAddSet covers
          // the rest of it.
          platform::DelayLoop(100);
        }
        for (int n = 0; n < 4; ++n) {
          // A block is often bad on one DUT and good on another, so each DUT is tested before
          // zeros are written to it.
          if (!IsBlockBad(static_cast<u32>(n), b)) continue;
          for (u32 page = 0; page < 2; ++page) {
            PageProgramDut(n, b, dieBlock, page, zeros, m_PageWords);
            CePulse(*this);
          }
        }
      }
    }
  } catch (...) {
    m_pFlashProgAPI->MemFree(zeros);
    throw;
  }
  m_pFlashProgAPI->MemFree(zeros);
}

void StdNand::MarkBadBlock() {
  // The positions below fit only a main area of 2048 words, so other page sizes are refused before
  // anything is allocated.
  if (m_MainWords != 2048) {
    RaiseError(ALG_ERR_DATA, __LINE__, "MarkBadBlock() can only run with large page device!");
  }
  u8* page_buf = static_cast<u8*>(m_pFlashProgAPI->MemAlloc(m_PageBytes));
  if (page_buf == nullptr) RaiseError(ALG_ERR_GENERAL, __LINE__, "No Enough Memory!");
  std::memset(page_buf, 0xFF, m_PageBytes);
  // These are byte 5 of each 16-byte group in the spare area: 2048 + 5 = 2053, then 16 further
  // each time. A page of 2112 bytes takes all four, and a shorter one only those that fit.
  for (u32 pos : {2053u, 2069u, 2085u, 2101u})
    if (pos < m_PageBytes) page_buf[pos] = 0;
  try {
    for (u32 d = 0; d < NumDies(*this); ++d) {
      SwitchToDie(d, nullptr);
      u32 first, last;
      DieRange(*this, d, first, last);
      for (u32 b = first; b <= last; ++b) {
        if (m_PrimaryBadBlockInfo_p[b] == 0) continue;
        u32 dieBlock[4] = {};
        BlockNumTranslate(b, nullptr, dieBlock, nullptr);
        for (int n = 0; n < 4; ++n) {
          if (!IsBlockBad(static_cast<u32>(n), b)) continue;
          // All pages of the block get the mark, so it is found whichever page a reader looks at.
          for (u32 page = 0; page < m_PagesPerBlock; ++page)
            PageProgramDut(n, b, dieBlock, page, page_buf, m_PageWords);
          CeLow(*this);
        }
      }
    }
  } catch (...) {
    m_pFlashProgAPI->MemFree(page_buf);
    throw;
  }
  m_pFlashProgAPI->MemFree(page_buf);
  ResetDevice();
  CeLow(*this);
}

int StdNand::SetBadBlockMarks() {
  u8* page_buf = static_cast<u8*>(m_pFlashProgAPI->MemAlloc(m_PageBytes));
  if (page_buf == nullptr) RaiseError(ALG_ERR_GENERAL, __LINE__, "No Enough Memory!");
  std::memset(page_buf, 0x01, m_PageBytes);
  // Blocks to be marked on every active DUT besides the scanned ones (none in this build).
  const u32 badblocks[10] = {};
  const u32 num_bad_blocks = 0;
  try {
    // The order matters: the manager first forgets the old devices, then gets each bad block
    // reported, and only after that is asked whether the whole set is acceptable.
    m_bb_mgr_p->NewDevicesNotify();
    BadBlockMemUpdate(m_PrimaryBadBlockInfo_p);
    for (u32 b = 0; b < m_DevBlocks; ++b) {
      if (m_PrimaryBadBlockInfo_p[b] == 0) continue;
      if (m_bb_mgr_p->ReportBadBlock(m_PrimaryBadBlockInfo_p[b], b) != 0)
        RaiseError(ALG_ERR_GENERAL, __LINE__, "Unknown error calling ReportBadBlock");
    }
    for (u32 i = 0; i < num_bad_blocks; ++i)
      if (m_bb_mgr_p->ReportBadBlock(0xF, badblocks[i]) != 0)
        RaiseError(ALG_ERR_GENERAL, __LINE__, "Unknown error calling ReportBadBlock");
    m_bb_mgr_p->PostBadBlockInfo();
    // True means that the scheme refuses the set, and the error is raised before Erase touches the
    // devices.
    if (m_bb_mgr_p->BadBlocksReadNotify())
      RaiseError(ALG_ERR_GENERAL, __LINE__,
                 "unexpected number or position of bad blocks see eventlog");
    Erase();
    CeLow(*this);
    const u16 active = ::ActiveDUTMaskGet();
    for (u32 i = 0; i < num_bad_blocks; ++i) {
      const u32 b = badblocks[i];
      u32 dieBlock[4] = {}, dieIndex[4] = {};
      BlockNumTranslate(b, nullptr, dieBlock, dieIndex);
      for (u32 d = 0; d < NumDies(*this); ++d) {
        if (!CheckDieExist(d, dieIndex) || !SwitchToDie(d, dieIndex)) continue;
        for (int j = 0; j < GetBBMarkPages(static_cast<int>(b)); ++j)
          for (int n = 0; n < 4; ++n)
            if ((active & (1u << n)) != 0)
              PageProgramDut(n, b, dieBlock,
                             static_cast<u32>(GetRealBBMarkPage(static_cast<int>(b), j)),
                             page_buf, m_PageWords);
      }
    }
  } catch (...) {
    // RaiseError may leave the block above by an exception, so the buffer is freed here before it
    // is passed on.
    m_pFlashProgAPI->MemFree(page_buf);
    throw;
  }
  m_pFlashProgAPI->MemFree(page_buf);
  if (ResetDevice() != 0) RaiseError(ALG_ERR_GENERAL, __LINE__, "Unknown error calling ResetDie");
  return 0;
}
