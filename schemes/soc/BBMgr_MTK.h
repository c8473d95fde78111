// "MTK File Trans format" (0x63): a MediaTek phone image laid out the way the boot ROM, the boot
// loader and the flash file system find it.
//
// Up to 16 partitions from the job ("MTK Partition N Start/Size/CodeFlag/MFlag", all required).
// The code partitions before the first partition with CodeFlag 0 are skip-mapped from block 0;
// that partition is the file system (MTK_FileTrans.h), with L = its MFlag data blocks.
// Per socket the scheme rewrites the boot page (block 0 page 0), the partition list page (last
// page of partition 2's start block), the block-map table pages of the code partitions with
// MFlag 1, and page 0 of each region header block, each with the version 1 spare area of
// MTK_SpareArea.h (generation A). Every other page is the image's.
#pragma once
#include "bbm/BBMgr_Qualcomm.h"
#include "schemes/soc/MTK_FileTrans.h"

class BBMgr_MTK : public BBMgr_Qualcomm {
 public:
  explicit BBMgr_MTK(const BB_SCHEME_PARAMS& params);
  ~BBMgr_MTK() override;
  void Initialize() override;
  bool BadBlocksReadNotify() override;
  void BlockNumTranslate(u32 logical, u32 phys[4]) override;
  using BBMgr_Skip::BlockNumTranslate;
  u32 NumBlocksProgGet() override;
  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override;

  mtk::FileTransLayout m_layout;
};
