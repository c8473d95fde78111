#include "schemes/partition/PartitionMap.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "host/LM_Phapi.h"
#include "platform/debug.h"

PartitionMap::PartitionMap(BadBlockMgr& mgr, const Options& options)
    : m_mgr(mgr), m_opt(options), m_marks(mgr, options.file, options.marks) {
  SetPartitionCount(options.partitions);
}

PartitionMap::~PartitionMap() = default;

void PartitionMap::SetPartitionCount(u32 count) {
  m_part_start.assign(count, NOT_USED);
  m_part_end.assign(count, NOT_USED);
  m_part_length.assign(count, 0);
  m_part_size.assign(count, 0);
  m_part_attr.assign(count, 0);
  m_dwPad.assign(count, 0);
  for (auto& counts : m_part_bad_cnt) counts.assign(count, 0);
}

void PartitionMap::Refuse(u16 line, const char* text) {
  BadBlockMgr::ErrorRaiseOn(m_mgr.m_prog_api_p, ALG_ERR_GENERAL, line, m_opt.file, text);
}

void PartitionMap::Initialize() {
  ReadPartitions();
  SelectBlocks();
  AllocateMaps();
  BuildMarkTable();
}

void PartitionMap::ReadPartitions() {
  if (m_opt.read_count) ReadCount();
  for (u32 i = 0; i < Count(); ++i) ReadPartition(i);
}

void PartitionMap::ReadCount() {
  char name[64];
  std::snprintf(name, sizeof name, "%s Partition Number", m_opt.prefix);
  u32 count = 0;
  m_mgr.SFValueGetPrivate(name, &count, __LINE__, m_opt.file);
  // The partition arrays hold `partitions` entries.
  if (count > m_opt.partitions) {
    char text[80];
    std::snprintf(text, sizeof text, "%s Partition Number exceeds %u.", m_opt.prefix,
                  m_opt.partitions);
    Refuse(__LINE__, text);
  }
  SetPartitionCount(count);
}

u32 PartitionMap::ToBlocks(u32 value, bool round_up) const {
  u32 unit = 1;
  if (m_opt.unit == UNIT_PAGES) unit = m_mgr.m_pages_per_blk;
  if (m_opt.unit == UNIT_MAIN_BYTES) unit = m_mgr.m_pages_per_blk * m_mgr.m_mainarea_sz_bytes;
  return value / unit + (round_up && value % unit != 0 ? 1 : 0);
}

u32 PartitionMap::EndToBlock(u32 value) const {
  // The last byte's block; End 0xFFFFFFFF wraps to block 0xFFFFFFFF.
  if (m_opt.unit == UNIT_MAIN_BYTES) return ToBlocks(value + 1, false) - 1;
  return ToBlocks(value, false);
}

void PartitionMap::ReadPartition(u32 i) {
  const u32 n = m_opt.first_number + i;
  m_part_start[i] = NOT_USED;
  m_part_end[i] = NOT_USED;
  m_part_length[i] = 0;
  ReadValue(n, "Start", &m_part_start[i]);
  ReadValue(n, "End", &m_part_end[i]);
  ReadValue(n, "Length", &m_part_length[i]);
  m_part_length[i] &= m_opt.length_mask;
  if (m_opt.length_log != nullptr) {
    char line[96];
    std::snprintf(line, sizeof line, m_opt.length_log, static_cast<int>(n), m_part_length[i]);
    m_mgr.m_prog_api_p->EvtLogPost(line);
  }
  if (m_opt.read_attribute) ReadValue(n, "Attribute", &m_part_attr[i]);
  if (m_opt.unit != UNIT_BLOCKS) {
    m_part_start[i] = ToBlocks(m_part_start[i], false);
    m_part_end[i] = EndToBlock(m_part_end[i]);
    m_part_length[i] = ToBlocks(m_part_length[i], true);
  }
  m_part_size[i] = m_part_end[i] - m_part_start[i] + 1;
  EndCheck(i);
}

void PartitionMap::EndCheck(u32 i) {
  const u32 end = m_part_end[i];
  const u32 dev = m_mgr.m_dev_blocks;
  const bool beyond = end != 0xFFFFFFFFu && ((m_opt.end_check == END_AT_OR_BEYOND && end >= dev) ||
                                             (m_opt.end_check == END_BEYOND && end > dev));
  if (beyond) Refuse(__LINE__, m_opt.end_text);
}

void PartitionMap::ReadValue(u32 n, const char* what, u32* value) {
  char name[64];
  std::snprintf(name, sizeof name, "%s Partition %u %s", m_opt.prefix, n, what);
  if (m_opt.optional_parameters) {
    u32 v = 0;
    if (m_mgr.m_prog_api_p->SFValueGet(name, &v) != 0) *value = v;
  } else {
    m_mgr.SFValueGetPrivate(name, value, __LINE__, m_opt.file);
  }
}

void PartitionMap::SelectBlocks() {
  // What stays selected; a scheme that selects itself programs its partitions' data blocks.
  if (m_opt.select == SELECT_NONE)
    m_programmed.clear();
  else
    m_programmed.assign(m_mgr.m_dev_blocks, m_opt.select == SELECT_DATA_ONLY ? 0 : 1);
  switch (m_opt.select) {
    case SELECT_PADS:
      if (m_opt.pad_layout_check) CheckPadLayout();
      SelectPads();
      return;
    case SELECT_DATA_ONLY:
      SelectDataOnly();
      return;
    case SELECT_RESERVES:
      SelectReserves();
      return;
    case SELECT_NONE:
      return;
  }
}

void PartitionMap::Deselect(u32 block) {
  m_mgr.m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, block, false);
  if (block < m_programmed.size()) m_programmed[block] = 0;
}

// The pad walk computes its gaps in unsigned arithmetic: refuse every layout where a gap would
// be negative or reach outside the device, before any selection is touched.
void PartitionMap::CheckPadLayout() {
  const u64 dev = m_mgr.m_dev_blocks;
  char text[128];
  for (u32 i = 0; i < Count(); ++i) {
    if (!IsPartitionUsed(i)) continue;
    const u32 n = m_opt.first_number + i;
    const u64 start = m_part_start[i];
    const u64 length = m_part_length[i];
    const s64 size = static_cast<s64>(m_part_end[i]) - static_cast<s64>(start) + 1;
    if (i > 0 && !IsPartitionUsed(i - 1)) {
      std::snprintf(text, sizeof text, "%s Partition %u is used after a partition not in use.",
                    m_opt.prefix, n);
      Refuse(__LINE__, text);
    }
    if (static_cast<s64>(length) > size) {
      std::snprintf(text, sizeof text, "%s Partition %u Length exceeds the partition size.",
                    m_opt.prefix, n);
      Refuse(__LINE__, text);
    }
    if (start + length > dev) {
      std::snprintf(text, sizeof text, "%s Partition %u data exceed device size.", m_opt.prefix, n);
      Refuse(__LINE__, text);
    }
    if (i > 0 && start <= m_part_end[i - 1]) {
      std::snprintf(text, sizeof text, "%s Partition %u overlaps partition %u.", m_opt.prefix, n,
                    n - 1);
      Refuse(__LINE__, text);
    }
  }
}

u32 PartitionMap::DeselectRun(u64 from, u64 to) {
  to = std::min<u64>(to, m_mgr.m_dev_blocks);
  if (to <= from) return 0;
  for (u64 b = to; b-- > from;) Deselect(static_cast<u32>(b));
  return static_cast<u32>(to - from);
}

void PartitionMap::SelectPads() {
  FlashProgAPI* api = m_mgr.m_prog_api_p;
  const u32 dev = m_mgr.m_dev_blocks;
  const u32 last = Count() - 1;
  // First block behind partition i's data.
  auto data_end = [&](u32 i) { return static_cast<u64>(m_part_start[i]) + m_part_length[i]; };
  for (u32 i = Count(); i-- > 0;) {
    m_dwPad[i] = 0;
    const bool prev_used = i > 0 && IsPartitionUsed(i - 1);
    if (!IsPartitionUsed(i)) {
      if (prev_used) m_dwPad[i] = DeselectRun(data_end(i - 1), dev);
    } else {
      if (i == last && m_opt.pad_tail_after_last) DeselectRun(data_end(i), dev);
      if (i == 0) {
        m_dwPad[i] = DeselectRun(0, m_part_start[0]);
      } else if (prev_used) {
        m_dwPad[i] = DeselectRun(data_end(i - 1), m_part_start[i]);
      }
    }
    if (m_opt.pad_commit_each) api->BlockFlagsCommit();
  }
  if (m_opt.pad_commit_once) api->BlockFlagsCommit();
}

void PartitionMap::SelectDataOnly() {
  FlashProgAPI* api = m_mgr.m_prog_api_p;
  const u32 dev = m_mgr.m_dev_blocks;
  for (u32 b = 0; b < dev; ++b) Deselect(b);
  if (m_opt.select_block0 && dev != 0) {
    api->BlockFlagSet(BLKFLAG_PROGRAM, 0, true);
    m_programmed[0] = 1;
  }
  for (u32 i = 0; i < Count(); ++i) {
    if (!IsPartitionUsed(i)) continue;
    const u32 start = m_part_start[i];
    if (static_cast<s32>(start) < 0 || start > dev)
      Refuse(__LINE__, "Partition Start Address is invalid value.");
    // The sum is taken without wrap-around so that the selection stays inside the device.
    const u64 data_end = static_cast<u64>(start) + m_part_length[i];
    if (static_cast<s32>(start + m_part_length[i]) < 0 || data_end > dev)
      Refuse(__LINE__, "Partition Length is invalid value.");
    for (u32 b = start; b < data_end; ++b) {
      api->BlockFlagSet(BLKFLAG_PROGRAM, b, true);
      m_programmed[b] = 1;
    }
  }
  api->BlockFlagsCommit();
}

void PartitionMap::SelectReserves() {
  FlashProgAPI* api = m_mgr.m_prog_api_p;
  if (m_opt.boot_partition) {
    if (Count() == 0) {
      char text[80];
      std::snprintf(text, sizeof text, "%s Partition Number is 0: no boot partition.",
                    m_opt.prefix);
      Refuse(__LINE__, text);
    }
    if (static_cast<s64>(m_part_end[0]) < static_cast<s64>(m_part_start[0])) {
      char text[80];
      std::snprintf(text, sizeof text, "%s Partition %u End is below its Start.", m_opt.prefix,
                    m_opt.first_number);
      Refuse(__LINE__, text);
    }
    m_part_length[0] = m_part_size[0] - 1;
  }
  if (m_opt.pad_layout_check) CheckPadLayout();
  if (m_opt.boot_partition) {
    for (u32 b = m_part_start[0]; b < m_part_end[0]; ++b)
      api->BlockFlagSet(BLKFLAG_PROGRAM, b, true);
    Deselect(m_part_end[0]);
  }
  for (u32 i = Count(); i-- > m_opt.reserve_from;) {
    m_dwPad[i] = DeselectRun(u64{m_part_start[i]} + m_part_length[i], u64{m_part_end[i]} + 1);
  }
  if (m_opt.select_walk) {
    const u32 dev = m_mgr.m_dev_blocks;
    u32 i = 0;
    for (u64 b = 0; b < dev; ++b) {
      if (i == Count() || b < m_part_start[i]) {
        Deselect(static_cast<u32>(b));
      } else {
        b = m_part_end[i];
        ++i;
      }
    }
  }
  api->BlockFlagsCommit();
}

void PartitionMap::AllocateMaps() {
  const u32 dev = m_mgr.m_dev_blocks;
  for (u32 d = 0; d < 4; ++d) {
    if (m_dwBlockMap[d] != nullptr) continue;
    m_dwBlockMap.At(d).AllocateOrRaise(m_mgr.m_prog_api_p, dev, m_opt.alloc_error_text,
                                       m_opt.file, __LINE__, NO_BLOCK, m_opt.alloc_error_code);
  }
}

std::span<const u32> PartitionMap::ListOf(u32 dut) {
  m_list.clear();
  for (const auto& e : bbm::BadList::Of(m_mgr, dut)) m_list.push_back(e.dwBadBlk);
  return m_list;
}

void PartitionMap::MapBlocks() {
  for (u32 d = 0; d < 4; ++d) MapDut(d);
}

bool PartitionMap::MapDut(u32 dut) {
  return MapDut(dut, [&](u32 i) {
    MapPartition(dut, i);
    return ShortOfBlocks(dut, i);
  });
}

bool PartitionMap::MapDut(u32 dut, const std::function<bool(u32 index)>& map_partition) {
  FillMap(dut);
  bool short_of_blocks = false;
  for (u32 i = 0; i < Count(); ++i) {
    if (!IsPartitionUsed(i)) continue;
    short_of_blocks = map_partition(i) || short_of_blocks;
  }
  if (short_of_blocks) return true;
  if (m_opt.pair_range && DataPastEndCheck(dut)) return true;
  return SharedBlockCheck(dut);
}

void PartitionMap::FillMap(u32 dut) {
  u32* map = m_dwBlockMap[dut];
  const u32 dev = m_mgr.m_dev_blocks;
  if (map != nullptr) {
    for (u32 b = 0; b < dev; ++b) map[b] = m_opt.map_fill == FILL_IDENTITY ? b : NO_BLOCK;
  }
  std::fill(m_part_bad_cnt[dut].begin(), m_part_bad_cnt[dut].end(), 0u);
}

void PartitionMap::MapPartition(u32 dut, u32 index) {
  CountBad(dut, index);
  CapacityCheck(dut, index);
  ConsistencyCheck(index);
  if (m_opt.pair_range && HoldsPairRange(index))
    WalkPairs(dut, index, ListOf(dut));
  else
    Walk(dut, index);
}

u32 PartitionMap::CountBad(u32 dut, u32 index) {
  const u32 count = bbm::BadList::Of(m_mgr, dut).CountIn(m_part_start[index],
                                                        u64{m_part_end[index]} + 1);
  m_part_bad_cnt[dut][index] = count;
  return count;
}

u32 PartitionMap::CountBad(u32 dut, u32 index, std::span<const u32> bad) {
  const u32 start = m_part_start[index];
  const u32 end = m_part_end[index];
  const u32 count = static_cast<u32>(
      std::count_if(bad.begin(), bad.end(), [&](u32 b) { return start <= b && b <= end; }));
  m_part_bad_cnt[dut][index] = count;
  return count;
}

bool PartitionMap::CapacityCheck(u32 dut, u32 index) {
  if (!ShortOfBlocks(dut, index)) return false;
  FailDut(dut, index);
  return true;
}

// The system's error report; when no host is registered with the facade it returns, and the
// manager's own host gets the report.
void PartitionMap::Assert(u16 line, const char* text) {
  ExcErrorMsg(ALG_ERR_ASSERT, line, m_opt.file, text);
  m_mgr.m_prog_api_p->ExceptionRaise(ALG_ERR_ASSERT, line, m_opt.file, text);
  std::abort();
}

void PartitionMap::ConsistencyCheck(u32 index) {
  if (m_part_end[index] >= m_mgr.m_dev_blocks)
    Assert(__LINE__, "assert failed: endPart<m_dev_blocks");
  if (static_cast<s32>(m_part_start[index]) < 0) Assert(__LINE__, "assert failed: logBlock>=0");
}

void PartitionMap::Walk(u32 dut, u32 index) { Walk(dut, index, ListOf(dut)); }

void PartitionMap::Walk(u32 dut, u32 index, std::span<const u32> bad) {
  u32* map = m_dwBlockMap[dut];
  const u32 start = m_part_start[index];
  const u32 end = m_part_end[index];
  if (map == nullptr || static_cast<s32>(start) > static_cast<s32>(end)) return;
  const u64 dev = m_mgr.m_dev_blocks;
  std::size_t k = 0;
  while (k < bad.size() && bad[k] < start) ++k;
  u64 p = start;
  for (u64 l = u64{start} + m_logical_offset; l <= u64{end} + m_logical_offset && l < dev; ++l) {
    while (k < bad.size() && bad[k] == p) {
      ++p;
      ++k;
    }
    const bool cut = m_opt.walk_stops_at_end && p > end;
    map[l] = cut ? NO_BLOCK : static_cast<u32>(p);
    if (cut && m_opt.walk_cut_trace != nullptr && p >= m_opt.walk_cut_trace_from)
      dbgprintf(m_opt.walk_cut_trace, static_cast<u32>(l), NO_BLOCK);
    ++p;
  }
}

bool PartitionMap::HoldsPairRange(u32 index) const {
  return m_pair_first <= m_pair_last && m_part_start[index] <= m_pair_first &&
         m_pair_last <= m_part_end[index];
}

void PartitionMap::WalkPairs(u32 dut, u32 index, std::span<const u32> bad) {
  u32* map = m_dwBlockMap[dut];
  if (map == nullptr) return;
  const u32 start = m_part_start[index];
  const u32 end = m_part_end[index];
  const u64 dev = m_mgr.m_dev_blocks;
  auto place = [&](u64 l, u64 p) {
    if (l < dev) map[l] = p < dev ? static_cast<u32>(p) : NO_BLOCK;
  };
  std::size_t k = 0;
  while (k < bad.size() && bad[k] < start) ++k;
  u64 p = start;
  for (u64 l = start; l <= end && l < dev;) {
    // The range has an even number of blocks and lies inside the partition: l + 1 <= End.
    if (m_pair_first <= l && l <= m_pair_last) {
      while (k < bad.size() && bad[k] < p) ++k;
      while (k < bad.size() && bad[k] <= p + 1) {
        while (k < bad.size() && bad[k] <= p + 1) ++k;
        p += 2;
      }
      place(l, p);
      place(l + 1, p + 1);
      l += 2;
      p += 2;
      continue;
    }
    while (k < bad.size() && bad[k] == p) {
      ++p;
      ++k;
    }
    place(l, p);
    ++p;
    ++l;
  }
}

// The reserve test counts bad blocks, while a bad block in the pair range costs two blocks.
bool PartitionMap::DataPastEndCheck(u32 dut) {
  const u32* map = m_dwBlockMap[dut];
  if (map == nullptr) return false;
  for (u32 i = 0; i < Count(); ++i) {
    if (!IsPartitionUsed(i)) continue;
    const u64 from = u64{m_part_start[i]} + m_logical_offset;
    const u64 to = std::min<u64>(from + m_part_length[i], m_mgr.m_dev_blocks);
    for (u64 l = from; l < to; ++l) {
      if (map[l] > m_part_end[i]) {
        FailDut(dut, i);
        return true;
      }
    }
  }
  return false;
}

bool PartitionMap::ShortOfBlocks(u32 dut, u32 index) const {
  if (!CapacityChecked(index)) return false;
  const u32 count = m_part_bad_cnt[dut][index];
  const u32 reserve = m_part_size[index] - m_part_length[index];
  return m_opt.capacity_signed ? static_cast<s32>(count) > static_cast<s32>(reserve)
                               : count > reserve;
}

bool PartitionMap::Programmed(u32 logical) const {
  if (!m_programmed.empty()) return logical < m_programmed.size() && m_programmed[logical] != 0;
  for (u32 i = 0; i < Count(); ++i) {
    if (!IsPartitionUsed(i)) continue;
    const u64 from = u64{m_part_start[i]} + m_logical_offset;
    if (from <= logical && logical < from + m_part_length[i]) return true;
  }
  return false;
}

u32 PartitionMap::WalkedBy(u32 logical) const {
  u32 owner = 0;
  for (u32 i = 0; i < Count(); ++i) {
    if (!IsPartitionUsed(i) || static_cast<s32>(m_part_start[i]) > static_cast<s32>(m_part_end[i]))
      continue;
    const u64 from = u64{m_part_start[i]} + m_logical_offset;
    const u64 to = u64{m_part_end[i]} + m_logical_offset;
    if (from <= logical && logical <= to) owner = i;
  }
  return owner;
}

void PartitionMap::FailDut(u32 dut, u32 index) {
  bbm::FailSocketF(m_mgr.m_prog_api_p, dut, 0, 1, m_opt.capacity_text, static_cast<int>(index),
                   static_cast<int>(BadBlockMgr::SocketNumChange(dut + 1)));
}

bool PartitionMap::SharedBlockCheck(u32 dut) {
  const u32* map = m_dwBlockMap[dut];
  if (map == nullptr) return false;
  const u32 dev = m_mgr.m_dev_blocks;
  m_holder.assign(dev, NO_BLOCK);
  for (u32 l = 0; l < dev; ++l) {
    const u32 p = map[l];
    if (p >= dev || !Programmed(l)) continue;
    if (m_holder[p] == NO_BLOCK) {
      m_holder[p] = l;
      continue;
    }
    FailDut(dut, WalkedBy(m_holder[p]));
    return true;
  }
  return false;
}

bool PartitionMap::DataBlockOn(u32 dut, u32 phys, u32 below) const {
  const u32* map = m_dwBlockMap[dut];
  if (map == nullptr || phys >= m_mgr.m_dev_blocks) return false;
  for (u32 l = 0; l < below && l < m_mgr.m_dev_blocks; ++l)
    if (map[l] == phys && Programmed(l)) return true;
  return false;
}

void PartitionMap::BlockNumTranslate(u32 logical, u32 phys[4]) const {
  for (u32 d = 0; d < 4; ++d) {
    const u32* map = m_dwBlockMap[d];
    phys[d] = (map != nullptr && logical < m_mgr.m_dev_blocks) ? map[logical] : NO_BLOCK;
  }
}
