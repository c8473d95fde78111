#include "schemes/reserve_fs/BBMgr_ADI_HiFFS.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "bbm/BadList.h"
#include "bbm/ByteOrder.h"
#include "ecc/hamming.h"
#include "include/AlgorithmTypes.h"
#include "platform/debug.h"
#include "schemes/reserve_fs/HiFFSMapSector.h"

namespace {

const char kFile[] = "BBMgr_ADI_HiFFS";
const char kNoMemory[] = "No memory for the HiFFS map buffers";
namespace map = HiFFSMapSector;
constexpr u32 kNoBlock = 0xFFFFFFFF;

// Map page spare area: the code of the sector at 8 .. 10, then the fixed code of the erased
// spare bytes 2 .. 7 (two parity bytes 0xFF and a count of zero bits, 0).
constexpr u32 kSpareBytes = 16;
constexpr u32 kEccAt = 8;
constexpr u8 kSpareTail[5] = {0xFF, 0xFF, 0xFF, 0x00, 0xFF};

// The address bit of each pair of MakeECC, per code byte, from bits 1-0 up to bits 7-6.
constexpr u8 kPairs8[3][4] = {{5, 6, 7, 8}, {9, 10, 11, 0}, {1, 2, 3, 4}};
constexpr u8 kPairs16[3][4] = {{6, 7, 8, 9}, {10, 11, 0, 1}, {2, 3, 4, 5}};

}  // namespace

BBMgr_ADI_HiFFS::BBMgr_ADI_HiFFS(const BB_SCHEME_PARAMS& params) : BadBlockMgr(params) {
  dbgprintf("BBMgr_ADI_HiFFS::ctor\n");
  for (auto& map : m_BootMap)
    for (u32 i = 0; i < kBootBlocks; ++i) map[i] = i;
}

BBMgr_ADI_HiFFS::~BBMgr_ADI_HiFFS() {
  dbgprintf("BBMgr_ADI_HiFFS: dtor\n");
  m_RBAEntries.Release();
  m_FFPage.Release();
  m_PageBuf.Release();
  m_MapPhyBlk.Release();
}

// ---------------------------------------------------------------- set-up

void BBMgr_ADI_HiFFS::Initialize() {
  dbgprintf("BBMgr_ADI_HiFFS::Initialize\n");
  BadBlockMgr::Initialize();
  SFValueGetPrivate("HiFFS Version", &m_MapBlocks, __LINE__, kFile);
  SFValueGetPrivate("BootCode SizeBlock", &m_BootCodeBlocks, __LINE__, kFile);
  if (m_MapBlocks == 0) m_MapBlocks = 2;
  m_BootBlocks = kBootBlocks;
  for (u32& n : m_bad_blk_cnt) n = 0;

  m_PageBytes = m_page_sz_bytes;
  const u64 reserve = u64{m_blk_bad_max} + m_MapBlocks;
  if (m_img_blocks > m_dev_blocks)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "Image blks exceed device blks");
  if (reserve > m_dev_blocks)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "RBA area exceeds device size.");
  // The map blocks follow the data blocks, which start with the boot area.
  if (m_img_blocks < reserve + kBootBlocks)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "Image blks too few for boot area and RBA area.");
  if (m_mainarea_sz_bytes < map::kSectorBytes || m_spare_sz_bytes < kSpareBytes)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile,
               "Page too small for the HiFFS map sector and its spare code.");
  m_RBABlocks = static_cast<u32>(reserve);
  m_RBAStart = m_dev_blocks - m_RBABlocks;
  m_DataBlocks = m_img_blocks - m_RBABlocks;

  m_FFPage.AllocateOrRaise(m_prog_api_p, m_PageBytes, kNoMemory, kFile, __LINE__, 0xFF);
  for (u32 d = 0; d < kMaxSockets; ++d) {
    m_RBAEntries.At(d).AllocateOrRaise(m_prog_api_p, m_RBABlocks, kNoMemory, kFile, __LINE__,
                                       map::kFree);
    m_PageBuf.At(d).AllocateOrRaise(m_prog_api_p, m_PageBytes, kNoMemory, kFile, __LINE__, 0xFF);
    m_MapPhyBlk.At(d).AllocateOrRaise(m_prog_api_p, m_MapBlocks, kNoMemory, kFile, __LINE__,
                                      kNoBlock);
  }

  for (u32 b = m_BootCodeBlocks; b < kBootBlocks; ++b)
    m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, b, false);
  m_prog_api_p->BlockFlagsCommit();
  // The map blocks are the logical blocks behind the data blocks, for selection, translation and
  // page data alike.
  for (u32 k = 0; k < m_MapBlocks; ++k) {
    m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, m_DataBlocks + k, true);
    m_prog_api_p->BlockFlagSet(BLKFLAG_ERASE, m_DataBlocks + k, true);
    dbgprintf("%d block of Map Blocks sets enabled for program\n", static_cast<int>(m_DataBlocks + k));
  }
  m_prog_api_p->BlockFlagsCommit();
}

u32 BBMgr_ADI_HiFFS::NumWordsProgPerPageGet(u32 block, u32) {
  return m_spare_area_enable != 0 || block >= m_DataBlocks ? m_total_size : m_page_size;
}

// ---------------------------------------------------------------- bad blocks

bool BBMgr_ADI_HiFFS::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  m_Unplaced = 0;
  // A boot code of eight blocks or more leaves no room for a bad block in the boot area.
  const u32 padding = kBootBlocks - std::min(m_BootCodeBlocks, kBootBlocks);
  bool stop = false;
  for (u32 d = 0; d < kMaxSockets; ++d) {
    const bbm::BadList list = bbm::BadList::Of(*this, d);
    char line[160];
    if (list.Count() > m_blk_bad_max) {
      std::snprintf(line, sizeof line, "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n",
                    static_cast<int>(list.Count()), static_cast<int>(SocketNumChange(d + 1)),
                    static_cast<int>(m_blk_bad_max));
    } else if (list.CountIn(1, kBootBlocks) > padding) {
      std::snprintf(line, sizeof line,
                    "There are too many bad blocks in boot partition on the device need:%d blocks of "
                    "padding on DUT%d \n",
                    static_cast<int>(padding), static_cast<int>(SocketNumChange(d + 1)));
    } else {
      continue;
    }
    m_Unplaced = static_cast<u8>(m_Unplaced | 1u << d);
    stop |= bbm::FailSocket(m_prog_api_p, d, line);
  }
  if (stop) return true;
  BootMapGenerate();
  return BMPBufferGenerate();
}

void BBMgr_ADI_HiFFS::BootMapGenerate() {
  dbgprintf("BBMgr_ADI_HiFFS::BootLoaderBlockMapGenerate()\n");
  for (u32 d = 0; d < kMaxSockets; ++d) {
    const bbm::BadList list = bbm::BadList::Of(*this, d);
    for (u32 i = 0; i < kBootBlocks; ++i) {
      const u64 b = list.SkipFrom(0, i);
      m_BootMap[d][i] = b < m_dev_blocks ? static_cast<u32>(b) : kNoBlock;
    }
  }
}

bool BBMgr_ADI_HiFFS::ReserveTooSmall(u32 d) {
  m_Unplaced = static_cast<u8>(m_Unplaced | 1u << d);
  char line[96];
  std::snprintf(line, sizeof line, "Reserved block array too small, need:%d blocks on DUT%d \n",
                static_cast<int>(bbm::BadList::Of(*this, d).Count()), static_cast<int>(d + 1));
  return bbm::FailSocket(m_prog_api_p, d, line);
}

bool BBMgr_ADI_HiFFS::BMPBufferGenerate() {
  dbgprintf("BBMgr_ADI_HiFFS::BMPBufferGenerate()\n");
  const u32 n = m_dev_blocks;
  const u32 last_walked = n - m_blk_bad_max;
  bool stop = false;
  for (u32 d = 0; d < kMaxSockets; ++d) {
    u32* entries = m_RBAEntries[d];
    u32* maps = m_MapPhyBlk[d];
    std::fill(entries, entries + m_RBABlocks, map::kFree);
    auto entry = [&](u32 block) { return map::EntryOf(entries, m_RBAStart, m_RBABlocks, block); };
    const bbm::BadList list = bbm::BadList::Of(*this, d);

    // Map blocks: the first good blocks from the reserve's start; bad ones passed are marked.
    u32 found = 0;
    for (u32 b = m_RBAStart; b < n && found < m_MapBlocks; ++b) {
      if (list.Has(b))
        *entry(b) = map::kBad;
      else
        maps[found++] = b;
    }
    if (found < m_MapBlocks) {
      stop |= ReserveTooSmall(d);
      continue;
    }
    for (u32 k = 0; k < m_MapBlocks; ++k) *entry(maps[k]) = map::kMapBlock;

    // Replacements from the top down. A replacement stays above the map blocks: a reserve whose
    // good blocks run out before the list does fails the socket.
    const u32 lowest = maps[m_MapBlocks - 1] + 1;
    u32 replaced = 0, skipped = 0;
    BadBlkTable* table = m_bad_blk_table[d];
    for (u32 i = 0; i < list.Count() && table[i].dwBadBlk <= last_walked; ++i) {
      BadBlkTable& bad = table[i];
      if (bad.dwBadBlk < kBootBlocks) continue;
      const u64 start = u64{n} - 1 - replaced - skipped;
      u32 candidate = start < lowest ? kNoBlock : static_cast<u32>(start);
      if (candidate != kNoBlock)
        candidate = map::StepPastListed(list, candidate, [&](u32 b) {
          if (u32* e = entry(b)) *e = map::kBad;
          ++skipped;
        });
      if (candidate < lowest || candidate >= n) {
        stop |= ReserveTooSmall(d);
        break;
      }
      bad.dwReDirectBlk = candidate;
      if (bad.dwBadBlk < last_walked) *entry(candidate) = bad.dwBadBlk;
      ++replaced;
    }
  }
  return stop;
}

// ---------------------------------------------------------------- blocks and pages

void BBMgr_ADI_HiFFS::BlockNumTranslate(u32 block, u32 phys[4]) {
  for (u32 d = 0; d < kMaxSockets; ++d) {
    if ((m_Unplaced >> d & 1) != 0) {
      phys[d] = kNoBlock;
    } else if (block < kBootBlocks) {
      phys[d] = m_BootMap[d][block];
    } else if (block >= m_DataBlocks && block - m_DataBlocks < m_MapBlocks) {
      phys[d] = m_MapPhyBlk[d][block - m_DataBlocks];
      dbgprintf("map blk = %d, translated_block_nums = %d\n", static_cast<int>(block),
                static_cast<int>(phys[d]));
    } else {
      const bbm::BadList list = bbm::BadList::Of(*this, d);
      const int i = list.IndexOf(block);
      phys[d] = i < 0 ? block : list.Table()[i].dwReDirectBlk;
      if (i >= 0)
        dbgprintf("skt : %d bad blk = %d, translated_block_nums = %d\n",
                  static_cast<int>(SocketNumChange(d + 1)), static_cast<int>(block),
                  static_cast<int>(phys[d]));
    }
  }
}

void BBMgr_ADI_HiFFS::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                                  ImagePageInfo& window) {
  if (block < m_DataBlocks) {
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    return;
  }
  const u32 copy = block - m_DataBlocks;
  if (copy >= m_MapBlocks)
    ErrorRaise(ALG_ERR_ASSERT, __LINE__, kFile,
               "assert failed: bmp_copy < MAP_TABLE_NUM_BLOCKS && bmp_copy >= 0");
  const u32 pages = map::SectorsFor(m_RBABlocks);
  if (page >= pages) {
    mode = DATA_MODE_COMMON;
    for (u32 d = 0; d < kMaxSockets; ++d) data[d] = m_FFPage.Get();
    return;
  }
  const u32 sequence = copy * pages + page;
  dbgprintf("map blk = %d, dwSequence = %d\n", static_cast<int>(block), static_cast<int>(sequence));
  const bool swap = bbm::bytes::PairSwapApplies(bbm::bytes::PairSwap::On16BitUnlessHost,
                                                m_dev_word_size, m_prog_api_p);
  mode = DATA_MODE_PER_DUT;
  for (u32 d = 0; d < kMaxSockets; ++d) {
    u8* buf = m_PageBuf[d];
    std::memset(buf, 0xFF, m_PageBytes);
    map::Write(buf, sequence, page, m_RBAEntries[d], m_RBABlocks);
    u8* spare = buf + m_mainarea_sz_bytes;
    MakeECC(buf, spare + kEccAt, m_dev_word_bits);
    std::memcpy(spare + kEccAt + 3, kSpareTail, sizeof kSpareTail);
    if (swap) bbm::bytes::SwapPairs(buf, m_PageBytes);
    data[d] = buf;
  }
}

void BBMgr_ADI_HiFFS::MakeECC(const u8* data, u8 ecc[3], u32 bus_bits) {
  const ecc::HammingTerms t = ecc::HammingParityTerms(data, map::kSectorBytes);
  const u32 p1 = t.BitAddressXor();
  const u32 p0 = t.Total() ? ~p1 : p1;
  const auto& pairs = bus_bits == 16 ? kPairs16 : kPairs8;
  for (u32 i = 0; i < 3; ++i) {
    u32 v = 0;
    for (u32 q = 0; q < 4; ++q) {
      const u32 j = pairs[i][q];
      v |= (p0 >> j & 1) << (2 * q) | (p1 >> j & 1) << (2 * q + 1);
    }
    ecc[i] = static_cast<u8>(~v);
  }
}

BB_SCHEME_REGISTER(0xA3, "ADI With HiFFS System", kFile, &BadBlockMgr::New<BBMgr_ADI_HiFFS>);
