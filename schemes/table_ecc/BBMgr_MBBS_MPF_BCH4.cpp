#include "schemes/table_ecc/BBMgr_MBBS_MPF_BCH4.h"

#include <cstdio>
#include <cstring>

#include "bbm/BadList.h"
#include "bbm/ByteOrder.h"
#include "ecc/BCHEncoder.h"
#include "platform/debug.h"

namespace {

constexpr const char *kFile = "BBMgr_MBBS_MPF_BCH4";
constexpr u32 kNone = PartitionMap::NO_BLOCK;
constexpr u32 kCodeBytes = 512;
constexpr u32 kParityBytes = 8;
constexpr u32 kCodes = 4;

PartitionMap::Options MapOptions() {
  PartitionMap::Options o;
  o.file = kFile;
  o.partitions = BBMgr_MBBS_MPF_BCH4::kPartitions;
  o.prefix = "ALG_MBBS:";
  o.first_number = 0;
  o.end_check = PartitionMap::END_UNCHECKED;
  o.select = PartitionMap::SELECT_PADS;
  o.capacity_text = PartitionMap::CAPACITY_SKT;
  o.alloc_error_text = "Cannot allocate the block maps";
  return o;
}

}  // namespace

BBMgr_MBBS_MPF_BCH4::BBMgr_MBBS_MPF_BCH4(const BB_SCHEME_PARAMS &p)
    : BBMgr_Qualcomm(p), m_pm(*this, MapOptions()), m_bbt_location(p.dev_blocks - 1) {}

BBMgr_MBBS_MPF_BCH4::~BBMgr_MBBS_MPF_BCH4() { dbgprintf("BBMgr_MBBS_MPF_BCH4: dtor\n"); }

// ---------------------------------------------------------------- set-up

void BBMgr_MBBS_MPF_BCH4::Initialize() {
  BadBlockMgr::Initialize();
  // The physical page needs 2048 + 64 bytes.
  if (m_mainarea_sz_bytes != kMainBytes || m_page_sz_bytes < kPageBytes)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "This BBM only support large page device.");
  if (m_mainarea_sz_bytes * 4 < m_dev_blocks)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "BBTable format is wrong.");
  ReadPartitions();

  u32 v = 0;
  if (m_prog_api_p->SFValueGet("ALG_MBBS: BBS 0 partition", &v) != 0) m_boot = v;
  if (m_boot >= kPartitions)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "BBS partition is not a partition.");
  const bool boot_used = m_pm.IsPartitionUsed(m_boot);
  if (boot_used) {
    // The boot partition's copies behind its data are not programmed.
    for (u32 b = m_pm.Start(m_boot) + m_pm.Length(m_boot); b <= m_pm.End(m_boot); ++b)
      m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, b, false);
    m_prog_api_p->BlockFlagsCommit();
    dbgprintf("BBS %d End block 0x%X\n", static_cast<int>(m_boot), m_pm.End(m_boot));
  }
  if (m_prog_api_p->SFValueGet("MBBS BCH4: Blocks Group for U-Boot", &v) != 0) m_group = v;
  if (m_group == 0 || (boot_used && m_pm.Length(m_boot) % m_group != 0))
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "U-Boot Size must be multiple of Blocks Group.");
  dbgprintf("MBBS BCH4: Blocks Group for U-Boot %d\n", static_cast<int>(m_group));
  if (m_prog_api_p->SFValueGet("MBBS BCH4: BB-Table Init Version", &v) != 0) {
    m_init_version = v;
    dbgprintf("MBBS BCH4: BB-Table Init Version %d\n", static_cast<int>(v));
    if (v != 0) {
      m_reset_version = true;
      dbgprintf("MBBS BCH4: Reset BB-Table Version %d\n", static_cast<int>(v));
    }
  }
  m_pm.SelectBlocks();
  ReadTableSettings();

  for (u32 b : {m_dev_blocks - 1, m_dev_blocks - 2}) {
    if (m_prog_api_p->BlockFlagGet(BLKFLAG_PROGRAM, b)) {
      char line[96];
      std::snprintf(line, sizeof line,
                    "Warning: BBT reserved block %d may be replaced with BBT "
                    "information!\n",
                    static_cast<int>(b));
      m_prog_api_p->EvtLogPost(line);
    }
    m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, b, true);
  }
  m_prog_api_p->BlockFlagsCommit();

  m_pm.AllocateMaps();
  for (u32 d = 0; d < 4; ++d) {
    if (m_bad_bytes[d] == nullptr)
      m_bad_bytes.At(d).AllocateOrRaise(m_prog_api_p, m_dev_blocks,
                                        "Cannot allocate the bad block bytes", kFile, __LINE__);
    for (auto *pages : {&m_logic_page, &m_phys_page})
      if ((*pages)[d] == nullptr)
        pages->At(d).AllocateOrRaise(m_prog_api_p, m_page_sz_bytes,
                                     "Cannot allocate the bad block table pages", kFile, __LINE__,
                                     0xFF);
  }
  if (m_must_good.Empty())
    m_must_good.AllocateOrRaise(m_prog_api_p, m_dev_blocks, "Cannot allocate the good block list",
                                kFile, __LINE__);
  m_must_good.Fill(0);
  ReadGoodBlocks();
}

void BBMgr_MBBS_MPF_BCH4::ReadPartitions() {
  u32 prev = kPartitions;  // the last partition in use
  for (u32 i = 0; i < kPartitions; ++i) {
    char name[64];
    u32 start = 0, length = 0, size = 0;
    std::snprintf(name, sizeof name, "ALG_MBBS: Partition %u Start", i);
    bool defined = m_prog_api_p->SFValueGet(name, &start) != 0;
    std::snprintf(name, sizeof name, "ALG_MBBS: Partition %u Length", i);
    defined = defined && m_prog_api_p->SFValueGet(name, &length) != 0;
    std::snprintf(name, sizeof name, "ALG_MBBS: Partition %u Size", i);
    defined = defined && m_prog_api_p->SFValueGet(name, &size) != 0;
    if (!defined) {
      m_pm.SetPartition(i, kNone, kNone, kNone);
      continue;
    }
    if (size < length)
      ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "Partition size too small for data.");
    if (prev != kPartitions && u64{start} < u64{m_pm.Start(prev)} + m_pm.Size(prev))
      ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "Partition overlap.");
    m_pm.SetPartition(i, start, start + size - 1, length);
    prev = i;
    dbgprintf("Partition %d Start 0x%X Length 0x%X Size 0x%X\n", static_cast<int>(i), start, length,
              size);
  }
}

void BBMgr_MBBS_MPF_BCH4::ReadTableSettings() {
  u32 v = 0;
  if (m_prog_api_p->SFValueGet("BB-Table location", &v) != 0) m_bbt_location = v;
  if (m_prog_api_p->SFValueGet("BB-Table reserved block number", &v) != 0) m_bbt_reserved = v;
  dbgprintf("BB-Table location %d\n", static_cast<int>(m_bbt_location));
  dbgprintf("BB-Table reserved block number %d\n", static_cast<int>(m_bbt_reserved));
  if (m_bbt_location >= m_dev_blocks || m_bbt_reserved < 2 ||
      u64{m_bbt_location} + 1 < m_bbt_reserved)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile,
               "BB-Table location or reserved block number error.");
}

void BBMgr_MBBS_MPF_BCH4::ReadGoodBlocks() {
  m_prog_api_p->EvtLogPost("Good block information start");
  for (u32 n = 0;; ++n) {
    char name[48];
    std::snprintf(name, sizeof name, "Good Block %u number", n);
    u32 v = 0;
    if (m_prog_api_p->SFValueGet(name, &v) == 0) break;
    if (v >= m_dev_blocks) continue;
    m_must_good[v] = 1;
    char line[64];
    if (n < 20) {
      std::snprintf(line, sizeof line, "%d. block %d must be good", static_cast<int>(n),
                    static_cast<int>(v));
      m_prog_api_p->EvtLogPost(line);
    } else if (n == 20) {
      m_prog_api_p->EvtLogPost("Only 20 items listed");
    }
  }
  m_prog_api_p->EvtLogPost("Good block information end");
}

// ---------------------------------------------------------------- pages

void BBMgr_MBBS_MPF_BCH4::ConvertLogicPageToPhysicalPage(const u8 *logical, u8 *physical) const {
  if (logical == nullptr || physical == nullptr)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile,
               "ConvertLogicPageToPhysicalPage() Parameter error");
  for (u32 i = 0; i < kCodes; ++i) {
    std::memcpy(physical + 520 * i, logical + kCodeBytes * i, kCodeBytes);
    std::memcpy(physical + 520 * i + kCodeBytes, logical + kMainBytes + kParityBytes * i,
                kParityBytes);
  }
  std::memcpy(physical + 2080, logical + kMainBytes + 32, 32);
}

void BBMgr_MBBS_MPF_BCH4::ConvertPhysicalPageToLogicPage(u8 *logical, const u8 *physical) const {
  if (logical == nullptr || physical == nullptr)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile,
               "ConvertPhysicalPageToLogicPage() Parameter error");
  for (u32 i = 0; i < kCodes; ++i) {
    std::memcpy(logical + kCodeBytes * i, physical + 520 * i, kCodeBytes);
    std::memcpy(logical + kMainBytes + kParityBytes * i, physical + 520 * i + kCodeBytes,
                kParityBytes);
  }
  std::memcpy(logical + kMainBytes + 32, physical + 2080, 32);
}

void BBMgr_MBBS_MPF_BCH4::BlockNumTranslate(u32 logical, u32 phys[4]) {
  m_pm.BlockNumTranslate(logical, phys);
}

void BBMgr_MBBS_MPF_BCH4::PageDataGet(u32 block, u32 page, DATA_MODE_E &mode, u8 *data[4],
                                      ImagePageInfo &window) {
  mode = DATA_MODE_COMMON;
  BadBlockMgr::PageDataGet(block, page, mode, data, window);
  const bool main = block == m_dev_blocks - 1;
  if (main || block == m_dev_blocks - 2) {
    if (page != 0) {
      for (u32 d = 0; d < 4; ++d) data[d] = nullptr;
      return;
    }
    mode = DATA_MODE_PER_DUT;
    for (u32 d = 0; d < 4; ++d) {
      u8 *logical = m_logic_page[d];
      u8 *physical = m_phys_page[d];
      const u32 *map = m_pm.Map(d);
      // No block for this copy on the DUT: nothing to program.
      if (logical == nullptr || physical == nullptr || map == nullptr || map[block] == kNone) {
        data[d] = nullptr;
        continue;
      }
      std::memcpy(logical + kSigAt, m_sTableMagic[main ? 0 : 1], 4);
      for (u32 i = 0; i < kCodes; ++i)
        ecc::BCH_4bits_m13(logical + kCodeBytes * i, logical + kMainBytes + kParityBytes * i,
                           kCodeBytes, kParityBytes);
      ConvertLogicPageToPhysicalPage(logical, physical);
      if (m_dev_word_size == 2) bbm::bytes::SwapPairs(physical, kPageBytes);
      data[d] = physical;
    }
    return;
  }
  for (u32 d = 0; d < 4; ++d) {
    const u32 *map = m_pm.Map(d);
    if (map != nullptr && block < m_dev_blocks && map[block] != kNone) continue;
    if (mode == DATA_MODE_COMMON) mode = DATA_MODE_PER_DUT;
    data[d] = nullptr;
  }
}

// ---------------------------------------------------------------- read-back

bool BBMgr_MBBS_MPF_BCH4::Active(u32 dut) const {
  return m_prog_api_p->SocketStateGet(static_cast<int>(SocketNumChange(dut + 1))) == 1;
}

int BBMgr_MBBS_MPF_BCH4::BB_InitialHandleBBMark() {
  dbgprintf("BBMgr_MBBS_MPF_BCH4::BB_InitialHandleBBMark\n");
  m_BBTExist = 0xF0;
  for (u32 d = 0; d < 4; ++d) {
    if (!Active(d)) m_BBTExist = static_cast<u8>(m_BBTExist | 1u << d);
    m_logic_page.At(d).Fill(0xFF);
    m_phys_page.At(d).Fill(0xFF);
  }
  dbgprintf("BBMgr_MBBS_MPF_BCH4::BB_InitialHandleBBMark m_BBTExist 0x%X\n", m_BBTExist);
  return 1;
}

int BBMgr_MBBS_MPF_BCH4::BB_TableQueryPage(int index, int &block, int &page) {
  dbgprintf("BBMgr_MBBS_MPF_BCH4::BB_TableQueryPage pageindex %d\n", index);
  block = static_cast<int>(m_bbt_location) - index;
  page = 0;
  return 1;
}

bool BBMgr_MBBS_MPF_BCH4::BB_TableAnalyzeResult(int index, u16 *data[4]) {
  dbgprintf("BBMgr_MBBS_MPF_BCH4::BB_TableAnalyzeResult pageindex %d\n", index);
  const u8 width = static_cast<u8>(m_dev_word_size * 8);
  for (u32 d = 0; d < 4; ++d) {
    if ((m_BBTExist & (1u << d)) != 0 || data[d] == nullptr || m_phys_page[d] == nullptr ||
        m_logic_page[d] == nullptr)
      continue;
    u8 *physical = m_phys_page[d];
    u8 *logical = m_logic_page[d];
    BBTable_Flexmemcpy(physical, reinterpret_cast<u8 *>(data[d]), m_page_size + m_spare_size,
                       width);
    // Bus order back to the page as built.
    if (m_dev_word_size == 2) bbm::bytes::SwapPairs(physical, kPageBytes);
    ConvertPhysicalPageToLogicPage(logical, physical);
    if (std::memcmp(logical + kSigAt, m_sTableMagic[0], 4) == 0 ||
        std::memcmp(logical + kSigAt, m_sTableMagic[1], 4) == 0) {
      dbgprintf("BBMgr_MBBS_MPF_BCH4::BB_TableAnalyzeResult dut %d BB-Table found\n",
                static_cast<int>(d));
      m_BBTExist = static_cast<u8>(m_BBTExist | 1u << d);
    }
  }
  return (m_BBTExist & 0x0F) != 0x0F;
}

bool BBMgr_MBBS_MPF_BCH4::BB_GetBadBlockInfo(u8 *info) {
  dbgprintf("BBMgr_MBBS_MPF_BCH4::BB_GetBadBlockInfo m_BBTExist 0x%X\n", m_BBTExist);
  if ((m_BBTExist & 0x0F) != 0x0F || info == nullptr) return false;
  for (u32 d = 0; d < 4; ++d) {
    const u8 *logical = m_logic_page[d];
    if (!Active(d) || logical == nullptr) continue;
    for (u32 b = 0; b < m_dev_blocks; ++b)
      if (((logical[b / 4] >> (2 * (b % 4))) & 3) == 0)
        info[b] = static_cast<u8>(info[b] | 1u << d);
  }
  return true;
}

// ---------------------------------------------------------------- maps and
// tables

bool BBMgr_MBBS_MPF_BCH4::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  u8 mask = 0;
  for (u32 d = 0; d < 4; ++d) {
    if (m_bad_bytes[d] == nullptr) continue;
    m_bad_bytes.At(d).Fill(0);
    bool reported = false;
    for (const auto &e : bbm::BadList::Of(*this, d)) {
      const u32 b = e.dwBadBlk;
      if (b >= m_dev_blocks) continue;
      m_bad_bytes[d][b] = 1;
      if (reported || m_must_good.Empty() || m_must_good[b] == 0) continue;
      reported = true;
      char line[64];
      std::snprintf(line, sizeof line, "Dut %d found bad block at %d", static_cast<int>(d),
                    static_cast<int>(b));
      m_prog_api_p->EvtLogPost(line);
      mask = static_cast<u8>(mask | 1u << d);
    }
  }
  if (mask != 0 && m_prog_api_p->DutFailReport(AlgorithmTypes::READ, mask, 0, 0xFF) == 0)
    return true;
  MapBlocks();
  CreateBBT();
  return false;
}

void BBMgr_MBBS_MPF_BCH4::MapBlocks() {
  for (u32 d = 0; d < 4; ++d) {
    m_failed[d] = false;
    m_pm.FillMap(d);
    MapBlocks_Branch1(d, 0, m_boot);
    MapBlocks_Branch2(d, m_boot + 1);
    MapBlocks_BBT(d, m_bbt_reserved);
    if (!m_failed[d] && TableClash(d)) {
      m_failed[d] = true;
      bbm::FailSocketF(m_prog_api_p, d, 0, 1, "No block for the bad block table on DUT%d \n",
                       static_cast<int>(SocketNumChange(d + 1)));
    }
  }
}

void BBMgr_MBBS_MPF_BCH4::MapBlocks_Branch1(u32 dut, u32 first, u32 last) {
  u32 *map = m_pm.Map(dut);
  if (map == nullptr) return;
  const bbm::BadList list = bbm::BadList::Of(*this, dut);
  for (u32 i = first; i <= last && i < kPartitions; ++i) {
    if (!m_pm.IsPartitionUsed(i)) continue;
    const u64 end = m_pm.End(i);
    for (u64 g = m_pm.Start(i); g <= end; g += m_group) {
      bool any_good = false;
      for (u64 b = g; b < g + m_group && b <= end && b < m_dev_blocks; ++b) {
        const bool bad = list.Has(b);
        map[b] = bad ? kNone : static_cast<u32>(b);
        any_good = any_good || !bad;
      }
      if (any_good) continue;
      m_failed[dut] = true;
      bbm::FailSocketF(m_prog_api_p, dut, 0, 1, PartitionMap::CAPACITY_SKT, static_cast<int>(i),
                       static_cast<int>(SocketNumChange(dut + 1)));
      return;
    }
  }
}

void BBMgr_MBBS_MPF_BCH4::MapBlocks_Branch2(u32 dut, u32 first) {
  for (u32 i = first; i < kPartitions; ++i) {
    if (!m_pm.IsPartitionUsed(i)) continue;
    m_pm.CountBad(dut, i);
    if (m_pm.CapacityCheck(dut, i)) m_failed[dut] = true;
    m_pm.ConsistencyCheck(i);
    m_pm.Walk(dut, i);
  }
}

void BBMgr_MBBS_MPF_BCH4::MapBlocks_BBT(u32 dut, u32 count) {
  u32 *map = m_pm.Map(dut);
  if (map == nullptr) return;
  const bbm::BadList list = bbm::BadList::Of(*this, dut);
  u32 found = 0;
  map[m_dev_blocks - 1] = kNone;
  map[m_dev_blocks - 2] = kNone;
  for (u32 k = 0; k < count && k <= m_bbt_location && found < 2; ++k) {
    const u32 b = m_bbt_location - k;
    if (list.Has(b)) continue;
    map[m_dev_blocks - 1 - found] = b;
    ++found;
  }
  if (found != 0) return;
  m_failed[dut] = true;
  bbm::FailSocketF(m_prog_api_p, dut, 0, 1, "Not enough blocks to store BBTable on SKT %d \n",
                   static_cast<int>(SocketNumChange(dut + 1)));
}

bool BBMgr_MBBS_MPF_BCH4::TableClash(u32 dut) const {
  const u32 *map = m_pm.Map(dut);
  if (map == nullptr) return false;
  const u32 dev = m_dev_blocks;
  const u32 main = map[dev - 1], mirror = map[dev - 2];
  for (u32 i = 0; i < kPartitions; ++i) {
    if (!m_pm.IsPartitionUsed(i)) continue;
    const u64 data_end = u64{m_pm.Start(i)} + m_pm.Length(i);
    for (u64 l = m_pm.Start(i); l < data_end && l < dev; ++l) {
      // Partition data on the table's logical blocks, or on its physical
      // blocks.
      if (l >= dev - 2) return true;
      if (map[l] != kNone && (map[l] == main || map[l] == mirror)) return true;
    }
  }
  return false;
}

void BBMgr_MBBS_MPF_BCH4::CreateBBT() {
  for (u32 d = 0; d < 4; ++d) {
    u8 *logical = m_logic_page[d];
    if (logical == nullptr) continue;
    logical[kVersionAt] = static_cast<u8>(logical[kVersionAt] + 1);
    dbgprintf("BBMgr_MBBS_MPF_BCH4::CreateBB dut %d BB-Table version %d\n", static_cast<int>(d),
              logical[kVersionAt]);
    if ((m_BBTExist & (1u << d)) == 0) {
      std::memset(logical, 0xFF, m_page_sz_bytes);
      for (u32 b = 0; b < m_dev_blocks; ++b)
        if (m_bad_bytes[d] != nullptr && m_bad_bytes[d][b] != 0)
          logical[b / 4] = static_cast<u8>(logical[b / 4] & m_saBBMark[b % 4]);
      dbgprintf("BBMgr_MBBS_MPF_BCH4::CreateBB dut %d Update BB-Table\n", static_cast<int>(d));
    }
    if (m_reset_version) logical[kVersionAt] = static_cast<u8>(m_init_version);
  }
}

BB_SCHEME_REGISTER(0xF9, "Multi bad block scheme multi partition style", kFile,
                   &BadBlockMgr::New<BBMgr_MBBS_MPF_BCH4>);
