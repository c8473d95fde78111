#include "schemes/partition/SMPPartitionMap.h"

PartitionMap::Options SMPPartitionMap::Layout(const char* file, u32 partitions) {
  PartitionMap::Options o;
  o.file = file;
  o.partitions = partitions;
  o.prefix = "SMP";
  o.unit = PartitionMap::UNIT_PAGES;
  o.read_count = true;
  o.end_check = PartitionMap::END_AT_OR_BEYOND;
  o.select = PartitionMap::SELECT_RESERVES;
  o.capacity_text = PartitionMap::CAPACITY_DUT;
  o.marks.form = SpecialBBmarkTable::FORM_PARAM_64;
  return o;
}

SMPPartitionMap::SMPPartitionMap(const BB_SCHEME_PARAMS& params,
                                 const PartitionMap::Options& options)
    : BBMgr_Skip(params), m_map(*this, options) {}

SMPPartitionMap::~SMPPartitionMap() = default;

void SMPPartitionMap::Initialize() {
  BadBlockMgr::Initialize();
  m_map.Initialize();
}

void SMPPartitionMap::BlockNumTranslate(u32 logical, u32 phys[4]) {
  m_map.BlockNumTranslate(logical, phys);
}

u32 SMPPartitionMap::NumBlocksProgGet() { return m_dev_blocks; }

bool SMPPartitionMap::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  m_map.MapBlocks();
  return false;
}

bool SMPPartitionMap::HasSpecialBBmark() {
  return m_map.options().marks.form != SpecialBBmarkTable::FORM_NONE;
}

u16* SMPPartitionMap::GetSpecialBBmark() { return m_map.MarkTable(); }
