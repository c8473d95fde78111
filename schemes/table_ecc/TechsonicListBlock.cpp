/*
 * Puts a per-socket bad block list in front of a skip-mapped image and feeds it to the programmer
 * as one more logical block. Initialize reads the offset and allocates a page buffer per socket,
 * BadBlocksReadNotify fills the buffers once the base has its bad block tables, and PageDataGet
 * hands them out for the list block. The block counts and BlockNumTranslate share one rule: a
 * nonzero offset removes the list block.
 */
#include "schemes/table_ecc/TechsonicListBlock.h"

#include <cstring>

#include "bbm/ByteOrder.h"
#include "include/AlgorithmTypes.h"
#include "platform/debug.h"

namespace {
constexpr u32 kMagicBytes = 13;
constexpr u32 kCountAt = 16;
}  // namespace

const char* const TechsonicListBlock::m_spec_func_offset = "device blocks offset";

TechsonicListBlock::~TechsonicListBlock() {
  dbgprintf("%s", m_layout.dtor_trace);
  m_pListPage.Release();
}

void TechsonicListBlock::Initialize() {
  BadBlockMgr::Initialize();
  for (u32 d = 0; d < kMaxSockets; ++d)
    if (m_pListPage[d] == nullptr)
      m_pListPage.At(d).AllocateOrRaise(m_prog_api_p, m_page_sz_bytes,
                                        "No memory for the list pages.", m_layout.file, __LINE__,
                                        0xFF);
  u32 offset = 0;
  m_dwBlockOffset = m_prog_api_p->SFValueGet(m_spec_func_offset, &offset) ? offset : 0;
  // The offset must be set before this point, because NumBlocksProgGet depends on it through Room
  // and HasListBlock.
  if (m_layout.mode5 && NumBlocksProgGet() != 0) {
    const u32 table = NumBlocksProgGet() - 1;
    m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, table, true);
    m_prog_api_p->BlockFlagSet(BLKFLAG_ERASE, table, true);
    m_prog_api_p->BlockFlagsCommit();
  }
}

u32 TechsonicListBlock::Room() const { return m_dev_blocks - m_dwBlockOffset - m_blk_bad_max; }

u32 TechsonicListBlock::NumBlocksProgGet() {
  const u32 room = Room();
  const u32 list = HasListBlock() ? 1 : 0;
  // With room for 1000 blocks and a list block, an image of 900 gives 900 here but 901 in the
  // other mode; an image of 1000 gives 1001 in both.
  if (m_layout.mode5) return m_img_blocks < room ? m_img_blocks : room + list;
  return (m_img_blocks < room ? m_img_blocks : room) + list;
}

u32 TechsonicListBlock::NumBlocksReadGet() {
  const u32 room = Room();
  return m_img_blocks < room ? m_img_blocks : room;
}

void TechsonicListBlock::BlockNumTranslate(u32 block, u32 phys[4]) {
  // The list is programmed last yet lands at logical position 0, so the image blocks before it
  // shift up by one.
  if (HasListBlock() && block == NumBlocksProgGet() - 1)
    BBMgr_Skip::BlockNumTranslate(0, phys);
  else
    BBMgr_Skip::BlockNumTranslate(block + m_dwBlockOffset + 1, phys);
}

void TechsonicListBlock::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                                     ImagePageInfo& window) {
  if (block > NumBlocksProgGet() || page > m_pages_per_blk)
    ErrorRaise(ALG_ERR_RANGE, __LINE__, m_layout.file, nullptr);
  if (HasListBlock() && block == NumBlocksProgGet() - 1) {
    mode = DATA_MODE_PER_DUT;
    for (u32 d = 0; d < kMaxSockets; ++d) data[d] = m_pListPage[d];
    return;
  }
  BadBlockMgr::PageDataGet(block, page, mode, data, window);
}

bool TechsonicListBlock::BadBlocksReadNotify() {
  // A true result from the base ends the call with the page buffers left as they were.
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  for (u32 d = 0; d < kMaxSockets; ++d) ComposeListPage(d);
  return false;
}

void TechsonicListBlock::ComposeListPage(u32 d) {
  u8* p = m_pListPage[d];
  if (p == nullptr) return;
  // The whole page in bytes, on a 16-bit bus as on an 8-bit one.
  std::memset(p, 0xFF, m_page_sz_bytes);
  std::memcpy(p, m_layout.magic, kMagicBytes);
  p[kMagicBytes] = 0x00;
  const u32 n = m_bad_blk_cnt[d];
  bbm::bytes::PutField(p + kCountAt, n + 1, m_layout.count_bytes, false);
  u8* at = p + kCountAt + m_layout.count_bytes;
  at[0] = 0x00;
  at[1] = 0x00;
  // A one-byte count puts the first entry at byte 19, a two-byte count at byte 20.
  at += 2;
  // Entries that fit the page.
  const u32 room = (m_page_sz_bytes - static_cast<u32>(at - p)) / 2;
  for (u32 j = 0; j < n && j < room; ++j)
    bbm::bytes::PutLe16(at + 2 * j, m_bad_blk_table[d][j].dwBadBlk);
}
