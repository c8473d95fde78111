#include "alg/StdNand_MT29FOTP.h"

#include "alg/stdnand_ops.h"
#include "alg/stdnand_otp.h"
#include "host/LM_Phapi.h"
#include "hw/NANDAPI.h"
#include "platform/board.h"

using namespace stdnand_ops;
using namespace stdnand_otp;

namespace {

const char kOtpFile[] = "..\\StdNand_MT29FOTP";

constexpr u8 kCmdOtpRead = 0xAF;
constexpr u8 kCmdOtpProgram = 0xA0;
constexpr u8 kCmdOtpProtect = 0xA5;
constexpr u8 kFeatureOtp = 0x90;
constexpr u16 kStatusPass = 0xE0;         // not write-protected, ready, array ready, no failure
constexpr u16 kStatusPassMask = 0xFF1C;   // bits 7, 6, 5, 1, 0 compared
constexpr u16 kProtectPass = 0x60;
constexpr u16 kProtectPassMask = 0xFF9C;  // write-protect bit not compared

void FeatureOtp(StdNand_MT29FOTP& n, u8 p1) {
  Command(n, kCmdSetFeatures);
  Address(n, kFeatureOtp);
  const u8 bytes[4] = {p1, 0, 0, 0};
  for (u8 b : bytes) *n.m_pNandAPI->m_pDataReg = b;
  // the device is busy for tFEAT after the last parameter byte
  n.m_pFlashProgAPI->WaitShort(1);
}

// The walk's frame: mode entry and exit around fn with "MT29FCMD" nonzero, on die 0.
template <typename Fn>
ALG_RESULT InOtpFrame(StdNand_MT29FOTP& n, Fn fn) {
  u32 cmd = 0;
  n.m_pFlashProgAPI->SFValueGet("MT29FCMD", &cmd);
  n.SwitchToDie(0, nullptr);
  CeLow(n);
  if (cmd != 0) n.EnterOTPMode();
  ALG_RESULT r;
  try {
    r = fn(cmd != 0);
  } catch (...) {
    if (cmd != 0) n.ExitOTPMode();
    throw;
  }
  if (cmd != 0) n.ExitOTPMode();
  return r;
}

void SectorBlocks(const NAND_OTP_Sector& s, u32 blocks[4]) {
  for (int d = 0; d < 4; ++d) blocks[d] = s.otp_block;
}

}  // namespace

// ---------------------------------------------------------------- construction

static_assert(sizeof(StdNand_MT29FOTP) == sizeof(StdNand));

template <typename... Args>
StdNand_MT29FOTP* StdNand_MT29FOTP::Place(Args&&... args) {
  void* block = LM_Phapi::AlignedBufGet(sizeof(StdNand));
  if (block == nullptr) return nullptr;
  try {
    return ::new (block) StdNand_MT29FOTP(static_cast<Args&&>(args)...);
  } catch (...) {
    LM_Phapi::AlignedBufFree(block);
    throw;
  }
}

StdNand_MT29FOTP* StdNand_MT29FOTP::CreateObj(DEVPARMS* parms, DEVPINS* pins,
                                              DEVSECTORS* sectors, StdNandParamsPins* params,
                                              NAND_OTP_Info* otp, u32 die_avail_start,
                                              u32 die_data_start, u32 die_avail_end,
                                              u32 die_data_end, u32 whole_avail_size,
                                              bool use8BitBBMarking) {
  return Place(parms, pins, sectors, params, otp, die_avail_start, die_data_start, die_avail_end,
               die_data_end, whole_avail_size, use8BitBBMarking);
}

StdNand_MT29FOTP* StdNand_MT29FOTP::CreateObj(DEVPARMS* parms, DEVPINS* pins,
                                              DEVSECTORS* sectors, StdNandParamsPins* params,
                                              NAND_OTP_Info* otp, NandDieInfo* dies,
                                              u32 die_avail_start, u32 die_data_start,
                                              u32 die_avail_end, u32 die_data_end,
                                              u32 whole_avail_size, bool use8BitBBMarking) {
  return Place(parms, pins, sectors, params, otp, dies, die_avail_start, die_data_start,
               die_avail_end, die_data_end, whole_avail_size, use8BitBBMarking);
}

StdNand_MT29FOTP* StdNand_MT29FOTP::CreateObj(DEVPARMS* parms, DEVPINS* pins,
                                              DEVSECTORGROUPS* groups, StdNandParamsPins* params,
                                              NAND_OTP_Info* otp, NandDieInfo* dies,
                                              DEVPARMS_64* parms64, ALGO_TYPE_E type,
                                              u64 die_avail_start, u64 die_data_start,
                                              u64 die_avail_end, u64 die_data_end,
                                              u64 whole_avail_size, bool use8BitBBMarking) {
  return Place(parms, pins, groups, params, otp, dies, parms64, type, die_avail_start,
               die_data_start, die_avail_end, die_data_end, whole_avail_size, use8BitBBMarking);
}

StdNand_MT29FOTP::StdNand_MT29FOTP(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors,
                                   StdNandParamsPins* params, NAND_OTP_Info* otp,
                                   u32 die_avail_start, u32 die_data_start, u32 die_avail_end,
                                   u32 die_data_end, u32 whole_avail_size, bool use8BitBBMarking)
    : StdNand(parms, pins, sectors, params, otp, die_avail_start, die_data_start, die_avail_end,
              die_data_end, whole_avail_size, use8BitBBMarking) {}

StdNand_MT29FOTP::StdNand_MT29FOTP(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sectors,
                                   StdNandParamsPins* params, NAND_OTP_Info* otp,
                                   NandDieInfo* dies, u32 die_avail_start, u32 die_data_start,
                                   u32 die_avail_end, u32 die_data_end, u32 whole_avail_size,
                                   bool use8BitBBMarking)
    : StdNand(parms, pins, sectors, params, otp, dies, die_avail_start, die_data_start,
              die_avail_end, die_data_end, whole_avail_size, use8BitBBMarking) {}

StdNand_MT29FOTP::StdNand_MT29FOTP(DEVPARMS* parms, DEVPINS* pins, DEVSECTORGROUPS* groups,
                                   StdNandParamsPins* params, NAND_OTP_Info* otp,
                                   NandDieInfo* dies, DEVPARMS_64* parms64, ALGO_TYPE_E type,
                                   u64 die_avail_start, u64 die_data_start, u64 die_avail_end,
                                   u64 die_data_end, u64 whole_avail_size, bool use8BitBBMarking)
    : StdNand(parms, pins, groups, params, otp, dies, parms64, type, die_avail_start,
              die_data_start, die_avail_end, die_data_end, whole_avail_size, use8BitBBMarking) {}

StdNand_MT29FOTP::~StdNand_MT29FOTP() = default;

// ---------------------------------------------------------------- bus primitives

void StdNand_MT29FOTP::EnterOTPMode() { FeatureOtp(*this, 0x01); }

void StdNand_MT29FOTP::ExitOTPMode() { FeatureOtp(*this, 0x00); }

void StdNand_MT29FOTP::CmdAddrLatch(u8 command, const u32 block[4], u16 page, u16 column,
                                    bool rowOnly) {
  // An address style without a cycle count puts nothing on the bus.
  if (m_AleStyle > 7) return;
  u16 bytes[kMaxAddrCycles][4];
  const int n = AddrBytesBuild(block, page, column, rowOnly, bytes);
  Command(*this, command);
  if ((m_pDevParms->cmd_flags & 0x10000) != 0) CePulse(*this);
  for (int i = 0; i < n; ++i) m_pNandAPI->AddrWriteSet(bytes[i]);
}

u8 StdNand_MT29FOTP::StatusCheck(bool protect) {
  Command(*this, kCmdStatus);
  *m_pCompDataReg = protect ? kProtectPass : kStatusPass;
  *m_pCompMaskReg = protect ? kProtectPassMask : kStatusPassMask;
  u8 bits = 0;
  const u32 polls = m_pDevParms->prog_timeout;
  for (u32 i = 0; i < polls; ++i) {
    bits = static_cast<u8>(*m_pNandAPI->m_pDataReg & 0xF);
    if (bits == 0) return 0;
    platform::DelayLoop(10);
  }
  if (polls > 0 && !protect) Post2EvtLog("MT29OTP pages are protected.");
  return bits;
}

ALG_RESULT StdNand_MT29FOTP::ProgStatusCheck() {
  const u8 m = StatusCheck(false);
  if (m == 0 || MisCompare(PROGRAM, m, 0, kStatusPass)) return ALG_RESULT_OK;
  return ALG_RESULT_PROGRAM_FAIL;
}

// ---------------------------------------------------------------- OTP operations

namespace {

// Page access of a read, verify or blank check of one sector.
void ReadAccess(StdNand_MT29FOTP& n, bool mode, const NAND_OTP_Sector& s) {
  u32 blocks[4];
  SectorBlocks(s, blocks);
  n.CmdAddrLatch(mode ? kCmdRead : kCmdOtpRead, blocks, static_cast<u16>(s.otp_page),
                 static_cast<u16>(s.otp_col), false);
  Command(n, kCmdReadConfirm);
  platform::DelayLoop(n.m_read_timeout * 10 + 200);
}

u32 FailAddress(StdNand& n, const NAND_OTP_Sector& s) {
  return n.DeviceAddrCompute(s.otp_block, s.otp_page) + s.otp_col;
}

}  // namespace

ALG_RESULT StdNand_MT29FOTP::ReadOTP(ImagePageInfo& ipi) { return ReadOTP(ipi, false); }

ALG_RESULT StdNand_MT29FOTP::ReadOTP(ImagePageInfo& ipi, bool all) {
  return InOtpFrame(*this, [&](bool mode) {
    const NAND_OTP_Info& otp = *m_pOTPInfo;
    for (u32 i = 0; i < otp.num_otp_sectors; ++i) {
      const NAND_OTP_Sector& s = otp.otp_sectors_p[i];
      if (!InWindow(ipi, s.otp_sector_idx)) continue;
      if (!all && !m_pFlashProgAPI->BlockFlagGet(BLKFLAG_PROGRAM, s.otp_sector_idx)) continue;
      zr_printf("StdNand_MT29FOTP::ReadOTP() sector #%d\n", s.otp_sector_idx);
      const u32 words = SectorWords(*this, s.otp_sector_idx);
      u8* data = SectorData(*this, ipi, s.otp_sector_idx, words, kOtpFile);
      m_pFlashProgAPI->SocketAccessModeSet(kSktAccessGang);
      ReadAccess(*this, mode, s);
      m_pFlashProgAPI->SocketAccessModeSet(kSktAccessSingle);
      ReadWords(*this, data, words);
      m_pFlashProgAPI->SocketAccessModeSet(kSktAccessGang);
    }
    return ALG_RESULT_OK;
  });
}

ALG_RESULT StdNand_MT29FOTP::VerifyOTP(ImagePageInfo& ipi) {
  return InOtpFrame(*this, [&](bool mode) {
    const NAND_OTP_Info& otp = *m_pOTPInfo;
    for (u32 i = 0; i < otp.num_otp_sectors; ++i) {
      const NAND_OTP_Sector& s = otp.otp_sectors_p[i];
      if (!InWindow(ipi, s.otp_sector_idx) ||
          !m_pFlashProgAPI->BlockFlagGet(BLKFLAG_PROGRAM, s.otp_sector_idx))
        continue;
      zr_printf("StdNand_MT29FOTP::VerifyOTP() sector #%d\n", s.otp_sector_idx);
      const u32 words = SectorWords(*this, s.otp_sector_idx);
      const u8* data = SectorData(*this, ipi, s.otp_sector_idx, words, kOtpFile);
      ReadAccess(*this, mode, s);
      if (!CompareWords(*this, VERIFY, data, words, FailAddress(*this, s)))
        return ALG_RESULT_VERIFY_FAIL;
    }
    return ALG_RESULT_OK;
  });
}

ALG_RESULT StdNand_MT29FOTP::BlankCheckOTP() {
  return InOtpFrame(*this, [&](bool mode) {
    zr_printf("StdNand_MT29FOTP::BlankCheckOTP()\n");
    const NAND_OTP_Info& otp = *m_pOTPInfo;
    for (u32 i = 0; i < otp.num_otp_sectors; ++i) {
      const NAND_OTP_Sector& s = otp.otp_sectors_p[i];
      if (!m_pFlashProgAPI->BlockFlagGet(BLKFLAG_PROGRAM, s.otp_sector_idx) &&
          !m_bForceOTPBlankCheck)
        continue;
      const u32 words = SectorWords(*this, s.otp_sector_idx);
      ReadAccess(*this, mode, s);
      if (!CompareWords(*this, BLANKCHECK, nullptr, words, FailAddress(*this, s)))
        return ALG_RESULT_BLANKCHECK_FAIL;
    }
    zr_printf("StdNand_MT29FOTP::BlankCheck()  BlankCheck OTP pages finished\n");
    return ALG_RESULT_OK;
  });
}

ALG_RESULT StdNand_MT29FOTP::ProgramOTP(ImagePageInfo& ipi) {
  return InOtpFrame(*this, [&](bool mode) {
    const NAND_OTP_Info& otp = *m_pOTPInfo;
    for (u32 i = 0; i < otp.num_otp_sectors; ++i) {
      const NAND_OTP_Sector& s = otp.otp_sectors_p[i];
      if (!InWindow(ipi, s.otp_sector_idx) ||
          !m_pFlashProgAPI->BlockFlagGet(BLKFLAG_PROGRAM, s.otp_sector_idx))
        continue;
      zr_printf("StdNand_MT29FOTP::ProgramOTP() sector #%d\n", s.otp_sector_idx);
      const u32 words = SectorWords(*this, s.otp_sector_idx);
      const u8* data = SectorData(*this, ipi, s.otp_sector_idx, words, kOtpFile);
      u32 blocks[4];
      SectorBlocks(s, blocks);
      CmdAddrLatch(mode ? kCmdProgram : kCmdOtpProgram, blocks, static_cast<u16>(s.otp_page),
                   static_cast<u16>(s.otp_col), false);
      WriteWords(*this, data, words);
      Command(*this, kCmdProgramConfirm);
      platform::DelayLoop(10);
      const u8 m = StatusCheck(false);
      if (m != 0 && !MisCompare(PROGRAM, m, 0, kStatusPass)) return ALG_RESULT_PROGRAM_FAIL;
    }
    return ALG_RESULT_OK;
  });
}

ALG_RESULT StdNand_MT29FOTP::Protect() {
  zr_printf("StdNand_MT29FOTP::Protect()\n");
  RequireSetUp();
  return InOtpFrame(*this, [&](bool mode) {
    const NAND_OTP_Info* otp = m_pOTPInfo;
    bool selected = false;
    for (u32 i = 0; otp != nullptr && i < otp->num_otp_sectors && !selected; ++i)
      selected = m_pFlashProgAPI->BlockFlagGet(BLKFLAG_PROTECT, otp->otp_sectors_p[i].otp_sector_idx);
    if (!selected) return ALG_RESULT_OK;
    const u32 blocks[4] = {0, 0, 0, 0};
    CmdAddrLatch(mode ? kCmdProgram : kCmdOtpProtect, blocks, 1, 0, false);
    if (mode) *m_pNandAPI->m_pDataReg = 0x00;
    Command(*this, kCmdProgramConfirm);
    platform::DelayLoop(10);
    zr_printf("StdNand_MT29FOTP::Protect() Done\n");
    const u8 m = StatusCheck(true);
    if (m != 0 && !MisCompare(PROTECT, m, 0, kProtectPass)) return ALG_RESULT_PROTECT_FAIL;
    return ALG_RESULT_OK;
  });
}
