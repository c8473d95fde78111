// "Skip_SG_BBT_MPF" (0xF4): "Skip_SG_BBT" with the image in 16 QMP partitions (Start, End,
// Length, Attribute), each skip-mapped from its Start; only the partitions' data blocks and the
// two table blocks are selected.
#pragma once
#include "schemes/partition/PartitionMap.h"
#include "schemes/table_ecc/BBMgr_Skip_SG_BBT.h"

namespace sgbbt {
// Refuses (553) a used partition whose data reach logical block dev - 2, where the tables go.
void RefuseDataOnTableBlocks(const PartitionMap& part, const BadBlockMgr& mgr, const char* file);
// A partition of the DUT holds more bad blocks than its reserve (the DUT has failed).
bool ShortOfBlocks(const PartitionMap& part, u32 dut);
// A logical block inside a used partition's data.
bool InPartitionData(const PartitionMap& part, u32 logical);
}  // namespace sgbbt

class BBMgr_SG_BBT_MPF : public BBMgr_SG_BBT {
 public:
  explicit BBMgr_SG_BBT_MPF(const BB_SCHEME_PARAMS& p);
  ~BBMgr_SG_BBT_MPF() override;

  static PartitionMap::Options MapOptions();
  bool IsPartitionUsed(u32 index) const { return m_part.IsPartitionUsed(index); }
  PartitionMap& Partitions() { return m_part; }

 protected:
  void ReadPartitions() override;
  void AllocateMaps() override;
  void MapData() override;
  bool IsDataBlock(u32 logical) const override;
  u32* BlockMap(u32 dut) const override { return m_part.Map(dut); }
  bool MappingFailed(u32 dut) const override { return sgbbt::ShortOfBlocks(m_part, dut); }

 private:
  PartitionMap m_part;
};
