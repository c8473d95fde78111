#include "schemes/table_ecc/LinBBT.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "host/LM_Phapi.h"

namespace {
constexpr u8 kClear[4] = {0xFC, 0xF3, 0xCF, 0x3F};
}

LinBBT::LinBBT(BadBlockMgr& mgr, const Options& options) : m_mgr(mgr), m_opt(options) {}

LinBBT::~LinBBT() = default;

void LinBBT::Allocate() {
  FlashProgAPI* api = m_mgr.m_prog_api_p;
  for (u32 d = 0; d < 4; ++d)
    if (m_PageBuf[d] == nullptr)
      m_PageBuf.At(d).AllocateOrRaise(api, m_mgr.m_page_sz_bytes, m_opt.alloc_error_text,
                                      m_opt.file, __LINE__, 0xFF, m_opt.alloc_error_code);
  for (u32 d = 0; d < 4 && m_opt.mirror_page; ++d)
    if (m_MirrorBuf[d] == nullptr)
      m_MirrorBuf.At(d).AllocateOrRaise(api, m_mgr.m_page_sz_bytes, m_opt.alloc_error_text,
                                        m_opt.file, __LINE__, 0xFF, m_opt.alloc_error_code);
  if (m_BBTInfo.Empty())
    m_BBTInfo.AllocateOrRaise(api, m_mgr.m_dev_blocks, m_opt.alloc_error_text, m_opt.file,
                              __LINE__, 0, m_opt.alloc_error_code);
}

u32 LinBBT::TableOffset(u32 i) const {
  const Layout& l = m_opt.layout;
  if (l.sector_gap == 0 || l.sector_bytes == 0) return i;
  return i + l.sector_gap * (i / l.sector_bytes);
}

void LinBBT::MarkBad(u8* page, u32 b) const { page[TableOffset(b / 4)] &= kClear[b % 4]; }

void LinBBT::ClearPages() {
  for (u32 d = 0; d < 4; ++d) {
    if (m_PageBuf[d] != nullptr) std::memset(m_PageBuf[d], 0xFF, m_mgr.m_page_sz_bytes);
    if (m_MirrorBuf[d] != nullptr) std::memset(m_MirrorBuf[d], 0xFF, m_mgr.m_page_sz_bytes);
  }
}

u8* LinBBT::BuildPage(u32 dut, bool main,
                      const std::function<void(u32 block, u32 offset, u8 value)>& added) {
  u8* page = main ? m_PageBuf[dut] : MirrorPage(dut);
  if (page == nullptr) return nullptr;
  const Layout& l = m_opt.layout;
  const u32 bytes = m_mgr.m_page_sz_bytes;
  if (l.sig_offset + 4 > bytes || l.version_offset >= bytes || l.ff_offset + l.ff_count > bytes)
    m_mgr.m_prog_api_p->ExceptionRaise(ALG_ERR_GENERAL, __LINE__, m_opt.file,
                                       "Bad block table signature outside the page.");
  std::memcpy(page + l.sig_offset, main ? kSigMain : kSigMirror, 4);
  page[l.version_offset] = kVersion;
  std::memset(page + l.ff_offset, 0xFF, l.ff_count);

  for (const auto& e : bbm::BadList::Of(m_mgr, dut)) {
    const u32 b = e.dwBadBlk;
    const u32 at = TableOffset(b / 4);
    // A bad block the page cannot hold would be recorded good.
    if (b >= m_mgr.m_dev_blocks || at >= bytes)
      m_mgr.m_prog_api_p->ExceptionRaise(ALG_ERR_GENERAL, __LINE__, m_opt.file,
                                         "Bad block table does not fit the page.");
    MarkBad(page, b);
    if (added) added(b, at, page[at]);
  }
  return page;
}

void LinBBT::InitialHandle() {
  m_BBTFoundIndex = -1;
  // Each scan judges the devices by the tables it reads itself.
  m_BBTBlock.fill(0);
  if (!m_BBTInfo.Empty()) std::memset(m_BBTInfo.Get(), 0, m_mgr.m_dev_blocks);
}

u8* LinBBT::TakeReadPage(u32 dut, const u16* words) {
  u8* page = m_PageBuf[dut];
  if (page == nullptr || words == nullptr) return nullptr;
  m_mgr.BBTable_Flexmemcpy(page, reinterpret_cast<u8*>(const_cast<u16*>(words)),
                           m_mgr.m_page_size + m_mgr.m_spare_size, 0);
  if (m_opt.swap_read) m_mgr.BBMgr_SwapEndian(page, 0, nullptr, 0);
  return page;
}

bool LinBBT::HasSignature(const u8* page, bool main) const {
  const Layout& l = m_opt.layout;
  if (page == nullptr || l.sig_offset + 4 > m_mgr.m_page_sz_bytes ||
      l.version_offset >= m_mgr.m_page_sz_bytes)
    return false;
  return std::memcmp(page + l.sig_offset, main ? kSigMain : kSigMirror, 4) == 0 &&
         page[l.version_offset] == kVersion;
}

void LinBBT::Decode(u32 dut, const u8* page, u32 table_block,
                    const std::function<void(u32 block, u32 table_byte)>& own_block) {
  if (page == nullptr || m_BBTInfo.Empty()) return;
  const u32 dev = m_mgr.m_dev_blocks;
  for (u32 i = 0; i < m_mgr.m_mainarea_sz_bytes && 4 * static_cast<u64>(i) < dev; ++i) {
    const u32 at = TableOffset(i);
    if (at >= m_mgr.m_page_sz_bytes) break;
    const u8 v = page[at];
    if (v == 0xFF) continue;
    for (u32 j = 0; j < 4; ++j) {
      const u32 b = 4 * i + j;
      if (b >= dev || ((v >> (2 * j)) & 3) != 0) continue;
      if (b == table_block) {
        if (own_block) own_block(b, i);
        continue;
      }
      m_BBTInfo[b] = static_cast<u8>(m_BBTInfo[b] | 1u << dut);
    }
  }
}

void LinBBT::Found(u32 dut, u32 table_block, int index) {
  m_BBTBlock[dut] = table_block;
  m_BBTFoundIndex = index;
}

bool LinBBT::GetBadBlockInfo(u8* info) {
  if (info == nullptr || m_BBTFoundIndex == -1 || m_BBTInfo.Empty()) return false;
  FlashProgAPI* api = m_mgr.m_prog_api_p;
  const u16 active = ::ActiveDUTMaskGet();
  for (u32 d = 0; d < 4; ++d) {
    if ((active & (1u << d)) == 0 || m_BBTBlock[d] != 0) continue;
    bbm::FailSocketF(api, d, 0x4242, 1, "Fresh and Reprogram devices are mixed %x",
                     m_BBTFoundIndex);
  }
  std::memcpy(info, m_BBTInfo.Get(), m_mgr.m_dev_blocks);
  return true;
}
