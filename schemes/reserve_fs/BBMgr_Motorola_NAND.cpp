#include "schemes/reserve_fs/BBMgr_Motorola_NAND.h"

#include <cstring>
#include <new>

#include "bbm/BadList.h"
#include "bbm/ByteOrder.h"
#include "bbm/HostServices.h"
#include "ecc/hamming.h"
#include "platform/debug.h"

namespace {
constexpr const char* kFile = "BBMgr_Motorola_NAND";
constexpr u32 kNoBlock = 0xFFFFFFFFu;
constexpr u32 kSectorBytes = 512;
// Spare bytes the codes from byte 40 need with room for the tag behind them.
constexpr u32 kMinSpareBytes = 46;

SpecialBBmarkTable::Options MarkOptions() {
  SpecialBBmarkTable::Options o;
  o.form = SpecialBBmarkTable::FORM_PARAM_64;
  return o;
}

bool Take(std::vector<u8>& v, size_t bytes) {
  try {
    v.assign(bytes, 0xFF);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}
}  // namespace

BBMgr_Motorola_NAND::BBMgr_Motorola_NAND(const BB_SCHEME_PARAMS& params)
    : BadBlockMgr(params), m_pSpecialBBmark(*this, kFile, MarkOptions()) {}

BBMgr_Motorola_NAND::~BBMgr_Motorola_NAND() { m_pSpecialBBmark.Release(); }

// ---------------------------------------------------------------- set-up

void BBMgr_Motorola_NAND::Initialize() {
  BadBlockMgr::Initialize();

  const u32 m = m_dev_word_size * m_page_size;
  m_nBBTPages = (m_dev_blocks + 4 * m - 1) / (4 * m);
  // Rounded up, so that the last entries have a page.
  m_nBBMPages = (2 * m_dev_blocks + m - 1) / m;
  if (m_nBBMPages < 1024 && m_page_size > 512) ++m_nBBMPages;

  if (!Take(m_pBlankPage, m_page_sz_bytes))
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "Unable to allocate Blank Page memory");
  for (u32 d = 0; d < kMaxSockets; ++d) {
    if (!Take(m_pBBMTable[d], static_cast<size_t>(m_nBBMPages) * m_page_sz_bytes))
      ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "Unable to allocate BBM table memory");
    if (!Take(m_pBBTTable[d], static_cast<size_t>(m_nBBTPages) * m_page_sz_bytes))
      ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "Unable to allocate BBT table memory");
  }

  if (m_img_blocks > m_dev_blocks)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "Image blks exceed device blks");
  // The codes from spare byte 40 and the tag in the last four bytes must both fit.
  const u32 sectors = m / kSectorBytes;
  if (m_spare_sz_bytes < kMinSpareBytes || kCodeOffset + 3 * sectors + m_markerLen > m_spare_sz_bytes)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile,
               "Spare area too small for the table codes from spare byte 40 and the tag");
  // The five table blocks are logical blocks T - 5 .. T - 1 of the image.
  if (m_img_blocks < m_blk_bad_max + kTableBlocks)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile,
               "Image blks too few for the five table blocks below the reserve");

  m_pSpecialBBmark.SpecialBBmarkTableBuild();
}

// ---------------------------------------------------------------- tables

bool BBMgr_Motorola_NAND::BadBlocksReadNotify() {
  const bool stop = BadBlockMgr::BadBlocksReadNotify();
  bool failed_stop = false;
  if (!stop) {
    const u32 t = TableEnd();
    if (t >= kTableBlocks)
      for (u32 b = t - kTableBlocks; b < t; ++b) m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, b, true);
    for (u32 b = m_dev_blocks - m_blk_bad_max; b < m_dev_blocks; ++b) {
      m_prog_api_p->BlockFlagSet(BLKFLAG_ERASE, b, true);
      m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, b, false);
    }
    failed_stop = MapTableGenerate() != 0;
  }
  m_prog_api_p->BlockFlagsCommit();
  return stop || failed_stop;
}

int BBMgr_Motorola_NAND::MapTableGenerate() {
  if (m_dev_blocks > 8192 || m_nBBMPages > m_pages_per_blk || m_nBBTPages > m_pages_per_blk)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "BBM table is larger than one block");

  const u32 r0 = ReserveStart();
  bool stop = false;
  for (u32 d = 0; d < kMaxSockets; ++d) {
    std::memset(m_pBBMTable[d].data(), 0xFF, m_pBBMTable[d].size());
    std::memset(m_pBBTTable[d].data(), 0xFF, m_pBBTTable[d].size());
    const bbm::BadList list = bbm::BadList::Of(*this, d);
    // Replacements go up from R0, the table blocks down from the top: the lowest table block
    // bounds the replacements.
    const u64 lowest_table = list.SkipBelow(m_dev_blocks, kTableBlocks);
    bool meet = false;
    BadBlkTable* entries = m_bad_blk_table[d];
    for (u32 j = 0; j < list.Count(); ++j) {
      const u32 b = entries[j].dwBadBlk;
      UPDATE_BBT(b, m_pBBTTable[d].data());
      entries[j].dwReDirectBlk = kNoBlock;
      if (b >= r0) continue;
      const u32 r = FindReplacement(b, j, d);
      if (r >= m_dev_blocks || r >= lowest_table) {
        meet = true;
        continue;
      }
      entries[j].dwReDirectBlk = r;
      UPDATE_BBM(b, m_pBBMTable[d].data(), r);
    }
    if (meet) {
      if (bbm::FailSocketF(m_prog_api_p, d, 0, 1,
                           "Replacement blocks reach the table blocks on Skt%u: %u bad blocks",
                           SocketNumChange(d + 1), list.Count()))
        stop = true;
    }
  }
  return stop ? 1 : 0;
}

u32 BBMgr_Motorola_NAND::FindReplacement(u32, u32 index, u32 dut) {
  const u64 r = bbm::BadList::Of(*this, dut).SkipFrom(ReserveStart(), index);
  return r >= m_dev_blocks ? kNoBlock : static_cast<u32>(r);
}

void BBMgr_Motorola_NAND::UPDATE_BBT(u32 block, u8* table) {
  const u32 m = m_dev_word_size * m_page_size;
  const u32 page = block / (4 * m);
  if (page >= m_nBBTPages) ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "Bad BBT table");
  u8* p = table + static_cast<size_t>(page) * m_page_sz_bytes;
  if (m_dev_word_size == 1) {
    p[(block / 4) % m] &= static_cast<u8>(~(3u << (2 * (block % 4))));
    return;
  }
  // One bus word per eight blocks, high byte first.
  const u32 word = (block / 8) % (m / 2);
  const u32 bit = 2 * (block % 8);
  u8& byte = bit < 8 ? p[2 * word + 1] : p[2 * word];
  byte &= static_cast<u8>(~(3u << (bit % 8)));
}

void BBMgr_Motorola_NAND::UPDATE_BBM(u32 block, u8* table, u32 replacement) {
  const u32 m = m_dev_word_size * m_page_size;
  const u32 v = replacement - ReserveStart();
  u8* p = table + static_cast<size_t>(2 * block / m) * m_page_sz_bytes + (2 * block) % m;
  // Low byte first on an 8-bit bus; one bus word, high byte first, on a 16-bit bus.
  bbm::bytes::PutField(p, v, 2, m_dev_word_size != 1);
}

void BBMgr_Motorola_NAND::InsertTableMarker(u32 block, u8* page) {
  const u32 t = TableEnd();
  const char* tag = block == t - 1   ? BBM1_MARKER
                    : block == t - 2 ? BBM0_MARKER
                    : block == t - 3 ? BBT1_MARKER
                    : block == t - 4 ? BBT0_MARKER
                                     : NFI_MARKER;
  u8* spare = page + m_mainarea_sz_bytes;
  spare[1] = 0x00;
  std::memcpy(page + m_page_sz_bytes - m_markerLen, tag, m_markerLen);
}

void BBMgr_Motorola_NAND::ECC_Hamming_3BYTE(const u8* data, u8 ecc[3], u32 word_size) {
  const ecc::HammingTerms t = ecc::HammingParityTerms(data, kSectorBytes);
  // Bit n of the exclusive or of the one bits' addresses is Pn. On a 16-bit word the even byte
  // is the high one: its bits sit 8 above the byte-index address, the odd byte's 8 below.
  u32 p = t.BitAddressXor() & 0xFFF;
  if (word_size == 2 && t.Total()) p ^= 8;
  const u32 primes = p ^ (t.Total() ? 0xFFFu : 0u);
  ecc[0] = static_cast<u8>(primes);
  ecc[1] = static_cast<u8>(p);
  ecc[2] = static_cast<u8>((p >> 8 & 0xF) << 4 | (primes >> 8 & 0xF));
}

void BBMgr_Motorola_NAND::AddCodes(u8* page) const {
  const u32 sectors = m_mainarea_sz_bytes / kSectorBytes;
  u8* spare = page + m_mainarea_sz_bytes + kCodeOffset;
  if (m_dev_word_size == 1) {
    for (u32 s = 0; s < sectors; ++s) ECC_Hamming_3BYTE(page + s * kSectorBytes, spare + 3 * s, 1);
    return;
  }
  for (u32 q = 0; 2 * q + 1 < sectors; ++q) {
    u8 a[3], b[3];
    ECC_Hamming_3BYTE(page + 2 * q * kSectorBytes, a, m_dev_word_size);
    ECC_Hamming_3BYTE(page + (2 * q + 1) * kSectorBytes, b, m_dev_word_size);
    const u8 six[6] = {a[1], a[0], b[0], a[2], b[2], b[1]};
    std::memcpy(spare + 6 * q, six, 6);
  }
}

// ---------------------------------------------------------------- translation and page data

u32 BBMgr_Motorola_NAND::NumBlocksProgGet() { return TableEnd(); }

void BBMgr_Motorola_NAND::BlockNumTranslate(u32 block, u32 phys[4]) {
  const u32 t = TableEnd();
  for (u32 d = 0; d < kMaxSockets; ++d) {
    const bbm::BadList list = bbm::BadList::Of(*this, d);
    if (block + kTableBlocks < t) {
      phys[d] = list.Redirected(block);
    } else if (block < t) {
      const u64 b = list.SkipBelow(m_dev_blocks, block - (t - kTableBlocks) + 1);
      phys[d] = b >= m_dev_blocks ? kNoBlock : static_cast<u32>(b);
    } else {
      // Past the table blocks the image has no block.
      phys[d] = kNoBlock;
    }
  }
}

void BBMgr_Motorola_NAND::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                                      ImagePageInfo& window) {
  const u32 t = TableEnd();
  if (block + kTableBlocks < t || block >= t) {
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    return;
  }
  mode = DATA_MODE_PER_DUT;
  const bool bbm = block + 2 >= t;
  const u32 pages = bbm ? m_nBBMPages : m_nBBTPages;
  for (u32 d = 0; d < kMaxSockets; ++d) {
    if (page >= pages) {
      data[d] = m_pBlankPage.data();
      continue;
    }
    u8* p = (bbm ? m_pBBMTable[d] : m_pBBTTable[d]).data() +
            static_cast<size_t>(page) * m_page_sz_bytes;
    AddCodes(p);
    if (page == 0) InsertTableMarker(block, p);
    data[d] = p;
  }
}

BB_SCHEME_REGISTER(0xAE, "Motorola NAND", kFile, &BadBlockMgr::New<BBMgr_Motorola_NAND>);
