#include "schemes/reserve_fs/BBMgr_SamMS.h"

#include <cstdio>
#include <cstring>

#include "bbm/BadList.h"
#include "bbm/ByteOrder.h"
#include "bbm/EccGen.h"
#include "platform/debug.h"

namespace {
constexpr const char* kFile = "BBMgr_SamMS";
constexpr u32 kMarkOffset = 2;
constexpr u32 kCodeAt = 8;
constexpr u16 kGood = 0xFFFF;
}  // namespace

BBMgr_SamMS::BBMgr_SamMS(const BB_SCHEME_PARAMS& params) : BadBlockMgr(params, kMarkOffset) {}

BBMgr_SamMS::~BBMgr_SamMS() {
  dbgprintf("BBMgr_SamMS: dtor\n");
  m_BBFITables.Release();
  m_FirstPage.Release();
  m_NextBlockPage.Release();
  m_FirstSpare.Release();
}

u32 BBMgr_SamMS::EntryWord(u32 block) const {
  const u32 k = (block + 1) / m_page_size;
  return block + 1 + k * m_spare_size;
}

u16* BBMgr_SamMS::GetPointerToBlockInBBFI(u16* table, u32 block) const {
  return table + EntryWord(block);
}

// ---------------------------------------------------------------- set-up

void BBMgr_SamMS::Initialize() {
  const u32 page_bytes = m_page_sz_bytes;
  m_SpareBytes = m_spare_size * m_dev_word_size;
  m_BBFIBytes = (m_pages_per_blk - 1) * page_bytes;

  auto refuse = [&](u16 line, const char* text) { ErrorRaise(ALG_ERR_GENERAL, line, kFile, text); };
  // The table: every entry inside the block's pages 1 and up, with the spare words of the page
  // the last entry completes.
  const u64 words = m_BBFIBytes / 2;
  const u32 last = m_dev_blocks - 1;
  u64 need = u64{EntryWord(last)} + 1;
  if ((last + 2) % m_page_size == 0)
    need = (u64{(last + 1) / m_page_size} + 1) * (m_page_size + m_spare_size);
  if (need > words) refuse(__LINE__, "BBFI table exceeds the pages of one block.");
  if (m_dev_blocks < m_blk_bad_max + 2) refuse(__LINE__, "Device blks too few for the BBFI block.");
  if (m_dev_blocks > 0xFFFFu) refuse(__LINE__, "Device blocks exceed 16-bit BBFI entries.");
  // An image short of the BBFI block would leave the replacements without a table.
  if (m_img_blocks < m_dev_blocks - m_blk_bad_max)
    refuse(__LINE__, "Image blks do not reach the BBFI block: no BBFI table would be written.");

  if (m_FirstPage.Empty())
    m_FirstPage.AllocateOrRaise(m_prog_api_p, page_bytes, "Unable to allocate the first page", kFile,
                                __LINE__, 0xFF);
  if (m_NextBlockPage.Empty())
    m_NextBlockPage.AllocateOrRaise(m_prog_api_p, page_bytes, "Unable to allocate the next block page",
                                    kFile, __LINE__, 0xFF);
  if (m_FirstSpare.Empty())
    m_FirstSpare.AllocateOrRaise(m_prog_api_p, m_SpareBytes, "Unable to allocate the first spare",
                                 kFile, __LINE__, 0xFF);
  u8* first = m_FirstPage.Get();
  std::memset(first, 0xFF, page_bytes);
  m_prog_api_p->ImageBufGet(0, &first, page_bytes);
  std::memcpy(m_FirstSpare.Get(), m_FirstPage.Get() + m_mainarea_sz_bytes, m_SpareBytes);
  for (u32 d = 0; d < kMaxSockets; ++d) {
    if (m_BBFITables.At(d).Empty())
      m_BBFITables.At(d).AllocateOrRaise(m_prog_api_p, m_BBFIBytes / 2,
                                         "Unable to allocate the BBFI table", kFile, __LINE__, kGood);
    m_BBFIInfo[d].BBFI = m_BBFITables[d];
  }
  BadBlockMgr::Initialize();
}

u32 BBMgr_SamMS::NumBlocksProgGet() {
  const u32 area = m_dev_blocks - m_blk_bad_max;
  return m_img_blocks < area ? m_img_blocks : area;
}

// ---------------------------------------------------------------- the BBFI

bool BBMgr_SamMS::FailDut(u32 d) {
  char text[96];
  std::snprintf(text, sizeof text, "Number of bad blocks exceeds maximum on dut%d",
                static_cast<int>(SocketNumChange(d + 1)));
  return bbm::FailSocket(m_prog_api_p, d, text);
}

void BBMgr_SamMS::CompleteTablePage(u32 d, u32 k) {
  u8* table = TableBytes(d);
  const u32 spare_at = (k * (m_page_size + m_spare_size) + m_page_size) * 2;
  std::memcpy(table + spare_at, m_FirstSpare.Get(), m_SpareBytes);
  make_ecc_512(table + spare_at - m_mainarea_sz_bytes);
  std::memcpy(table + spare_at + kCodeAt, ecc_gen, 3);
}

bool BBMgr_SamMS::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  bool stop = false;
  const u32 max = m_blk_bad_max;
  for (u32 d = 0; d < kMaxSockets; ++d) {
    BBFIInfo& info = m_BBFIInfo[d];
    const bbm::BadList list = bbm::BadList::Of(*this, d);
    u16* table = info.BBFI;
    m_BBFITables.At(d).Fill(kGood);
    info.BadCount = 0;
    info.BBFIBlock = m_dev_blocks - 1;
    while (list.Count() != 0 && list.Has(info.BBFIBlock)) {
      ++info.BadCount;
      --info.BBFIBlock;
      if (info.BBFIBlock == m_dev_blocks - max - 2) break;
    }
    if (info.BadCount >= max) {
      if (FailDut(d)) stop = true;
      continue;
    }
    u16 c = static_cast<u16>(info.BBFIBlock - 1);
    info.NextReplacement = c;
    for (u32 b = 0; b < m_dev_blocks; ++b) {
      u16 entry = kGood;
      if (list.Has(b)) {
        ++info.BadCount;
        while (list.Has(c) && info.BadCount <= max) {
          --c;
          ++info.BadCount;
        }
        entry = c;
        --c;
      }
      const u32 w = EntryWord(b);
      bbm::bytes::PutLe16(reinterpret_cast<u8*>(table + w), entry);
    }
    if (info.BadCount >= max && FailDut(d)) stop = true;
    bbm::bytes::PutLe16(reinterpret_cast<u8*>(table), info.BadCount);
    // The spare copies and codes of the complete table pages, once word 0 holds the count that
    // table page 0's code covers.
    for (u32 k = 0; (k + 1) * m_page_size <= m_dev_blocks + 1; ++k) CompleteTablePage(d, k);
  }
  return stop;
}

// ---------------------------------------------------------------- translation and page data

void BBMgr_SamMS::BlockNumTranslate(u32 block, u32 phys[4]) {
  for (u32 d = 0; d < kMaxSockets; ++d) {
    if (block == BBFILogical()) {
      phys[d] = m_BBFIInfo[d].BBFIBlock;
      continue;
    }
    const u8* e = reinterpret_cast<const u8*>(GetPointerToBlockInBBFI(m_BBFIInfo[d].BBFI, block));
    const u32 v = bbm::bytes::GetLe16(e);
    phys[d] = v == kGood ? block : v;
  }
}

void BBMgr_SamMS::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                              ImagePageInfo& window) {
  const u32 page_bytes = m_page_sz_bytes;
  if (block == BBFILogical()) {
    mode = DATA_MODE_PER_DUT;
    for (u32 d = 0; d < kMaxSockets; ++d) {
      if (page == 0) {
        data[d] = m_FirstPage.Get();
        continue;
      }
      const u64 from = u64{page - 1} * page_bytes;
      if (from + page_bytes > m_BBFIBytes) ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "Bad pBFFI");
      data[d] = TableBytes(d) + from;
    }
    return;
  }
  if (page + 1 < m_pages_per_blk) {
    BadBlockMgr::PageDataGet(block, page + 1, mode, data, window);
    return;
  }
  if (block + 1 < window.beg_block + window.num_blocks) {
    BadBlockMgr::PageDataGet(block + 1, 0, mode, data, window);
    return;
  }
  // The window's last block: its last page is the next block's first image page, fetched from
  // the image; past the image's end the page stays erased.
  u8* next = m_NextBlockPage.Get();
  std::memset(next, 0xFF, page_bytes);
  const u64 offset = u64{block + 1} * m_pages_per_blk * page_bytes;
  if (offset <= 0xFFFFFFFFu) m_prog_api_p->ImageBufGet(static_cast<u32>(offset), &next, page_bytes);
  mode = DATA_MODE_COMMON;
  for (u32 d = 0; d < kMaxSockets; ++d) data[d] = m_NextBlockPage.Get();
}

BB_SCHEME_REGISTER(0x10, "Samsung Windows CE style", kFile, &BadBlockMgr::New<BBMgr_SamMS>);
