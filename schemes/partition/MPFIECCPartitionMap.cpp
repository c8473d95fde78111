#include "schemes/partition/MPFIECCPartitionMap.h"

#include <cstdarg>
#include <cstdio>

#include "bbm/BadList.h"
#include "host/LM_Phapi.h"

namespace {

PartitionMap::Options MapOptions(const char* file) {
  PartitionMap::Options o;
  o.file = file;
  o.partitions = 16;
  o.prefix = "QMP";
  o.end_check = PartitionMap::END_AT_OR_BEYOND;
  o.select = PartitionMap::SELECT_DATA_ONLY;
  o.map_fill = PartitionMap::FILL_IDENTITY;
  o.capacity_text = PartitionMap::CAPACITY_DUT;
  o.alloc_error_code = ALG_ERR_GENERAL;
  o.alloc_error_text = "Malloc is not successful.";
  o.marks.form = SpecialBBmarkTable::FORM_PARAM_64_ONE_STD;
  return o;
}

}  // namespace

MPFIECCPartitionMap::MPFIECCPartitionMap(const BB_SCHEME_PARAMS& params, const Scheme& scheme)
    : QMPPartitionMap(params, MapOptions(scheme.file)), m_scheme(scheme) {}

MPFIECCPartitionMap::~MPFIECCPartitionMap() = default;

void MPFIECCPartitionMap::Post(const char* format, ...) const {
  char line[160];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  m_prog_api_p->EvtLogPost(line);
}

void MPFIECCPartitionMap::Initialize() {
  m_debug = 1;
  m_block = m_scheme.block_default;
  u32 v = 0;
  if (m_prog_api_p->SFValueGet("Debug Messages in Eventlog", &v) != 0) m_debug = v;
  if (m_prog_api_p->SFValueGet(m_scheme.block_param, &v) != 0) m_block = v;
  Post(m_scheme.banner, __DATE__, __TIME__, static_cast<int>(m_block), static_cast<int>(m_debug));
  BadBlockMgr::Initialize();
  ReadPartitions();
  LayoutCheck();
  m_map.SelectBlocks();
  m_map.AllocateMaps();
  m_map.BuildMarkTable();
}

void MPFIECCPartitionMap::ReadPartitions() {
  for (u32 i = 0; i < m_map.Count(); ++i) {
    m_map.ReadPartition(i);  // with the End check against the device
    const u32 end = m_map.End(i);
    if (end == PartitionMap::NOT_USED) continue;
    const char* fault = nullptr;
    if (end < m_map.Start(i))
      fault = "Partition Start address exceeds end address.";
    else if (m_map.Size(i) < m_map.Length(i))
      fault = "Partition length exceeds partition size.";
    else if (i > 0 && m_map.Start(i) <= m_map.End(i - 1))
      fault = "Partition overlap.";
    if (fault != nullptr) ErrorRaise(ALG_ERR_GENERAL, __LINE__, m_scheme.file, fault);
  }
  m_count = 0;
  for (u32 i = 0; i < m_map.Count(); ++i)
    if (m_map.IsPartitionUsed(i)) m_count = i + 1;
}

void MPFIECCPartitionMap::BlockNumTranslate(u32 logical, u32 phys[4]) {
  if (logical > m_dev_blocks - 1)
    ErrorRaise(ALG_ERR_DATA, __LINE__, m_scheme.file, "Wrong Block # Passed In");
  m_map.BlockNumTranslate(logical, phys);
}

bool MPFIECCPartitionMap::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  MapBlocks();
  const u16 active = LM_Phapi::ActiveDUTMaskGet();
  for (u32 d = 4; d-- > 0;)
    if ((active & (1u << d)) != 0)
      for (u32 i = 0; i < m_count; ++i) PrintPartitionTable(d, i);
  for (u32 d = 4; d-- > 0;) PrintMappedBlocks(d);
  return false;
}

void MPFIECCPartitionMap::MapBlocks() {
  for (u32 d = 0; d < 4; ++d) {
    m_map.MapDut(d, [&](u32 i) {
      if (OneToOne(i)) return MapOneToOne(d, i);
      m_map.MapPartition(d, i);
      return m_map.ShortOfBlocks(d, i);
    });
  }
}

// Blocks stay on themselves; a socket without a good block in the partition fails.
bool MPFIECCPartitionMap::MapOneToOne(u32 dut, u32 index) {
  const bool failed = m_map.CountBad(dut, index) >= m_map.Size(index);
  if (failed)
    bbm::FailSocketF(m_prog_api_p, dut, 0, 1, "Not enough good blocks in partition %d on DUT%d \n",
                     static_cast<int>(index), static_cast<int>(SocketNumChange(dut + 1)));
  m_map.ConsistencyCheck(index);
  if (m_debug <= 1) return failed;
  const bbm::BadList list = bbm::BadList::Of(*this, dut);
  const u32* map = m_map.Map(dut);
  for (u32 k = 0; k < list.Count(); ++k) {
    const u32 b = list.Table()[k].dwBadBlk;
    if (b < m_map.Start(index) || b > m_map.End(index)) continue;
    Post("BB found & ignored for Skt: %d P: %d i:%d LogB:%5d Map2:%5d EndP:%5d",
         static_cast<int>(4 - dut), static_cast<int>(index), static_cast<int>(k + 1),
         static_cast<int>(b), static_cast<int>(map != nullptr ? map[b] : b),
         static_cast<int>(m_map.End(index)));
  }
  return failed;
}

void MPFIECCPartitionMap::PrintPartitionTable(u32 dut, u32 index) {
  if (index == 0) Post("Skt P StartB EndB Size BB");
  if (!m_map.IsPartitionUsed(index)) return;
  Post("%3X %1X %4d %4d %4d %4d", 4 - dut, index, static_cast<int>(m_map.Start(index)),
       static_cast<int>(m_map.End(index)), static_cast<int>(m_map.Length(index)),
       static_cast<int>(m_map.BadCount(dut, index)));
}

void MPFIECCPartitionMap::PrintMappedBlocks(u32 dut) {
  const u32* map = m_map.Map(dut);
  if (map == nullptr) return;
  for (const auto& e : bbm::BadList::Of(*this, dut)) {
    const u32 b = e.dwBadBlk;
    if (b >= m_dev_blocks) continue;
    if (!m_scheme.unmoved_not_used || map[b] != b)
      Post("SKT:%d, Blocks mapped %d --> %d", static_cast<int>(4 - dut), static_cast<int>(b),
           static_cast<int>(map[b]));
    else if (m_debug > 1)
      Post("SKT:%d, Blocks mapped %d --> Not used", static_cast<int>(4 - dut), static_cast<int>(b));
  }
}
