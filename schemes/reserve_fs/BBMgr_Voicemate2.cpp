#include "schemes/reserve_fs/BBMgr_Voicemate2.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bbm/ByteOrder.h"
#include "bbm/LeftOutData.h"
#include "ecc/hamming.h"
#include "host/LM_Phapi.h"
#include "platform/debug.h"

namespace {
constexpr u32 kNoBlock = 0xFFFFFFFF;
constexpr char kName[] = "Voicemate2";
constexpr u32 kFirstEcc = 124, kSecondEcc = 252, kHalf = 128;
constexpr u32 kRegionTableEnd = 68;  // R_k + 4 .. R_k + 67 follow B_k + 2
}  // namespace

const BBMgr_Voicemate2::Form BBMgr_Voicemate2::kForm = {
    "BBMgr_Voicemate2",
    "BBMgr_Voicemate2: dtor\n",
    {{1, 64, -1, 0}, {193, 448, 19, 20}, {449, 512, 21, 22}, {513, 0, 23, -1}},
    330,
    {{2, 2}, {2, 2}, {2, 2}, {2, 2}, {2, 2}, {2, 2}, {2, 2}, {3, 3}},
    8,
    192,
    {{79, 80, 7}, {0, 0, 0}},
    1,
};

BBMgr_Voicemate2::BBMgr_Voicemate2(const BB_SCHEME_PARAMS& params, const Form& form, u32 languages)
    : BBMgr_Skip(params),
      m_dwMainBytes(m_page_size * m_dev_word_size),
      m_dwSpareBytes(m_spare_size * m_dev_word_size),
      m_dwPageBytes((m_page_size + m_spare_size) * m_dev_word_size),
      m_dwLanguageCnt(languages),
      m_form(form) {}

BBMgr_Voicemate2::~BBMgr_Voicemate2() {
  dbgprintf("%s", m_form.dtor_text);
  m_pMngBlock.Release();
  m_pPageBuf.Release();
}

// ---------------------------------------------------------------- set-up

u32 BBMgr_Voicemate2::SavedBlockNumber(u32 i) const {
  static constexpr u32 kRegionSaved[6] = {0, 1, 2, 3, 68, 69};
  if (i < 2 * m_form.sent_count)
    return i % 2 == 0 ? m_form.sent[i / 2].table : m_form.sent[i / 2].ecc;
  i -= 2 * m_form.sent_count;
  return Region(i / 6) + kRegionSaved[i % 6];
}

u8* BBMgr_Voicemate2::SavedBlock(u32 block, int dut) const {
  if (m_pWorkSpace == nullptr) return nullptr;
  for (u32 i = 0; i < SavedCount(); ++i)
    if (SavedBlockNumber(i) == block)
      return m_pWorkSpace + (u64{i} * 5 + static_cast<u32>(dut + 1)) * BlockBytes();
  return nullptr;
}

void BBMgr_Voicemate2::Initialize() {
  const char* file = m_form.file;
  // The regions must lie above the last fixed skip area, or its end (R_0 - 1) wraps.
  const u64 regions = u64{m_form.tail} + u64{kRegionBlocks} * m_dwLanguageCnt;
  const u32 floor = m_form.areas[3].start;
  if (u64{m_dev_blocks} < regions + floor + 1)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, file,
               "Voicemate2 language regions overlap the skip areas.");
  m_dwRegion0 = static_cast<u32>(m_dev_blocks - regions);
  if (m_dwPageBytes < kBadEntriesAt + 4)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, file,
               "Page too small for the Voicemate2 management page.");
  m_dwListedMax = std::min(kMaxListed, (m_dwPageBytes - kBadEntriesAt) / 4);

  for (u32 d = 0; d < kMaxSockets; ++d)
    if (m_pMngBlock.At(d).Empty())
      m_pMngBlock.At(d).AllocateOrRaise(m_prog_api_p, m_dwPageBytes,
                                        "Unable to allocate the management page", file, __LINE__,
                                        0xFF);
  if (m_pPageBuf.Empty())
    m_pPageBuf.AllocateOrRaise(m_prog_api_p, m_dwPageBytes, "Unable to allocate the page buffer",
                               file, __LINE__, 0xFF);
  void* area = nullptr;
  const u32 size = m_prog_api_p->WorkSpaceGet(&area);
  if (area == nullptr || size < WorkSpaceBytes())
    ErrorRaise(ALG_ERR_NO_MEMORY, __LINE__, file, "Work space too small for the Voicemate2 blocks");
  m_pWorkSpace = static_cast<u8*>(area);
  for (u32 i = 0; i < SavedCount(); ++i) {
    u8* dst = SavedBlock(SavedBlockNumber(i), -1);
    // Past the image's end a block reads erased.
    std::memset(dst, 0xFF, BlockBytes());
    const u64 at = u64{SavedBlockNumber(i)} * BlockBytes();
    if (at <= 0xFFFFFFFFu) m_prog_api_p->ImageBufGet(static_cast<u32>(at), &dst, BlockBytes());
  }
  m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, 65, true);
  m_prog_api_p->BlockFlagsCommit();
  BadBlockMgr::Initialize();
}

void BBMgr_Voicemate2::NewDevicesNotify() {
  BadBlockMgr::NewDevicesNotify();
  for (u32 d = 0; d < kMaxSockets; ++d) {
    u8* page = MngPage(d);
    if (page == nullptr) continue;
    std::memset(page, 0xFF, m_dwPageBytes);
    std::memcpy(page, kName, sizeof kName - 1);
    Store_Address_Into_Managment_Block(d, 1, 65);
    for (const SkipArea& a : m_form.areas)
      if (a.fixed_entry >= 0)
        Store_Address_Into_Managment_Block(d, static_cast<u32>(a.fixed_entry), a.start);
    if (m_form.tail != 0) {
      Store_Address_Into_Managment_Block(d, 24, m_dev_blocks - m_form.tail);
      Store_Address_Into_Managment_Block(d, 25, m_dev_blocks);
    }
  }
  if (m_pWorkSpace == nullptr) return;
  for (u32 i = 0; i < SavedCount(); ++i) {
    const u32 b = SavedBlockNumber(i);
    for (u32 d = 0; d < kMaxSockets; ++d)
      std::memcpy(SavedBlock(b, static_cast<int>(d)), SavedBlock(b, -1), BlockBytes());
  }
}

// ---------------------------------------------------------------- management page

void BBMgr_Voicemate2::Store_Address_Into_Managment_Block(u32 dut, u32 entry, u32 block) {
  const u32 at = entry < 100   ? 10 + 4 * entry
                 : entry < 200 ? kHalf + 4 * (entry - 100)
                               : kBadEntriesAt + 4 * (entry - 200);
  if (at + 4 > m_dwPageBytes) return;
  bbm::bytes::PutBe32(MngPage(dut) + at, block * MainPerBlock());
}

void BBMgr_Voicemate2::Store_ECC_Into_Managment_Block(u32 dut, u32 half, u32 ecc) {
  bbm::bytes::PutBe32(MngPage(dut) + (half == 0 ? kFirstEcc : kSecondEcc), ecc);
}

u32 BBMgr_Voicemate2::tools_calculate_ecc(const u8* data, u32 n) {
  const ecc::HammingTerms t = ecc::HammingParityTerms(data, n);
  const u32 line = n > 4 ? t.LinePairs(0, 4) | t.LinePairs(4, 3) << 8 : t.LinePairs(0, 2);
  return t.ColumnPairs() << 16 | line;
}

u32 BBMgr_Voicemate2::Search_Valid_Block(u32 dut, u32 block) const {
  const u64 b = bbm::BadList::Of(*this, dut).GoodAtOrAbove(block);
  return b > kNoBlock ? kNoBlock : static_cast<u32>(b);
}

u32 BBMgr_Voicemate2::Assign_Dynamic_Region(u32 dut, u32 block, u32 n) const {
  const bbm::BadList list = bbm::BadList::Of(*this, dut);
  u64 p = block;
  for (u64 i = 0; i < n;) {
    if (list.Has(p + i)) {
      p += i + 1;
      i = 0;
    } else {
      ++i;
    }
  }
  return p > kNoBlock ? kNoBlock : static_cast<u32>(p);
}

bool BBMgr_Voicemate2::FillEntries(u32 d) {
  bool inside = true;
  // A run found at or past end has left its area.
  auto within = [&](u32 first, u32 blocks, u32 end) {
    if (u64{first} + blocks > end) inside = false;
  };
  for (const SkipArea& a : m_form.areas) {
    if (a.good_entry < 0) continue;
    const u32 g = Search_Valid_Block(d, a.start);
    within(g, 1, AreaLast(a) + 1);
    Store_Address_Into_Managment_Block(d, static_cast<u32>(a.good_entry), g);
  }
  u32 next = 65, entry = 2;
  for (u32 i = 0; i < m_form.unit_count; ++i) {
    const Unit& u = m_form.units[i];
    const u32 start = Assign_Dynamic_Region(d, next, u.size);
    within(start, u.size, m_form.fold);
    m_dwDynStart[d][i] = start;
    Store_Address_Into_Managment_Block(d, entry++, start);
    for (u32 e = 1; e < u.entries; ++e)
      Store_Address_Into_Managment_Block(d, entry++, start + u.size);
    next = start + u.size;
  }
  u8* page = MngPage(d);
  Store_ECC_Into_Managment_Block(d, 0, tools_calculate_ecc(page, kHalf));
  for (u32 k = 0; k < m_dwLanguageCnt; ++k) {
    const u32 r = Region(k);
    const u32 a = Assign_Dynamic_Region(d, r, 2);
    const u32 b = Assign_Dynamic_Region(d, a + 2, 2);
    within(b, 2, r + kRegionTableEnd);
    const u32 c = Search_Valid_Block(d, r + kRegionTableEnd);
    const u32 c1 = Search_Valid_Block(d, c + 1);
    within(c1, 1, r + kRegionBlocks);
    m_dwLangPair[d][k][0] = a;
    m_dwLangPair[d][k][1] = b;
    const u32 e = 100 + 6 * k;
    Store_Address_Into_Managment_Block(d, e, a);
    Store_Address_Into_Managment_Block(d, e + 1, b);
    Store_Address_Into_Managment_Block(d, e + 2, r + kRegionTableEnd);
    Store_Address_Into_Managment_Block(d, e + 3, c);
    Store_Address_Into_Managment_Block(d, e + 4, c1);
    Store_Address_Into_Managment_Block(d, e + 5, r + kRegionBlocks);
  }
  Store_ECC_Into_Managment_Block(d, 1, tools_calculate_ecc(page + kHalf, kHalf));
  const bbm::BadList list = bbm::BadList::Of(*this, d);
  for (u32 j = 0; j < list.Count() && j < m_dwListedMax; ++j)
    Store_Address_Into_Managment_Block(d, 200 + j, list.table[j].dwBadBlk);
  return inside;
}

bool BBMgr_Voicemate2::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  bool stop = false;
  std::vector<signed char> erased(m_dev_blocks, -1);
  const u16 active = ::ActiveDUTMaskGet();
  for (u32 d = 0; d < kMaxSockets; ++d) {
    const int socket = static_cast<int>(SocketNumChange(d + 1));
    const bool inside = FillEntries(d);
    // The page lists at most m_dwListedMax bad blocks; a search that leaves its area would put
    // an area's blocks onto the next one.
    if (bbm::BadList::Of(*this, d).Count() > m_dwListedMax) {
      stop |= bbm::FailSocketF(m_prog_api_p, d, 0, 1,
                               "Too many bad blocks for the management page on DUT%d \n", socket);
    } else if (!inside) {
      stop |= bbm::FailSocketF(m_prog_api_p, d, 0, 1,
                               "Not enough good blocks in an area on DUT%d \n", socket);
    } else if (const u32 lost = (active >> d & 1) != 0 ? LostImageBlock(d, erased) : kNoBlock;
               lost != kNoBlock) {
      // A block without a block of its own on the DUT takes no data.
      stop |= bbm::FailSocketF(m_prog_api_p, d, 0, 1,
                               "Image data in block %u does not fit its area on DUT%d \n",
                               static_cast<unsigned>(lost), socket);
    }
  }
  if (m_pWorkSpace == nullptr) return stop;
  for (u32 k = 0; k < m_dwLanguageCnt; ++k) {
    const u32 r = Region(k);
    RewriteTable(r + 0, r + 2, nullptr);
    RewriteTable(r + 1, r + 3, nullptr);
    RewriteTable(r + kRegionTableEnd, r + kRegionTableEnd + 1, nullptr);
  }
  for (u32 i = 0; i < m_form.sent_count; ++i) {
    const SentTable& s = m_form.sent[i];
    u32 to[4];
    for (u32 d = 0; d < kMaxSockets; ++d) to[d] = m_dwDynStart[d][s.unit] + 2;
    RewriteTable(s.table, s.ecc, to);
  }
  return stop;
}

void BBMgr_Voicemate2::RewriteTable(u32 table, u32 ecc, const u32* to) {
  namespace by = bbm::bytes;
  const u8* saved = SavedBlock(table, -1);
  const u32 main_per_block = MainPerBlock();
  for (u32 o = 0; o + 4 <= BlockBytes(); o += 4) {
    const u32 w = by::GetBe32(saved + o);
    if (w == 0xFFFFFFFF) continue;
    const u32 b = w / main_per_block;
    // A word naming no block of the device is no address.
    if (b >= m_dev_blocks) continue;
    u32 phys[4];
    if (to == nullptr) {
      for (u32 d = 0; d < kMaxSockets; ++d) phys[d] = TranslateOne(d, b);
    } else {
      std::copy(to, to + 4, phys);
    }
    for (u32 d = 0; d < kMaxSockets; ++d) {
      if (phys[d] == b || phys[d] >= m_dev_blocks) continue;
      const u32 moved = w + (phys[d] - b) * main_per_block;
      by::PutBe32(SavedBlock(table, static_cast<int>(d)) + o, moved);
      u8 bytes[4];
      by::PutBe32(bytes, moved);
      by::PutBe32(SavedBlock(ecc, static_cast<int>(d)) + o, tools_calculate_ecc(bytes, 4));
    }
  }
}

// ---------------------------------------------------------------- map and pages

u32 BBMgr_Voicemate2::TranslateOne(u32 d, u32 block, bool* shared) const {
  const bbm::BadList list = bbm::BadList::Of(*this, d);
  bool capped = false;
  // A skip from start kept within its area: past last it stays on last.
  auto skip = [&](u32 start, u64 at, u32 last) {
    const u64 walked = list.SkipWalk(start, at);
    capped = walked > last;
    return static_cast<u32>(std::min<u64>(walked, last));
  };
  auto result = [&]() -> u32 {
    if (block == 0) return skip(0, 0, 0);
    if (block < 65) return skip(1, block, 64);
    if (block < m_form.fold) {
      u32 at = 65;
      for (u32 i = 0; i < m_form.unit_count; ++i) {
        if (block < at + m_form.units[i].size) return m_dwDynStart[d][i] + (block - at);
        at += m_form.units[i].size;
      }
      capped = true;
      return m_form.fold;
    }
    for (const SkipArea& a : m_form.areas)
      if (a.start > 64 && block >= a.start && block <= AreaLast(a))
        return skip(a.start, block, AreaLast(a));
    if (block == m_form.fold) return m_form.fold;
    for (u32 k = 0; k < m_dwLanguageCnt; ++k) {
      const u32 r = Region(k);
      if (block < r || block >= r + kRegionBlocks) continue;
      const u32 off = block - r;
      const u32 a = m_dwLangPair[d][k][0], b = m_dwLangPair[d][k][1];
      if (off < 2) return a + off;
      if (off < 4) return b + off - 2;
      if (off < kRegionTableEnd) return skip(b + 2, u64{b} + 2 + off - 4, r + kRegionTableEnd - 1);
      return skip(r + kRegionTableEnd, block, r + kRegionBlocks - 1);
    }
    const u32 tail = m_dev_blocks - m_form.tail;
    if (m_form.tail != 0 && block >= tail && block < m_dev_blocks)
      return skip(tail, block, m_dev_blocks - 1);
    return kNoBlock;
  }();
  if (shared != nullptr) *shared = capped || list.Has(result);
  return result;
}

void BBMgr_Voicemate2::BlockNumTranslate(u32 block, u32 phys[4]) {
  // A block that only folds onto another logical block's block, or onto a bad block, gets none.
  for (u32 d = 0; d < kMaxSockets; ++d) {
    bool shared = false;
    phys[d] = TranslateOne(d, block, &shared);
    if (shared) phys[d] = kNoBlock;
  }
}

bool BBMgr_Voicemate2::ImageBlockErased(u32 block) {
  u8* buf = m_pPageBuf.Get();
  for (u32 p = 0; p < m_pages_per_blk; ++p) {
    const u64 at = (u64{block} * m_pages_per_blk + p) * m_dwPageBytes;
    if (at > 0xFFFFFFFFu) break;
    std::memset(buf, 0xFF, m_dwPageBytes);
    if (m_prog_api_p->ImageBufGet(static_cast<u32>(at), &buf, m_dwPageBytes) == 0) break;
    if (!bbm::LeftOutDataGuard::Erased(buf, m_dwPageBytes)) return false;
  }
  return true;
}

u32 BBMgr_Voicemate2::LostImageBlock(u32 d, std::vector<signed char>& erased) {
  for (u32 b = 0; b < m_dev_blocks; ++b) {
    bool shared = false;
    TranslateOne(d, b, &shared);
    if (!shared || !m_prog_api_p->BlockFlagGet(BLKFLAG_PROGRAM, b)) continue;
    if (erased[b] < 0) erased[b] = ImageBlockErased(b) ? 1 : 0;
    if (erased[b] == 0) return b;
  }
  return kNoBlock;
}

void BBMgr_Voicemate2::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                                   ImagePageInfo& window) {
  if (page == 0 && (block == 0 || block == 65)) {
    mode = DATA_MODE_PER_DUT;
    for (u32 d = 0; d < kMaxSockets; ++d) data[d] = MngPage(d);
    return;
  }
  if (SavedBlock(block, -1) != nullptr && page < m_pages_per_blk) {
    mode = DATA_MODE_PER_DUT;
    for (u32 d = 0; d < kMaxSockets; ++d)
      data[d] = SavedBlock(block, static_cast<int>(d)) + u64{page} * m_dwPageBytes;
    return;
  }
  BadBlockMgr::PageDataGet(block, page, mode, data, window);
}

BB_SCHEME_REGISTER(0x33, "Voicemate2", "BBMgr_Voicemate2", &BadBlockMgr::New<BBMgr_Voicemate2>);
