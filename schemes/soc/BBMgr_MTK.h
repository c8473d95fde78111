// "MTK File Trans format" (0x63): a MediaTek phone image laid out the way the boot ROM, the boot
// loader and the flash file system find it.
//
// Up to 16 partitions from the job ("MTK Partition N Start/Size/CodeFlag/MFlag", all required).
// The code partitions before the first partition with CodeFlag 0 are skip-mapped from block 0;
// that partition is the file system: regions of 256 blocks (MTK_Regions.h), the data blocks
// placed by the image's region table. Image layout, F = file-system start, L = its MFlag (data
// blocks), R = its size / 256:
//   [0, F)            code partitions at their starts
//   [F, F + L)        file-system data blocks
//   [F + L, F + L + R) one region header block per region
//   block F + L + R   the region table: L 32-bit little-endian values, one per data block
// Per socket the scheme rewrites the boot page (block 0 page 0), the partition list page (last
// page of partition 2's start block), the block-map table pages of the code partitions with
// MFlag 1, and page 0 of each region header block, each with the version 1 spare area of
// MTK_SpareArea.h (generation A). Every other page is the image's.
#pragma once
#include "bbm/BBMgr_Qualcomm.h"
#include "bbm/SkipCommon.h"
#include "schemes/soc/MTK_Regions.h"
#include "schemes/soc/MTK_SpareArea.h"

class BBMgr_MTK : public BBMgr_Qualcomm {
 public:
  static constexpr u32 kPartitions = 16;
  static constexpr u32 kUnused = 0xFFFFFFFFu;

  explicit BBMgr_MTK(const BB_SCHEME_PARAMS& params);
  ~BBMgr_MTK() override;
  void Initialize() override;
  bool BadBlocksReadNotify() override;
  void BlockNumTranslate(u32 logical, u32 phys[4]) override;
  using BBMgr_Skip::BlockNumTranslate;
  u32 NumBlocksProgGet() override;
  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override;

  u32 m_part_start[kPartitions] = {};
  u32 m_part_size[kPartitions] = {};
  u32 m_part_code_flag[kPartitions] = {};
  u32 m_part_m_flag[kPartitions] = {};
  SkipCommon::HostArray<u32> m_block_map[4];  // per socket: physical block of each logical block
  u8* m_page_buf[4] = {};                     // per socket: one page (main + spare bytes)
  u32* m_BadBlksInRegion[4] = {};             // per socket: listed bad blocks per region
  u32 m_Codepart_num = 0;
  u32 m_FS_Start = 0;
  u32 m_region_num = 0;
  u32 m_logical_blk_num = 0;
  bool m_fs_present = false;

 private:
  // Per socket: true when the host answered 0 to a socket failure (the job stops).
  bool MapBlocks(u8 skip_duts);
  // The end of the last code partition in use (0 when none).
  u32 CodeAreaEnd() const;
  u32 MapAt(u32 dut, u32 block) const;
  u8* StartPage(u32 dut, const u8* image);
  void FinishPage(u32 dut, bool header, u32 value);
  void BootPage(u32 dut);
  void ListPage(u32 dut);
  bool TablePage(u32 dut, u32 k, u32 page);

  mtk::SpareArea m_spare;
};
