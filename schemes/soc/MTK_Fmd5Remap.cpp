#include "schemes/soc/MTK_Fmd5Remap.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bbm/ByteOrder.h"
#include "host/LM_Phapi.h"
#include "platform/debug.h"

namespace mtk {

namespace {
constexpr u32 kNone = 0xFFFFFFFFu;
constexpr u32 kDescriptorBytes = 48;
constexpr u32 kGroupFields = 16;  // the last 16 bytes of a mapping table: slot + 1 per group
constexpr u32 kMaxGroups = kGroupFields / 2;
constexpr u32 kStartThreeSkip = 5;  // map-table entries passed after a partition ending at start[3]

using bbm::bytes::GetLe32;
using bbm::bytes::PutLe16;
}  // namespace

Fmd5Remap::Fmd5Remap(BadBlockMgr& mgr, const Options& options) : m_mgr(mgr), m_opt(options) {}

Fmd5Remap::~Fmd5Remap() { m_remap.Release(); }

void Fmd5Remap::Refuse(u16 line, const char* text) const {
  BadBlockMgr::ErrorRaiseOn(m_mgr.m_prog_api_p, ALG_ERR_GENERAL, line, m_opt.file, text);
}

// ---------------------------------------------------------------- image reads

bool Fmd5Remap::ReadMain(u64 main_offset, u8* out, u32 n) {
  const u32 main = m_mgr.m_mainarea_sz_bytes, page_bytes = m_mgr.m_page_sz_bytes;
  const bool swapped = m_mgr.m_dev_word_size == 2;
  m_page.resize(page_bytes);
  for (u32 k = 0; k < n; ++k) {
    const u64 o = main_offset + k;
    const u64 index = o / main;
    if (index != m_page_index) {
      m_page_index = index;
      m_page_valid = bbm::ReadImage(m_mgr.m_prog_api_p, index * page_bytes, m_page.data(),
                                    page_bytes, swapped);
    }
    if (!m_page_valid) return false;
    out[k] = m_page[o % main];
  }
  return true;
}

bool Fmd5Remap::MapTableEntry(u32 map_table_offset, u64 index, u32& block) {
  u8 raw[4];
  if (!ReadMain(u64{map_table_offset} + 4 + 4 * index, raw, 4)) return false;
  block = GetLe32(raw);
  return true;
}

RegionDescriptor Fmd5Remap::ReadDescriptor(u32 block) {
  RegionDescriptor r;
  r.block = block;
  const u64 at = u64{block} * m_mgr.m_pages_per_blk * m_mgr.m_page_sz_bytes;
  auto read = [&](u64 offset, u8* out, u32 n) {
    if (!bbm::ReadImage(m_mgr.m_prog_api_p, offset, out, n, m_mgr.m_dev_word_size == 2))
      Refuse(__LINE__, "Image Error: region descriptor beyond the end of the image.");
  };
  u8 d[kDescriptorBytes];
  read(at, d, kDescriptorBytes);
  r.h = GetLe32(d);
  r.group_num = GetLe32(d + 4);
  r.phys_num = GetLe32(d + 8);
  r.data_num = GetLe32(d + 12);
  r.rvd_start = GetLe32(d + 20);
  r.rvd_start_log = GetLe32(d + 24);
  r.table_size = GetLe32(d + 28);
  char text[128];
  // The entry list and the mapping table must make sense before any socket follows them.
  if (r.group_num == 0 || r.group_num > kMaxGroups) {
    std::snprintf(text, sizeof text, "Image Error: region at block %u has %u reserve groups.",
                  block, r.group_num);
    Refuse(__LINE__, text);
  }
  if (r.data_num > r.phys_num || r.rvd_start > r.phys_num ||
      u64{r.phys_num} * 4 > u64{m_mgr.m_pages_per_blk} * m_mgr.m_page_sz_bytes) {
    std::snprintf(text, sizeof text, "Image Error: region at block %u has a bad entry list.",
                  block);
    Refuse(__LINE__, text);
  }
  const u64 block_main = u64{m_mgr.m_pages_per_blk} * m_mgr.m_mainarea_sz_bytes;
  if (r.table_size < kGroupFields || r.table_size > block_main ||
      u64{r.data_num} * 2 > r.table_size - kGroupFields) {
    std::snprintf(text, sizeof text,
                  "Image Error: region at block %u has a mapping table of %u bytes.", block,
                  r.table_size);
    Refuse(__LINE__, text);
  }
  std::vector<u8> raw(static_cast<size_t>(r.phys_num) * 4);
  if (!raw.empty()) read(at + kDescriptorBytes, raw.data(), static_cast<u32>(raw.size()));
  r.entries.resize(r.phys_num);
  for (u32 i = 0; i < r.phys_num; ++i) {
    const u32 e = GetLe32(&raw[4 * i]);
    r.entries[i] = e;
    if ((e & 0xFF) >= r.group_num || (e >> 8) >= m_mgr.m_dev_blocks) {
      std::snprintf(text, sizeof text,
                    "Image Error: region at block %u, entry %u (0x%X) names no block of a group.",
                    block, i, e);
      Refuse(__LINE__, text);
    }
  }
  return r;
}

// ---------------------------------------------------------------- set-up

void Fmd5Remap::ReadRegions(const std::vector<Disk>& disks) {
  FlashProgAPI* api = m_mgr.m_prog_api_p;
  const u32 dev = m_mgr.m_dev_blocks;
  if (m_opt.traces) dbgprintf("BBMgr_MTK_WCT: MakeFSData\n");
  m_disks = disks;
  m_regions.clear();
  u64 last_end = 0;
  for (u32 loop = 0; loop < disks.size(); ++loop) {
    const Disk& disk = disks[loop];
    if (m_opt.traces) {
      dbgprintf("disk_loop = %d\n", static_cast<int>(loop));
      dbgprintf("disk_start = %d, disk_num_blks = %d, \n", static_cast<int>(disk.start),
                static_cast<int>(disk.size));
    }
    const u64 disk_end = u64{disk.start} + disk.size;
    if (disk_end > dev) Refuse(__LINE__, "File system area exceeds device size.");
    u64 idx = 0;
    while (idx < disk.size) {
      const u32 b = static_cast<u32>(disk.start + idx);
      RegionDescriptor r = ReadDescriptor(b);
      const u64 end = u64{b} + r.h + 1 + r.data_num;
      // A region reaching past its disk would put two regions on the same blocks.
      if (end > disk_end) {
        char text[128];
        std::snprintf(text, sizeof text, "Image Error: region at block %u runs past its disk.", b);
        Refuse(__LINE__, text);
      }
      for (u32 k = 0; k < r.h; ++k) api->BlockFlagSet(BLKFLAG_PROGRAM, b + k, false);
      if (m_opt.commit_each_run) api->BlockFlagsCommit();
      api->BlockFlagSet(BLKFLAG_PROGRAM, r.TableBlock(), true);
      api->BlockFlagsCommit();
      idx = end - disk.start;
      if (m_opt.traces) dbgprintf("logical_blk_idx = %d \n", static_cast<int>(idx));
      m_regions.push_back(std::move(r));
    }
    last_end = std::max(last_end, disk_end);
  }
  if (m_opt.traces) {
    dbgprintf("m_region_num = %d \n", static_cast<int>(m_regions.size()));
    for (u32 q = 0; q < m_regions.size(); ++q) {
      dbgprintf("region_num = %d \n", static_cast<int>(q));
      dbgprintf("m_logical_remap_blk[%d].log_blk_num = %d \n", static_cast<int>(q),
                static_cast<int>(m_regions[q].TableBlock()));
      dbgprintf("m_logical_remap_blk[%d].mapping_table_size = %d \n", static_cast<int>(q),
                static_cast<int>(m_regions[q].table_size));
    }
  }
  // Logical blocks after the last disk hold nothing of the file system.
  if (!disks.empty()) {
    for (u64 b = last_end; b < dev; ++b)
      api->BlockFlagSet(BLKFLAG_PROGRAM, static_cast<u32>(b), false);
    if (m_opt.commit_each_run) api->BlockFlagsCommit();
  }
}

void Fmd5Remap::Allocate() {
  for (u32 d = 0; d < 4; ++d) {
    if (m_remap.At(d).Empty())
      m_remap.At(d).AllocateOrRaise(m_mgr.m_prog_api_p, m_mgr.m_dev_blocks,
                                    "Cannot allocate the remap index", m_opt.file, __LINE__, kNone);
    m_remap.At(d).Fill(kNone);
  }
  m_record_room = m_mgr.m_blk_bad_max;
  for (auto& r : m_records)
    r = std::make_unique<RemapRecord[]>(m_record_room > 0 ? m_record_room : 1);
  ClearRecords();
}

void Fmd5Remap::ClearRecords() {
  for (u32 d = 0; d < 4; ++d) {
    m_record_count[d] = 0;
    if (!m_records[d]) continue;
    for (u32 i = 0; i < m_record_room; ++i) m_records[d][i] = {kNone, kNone, kNone, kNone};
  }
}

// ---------------------------------------------------------------- after the scan

bool Fmd5Remap::MapCode(u32 d, const bbm::BadList& list, const wct::Partitions& parts,
                        u32 map_table_offset, u32* map, u32* remap, bool& stop) {
  FlashProgAPI* api = m_mgr.m_prog_api_p;
  const u32 dev = m_mgr.m_dev_blocks;
  const int socket = static_cast<int>(m_mgr.SocketNumChange(d + 1));
  const u32 n = std::min(parts.n, wct::kPartitions);
  // Partition 0: plain skipping from block 0.
  u32 last0 = kNone;
  if (n > 0 && parts.start[0] != wct::kUnused) {
    for (u64 l = parts.start[0]; l < u64{parts.start[0]} + parts.size[0] && l < dev; ++l) {
      const u64 p = list.SkipFrom(0, l - parts.start[0]);
      if (p >= dev) {
        if (bbm::FailSocketF(api, d, 0, 1,
                             "Too many bad blocks in code area: block %d needs block %d, on "
                             "DUT%d \n",
                             static_cast<int>(l), static_cast<int>(p), socket))
          stop = true;
        return false;
      }
      map[l] = static_cast<u32>(p);
      last0 = map[l];
      if (m_opt.traces)
        dbgprintf("m_dwBlockMap[%d][%d] = %d \n", static_cast<int>(d), static_cast<int>(l),
                  static_cast<int>(p));
    }
  }
  // The map-table index after partition 0's last block; the search ends with the image.
  u64 r = 0;
  if (last0 != kNone) {
    for (;; ++r) {
      u32 e = 0;
      if (!MapTableEntry(map_table_offset, r, e)) {
        if (bbm::FailSocketF(api, d, 0, 1,
                             "Map table holds no entry for block %d of partition 0, on DUT%d \n",
                             static_cast<int>(last0), socket))
          stop = true;
        return false;
      }
      if (e == last0) break;
    }
    ++r;
  }
  if (m_opt.traces)
    dbgprintf("remap_idx = %d, m_dwPartitionStartBlock[1] = %d, fs_start_blk = %d \n",
              static_cast<int>(r), static_cast<int>(parts.start[1]), 0);
  auto ends_at_start3 = [&](u32 k) {
    return parts.start[k] != wct::kUnused && u64{parts.start[k]} + parts.size[k] == parts.start[3];
  };
  for (u32 k = 1; k < n; ++k) {
    if (parts.start[k] == wct::kUnused) continue;
    if (k >= 2 && parts.max_blocks[k - 1] != 0 && parts.start[k - 1] != wct::kUnused &&
        remap[parts.start[k - 1]] != kNone)
      r = u64{remap[parts.start[k - 1]]} + parts.max_blocks[k - 1];
    if (ends_at_start3(k - 1)) r += kStartThreeSkip;
    const u64 end = std::min<u64>(u64{parts.start[k]} + parts.size[k], dev);
    for (u64 l = parts.start[k]; l < end; ++l) {
      u32 e = 0;
      for (;; ++r) {
        if (!MapTableEntry(map_table_offset, r, e)) {
          if (bbm::FailSocketF(api, d, 0, 1,
                               "Map table ends before block %d of partition %d, on DUT%d \n",
                               static_cast<int>(l), static_cast<int>(k), socket))
            stop = true;
          return false;
        }
        if (e >= dev) {
          char text[128];
          std::snprintf(text, sizeof text,
                        "Image Error: map table entry %u names block %u past the device.",
                        static_cast<u32>(r), e);
          Refuse(__LINE__, text);
        }
        if (!list.Has(e)) break;
      }
      map[l] = e;
      remap[l] = static_cast<u32>(r);
      ++r;
    }
    if (m_opt.after_partition) m_opt.after_partition(d, k, map, remap);
  }
  return true;
}

bool Fmd5Remap::MapRegions(u32 d, const bbm::BadList& list, u32 fs_start_p, u32* map, bool& stop) {
  FlashProgAPI* api = m_mgr.m_prog_api_p;
  const int socket = static_cast<int>(m_mgr.SocketNumChange(d + 1));
  const u64 first_disk_end = m_disks.empty() ? 0 : u64{m_disks[0].start} + m_disks[0].size;
  for (u32 q = 0; q < m_regions.size(); ++q) {
    const RegionDescriptor& rg = m_regions[q];
    if (m_opt.traces) {
      dbgprintf("Region.GroupNum = %d\n", static_cast<int>(rg.group_num));
      dbgprintf("PhysicalBlkNum = %d, DataBlknum = %d\n", static_cast<int>(rg.phys_num),
                static_cast<int>(rg.data_num));
      dbgprintf("RvdBlkStartLogAddr = %d, RvdBlkStartAddr = %d\n",
                static_cast<int>(rg.rvd_start_log), static_cast<int>(rg.rvd_start));
      dbgprintf("Region.DataBlknum = %d\n", static_cast<int>(rg.data_num));
    }
    std::vector<u32> cursor(rg.group_num, rg.rvd_start);
    for (u32 i = 0; i < rg.data_num; ++i) {
      u32 block = rg.entries[i] >> 8;
      const u32 g = rg.entries[i] & 0xFF;
      while (list.Has(block)) {
        u32& c = cursor[g];
        while (c < rg.phys_num && (rg.entries[c] & 0xFF) != g) ++c;
        if (c >= rg.phys_num || m_record_count[d] >= m_record_room) {
          if (bbm::FailSocketF(api, d, 0, 1,
                               "Found too many bad blocks in FS region %d, no reserve block of "
                               "group %d left, on DUT%d \n",
                               static_cast<int>(q), static_cast<int>(g), socket))
            stop = true;
          return false;
        }
        block = rg.entries[c] >> 8;
        m_records[d][m_record_count[d]++] = {q, i, g, c / rg.group_num};
        ++c;
      }
      map[rg.TableBlock() + 1 + i] = block;
      if (i == 0 && rg.block < first_disk_end && fs_start_p > block) {
        if (bbm::FailSocketF(api, d, 0, 1, "FS Image start after %d, on DUT%d, currently %d \n",
                             static_cast<int>(fs_start_p), socket, static_cast<int>(block)))
          stop = true;
        return false;
      }
    }
    // The mapping-table block: the highest good reserve entry of group 0 from the group's
    // cursor on (the entries there are still free).
    u32 table_block = kNone;
    for (u32 idx = rg.phys_num; idx > cursor[0];) {
      --idx;
      if (m_opt.traces)
        dbgprintf("remap_idx = %d  RvdBlkIdx[0]  = %d \n", static_cast<int>(idx),
                  static_cast<int>(cursor[0]));
      const u32 e = rg.entries[idx];
      if ((e & 0xFF) == 0 && !list.Has(e >> 8)) {
        table_block = e >> 8;
        break;
      }
    }
    if (table_block == kNone) {
      if (bbm::FailSocketF(api, d, 0, 1,
                           "Found too many bad blocks on DUT%d, Can not allocate FS remap block \n",
                           socket))
        stop = true;
      return false;
    }
    if (m_opt.traces) dbgprintf("physical_blk = %d  \n", static_cast<int>(table_block));
    map[rg.TableBlock()] = table_block;
    if (m_opt.traces)
      dbgprintf("FS map block : m_dwBlockMap[%d][%d] = %d  \n", static_cast<int>(d),
                static_cast<int>(rg.TableBlock()), static_cast<int>(table_block));
  }
  return true;
}

bool Fmd5Remap::MapBlocks(u8 skip, const wct::Partitions& parts, u32 map_table_offset,
                          u32 fs_start_p, u32* const maps[4]) {
  if (m_opt.traces) dbgprintf("BBMgr_MTK_WCT: FMD5MapBlocks\n");
  const u32 dev = m_mgr.m_dev_blocks;
  if (m_opt.clear_records_on_map) ClearRecords();
  bool stop = false;
  for (u32 d = 0; d < 4; ++d) {
    u32* map = maps[d];
    u32* remap = m_remap[d];
    std::fill(map, map + dev, kNone);
    std::fill(remap, remap + dev, kNone);
    if (skip & (1u << d)) continue;
    const bbm::BadList list = bbm::BadList::Of(m_mgr, d);
    bool ok = MapCode(d, list, parts, map_table_offset, map, remap, stop);
    if (ok) ok = MapRegions(d, list, fs_start_p, map, stop);
    // A socket that failed keeps no half-built map.
    if (!ok) {
      std::fill(map, map + dev, kNone);
      std::fill(remap, remap + dev, kNone);
    }
  }
  return stop;
}

// ---------------------------------------------------------------- pages

int Fmd5Remap::MappingTableRegion(u32 block, u32 page) const {
  for (u32 q = 0; q < m_regions.size(); ++q)
    if (m_regions[q].TableBlock() == block) {
      if (m_opt.traces)
        dbgprintf("block_num = %d page_num = %d is m_logical_remap_blk[%d].log_blk_num\n",
                  static_cast<int>(block), static_cast<int>(page), static_cast<int>(q));
      return u64{page} * m_mgr.m_mainarea_sz_bytes < m_regions[q].table_size ? static_cast<int>(q)
                                                                             : -1;
    }
  return -1;
}

void Fmd5Remap::MappingTablePage(u32 dut, u32 q, u32 page, u8* buf) const {
  const RegionDescriptor& rg = m_regions.at(q);
  const u64 main = m_mgr.m_mainarea_sz_bytes;
  const u64 from = u64{page} * main, to = from + main;
  auto put = [&](u64 t, u32 v) {
    if (t >= from && t + 2 <= to) PutLe16(buf + (t - from), v);
  };
  const u64 groups_at = rg.table_size - kGroupFields;
  for (u32 i = 0; i < m_record_count[dut]; ++i) {
    const RemapRecord& r = m_records[dut][i];
    if (r.region != q) continue;
    if (m_opt.traces && u64{r.data_index} * 2 >= from && u64{r.data_index} * 2 < to)
      dbgprintf("skt = %d, page_num = %d, remap_data_idx = %d, page_data_p = 0x%X%X\n",
                static_cast<int>(dut), static_cast<int>(page), static_cast<int>(r.data_index),
                (r.slot >> 8) & 0xFF, r.slot & 0xFF);
    put(u64{r.data_index} * 2, r.slot);
    // Each group field goes to the page that holds it, also when the last 16 bytes of the
    // table cross into the next page.
    put(groups_at + 2 * r.group, r.slot + 1);
  }
}

}  // namespace mtk
