// "Generic Multiple Partition": the QMP partition map (up to 16 partitions from the job's "QMP
// Partition N" parameters, each absorbing its own bad blocks in the reserve behind its data),
// with the host's program selection holding exactly the partitions' data blocks. A nine-entry
// mark table (spare words 0 and 5) is handed out on small-page devices only. Page data are the
// image's. Base of schemes that add their own layout around the partitions.
#pragma once
#include "schemes/partition/QMPPartitionMap.h"

class BBMgr_GenericMPF : public QMPPartitionMap {
 public:
  explicit BBMgr_GenericMPF(const BB_SCHEME_PARAMS& params);
  ~BBMgr_GenericMPF() override;

  // The map as this scheme configures it; its reports name this scheme's source file.
  static PartitionMap::Options MapOptions();

  void Initialize() override;
  // True on pages of at most 512 bus words.
  bool HasSpecialBBmark() override;

 protected:
  // For subclasses that configure the map themselves (start from MapOptions()).
  BBMgr_GenericMPF(const BB_SCHEME_PARAMS& params, const PartitionMap::Options& options);
};
