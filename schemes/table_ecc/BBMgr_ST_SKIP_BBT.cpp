#include "schemes/table_ecc/BBMgr_ST_SKIP_BBT.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "bbm/ByteOrder.h"
#include "ecc/BCHEncoder.h"
#include "host/LM_Phapi.h"
#include "platform/debug.h"
#include "schemes/table_ecc/SGBBTTable.h"

namespace {

constexpr const char *kFile = "BBMgr_ST_SKIP_BBT";
constexpr const char *kMallocText = "Malloc is not successful.";
constexpr u32 kSector = SGBBTTable::kSectorBytes;
constexpr u32 kParity = SGBBTTable::kParityBytes;
constexpr u8 kMainSig[6] = {'B', 'b', 't', '0', 0x01, 0xFF};
constexpr char kLoader[] = "STMicroelectronics U-Boot (stm24_0120)";

// Sector parity whose last byte carries a fixed upper nibble.
void FixedParity(const u8 *sector, u8 *parity, u8 nibble) {
  ecc::Ecc_bch_1kIn_Out32Byte(sector, parity);
  parity[kParity - 1] = static_cast<u8>((parity[kParity - 1] & 0x0F) | nibble << 4);
}

}  // namespace

BBMgr_ST_SKIP_BBT::BBMgr_ST_SKIP_BBT(const BB_SCHEME_PARAMS &p) : BBMgr_Skip(p) {
  dbgprintf("BBMgr_ST_SKIP_BBT: ctor\n");
}

BBMgr_ST_SKIP_BBT::~BBMgr_ST_SKIP_BBT() { dbgprintf("BBMgr_ST_SKIP_BBT: dtor\n"); }

void BBMgr_ST_SKIP_BBT::BuildSignature(u8 *page, bool main) {
  std::memset(page, 0xFF, kImageBytes);
  std::memcpy(page, main ? "Bbt0" : "1tbB", 4);
  page[4] = 0x01;
  std::memset(page + 8, 0x10, 8);
  std::memset(page + 16, 0x20, 4);
  std::memcpy(page + 20, kLoader, sizeof kLoader - 1);
  page[58] = 0x00;
  FixedParity(page, page + kSector, main ? 0x5 : 0x0);
  u8 *second = page + kSector + kParity;
  FixedParity(second, second + kSector, 0x3);
}

void BBMgr_ST_SKIP_BBT::BuildTable(u8 *page, const bbm::BadList &list) {
  std::memset(page, 0xFF, kImageBytes);
  for (const auto &e : list) {
    const u32 b = e.dwBadBlk;
    if (b / 4 < kTableBytes) page[b / 4] = static_cast<u8>(page[b / 4] & ~(3u << (2 * (b % 4))));
  }
  SGBBTTable::GenEccReConstruct(page);
}

u8 *BBMgr_ST_SKIP_BBT::HeapPage(const char *what) {
  u8 *p = new (std::nothrow) u8[m_page_sz_bytes];
  if (p == nullptr) ErrorRaise(ALG_ERR_NO_MEMORY, __LINE__, kFile, what);
  std::memset(p, 0xFF, m_page_sz_bytes);
  return p;
}

void BBMgr_ST_SKIP_BBT::Initialize() {
  BadBlockMgr::Initialize();
  // Both sectors and their parities fill a page of 2048 + 64 bytes; the table
  // lists 8192 blocks.
  if (m_mainarea_sz_bytes < kTableBytes || m_page_sz_bytes < kImageBytes)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, SGBBTTable::kGeometryText);
  if (m_dev_blocks > 4 * kTableBytes || m_blk_bad_max + 2 > m_dev_blocks)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "Device too large for the bad block table.");
  const bool swap = m_dev_word_size == 2;
  for (bool main : {true, false}) {
    auto &sig = main ? m_bBBT_main_sig : m_bBBT_mirror_sig;
    if (sig) continue;
    dbgprintf(main ? "BBMgr_ST_SKIP_BBT::Initialize->m_bBBT_main_sig\n"
                   : "BBMgr_ST_SKIP_BBT::Initialize->m_bBBT_mirror_sig\n");
    sig.reset(HeapPage("Cannot allocate the signature page"));
    BuildSignature(sig.get(), main);
    if (swap) bbm::bytes::SwapPairs(sig.get(), m_page_sz_bytes);
  }
  if (m_byte_map.Empty())
    m_byte_map.AllocateOrRaise(m_prog_api_p, m_dev_blocks, kMallocText, kFile, __LINE__, 0,
                               ALG_ERR_GENERAL);
  for (u32 d = 0; d < 4; ++d) {
    if (!m_table_page[d]) m_table_page[d].reset(HeapPage("Cannot allocate the table page"));
    std::memset(m_table_page[d].get(), 0xFF, m_page_sz_bytes);
    if (m_read_buf[d] == nullptr)
      m_read_buf.At(d).AllocateOrRaise(m_prog_api_p, m_page_sz_bytes, kMallocText, kFile, __LINE__,
                                       0xFF, ALG_ERR_GENERAL);
  }
  m_FoundTableInDevice.fill(0);
  m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, MirrorBlock(), true);
  m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, MainBlock(), true);
  m_prog_api_p->BlockFlagsCommit();
}

u32 BBMgr_ST_SKIP_BBT::NumBlocksProgGet() {
  const u32 room = m_dev_blocks - m_blk_bad_max + 2;
  return m_img_blocks < room ? m_img_blocks : room;
}

u32 BBMgr_ST_SKIP_BBT::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgr_ST_SKIP_BBT::BlockNumTranslate(u32 logical, u32 phys[4], u32) {
  if (logical == MainBlock() || logical == MirrorBlock()) {
    const auto &at = logical == MainBlock() ? m_location_main : m_location_mirror;
    for (u32 d = 0; d < 4; ++d) phys[d] = at[d];
    return;
  }
  SkipTranslate(logical, phys, 0, 0, kFile, __LINE__);
}

void BBMgr_ST_SKIP_BBT::PageDataGet(u32 block, u32 page, DATA_MODE_E &mode, u8 *data[4],
                                    ImagePageInfo &window) {
  BadBlockMgr::PageDataGet(block, page, mode, data, window);
  if (block != MainBlock() && block != MirrorBlock()) return;
  if (page == 0) {
    mode = DATA_MODE_PER_DUT;
    for (u32 d = 0; d < 4; ++d) data[d] = m_table_page[d].get();
  } else if (page == m_pages_per_blk - 1) {
    mode = DATA_MODE_PER_DUT;
    u8 *sig = (block == MainBlock() ? m_bBBT_main_sig : m_bBBT_mirror_sig).get();
    for (u32 d = 0; d < 4; ++d) data[d] = sig;
  } else {
    mode = DATA_MODE_COMMON;
    for (u32 d = 0; d < 4; ++d) data[d] = nullptr;
  }
}

bool BBMgr_ST_SKIP_BBT::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  m_table_failed.fill(false);
  for (u32 d = 0; d < 4; ++d) {
    if (bbm::BadList::Of(*this, d).CountIn(m_dev_blocks - 4, m_dev_blocks) < 3) continue;
    m_table_failed[d] = true;
    if (bbm::FailSocketF(m_prog_api_p, d, 0, 1,
                         "Can't find the block for bad block table in the last 4 blocks on "
                         "SKT %d. \n",
                         static_cast<int>(SocketNumChange(d + 1))))
      return true;
  }
  MapBlocks();
  // A table block never takes image data: the highest image block must lie
  // below the mirror.
  u32 phys[4];
  SkipTranslate(m_dev_blocks - m_blk_bad_max - 1, phys, 0, 0, kFile, __LINE__);
  for (u32 d = 0; d < 4; ++d) {
    if (m_table_failed[d] || phys[d] < m_location_mirror[d]) continue;
    m_table_failed[d] = true;
    if (bbm::FailSocketF(m_prog_api_p, d, 0, 1, "No block for the bad block table on DUT%d \n",
                         static_cast<int>(SocketNumChange(d + 1))))
      return true;
  }
  return false;
}

void BBMgr_ST_SKIP_BBT::MapBlocks() {
  for (u32 d = 0; d < 4; ++d) {
    const bbm::BadList list = bbm::BadList::Of(*this, d);
    u8 *page = m_table_page[d].get();
    if (page != nullptr) {
      std::memset(page, 0xFF, m_page_sz_bytes);
      BuildTable(page, list);
      if (m_dev_word_size == 2) bbm::bytes::SwapPairs(page, m_page_sz_bytes);
    }
    const bbm::TablePair pair = bbm::PlaceTablePair(list, m_dev_blocks - 1);
    m_location_main[d] = pair.main == bbm::kNoGood ? 0xFFFFFFFFu : static_cast<u32>(pair.main);
    m_location_mirror[d] =
        pair.mirror == bbm::kNoGood ? 0xFFFFFFFFu : static_cast<u32>(pair.mirror);
    dbgprintf("Find mainBBT == true,m_location_main:%d\n", static_cast<int>(m_location_main[d]));
    dbgprintf("Find mirrorBBT == true,m_location_mirror:%d\n",
              static_cast<int>(m_location_mirror[d]));
  }
}

u32 BBMgr_ST_SKIP_BBT::GetPreProgBlock(u32, u32 phys[4]) {
  BlockNumTranslate(MainBlock(), phys, 0);
  for (u32 d = 0; d < 4; ++d)
    dbgprintf("AFTER chipblocks[%d]=%d \t", static_cast<int>(d), static_cast<int>(phys[d]));
  char line[64];
  std::snprintf(line, sizeof line, "PreProgram (BB-table) Block # %d ",
                static_cast<int>(m_dev_blocks - 1));
  m_prog_api_p->EvtLogPost(line);
  return MainBlock();
}

int BBMgr_ST_SKIP_BBT::BB_InitialHandleBBMark() {
  m_FoundTableInDevice.fill(0);
  m_byte_map.Fill(0);
  return 1;
}

int BBMgr_ST_SKIP_BBT::BB_TableQueryPage(int index, int &block, int &page) {
  block = static_cast<int>(m_dev_blocks) - 1 - index / 2;
  page = index % 2 == 0 ? 0 : static_cast<int>(m_pages_per_blk) - 1;
  return 1;
}

const u8 *BBMgr_ST_SKIP_BBT::ReadPage(u32 d, u16 *words) {
  u8 *buf = m_read_buf[d];
  const u8 width = static_cast<u8>(m_dev_word_size * 8);
  BBTable_Flexmemcpy(buf, reinterpret_cast<u8 *>(words), m_page_size + m_spare_size, width);
  // The bus carried the pairs as swapped when written.
  if (m_dev_word_size == 2) bbm::bytes::SwapPairs(buf, m_page_sz_bytes);
  return buf;
}

bool BBMgr_ST_SKIP_BBT::BB_TableAnalyzeResult(int index, u16 *data[4]) {
  if (index == 0) {
    m_FoundTableInDevice.fill(0);
    m_byte_map.Fill(0);
  }
  if (m_byte_map.Empty()) return true;
  const u16 active = ::ActiveDUTMaskGet();
  for (u32 d = 0; d < 4; ++d) {
    if ((active & (1u << d)) == 0 || m_FoundTableInDevice[d] != 0 || data[d] == nullptr ||
        m_read_buf[d] == nullptr)
      continue;
    const u8 *page = ReadPage(d, data[d]);
    if (index % 2 == 0) {
      // Table bytes from 1024 on follow the first sector's parity.
      for (u32 j = 0; j < m_dev_blocks / 4; ++j) {
        const u8 byte = page[SGBBTTable::SectorOffset(j)];
        if (byte == 0xFF) continue;
        for (u32 f = 0; f < 4; ++f)
          if (((byte >> (2 * f)) & 3) == 0) m_byte_map[4 * j + f] |= static_cast<u8>(1u << d);
      }
    } else if (std::memcmp(page, kMainSig, sizeof kMainSig) == 0) {
      m_FoundTableInDevice[d] = 1;
    } else {
      // Not the main table: the map just taken from page 0 of this block is
      // dropped.
      for (u32 b = 0; b < m_dev_blocks; ++b) m_byte_map[b] &= static_cast<u8>(~(1u << d));
    }
  }
  return true;
}

bool BBMgr_ST_SKIP_BBT::BB_GetBadBlockInfo(u8 *info) {
  const u16 active = ::ActiveDUTMaskGet();
  bool any_new = false;
  u8 reprogrammed = 0;
  for (u32 d = 0; d < 4; ++d) {
    const int n = static_cast<int>(d);
    if ((active & (1u << d)) == 0) {
      dbgprintf("Socket %d is not active !\n", n);
    } else if (m_FoundTableInDevice[d] == 0) {
      dbgprintf(
          "m_FoundTableInDevice[%d] == false -- Dut#%d doesn't have the "
          "signature, it's "
          "NEW.\n",
          n, n);
      any_new = true;
    } else {
      dbgprintf(
          "m_FoundTableInDevice[%d] == true -- Dut#%d has the signature, it's "
          "Re-PROGRAM.\n",
          n, n);
      reprogrammed = static_cast<u8>(reprogrammed | 1u << d);
    }
  }
  if (!any_new) {
    if (info != nullptr && !m_byte_map.Empty()) std::memcpy(info, m_byte_map.Get(), m_dev_blocks);
    return true;
  }
  if (reprogrammed != 0) {
    dbgprintf("The devices are mixed.\n");
    char line[64];
    std::snprintf(line, sizeof line, "BYTE %d will to disable re-program ones\n", reprogrammed);
    m_prog_api_p->EvtLogPost(line);
    if (m_prog_api_p->DutFailReport(AlgorithmTypes::PROGRAM, reprogrammed, 0, 1) == 0)
      dbgprintf("Exception\n ");
  }
  return false;
}

BB_SCHEME_REGISTER(0x11D, "ST Skip Bad Blocks", kFile, &BadBlockMgr::New<BBMgr_ST_SKIP_BBT>);
