// "MTK NAND FDM 4.5" (0x9D): the MediaTek file-transfer layout (MTK_FileTrans.h) for images of the
// FDM 4.5 file system with firmware-over-the-air updates.
//
// Five parameters per partition ("MTK Partition N Start/Size/CodeFlag/MRFlag/Max blocks"), then
// "Version" (2: spare area version 2, else version 1) and "Feature set". MRFlag 1 marks a code
// partition with block-map table pages and the tag "ENFB", 2 the tag "RESB"; the file system's
// Max blocks is its number of data blocks.
//   Feature set bit 0 = 1: the code area skip-mapped from block 0, one partition list page in
//     the last page of partition 2's start block (count of code partitions - 1 as 32 bits at 88).
//   Bit 0 = 0: from the first partition s >= 3 (numbered from 1) with Max blocks up to the last
//     code partition before the first CodeFlag other than 1, each partition is placed on its own
//     physical extent: after the previous one's reserved Max blocks, or right after its last
//     block; the blocks below are skip-mapped. Partition 2's start block carries the FOTA pages:
//     page 0 the super block header (MTK_WctPages.h), page 1 the partition table (the format-2
//     space page: first, last and reserved-end block of partitions 3 .. 16 and a checksum at
//     268), page 2 the partition list (start blocks and tags of partitions 3 .. 12 at 8 + 8i,
//     count of code partitions - 2 at 88).
// Boot page, table pages and region header pages are 0x63's; every generated page but the super
// block header gets the spare area of generation A.
#pragma once
#include "bbm/BBMgr_Qualcomm.h"
#include "schemes/soc/MTK_FileTrans.h"
#include "schemes/soc/MTK_WctPages.h"

class BBMgr_MTK_FDM45 : public BBMgr_Qualcomm {
 public:
  explicit BBMgr_MTK_FDM45(const BB_SCHEME_PARAMS& params);
  ~BBMgr_MTK_FDM45() override;
  void Initialize() override;
  bool BadBlocksReadNotify() override;
  void BlockNumTranslate(u32 logical, u32 phys[4]) override;
  using BBMgr_Skip::BlockNumTranslate;
  u32 NumBlocksProgGet() override;
  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override;

  bool Fota() const { return (m_feature_set & 1) == 0; }

  mtk::FileTransLayout m_layout;
  u32 m_version = 0;
  u32 m_feature_set = 0;
  // FOTA layout: partitions [m_place_first, m_place_end) are placed on their own extents.
  u32 m_place_first = 0;
  u32 m_place_end = 0;

 private:
  void CheckFotaLayout();
  mtk::Placement Placed() const;
  mtk::CodeFault MapFotaCode(const mtk::BadList& list, u32* map) const;
  void FotaListPage(u32 dut);
  mtk::wct::BlockValues Values(u32 dut) const;

  mtk::wct::Partitions m_parts;  // the partition table as the FOTA pages read it
};
