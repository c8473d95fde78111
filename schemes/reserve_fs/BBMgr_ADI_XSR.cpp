#include "schemes/reserve_fs/BBMgr_ADI_XSR.h"

#include <cstdio>

#include "bbm/BadList.h"
#include "bbm/HostServices.h"
#include "ecc/hamming.h"
#include "platform/debug.h"

namespace {

const char kFile[] = "BBMgr_ADI_XSR";
const char kBootCodeBlocks[] = "BootCode SizeBlock";

void LargeCode(const u8* section, u8* out, u32 word_size) {
  BBMgr_ADI_XSR::GetECC(section, out, word_size);
}

// Address bits of the parity pairs in code bytes 0-2, bit 7 first (bit j stands for P(2^j)).
constexpr u8 kPairsX8[3][4] = {{8, 7, 6, 5}, {0, 11, 10, 9}, {4, 3, 2, 1}};
constexpr u8 kPairsX16[3][4] = {{9, 8, 7, 6}, {1, 0, 11, 10}, {5, 4, 3, 2}};

}  // namespace

BBMgr_ADI_XSR::BBMgr_ADI_XSR(const BB_SCHEME_PARAMS& params)
    : BBMgr_GBBM2_PIA_RFS121(params, Variant{kFile, nullptr, "BBMgr_ADI_XSR: dtor\n",
                                             XsrPartition::COUNT_READ, kBootArea, true, true,
                                             &LargeCode}),
      m_dwBootLoaderBlks(0) {}

void BBMgr_ADI_XSR::Initialize() {
  dbgprintf("BBMgr_ADI_XSR::Initialize\n");
  InitializePartInfo();
  // An RBA of fewer than the six special blocks is refused here (it would wrap the limit).
  const u32 unlocked = m_gbbm.ReadUnlockedAndLimit(kSpecialBlocks);
  AllocatePages();
  m_UnlockedAreaStartBlk = unlocked;
  SFValueGetPrivate(m_spec_func_RBA_start, &m_usRBAStartNo, __LINE__, kFile);
  SFValueGetPrivate(m_spec_func_RBA_size, &m_usRBABlkAmount, __LINE__, kFile);
  SFValueGetPrivate(kBootCodeBlocks, &m_dwBootLoaderBlks, __LINE__, kFile);
  char text[96];
  std::snprintf(text, sizeof text, "m_usRBAStartNo=%d, m_usRBABlkAmount=%d m_dwBootLoaderBlks = %d",
                static_cast<int>(m_usRBAStartNo), static_cast<int>(m_usRBABlkAmount),
                static_cast<int>(m_dwBootLoaderBlks));
  m_prog_api_p->EvtLogPost(text);
  std::snprintf(text, sizeof text, "m_UnlockedAreaStartBlk=%d", static_cast<int>(unlocked));
  m_prog_api_p->EvtLogPost(text);

  const u64 rba_end = static_cast<u64>(m_usRBAStartNo) + m_usRBABlkAmount;
  const char* refused = nullptr;
  if (m_img_blocks > m_dev_blocks) refused = "Image blks exceed device blks";
  else if (rba_end > m_dev_blocks) refused = "RBA area exceeds device size.";
  else if (unlocked < kBootArea) refused = "Start of second partition is below UBA start";
  else if (unlocked >= m_usRBAStartNo) refused = "Start of second partition overlaps with RBA area";
  else if (m_dwBootLoaderBlks >= kBootArea) refused = "bootloader block size overlaps with XSR area";
  // Special block k is logical RBA start + k for translation and image blocks + k for the pages:
  // one block only when the image covers the device and the RBA ends at its last block.
  else if (m_img_blocks != m_dev_blocks) refused = "Image blks do not cover the device";
  else if (rba_end != m_dev_blocks) refused = "RBA area is not at the end of the device";
  if (refused != nullptr) ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, refused);
  m_usUBABlkAmount = m_img_blocks - m_usRBABlkAmount;
  // Logical blocks from 8 up are physical blocks of the same number.
  m_gbbm.SetLayout({m_usRBAStartNo, m_usRBABlkAmount, 0, unlocked});

  for (u32 b = m_dwBootLoaderBlks; b < kBootArea; ++b)
    m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, b, false);
  for (u32 b = m_usRBAStartNo; b < m_usRBAStartNo + kSpecialBlocks; ++b)
    m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, b, true);
  for (u32 b = m_usRBAStartNo + kSpecialBlocks; b < m_dev_blocks; ++b)
    m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, b, false);
  m_prog_api_p->BlockFlagsCommit();
}

void BBMgr_ADI_XSR::BlockNumTranslate(u32 logical, u32 phys[4]) {
  if (logical >= NumBlocksProgGet()) ErrorRaise(ALG_ERR_RANGE, __LINE__, kFile, nullptr);
  if (logical < kBootArea) {
    // The boot code past each DUT's bad blocks; block 0 stays where it is.
    for (u32 d = 0; d < kMaxSockets; ++d)
      phys[d] = static_cast<u32>(bbm::BadList::Of(*this, d).SkipWalk(1, logical));
    return;
  }
  if (logical >= m_usRBAStartNo) {
    const u32 k = logical - m_usRBAStartNo;
    if (k >= kSpecialBlocks) ErrorRaise(ALG_ERR_RANGE, __LINE__, kFile, nullptr);
    for (u32 d = 0; d < kMaxSockets; ++d) phys[d] = m_special_blk[k][d];
    return;
  }
  m_gbbm.TranslateData(logical, phys);
}

bool BBMgr_ADI_XSR::BadBlocksReadNotify() {
  dbgprintf("BBMgr_ADI_XSR::Initialize\n");
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  bool stop = false;
  for (u32 d = 0; d < kMaxSockets; ++d) {
    const u32 bad = bbm::BadList::Of(*this, d).CountIn(0, kBootArea);
    if (bad <= kBootArea - m_dwBootLoaderBlks) continue;
    if (bbm::FailSocketF(m_prog_api_p, d, 0, 1,
                         "There are too many bad blocks in BootLoader Area on the device need:%d "
                         "blocks of padding on DUT%d \n",
                         2, static_cast<int>(SocketNumChange(d + 1))))
      stop = true;
  }
  if (stop) return true;
  return PCBBufferGenerate();
}

void BBMgr_ADI_XSR::GetECC(const u8* data, u8 ecc[3], u32 word_size) {
  const ecc::HammingTerms t = ecc::HammingParityTerms(data, GBBM::SECTION_BYTES);
  // P(2^j) over the bit addresses: bits 0-2 are the bit number, bits 3 up the byte index.
  auto parity = [&](u32 j, bool set) { return j < 3 ? t.CP(j, set) : t.LP(j - 3, set); };
  const u8 (&pairs)[3][4] = word_size == 1 ? kPairsX8 : kPairsX16;
  for (u32 i = 0; i < 3; ++i) {
    u8 b = 0;
    for (u32 m = 0; m < 4; ++m) {
      const u32 j = pairs[i][m];
      b = static_cast<u8>(b << 2 | (parity(j, true) ? 0 : 2) | (parity(j, false) ? 0 : 1));
    }
    ecc[i] = b;
  }
}

BB_SCHEME_REGISTER(0xAC, "XSR with ADI solution", "BBMgr_ADI_XSR",
                   &BadBlockMgr::New<BBMgr_ADI_XSR>);
