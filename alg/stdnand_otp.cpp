// StdNand: the device's OTP pages (read, verify, program and blank check through the OTP command
// prefix) and the host's protection entry points.
#include "alg/stdnand_otp.h"

#include <cstdlib>

#include "alg/stdnand.h"
#include "alg/stdnand_ops.h"
#include "host/LM_Phapi.h"
#include "hw/NANDAPI.h"
#include "platform/board.h"

using namespace stdnand_ops;

namespace stdnand_otp {

bool SectorRange(StdNand& n, u32 index, u64& first, u64& last) {
  if (n.m_pDevSectors != nullptr) {
    if (index >= n.GetNumSectors()) return false;
    first = n.m_pDevSectors[index].sect_first;
    last = n.m_pDevSectors[index].sect_last;
    return last >= first;
  }
  const DEVSECTORGROUPS* g = n.GetDevSectorGroups();
  if (g == nullptr) return false;
  u64 base = 0;
  for (; g->grp_sect_size != 0 && g->grp_sect_count != 0; ++g) {
    if (index < base + g->grp_sect_count) {
      first = g->grp_first + (index - base) * static_cast<u64>(g->grp_sect_size);
      last = first + g->grp_sect_size - 1;
      return true;
    }
    base += g->grp_sect_count;
  }
  return false;
}

bool InWindow(const ImagePageInfo& w, u32 index) {
  return w.beg_block <= index && static_cast<u64>(index) < static_cast<u64>(w.beg_block) + w.num_blocks;
}

u8* SectorData(StdNand& n, const ImagePageInfo& w, u32 index, u32 words, const char* file) {
  u64 first = 0, last = 0, window_first = 0, window_last = 0;
  if (!SectorRange(n, index, first, last) || !SectorRange(n, w.beg_block, window_first, window_last) ||
      first < window_first || w.beg_data_p == nullptr) {
    n.RaiseError(ALG_ERR_DATA, __LINE__, "OTP sector outside the window", file);
  }
  const u64 bytes = static_cast<u64>(words) * BusBytes(n);
  const u64 at = (first - window_first) * BusBytes(n);
  if (w.end_data_p < w.beg_data_p ||
      at + bytes > static_cast<u64>(w.end_data_p - w.beg_data_p) + 1) {
    n.RaiseError(ALG_ERR_DATA, __LINE__, "OTP sector outside the window", file);
  }
  return w.beg_data_p + at;
}

u32 SectorWords(StdNand& n, u32 index) {
  u64 first = 0, last = 0;
  if (!SectorRange(n, index, first, last)) return 0;
  return static_cast<u32>(last - first + 1);
}

void WriteWords(StdNand& n, const u8* data, u32 words) {
  NANDHardwareAPI& api = *n.m_pNandAPI;
  if (BusBytes(n) == 2) {
    // The engine sends 16-bit words from memory; the image holds them in device byte order.
    for (u32 j = 0; j < words; ++j) {
      const u16 v = BusWord(n, data, j);
      api.DataWriteBuff16(&v, 1);
    }
  } else {
    api.DataWriteBuff8(data, words);
  }
}

void ReadWords(StdNand& n, u8* out, u32 words) {
  const bool wide = BusBytes(n) == 2;
  for (u32 j = 0; j < words; ++j) {
    const u16 v = *n.m_pNandAPI->m_pSktDataReg;
    if (wide) {
      out[2 * j] = static_cast<u8>(v >> 8);
      out[2 * j + 1] = static_cast<u8>(v);
    } else {
      out[j] = static_cast<u8>(v);
    }
  }
}

bool CompareWords(StdNand& n, AlgorithmTypes::DEV_OP_E op, const u8* expected, u32 words,
                  u32 address) {
  NANDHardwareAPI& api = *n.m_pNandAPI;
  *n.m_pCompMaskReg = n.m_usDataMask;
  for (u32 j = 0; j < words; ++j) {
    const u16 want = expected != nullptr ? BusWord(n, expected, j) : u16{0xFFFF};
    *n.m_pCompDataReg = want;
    const u8 mask = static_cast<u8>(*api.m_pDataReg & 0xF);
    if (mask != 0 && !n.MisCompare(op, mask, address + j, want)) return false;
  }
  return true;
}

}  // namespace stdnand_otp

using namespace stdnand_otp;

namespace {

enum class OtpOp { kRead, kVerify, kProgram, kBlank };

// One walk over the OTP sectors with the command prefix of the device definition.
ALG_RESULT OtpWalk(StdNand& n, OtpOp op, ImagePageInfo* w) {
  const NAND_OTP_Info& otp = *n.m_pOTPInfo;
  FlashProgAPI& host = *n.m_pFlashProgAPI;
  const ALG_RESULT fail = op == OtpOp::kProgram ? ALG_RESULT_PROGRAM_FAIL : ALG_RESULT_READ_FAIL;
  const u32 cmd_flags = n.m_pDevParms->cmd_flags;
  for (u32 i = 0; i < otp.num_otp_sectors; ++i) {
    const NAND_OTP_Sector& s = otp.otp_sectors_p[i];
    if (op == OtpOp::kBlank) {
      if (!host.BlockFlagGet(BLKFLAG_PROGRAM, s.otp_sector_idx) && !n.m_bForceOTPBlankCheck)
        continue;
    } else if (!InWindow(*w, s.otp_sector_idx) ||
               !host.BlockFlagGet(BLKFLAG_PROGRAM, s.otp_sector_idx)) {
      continue;
    }
    zr_printf("StdNand::OTP sector #%d\n", s.otp_sector_idx);
    const u32 words = SectorWords(n, s.otp_sector_idx);
    u8* data = op == OtpOp::kBlank ? nullptr : SectorData(n, *w, s.otp_sector_idx, words, kFile);
    const u32 address = n.DeviceAddrCompute(s.otp_block, s.otp_page) + s.otp_col;
    const u32 blocks[4] = {s.otp_block, s.otp_block, s.otp_block, s.otp_block};
    for (u32 d = 0; d < NumDies(n); ++d) {
      if (!n.CheckDieExist(d, nullptr) || !n.SwitchToDie(d, nullptr)) continue;
      if (op == OtpOp::kRead) host.SocketAccessModeSet(kSktAccessGang);
      CeLow(n);
      if (n.ResetDie() != 0) return fail;
      if (op == OtpOp::kRead && i == 0) host.WaitLong(50000);
      CeLow(n);
      for (u32 k = 0; k < otp.otp_cmd_count && k < sizeof otp.otp_cmds; ++k)
        Command(n, otp.otp_cmds[k]);
      Command(n, op == OtpOp::kProgram ? kCmdProgram : kCmdRead);
      if ((cmd_flags & 0x10000) != 0) CePulse(n);
      n.AddrCyclesSend(blocks, s.otp_page, s.otp_col, false);
      if (op == OtpOp::kProgram) {
        WriteWords(n, data, words);
        if ((otp.otp_flags & 0x2) != 0) Command(n, otp.otp_prog_confirm);
      } else if ((otp.otp_flags & 0x1) != 0) {
        Command(n, otp.otp_read_confirm);
      }
      CeLow(n);
      host.WaitShort(5);
      switch (op) {
        case OtpOp::kRead:
          host.SocketAccessModeSet(kSktAccessSingle);
          ReadWords(n, data, words);
          break;
        case OtpOp::kVerify:
          if (!CompareWords(n, AlgorithmTypes::VERIFY, data, words, address))
            return ALG_RESULT_VERIFY_FAIL;
          break;
        case OtpOp::kBlank:
          if (!CompareWords(n, AlgorithmTypes::BLANKCHECK, nullptr, words, address))
            return ALG_RESULT_BLANKCHECK_FAIL;
          break;
        case OtpOp::kProgram:
          break;  // completes during the host wait and the next reset
      }
    }
  }
  return ALG_RESULT_OK;
}

}  // namespace

ALG_RESULT StdNand::ReadOTP(ImagePageInfo& ipi) { return OtpWalk(*this, OtpOp::kRead, &ipi); }
ALG_RESULT StdNand::VerifyOTP(ImagePageInfo& ipi) { return OtpWalk(*this, OtpOp::kVerify, &ipi); }
ALG_RESULT StdNand::ProgramOTP(ImagePageInfo& ipi) {
  return OtpWalk(*this, OtpOp::kProgram, &ipi);
}

ALG_RESULT StdNand::BlankCheckOTP() {
  zr_printf("StdNand::BlankCheckOTP()\n");
  const ALG_RESULT r = OtpWalk(*this, OtpOp::kBlank, nullptr);
  if (r == ALG_RESULT_OK) zr_printf("StdNand::BlankCheck()  BlankCheck OTP pages finished\n");
  return r;
}

ALG_RESULT StdNand::Protect() {
  zr_printf("StdNand::Protect()\n");
  SwitchToDie(0, nullptr);
  return ALG_RESULT_OK;
}

ALG_RESULT StdNand::VerifySecProt() {
  SwitchToDie(0, nullptr);
  return ALG_RESULT_OK;
}

ALG_RESULT StdNand::ReadSecProt() {
  SwitchToDie(0, nullptr);
  return ALG_RESULT_OK;
}
