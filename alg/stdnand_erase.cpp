// StdNand: the host's Erase, by device block (full-device style) or by the blocks the bad-block
// manager maps the image to, and the erase of one block on every socket at once.
#include "alg/stdnand.h"
#include "alg/stdnand_ops.h"
#include "alg/stdnand_walk.h"
#include "bbm/BadBlockMgr.h"
#include "host/LM_Phapi.h"
#include "hw/NANDAPI.h"
#include "platform/board.h"

using namespace stdnand_ops;
using namespace stdnand_walk;

ALG_RESULT StdNand::Erase() {
  RequireSetUp();
  SwitchToDie(0, nullptr);
  if ((m_pDevParms->dev_flags & kDevEraseThroughBBM) != 0 || m_bb_mgr_p->NeedBBMStyleErase())
    return EraseUsingBBM();
  return EraseFullDevice();
}

int StdNand::EraseBlock(u32 logical, u32 dieBlock[4], u32* /*phys*/) {
  const u32 polls = m_pDevParms->erase_timeout;
  CePulse(*this);
  u32 blocks[4];
  SafeBlocks(dieBlock, blocks);
  if (BlkAddSet(kCmdErase, false, logical, blocks, 0, m_read_timeout, true) != 0)
    return ALG_RESULT_ERASE_FAIL;
  Command(*this, kCmdEraseConfirm);
  platform::DelayLoop(10);
  Command(*this, kCmdStatus);
  SetStatusCompare(*this);
  u8 bits = 0;
  for (u32 i = 0; i < polls; ++i) {
    bits = static_cast<u8>(*m_pNandAPI->m_pDataReg & 0xF);
    if (bits == 0) break;
    platform::DelayLoop(100);
  }
  if (bits != 0) {
    zr_printf(
        "StdNand::EraseBlock(): Erase fail on logblock = #%d, die blocks num: DUT1=#%d, "
        "DUT2=#%d, DUT3=#%d, DUT4=#%d\n",
        logical, dieBlock[0], dieBlock[1], dieBlock[2], dieBlock[3]);
    if (!MisCompare(ERASE, bits, logical << 12, static_cast<u16>(m_usReadyBitMask | 0x80)))
      return ALG_RESULT_ERASE_FAIL;
  }
  if ((m_pDevParms->timing_flags & kTimingResetAfterErase) == 0 && ResetDie() != 0)
    return ALG_RESULT_ERASE_FAIL;
  return 0;
}

ALG_RESULT StdNand::EraseFullDevice() {
  zr_printf("StdNand::EraseFullDevice()\n");
  const u32 range = m_bb_mgr_p->NumBlocksProgGet();
  CeHigh(*this);
  ALG_RESULT r = ALG_RESULT_OK;
  for (u32 d = 0; d < NumDies(*this) && r == ALG_RESULT_OK; ++d) {
    SwitchToDie(d, nullptr);
    u32 first, last;
    DieRange(*this, d, first, last);
    for (u32 b = first; b <= last && r == ALG_RESULT_OK; ++b) {
      if (b < range &&
          !m_pFlashProgAPI->BlockFlagGet(BLKFLAG_ERASE, static_cast<u32>(b + m_BlkFlagOffset)))
        continue;
      if (m_pFlashProgAPI->SysEventPoll() != 0) {
        r = ALG_RESULT_ABORTED;
        break;
      }
      bool parked[4] = {};
      bool any_parked = false;
      if (m_BBHandlingType != 0) {
        for (u32 n = 0; n < 4; ++n) {
          const int socket = static_cast<int>(4 - n);
          if (!IsBlockBad(n, b) || m_pFlashProgAPI->SocketStateGet(socket) != kSktStateActive)
            continue;
          m_pFlashProgAPI->SocketStateSet(kSktStateDisabled, socket);
          parked[n] = true;
          any_parked = true;
        }
      }
      u32 dieBlock[4] = {};
      BlockNumTranslate(b, nullptr, dieBlock, nullptr);
      u32 phys[4] = {b, b, b, b};
      // Sockets parked for a bad block still belong to the job: their stop does not end it.
      if (EraseBlock(b, dieBlock, phys) != 0 && !any_parked) r = ALG_RESULT_ERASE_FAIL;
      for (u32 n = 0; n < 4; ++n)
        if (parked[n]) m_pFlashProgAPI->SocketStateSet(kSktStateActive, static_cast<int>(4 - n));
    }
  }
  if ((m_pDevParms->timing_flags & kTimingResetAfterErase) != 0 && ResetDevice() != 0)
    r = ALG_RESULT_ERASE_FAIL;
  SwitchToDie(0, nullptr);
  return r;
}

ALG_RESULT StdNand::EraseUsingBBM() {
  zr_printf("StdNand::EraseUsingBBM()\n");
  const u32 count = m_bb_mgr_p->NumBlocksProgGet();
  CeLow(*this);
  // DUTs without a block for a logical block take no part in its erase.
  u8 mask = 0;
  BlockSteps steps;
  steps.prepare = [&](u32, WalkBlock& wb) {
    mask = Narrow(0xFF, BlockDuts(wb.dieBlock));
    if (mask == 0) return false;
    if (mask != 0xFF) SetDutsState(mask);
    return true;
  };
  steps.die = [&](u32 i, WalkBlock& wb) { return EraseBlock(i, wb.dieBlock, wb.phys); };
  steps.done = [&](u32, WalkBlock&) {
    if (mask != 0xFF) SetDutsState(0xFF);
  };
  const WalkOrder order{true, BLKFLAG_ERASE, false};
  ALG_RESULT r = WalkBlocks(*this, 0, count, order, ALG_RESULT_ERASE_FAIL, steps);
  if ((m_pDevParms->timing_flags & kTimingResetAfterErase) != 0 && ResetDevice() != 0)
    r = ALG_RESULT_ERASE_FAIL;
  SwitchToDie(0, nullptr);
  return r;
}
