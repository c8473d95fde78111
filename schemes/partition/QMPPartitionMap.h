// A scheme carrying its own copy of the QMP partition map: "Qualcomm MSM6100 style" with the
// partition map in place of its skip walk. The copies differ only in the map's options and in
// the answers they override; each keeps its own source file name in its reports and its own
// destructor trace.
#pragma once
#include "bbm/BBMgr_Qualcomm.h"
#include "schemes/partition/PartitionMap.h"

class QMPPartitionMap : public BBMgr_Qualcomm {
 public:
  QMPPartitionMap(const BB_SCHEME_PARAMS& params, const PartitionMap::Options& options);
  ~QMPPartitionMap() override;

  // BadBlockMgr::Initialize, then the map's set-up (partitions, selection, maps, mark table).
  void Initialize() override;
  using BBMgr_Skip::BlockNumTranslate;
  void BlockNumTranslate(u32 logical, u32 phys[4]) override;
  u32 NumBlocksProgGet() override;
  // The base checks, then the map unless they stop the job.
  bool BadBlocksReadNotify() override;
  bool HasSpecialBBmark() override;
  u16* GetSpecialBBmark() override;

  void MapBlocks() { m_map.MapBlocks(); }
  bool IsPartitionUsed(u32 index) const { return m_map.IsPartitionUsed(index); }
  const PartitionMap& Map() const { return m_map; }

 protected:
  PartitionMap m_map;
};
