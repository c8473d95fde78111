// "Qualcomm Multiple Partition style": up to 16 partitions from the job's "QMP Partition N"
// parameters, each absorbing its own bad blocks in the reserve behind its data. Logical block l
// of the image is device block l of a perfect device; page data are the image's own.
#pragma once
#include "bbm/BBMgr_Qualcomm.h"
#include "schemes/partition/PartitionMap.h"

class BBMgr_QualcommMPF : public BBMgr_Qualcomm {
 public:
  explicit BBMgr_QualcommMPF(const BB_SCHEME_PARAMS& params);
  ~BBMgr_QualcommMPF() override;

  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
  // The map as this scheme configures it; its reports name this scheme's source file.
  static PartitionMap::Options MapOptions();

  void Initialize() override;
  using BBMgr_Skip::BlockNumTranslate;
  void BlockNumTranslate(u32 logical, u32 phys[4]) override;
  u32 NumBlocksProgGet() override;
  bool BadBlocksReadNotify() override;
  bool HasSpecialBBmark() override;
  u16* GetSpecialBBmark() override;

  void MapBlocks();
  bool IsPartitionUsed(u32 index) const { return m_map.IsPartitionUsed(index); }
  const PartitionMap& Map() const { return m_map; }

 protected:
  // For subclasses that configure the map themselves (start from MapOptions()). The errors the
  // map and the inherited operations raise keep the file name the options give.
  BBMgr_QualcommMPF(const BB_SCHEME_PARAMS& params, const PartitionMap::Options& options);

  PartitionMap m_map;
};
