/*
 * Gives each bad block a good replacement from a reserved pool and writes the pairs into a table
 * page per socket. MonahansNRScheme::Initialize reads the pool settings, then deselects the pool
 * and allocates the buffers, which has to happen before a table can be built. BadBlocksReadNotify
 * rebuilds the tables for newly read devices through Build and BuildDut, and BlockNumTranslate
 * afterwards looks blocks up in the same replacement arrays. The Spare methods rewrite the spare
 * bytes of a finished page, so they belong after the last change to its data.
 */
#include "schemes/soc/MonahansNRTable.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bbm/ByteOrder.h"
#include "ecc/Monahans_BCH.h"
#include "ecc/Monahans_ECC.h"
#include "platform/debug.h"

namespace {

constexpr u32 kSpareBytes = 64;
constexpr u32 kSectorBytes = 512;
constexpr u32 kEccBytes = 6;
constexpr u32 kSpareChunk = 16;     // spare bytes per sector of the on-chip ECC layout
constexpr u32 kBchData = 2080;      // bytes the boot-ROM BCH code covers
constexpr u32 kBchParity = 30;
constexpr u32 kBchSpareOffset = 32;

// First block of the pool: bad blocks at or above it get no replacement in the table.
u64 PoolStart(const MonahansNRTable::Pool& pool) {
  // Next reserved block 2048 with 40 reserved gives 2008. A pool at least as large as
  // next_reserved starts at 0, so that the subtraction cannot wrap.
  return pool.next_reserved > pool.reserved ? pool.next_reserved - pool.reserved : 0;
}

}  // namespace

MonahansNRTable::MonahansNRTable(BadBlockMgr& mgr, const Options& options)
    : m_mgr(mgr), m_opt(options), m_reserved(0) {
  Clear();
}

MonahansNRTable::~MonahansNRTable() { Free(); }

void MonahansNRTable::Raise(u32 code, u16 line, const char* text) const {
  BadBlockMgr::ErrorRaiseOn(m_mgr.m_prog_api_p, code, line, m_opt.file, text);
}

// ---------------------------------------------------------------- the relocation search

u32 MonahansNRTable::SearchTopDown(const BadBlockMgr::BadBlkTable* list, u32 count, u32 b,
                                   u32 next_reserved) {
  // The r-th good block below next_reserved, r = listed blocks at or below b.
  const bbm::BadList listed(list, count);
  // The rank of a bad block in the list picks its replacement, so no two share one. With bad
  // blocks 10, 50 and 2047 below 2048, block 10 gets 2046 and block 50 gets 2045, since the bad
  // 2047 is passed over.
  const u64 c = listed.SkipBelow(next_reserved, listed.CountAtMost(b));
  return c == bbm::kNoGood ? NO_BLOCK : static_cast<u32>(c);
}

u32 MonahansNRTable::SearchBottomUp(const BadBlockMgr::BadBlkTable* list, u32 count, u32 b,
                                    u32 start, u32 limit) {
  // The r-th good block from start on, r = listed blocks at or below b.
  const bbm::BadList listed(list, count);
  const u32 r = listed.CountAtMost(b);
  // SkipFrom is told how many good blocks to pass over, hence r - 1, which would wrap for r = 0.
  // From start 2008 with bad blocks 10 and 50, block 50 has r = 2 and gets 2009.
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
  // Four bytes of signature and count precede four bytes per reserved block. The limit itself is
  // refused: in 2048 bytes 510 blocks pass with 2044, while 511 need 2048 and raise.
  if (4ull * reserved + 4 >= static_cast<u64>(m_mgr.m_page_size) * m_mgr.m_dev_word_size)
    Raise(ALG_ERR_GENERAL, __LINE__, "No Enough space for the BB table\n");
}

void MonahansNRTable::DeselectTop(u32 blocks) const {
  FlashProgAPI* api = m_mgr.m_prog_api_p;
  const u32 dev = m_mgr.m_dev_blocks;
  // The clamp keeps dev - blocks from wrapping. 2048 blocks with 40 reserved deselects 2008 to
  // 2047, and the flags are committed once after the loop.
  for (u32 b = dev - (blocks < dev ? blocks : dev); b < dev; ++b)
    api->BlockFlagSet(BLKFLAG_PROGRAM, b, false);
  api->BlockFlagsCommit();
}

void MonahansNRTable::Allocate(u32 reserved) {
  // Buffers of an earlier set-up go first. m_reserved then records the capacity that BuildDut
  // checks the bad-block count against.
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
    const int socket = static_cast<int>(BadBlockMgr::SocketNumChange(d + 1));
    bool failed = false;
    // As many bad blocks as the pool is large still pass; one more fails this socket only, and the
    // loop goes on so that the others get their tables.
    if (n > pool.reserved) {
      stop |= bbm::FailSocketF(m_mgr.m_prog_api_p, d, 0, 1,
                               "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n",
                               static_cast<int>(n), socket, static_cast<int>(pool.reserved));
      failed = true;
    } else {
      BuildDut(d, pool);
      // Without unplaced_text a bad block that found no replacement is accepted without a report.
      const u32 unplaced = pool.unplaced_text != nullptr ? Unplaced(d, pool) : NO_BLOCK;
      if (unplaced != NO_BLOCK) {
        // Its data would have no block: the DUT fails instead and keeps every block in place.
        stop |= bbm::FailSocketF(m_mgr.m_prog_api_p, d, 0, 1, pool.unplaced_text,
                                 static_cast<int>(unplaced), socket);
        m_table_cnt[d] = NO_BLOCK;
        failed = true;
      }
    }
    // No stale table of earlier devices goes out on a failed DUT.
    if (failed && m_pTablePage[d] != nullptr)
      std::memset(m_pTablePage[d], 0xFF, m_mgr.m_page_sz_bytes);
  }
  return stop;
}

u32 MonahansNRTable::Unplaced(u32 d, const Pool& pool) const {
  const u64 pool_start = PoolStart(pool);
  const BadBlockMgr::BadBlkTable* list = m_mgr.m_bad_blk_table[d];
  // Bad blocks inside the pool are passed over here, because the table gives them no replacement
  // anyway.
  for (u32 j = 0; j < TableEntries(d); ++j)
    if (list[j].dwBadBlk < pool_start && m_pReplBlocks[d][j] == NO_BLOCK) return list[j].dwBadBlk;
  return NO_BLOCK;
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
  // Set before the width test: when width_error is off, a bus of another width keeps its count and
  // replacements while the page stays all 0xFF.
  m_table_cnt[d] = n;
  const u32 bits = m_mgr.m_dev_word_bits;
  if (bits != 8 && bits != 16) {
    if (m_opt.width_error) Raise(ALG_ERR_GENERAL, __LINE__, "Not Supportted A\n");
    dbgprintf("Not Supportted A\n");
    return;
  }
  const bool high_first = bits == 16;
  const u64 pool_start = PoolStart(pool);
  // Signature 0x524E, the count, then {bad block, replacement} pairs, all 16-bit fields.
  bbm::bytes::PutField(page, 0x524E, 2, high_first);
  bbm::bytes::PutField(page + 2, n, 2, high_first);
  for (u32 j = 0; j < n; ++j) {
    bbm::bytes::PutField(page + 4 + 4 * j, list[j].dwBadBlk, 2, high_first);
    // With the pool starting at 2008, bad block 2010 is listed with 0xFFFF and bad block 50 with
    // its replacement. repl itself keeps the block found for both.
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
    // Tested after the lookup, so the check covers an unlisted block and a replacement alike.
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
  // The table owns the first 4 * m_reserved + 4 bytes, 164 for 40 blocks, and the image supplies
  // the rest, spare included. The table part is left alone, so the socket's buffer can be refilled
  // for each request.
  const u64 from = 4ull * m_reserved + 4;
  if (from < m_mgr.m_page_sz_bytes)
    std::memcpy(table + from, image_page + from, m_mgr.m_page_sz_bytes - from);
  return table;
}

void MonahansNRTable::SpareEcc6Byte(u8* page) const {
  SpareSectorCodes(page, &ecc::ECC_Monahans_6BYTE, m_mgr.m_dev_word_size == 2);
}

void MonahansNRTable::SpareSectorCodes(u8* page, SectorCode code, bool pair_swap) const {
  const u32 main = m_mgr.m_mainarea_sz_bytes;
  const u32 spare = m_mgr.m_spare_sz_bytes;
  const u8 width = static_cast<u8>(m_mgr.m_dev_word_size);
  for (u32 s = 0; s < main / kSectorBytes; ++s) {
    const u32 at = ECC6_SPARE_OFFSET + kEccBytes * s;
    // Codes that would run past the spare are left out, for this sector and the later ones.
    if (at + kEccBytes > spare) break;
    u8 e[kEccBytes];
    code(page + kSectorBytes * s, e, width);
    u8* out = page + main + at;
    // k ^ 1 exchanges neighbours, 0 with 1 and 2 with 3; it stays in range because kEccBytes is
    // even.
    for (u32 k = 0; k < kEccBytes; ++k) out[k] = pair_swap ? e[k ^ 1] : e[k];
  }
}

void MonahansNRTable::SpareOnChipEccFree(u8* page) const {
  u8* spare = page + m_mgr.m_mainarea_sz_bytes;
  // In 64 spare bytes this blanks 8-15, 24-31, 40-47 and 56-63. A partial chunk at the end is not
  // touched.
  for (u32 at = 0; at + kSpareChunk <= m_mgr.m_spare_sz_bytes; at += kSpareChunk)
    std::memset(spare + at + kSpareChunk / 2, 0xFF, kSpareChunk / 2);
}

void MonahansNRTable::CheckBchFits() const {
  const u64 main = m_mgr.m_mainarea_sz_bytes;
  // The code covers the main area and the first 32 spare bytes, and its parity follows: 2048 + 32
  // = 2080 bytes of data, parity at 2080-2109. A smaller main area would put the parity inside the
  // covered bytes.
  if (main + kBchSpareOffset < kBchData || main + kBchSpareOffset + kBchParity > m_mgr.m_page_sz_bytes)
    Raise(ALG_ERR_GENERAL, __LINE__, "Page too small for the boot ROM BCH code");
}

void MonahansNRTable::SpareBootRomBch(u8* page, bool over_swapped_copy) const {
  const bool x16 = m_mgr.m_dev_word_size == 2;
  u8 c[kBchParity];
  // The swap is done on a copy so that the page keeps its own byte order. CheckBchFits must have
  // passed, as kBchData bytes are read from the page.
  if (x16 && over_swapped_copy) {
    u8 copy[kBchData];
    std::memcpy(copy, page, kBchData);
    bbm::bytes::SwapPairs(copy, kBchData);
    ecc::CalBootRomEcc(copy, c);
  } else {
    ecc::CalBootRomEcc(page, c);
  }
  u8* out = page + m_mgr.m_mainarea_sz_bytes + kBchSpareOffset;
  // The parity is stored last byte first. On a 16-bit bus the pairs are then exchanged, so the
  // area begins with c[28], c[29].
  for (u32 m = 0; m < kBchParity; ++m) out[m] = c[kBchParity - 1 - m];
  if (x16) bbm::bytes::SwapPairs(out, kBchParity);
}

// ---------------------------------------------------------------- the scheme frame

const char* const MonahansNRScheme::m_ReservedBlocks_str = "MON: Number of Reserved blocks";
const char* const MonahansNRScheme::m_ForceFFTables_str =
    "MON: Force filling FF to reserved bad block tables";
const char* const MonahansNRScheme::m_NextReservedBlock_str = "MON: Next Block of Reserved Area";

// m_nr gets *this while the scheme is still being built; its constructor only keeps the reference
// and clears its own counts.
MonahansNRScheme::MonahansNRScheme(const BB_SCHEME_PARAMS& params, const Options& options)
    : BadBlockMgr(params),
      m_ReservedBlocks(options.default_reserved),
      m_NextReservedBlock(params.dev_blocks),
      m_bUpdateEcc(false),
      m_bForceFFTables(false),
      m_nr(*this, MonahansNRTable::Options{options.file, options.width_error}),
      m_opt(options) {}

MonahansNRScheme::~MonahansNRScheme() {
  m_nr.Free();
  dbgprintf("%s", m_opt.dtor_trace);
}

void MonahansNRScheme::Initialize() {
  dbgprintf(m_opt.init_trace, static_cast<int>(m_dev_word_size));
  BadBlockMgr::Initialize();
  EarlyParametersRead();
  m_nr.CheckLargePage();

  m_ReservedBlocks = m_opt.default_reserved;
  PoolBlocksRead(m_ReservedBlocks_str);

  u32 value = 0;
  m_bUpdateEcc = m_prog_api_p->SFValueGet(m_spec_func_spare_area_type, &value) != 0 && value != 0;
  if (m_bUpdateEcc) dbgprintf("Need to Update ECC field\n");
  EccParametersRead();

  value = 0;
  m_bForceFFTables = m_prog_api_p->SFValueGet(m_ForceFFTables_str, &value) != 0 && value == 1;

  value = m_dev_blocks;
  // When the feature is absent the member keeps its value, which the constructor set to the device
  // end.
  if (m_prog_api_p->SFValueGet(m_NextReservedBlock_str, &value) != 0) m_NextReservedBlock = value;
  // Below the device end the search would hand out blocks under the pool, which also take
  // image blocks of their own.
  if (m_NextReservedBlock < m_dev_blocks)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, m_opt.file,
               "the value of 'MON: Next Block of Reserved Area' is below the reserved area!");

  // These two come last because they need the final pool size; a later change of m_ReservedBlocks
  // would not reach the flags or buffers.
  m_nr.DeselectTop(m_ReservedBlocks);
  m_nr.Allocate(m_ReservedBlocks);
}

void MonahansNRScheme::PoolBlocksRead(const char* name) {
  char text[96];
  if (m_prog_api_p->SFValueGet(name, &m_ReservedBlocks) == 0) {
    std::snprintf(text, sizeof text, "Missed Special Feature '%s'", name);
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, m_opt.file, text);
  }
  // NumBlocksProgGet and RelocationPool subtract this count from m_dev_blocks, which would wrap
  // for a larger one.
  if (m_ReservedBlocks > m_dev_blocks) {
    std::snprintf(text, sizeof text, "the value of '%s' is over range!", name);
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, m_opt.file, text);
  }
  m_nr.CheckTableFits(m_ReservedBlocks);
  dbgprintf("Number of Reserved blocks=#%d\n", static_cast<int>(m_ReservedBlocks));
}

u32 MonahansNRScheme::NumBlocksProgGet() {
  // Image blocks stop below the pool: with 2048 device blocks and 40 reserved, an image of 2100
  // blocks is cut to 2008 and one of 500 stays whole.
  const u32 below_pool = m_dev_blocks - m_ReservedBlocks;
  return m_img_blocks < below_pool ? m_img_blocks : below_pool;
}

MonahansNRTable::Pool MonahansNRScheme::RelocationPool() const {
  MonahansNRTable::Pool pool;
  pool.reserved = m_ReservedBlocks;
  pool.next_reserved = m_NextReservedBlock;
  pool.reserved_start = m_dev_blocks - m_ReservedBlocks;
  pool.top_down = true;
  return pool;
}

bool MonahansNRScheme::BadBlocksReadNotify() {
  // Cleared before the base call, so that an early return leaves no counts from the previous
  // devices.
  m_nr.Clear();
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  const bool stop = DeviceCheck();
  // Build stands first in the test so that it runs even when DeviceCheck asks to stop; the other
  // order would skip it.
  return m_nr.Build(RelocationPool()) || stop;
}

void MonahansNRScheme::BlockNumTranslate(u32 logical, u32 phys[4]) {
  BlockNumTranslate(logical, phys, 0);
}

void MonahansNRScheme::BlockNumTranslate(u32 logical, u32 phys[4], u32) {
  m_nr.Translate(logical, phys);
}

void MonahansNRScheme::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                                   ImagePageInfo& window) {
  m_nr.PageDataGet(block, page, mode, data, window, m_bForceFFTables, [this](u32, u8* table) {
    // The callback finishes the table page only when the spare-area feature was set to a nonzero
    // value; otherwise it leaves the page as handed over.
    if (m_bUpdateEcc) TablePageFinish(table);
  });
}
