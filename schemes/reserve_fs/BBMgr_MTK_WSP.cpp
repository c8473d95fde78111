#include "schemes/reserve_fs/BBMgr_MTK_WSP.h"

#include <cstring>

#include "bbm/BadList.h"
#include "bbm/ByteOrder.h"
#include "ecc/hamming.h"
#include "platform/debug.h"

namespace {
constexpr const char* kFile = "BBMgr_MTK_WSP";
constexpr u32 kNoBlock = 0xFFFFFFFFu;
constexpr u32 kChunkBytes = 256;
constexpr u32 kChunks = 8;
constexpr u32 kCodeAt[kChunks] = {8, 12, 24, 28, 40, 44, 56, 60};
constexpr u32 kCodedSpareBytes = 64;

GBBM::Options GbbmOptions() {
  GBBM::Options o;
  o.file = kFile;
  return o;
}
}  // namespace

BBMgr_MTK_WSP::BBMgr_MTK_WSP(const BB_SCHEME_PARAMS& params)
    : BadBlockMgr(params), m_gbbm(*this, GbbmOptions()) {
  dbgprintf("BBMgr_MTK_WSP::ctor\n");
}

BBMgr_MTK_WSP::~BBMgr_MTK_WSP() {
  dbgprintf("BBMgr_MTK_WSP: dtor\n");
  m_pBBTList.Release();
  m_pBitMaskTable.Release();
  m_pWorkPage.Release();
}

// ---------------------------------------------------------------- set-up

void BBMgr_MTK_WSP::Initialize() {
  SFValueGetPrivate("Bad Block Table Size", &m_usBBTSize, __LINE__, kFile);
  SFValueGetPrivate("Bit Mask Table Size", &m_usBitMaskSize, __LINE__, kFile);
  dbgprintf("m_usBBTSize = %d\n", static_cast<int>(m_usBBTSize));
  dbgprintf("m_usBitMaskSize = %d\n", static_cast<int>(m_usBitMaskSize));

  const u64 rba_blocks = u64{m_usBBTSize} + 2;
  if (rba_blocks > m_dev_blocks)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "RBA area exceeds device size.");
  m_usRBABlkAmount = static_cast<u32>(rba_blocks);
  m_usRBAStartNo = m_dev_blocks - m_usRBABlkAmount;
  m_usUBAStartNo = 0;
  m_blk_bad_max = m_usBBTSize;
  BadBlockMgr::Initialize();

  for (u32 d = 0; d < kMaxSockets; ++d) {
    m_pBBTList.At(d).AllocateOrRaise(m_prog_api_p, m_usBBTSize == 0 ? 1 : m_usBBTSize,
                                     "Unable to allocate the bad block list", kFile, __LINE__, 0xFF);
    m_pBitMaskTable.At(d).AllocateOrRaise(m_prog_api_p, m_usBitMaskSize == 0 ? 1 : m_usBitMaskSize,
                                          "Unable to allocate the bit mask table", kFile, __LINE__,
                                          0xFF);
    m_pWorkPage.At(d).AllocateOrRaise(m_prog_api_p, m_page_sz_bytes,
                                      "Unable to allocate the work page", kFile, __LINE__, 0xFF);
  }

  // No unlocked area: its checks pass with a start of 0 once the RBA has passed its own.
  m_gbbm.SetLayout({m_usRBAStartNo, m_usRBABlkAmount, m_usUBAStartNo, 0});
  m_gbbm.CheckLayout();
  auto refuse = [&](u16 line, const char* text) { ErrorRaise(ALG_ERR_GENERAL, line, kFile, text); };
  // The table blocks are the image's last two blocks.
  if (m_img_blocks < m_dev_blocks)
    refuse(__LINE__, "Image blks fewer than device blks: the table blocks are the image's last two");
  // Block numbers are 16-bit fields of the table pages.
  if (m_dev_blocks > 0x10000u) refuse(__LINE__, "Device blocks exceed 16-bit table entries.");
  if (u64{8} * m_usBitMaskSize < m_usRBAStartNo)
    refuse(__LINE__, "Bit Mask Table Size does not cover the blocks below the RBA area.");
  if (m_usBitMaskSize > m_mainarea_sz_bytes)
    refuse(__LINE__, "Bit Mask Table Size exceeds the main area of a page.");
  if (4 + ListPages() > m_pages_per_blk)
    refuse(__LINE__, "Bad Block Table Size exceeds the pages of the table block.");
  // The code covers 2048 main bytes and reaches spare byte 63.
  if (m_page_size > 512 && (m_mainarea_sz_bytes < kChunks * kChunkBytes || m_spare_sz_bytes < kCodedSpareBytes))
    refuse(__LINE__, "Page layout not supported: 2048 main and 64 spare bytes needed.");

  m_usUBABlkAmount = m_img_blocks - m_usRBABlkAmount;
  for (u32 b = m_usRBAStartNo; b + 2 < m_dev_blocks; ++b)
    m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, b, false);
  m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, m_dev_blocks - 2, true);
  m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, m_dev_blocks - 1, true);
  m_prog_api_p->BlockFlagsCommit();
}

u32 BBMgr_MTK_WSP::NumWordsProgPerPageGet(u32 block, u32) {
  if (m_spare_area_enable == 0 && block < m_usUBABlkAmount) return m_page_size;
  return m_page_size + m_spare_size;
}

u32 BBMgr_MTK_WSP::NumWordsReadPerPageGet(u32, u32) {
  return m_spare_area_enable == 1 ? m_page_size + m_spare_size : m_page_size;
}

// ---------------------------------------------------------------- replacements and tables

bool BBMgr_MTK_WSP::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  return CalculateReplacementBlks() != 0;
}

int BBMgr_MTK_WSP::CalculateReplacementBlks() {
  int result = 0;
  const u32 list_entries = m_usBBTSize / 2;
  for (u32 d = 0; d < kMaxSockets; ++d) {
    u8* mask = m_pBitMaskTable[d];
    std::memset(mask, 0xFF, m_pBitMaskTable.At(d).Size());
    const bbm::BadList list = bbm::BadList::Of(*this, d);
    const u64 first = list.GoodAtOrBelow(m_dev_blocks - 1);
    const u64 second = first == bbm::kNoGood ? bbm::kNoGood : list.NextGoodBelow(first);
    m_first_tbl_blk[d] = first == bbm::kNoGood ? kNoBlock : static_cast<u32>(first);
    m_second_tbl_blk[d] = second == bbm::kNoGood ? kNoBlock : static_cast<u32>(second);

    u32 u = m_usRBAStartNo;
    u32 below = 0;
    BadBlkTable* entries = m_bad_blk_table[d];
    for (u32 j = 0; j < list.Count(); ++j) {
      const u32 b = entries[j].dwBadBlk;
      if (b < m_usRBAStartNo) {
        u = static_cast<u32>(list.GoodAtOrAbove(u));
        entries[j].dwReDirectBlk = u;
        mask[b / 8] = static_cast<u8>(mask[b / 8] & ~(1u << (b % 8)));
        ++u;
        ++below;
      } else {
        entries[j].dwReDirectBlk = b;
      }
    }
    m_nextFreeRBA[d] = u;

    // A list of more entries than the table holds fails the DUT like replacements that reach the
    // table blocks; its list stays empty.
    u8* out = m_pBBTList[d];
    std::memset(out, 0xFF, m_pBBTList.At(d).Size());
    if (u - 1 >= m_second_tbl_blk[d] || below > list_entries) {
      if (bbm::FailSocketF(m_prog_api_p, d, 0, 1,
                           "Bad block Table overflow : %d bad blocks on DUT%d \n",
                           static_cast<int>(m_bad_blk_cnt[d]), static_cast<int>(d + 1)))
        result = 1;
      continue;
    }
    u32 k = 0;
    for (u32 j = 0; j < list.Count(); ++j)
      if (entries[j].dwBadBlk < m_usRBAStartNo) bbm::bytes::PutLe16(out + 2 * k++, entries[j].dwBadBlk);
  }
  return result;
}

// ---------------------------------------------------------------- codes

u32 BBMgr_MTK_WSP::calculate_ecc1(const u8* data, u32 n) {
  return ecc::HammingParityTerms(data, kChunkBytes).BitAddressXor() & n ? 1u : 0u;
}

u32 BBMgr_MTK_WSP::calculate_ecc2(const u8* data, u32 n) {
  const ecc::HammingTerms t = ecc::HammingParityTerms(data, kChunkBytes);
  return ((t.BitAddressXor() & n) != 0) != t.Total() ? 1u : 0u;
}

void BBMgr_MTK_WSP::UpdateECCLargeBlk(const u8* page, u8* spare) const {
  for (u32 j = 0; j < kChunks; ++j) {
    const ecc::HammingTerms t = ecc::HammingParityTerms(page + j * kChunkBytes, kChunkBytes);
    const u32 a = t.BitAddressXor() & 0x7FF;
    const u32 b = a ^ (t.Total() ? 0x7FFu : 0u);
    bbm::bytes::PutLe16(spare + kCodeAt[j], a);
    bbm::bytes::PutLe16(spare + kCodeAt[j] + 2, b);
  }
}

// ---------------------------------------------------------------- translation and page data

void BBMgr_MTK_WSP::BlockNumTranslate(u32 block, u32 phys[4]) {
  if (block >= NumBlocksProgGet()) ErrorRaise(ALG_ERR_RANGE, __LINE__, kFile, nullptr);
  if (block == m_dev_blocks - 1 || block == m_dev_blocks - 2) {
    for (u32 d = 0; d < kMaxSockets; ++d)
      phys[d] = block == m_dev_blocks - 1 ? m_first_tbl_blk[d] : m_second_tbl_blk[d];
    return;
  }
  if (block >= m_usUBABlkAmount) {
    // Deselected: no block.
    for (u32 d = 0; d < kMaxSockets; ++d) phys[d] = kNoBlock;
    return;
  }
  m_gbbm.TranslateData(block, phys);
}

void BBMgr_MTK_WSP::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                                ImagePageInfo& window) {
  if (block >= NumBlocksProgGet() || page >= m_pages_per_blk)
    ErrorRaise(ALG_ERR_RANGE, __LINE__, kFile, nullptr);
  if (block < m_usUBABlkAmount) {
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    return;
  }
  if (block + 2 < m_dev_blocks) {
    // Deselected RBA blocks carry nothing.
    mode = DATA_MODE_COMMON;
    for (u32 d = 0; d < kMaxSockets; ++d) data[d] = nullptr;
    return;
  }
  BadBlockMgr::PageDataGet(block, page, mode, data, window);
  const u32 list_pages = ListPages();
  if (page != 0 && page != 3 && !(page >= 4 && page < 4 + list_pages)) return;
  if (page == 3)
    dbgprintf("Make BitMaskTable : blk = %d, page = %d\n", static_cast<int>(block),
              static_cast<int>(page));
  else if (page >= 4)
    dbgprintf("Make BadBlkTable : blk = %d, page = %d\n", static_cast<int>(block),
              static_cast<int>(page));

  const u8* image = data[0];
  const u32 main = m_mainarea_sz_bytes;
  const bool x16 = m_dev_word_size == 2;
  for (u32 d = 0; d < kMaxSockets; ++d) {
    u8* w = m_pWorkPage[d];
    std::memcpy(w, image, m_page_sz_bytes);
    if (x16) bbm::bytes::SwapPairs(w, m_page_sz_bytes);
    if (page == 0) {
      bbm::bytes::PutLe16(w + 12, m_nextFreeRBA[d]);
    } else if (page == 3) {
      std::memcpy(w, m_pBitMaskTable[d], m_usBitMaskSize);
    } else {
      const u32 from = (page - 4) * (main / 2);
      const u32 n = m_usBBTSize - from < main / 2 ? m_usBBTSize - from : main / 2;
      std::memcpy(w, m_pBBTList[d] + from, n);
    }
    if (m_page_size > 512) UpdateECCLargeBlk(w, w + main);
    if (x16) bbm::bytes::SwapPairs(w, m_page_sz_bytes);
    data[d] = w;
  }
  mode = DATA_MODE_PER_DUT;
}

BB_SCHEME_REGISTER(0x94, "WSP NAND Training", kFile, &BadBlockMgr::New<BBMgr_MTK_WSP>);
