/*
 * Builds one table page per socket that lists bad blocks and their replacements, and a
 * logical-to-physical map that agrees with it. Initialize reads the partitions, finds the special
 * ones by ID and selects the blocks to program, so the partition indexes are set before the other
 * steps use them. After the bad-block scan, BadBlocksReadNotify blanks the pages, lets m_map place
 * the partitions, overrides the range that keeps its place and completes the page with sums and
 * codes. Programming then reads the map through BlockNumTranslate and the pages through
 * PageDataGet.
 */
#include "schemes/reserve_fs/BBMgr_BBM_GXO.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "bbm/BadList.h"
#include "bbm/ByteOrder.h"
#include "bbm/EccGen.h"

namespace {
constexpr const char* kFile = "BBMgr_BBM_GXO";
constexpr const char* kMissingText = "Error : at least One of partition is incorrect\n";
constexpr u8 kMagic[4] = {'B', 'B', 'M', 0};
constexpr u8 kSpareTag[2] = {'B', 'M'};
}  // namespace

using bbm::bytes::GetLe16;
using bbm::bytes::PutLe16;
using bbm::bytes::PutLe32;

PartitionMap::Options BBMgr_BBM_GXO::MapOptions() {
  PartitionMap::Options o;
  o.file = kFile;
  o.partitions = kPartitions;
  o.prefix = "GXO";
  o.end_check = PartitionMap::END_AT_OR_BEYOND;
  o.end_text = "Partition End Address exceeds device ID.";
  o.select = PartitionMap::SELECT_PADS;
  o.pad_commit_each = true;
  o.pad_tail_after_last = true;
  // A partition in use after one that is not, overlapping partitions and data beyond a
  // partition or the device are refused before the selection is touched.
  o.pad_layout_check = true;
  o.map_fill = PartitionMap::FILL_NO_BLOCK;
  o.capacity_text = PartitionMap::CAPACITY_SKT;
  o.alloc_error_text = "Cannot allocate the GXO block maps";
  return o;
}

BBMgr_BBM_GXO::BBMgr_BBM_GXO(const BB_SCHEME_PARAMS& p)
    : BBMgr_Qualcomm(p), m_map(*this, MapOptions()) {}

BBMgr_BBM_GXO::~BBMgr_BBM_GXO() { m_BBMPage.Release(); }

u32 BBMgr_BBM_GXO::CalcCS(const u8* data, u32 length) {
  u32 sum = 0;
  for (u32 i = 0; i < length; ++i) sum += data[i];
  return sum;
}

// block must be below 340: entry 339 sits at 372 + 678 = 1050, the last two bytes of the table.
u16 BBMgr_BBM_GXO::Sbt(u32 dut, u32 block) const {
  return static_cast<u16>(GetLe16(m_BBMPage[dut] + PageLayout::kSbt + 2 * block));
}

void BBMgr_BBM_GXO::SetSbt(u32 dut, u32 block, u16 value) {
  PutLe16(m_BBMPage[dut] + PageLayout::kSbt + 2 * block, value);
}

// ---------------------------------------------------------------- set-up

void BBMgr_BBM_GXO::Initialize() {
  BadBlockMgr::Initialize();
  ReadPartitions();
  FindPartitions();
  m_map.SelectBlocks();
  m_map.AllocateMaps();
  for (u32 d = 0; d < kMaxSockets; ++d)
    if (m_BBMPage.At(d).Empty())
      m_BBMPage.At(d).AllocateOrRaise(m_prog_api_p, m_page_total_bytes,
                                      "Cannot allocate the BBM pages", kFile, __LINE__, 0xFF);
  // Runs after SelectBlocks because it sets the program flag again on the blocks that hold
  // partition data, whatever the padding step left there.
  SelectDataBlocks();
}

// Start, End, Size and ID of each partition in turn. Size is the partition's image data from
// Start on (the map's data length).
void BBMgr_BBM_GXO::ReadPartitions() {
  static constexpr const char* kWhat[4] = {"Start", "End", "Size", "ID"};
  for (u32 i = 0; i < kPartitions; ++i) {
    // Start and End begin as kNone, Size and ID as 0. The names count from 1, so index 0 reads
    // "GXO Partition 1 Start".
    u32 v[4] = {kNone, kNone, 0, 0};
    for (u32 k = 0; k < 4; ++k) {
      char name[48];
      std::snprintf(name, sizeof name, "GXO Partition %u %s", i + 1, kWhat[k]);
      SFValueGetPrivate(name, &v[k], __LINE__, kFile);
    }
    m_map.SetPartition(i, v[0], v[1], v[2]);
    m_ID[i] = v[3];
    m_map.EndCheck(i);
  }
}

void BBMgr_BBM_GXO::FindPartitions() {
  m_MBIndex = m_IPLIndex = m_SOIndex = m_SBTIndex = kNone;
  u32 ro = kNone;
  // The first partition with a given ID wins, and the search ends once MB, SO and RO have been
  // seen.
  for (u32 i = 0; i < kPartitions && (m_MBIndex == kNone || m_SOIndex == kNone || ro == kNone);
       ++i) {
    if (m_ID[i] == kIdMB && m_MBIndex == kNone) m_MBIndex = i;
    if (m_ID[i] == kIdSO && m_SOIndex == kNone) m_SOIndex = i;
    if (m_ID[i] == kIdRO && ro == kNone) {
      ro = i;
      // With RO in the last slot no partition follows it: m_SBTIndex stays kNone and the check
      // below raises the error.
      if (i + 1 < kPartitions)
        m_SBTIndex = i + 1;
      else
        m_prog_api_p->EvtLogPost("Please Add SBT area\n");
    }
  }
  // With MB in the last slot this gives 16, which the range test below catches before
  // IsPartitionUsed is asked.
  if (m_MBIndex != kNone) m_IPLIndex = m_MBIndex + 1;
  // Every special partition, the loader partition and the spare-block area must be in use:
  // without one the tables and the replacements would have no blocks.
  const u32 needed[4] = {m_MBIndex, m_IPLIndex, m_SOIndex, m_SBTIndex};
  for (u32 i : needed) {
    if (i < kPartitions && IsPartitionUsed(i)) continue;
    m_prog_api_p->EvtLogPost(kMissingText);
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "Error : at least One of partition is incorrect");
  }
}

void BBMgr_BBM_GXO::SelectDataBlocks() {
  for (u32 i = kPartitions; i-- > 0;) {
    if (!IsPartitionUsed(i)) continue;
    // One past the last data block: Start 40 with Length 3 selects 40, 41 and 42.
    const u32 end = m_map.Start(i) + m_map.Length(i);
    for (u32 b = m_map.Start(i); b < end; ++b) m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, b, true);
  }
  m_prog_api_p->BlockFlagsCommit();
}

// ---------------------------------------------------------------- after the power-up scan

bool BBMgr_BBM_GXO::BadBlocksReadNotify() {
  const bool stop = BadBlockMgr::BadBlocksReadNotify();
  // A new scan starts from blank pages, so no table entry of an earlier scan survives and the
  // main-area bytes after the tables stay 0xFF.
  for (u32 d = 0; d < kMaxSockets; ++d) m_BBMPage.At(d).Fill(0xFF);

  const u8 ipl_bad = CheckIPLIsBad();
  if (ipl_bad != 0) {
    for (u32 d = 0; d < kMaxSockets; ++d) {
      if ((ipl_bad & (1u << d)) == 0) continue;
      char text[64];
      std::snprintf(text, sizeof text, "%d socket at least one of blk 27 or 28 is bad!!!\n",
                    static_cast<int>(SocketNumChange(d + 1)));
      m_prog_api_p->EvtLogPost(text);
    }
    m_prog_api_p->DutFailReport(AlgorithmTypes::READ, ipl_bad, 0, 1);
  }

  // The order matters: MakeBBTSBTAndMap replaces map entries that MapBlocks made, and the sums in
  // GenBBTPage must cover finished tables.
  if (!stop) MapBlocks();
  MakeBBTSBTAndMap();
  GenBBTPage();
  if (!stop && m_map.Length(m_SBTIndex) != 0) {
    // Image data in the spare-block area and a replacement on one block: the socket fails.
    for (u32 d = 0; d < kMaxSockets; ++d) {
      bool short_of_blocks = false;
      for (u32 i = 0; i < kPartitions; ++i)
        short_of_blocks = short_of_blocks || (IsPartitionUsed(i) && m_map.ShortOfBlocks(d, i));
      if (!short_of_blocks) m_map.SharedBlockCheck(d);
    }
  }
  return stop;
}

u8 BBMgr_BBM_GXO::CheckIPLIsBad() {
  const u32 first = m_map.Start(m_IPLIndex);
  u8 mask = 0;
  for (u32 d = 0; d < kMaxSockets; ++d) {
    const bbm::BadList list = bbm::BadList::Of(*this, d);
    // Bit d stands for socket d, so hits on sockets 0 and 2 give 0x05. The u64 sum keeps first + 1
    // from wrapping to 0.
    if (list.Has(first) || list.Has(u64{first} + 1)) mask |= static_cast<u8>(1u << d);
  }
  return mask;
}

// Relies on a BBT that is already filled. With the area starting at 300 and 301 bad, r = 1 gives
// 300 and r = 2 gives 302; kNone means there are fewer than r good blocks.
u32 BBMgr_BBM_GXO::SpareBlock(u32 dut, u32 r) const {
  const u32 end = std::min(m_map.End(m_SBTIndex), PageLayout::kBlocks);
  u32 n = 0;
  for (u32 b = m_map.Start(m_SBTIndex); b < end; ++b)
    if (Bbt(dut, b) == kGood && ++n == r) return b;
  return kNone;
}

// Example with SO below block 45, the spare-block area at 300, and blocks 45 and 300 bad: SBT[300]
// becomes 0, BBT[45] 1, SBT[45] 301 and SBT[301] 45, and the map sends 45 to 301.
void BBMgr_BBM_GXO::MakeBBTSBTAndMap() {
  constexpr u32 kTop = PageLayout::kBlocks;
  const u32 spare_start = m_map.Start(m_SBTIndex);
  const u32 spare_end = std::min(m_map.End(m_SBTIndex), kTop);
  const u32 kept_start = m_map.Start(m_SOIndex);
  const u32 kept_end = std::min(spare_start, kTop);
  for (u32 d = 0; d < kMaxSockets; ++d) {
    u8* bbt = m_BBMPage[d] + PageLayout::kBbt;
    std::memset(bbt, kGood, kTop);
    std::memset(m_BBMPage[d] + PageLayout::kSbt, 0xFF, 2 * kTop);
    // Bad blocks from 340 up have no table entry and are passed over.
    for (const auto& e : bbm::BadList::Of(*this, d))
      if (e.dwBadBlk < kTop) bbt[e.dwBadBlk] = kBad;
    for (u32 b = spare_start; b < spare_end; ++b)
      if (bbt[b] == kBad) SetSbt(d, b, kSpareBad);

    // r moves on only when a replacement was assigned, and the BBT entries of the spare-block area
    // do not change in this loop, so no spare block is handed out twice.
    u32 r = 1;
    for (u32 b = kept_start; b < kept_end; ++b) {
      if (bbt[b] == kGood) continue;
      const u32 rep = SpareBlock(d, r);
      if (rep == kNone) {
        bbm::FailSocketF(m_prog_api_p, d, 0xDEAD, 0x11,
                         "Fetal error, unable find replacment for block: Dut %d blk %d => \n",
                         static_cast<int>(d), static_cast<int>(b));
        // The block stays kBad with no SBT entry, which the map loop below turns into NO_BLOCK.
        // Going on reports the remaining blocks too.
        continue;
      }
      bbt[b] = kReplaced;
      SetSbt(d, b, static_cast<u16>(rep));
      SetSbt(d, rep, static_cast<u16>(b));
      ++r;
    }

    u32* map = m_map.Map(d);
    if (map == nullptr) continue;
    for (u32 b = kept_start; b < kept_end; ++b) {
      if (bbt[b] == kGood)
        map[b] = b;
      else
        // A bad block left without a replacement has no block.
        map[b] = Sbt(d, b) == kNoEntry ? PartitionMap::NO_BLOCK : Sbt(d, b);
    }
  }
}

void BBMgr_BBM_GXO::GenBBTPage() {
  using L = PageLayout;
  using S = SpareLayout;
  const u32 sectors = m_mainarea_sz_bytes / S::kSector;
  // Spacing of the codes: 2048 main and 64 spare bytes give 4 sectors, a step of 16 and codes at
  // spare bytes 2, 18, 34 and 50. With no full sector the step is 0, which avoids a division by
  // zero.
  const u32 step = sectors == 0 ? 0 : m_spare_sz_bytes / sectors;
  for (u32 d = 0; d < kMaxSockets; ++d) {
    u8* page = m_BBMPage[d];
    std::memcpy(page + L::kMagic, kMagic, sizeof kMagic);
    PutLe32(page + L::kBbtOffsetField, L::kBbt);
    PutLe32(page + L::kSbtOffsetField, L::kSbt);
    PutLe16(page + L::kEntriesField, L::kBlocks);
    for (u32 k = 0; k < 3; ++k) PutLe16(page + L::kFixedFields + 2 * k, L::kFixed[k]);
    PutLe32(page + L::kBbtSumField, CalcCS(page + L::kBbt, L::kBlocks));
    PutLe32(page + L::kSbtSumField, CalcCS(page + L::kSbt, 2 * L::kBlocks));
    // Must follow the two table sums, since bytes 0 to 27 include them at 20 and 24.
    PutLe32(page + L::kHeaderSumField, CalcCS(page, L::kHeaderSumField));

    u8* spare = page + m_mainarea_sz_bytes;
    std::memcpy(spare + S::kTag, kSpareTag, sizeof kSpareTag);
    PutLe16(spare + S::kZero, 0);
    PutLe32(spare + S::kLength, L::kBytes);
    for (u32 k = 0; k < sectors; ++k) EccGen_S(page + S::kSector * k, spare + S::kEcc + k * step);
    const u32 summed = m_spare_sz_bytes - S::kSumBytes;
    // The last write to the page: the sum takes in the tag, the length and the codes, and stops
    // before its own two bytes.
    PutLe16(spare + summed, CalcCS(spare, summed) & 0xFFFF);
  }
}

void BBMgr_BBM_GXO::BlockNumTranslate(u32 logical, u32 phys[4]) {
  m_map.BlockNumTranslate(logical, phys);
}

void BBMgr_BBM_GXO::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                                ImagePageInfo& window) {
  BadBlockMgr::PageDataGet(block, page, mode, data, window);
  mode = DATA_MODE_COMMON;
  // End counts as part of the MB partition here. Blocks outside it keep the data the base class
  // delivered, in common mode.
  if (block < m_map.Start(m_MBIndex) || block > m_map.End(m_MBIndex)) return;
  if (page != 0) {
    // Later pages of an MB block get no data pointer, so image content found there is dropped.
    for (u32 d = 0; d < kMaxSockets; ++d) data[d] = nullptr;
    return;
  }
  mode = DATA_MODE_PER_DUT;
  for (u32 d = 0; d < kMaxSockets; ++d) data[d] = m_BBMPage[d];
}

BB_SCHEME_REGISTER(0x12C, "BBM GXO", kFile, &BadBlockMgr::New<BBMgr_BBM_GXO>);
