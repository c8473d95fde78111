#include "schemes/reserve_fs/FlashFXBMP.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "bbm/BadList.h"
#include "bbm/ByteOrder.h"
#include "bbm/HostServices.h"
#include "ecc/Monahans_ECC.h"
#include "ecc/hamming.h"
#include "include/AlgorithmTypes.h"

namespace FlashFXBMP {

using bbm::bytes::PutLe16;
using bbm::bytes::PutLe32;

u32 BlockSizeCode(u32 bytes) {
  for (u32 code = 15; code <= 21; ++code)
    if (bytes == 1u << code) return code;
  return bytes;
}

bool InsertParity(u32& value, int mode, int bit) {
  if (bit < 0 || bit > 31) return false;
  const u32 mask = 1u << bit;
  value &= ~mask;
  const bool odd = __builtin_parity(value) != 0;
  // mode 1: set the bit when the others hold an even number of ones
  if (mode == 1 ? !odd : odd) value |= mask;
  return true;
}

bool InsertParity(u16& value, int mode, int bit) {
  if (bit < 0 || bit > 15) return false;
  u32 v = value;
  InsertParity(v, mode, bit);
  value = static_cast<u16>(v);
  return true;
}

void BuildPage(u8* page, const Fields& f, u32 copy, const u32* map, u32 entries) {
  std::memset(page, 0xFF, f.page_bytes);
  std::memcpy(page, kSignature, sizeof kSignature);
  u32 users = f.user_blocks;
  InsertParity(users, 1, 31);
  u32 size = f.block_size;
  InsertParity(size, 1, 15);
  u16 rba = static_cast<u16>(f.rba_blocks);
  InsertParity(rba, 1, 15);
  PutLe32(page + 8, users);
  PutLe16(page + 12, size);
  PutLe16(page + 14, copy == 0 ? 0x0000 : 0xFFFF);
  PutLe32(page + 16, users);
  PutLe16(page + 20, size);
  PutLe16(page + 22, f.main_bytes <= 512 ? 512 : 2048);
  PutLe16(page + 26, rba);
  PutLe16(page + 28, rba);
  for (u32 e = 0; e < entries; ++e) PutLe32(page + HEADER_BYTES + 4 * e, map[e]);
  if (f.word_bytes == 2) bbm::bytes::SwapPairs(page, f.page_bytes);
}

u32 DclEccGenerate(const u8* data, u32 count) {
  const ecc::HammingTerms t = ecc::HammingParityTerms(data, count);
  u32 c = 0x3F;
  for (unsigned k = 0; k < 3; ++k)
    for (unsigned v = 0; v < 2; ++v)
      if (t.CP(k, v != 0)) c ^= 1u << (2 * k + v);
  // LO: complement of the xor of the odd-parity bytes' indices; LE: the same over the indices'
  // complements, which differs from LO's xor by all ones when the count of such bytes is odd.
  const u32 lo = ~t.odd_index;
  const u32 le = t.Total() ? t.odd_index : ~t.odd_index;
  u32 word = c;
  for (u32 j = 0; j <= 12; ++j) word |= (le >> j & 1) << (6 + 2 * j) | (lo >> j & 1) << (7 + 2 * j);
  return word;
}

void DclEcc3(const u8* data512, u8 out[3]) {
  const u32 word = DclEccGenerate(data512, 512);
  out[0] = static_cast<u8>(word >> 14);
  out[1] = static_cast<u8>(word >> 6);
  out[2] = static_cast<u8>((word & 0x3F) << 2 | 0x03);
}

namespace {
constexpr SpecialBBmarkTable::Mark kMarksBus16[] = {
    {0, SPBBM_LOW_ALL}, {2, SPBBM_LOW_ALL}, {6, SPBBM_END}};
constexpr SpecialBBmarkTable::Codes kMarkTable{9, {}, kMarksBus16};
}  // namespace

SpecialBBmarkTable::Options MarkTableOptions() {
  SpecialBBmarkTable::Options o;
  o.form = SpecialBBmarkTable::FORM_CODES;
  o.codes = &kMarkTable;
  return o;
}

const char* AreaFault(const Areas& a) {
  if (a.img_blocks > a.dev_blocks) return "Image blks exceed device blks";
  if (a.uba_start >= a.dev_blocks) return "UBA area exceeds device size.";
  if (static_cast<u64>(a.rba_start) + a.rba_blocks > a.dev_blocks)
    return "RBA area exceeds device size.";
  if (a.rba_start <= a.uba_start && a.uba_start <= static_cast<u64>(a.rba_start) + a.rba_blocks)
    return "UBA start block is in RBA area.";
  if (a.img_blocks < static_cast<u64>(a.rba_blocks) + a.uba_start)
    return "Image blks less than RBA blks";
  if (a.rba_blocks < 2) return "RBA area too small for the two map blocks.";
  if (a.rba_blocks > a.entries) return "RBA area too large for the BMP map table.";
  return nullptr;
}

void TranslateData(const BadBlockMgr& mgr, u32 logical, u32 uba_start, u32 rba_start,
                   u32 rba_blocks, u32 phys[4]) {
  u64 p = static_cast<u64>(logical) + uba_start;
  if (uba_start <= rba_start && rba_start <= p) p += rba_blocks;
  const u32 block = p < mgr.m_dev_blocks ? static_cast<u32>(p) : 0xFFFFFFFFu;
  for (u32 d = 0; d < BadBlockMgr::kMaxSockets; ++d) {
    const bbm::BadList list = bbm::BadList::Of(mgr, d);
    const int i = list.IndexOf(block);
    // A bad block that got no replacement has no block on this socket.
    phys[d] = i < 0                              ? block
              : list.table[i].dwReDirectBlk != 0 ? list.table[i].dwReDirectBlk
                                                 : 0xFFFFFFFFu;
  }
}

bool MapBlockPage(u32 copy, u32 page, u8* const bmp[4][2], u8* blank,
                  BadBlockMgr::DATA_MODE_E& mode, u8* data[4]) {
  if (page != 0) {
    mode = BadBlockMgr::DATA_MODE_COMMON;
    for (u32 d = 0; d < BadBlockMgr::kMaxSockets; ++d) data[d] = blank;
    return true;
  }
  if (copy >= 2) return false;
  mode = BadBlockMgr::DATA_MODE_PER_DUT;
  for (u32 d = 0; d < BadBlockMgr::kMaxSockets; ++d) data[d] = bmp[d][copy];
  return true;
}

WalkResult TopDownWalk(const WalkArea& area, BadBlockMgr::BadBlkTable* list, u32 n, u32* map) {
  constexpr u32 kNone = 0xFFFFFFFFu;
  for (u32 e = 0; e < area.entries; ++e) map[e] = FREE;
  for (u32 i = 0; i < n; ++i) list[i].dwReDirectBlk = 0;
  // Entry w is block last_block - w: a block is in reach while it is in the RBA and has an entry.
  const auto reach = [&](u32 w) {
    return w < area.entries && static_cast<u64>(area.last_block) - w >= area.rba_start;
  };

  // 1. From the top: t is the upper block of the pair looked at, w its entry.
  u32 w = 0;
  for (u32 i = n; i-- > 0;) {
    const u32 bad = list[i].dwBadBlk;
    const u32 t = area.last_block - w;
    u32 skip = 0;
    if (bad == t) skip = 1;
    else if (t > 0 && bad == t - 1) skip = 2;  // t has no good neighbour below it
    if (skip == 0) break;
    if (!reach(w + skip + 1)) return {kNone, true};
    for (u32 k = 0; k < skip; ++k) map[w + k] = BAD;
    w += skip;
  }
  if (!reach(w + 1)) return {kNone, true};
  map[w] = map[w + 1] = MAP;
  const u32 lower = area.last_block - (w + 1);
  w += 2;

  // 2. Replacements below the pair; each listed block met on the way is appended as BAD.
  for (u32 j = 0; j < n; ++j) {
    const u32 bad = list[j].dwBadBlk;
    if (bad < area.fs_start || bad >= area.rba_start) continue;
    for (u32 i = n; i-- > 0;) {
      if (!reach(w)) return {lower, true};
      if (list[i].dwBadBlk == area.last_block - w) map[w++] = BAD;
    }
    if (!reach(w)) return {lower, true};
    u32 entry = bad | REPLACES;
    if (area.fs_relative) {
      entry = bad - area.fs_start;
      InsertParity(entry, 1, 31);
    }
    list[j].dwReDirectBlk = area.last_block - w;
    map[w++] = entry;
  }
  return {lower, false};
}

void TagMapPages(const BadBlockMgr& mgr, BadBlockMgr::DATA_MODE_E mode, u8* const data[4]) {
  if (mode != BadBlockMgr::DATA_MODE_PER_DUT) return;
  const u32 bytes = std::min<u32>(sizeof kMapPageTag, mgr.m_spare_sz_bytes);
  for (u32 d = 0; d < BadBlockMgr::kMaxSockets; ++d)
    if (data[d] != nullptr) std::memcpy(data[d] + mgr.m_mainarea_sz_bytes, kMapPageTag, bytes);
}

bool CodesFit(u32 main_bytes, u32 spare_bytes) {
  return 40u + 6u * static_cast<u64>(main_bytes / 512) <= spare_bytes;
}

void PlaceMonahansCodes(u8* page, u32 main_bytes, u32 word_bytes) {
  for (u32 i = 0; i < main_bytes / 512; ++i) {
    u8 code[6];
    ecc::ECC_Monahans_6BYTE(page + 512 * i, code, static_cast<u8>(word_bytes));
    for (u32 k = 0; k < 6; ++k) page[BusIndex(main_bytes + 40 + 6 * i + k, word_bytes)] = code[k];
  }
}

void SelectMapBlocks(FlashProgAPI* api, u32 data_blocks) {
  api->BlockFlagSet(BLKFLAG_PROGRAM, data_blocks, true);
  api->BlockFlagSet(BLKFLAG_PROGRAM, data_blocks + 1, true);
  api->BlockFlagsCommit();
}

void PostMaxUserData(FlashProgAPI* api, u32 page_words, u32 word_bytes, u32 data_blocks,
                     u32 pages_per_blk) {
  const u64 bytes = static_cast<u64>(page_words) * word_bytes * data_blocks * pages_per_blk;
  char text[64];
  std::snprintf(text, sizeof text, "Max user data size = %llu bytes",
                static_cast<unsigned long long>(bytes));
  api->EvtLogPost(text);
}

MapScheme::MapScheme(const BB_SCHEME_PARAMS& params, const char* file)
    : BadBlockMgr(params),
      m_RBAStart(0),
      m_RBABlocks(0),
      m_UBAStart(0),
      m_DataBlocks(0),
      m_BMPPageBytes(0),
      m_BMPPage{},
      m_BlankPage(nullptr),
      m_LastBlock(params.dev_blocks - 1),
      m_BMPBlock{NO_BLOCK, NO_BLOCK, NO_BLOCK, NO_BLOCK},
      m_File(file) {}

u32 MapScheme::MapEntries() const { return FlashFXBMP::MapEntries(m_page_size * m_dev_word_size); }

const char* MapScheme::TopAreasSetUp() {
  m_blk_bad_max = ReservedBlocks(m_dev_blocks);
  BadBlockMgr::Initialize();
  for (u32& n : m_bad_blk_cnt) n = 0;

  AllocateBMPPages();

  m_RBAStart = m_dev_blocks - m_blk_bad_max;
  m_RBABlocks = m_blk_bad_max;
  m_UBAStart = 0;
  return AreaFault({m_img_blocks, m_dev_blocks, m_UBAStart, m_RBAStart, m_RBABlocks, MapEntries()});
}

void MapScheme::DataSetUp(SpecialBBmarkTable* marks) {
  m_DataBlocks = DataBlocks(m_img_blocks, m_UBAStart, m_RBAStart, m_RBABlocks);
  SelectMapBlocks(m_prog_api_p, m_DataBlocks);

  if (marks != nullptr && !marks->Built() && HasSpecialBBmark()) marks->SpecialBBmarkTableBuild();

  PostMaxUserData(m_prog_api_p, m_page_size + (m_spare_area_enable == 1 ? m_spare_size : 0),
                  m_dev_word_size, m_DataBlocks, m_pages_per_blk);
}

bool MapScheme::WalkChecks(u32 d, u32 n, bool short_of_blocks) {
  const u32 main_bytes = m_page_size * m_dev_word_size;
  bool stop = false;
  // A walk that ran out of reserved blocks fails the socket like the count does, once.
  if (n > m_blk_bad_max || n + 2 > m_RBABlocks || short_of_blocks)
    stop |= bbm::FailSocketF(m_prog_api_p, d, 0, 1,
                             "Reserved block array too small, need:%d blocks on DUT%d \n",
                             static_cast<int>(n), static_cast<int>(d + 1));
  if ((n > 118 && main_bytes == 512) || (n > 502 && main_bytes == 2048) ||
      (n > 1014 && main_bytes == 4096))
    stop |= bbm::FailSocketF(m_prog_api_p, d, 0, 1,
                             "Map table is too small for %d blocks on DUT%d \n",
                             static_cast<int>(n), static_cast<int>(d + 1));
  return stop;
}

void MapScheme::AllocateBMPPages() {
  m_BMPPageBytes = (m_page_size + m_spare_size) * m_dev_word_size;
  const size_t bytes = static_cast<size_t>(m_BMPPageBytes) * 9;
  m_PageStore.reset(new (std::nothrow) u8[bytes]);
  if (m_PageStore == nullptr)
    ErrorRaise(ALG_ERR_NO_MEMORY, __LINE__, m_File, "Cannot allocate the BMP pages.");
  std::memset(m_PageStore.get(), 0xFF, bytes);
  for (u32 d = 0; d < kMaxSockets; ++d)
    for (u32 c = 0; c < 2; ++c) m_BMPPage[d][c] = m_PageStore.get() + (2 * d + c) * m_BMPPageBytes;
  m_BlankPage = m_PageStore.get() + 8 * m_BMPPageBytes;
}

void MapScheme::BlockNumTranslate(u32 logical, u32 phys[4]) {
  if (logical == m_DataBlocks || logical == m_DataBlocks + 1) {
    const u32 k = logical - m_DataBlocks;
    for (u32 d = 0; d < kMaxSockets; ++d)
      phys[d] = m_BMPBlock[d] == NO_BLOCK ? NO_BLOCK : m_BMPBlock[d] + k;
    return;
  }
  TranslateData(*this, logical, m_UBAStart, m_RBAStart, m_RBABlocks, phys);
}

u32 MapScheme::NumWordsProgPerPageGet(u32 block, u32 /*page*/) {
  return m_spare_area_enable != 0 || block >= m_DataBlocks ? m_page_size + m_spare_size
                                                           : m_page_size;
}

u32 MapScheme::NumWordsReadPerPageGet(u32 /*block*/, u32 /*page*/) {
  return m_spare_area_enable != 0 ? m_page_size + m_spare_size : m_page_size;
}

void MapScheme::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                            ImagePageInfo& window) {
  if (block < m_DataBlocks) {
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    return;
  }
  if (!MapBlockPage(block - m_DataBlocks, page, m_BMPPage, m_BlankPage, mode, data))
    ErrorRaise(ALG_ERR_ASSERT, __LINE__, m_File, "assert failed: bmp_copy<2 && bmp_copy>=0");
}

bool MapScheme::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  return BMPBufferGenerate();
}

void MapScheme::InsertParityBit(u16& value, int mode, int bit) {
  if (!InsertParity(value, mode, bit))
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, m_File, "parity bit location invalid");
}

void MapScheme::InsertParityBit(u32& value, int mode, int bit) {
  if (!InsertParity(value, mode, bit))
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, m_File, "parity bit location invalid");
}

}  // namespace FlashFXBMP
