// "MTK WCT/SE2/CS5 Style" (0xB2): MediaTek feature-phone images with an FMD 4 or FMD 5 file
// system, and the FOTA pages that tell the boot loader and the update agent where each partition
// lies on this device (MTK_WctPages.h).
//
// Partitions numbered from 0 ("MTK Partition N Start/Size/Attribute/Max Blks", N < "Max
// Partitions"); blocks below partition 0 are image headers and are not programmed. The low two
// bits of "Feature set" choose the format f:
//   f = 3  code area skip-mapped from physical block 0; list page in the last page of
//          partition 1's start block; table pages for partitions 2 ..
//   f = 2  skip-mapped up to the first partition from 2 on with Max Blks, then each partition on
//          its own extent; list header, space and list pages on pages 0-2 of partition 1's
//          start block; table pages for partitions 3 ..
//   f = 1  as 2 with 5 blocks left free after partition 3's start and placement from partition
//          4; the FOTA pages in partition 2's start block, table pages for 4 ..; the extended
//          header in "Ex-Header Block" (both halves) folded into the boot page; partitions from
//          the first with the file-system attribute on are the file system's disks
//   f = 0  as 3 without FOTA pages
// FMD 4 ("FMD Version" other than 0x500): regions of 256 blocks from "FielSystem Start Physical
// Block" (MTK_Regions.h), the data blocks placed by the values of the image's map table, each
// region header page built from the image page before the map table with the region's bad
// blocks + 12 at 64 and 320. FMD 5 (0x500, format 1): the image's own map table and region
// descriptors (MTK_Fmd5Remap.h), with mapping-table pages of the replacements.
// Generated pages get the spare area of generation B (version 2 with "ECC Version" 2); on a
// 16-bit bus they are built pair-swapped.
#pragma once
#include <array>
#include <vector>

#include "bbm/BBMgr_Qualcomm.h"
#include "schemes/soc/MTK_FileTrans.h"
#include "schemes/soc/MTK_Fmd5Remap.h"
#include "schemes/soc/MTK_WctPages.h"

class BBMgr_MTK_WCT : public BBMgr_Qualcomm {
 public:
  explicit BBMgr_MTK_WCT(const BB_SCHEME_PARAMS& params);
  // What a revision of the layout does differently.
  struct Revision {
    const char* file = "BBMgr_MTK_WCT";  // the source file name its error reports carry
    bool traces = true;                  // developer traces
    // Selections committed after every run of changes; else once per code partition and once
    // after them (and once per FMD 5 region).
    bool commit_each_run = true;
    // Format 1: the extended header built per socket with the boot page, and patched in place
    // on the image pages of each header block; else built once after the scan from the first
    // header block and copied into both.
    bool ex_header_in_place = false;
    // Format 1: attribute bits that give a partition from 4 on its table pages.
    u32 format1_table_bits = mtk::wct::kAttrTable;
    // FMD 5: the replacement records are emptied by NewDevicesNotify (else by the map building).
    bool records_cleared_by_new_devices = false;
  };
  ~BBMgr_MTK_WCT() override;
  void Initialize() override;
  bool BadBlocksReadNotify() override;
  void BlockNumTranslate(u32 logical, u32 phys[4]) override;
  using BBMgr_Skip::BlockNumTranslate;
  u32 NumBlocksProgGet() override;
  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override;

  static constexpr u32 kFmd5 = 0x500;
  bool Fmd5() const { return m_fmd_version == kFmd5; }
  u32 Format() const { return m_Feature & 3; }

  mtk::FileTransLayout m_layout;  // block maps, page buffers, FMD 4 regions
  mtk::Fmd5Remap m_fmd5;          // FMD 5 region list, remap index, replacements
  mtk::wct::Partitions m_parts;
  u32 m_fmd_version = 0;
  u32 m_ecc_version = 0;
  u32 m_Feature = 0;
  u32 m_map_table_offset = 0;
  u32 m_max_partitions = 0;
  u32 m_num_fs_partitions = 0;
  u32 m_ex_header0 = 0, m_ex_header1 = 0, m_ex_addr = 0;

 protected:
  BBMgr_MTK_WCT(const BB_SCHEME_PARAMS& params, const Revision& revision);

  void Trace(const char* format, ...) const __attribute__((format(printf, 2, 3)));
  // Format 1: the image types of the code partitions before the last one (a U-Image there is
  // refused).
  virtual void CheckFormat1Images();
  // FMD 5: called after code partition k (k >= 1) is mapped on socket dut.
  virtual void AfterCodePartition(u32 dut, u32 k, u32* map, u32* remap);
  // ex_header_in_place: page `page` of an extended-header block in socket dut's buffer (the
  // image page); false when the page holds none of the record.
  bool ExHeaderPage(u32 dut, u32 page, u8* buf);

  // Block values of the FOTA pages: the remap index with FMD 5, else the block map.
  mtk::wct::BlockValues Values(u32 dut) const;
  mtk::wct::BlockValues MapValues(u32 dut) const;
  void ReadPartitions(bool& fs);
  // count words of the map table area from image byte at (pair-swapped on a 16-bit bus).
  std::vector<u32> ReadMapTable(u64 at, u32 count) const;
  void ReadFmd4Table();
  void SelectBlocks();
  mtk::CodeFault MapCode(const mtk::BadList& list, u32* map, u64 limit) const;
  u32 PlacedFrom() const;
  bool MapFmd4(u8 failed);
  void BuildExHeaders();

  Revision m_rev;
  std::vector<u32> m_region_values;  // FMD 4: the map table's value of each data block
  std::vector<u8> m_pattern_data;    // FMD 4: the image page that ends at the map table
  std::array<std::array<u8, mtk::wct::kExHeaderBytes>, 4> m_ex_header{};
  std::array<u32, 4> m_ex_checksum{};
  // ex_header_in_place: the record being patched on one page.
  std::array<u8, mtk::wct::kExHeaderBytes> m_ex_shared{};
};
