#include "bbm/BBMgr_EMP_SDKR2A.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "bbm/EccGen.h"
#include "platform/debug.h"

namespace {
const char kFile[] = "BBMgr_EMP_SDKR2A";
// Spare words 0, 1 and 5 compared in their low byte, one all-of group.
constexpr u16 kMarkTable[] = {SPBBM_LOW_ALL, SPBBM_LOW_ALL, SPBBM_IGNORE, SPBBM_IGNORE,
                              SPBBM_IGNORE,  SPBBM_LOW_ALL, SPBBM_END};
constexpr u32 kSpareBytes = 64;
constexpr u32 kSectors = 4;
constexpr u32 kSectorBytes = 512;
constexpr u32 kEccFirstByte = 11;
}  // namespace

BBMgr_EMP_SDKR2A::BBMgr_EMP_SDKR2A(const BB_SCHEME_PARAMS& params)
    : SkipSchemeBase(params, kFile) {}

BBMgr_EMP_SDKR2A::~BBMgr_EMP_SDKR2A() {
  dbgprintf("BBMgr_EMP_SDKR2A:\tdtor\n");
  m_bbmark_table.Release();
}

void BBMgr_EMP_SDKR2A::Initialize() {
  BadBlockMgr::Initialize();
  if (m_bbmark_table.Built()) return;
  if (m_dev_word_size != 1 && m_dev_word_size != 2)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile,
               "device\tdata width specified niether 16\tnor\t8!?");
  // The same table for both widths.
  m_bbmark_table.CreateOrRaise(m_prog_api_p, kTableEntries, kFile, __LINE__);
  for (u32 i = 0; i < std::size(kMarkTable); ++i) m_bbmark_table.Set(i, kMarkTable[i]);
}

bool BBMgr_EMP_SDKR2A::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  bool stop = false;
  char text[64];
  for (u32 d = 0; d < kMaxSockets; ++d) {
    for (u32 i = 0; i < m_bad_blk_cnt[d]; ++i) {
      const u32 b = m_bad_blk_table[d][i].dwBadBlk;
      if (b == 0)
        std::snprintf(text, sizeof text, "\tMBBS block of DUT%d\tis bad\n",
                      static_cast<int>(d + 1));
      else if (b == 1)
        std::snprintf(text, sizeof text, "\tIFBS block of DUT%d\tis bad\n",
                      static_cast<int>(d + 1));
      else
        continue;
      m_prog_api_p->EvtLogPost(text);
      const int answer =
          m_prog_api_p->DutFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << d), 0, 0);
      if ((answer & 0xFF) == 0) stop = true;
    }
  }
  return stop;
}

void BBMgr_EMP_SDKR2A::LLCalculateECC512(const u8* data, u8* ecc) {
  EccGen_S(data, ecc);
}

void BBMgr_EMP_SDKR2A::SwapBuff(u8* buf, u32 bytes) {
  if (bytes != 0) BBMgr_SwapEndian(buf, bytes, buf, 16);
}

bool BBMgr_EMP_SDKR2A::CompareSpareValue(const u8* main, const u8* spare) {
  u8 spare_copy[kSpareBytes];
  std::memcpy(spare_copy, spare, kSpareBytes);
  if (m_dev_word_size == 2) SwapBuff(spare_copy, kSpareBytes);
  for (u32 i = 0; i < kSectors; ++i) {
    u8 sector[kSectorBytes];
    std::memcpy(sector, main + i * kSectorBytes, kSectorBytes);
    if (m_dev_word_size == 2) SwapBuff(sector, kSectorBytes);
    u8 ecc[3];
    LLCalculateECC512(sector, ecc);
    if (std::memcmp(ecc, spare_copy + kEccFirstByte + 3 * i, 3) != 0) return false;
  }
  return true;
}

BB_SCHEME_REGISTER(0x92, "EMP File System for SDKR2A", "BBMgr_EMP_SDKR2A",
                   &BadBlockMgr::New<BBMgr_EMP_SDKR2A>);
