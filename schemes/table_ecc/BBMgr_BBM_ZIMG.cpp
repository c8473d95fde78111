#include "schemes/table_ecc/BBMgr_BBM_ZIMG.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bbm/BadList.h"
#include "bbm/ByteOrder.h"
#include "ecc/crc.h"
#include "ecc/hamming.h"
#include "host/LM_Phapi.h"
#include "platform/debug.h"

namespace {
constexpr const char* kFile = "BBMgr_BBM_ZIMG";
constexpr u32 kSector = 512;
constexpr u32 kSlice = 16;    // spare bytes per sector at least
constexpr u32 kSigSpare = 8;  // "Bbt0" / "1tbB" at spare 8..11, the version at 12
constexpr u32 kMaxBlocks = 8 * 1024;
constexpr u8 kMarker[3] = {0x41, 0x46, 0x4D};
}  // namespace

PartitionMap::Options BBMgr_BBM_ZIMG::MapOptions() {
  PartitionMap::Options o;
  o.file = kFile;
  o.partitions = 16;
  o.prefix = "QMP";
  o.end_check = PartitionMap::END_BEYOND;
  o.select = PartitionMap::SELECT_PADS;
  o.map_fill = PartitionMap::FILL_NO_BLOCK;
  o.capacity_text = PartitionMap::CAPACITY_SKT;
  return o;
}

LinBBT::Options BBMgr_BBM_ZIMG::TableOptions(u32 main_bytes) {
  LinBBT::Options o;
  o.file = kFile;
  o.layout.sig_offset = main_bytes + kSigSpare;
  o.layout.version_offset = main_bytes + kSigSpare + 4;
  o.alloc_error_code = ALG_ERR_NO_MEMORY;
  o.alloc_error_text = "Cannot allocate the bad block table buffers";
  o.swap_read = false;  // the pages are written in the 8-bit byte order on every bus
  return o;
}

BBMgr_BBM_ZIMG::BBMgr_BBM_ZIMG(const BB_SCHEME_PARAMS& p)
    : BBMgr_Qualcomm(p),
      m_map(*this, MapOptions()),
      m_bbt(*this, TableOptions(m_mainarea_sz_bytes)) {}

BBMgr_BBM_ZIMG::~BBMgr_BBM_ZIMG() { dbgprintf("BBMgr_BBM_ZIMG: dtor\n"); }

void BBMgr_BBM_ZIMG::Refuse(u16 line, const char* text) {
  ErrorRaise(ALG_ERR_GENERAL, line, kFile, text);
}

void BBMgr_BBM_ZIMG::Post(const char* format, ...) {
  char text[160];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  m_prog_api_p->EvtLogPost(text);
}

u32 BBMgr_BBM_ZIMG::HeadStart(u32 area) const {
  return m_map.Start(m_BlockHeadStartPartition - 1 + area);
}

// ---------------------------------------------------------------- set-up

void BBMgr_BBM_ZIMG::Initialize() {
  dbgprintf("Build ALGO data and time : %s  %s\n", __DATE__, __TIME__);
  // The table image holds 8192 blocks and must fit the main area; every sector's spare slice
  // holds its code, and sector 0's also the signature.
  if (m_dev_blocks > kMaxBlocks || m_dev_blocks < kTablePages + 1)
    Refuse(__LINE__, "BBM ZIMG supports devices of 5 to 8192 blocks.");
  if (m_mainarea_sz_bytes < kSector || m_mainarea_sz_bytes % kSector != 0 ||
      m_spare_sz_bytes / (m_mainarea_sz_bytes / kSector) < kSlice ||
      (m_dev_blocks + 3) / 4 > m_mainarea_sz_bytes)
    Refuse(__LINE__, "BBM ZIMG supports pages of 512-byte sectors with 16 spare bytes each.");
  BadBlockMgr::Initialize();
  m_map.ReadPartitions();

  FlashProgAPI* api = m_prog_api_p;
  if (api->SFValueGet("ZIMG: SwVersion", &m_SwVersion))
    dbgprintf("ZIMG: SwVersion = 0x%X\n", m_SwVersion);
  if (api->SFValueGet("ZIMG: TotalBlocks", &m_TotalBlocks))
    dbgprintf("ZIMG: TotalBlocks = 0x%X\n", m_TotalBlocks);
  if (api->SFValueGet("ZIMG: BlockHeadStartPartition", &m_BlockHeadStartPartition))
    dbgprintf("ZIMG: BlockHeadStartPartition = 0x%X\n", m_BlockHeadStartPartition);
  CheckLayout();  // before any selection changes
  dbgprintf("m_dwDevicePartitionStartBlock[m_BlockHeadStartPartition] = 0x%X\n", HeadStart(0));
  dbgprintf("BLOCKHEADTOTAL = 0x%X\n", BLOCKHEADTOTAL);

  m_map.SelectBlocks();
  m_map.AllocateMaps();
  api->BlockFlagSet(BLKFLAG_PROGRAM, m_dev_blocks - 1, true);
  api->BlockFlagSet(BLKFLAG_PROGRAM, m_dev_blocks - 2, true);
  for (u32 area = 0; area < 2; ++area)
    for (u32 k = 0; k < BLOCKHEADTOTAL; ++k)
      api->BlockFlagSet(BLKFLAG_PROGRAM, HeadStart(area) + k, true);
  api->BlockFlagsCommit();

  for (u32 d = 0; d < 4; ++d) {
    m_BBTMap.At(d).AllocateOrRaise(api, kTableBytes, "Cannot allocate the bad block table images",
                                   kFile, __LINE__);
    m_PageBuf.At(d).AllocateOrRaise(api, m_page_total_bytes, "Cannot allocate the page buffers",
                                    kFile, __LINE__);
    m_BlockHead0.At(d).AllocateOrRaise(api, kHeadBytes, "Cannot allocate the block head images",
                                       kFile, __LINE__);
    m_BlockHead1.At(d).AllocateOrRaise(api, kHeadBytes, "Cannot allocate the block head images",
                                       kFile, __LINE__);
  }
  m_bbt.Allocate();
}

// A head image has room for 0x7FFE block offsets, and every block it names lies on the device.
void BBMgr_BBM_ZIMG::CheckLayout() {
  if (m_TotalBlocks >= kHeadWords - 1) Refuse(__LINE__, "ZIMG: TotalBlocks exceeds 0x7FFE.");
  const u32 first = m_BlockHeadStartPartition;
  if (first < 1 || first > 15 || !m_map.IsPartitionUsed(first - 1) || !m_map.IsPartitionUsed(first))
    Refuse(__LINE__, "ZIMG: BlockHeadStartPartition does not name two used partitions.");
  for (u32 area = 0; area < 2; ++area) {
    if (u64{HeadStart(area)} + BLOCKHEADTOTAL + m_TotalBlocks > m_dev_blocks)
      Refuse(__LINE__, "ZIMG: block head area exceeds device size.");
    // The heads would take the place of the next partition's data.
    if (m_map.Size(first - 1 + area) < BLOCKHEADTOTAL)
      Refuse(__LINE__, "ZIMG: block head area exceeds its partition.");
  }
}

// ---------------------------------------------------------------- reading back

void BBMgr_BBM_ZIMG::NewDevicesNotify() {
  BadBlockMgr::NewDevicesNotify();
  m_bbt.ClearFoundBlocks();
}

BB_MARK_STYLE_E BBMgr_BBM_ZIMG::BB_QueryStyle() { return BBMARK_TABLE; }

int BBMgr_BBM_ZIMG::BB_InitialHandleBBMark() {
  bool restored = false;
  for (u32 i = 0; i < kTablePages; ++i) {
    Held& h = m_Held[i];
    if (!h.held) continue;
    m_prog_api_p->BlockFlagSet(BLKFLAG_ERASE, m_dev_blocks - 1 - i, h.erase);
    m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, m_dev_blocks - 1 - i, h.program);
    h.held = false;
    restored = true;
  }
  if (restored) m_prog_api_p->BlockFlagsCommit();
  m_bbt.InitialHandle();
  return 1;
}

// The copies lie on the highest good blocks among the last four: all four are searched.
int BBMgr_BBM_ZIMG::BB_TableGetNumPages() { return static_cast<int>(kTablePages); }

int BBMgr_BBM_ZIMG::BB_TableQueryPage(int index, int& block, int& page) {
  if (index < 0 || index >= static_cast<int>(kTablePages)) return 0;
  block = static_cast<int>(m_dev_blocks) - 1 - index;
  page = 0;
  return 1;
}

bool BBMgr_BBM_ZIMG::BB_TableAnalyzeResult(int index, u16* data[4]) {
  m_prog_api_p->SFValueGet("Debug Messages in Eventlog", &alg_debug);
  if (index < 0 || index >= static_cast<int>(kTablePages) || data == nullptr) return false;
  const u32 block = m_dev_blocks - 1 - static_cast<u32>(index);
  const u16 active = ::ActiveDUTMaskGet();
  bool missing = false;
  for (u32 d = 0; d < 4; ++d) {
    if ((active & (1u << d)) == 0) continue;
    const u8* page = m_bbt.TakeReadPage(d, data[d]);
    const bool fresh = m_bbt.FoundBlock(d) == 0;
    if (page != nullptr &&
        (m_bbt.HasSignature(page, true) || (fresh && m_bbt.HasSignature(page, false)))) {
      if (alg_debug > 1)  // names the block the page was read from
        Post("BB-Signature found in device: %d  block: %d  index: %d", static_cast<int>(4 - d),
             static_cast<int>(block), index);
      m_bbt.Decode(d, page, block, [&](u32 b, u32) {
        // The table marks its own block: not counted; the debug level decides its selection.
        if (alg_debug == 0) return;
        const bool enable = alg_debug >= 2;
        Held& h = m_Held[m_dev_blocks - 1 - b];
        if (!enable && !h.held) {
          h.erase = m_prog_api_p->BlockFlagGet(BLKFLAG_ERASE, b);
          h.program = m_prog_api_p->BlockFlagGet(BLKFLAG_PROGRAM, b);
          h.held = true;
        }
        Post("BBmark found: s:%d b:%d i:%d, %s Erase & Program for BBTABLE block.",
             static_cast<int>(4 - d), static_cast<int>(b), index,
             enable ? "Enabling" : "Disabling");
        m_prog_api_p->BlockFlagSet(BLKFLAG_ERASE, b, enable);
        m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, b, enable);
        m_prog_api_p->BlockFlagsCommit();
      });
      m_bbt.Found(d, block, index);
    }
    if (m_bbt.FoundBlock(d) == 0) missing = true;
  }
  return missing;
}

bool BBMgr_BBM_ZIMG::BB_GetBadBlockInfo(u8* info) { return m_bbt.GetBadBlockInfo(info); }

// ---------------------------------------------------------------- after the scan

bool BBMgr_BBM_ZIMG::BadBlocksReadNotify() {
  const bool stop = BadBlockMgr::BadBlocksReadNotify();
  if (!stop) MapBlocks();
  mapBBT();
  GenerateBlockHead();
  return stop;
}

void BBMgr_BBM_ZIMG::MapBlocks() {
  const u32 main_block = m_dev_blocks - 1;
  const u32 mirror_block = m_dev_blocks - 2;
  for (u32 d = 0; d < 4; ++d) {
    m_map.FillMap(d);
    for (u32 i = 0; i < m_map.Count(); ++i)
      if (m_map.IsPartitionUsed(i)) m_map.MapPartition(d, i);
    u32* map = m_map.Map(d);
    if (map == nullptr) continue;
    map[main_block] = GETBBTBLOCK(d, main_block);
    map[mirror_block] = GETBBTBLOCK(d, mirror_block);
    // Each copy below the last four blocks fails the socket once; the copy stays there.
    bool failed = false;
    char text[96];
    for (u32 copy : {map[main_block], map[mirror_block]}) {
      if (copy >= m_dev_blocks - kTablePages && copy < m_dev_blocks) continue;
      std::snprintf(text, sizeof text,
                    "Dut %d BB in the BBT area exceed 2, cause BBT to block %d\n",
                    static_cast<int>(d), static_cast<int>(copy));
      bbm::FailSocket(m_prog_api_p, d, text, 0, 1, AlgorithmTypes::PROGRAM);
      failed = true;
    }
    if (failed) continue;
    // A data or head block of a partition on a table block would be written over by the table.
    auto on_table = [&](u32 l) {
      return l != main_block && l != mirror_block &&
             (map[l] == map[main_block] || map[l] == map[mirror_block]);
    };
    for (u32 i = 0; i < m_map.Count() && !failed; ++i) {
      if (!m_map.IsPartitionUsed(i)) continue;
      const u64 end = std::min<u64>(u64{m_map.Start(i)} + m_map.Length(i), m_dev_blocks);
      for (u64 l = m_map.Start(i); l < end && !failed; ++l) failed = on_table(static_cast<u32>(l));
    }
    for (u32 area = 0; area < 2 && !failed; ++area)
      for (u32 k = 0; k < BLOCKHEADTOTAL && !failed; ++k) failed = on_table(HeadStart(area) + k);
    if (failed) {
      std::snprintf(text, sizeof text, "Dut %d image data on the BBT blocks %d and %d\n",
                    static_cast<int>(d), static_cast<int>(map[main_block]),
                    static_cast<int>(map[mirror_block]));
      bbm::FailSocket(m_prog_api_p, d, text, 0, 1, AlgorithmTypes::PROGRAM);
    }
  }
}

u32 BBMgr_BBM_ZIMG::GETBBTBLOCK(u32 dut, u32 logical) {
  if (logical != m_dev_blocks - 1 && logical != m_dev_blocks - 2)
    Refuse(__LINE__, "Paremeter Out of range only could be 2 choices");
  // No good block at all: no block (NO_BLOCK).
  const bbm::TablePair pair = bbm::PlaceTablePair(bbm::BadList::Of(*this, dut), m_dev_blocks - 1);
  return static_cast<u32>(logical == m_dev_blocks - 1 ? pair.main : pair.mirror);
}

void BBMgr_BBM_ZIMG::mapBBT() {
  for (u32 d = 0; d < 4; ++d) {
    u8* table = m_BBTMap[d];
    if (table == nullptr) continue;
    std::memset(table, 0xFF, kTableBytes);
    for (const auto& e : bbm::BadList::Of(*this, d))
      if (e.dwBadBlk < m_dev_blocks) m_bbt.MarkBad(table, e.dwBadBlk);
  }
}

void BBMgr_BBM_ZIMG::GenerateBlockHead() {
  dbgprintf("m_TotalBlocks = %d\n", static_cast<int>(m_TotalBlocks));
  std::vector<u32> words(kHeadWords);
  for (u32 area = 0; area < 2; ++area) {
    const u32 start = HeadStart(area);
    for (u32 d = 0; d < 4; ++d) {
      u8* head = (area == 0 ? m_BlockHead0 : m_BlockHead1)[d];
      const u32* map = m_map.Map(d);
      if (head == nullptr || map == nullptr) continue;
      std::fill(words.begin(), words.end(), 0u);
      words[0] = m_SwVersion;
      for (u32 j = 0; j < m_TotalBlocks; ++j)
        words[1 + j] = map[start + BLOCKHEADTOTAL + j] - map[start];
      const u32 crc = ecc::crc32word(words.data(), (kHeadWords - 1) * 4);
      dbgprintf(area == 0 ? "KFS0 tmp_CRC = 0x%X\n" : "KFS1 tmp_CRC = 0x%X\n", crc);
      words[kHeadWords - 1] = crc;
      for (u32 w = 0; w < kHeadWords; ++w) bbm::bytes::PutLe32(head + 4 * w, words[w]);
    }
  }
}

// ---------------------------------------------------------------- translation and pages

void BBMgr_BBM_ZIMG::BlockNumTranslate(u32 logical, u32 phys[4]) {
  m_map.BlockNumTranslate(logical, phys);
}

u32 BBMgr_BBM_ZIMG::NumBlocksProgGet() { return m_dev_blocks; }

void BBMgr_BBM_ZIMG::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                                 ImagePageInfo& window) {
  BadBlockMgr::PageDataGet(block, page, mode, data, window);
  mode = DATA_MODE_COMMON;
  const u32 main_bytes = m_mainarea_sz_bytes;
  if ((block == m_dev_blocks - 1 || block == m_dev_blocks - 2) && page == 0) {
    mode = DATA_MODE_PER_DUT;
    const u16 active = ::ActiveDUTMaskGet();
    dbgprintf("%d ActiveDUTMaskGet = 0x%X\n", static_cast<int>(block), active);
    for (u32 d = 0; d < 4; ++d) {
      u8* buf = m_PageBuf[d];
      if ((active & (1u << d)) == 0 || buf == nullptr || m_BBTMap[d] == nullptr) {
        data[d] = nullptr;
        continue;
      }
      std::memset(buf, 0xFF, m_page_total_bytes);
      std::memcpy(buf, m_BBTMap[d], std::min(main_bytes, kTableBytes));
      SetSpareECC(buf, false);
      SetSpareBBTSignature(buf, block);
      data[d] = buf;
    }
    return;
  }
  for (u32 area = 0; area < 2; ++area) {
    const u32 start = HeadStart(area);
    if (block < start || block >= start + BLOCKHEADTOTAL) continue;
    mode = DATA_MODE_PER_DUT;
    // Pages past the head image stay erased in the main area.
    const u64 from = u64{page} * main_bytes;
    const u32 bytes =
        from >= kHeadBytes ? 0 : static_cast<u32>(std::min<u64>(main_bytes, kHeadBytes - from));
    for (u32 d = 0; d < 4; ++d) {
      u8* buf = m_PageBuf[d];
      const u8* head = (area == 0 ? m_BlockHead0 : m_BlockHead1)[d];
      if (buf == nullptr || head == nullptr) {
        data[d] = nullptr;
        continue;
      }
      std::memset(buf, 0xFF, m_page_total_bytes);
      if (bytes != 0) std::memcpy(buf, head + from, bytes);
      // The code is taken over the head's words in big-endian order.
      SetSpareECC(buf, true);
      data[d] = buf;
    }
    return;
  }
}

void BBMgr_BBM_ZIMG::SetSpareECC(u8* page, bool reversed_words) {
  const u32 sectors = m_mainarea_sz_bytes / kSector;
  const u32 slice = m_spare_sz_bytes / sectors;
  u8 scratch[kSector];
  for (u32 i = 0; i < sectors; ++i) {
    const u8* sector = page + i * kSector;
    if (reversed_words) {
      for (u32 k = 0; k < kSector; k += 4)
        for (u32 b = 0; b < 4; ++b) scratch[k + b] = sector[k + 3 - b];
      sector = scratch;
    }
    u8* spare = page + m_mainarea_sz_bytes + i * slice;
    stm_ecc_gen(sector, spare, kSector);
    std::memcpy(spare + 3, kMarker, sizeof kMarker);
    spare[6] = stm_afm_lp1617(sector);
  }
}

void BBMgr_BBM_ZIMG::SetSpareBBTSignature(u8* page, u32 logical) {
  if (logical != m_dev_blocks - 1 && logical != m_dev_blocks - 2)
    Refuse(__LINE__, "Paremeter Out of range int SetSpareBBTSignature :only could be 2 choices");
  u8* spare = page + m_mainarea_sz_bytes;
  std::memcpy(spare + kSigSpare,
              logical == m_dev_blocks - 1 ? LinBBT::kSigMain : LinBBT::kSigMirror, 4);
  spare[kSigSpare + 4] = LinBBT::kVersion;
}

void BBMgr_BBM_ZIMG::stm_ecc_gen(const u8* data, u8* ecc, u32 ecc_size) {
  const ecc::HammingTerms t = ecc::HammingParityTerms(data, ecc_size);
  auto bits = [](std::initializer_list<bool> v) {
    u32 b = 0;
    for (bool x : v) b = b << 1 | u32{x};
    return static_cast<u8>(b);
  };
  ecc[0] = bits({t.LP(3, true), t.LP(3, false), t.LP(2, true), t.LP(2, false), t.LP(1, false),
                 t.LP(1, true), t.LP(0, false), t.LP(0, true)});
  ecc[1] = bits({t.LP(7, true), t.LP(7, false), t.LP(6, true), t.LP(6, false), t.LP(5, true),
                 t.LP(5, false), t.LP(4, true), t.LP(4, false)});
  ecc[2] = bits({t.CP(2, true), t.CP(2, false), t.CP(1, true), t.CP(1, false), t.CP(0, true),
                 t.CP(0, false), t.LP(8, true), t.LP(8, false)});
}

u8 BBMgr_BBM_ZIMG::stm_afm_lp1617(const u8* data) {
  const ecc::HammingTerms t = ecc::HammingParityTerms(data, kSector);
  return static_cast<u8>(u32{t.LP(8, true)} << 1 | u32{t.LP(8, false)});
}

// ---------------------------------------------------------------- the tables first

int BBMgr_BBM_ZIMG::GetNumBlocksPreProg() { return 2; }

u32 BBMgr_BBM_ZIMG::GetPreProgBlock(u32 index, u32 phys[4]) {
  if (index > 1) Refuse(__LINE__, "GetPreProgBlock =>Paremeter Out of range");
  const u32 logical = m_dev_blocks - 1 - index;
  BlockNumTranslate(logical, phys);
  Post("BBMgr_BBM_ZIMG- PreProgram (BB-table) Block # %d ", static_cast<int>(logical));
  return logical;
}

BB_SCHEME_REGISTER(0x4B, "BBM ZIMG", kFile, &BadBlockMgr::New<BBMgr_BBM_ZIMG>);
