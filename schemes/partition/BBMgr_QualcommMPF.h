// "Qualcomm Multiple Partition style": up to 16 partitions from the job's "QMP Partition N"
// parameters, each absorbing its own bad blocks in the reserve behind its data. Logical block l
// of the image is device block l of a perfect device; page data are the image's own.
#pragma once
#include "bbm/BBMgr_Qualcomm.h"
#include "schemes/partition/PartitionMap.h"

class BBMgr_QualcommMPF : public BBMgr_Qualcomm {
 public:
  BBMgr_QualcommMPF(u32 dev_blocks, u32 img_blocks, u32 pages_per_block, u32 blk_bad_max,
                    u32 main_words, u32 spare_words, FlashProgAPI* prog_api_p, u8 data_width,
                    u32 die_avail_start, u32 die_data_start, u32 die_avail_end, u32 die_data_end,
                    u32 whole_avail_size, u32 bb_mark_offset);
  ~BBMgr_QualcommMPF() override;

  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
  // The map as this scheme configures it (file: the source file its errors name).
  static PartitionMap::Options MapOptions(const char* file);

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
  PartitionMap m_map;
};
