// "Skip in Partitions with Table": blocks are used in pairs (an even block and the next), a pair
// with a bad block is skipped whole. Blocks below the table partition (the boot area) are not
// programmed; the table partition's first eight blocks carry table pages from the image, patched
// per socket with its physical block numbers (16-bit values in 32-bit little-endian slots), its
// good and lost block counts and, on the last table page, the good pairs of the free pool at the
// device end. Every patched 512-byte sector gets a 13-byte BCH parity (m = 13, t = 8) in its
// 16 spare bytes. 4096 + 128-byte pages, 128 pages per block.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "bbm/BadBlockMgr.h"
#include "bbm/BadList.h"
#include "bbm/ByteOrder.h"
#include "bbm/HostServices.h"
#include "ecc/BCHEncoder.h"
#include "platform/debug.h"

namespace {

constexpr const char* kFile = "BBMgr_Skip_Partition_Table";
constexpr u32 kNoBlock = 0xFFFFFFFFu;

// The device the table pages are laid out for.
struct TableGeometry {
  static constexpr u32 kMainBytes = 4096;
  static constexpr u32 kSpareBytes = 128;  // 16 per 512-byte sector, at least
  static constexpr u32 kPagesPerBlock = 128;
};

// Table pages. Pair index P of a page: ((block - table start) / 2) * (pages per block / 2) +
// page / 2; table start + 0..5 hold P 0..191, pages 0..87 of table start + 6 and + 7 hold
// P 192..235, pages 86 and 87 are the last table page.
struct TableLayout {
  static constexpr u32 kBlocks = 8;
  static constexpr u32 kPairIndices = 236;
  static constexpr u32 kBlocksPerPair = 16;  // logical blocks one pair index describes
  // Even pages.
  static constexpr u32 kFixedOffset = 12;    // physical blocks of logical 64, 66, .., 110
  static constexpr u32 kFixedFirst = 64;
  static constexpr u32 kFixedCount = 24;
  static constexpr u32 kDataOffset = 1208;   // physical blocks of data start + 16 P + 2 m
  static constexpr u32 kDataCount = 8;
  static constexpr u32 kOwnOffset = 1804;    // physical block of this page's block (even)
  static constexpr u32 kFreeCountOffset = 2256;  // last table page: good pairs of the free pool
  static constexpr u32 kFreeListOffset = 2260;   // .. and their physical blocks
  static constexpr u32 kGoodOffset = 3284;
  static constexpr u32 kLostOffset = 3288;
  static constexpr u32 kFreeListMax = (kGoodOffset - kFreeListOffset) / 4;
  // Odd pages.
  static constexpr u32 kOddDataOffset = 16;  // the even page's eight data entries
  // BCH: sector s with spare bytes 16 s .. 16 s + 2, parity in 16 s + 3 .. 16 s + 15.
  static constexpr u32 kSector = 512;
  static constexpr u32 kSectorSpare = 16;
  static constexpr u32 kEccCovered = 3;
  static constexpr u32 kSectors = TableGeometry::kMainBytes / kSector;
  static constexpr u32 kEvenSectors[] = {0, 2, 3, 6};
  static constexpr u32 kOddSectors[] = {0};
};

// Job parameters and their defaults.
struct Parameters {
  static constexpr const char* kTableStart = "SPWT:Table Partition Start Block";
  static constexpr const char* kTableLength = "SPWT:Table Partition Block Number";
  static constexpr const char* kDataStart = "SPWT:Data Partition Start Block";
  static constexpr const char* kFreeBlocks = "SPWT:Free Block Numer";
  static constexpr u32 kTableStartDefault = 64;
  static constexpr u32 kTableLengthDefault = 3776;
  static constexpr u32 kDataStartDefault = 112;
  static constexpr u32 kFreeBlocksDefault = 208;
};

class BBMgr_Skip_Partition_Table : public BadBlockMgr {
 public:
  using BadBlockMgr::BadBlockMgr;
  ~BBMgr_Skip_Partition_Table() override;

  void Initialize() override;
  bool BadBlocksReadNotify() override;
  void BlockNumTranslate(u32 logical, u32 phys[4]) override;
  u32 NumBlocksProgGet() override;
  u32 NumBlocksReadGet() override;
  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override;

  void MapBlocks();
  // A value as the table stores it: low byte, next byte, 0, 0.
  static void UpdateInfo(u8* destination, u32 value);

 private:
  u32 TableStart() const { return m_dwDevPartitionSt[1]; }
  u32 FreePoolStart() const { return m_dev_blocks - m_free_blocks; }
  // DUT dut's map at a logical block; no block past the map (or before there is one).
  u32 MapAt(u32 dut, u64 logical) const {
    const u32* map = m_dwBlockMap[dut];
    return map != nullptr && logical < m_dev_blocks ? map[static_cast<u32>(logical)] : kNoBlock;
  }
  void CheckParameters();
  // Moves j past the bad pairs of the list from position pos on.
  void SkipBadPairs(u32 dut, u32& pos, u32& j) const;
  void CheckPartitionEnd(u32 dut);
  void MapFreePool(u32 dut, u32 k, u32 j);
  void PatchTablePage(u32 dut, u8* page, u32 block, u32 page_no, bool last);

  bbm::HostArrays<u32> m_dwBlockMap;
  bbm::HostArrays<u8> m_page;
  u32 m_dwDevPartitionSt[2] = {};
  u32 m_dwDevPartitionLen[2] = {};
  u32 m_data_start = 0;
  u32 m_free_blocks = 0;
  u32 m_good[4] = {};
  u32 m_lost[4] = {};
  u32 m_free_pairs[4] = {};
  bool m_failed[4] = {};
};

BBMgr_Skip_Partition_Table::~BBMgr_Skip_Partition_Table() {
  m_dwBlockMap.Release();
  m_page.Release();
  dbgprintf("BBMgr_Skip_Partition_Table: dtor\n");
}

void BBMgr_Skip_Partition_Table::UpdateInfo(u8* destination, u32 value) {
  bbm::bytes::PutLe32(destination, value & 0xFFFF);
}

void BBMgr_Skip_Partition_Table::Initialize() {
  // The fixed table offsets and pair indices fit this page and block size only.
  if (m_mainarea_sz_bytes != TableGeometry::kMainBytes ||
      m_spare_sz_bytes < TableGeometry::kSpareBytes ||
      m_pages_per_blk != TableGeometry::kPagesPerBlock)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile,
               "Skip in Partitions with Table needs 4096 + 128-byte pages and 128 pages per block.");

  for (u32 d = 0; d < kMaxSockets; ++d) {
    if (m_page.At(d).Empty())
      m_page.At(d).AllocateOrRaise(m_prog_api_p, m_page_total_bytes,
                                   "Cannot allocate the table page buffers", kFile, __LINE__);
    if (m_dwBlockMap.At(d).Empty())
      m_dwBlockMap.At(d).AllocateOrRaise(m_prog_api_p, m_dev_blocks, "Cannot allocate the block maps",
                                         kFile, __LINE__, kNoBlock);
  }

  m_dwDevPartitionSt[0] = 0;
  m_dwDevPartitionLen[0] = 0;
  m_dwDevPartitionSt[1] = Parameters::kTableStartDefault;
  m_dwDevPartitionLen[1] = Parameters::kTableLengthDefault;
  m_data_start = Parameters::kDataStartDefault;
  m_free_blocks = Parameters::kFreeBlocksDefault;
  u32 value = 0;
  if (m_prog_api_p->SFValueGet(Parameters::kTableStart, &value) != 0) m_dwDevPartitionSt[1] = value;
  if (m_prog_api_p->SFValueGet(Parameters::kTableLength, &value) != 0) m_dwDevPartitionLen[1] = value;
  if (m_prog_api_p->SFValueGet(Parameters::kDataStart, &value) != 0) m_data_start = value;
  if (m_prog_api_p->SFValueGet(Parameters::kFreeBlocks, &value) != 0) m_free_blocks = value;
  CheckParameters();

  for (u32 i = 0; i < 2; ++i) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "Partition %d nStart Block = 0x%x, Length = 0x%x, Free Block Num = 0x%X, Data Start "
                  "block = 0x%X\n",
                  static_cast<int>(i), m_dwDevPartitionSt[i], m_dwDevPartitionLen[i], m_free_blocks,
                  m_data_start);
    m_prog_api_p->EvtLogPost(text);
  }

  for (u32 b = 0; b < TableStart(); ++b) m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, b, false);
  m_prog_api_p->BlockFlagsCommit();

  BadBlockMgr::Initialize();
}

// Pairs are formed from each partition's start and from the free pool's: odd values would take
// a pair past the map. The table partition and the free pool lie inside the device, and the
// free list fits its place in the last table page.
void BBMgr_Skip_Partition_Table::CheckParameters() {
  if (TableStart() % 2 != 0 || m_free_blocks % 2 != 0 || m_dev_blocks % 2 != 0)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile,
               "Table partition start, free block number and device blocks must be even.");
  if (static_cast<u64>(TableStart()) + m_dwDevPartitionLen[1] > m_dev_blocks)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "Table partition exceeds device size.");
  if (m_free_blocks > m_dev_blocks || m_free_blocks / 2 > TableLayout::kFreeListMax)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "Free block number is out of range.");
}

bool BBMgr_Skip_Partition_Table::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  MapBlocks();
  for (u32 d = 0; d < kMaxSockets; ++d) {
    const bbm::BadList bad = bbm::BadList::Of(*this, d);
    const BadBlkTable* list = bad.Table();
    const u32 n = bad.Count();
    u32 lost = 0;
    for (u32 i = 0; i < n; ++i) {
      const u32 b = list[i].dwBadBlk;
      if (b >= TableStart()) lost += 2;
      // Both blocks of a pair count once.
      if (b % 2 == 0 && i + 1 < n && list[i + 1].dwBadBlk / 2 == b / 2) ++i;
    }
    m_lost[d] = lost;
    m_good[d] = m_dev_blocks - TableStart() - lost;
  }
  return false;
}

void BBMgr_Skip_Partition_Table::SkipBadPairs(u32 dut, u32& pos, u32& j) const {
  const bbm::BadList bad = bbm::BadList::Of(*this, dut);
  const BadBlkTable* list = bad.Table();
  const u32 n = bad.Count();
  for (; pos < n && list[pos].dwBadBlk <= j + 1; ++pos) {
    const u32 b = list[pos].dwBadBlk;
    if (b == j || b == j + 1) j += 2;
  }
}

void BBMgr_Skip_Partition_Table::MapBlocks() {
  for (u32 d = 0; d < kMaxSockets; ++d) {
    u32* map = m_dwBlockMap[d];
    m_dwBlockMap.At(d).Fill(kNoBlock);
    m_free_pairs[d] = 0;
    m_failed[d] = false;
    u32 k = 0, j = 0;
    for (u32 i = 0; i < 2; ++i) {
      k = j = m_dwDevPartitionSt[i];
      const u32 end = i == 0 ? TableStart() : FreePoolStart();
      u32 pos = 0;
      while (k < end) {
        SkipBadPairs(d, pos, j);
        map[k] = j;
        map[k + 1] = j + 1;
        k += 2;
        j += 2;
      }
    }
    CheckPartitionEnd(d);
    if (!m_failed[d]) MapFreePool(d, k, j);
  }
}

// The table partition's last block, and every block programmed below the free pool, must land
// inside the device on this DUT; otherwise the socket fails.
void BBMgr_Skip_Partition_Table::CheckPartitionEnd(u32 d) {
  const u32 st = m_dwDevPartitionSt[1], len = m_dwDevPartitionLen[1];
  u64 last = len != 0 ? static_cast<u64>(st) + len - 1 : 0;
  const u32 programmed = NumBlocksProgGet();
  if (programmed > st) last = std::max<u64>(last, programmed - 1);
  if (len == 0 && programmed <= st) return;
  const u32 mapped = MapAt(d, last);
  if (mapped < m_dev_blocks) return;
  dbgprintf("endBlock = %d, m_dev_blocks = %d, map = %d\n", static_cast<int>(last),
            static_cast<int>(m_dev_blocks), static_cast<int>(mapped));
  dbgprintf("m_dwDevPartitionSt[i] + m_dwDevPartitionLen[i] = %d\n", static_cast<int>(st + len));
  bbm::FailSocketF(m_prog_api_p, d, 0, 1, "Not enough blocks in partition %d on DUT%d \n", 1,
                   static_cast<int>(SocketNumChange(d + 1)));
  m_failed[d] = true;
}

// The good pairs at the device end, from where the table partition's walk stopped. The first pair
// that lands past the device stays written and ends the pool.
void BBMgr_Skip_Partition_Table::MapFreePool(u32 d, u32 k, u32 j) {
  u32* map = m_dwBlockMap[d];
  u32 pos = 0;
  while (k < m_dev_blocks) {
    SkipBadPairs(d, pos, j);
    map[k] = j;
    map[k + 1] = j + 1;
    if (j >= m_dev_blocks) break;
    ++m_free_pairs[d];
    k += 2;
    j += 2;
  }
}

void BBMgr_Skip_Partition_Table::BlockNumTranslate(u32 logical, u32 phys[4]) {
  for (u32 d = 0; d < kMaxSockets; ++d) phys[d] = MapAt(d, logical);
}

u32 BBMgr_Skip_Partition_Table::NumBlocksProgGet() { return std::min(m_img_blocks, FreePoolStart()); }

u32 BBMgr_Skip_Partition_Table::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgr_Skip_Partition_Table::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                                             ImagePageInfo& window) {
  const u32 half = m_pages_per_blk / 2;
  const u32 first_last_two = 3 * half;  // pair indices held by table start + 0 .. 5
  const bool table_block = block >= TableStart() && block - TableStart() < TableLayout::kBlocks;
  const bool past_table = block - TableStart() >= 6 && page / 2 >= TableLayout::kPairIndices - first_last_two;
  // The image page, through the window checks.
  BadBlockMgr::PageDataGet(block, page, mode, data, window);
  if (!table_block || past_table) return;

  const u8* src = data[0];
  const bool last = page / 2 == TableLayout::kPairIndices - 1 - first_last_two && block - TableStart() >= 6;
  mode = DATA_MODE_PER_DUT;
  for (u32 d = 0; d < kMaxSockets; ++d) {
    u8* buf = m_page[d];
    std::memcpy(buf, src, m_page_sz_bytes);
    PatchTablePage(d, buf, block, page, last);
    data[d] = buf;
  }
}

void BBMgr_Skip_Partition_Table::PatchTablePage(u32 d, u8* buf, u32 block, u32 page, bool last) {
  using L = TableLayout;
  const u32 pair = (block - TableStart()) / 2 * (m_pages_per_blk / 2) + page / 2;
  const u64 data_first = static_cast<u64>(m_data_start) + u64{L::kBlocksPerPair} * pair;
  const bool even = page % 2 == 0;
  for (u32 m = 0; m < L::kDataCount; ++m)
    UpdateInfo(buf + (even ? L::kDataOffset : L::kOddDataOffset) + 4 * m, MapAt(d, data_first + 2 * m));
  if (even) {
    for (u32 m = 0; m < L::kFixedCount; ++m)
      UpdateInfo(buf + L::kFixedOffset + 4 * m, MapAt(d, L::kFixedFirst + 2 * m));
    UpdateInfo(buf + L::kOwnOffset, MapAt(d, block & ~1u));
    if (last) {
      UpdateInfo(buf + L::kFreeCountOffset, m_free_pairs[d]);
      for (u32 j = 0; j < m_free_pairs[d]; ++j)
        UpdateInfo(buf + L::kFreeListOffset + 4 * j, MapAt(d, u64{FreePoolStart()} + 2 * j));
    }
    UpdateInfo(buf + L::kGoodOffset, m_good[d]);
    UpdateInfo(buf + L::kLostOffset, m_lost[d]);
  }

  auto encode = [&](u32 s) {
    u8 msg[L::kSector + L::kEccCovered];
    u8* spare = buf + m_mainarea_sz_bytes + L::kSectorSpare * s;
    std::memcpy(msg, buf + L::kSector * s, L::kSector);
    std::memcpy(msg + L::kSector, spare, L::kEccCovered);
    ecc::Ecc_13B_BCH(msg, spare + L::kEccCovered, sizeof msg);
  };
  if (even && last) {
    for (u32 s = 0; s < L::kSectors; ++s) encode(s);
  } else if (even) {
    for (u32 s : L::kEvenSectors) encode(s);
  } else {
    for (u32 s : L::kOddSectors) encode(s);
  }
}

}  // namespace

BB_SCHEME_REGISTER(0xB7, "Skip in Partitions with Table", kFile,
                   &BadBlockMgr::New<BBMgr_Skip_Partition_Table>);
