// Slots of StdNand whose operations live in sources of their own. Each definition here goes
// when its operation lands. Until then the slots inherited from FlashAlg64 answer as its
// defaults do (error 33 from include\FlashAlg64), Initialize runs the HVAlgorithm part's, and
// StdNand's own slots report error 33 from ..\stdnand.
#include "alg/stdnand.h"
#include "bbm/BadBlockMgr.h"
#include "host/LM_Phapi.h"
#include "hw/NANDAPI.h"
#include "platform/board.h"

namespace {

const char kFile[] = "..\\stdnand";

void NotBuilt(int line) {
  ExcErrorMsg(ALG_ERR_NOT_SUPPORTED, static_cast<u16>(line), kFile, nullptr);
}

}  // namespace

ALG_RESULT StdNand::BlankCheck() { return FlashAlg64::BlankCheck(); }
ALG_RESULT StdNand::Erase() { return FlashAlg64::Erase(); }
ALG_RESULT StdNand::Protect() { return FlashAlg64::Protect(); }
ALG_RESULT StdNand::Program(ImagePageInfo& ipi) { return FlashAlg64::Program(ipi); }
ALG_RESULT StdNand::Verify(ImagePageInfo& ipi) { return FlashAlg64::Verify(ipi); }
ALG_RESULT StdNand::VerifySecProt() { return FlashAlg64::VerifySecProt(); }
ALG_RESULT StdNand::Read(ImagePageInfo& ipi) { return FlashAlg64::Read(ipi); }
ALG_RESULT StdNand::ReadSecProt() { return FlashAlg64::ReadSecProt(); }

ALG_RESULT StdNand::ProgStatusCheck() { NotBuilt(__LINE__); return ALG_RESULT_NOT_SUPPORTED; }
ALG_RESULT StdNand::GetProgResult(u32, u32*, u32) {
  NotBuilt(__LINE__);
  return ALG_RESULT_NOT_SUPPORTED;
}
int StdNand::EraseBlock(u32, u32*, u32*) { NotBuilt(__LINE__); return ALG_RESULT_NOT_SUPPORTED; }
int StdNand::ProgramBlock_Std(ImagePageInfo&, u32, u32*) {
  NotBuilt(__LINE__);
  return ALG_RESULT_NOT_SUPPORTED;
}
int StdNand::ProgramBlock_SM(ImagePageInfo&, u32, u32*) {
  NotBuilt(__LINE__);
  return ALG_RESULT_NOT_SUPPORTED;
}
int StdNand::VerifyBlock_Std(ImagePageInfo&, u32, u32*) {
  NotBuilt(__LINE__);
  return ALG_RESULT_NOT_SUPPORTED;
}
int StdNand::VerifyBlock_SM(ImagePageInfo&, u32, u32*) {
  NotBuilt(__LINE__);
  return ALG_RESULT_NOT_SUPPORTED;
}
ALG_RESULT StdNand::PreProgVeriBlocks() { NotBuilt(__LINE__); return ALG_RESULT_NOT_SUPPORTED; }
ALG_RESULT StdNand::BlankCheckOTP() { NotBuilt(__LINE__); return ALG_RESULT_NOT_SUPPORTED; }
ALG_RESULT StdNand::ProgramOTP(ImagePageInfo&) {
  NotBuilt(__LINE__);
  return ALG_RESULT_NOT_SUPPORTED;
}
ALG_RESULT StdNand::VerifyOTP(ImagePageInfo&) {
  NotBuilt(__LINE__);
  return ALG_RESULT_NOT_SUPPORTED;
}
ALG_RESULT StdNand::ReadOTP(ImagePageInfo&) { NotBuilt(__LINE__); return ALG_RESULT_NOT_SUPPORTED; }

// ---------------------------------------------------------------- shared with the program paths
// Working definitions that the power-up scan needs before the program paths' source lands: the
// translation into dies, the on-chip ECC switch, the single-socket page program and the
// pre-program flags. They go with the rest when that source brings its own.

bool StdNand::BlockNumTranslate(u32 logical, u32* phys, u32 dieBlock[4], u32* dieIndex) {
  const bool inRange =
      logical < m_bb_mgr_p->NumBlocksProgGet() || logical < m_bb_mgr_p->NumBlocksReadGet();
  u32 blocks[4];
  for (int i = 0; i < 4; ++i) {
    blocks[i] = (phys != nullptr && !inRange) ? phys[i] : logical;
    dieBlock[i] = blocks[i];
    if (dieIndex != nullptr) dieIndex[i] = 0;
  }
  if (phys != nullptr && inRange) m_bb_mgr_p->BlockNumTranslate(logical, blocks);
  const u32 dies = DieNumGet();
  const bool subtract = (m_pDevParms->dev_flags & 0x1000) != 0;
  for (int i = 0; i < 4; ++i) {
    if (phys != nullptr) phys[i] = blocks[i];
    dieBlock[i] = blocks[i];
    for (u32 d = 0; d < dies; ++d) {
      const NandDieInfo& die = m_pDieInfo[d];
      if (blocks[i] >= die.die_first_blk && blocks[i] <= die.die_last_blk) {
        if (dieIndex != nullptr) dieIndex[i] = d;
        dieBlock[i] = subtract ? blocks[i] - die.die_first_blk : blocks[i];
        break;
      }
    }
  }
  return true;
}

u8 StdNand::QueryExpOnChipECCState(int logical) {
  int mask = m_bb_mgr_p->QueryExpOnChipECCState(logical);
  if (m_bHardwareECC) mask |= 0xF;
  return static_cast<u8>(mask);
}

void StdNand::SetChipECC(u8 dutMask) {
  if (dutMask == m_ucChipECCMask) return;
  const u32 dies = DieNumGet();
  for (u32 die = 0; die < dies; ++die) {
    SwitchToDie(die, nullptr);
    CESet(PIN_LEVEL_LOW);
    CmdCycle(0xEF);
    AddrCycleCommon(0x90);
    u16 first[4];
    for (int n = 0; n < 4; ++n) first[n] = ((dutMask >> n) & 1) ? 0x08 : 0x00;
    const u16 zero[4] = {0, 0, 0, 0};
    DataWriteSet(first);
    for (int k = 0; k < 3; ++k) DataWriteSet(zero);
    m_pFlashProgAPI->WaitShort(1);
    CmdCycle(0xEE);
    AddrCycleCommon(0x90);
    m_pFlashProgAPI->WaitShort(1);
    (void)static_cast<u16>(*m_pNandAPI->m_pDataReg);
    u16 v[4];
    GetDutsValue(v);
    zr_printf("SetChipECC die%d, dut(0~3) value is 0x%X 0x%X 0x%X 0x%X\n", static_cast<int>(die),
              v[0], v[1], v[2], v[3]);
    for (int k = 0; k < 3; ++k) (void)static_cast<u16>(*m_pNandAPI->m_pDataReg);
  }
  m_ucChipECCMask = dutMask;
}

void StdNand::PageProgramGang(u8* data, u32 words) {
  if (m_DataWidth == 16) {
    m_pNandAPI->DataWriteBuff16(reinterpret_cast<u16*>(data), words);
  } else if (m_pDevParms->cmd_flags & 0x10) {
    const u32 irq = platform::IntDisable();
    m_pNandAPI->DataWriteBuff8(data, words);
    platform::IntRestore(irq);
  } else {
    m_pNandAPI->DataWriteBuff8(data, words);
  }
}

int StdNand::PageProgramDut(int dut, u32 block, u32 dieBlock[4], u32 page, u8* data, u32 words) {
  bool disabled[4];
  CESet(PIN_LEVEL_HIGH);
  DisableAllDutsExcept(dut, disabled);
  CEPulse();
  int result;
  if (BlkAddSet(0x80, false, block, dieBlock, page, m_pDevParms->prog_timeout, false) != 0) {
    result = 2;
  } else if (m_pFlashProgAPI->SysEventPoll() != 0) {
    result = 1;
  } else {
    PageProgramGang(data, words);
    CmdCycle(0x10);
    platform::DelayLoop(10);
    BusyWait(static_cast<int>(m_pDevParms->prog_timeout), PROGRAM,
             static_cast<int>(DeviceAddrCompute(block, page)), false);
    result = 0;
  }
  EnableDutsExcept(dut, disabled);
  CEPulse();
  return result;
}

void StdNand::PreProgVeriBlocksFlagRestore() {
  if (m_pPreProgBlocks == nullptr) return;
  const int n = m_bb_mgr_p->GetNumBlocksPreProg();
  for (int i = 0; i < n; ++i) {
    u32 phys[4] = {0, 0, 0, 0};
    const u32 b = m_bb_mgr_p->GetPreProgBlock(static_cast<u32>(i), phys);
    if (b < m_RangeBlocks && m_pPreProgBlocks[i] == 1) {
      m_pFlashProgAPI->BlockFlagSet(BLKFLAG_PROGRAM, static_cast<u32>(b + m_BlkFlagOffset), true);
      m_pPreProgBlocks[i] = 0;
    }
  }
}
