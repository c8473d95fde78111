#include "schemes/partition/QMP21PartitionMap.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <vector>

PartitionMap::Options QMP21PartitionMap::MapOptions(const char* file) {
  PartitionMap::Options o;
  o.file = file;
  o.partitions = 0;  // "QMP Max Partitions", read at set-up
  o.prefix = "QMP";
  o.first_number = 0;
  o.end_check = PartitionMap::END_AT_OR_BEYOND;
  o.select = PartitionMap::SELECT_NONE;
  o.capacity_text = PartitionMap::CAPACITY_DUT;
  o.capacity_signed = true;
  o.marks.form = SpecialBBmarkTable::FORM_POSITION;
  return o;
}

QMP21PartitionMap::QMP21PartitionMap(const BB_SCHEME_PARAMS& params, const Options& options)
    : QMPPartitionMap(params, options.map), m_opt(options) {}

QMP21PartitionMap::~QMP21PartitionMap() = default;

void QMP21PartitionMap::Initialize() {
  BadBlockMgr::Initialize();
  SetUpPartitions();
}

void QMP21PartitionMap::LogValue(const char* format, u32 value) {
  if (format == nullptr) return;
  char line[64];
  std::snprintf(line, sizeof line, format, static_cast<int>(value));
  m_prog_api_p->EvtLogPost(line);
}

void QMP21PartitionMap::SetUpPartitions() {
  SFValueGetPrivate("QMP Max Partitions", &m_num_partitions, __LINE__, File());
  LogValue(m_opt.count_log, m_num_partitions);
  if (m_num_partitions == 0)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, File(), "Image Error: Number of Partitions set to 0.");
  // The count sizes the partition arrays; a device has no room for more partitions than blocks.
  if (m_num_partitions > m_dev_blocks)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, File(),
               "Image Error: Number of Partitions exceeds the device's blocks.");
  SFValueGetPrivate("QMP Data Offset", &m_data_offset, __LINE__, File());
  LogValue(m_opt.offset_log, m_data_offset);
  try {
    m_map.SetPartitionCount(m_num_partitions);
  } catch (const std::bad_alloc&) {
    ErrorRaise(ALG_ERR_NO_MEMORY, __LINE__, File(), "Cannot allocate the partition arrays");
  }

  const u32 block_words = (m_page_size + m_spare_size) * m_pages_per_blk;
  if (m_data_offset % block_words != 0)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, File(),
               "This algorithm only supports data beginning at a block offset.");
  m_data_offset_blks = m_data_offset / block_words;
  m_map.SetLogicalOffset(m_data_offset_blks);
  // Header blocks beyond the device do not exist: only device blocks are deselected.
  const u32 header = std::min(m_data_offset_blks, m_dev_blocks);
  for (u32 b = 0; b < header; ++b) m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, b, false);

  m_map.ReadPartitions();
  SelectDataBlocks();
  m_map.AllocateMaps();
  m_map.BuildMarkTable();
}

void QMP21PartitionMap::SelectDataBlocks() {
  // Block b keeps its selection when b >= offset and Start + offset <= b <= Start + Length +
  // offset - 1 for some partition in use, both bounds taken as signed 32-bit numbers. A
  // partition not in use holds nothing, also where a masked Length would wrap its range into
  // the device. Counted over the ranges, not block by partition.
  const s64 dev = m_dev_blocks;
  std::vector<s32> edges(static_cast<size_t>(dev) + 1, 0);
  for (u32 k = 0; k < m_map.Count(); ++k) {
    if (!m_map.IsPartitionUsed(k)) continue;
    const s32 lo = static_cast<s32>(m_map.Start(k) + m_data_offset_blks);
    const s32 hi = static_cast<s32>(m_map.Start(k) + m_map.Length(k) + m_data_offset_blks - 1);
    const s64 from = std::max<s64>({lo, s64{m_data_offset_blks}, 0});
    const s64 to = std::min<s64>(hi, dev - 1);
    if (from > to) continue;
    ++edges[static_cast<size_t>(from)];
    --edges[static_cast<size_t>(to) + 1];
  }
  s32 inside = 0;
  for (s64 b = 0; b < dev; ++b) {
    inside += edges[static_cast<size_t>(b)];
    if (inside == 0) m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, static_cast<u32>(b), false);
  }
  m_prog_api_p->BlockFlagsCommit();
}
