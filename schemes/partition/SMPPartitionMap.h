// Skip schemes on the SMP partition map: "SMP Partition Number" partitions whose Start, End and
// Length are given in pages, each absorbing its own bad blocks in the reserve behind its data.
// The copies differ in the map's options (capacity, selection, boot copies, pairs, mark table)
// and in the answers they override; each keeps its own source file name and destructor trace.
#pragma once
#include "bbm/BBMgr_Skip.h"
#include "schemes/partition/PartitionMap.h"

class SMPPartitionMap : public BBMgr_Skip {
 public:
  static constexpr u32 kPartitions = 28;

  // The SMP layout: `partitions` partitions at most, named "SMP Partition <n> ...", in pages,
  // the count read first, reserves deselected and the blocks outside the partitions with them,
  // the DUT capacity text and the 64-entry mark table from the job's mark parameters.
  static PartitionMap::Options Layout(const char* file, u32 partitions = kPartitions);

  SMPPartitionMap(const BB_SCHEME_PARAMS& params, const PartitionMap::Options& options);
  ~SMPPartitionMap() override;

  // BadBlockMgr::Initialize, then the map's set-up (partitions, selection, maps, mark table).
  void Initialize() override;
  using BBMgr_Skip::BlockNumTranslate;
  void BlockNumTranslate(u32 logical, u32 phys[4]) override;
  u32 NumBlocksProgGet() override;
  // The base checks, then the map unless they stop the job.
  bool BadBlocksReadNotify() override;
  // The mark table where the layout has one.
  bool HasSpecialBBmark() override;
  u16* GetSpecialBBmark() override;

  const PartitionMap& Map() const { return m_map; }

 protected:
  PartitionMap m_map;
};
