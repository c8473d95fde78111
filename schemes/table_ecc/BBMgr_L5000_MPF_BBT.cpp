#include "schemes/table_ecc/BBMgr_L5000_MPF_BBT.h"

#include <cstring>
#include <new>

#include "bbm/BadList.h"
#include "bbm/ByteOrder.h"
#include "bbm/HostServices.h"
#include "platform/debug.h"
#include "schemes/table_ecc/TopTableMapOptions.h"

namespace {

constexpr const char* kFile = "BBMgr_L5000_MPF_BBT";
constexpr u32 kNone = PartitionMap::NO_BLOCK;
constexpr u32 kBchPoly = 0x201B;  // x^13 + x^4 + x^3 + x + 1
constexpr unsigned kBchT = 4;
constexpr u8 kSignature[4] = {0xBB, 0xBB, 0xAC, 0xAC};
constexpr u32 kSignatureAt = 28;     // signature page
constexpr u32 kTableSignatureAt = 2084;  // table page, in the tail
constexpr u8 kBadEntry = 0x3F;

}  // namespace

BBMgr_L5000_MPF_BBT::BBMgr_L5000_MPF_BBT(const BB_SCHEME_PARAMS& params)
    : QMPPartitionMap(params, TopTableMapOptions(kFile, "SMP")),
      m_bch(kBchPoly, kBchT, ecc::BitOrder::MsbFirst) {
  dbgprintf("BBMgr_L5000_MPF_BBT: ctor\n");
}

BBMgr_L5000_MPF_BBT::~BBMgr_L5000_MPF_BBT() { dbgprintf("BBMgr_L5000_MPF_BBT: dtor\n"); }

// ---------------------------------------------------------------- pages

void BBMgr_L5000_MPF_BBT::CalculateECC(u8* parity, const u8* data, u32 count) const {
  m_bch.Encode(data, count, parity);
}

void BBMgr_L5000_MPF_BBT::MakeSpare(u8* page) const {
  for (u32 c = 0; c < kChunks; ++c) {
    u8* chunk = page + kChunkBytes * c;
    CalculateECC(chunk + kDataBytes, chunk, kDataBytes);
  }
  CalculateECC(page + kTailAt + kTailBytes, page + kTailAt, kTailBytes);
}

void BBMgr_L5000_MPF_BBT::ResetTablePage(u8* page) const {
  std::memset(page, 0xFF, kPageBytes);
  std::memcpy(page + kTableSignatureAt, kSignature, sizeof kSignature);
  CalculateECC(page + kTailAt + kTailBytes, page + kTailAt, kTailBytes);
}

u8* BBMgr_L5000_MPF_BBT::HeapPage() {
  u8* p = new (std::nothrow) u8[m_page_sz_bytes];
  if (p == nullptr)
    ErrorRaise(ALG_ERR_NO_MEMORY, __LINE__, kFile, "Cannot allocate the bad block table pages");
  return p;
}

// ---------------------------------------------------------------- set-up

void BBMgr_L5000_MPF_BBT::Initialize() {
  BadBlockMgr::Initialize();
  dbgprintf("BBMgr_L5000_MPF_BBT: Initialize\n");
  // Both pages fill a page of 2048 + 64 bytes, and the table has entries for 1024 blocks.
  if (m_mainarea_sz_bytes != kMainBytes || m_spare_sz_bytes != kSpareBytes)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile,
               "The bad block table needs pages of 2048 + 64 bytes.");
  if (m_dev_blocks > kTableBlocks || m_dev_blocks < kTopBlocks)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile,
               "The bad block table holds 4 to 1024 blocks.");
  const bool swap = m_dev_word_size == 2;
  if (!m_signature) {
    dbgprintf("Write the signature in the 1st page of the last block.\n");
    m_signature.reset(HeapPage());
    u8* sig = m_signature.get();
    std::memset(sig, 0xFF, kPageBytes);
    sig[3] = 0x00;
    std::memcpy(sig + kSignatureAt, kSignature, sizeof kSignature);
    MakeSpare(sig);
    if (swap) bbm::bytes::SwapPairs(sig, kPageBytes);
  }
  for (auto& page : m_table) {
    if (page) continue;
    page.reset(HeapPage());
    ResetTablePage(page.get());
    dbgprintf("Write the signature in the 2nd page of the last block.\n");
  }
  m_map.ReadPartitions();
  m_map.SelectBlocks();
  m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, TableBlock(), true);
  m_prog_api_p->BlockFlagsCommit();
  m_map.AllocateMaps();
  m_map.BuildMarkTable();
}

// ---------------------------------------------------------------- after the scan

bool BBMgr_L5000_MPF_BBT::BadBlocksReadNotify() {
  dbgprintf("BBMgr_L5000_MPF_BBT: BadBlocksReadNotify\n");
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  bool stop = false;
  for (u32 d = 0; d < 4; ++d) {
    m_in_a_row[d] = false;
    const bbm::BadList list = bbm::BadList::Of(*this, d);
    u32 run = 1;
    for (u32 i = 1; i < list.Count(); ++i) {
      run = list.table[i].dwBadBlk == list.table[i - 1].dwBadBlk + 1 ? run + 1 : 1;
      if (run < 4) continue;
      m_in_a_row[d] = true;
      stop = bbm::FailSocketF(m_prog_api_p, d, 0, 1, "There are 4 bad blocks straight on SKT %d \n",
                              static_cast<int>(SocketNumChange(d + 1))) ||
             stop;
      break;
    }
  }
  if (!stop) MapBlocks();
  return stop;
}

void BBMgr_L5000_MPF_BBT::MapBlocks() {
  dbgprintf("BBMgr_L5000_MPF_BBT: MapBlocks\n");
  for (u32 d = 0; d < 4; ++d) {
    u8* page = m_table[d].get();
    ResetTablePage(page);
    for (const auto& e : bbm::BadList::Of(*this, d))
      if (e.dwBadBlk < kTableBlocks) page[EntryByte(e.dwBadBlk)] = kBadEntry;
    dbgprintf("BBMgr_L5000_MPF_BBT: PageDataGet : MakeSpare\n");
    MakeSpare(page);
    if (m_dev_word_size == 2) bbm::bytes::SwapPairs(page, kPageBytes);
    const bool failed = m_map.MapDut(d);
    PlaceTable(d, failed || m_in_a_row[d]);
  }
}

void BBMgr_L5000_MPF_BBT::PlaceTable(u32 dut, bool failed) {
  const u64 block = bbm::PlaceTablePair(bbm::BadList::Of(*this, dut), TableBlock()).main;
  const u32 at = block == bbm::kNoGood ? kNone : static_cast<u32>(block);
  u32* map = m_map.Map(dut);
  if (map != nullptr) map[TableBlock()] = at;
  // The table still goes to the highest good block below the last four.
  if (at == kNone || at < m_dev_blocks - kTopBlocks) {
    bbm::FailSocketF(m_prog_api_p, dut, 0, 1,
                     "There is no block for the bad block table on SKT %d. \n",
                     static_cast<int>(SocketNumChange(dut + 1)));
    return;
  }
  // The table never shares its block with a block of partition data.
  if (!failed && m_map.DataBlockOn(dut, at, TableBlock()))
    bbm::FailSocketF(m_prog_api_p, dut, 0, 1, "No block for the bad block table on DUT%d \n",
                     static_cast<int>(SocketNumChange(dut + 1)));
}

// ---------------------------------------------------------------- program

void BBMgr_L5000_MPF_BBT::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                                      ImagePageInfo& window) {
  mode = DATA_MODE_COMMON;
  BadBlockMgr::PageDataGet(block, page, mode, data, window);
  if (block != TableBlock() || page > 1) return;
  if (page == 0) {
    dbgprintf("BBMgr_L5000_MPF_BBT: PageDataGet : 1st page\n");
    for (u32 d = 0; d < 4; ++d) data[d] = m_signature.get();
    return;
  }
  dbgprintf("BBMgr_L5000_MPF_BBT: PageDataGet : 2nd page\n");
  mode = DATA_MODE_PER_DUT;
  for (u32 d = 0; d < 4; ++d) data[d] = m_table[d].get();
}

BB_SCHEME_REGISTER(0x75, "L5000 Multiple Partition style", kFile,
                   &BadBlockMgr::New<BBMgr_L5000_MPF_BBT>);
