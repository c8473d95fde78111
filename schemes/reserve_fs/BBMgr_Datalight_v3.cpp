/*
 * Builds, for each socket, a map of the reserved blocks at the top of the device and the two pages
 * that store it. BMPBufferGenerate clears a socket's results, checks that its bad blocks fit, has
 * BlockMapGenerate choose the map pair and the replacements, and turns the map into pages.
 * Replacements are left in the bad-block list, the map's position in m_BMPBlock. Both methods work
 * from the areas that Initialize sets up, so it has to run first.
 */
#include "schemes/reserve_fs/BBMgr_Datalight_v3.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "bbm/HostServices.h"
#include "include/AlgorithmTypes.h"
#include "platform/debug.h"
#include "schemes/reserve_fs/FlashFXBMP.h"

namespace {
const char kFile[] = "BBMgr_Datalight_v3";
}  // namespace

BBMgrDatalight_v3::BBMgrDatalight_v3(const BB_SCHEME_PARAMS& params)
    : MapScheme(params, kFile),
      m_SpecialBBMarkTable(*this, kFile, FlashFXBMP::MarkTableOptions()) {}

BBMgrDatalight_v3::~BBMgrDatalight_v3() { dbgprintf("BBMgrDatalight_v3: dtor\n"); }

// ---------------------------------------------------------------- set-up

void BBMgrDatalight_v3::Initialize() {
  // A null result means success; otherwise it is the text for the error.
  const char* fault = TopAreasSetUp();
  if (fault != nullptr) ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, fault);
  DataSetUp(&m_SpecialBBMarkTable);
}

// ---------------------------------------------------------------- the map and the BMP pages

u32 BBMgrDatalight_v3::BlockMapGenerate(int dut, u32* map, bool fromTop) {
  // Entry 0 is the last block of the device and indexes grow downwards: with last block 1023,
  // block 1020 is entry 3.
  const u32 entries = MapEntries();
  for (u32 e = 0; e < entries; ++e) map[e] = FlashFXBMP::FREE;
  BadBlkTable* list = m_bad_blk_table[dut];
  const u32 n = m_bad_blk_cnt[dut];
  char text[96];

  // The list must be in ascending block order: this loop takes the reserved-area blocks from its
  // end, the replacement loop takes the others from its start.
  for (u32 i = n; i-- > 0 && list[i].dwBadBlk >= m_RBAStart;) {
    const u32 index = m_LastBlock - list[i].dwBadBlk;
    map[index] = FlashFXBMP::BAD;
    std::snprintf(text, sizeof text, "RBA area bad blocks - Skt:%X Index:%X",
                  static_cast<unsigned>(dut), index);
    m_prog_api_p->EvtLogPost(text);
  }

  // The map pair: the first two neighbouring free entries among the top m_blk_bad_max - 1.
  u32 pair = NO_BLOCK;
  // Writing i + 3 avoids the wrap that m_blk_bad_max - 3 would have for small values. With 20, the
  // pairs 0/1 to 17/18 are tried, and the lowest index, meaning the highest blocks, wins.
  for (u32 i = 0; i + 3 <= m_blk_bad_max && pair == NO_BLOCK; ++i)
    if (map[i] == FlashFXBMP::FREE && map[i + 1] == FlashFXBMP::FREE) pair = i;
  // Only an RBA of two blocks has its top pair outside the search; both must be good.
  if (pair == NO_BLOCK && map[0] == FlashFXBMP::FREE && map[1] == FlashFXBMP::FREE) pair = 0;
  // No pair: the socket has no place for its map (a bad block never becomes a map block).
  if (pair == NO_BLOCK) return NO_BLOCK;
  // Marked before replacements are handed out, so a search from the top passes over the pair.
  map[pair] = map[pair + 1] = FlashFXBMP::MAP;
  const u32 upper = m_LastBlock - pair;

  // Example with last block 1023, the pair at 1023 and 1022, and block 17 bad: the search from the
  // top reaches 1021, so 17 is redirected there and map[2] holds 17 with REPLACES.
  u32 c = fromTop ? m_LastBlock : upper - 2;
  for (u32 i = 0; i < n && list[i].dwBadBlk < m_RBAStart; ++i) {
    while (c >= m_RBAStart && map[m_LastBlock - c] != FlashFXBMP::FREE) --c;
    if (c < m_RBAStart)
      ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "BlockMapGenerate found too many blocks!\n");
    list[i].dwReDirectBlk = c;
    map[m_LastBlock - c] = list[i].dwBadBlk | FlashFXBMP::REPLACES;
    std::snprintf(text, sizeof text, "Main Area bad blocks - Skt:%x Index:%X",
                  static_cast<unsigned>(dut), m_LastBlock - c);
    m_prog_api_p->EvtLogPost(text);
    --c;
  }
  return upper;
}

bool BBMgrDatalight_v3::BMPBufferGenerate() {
  const u32 entries = MapEntries();
  bbm::HostArray<u32> map;
  if (!map.Allocate(m_prog_api_p, entries))
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "Malloc is not successful.");
  const u32 main_bytes = m_page_size * m_dev_word_size;
  const FlashFXBMP::Fields fields{
      m_dev_blocks - m_blk_bad_max,
      FlashFXBMP::BlockSizeCode(m_page_size * m_pages_per_blk * m_dev_word_size),
      m_blk_bad_max,
      main_bytes,
      m_BMPPageBytes,
      m_dev_word_size};

  bool stop = false;
  char text[96];
  for (u32 d = 0; d < kMaxSockets; ++d) {
    const u32 n = m_bad_blk_cnt[d];
    // Clears what an earlier run left; a socket that fails below keeps redirects of 0 and
    // NO_BLOCK.
    for (u32 i = 0; i < n; ++i) m_bad_blk_table[d][i].dwReDirectBlk = 0;
    m_BMPBlock[d] = NO_BLOCK;
    for (u8* page : m_BMPPage[d]) std::memset(page, 0xFF, m_BMPPageBytes);

    bool failed = false;
    // Each bad block uses up one reserved block, as a bad one there or as a replacement, and the
    // map needs two more: by the second test, 20 reserved blocks allow 18 bad ones.
    if (n > m_blk_bad_max || n + 2 > m_RBABlocks) {
      std::snprintf(text, sizeof text, "Reserved block array too small, need:%d blocks on DUT%d \n",
                    static_cast<int>(n), static_cast<int>(d + 1));
      stop |= bbm::FailSocket(m_prog_api_p, d, text);
      failed = true;
    }
    // At 512 bytes, 118 bad blocks pass and 119 fail. This test runs even after the first one
    // failed, so a socket can be reported twice.
    if ((n > 118 && main_bytes == 512) || (n > 502 && main_bytes == 2048) ||
        (n > 1014 && main_bytes == 4096)) {
      std::snprintf(text, sizeof text, "Map table is too small for %d blocks on DUT%d \n",
                    static_cast<int>(n), static_cast<int>(d + 1));
      stop |= bbm::FailSocket(m_prog_api_p, d, text);
      failed = true;
    }
    // A failed socket gets no map, no replacements and no map blocks.
    if (failed) continue;

    // One map buffer serves the sockets in turn, as BlockMapGenerate resets its entries to FREE
    // first.
    const u32 upper = BlockMapGenerate(static_cast<int>(d), map.Get(), true);
    if (upper == NO_BLOCK) {
      std::snprintf(text, sizeof text, "No two good blocks for the map in the RBA area on DUT%d \n",
                    static_cast<int>(d + 1));
      stop |= bbm::FailSocket(m_prog_api_p, d, text);
      continue;
    }
    // The returned block is the higher of the pair; the lower one is stored.
    m_BMPBlock[d] = upper - 1;
    for (u32 c = 0; c < 2; ++c)
      FlashFXBMP::BuildPage(m_BMPPage[d][c], fields, c, map.Get(), entries);
  }
  return stop;
}

// ---------------------------------------------------------------- parity and ECC

u32 BBMgrDatalight_v3::DclEccGenerate(const u8* data, u32 count) const {
  return FlashFXBMP::DclEccGenerate(data, count);
}

BB_SCHEME_REGISTER(0x4C, "Datalight FlashFX Pro 3.0", "BBMgr_Datalight_v3",
                   &BadBlockMgr::New<BBMgrDatalight_v3>);
