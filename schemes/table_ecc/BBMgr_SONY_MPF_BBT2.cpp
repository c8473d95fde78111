#include "schemes/table_ecc/BBMgr_SONY_MPF_BBT2.h"

#include <cstring>
#include <new>

#include "bbm/ByteOrder.h"
#include "bbm/HostServices.h"
#include "platform/debug.h"
#include "schemes/table_ecc/TopTableMapOptions.h"

namespace {

constexpr const char* kFile = "BBMgr_SONY_MPF_BBT2";
constexpr u32 kNone = PartitionMap::NO_BLOCK;
constexpr u32 kDataBytes = 512;
constexpr u8 kVersion = 0x01;
constexpr const char* kNoBlockText = "No block for the bad block table on DUT%d \n";

}  // namespace

BBMgr_SONY_MPF_BBT2::BBMgr_SONY_MPF_BBT2(const BB_SCHEME_PARAMS& params)
    : QMPPartitionMap(params, TopTableMapOptions(kFile, "QMP")) {
  dbgprintf("BBMgr_SONY_MPF_BBT2: ctor\n");
  m_location_main.fill(kNone);
  m_location_mirror.fill(kNone);
}

BBMgr_SONY_MPF_BBT2::~BBMgr_SONY_MPF_BBT2() { dbgprintf("BBMgr_SONY_MPF_BBT2: dtor\n"); }

// ---------------------------------------------------------------- table pages

void BBMgr_SONY_MPF_BBT2::CalculateECC(u8* out, const u8* data, u32 count) const {
  m_rs.Encode(data, count, ecc::RSEncoder::Variant::B, out);
}

void BBMgr_SONY_MPF_BBT2::ResetPage(u8* page, bool main) const {
  std::memset(page, 0xFF, m_page_sz_bytes);
  u8* header = page + kHeaderAt;
  header[0] = kVersion;
  std::memcpy(header + 1, main ? "Bbt0" : "1tbB", 4);
  CalculateECC(header + kHeaderBytes, header, kHeaderBytes);
}

void BBMgr_SONY_MPF_BBT2::MakeSpare(u8* page) const {
  for (u32 c = 0; c < ParityChunks(m_dev_blocks); ++c) {
    u8* chunk = page + kChunkBytes * c;
    CalculateECC(chunk + kDataBytes, chunk, kDataBytes);
  }
}

u8* BBMgr_SONY_MPF_BBT2::HeapPage() {
  u8* p = new (std::nothrow) u8[m_page_sz_bytes];
  if (p == nullptr)
    ErrorRaise(ALG_ERR_NO_MEMORY, __LINE__, kFile, "Cannot allocate the bad block table pages");
  return p;
}

// ---------------------------------------------------------------- set-up

void BBMgr_SONY_MPF_BBT2::Initialize() {
  BadBlockMgr::Initialize();
  dbgprintf("BBMgr_SONY_MPF_BBT2: Initialize\n");
  // Every block's entry lies inside the page: a 528-byte page holds no chunk, a 2112-byte page
  // three (6144 blocks).
  const u32 chunks = (m_dev_blocks + kChunkBlocks - 1) / kChunkBlocks;
  if (m_dev_blocks < 2 || u64{kChunkBytes} * (chunks == 0 ? 1 : chunks) > m_page_sz_bytes)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile,
               "The bad block table does not fit in a page of this device.");
  for (u32 d = 0; d < 4; ++d) {
    for (bool main : {false, true}) {
      auto& page = (main ? m_main_page : m_mirror_page)[d];
      if (!page) page.reset(HeapPage());
      ResetPage(page.get(), main);
    }
  }
  m_map.ReadPartitions();
  m_map.SelectBlocks();
  m_map.AllocateMaps();
  m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, MirrorBlock(), true);
  m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, MainBlock(), true);
  m_prog_api_p->BlockFlagsCommit();
  m_map.BuildMarkTable();
}

// ---------------------------------------------------------------- after the scan

bool BBMgr_SONY_MPF_BBT2::BadBlocksReadNotify() {
  dbgprintf("BBMgr_SONY_MPF_BBT2: BadBlocksReadNotify\n");
  const bool stop = BadBlockMgr::BadBlocksReadNotify();
  if (!stop) MapBlocks();
  return stop;
}

void BBMgr_SONY_MPF_BBT2::MapBlocks() {
  dbgprintf("BBMgr_SONY_MPF_BBT2: MapBlocks\n");
  for (u32 d = 0; d < 4; ++d) {
    u8* mirror = m_mirror_page[d].get();
    u8* main = m_main_page[d].get();
    ResetPage(mirror, false);
    ResetPage(main, true);
    for (const auto& e : bbm::BadList::Of(*this, d)) {
      const u32 b = e.dwBadBlk;
      if (b >= kEntryBlocks)
        ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile,
                   "Can't find the location of Bad Block Marking in Bad Block Table. It would be "
                   "exceeded the range.");
      const u8 keep = static_cast<u8>(~(3u << EntryShift(b)));
      mirror[EntryByte(b)] &= keep;
      main[EntryByte(b)] &= keep;
    }
    MakeSpare(mirror);
    MakeSpare(main);
    if (m_dev_word_size == 2) {
      bbm::bytes::SwapPairs(mirror, m_page_sz_bytes);
      bbm::bytes::SwapPairs(main, m_page_sz_bytes);
    }
    PlaceTables(d, m_map.MapDut(d));
  }
}

void BBMgr_SONY_MPF_BBT2::PlaceTables(u32 dut, bool failed) {
  dbgprintf("Searching physical location of main,mirror BBT\n");
  const bbm::TablePair pair = bbm::PlaceTablePair(bbm::BadList::Of(*this, dut), m_dev_blocks - 1);
  m_location_main[dut] = pair.main == bbm::kNoGood ? kNone : static_cast<u32>(pair.main);
  dbgprintf("FindmainBBT::m_location_main\n");
  m_location_mirror[dut] = pair.mirror == bbm::kNoGood ? kNone : static_cast<u32>(pair.mirror);
  dbgprintf("FindmainBBT::m_location_mirror\n");
  if (failed) return;
  // A table copy never shares its block with a block of partition data.
  const bool clash = !pair.Placed() ||
                     m_map.DataBlockOn(dut, m_location_main[dut], MirrorBlock()) ||
                     m_map.DataBlockOn(dut, m_location_mirror[dut], MirrorBlock());
  if (clash)
    bbm::FailSocketF(m_prog_api_p, dut, 0, 1, kNoBlockText,
                     static_cast<int>(SocketNumChange(dut + 1)));
}

// ---------------------------------------------------------------- program

void BBMgr_SONY_MPF_BBT2::BlockNumTranslate(u32 logical, u32 phys[4]) {
  if (logical == MainBlock() || logical == MirrorBlock()) {
    const auto& at = logical == MainBlock() ? m_location_main : m_location_mirror;
    for (u32 d = 0; d < 4; ++d) phys[d] = at[d];
    return;
  }
  m_map.BlockNumTranslate(logical, phys);
}

void BBMgr_SONY_MPF_BBT2::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                                      ImagePageInfo& window) {
  mode = DATA_MODE_COMMON;
  BadBlockMgr::PageDataGet(block, page, mode, data, window);
  if (block != MainBlock() && block != MirrorBlock()) return;
  if (page != 0) {
    for (u32 d = 0; d < 4; ++d) data[d] = nullptr;
    return;
  }
  mode = DATA_MODE_PER_DUT;
  const auto& pages = block == MainBlock() ? m_main_page : m_mirror_page;
  for (u32 d = 0; d < 4; ++d) data[d] = pages[d].get();
}

BB_SCHEME_REGISTER(0x134, "SONY Multiple Partition style", kFile,
                   &BadBlockMgr::New<BBMgr_SONY_MPF_BBT2>);
