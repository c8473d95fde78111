// Image-directed block remapping of the FMD 5 file system (MediaTek WCT layouts).
//
// The image carries the physical blocks to use: a map table for the code partitions, and for
// every file-system region a descriptor with its own entry list and reserve blocks per group.
// Per socket the lists are followed over the socket's bad blocks; a bad file-system block takes
// the next reserve block of its group, each replacement is recorded, and the region's mapping-
// table pages carry the replacements.
//
//   map table          at main-area byte offset "Map Table Offset" + 4 (spare bytes not
//                      counted): 32-bit physical block numbers
//   region descriptor  first 48 bytes of a region's first block: h (blocks before the mapping-
//                      table block), GroupNum, PhysicalBlkNum, DataBlknum, -, RvdBlkStartAddr,
//                      RvdBlkStartLogAddr, mapping_table_size; then the entries, block << 8 |
//                      group, data blocks first, reserve blocks from RvdBlkStartAddr
//   region             h blocks from the descriptor (not programmed), the mapping-table block,
//                      DataBlknum data blocks
//   mapping table      16-bit reserve slot per data block at 2 x data index; slot + 1 of each
//                      group's last replacement in the last 16 bytes (2 x group)
//
// All words little-endian; on a 16-bit bus the image's bytes are pair-swapped before reading.
// The block value the FOTA pages record for a code block is its map-table index (RemapIndex).
#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "bbm/BadList.h"
#include "bbm/HostServices.h"
#include "platform/types.h"
#include "schemes/soc/MTK_WctPages.h"

namespace mtk {

struct RegionDescriptor {
  u32 block = 0;  // logical block of the descriptor (the region's first block)
  u32 h = 0;
  u32 group_num = 0;
  u32 phys_num = 0;
  u32 data_num = 0;
  u32 rvd_start = 0;
  u32 rvd_start_log = 0;
  u32 table_size = 0;
  std::vector<u32> entries;  // phys_num entries
  u32 TableBlock() const { return block + h; }
};

// One replacement of a bad file-system block.
struct RemapRecord {
  u32 region = 0;
  u32 data_index = 0;
  u32 group = 0;
  u32 slot = 0;  // the group's reserve cursor / GroupNum
};

class Fmd5Remap {
 public:
  struct Options {
    const char* file = nullptr;  // the scheme's source file name, for its error reports
    bool traces = true;
    // Called after code partition k (k >= 1) is mapped on socket dut (map: block map, remap:
    // map-table index of each logical block).
    std::function<void(u32 dut, u32 k, u32* map, u32* remap)> after_partition;
    // MapBlocks empties the replacement records first (else the scheme does, ClearRecords).
    bool clear_records_on_map = true;
    // ReadRegions commits after each run of selection changes; else once per region, after
    // its mapping-table block is selected (the scheme commits the rest).
    bool commit_each_run = true;
  };
  struct Disk {
    u32 start, size;
  };

  Fmd5Remap(BadBlockMgr& mgr, const Options& options);
  ~Fmd5Remap();
  Fmd5Remap(const Fmd5Remap&) = delete;
  Fmd5Remap& operator=(const Fmd5Remap&) = delete;

  // ---- set-up ----
  // Reads the descriptors of every region of the disks and checks them against the image and
  // the device; deselects each region's first h blocks, selects its mapping-table block, and
  // deselects the blocks after the last disk.
  void ReadRegions(const std::vector<Disk>& disks);
  // Remap-index maps and replacement records of every socket.
  void Allocate();
  void ClearRecords();

  // ---- after the scan ----
  // Maps every socket not in skip into maps[d]: partition 0 skip-mapped from block 0, the other
  // code partitions from the map table, the file-system blocks from their regions. True when
  // the host asked to stop.
  bool MapBlocks(u8 skip, const wct::Partitions& parts, u32 map_table_offset, u32 fs_start_p,
                 u32* const maps[4]);
  const u32* RemapIndex(u32 dut) const { return m_remap[dut]; }
  const std::vector<RegionDescriptor>& Regions() const { return m_regions; }
  const RemapRecord* Records(u32 dut) const { return m_records[dut].get(); }
  u32 RecordCount(u32 dut) const { return m_record_count[dut]; }

  // ---- pages ----
  // The region whose mapping table has page `page` of logical block `block`, or -1.
  int MappingTableRegion(u32 block, u32 page) const;
  // Writes socket dut's replacements of region q into page `page` (main area at buf).
  void MappingTablePage(u32 dut, u32 q, u32 page, u8* buf) const;

 private:
  [[noreturn]] void Refuse(u16 line, const char* text) const;
  // Bytes [main_offset, main_offset + n) of the image's main areas (spare bytes skipped), in
  // logical order; false past the image.
  bool ReadMain(u64 main_offset, u8* out, u32 n);
  bool MapTableEntry(u32 map_table_offset, u64 index, u32& block);
  RegionDescriptor ReadDescriptor(u32 block);
  bool MapCode(u32 d, const bbm::BadList& list, const wct::Partitions& parts, u32 map_table_offset,
               u32* map, u32* remap, bool& stop);
  bool MapRegions(u32 d, const bbm::BadList& list, u32 fs_start_p, u32* map, bool& stop);

  BadBlockMgr& m_mgr;
  Options m_opt;
  std::vector<Disk> m_disks;
  std::vector<RegionDescriptor> m_regions;  // in region order over all disks
  bbm::HostArrays<u32> m_remap;             // per socket: `m_dwReMapIndex`
  std::unique_ptr<RemapRecord[]> m_records[4];
  u32 m_record_count[4] = {};
  u32 m_record_room = 0;
  // One page of the image, read by ReadMain.
  std::vector<u8> m_page;
  u64 m_page_index = ~u64{0};
  bool m_page_valid = false;
};

}  // namespace mtk
