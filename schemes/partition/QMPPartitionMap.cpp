#include "schemes/partition/QMPPartitionMap.h"

QMPPartitionMap::QMPPartitionMap(const BB_SCHEME_PARAMS& params,
                                 const PartitionMap::Options& options)
    : BBMgr_Qualcomm(params), m_map(*this, options) {}

QMPPartitionMap::~QMPPartitionMap() = default;

void QMPPartitionMap::Initialize() {
  BadBlockMgr::Initialize();
  m_map.Initialize();
}

void QMPPartitionMap::BlockNumTranslate(u32 logical, u32 phys[4]) {
  m_map.BlockNumTranslate(logical, phys);
}

u32 QMPPartitionMap::NumBlocksProgGet() { return m_dev_blocks; }

bool QMPPartitionMap::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  MapBlocks();
  return false;
}

bool QMPPartitionMap::HasSpecialBBmark() { return true; }

u16* QMPPartitionMap::GetSpecialBBmark() { return m_map.MarkTable(); }
