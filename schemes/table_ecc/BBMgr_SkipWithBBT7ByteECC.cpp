#include "schemes/table_ecc/BBMgr_SkipWithBBT7ByteECC.h"

#include <cstring>

#include "bbm/BadList.h"
#include "bbm/ByteOrder.h"
#include "ecc/BCHEncoder.h"
#include "host/LM_Phapi.h"
#include "platform/debug.h"

namespace {

constexpr const char *kFile = "BBMgr_SkipWithBBT7ByteECC";
constexpr const char *kMixText = "Can not put new device and programmed device together!\n";
constexpr u32 kBootAt = 514;   // boot pages: 514-518; list pages: 514-515
constexpr u32 kBootPages = 8;  // pages that carry the first page of logical block 1
constexpr u32 kListMarkAt = 512;

// m 13, x^13 + x^4 + x^3 + x + 1, t 4: 52 parity bits, MSB first, then 4 zero bits.
const ecc::BCHEncoder &Code() {
  static const ecc::BCHEncoder code(0x201B, 4, ecc::BitOrder::MsbFirst);
  return code;
}

// Page byte of list entry k: entries 256 and on in the second sector.
u32 EntryAt(u32 k) {
  using Scheme = BBMgr_SkipWithBBT7ByteECC;
  return k < Scheme::kFirstEntries ? 2 * k
                                   : Scheme::kSecondSector + 2 * (k - Scheme::kFirstEntries);
}

}  // namespace

BBMgr_SkipWithBBT7ByteECC::BBMgr_SkipWithBBT7ByteECC(const BB_SCHEME_PARAMS &p) : BBMgr_Skip(p) {
  dbgprintf("BBMgr_SkipWithBBT7ByteECC: Ctor\n");
}

BBMgr_SkipWithBBT7ByteECC::~BBMgr_SkipWithBBT7ByteECC() {
  dbgprintf("BBMgr_SkipWithBBT7ByteECC: dtor\n");
}

void BBMgr_SkipWithBBT7ByteECC::ecc_caculator(const u8 *data, u32 length, u8 *code) {
  // Shorter data counts as zero bits above it: leading zeros leave the remainder unchanged.
  Code().Encode(data, length < kCodeData ? length : kCodeData, code);
}

void BBMgr_SkipWithBBT7ByteECC::Initialize() {
  BadBlockMgr::Initialize();
  if (m_dev_word_size != 1)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "Current only support 8 bit device.");
  if (m_page_size != 2048 || m_spare_size != 64)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "Current only support 2048+64 8bit.");
  // The boot pages address logical block 1 with 64 pages a block.
  if (m_pages_per_blk != 64)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "Current only support 64 pages per block.");
  // A list page holds two sectors of 256 entries.
  if (m_blk_bad_max > kMaxEntries)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "The bad block list page holds 512 blocks.");
  if (m_BBInfo.Empty())
    m_BBInfo.AllocateOrRaise(m_prog_api_p, m_dev_blocks, "Malloc is not successful.", kFile,
                             __LINE__, 0, ALG_ERR_GENERAL);
  for (u32 d = 0; d < 4; ++d) {
    if (m_pPageBuf[d] == nullptr)
      m_pPageBuf.At(d).AllocateOrRaise(m_prog_api_p, m_page_total_bytes,
                                       "Malloc is not successful.\n", kFile, __LINE__, 0xFF,
                                       ALG_ERR_GENERAL);
    if (m_pReadBuf[d] == nullptr)
      m_pReadBuf.At(d).AllocateOrRaise(m_prog_api_p, m_page_total_bytes,
                                       "Malloc is not successful.\n", kFile, __LINE__, 0xFFFF,
                                       ALG_ERR_GENERAL);
  }
}

void BBMgr_SkipWithBBT7ByteECC::BlockNumTranslate(u32 logical, u32 phys[4]) {
  BlockNumTranslate_Skip(logical, phys, 0);
}

void BBMgr_SkipWithBBT7ByteECC::PageDataGet(u32 block, u32 page, DATA_MODE_E &mode, u8 *data[4],
                                            ImagePageInfo &window) {
  BadBlockMgr::PageDataGet(block, page, mode, data, window);
  if (block <= 1) {
    CreateBootPage(block, page, data);
    mode = DATA_MODE_PER_DUT;
  } else if (block <= 3 && page == 0) {
    CreateBBTablePage(block, page, data);
    mode = DATA_MODE_PER_DUT;
  }
}

int BBMgr_SkipWithBBT7ByteECC::CreateBootPage(u32, u32 page, u8 *data[4]) {
  u32 phys[3][4];
  for (u32 l = 0; l < 3; ++l) BlockNumTranslate(l + 1, phys[l]);
  for (u32 d = 0; d < 4; ++d) {
    u8 *buf = m_pPageBuf[d];
    std::memcpy(buf, data[d], m_page_total_bytes);
    if (page < kBootPages) bbm::bytes::PutField(buf + kBootAt, phys[0][d] * 64, 3, false);
    buf[kBootAt + 3] = static_cast<u8>(phys[1][d]);
    buf[kBootAt + 4] = static_cast<u8>(phys[2][d]);
    if (std::memcmp(buf + kBootAt, data[d] + kBootAt, 5) == 0) continue;
    // Each page's own code, block 1 as well as block 0.
    ecc_caculator(buf, kCodeData, buf + kCodeAt);
    data[d] = buf;
  }
  return 1;
}

int BBMgr_SkipWithBBT7ByteECC::CreateBBTablePage(u32 block, u32 page, u8 *data[4]) {
  if (page != 0) return 0;
  u32 other[4];
  BlockNumTranslate(block == 2 ? 3 : 2, other);
  for (u32 d = 0; d < 4; ++d) {
    u8 *buf = m_pPageBuf[d];
    std::memcpy(buf, data[d], m_page_total_bytes);
    bbm::bytes::PutLe16(buf + kBootAt, other[d]);
    u32 n = 0;
    for (const auto &e : bbm::BadList::Of(*this, d)) {
      if (e.dwBadBlk < 1 || e.dwBadBlk >= m_dev_blocks || n >= kMaxEntries) continue;
      bbm::bytes::PutLe16(buf + EntryAt(n), e.dwBadBlk);
      ++n;
    }
    if (n == 0 && std::memcmp(buf + kBootAt, data[d] + kBootAt, 2) == 0) continue;
    ecc_caculator(buf, kCodeData, buf + kCodeAt);
    if (n > kFirstEntries) ecc_caculator(buf + kSecondSector, 512, buf + kSecondCodeAt);
    data[d] = buf;
  }
  return 1;
}

int BBMgr_SkipWithBBT7ByteECC::BB_TableQueryPage(int index, int &block, int &page) {
  if (index < 0 || index > 4) return 0;
  block = index == 0 ? 0 : m_wTableBlk[index - 1];
  page = 0;
  return 1;
}

bool BBMgr_SkipWithBBT7ByteECC::BB_TableAnalyzeResult(int index, u16 *data[4]) {
  if (index == 0) {
    // Each pass starts from no listed block: bits of an earlier pass do not carry over.
    m_BBInfo.Fill(0);
    m_bTableFound.fill(0);
    m_byTableMask = 0;
    for (u32 d = 0; d < 4; ++d) {
      m_wTableBlk[d] = 2;
      if (data[d] == nullptr || data[d][kListMarkAt] != 0x00C9) continue;
      // A named block the device does not have is not read: the list stays in block 2.
      const u16 named = data[d][kBootAt + 3] & 0xFF;
      if (named < m_dev_blocks) m_wTableBlk[d] = named;
    }
    return true;
  }
  if (index > 4) return false;
  const u32 d = static_cast<u32>(index - 1);
  if (data[d] != nullptr && m_pReadBuf[d] != nullptr)
    std::memcpy(m_pReadBuf[d], data[d], m_page_total_bytes * sizeof(u16));
  if (index == 4) BBT_PageAnalyzeResult();
  return true;
}

void BBMgr_SkipWithBBT7ByteECC::BBT_PageAnalyzeResult() {
  m_bTableFound.fill(0);
  m_byTableMask = 0;
  const u16 active = ::ActiveDUTMaskGet();
  for (u32 d = 0; d < 4; ++d) {
    const u16 *w = m_pReadBuf[d];
    if ((active & (1u << d)) == 0 || w == nullptr) continue;
    if (w[kListMarkAt] != 0x00BB || w[kListMarkAt + 1] != 0x00FF) continue;
    m_bTableFound[d] = 1;
    m_byTableMask = static_cast<u8>(m_byTableMask | 1u << d);
    // The writer's layout.
    for (u32 k = 0; k < kMaxEntries; ++k) {
      const u32 at = EntryAt(k);
      const u32 value = (w[at] & 0xFFu) | (w[at + 1] & 0xFFu) << 8;
      if (value == 0xFFFF || value >= m_dev_blocks) break;
      m_BBInfo[value] = static_cast<u8>(m_BBInfo[value] | 1u << d);
    }
  }
}

bool BBMgr_SkipWithBBT7ByteECC::BB_GetBadBlockInfo(u8 *info) {
  if (m_byTableMask == 0) return false;
  if (m_byTableMask == (::ActiveDUTMaskGet() & 0xF)) {
    if (info != nullptr) std::memcpy(info, m_BBInfo.Get(), m_dev_blocks);
    return true;
  }
  m_prog_api_p->EvtLogPost(kMixText);
  ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, kMixText);
}

BB_SCHEME_REGISTER(0x131, "Skip BBT With 7ByteECC", kFile,
                   &BadBlockMgr::New<BBMgr_SkipWithBBT7ByteECC>);
