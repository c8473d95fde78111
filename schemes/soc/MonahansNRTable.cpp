#include "schemes/soc/MonahansNRTable.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bbm/ByteOrder.h"
#include "ecc/Monahans_ECC.h"
#include "platform/debug.h"

namespace {

constexpr u32 kSpareBytes = 64;
constexpr u32 kSectorBytes = 512;
constexpr u32 kEccBytes = 6;


}  // namespace

MonahansNRTable::MonahansNRTable(BadBlockMgr& mgr, const Options& options)
    : m_mgr(mgr), m_opt(options), m_reserved(0) {
  Clear();
}

MonahansNRTable::~MonahansNRTable() { Free(); }

void MonahansNRTable::Raise(u32 code, u16 line, const char* text) const {
  m_mgr.m_prog_api_p->ExceptionRaise(code, line, m_opt.file, text);
  std::abort();  // the host's report does not return
}

// ---------------------------------------------------------------- the relocation search

u32 MonahansNRTable::SearchTopDown(const BadBlockMgr::BadBlkTable* list, u32 count, u32 b,
                                   u32 next_reserved) {
  // The r-th good block below next_reserved, r = listed blocks at or below b.
  const bbm::BadList listed(list, count);
  const u64 c = listed.SkipBelow(next_reserved, listed.CountAtMost(b));
  return c == bbm::kNoGood ? NO_BLOCK : static_cast<u32>(c);
}

u32 MonahansNRTable::SearchBottomUp(const BadBlockMgr::BadBlkTable* list, u32 count, u32 b,
                                    u32 start, u32 limit) {
  // The r-th good block from start on, r = listed blocks at or below b.
  const bbm::BadList listed(list, count);
  const u32 r = listed.CountAtMost(b);
  if (r == 0) return NO_BLOCK;
  const u64 c = listed.SkipFrom(start, r - 1);
  return c < limit ? static_cast<u32>(c) : NO_BLOCK;
}

// ---------------------------------------------------------------- set-up

void MonahansNRTable::CheckLargePage() const {
  if (m_mgr.m_spare_size * m_mgr.m_dev_word_size != kSpareBytes)
    Raise(ALG_ERR_GENERAL, __LINE__, "Only Large page devices supportted by this BBM now");
}

void MonahansNRTable::CheckTableFits(u32 reserved) const {
  if (4ull * reserved + 4 >= static_cast<u64>(m_mgr.m_page_size) * m_mgr.m_dev_word_size)
    Raise(ALG_ERR_GENERAL, __LINE__, "No Enough space for the BB table\n");
}

void MonahansNRTable::DeselectTop(u32 blocks) const {
  FlashProgAPI* api = m_mgr.m_prog_api_p;
  const u32 dev = m_mgr.m_dev_blocks;
  for (u32 b = dev - (blocks < dev ? blocks : dev); b < dev; ++b)
    api->BlockFlagSet(BLKFLAG_PROGRAM, b, false);
  api->BlockFlagsCommit();
}

void MonahansNRTable::Allocate(u32 reserved) {
  Free();
  m_reserved = reserved;
  FlashProgAPI* api = m_mgr.m_prog_api_p;
  // At least one entry: a host may refuse an empty block.
  const u32 entries = reserved != 0 ? reserved : 1;
  const char* refused = "No Enough memory allocated\n";
  for (u32 d = 0; d < BadBlockMgr::kMaxSockets; ++d) {
    m_pReplBlocks.At(d).AllocateOrRaise(api, entries, refused, m_opt.file, __LINE__, NO_BLOCK,
                                        ALG_ERR_GENERAL);
    m_pTablePage.At(d).AllocateOrRaise(api, m_mgr.m_page_sz_bytes, refused, m_opt.file, __LINE__,
                                       0xFF, ALG_ERR_GENERAL);
  }
  Clear();
}

void MonahansNRTable::Free() {
  for (u32 d = 0; d < BadBlockMgr::kMaxSockets; ++d) {
    m_pReplBlocks.At(d).Release();
    m_pTablePage.At(d).Release();
  }
  Clear();
}

void MonahansNRTable::Clear() {
  for (u32& n : m_table_cnt) n = NO_BLOCK;
}

// ---------------------------------------------------------------- building

bool MonahansNRTable::Build(const Pool& pool) {
  Clear();
  bool stop = false;
  for (u32 d = 0; d < BadBlockMgr::kMaxSockets; ++d) {
    const u32 n = m_mgr.m_bad_blk_cnt[d];
    if (n > pool.reserved) {
      if (bbm::FailSocketF(m_mgr.m_prog_api_p, d, 0, 1,
                           "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n",
                           static_cast<int>(n),
                           static_cast<int>(BadBlockMgr::SocketNumChange(d + 1)),
                           static_cast<int>(pool.reserved)))
        stop = true;
      // No stale table of earlier devices goes out on this DUT.
      if (m_pTablePage[d] != nullptr) std::memset(m_pTablePage[d], 0xFF, m_mgr.m_page_sz_bytes);
      continue;
    }
    BuildDut(d, pool);
  }
  return stop;
}

void MonahansNRTable::BuildDut(u32 d, const Pool& pool) {
  const BadBlockMgr::BadBlkTable* list = m_mgr.m_bad_blk_table[d];
  const u32 n = m_mgr.m_bad_blk_cnt[d];
  if (n > m_reserved || m_pReplBlocks[d] == nullptr || m_pTablePage[d] == nullptr)
    Raise(ALG_ERR_ASSERT, __LINE__, "assert failed: table allocated for the pool");
  u32* repl = m_pReplBlocks[d];
  for (u32 j = 0; j < n; ++j)
    repl[j] = pool.top_down
                  ? SearchTopDown(list, n, list[j].dwBadBlk, pool.next_reserved)
                  : SearchBottomUp(list, n, list[j].dwBadBlk, pool.reserved_start,
                                   m_mgr.m_dev_blocks);

  u8* page = m_pTablePage[d];
  std::memset(page, 0xFF, m_mgr.m_page_sz_bytes);
  m_table_cnt[d] = n;
  const u32 bits = m_mgr.m_dev_word_bits;
  if (bits != 8 && bits != 16) {
    if (m_opt.width_error) Raise(ALG_ERR_GENERAL, __LINE__, "Not Supportted A\n");
    dbgprintf("Not Supportted A\n");
    return;
  }
  const bool high_first = bits == 16;
  // Bad blocks at or above the pool start have no replacement in the table.
  const u64 pool_start =
      pool.next_reserved > pool.reserved ? pool.next_reserved - pool.reserved : 0;
  // Signature 0x524E, the count, then {bad block, replacement} pairs, all 16-bit fields.
  bbm::bytes::PutField(page, 0x524E, 2, high_first);
  bbm::bytes::PutField(page + 2, n, 2, high_first);
  for (u32 j = 0; j < n; ++j) {
    bbm::bytes::PutField(page + 4 + 4 * j, list[j].dwBadBlk, 2, high_first);
    const u32 replacement = list[j].dwBadBlk >= pool_start ? 0xFFFF : repl[j];
    bbm::bytes::PutField(page + 6 + 4 * j, replacement, 2, high_first);
  }
}

// ---------------------------------------------------------------- translation

void MonahansNRTable::Translate(u32 logical, u32 phys[4]) const {
  for (u32 d = 0; d < BadBlockMgr::kMaxSockets; ++d) {
    phys[d] = logical;
    const int j = bbm::BadList(m_mgr.m_bad_blk_table[d], TableEntries(d)).IndexOf(logical);
    if (j >= 0) phys[d] = m_pReplBlocks[d][static_cast<u32>(j)];
    if (phys[d] >= m_mgr.m_dev_blocks) Raise(ALG_ERR_RANGE, __LINE__, nullptr);
  }
}

// ---------------------------------------------------------------- page data

void MonahansNRTable::CheckRange(u32 block, u32 page) const {
  if (block >= m_mgr.NumBlocksProgGet() || page >= m_mgr.m_pages_per_blk)
    Raise(ALG_ERR_RANGE, __LINE__, nullptr);
}

u8* MonahansNRTable::TablePage(u32 dut, const u8* image_page) {
  u8* table = m_pTablePage[dut];
  const u64 from = 4ull * m_reserved + 4;
  if (from < m_mgr.m_page_sz_bytes)
    std::memcpy(table + from, image_page + from, m_mgr.m_page_sz_bytes - from);
  return table;
}

void MonahansNRTable::SpareEcc6Byte(u8* page) const {
  const u32 main = m_mgr.m_mainarea_sz_bytes;
  const u32 spare = m_mgr.m_spare_sz_bytes;
  const u8 width = static_cast<u8>(m_mgr.m_dev_word_size);
  for (u32 s = 0; s < main / kSectorBytes; ++s) {
    const u32 at = ECC6_SPARE_OFFSET + kEccBytes * s;
    if (at + kEccBytes > spare) break;
    u8 e[kEccBytes];
    ecc::ECC_Monahans_6BYTE(page + kSectorBytes * s, e, width);
    u8* out = page + main + at;
    for (u32 k = 0; k < kEccBytes; ++k) out[k] = width == 2 ? e[k ^ 1] : e[k];
  }
}
