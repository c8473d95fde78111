#include "schemes/reserve_fs/BBMgr_MP_BBT_with_12BitECC.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <new>

#include "bbm/BadList.h"
#include "bbm/ByteOrder.h"
#include "host/LM_Phapi.h"
#include "platform/debug.h"

namespace {
constexpr const char* kFile = "BBMgr_MP_BBT_with_12BitECC";
constexpr u32 kMinPartitions = 5;
// Records of the two mapped partitions (partitions 3 and 4).
constexpr u32 kSkipRecord = 2;
constexpr u32 kReplacedRecord = 3;
}  // namespace

using bbm::bytes::PutLe16;

const ecc::BCHEncoder& BBMgr_MP_BBT_with_12BitECC::BCH12::Code() {
  static const ecc::BCHEncoder code(0x201B, 12, ecc::BitOrder::MsbFirst);
  return code;
}

void BBMgr_MP_BBT_with_12BitECC::BCH12::Encode(const u8* chunk, u8* parity) {
  Code().Encode(chunk, Chunk::kCovered, parity);
}

BBMgr_MP_BBT_with_12BitECC::BBMgr_MP_BBT_with_12BitECC(const BB_SCHEME_PARAMS& p)
    : BBMgr_Skip(p) {
  dbgprintf("BBMgr_MP_BBT_with_12BitECC: Ctor\n");
}

BBMgr_MP_BBT_with_12BitECC::~BBMgr_MP_BBT_with_12BitECC() {
  m_BB_RP_Table.Release();
  m_bBBTPageBuff.Release();
  m_dwBlockMap.Release();
}

// ---------------------------------------------------------------- set-up

void BBMgr_MP_BBT_with_12BitECC::Initialize() {
  BadBlockMgr::Initialize();
  m_pool_size = m_dev_blocks - NumBlocksProgGet();

  try {
    m_bb_info.assign(m_dev_blocks, 0);
  } catch (const std::bad_alloc&) {
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "Not Enough Available Memory.");
  }
  for (u32 d = 0; d < kMaxSockets; ++d) {
    if (m_dwBlockMap.At(d).Empty())
      m_dwBlockMap.At(d).AllocateOrRaise(m_prog_api_p, m_dev_blocks,
                                         "No engoht memory for m_dwBlockMap\n", kFile, __LINE__,
                                         kNoBlock);
    if (m_bBBTPageBuff.At(d).Empty())
      m_bBBTPageBuff.At(d).AllocateOrRaise(m_prog_api_p, m_page_total_bytes,
                                           "No engoht memory for m_bBBTPageBuff\n", kFile,
                                           __LINE__, 0xFF);
    if (m_BB_RP_Table.At(d).Empty())
      m_BB_RP_Table.At(d).AllocateOrRaise(m_prog_api_p, std::max(m_pool_size, 1u),
                                          "No engoht memory for m_BB_RP_Table\n", kFile, __LINE__,
                                          kNoBlock);
  }
  dbgprintf("BBMARKPOS1 = %d\n", static_cast<int>(BBMARKPOS1));
  dbgprintf("BBMARKPOS2 = %d\n", static_cast<int>(BBMARKPOS2));

  if (m_dev_word_bits != 8)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "Current only support 8 bit device.");
  if (m_mainarea_sz_bytes != kMainBytes || m_spare_sz_bytes != kSpareBytes)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "Current only support 2048+128 8bit.");
  if (m_dev_blocks > kMaxBlocks)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile,
               "Unsupport dev_block.currently only support <= 4096: page buff should change in SW");

  m_part_count = 0;
  SFValueGetPrivate("MP BBT Totoal Partition:", &m_part_count, __LINE__, kFile);
  // Partitions 3 and 4 carry the layout; with fewer partitions they would not be read.
  if (m_part_count < kMinPartitions)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile,
               "MP BBT Totoal Partition: at least 5 partitions are needed.");
  try {
    m_dwPad.assign(m_part_count, 0);
  } catch (const std::bad_alloc&) {
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "Not Enough Available Memory. for m_dwPad");
  }
  try {
    m_part_p.assign(m_part_count, Partition{});
  } catch (const std::bad_alloc&) {
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "Not Enough Available Memory. for m_part_p");
  }
  for (u32 n = 2; n < m_part_count; ++n) {
    Partition& part = m_part_p[n - 1];
    const struct {
      const char* what;
      u32* value;
    } fields[4] = {{"Attribute", &part.Attribute},
                   {"Start", &part.Start},
                   {"End", &part.End},
                   {"Length", &part.Length}};
    for (const auto& f : fields) {
      char name[64];
      std::snprintf(name, sizeof name, "MP BBT Partition %u %s", n, f.what);
      SFValueGetPrivate(name, f.value, __LINE__, kFile);
    }
  }
  CheckLayout();

  for (u32 r = m_part_count - 1; r >= 1; --r) {
    const Partition& part = m_part_p[r];
    if (part.Start == kNoBlock) continue;
    const u64 to = std::min<u64>(part.End, m_dev_blocks);
    for (u64 b = u64{part.Start} + part.Length; b < to; ++b) {
      if (m_prog_api_p->BlockFlagGet(BLKFLAG_PROGRAM, static_cast<u32>(b)))
        m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, static_cast<u32>(b), false);
    }
    m_prog_api_p->BlockFlagsCommit();
  }
  for (u32 b : kTableBlocks)
    if (!m_prog_api_p->BlockFlagGet(BLKFLAG_PROGRAM, b))
      m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, b, true);
  m_prog_api_p->BlockFlagsCommit();
}

// Partitions 3 and 4 need their blocks inside the device: the maps are written up to their
// Ends.
void BBMgr_MP_BBT_with_12BitECC::CheckLayout() {
  const Partition& skip = m_part_p[kSkipRecord];
  const Partition& kept = m_part_p[kReplacedRecord];
  const bool missing = skip.End == kNoBlock || kept.Start == kNoBlock || kept.End == kNoBlock;
  if (missing || skip.End > m_dev_blocks || kept.End > m_dev_blocks || kept.Start > kept.End)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile,
               "MP BBT Partition 3 and 4 need a Start and an End inside the device.");
}

// ---------------------------------------------------------------- page-check detection

int BBMgr_MP_BBT_with_12BitECC::BB_InitialHandleBBMark() {
  std::fill(m_bb_info.begin(), m_bb_info.end(), u8{0});
  m_info_valid = true;
  return 1;
}

int BBMgr_MP_BBT_with_12BitECC::BB_MarkQueryPage(int index, int block, int& page, u16* expect,
                                                 u16* mask) {
  page = index;
  for (u32 w = 0; w < m_total_size; ++w) {
    expect[w] = 0xFFFF;
    mask[w] = 0xFFFF;
  }
  if (m_total_size <= BBMARKPOS2) return 1;
  mask[BBMARKPOS1] = 0xFF00;
  if (IsTableBlock(block) && index == 0) {
    expect[BBMARKPOS1] = kTableMark;
    expect[BBMARKPOS2] = kTableMark;
    mask[BBMARKPOS2] = 0xFF00;
  } else {
    expect[BBMARKPOS1] = 0x00;
  }
  return 1;
}

u16 BBMgr_MP_BBT_with_12BitECC::BB_MarkAnalyzePageResult(int index, int block, u16* result) {
  const u16 active = LM_Phapi::ActiveDUTMaskGet();
  u16 bad = 0;
  if (IsTableBlock(block) && index == 0) {
    // The table mark is missing: these devices carry no table of this scheme.
    bad = active & (result[BBMARKPOS1] | result[BBMARKPOS2]) & 0xF;
    if (bad != 0) m_info_valid = false;
  } else {
    bad = active & ~result[BBMARKPOS1] & 0xF;
  }
  if (bad != 0) {
    dbgprintf("pageidx = 0x%X, blkcnt = 0x%X, bb_val = 0x%X\n", static_cast<unsigned>(index),
              static_cast<unsigned>(block), static_cast<unsigned>(bad));
    if (block >= 0 && static_cast<u32>(block) < m_bb_info.size())
      m_bb_info[static_cast<u32>(block)] |= static_cast<u8>(bad);
  }
  return 0;
}

bool BBMgr_MP_BBT_with_12BitECC::BB_GetBadBlockInfo(u8* info) {
  if (!m_info_valid || info == nullptr) return false;
  std::memcpy(info, m_bb_info.data(), m_bb_info.size());
  return true;
}

// ---------------------------------------------------------------- after the power-up scan

bool BBMgr_MP_BBT_with_12BitECC::BadBlocksReadNotify() {
  bool stop = BadBlockMgr::BadBlocksReadNotify();
  const u16 active = LM_Phapi::ActiveDUTMaskGet();
  for (u32 d = 0; d < kMaxSockets; ++d) {
    if ((active & (1u << d)) == 0) continue;
    const bbm::BadList list = bbm::BadList::Of(*this, d);
    if (list.Count() == 0 || list.table[0].dwBadBlk > kTableBlocks[1]) continue;
    if (m_prog_api_p->DutFailReport(AlgorithmTypes::READ, static_cast<u8>(1u << d), 0, 1) == 0)
      stop = true;
  }
  if (stop) return true;
  MakeBRTable();
  if (MapBlock() != 0) return true;
  GenBBTPage();
  return false;
}

void BBMgr_MP_BBT_with_12BitECC::MakeBRTable() {
  for (u32 d = 0; d < kMaxSockets; ++d) {
    u32* pool = m_BB_RP_Table[d];
    m_BB_RP_Table.At(d).Fill(kNoBlock);
    const bbm::BadList list = bbm::BadList::Of(*this, d);
    if (list.Count() > m_pool_size) {
      bbm::FailSocketF(m_prog_api_p, d, 0, 1,
                       "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n",
                       static_cast<int>(list.Count()), static_cast<int>(SocketNumChange(d + 1)),
                       static_cast<int>(m_pool_size));
      continue;
    }
    u32 n = 0;
    for (u32 b = m_dev_blocks; b-- > 0 && n < m_pool_size;)
      if (!list.Has(b)) pool[n++] = b;
  }
}

u8 BBMgr_MP_BBT_with_12BitECC::MapBlock() {
  const Partition& skip = m_part_p[kSkipRecord];
  const Partition& kept = m_part_p[kReplacedRecord];
  u8 mask = 0;
  for (u32 d = 0; d < kMaxSockets; ++d) {
    const bbm::BadList list = bbm::BadList::Of(*this, d);
    const s64 skip_reserve = s64{skip.End} - skip.Start - skip.Length + 1;
    const u32 skip_bad = list.CountIn(skip.Start, u64{skip.Start} + skip.Length);
    const u32 kept_bad = list.CountIn(kept.Start, u64{kept.Start} + kept.Length);
    if (s64{skip_bad} > skip_reserve || kept_bad > m_pool_size) mask |= static_cast<u8>(1u << d);
    // Logical blocks outside the two areas have no block.
    m_dwBlockMap.At(d).Fill(kNoBlock);
    MapSkipArea(d);
    MapReplacedArea(d);
    if (SkipAreaOverruns(d)) mask |= static_cast<u8>(1u << d);
  }
  return mask;
}

// A programmed block of the skip area without a block, or moved (past bad blocks and pairs)
// onto a block of partition 4.
bool BBMgr_MP_BBT_with_12BitECC::SkipAreaOverruns(u32 dut) {
  const u32* map = m_dwBlockMap[dut];
  const Partition& skip = m_part_p[kSkipRecord];
  const Partition& kept = m_part_p[kReplacedRecord];
  const bool kept_above = kept.Start >= skip.End && kept.Start < kept.End;
  for (u32 l = 0; l < skip.End && l < NumBlocksProgGet(); ++l) {
    if (!m_prog_api_p->BlockFlagGet(BLKFLAG_PROGRAM, l)) continue;
    if (map[l] == kNoBlock || (kept_above && map[l] >= kept.Start)) return true;
  }
  return false;
}

// Logical 0 .. End - 1 of partition 3 onto the good blocks from block 0; each of the pairs 7-8,
// 9-10, 11-12 and 13-14 on two adjacent good blocks.
void BBMgr_MP_BBT_with_12BitECC::MapSkipArea(u32 dut) {
  u32* map = m_dwBlockMap[dut];
  const bbm::BadList list = bbm::BadList::Of(*this, dut);
  const u64 dev = m_dev_blocks;
  auto good = [&](u64 b) { return b < dev && !list.Has(b); };
  const u32 end = m_part_p[kSkipRecord].End;
  u64 next = 0;
  for (u32 l = 0; l < end; ++l) {
    u64 p = next;
    while (p < dev && !good(p)) ++p;
    if (p >= dev) break;
    const bool pair_head = l % 2 == 1 && l >= 7 && l <= 13;
    if (!pair_head || good(p + 1)) {
      map[l] = static_cast<u32>(p);
      next = p + 1;
      continue;
    }
    u64 k = 0;
    while (p + 3 + k < dev && !(good(p + 2 + k) && good(p + 3 + k))) ++k;
    if (p + 3 + k >= dev) break;
    map[l] = static_cast<u32>(p + 2 + k);
    if (l + 1 < end) map[++l] = static_cast<u32>(p + 3 + k);
    next = p + 4 + k;
  }
}

// Partition 4 keeps its blocks; its bad blocks take the pool's blocks in turn.
void BBMgr_MP_BBT_with_12BitECC::MapReplacedArea(u32 dut) {
  u32* map = m_dwBlockMap[dut];
  const u32* pool = m_BB_RP_Table[dut];
  const bbm::BadList list = bbm::BadList::Of(*this, dut);
  const Partition& kept = m_part_p[kReplacedRecord];
  u32 next = 0;
  for (u32 l = kept.Start; l < kept.End; ++l) {
    map[l] = l;
    if (!list.Has(l)) continue;
    map[l] = next < m_pool_size ? pool[next++] : kNoBlock;
  }
}

void BBMgr_MP_BBT_with_12BitECC::GenBBTPage() {
  const Partition& kept = m_part_p[kReplacedRecord];
  for (u32 d = 0; d < kMaxSockets; ++d) {
    const u32* pool = m_BB_RP_Table[d];
    const bbm::BadList list = bbm::BadList::Of(*this, d);
    std::array<u8, kMainBytes> table;
    table.fill(0xFF);
    auto put = [&](u32 i, u32 w0, u32 w1, u32 w2, u32 w3) {
      u8* e = table.data() + i * Entry::kBytes;
      PutLe16(e, w0);
      PutLe16(e + 2, w1);
      PutLe16(e + 4, w2);
      PutLe16(e + 6, w3);
    };
    u32 used = 0;
    for (u32 l = kept.Start; l < kept.End && used < m_pool_size; ++l)
      if (list.Has(l)) {
        put(used, 0, l, 0, pool[used]);
        ++used;
      }
    for (u32 i = used; i < m_pool_size; ++i) put(i, Entry::kFreeTag, Entry::kFreeBlock, 0, pool[i]);

    u8* page = m_bBBTPageBuff[d];
    std::memset(page, 0xFF, m_page_total_bytes);
    for (u32 s = 0; s < Chunk::kCount; ++s)
      std::memcpy(page + Chunk::kBytes * s, table.data() + Chunk::kData * s, Chunk::kData);
    page[BBMARKPOS1] = kTableMark;
    page[BBMARKPOS2] = kTableMark;
    for (u32 s = 0; s < Chunk::kCount; ++s) {
      u8* chunk = page + Chunk::kBytes * s;
      BCH12::Encode(chunk, chunk + Chunk::kCovered);
    }
  }
}

void BBMgr_MP_BBT_with_12BitECC::BlockNumTranslate(u32 logical, u32 phys[4]) {
  for (u32 d = 0; d < kMaxSockets; ++d) {
    const u32* map = m_dwBlockMap[d];
    phys[d] = map != nullptr && logical < m_dev_blocks ? map[logical] : kNoBlock;
  }
}

void BBMgr_MP_BBT_with_12BitECC::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                                             ImagePageInfo& window) {
  BadBlockMgr::PageDataGet(block, page, mode, data, window);
  mode = DATA_MODE_COMMON;
  if (!IsTableBlock(static_cast<int>(block))) return;
  if (page != 0) {
    for (u32 d = 0; d < kMaxSockets; ++d) data[d] = nullptr;
    return;
  }
  mode = DATA_MODE_PER_DUT;
  for (u32 d = 0; d < kMaxSockets; ++d) data[d] = m_bBBTPageBuff[d];
}

BB_SCHEME_REGISTER(0x12E, "MP BBT with 12BitECC", kFile,
                   &BadBlockMgr::New<BBMgr_MP_BBT_with_12BitECC>);
