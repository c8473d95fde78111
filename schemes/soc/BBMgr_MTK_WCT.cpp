#include "schemes/soc/BBMgr_MTK_WCT.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "bbm/ByteOrder.h"
#include "bbm/HostServices.h"
#include "platform/debug.h"

namespace {
constexpr u32 kUnused = mtk::kUnused;
constexpr u32 kNoBlock = mtk::kNoBlock;
constexpr u32 kFormat1Gap = 5;  // format 1: blocks left free after partition 3's start

namespace wct = mtk::wct;

const mtk::FsTraces kFsTraces = {
    "m_BadBlksInRegion[%d][%d] = %d\n",
    "logical_blk_Offset[%d] = %d\n",
    "region_start[%d] = %d\n",
    nullptr,
    "No DATA Make Pattern blk for region%d : %d ==> %d\n",
    "Make Pattern blk for region%d : %d ==> %d\n",
    "LAST Make Pattern blk for region%d : %d ==> %d\n",
};

void CodeFaultText(const mtk::CodeFault& f, u32 fs_start_p, bool fs, int socket, char* text,
                   size_t size) {
  if (f.kind == mtk::CodeFault::kCodeArea && fs)
    std::snprintf(text, size, "FS Image start after %d, on DUT%d, currently %d \n",
                  static_cast<int>(fs_start_p), socket, static_cast<int>(f.block));
  else
    mtk::FormatCodeFault(f, socket, text, size);
}

u32 Value(FlashProgAPI* api, const char* name) {
  u32 v = 0;
  api->SFValueGet(name, &v);
  return v;
}
}  // namespace

BBMgr_MTK_WCT::BBMgr_MTK_WCT(const BB_SCHEME_PARAMS& params) : BBMgr_MTK_WCT(params, Revision{}) {}

BBMgr_MTK_WCT::BBMgr_MTK_WCT(const BB_SCHEME_PARAMS& params, const Revision& revision)
    : BBMgr_Qualcomm(params),
      m_layout(*this,
               [this, &revision] {
                 mtk::FileTransLayout::Options o;
                 o.file = revision.file;
                 o.traces = false;
                 o.fs_traces = revision.traces ? &kFsTraces : nullptr;
                 o.generation = mtk::Generation::B;
                 o.swap_pairs = true;
                 o.code_fault_text = [this](const mtk::CodeFault& f, int socket, char* text,
                                            size_t size) {
                   CodeFaultText(f, m_layout.m_FS_Start_P, m_layout.m_fs_present, socket, text,
                                 size);
                 };
                 return o;
               }()),
      m_fmd5(*this,
             [this, &revision] {
               mtk::Fmd5Remap::Options o;
               o.file = revision.file;
               o.traces = revision.traces;
               o.after_partition = [this](u32 dut, u32 k, u32* map, u32* remap) {
                 AfterCodePartition(dut, k, map, remap);
               };
               o.clear_records_on_map = !revision.records_cleared_by_new_devices;
               o.commit_each_run = revision.commit_each_run;
               return o;
             }()),
      m_rev(revision) {}

BBMgr_MTK_WCT::~BBMgr_MTK_WCT() = default;

u32 BBMgr_MTK_WCT::NumBlocksProgGet() { return m_dev_blocks - m_blk_bad_max; }

void BBMgr_MTK_WCT::Trace(const char* format, ...) const {
  if (!m_rev.traces) return;
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  dbgprintf("%s", text);
}

// ---------------------------------------------------------------- set-up

void BBMgr_MTK_WCT::Initialize() {
  BadBlockMgr::Initialize();
  Trace("BBMgr_MTK_WCT: Initialize\n");
  mtk::FileTransLayout& m = m_layout;
  m.CheckPage();
  FlashProgAPI* api = m_prog_api_p;
  m_fmd_version = Value(api, "FMD Version");
  m_ecc_version = Value(api, "ECC Version");
  m_Feature = Value(api, "Feature set");
  m_map_table_offset = Value(api, "Map Table Offset");
  Trace("m_Feature = 0x%4X\n", m_Feature);
  Trace("FMD Version = 0x%4X\n", m_fmd_version);
  m.SetEccVersion2(m_ecc_version == 2);
  m.SetKeepHeaderValue(Fmd5());
  const u32 f = Format();

  bool fs = false;
  m.m_FS_Start = m_dev_blocks;
  m.m_FS_Start_P = 0;
  m.m_region_num = 0;
  m.m_logical_blk_num = 0;
  m_ex_header0 = m_ex_header1 = m_ex_addr = 0;
  if (f == 1) {
    const u32 block = Value(api, "Ex-Header Block");
    m_ex_header0 = block & 0xFFFF;
    m_ex_header1 = block >> 16;
    m_ex_addr = Value(api, "Ex-Header Addr");
    Trace("m_ex_header0 = 0x%4X\n", m_ex_header0);
    Trace("m_ex_header1 = 0x%4X\n", m_ex_header1);
    Trace("m_ex_addr = 0x%4X\n", m_ex_addr);
    if (!wct::ExHeaderFits(m_ex_addr, m_mainarea_sz_bytes, m_pages_per_blk))
      m.Refuse(__LINE__, "Ex-Header Addr places the extended header outside its block.");
  } else {
    const u32 start = Value(api, "FielSystem Start Block");
    if (start != kUnused) {
      // FMD 5 tables exist in format 1 only.
      if (Fmd5()) m.Refuse(__LINE__, "FMD Version 0x500 needs Feature set format 1.");
      fs = true;
      m.m_FS_Start = start;
      ReadFmd4Table();
      m.m_FS_Start_P = Value(api, "FielSystem Start Physical Block");
      m.m_region_num = Value(api, "FileSystem Physical number of Blocks") / mtk::kRegionBlocks;
    }
  }
  ReadPartitions(fs);
  m.m_fs_present = fs;

  if (fs && !Fmd5() && f != 1) {
    m.CheckFsArea();
    // The region values follow the file-system data block count at the map table offset.
    m_region_values = ReadMapTable(u64{m_map_table_offset} + 4, m.m_logical_blk_num);
    // The region header pages are built from the page before the map table.
    if (m_map_table_offset < m_page_sz_bytes)
      m.Refuse(__LINE__, "Image Error: Map Table Offset leaves no page before the map table.");
    m_pattern_data.assign(m_page_sz_bytes, 0xFF);
    u8* p = m_pattern_data.data();
    api->ImageBufGet(m_map_table_offset - m_page_sz_bytes, &p, m_page_sz_bytes);
    Trace("Make m_pattern_data : %4X\n", m_map_table_offset - m_page_sz_bytes);
  }
  m.Allocate();
  if (Fmd5()) m_fmd5.Allocate();
  SelectBlocks();

  if (f == 1) {
    for (auto& h : m_ex_header) h.fill(0);
    m_ex_shared.fill(0xFF);
    CheckFormat1Images();
  }
  Trace("end of BBMgr_MTK_WCT: Initialize\n");
}

void BBMgr_MTK_WCT::CheckFormat1Images() {
  for (u32 k = 0; k + 1 < m_parts.n; ++k)
    if (m_parts.attribute[k] & wct::kAttrUImage)
      m_layout.Refuse(__LINE__, "U-Image is not the last code image");
}

void BBMgr_MTK_WCT::AfterCodePartition(u32, u32, u32*, u32*) {}

std::vector<u32> BBMgr_MTK_WCT::ReadMapTable(u64 at, u32 count) const {
  return m_layout.ReadImageWords(at, count, m_dev_word_size == 2,
                                 "Image Error: map table beyond the end of the image.");
}

// L: the 32-bit count at the map table offset.
void BBMgr_MTK_WCT::ReadFmd4Table() {
  m_layout.m_logical_blk_num = ReadMapTable(m_map_table_offset, 1)[0];
}

void BBMgr_MTK_WCT::ReadPartitions(bool& fs) {
  mtk::FileTransLayout& m = m_layout;
  FlashProgAPI* api = m_prog_api_p;
  const u32 f = Format();
  m_max_partitions = Value(api, "Max Partitions");
  if (m_max_partitions == 0) m.Refuse(__LINE__, "Image Error: Number of Partitions set to 0.");
  // The partition table holds 16 entries.
  if (m_max_partitions > wct::kPartitions)
    m.Refuse(__LINE__, "Image Error: Number of Partitions exceeds 16.");
  m_parts = {};
  m_parts.start.fill(kUnused);
  // Format 1 without a file-system partition: every partition is a code partition.
  u32 n = m_max_partitions;
  bool found = false;
  for (u32 k = 0; k < m_max_partitions; ++k) {
    static const char* const kWhat[] = {"Start", "Size", "Attribute", "Max Blks"};
    u32* const fields[] = {&m_parts.start[k], &m_parts.size[k], &m_parts.attribute[k],
                           &m_parts.max_blocks[k]};
    for (u32 i = 0; i < 4; ++i) {
      char name[48];
      std::snprintf(name, sizeof name, "MTK Partition %u %s", k, kWhat[i]);
      *fields[i] = Value(api, name);
    }
    if (m_parts.start[k] > m_dev_blocks && m_parts.start[k] != kUnused)
      m.Refuse(__LINE__, "Partition Address exceeds device size.");
    if (f == 1 && !found && (m_parts.attribute[k] & wct::kAttrFileSystem) != 0) {
      found = true;
      n = k;
    }
    Trace("m_dwPartitionMaxblocks[%d] = %4X, MFlash = %X\n", static_cast<int>(k),
          m_parts.max_blocks[k], m_parts.attribute[k] & wct::kAttrTable);
  }
  m_parts.n = n;
  m_num_fs_partitions = m_max_partitions - n;
  Trace("max_partitions = %d, m_num_code_partitions = %d, m_num_fs_partitions = %d\n",
        static_cast<int>(m_max_partitions), static_cast<int>(n),
        static_cast<int>(m_num_fs_partitions));
  if (f == 1 && found && m_parts.start[n] != kUnused) {
    fs = true;
    m.m_FS_Start = m_parts.start[n];
  }
  for (u32 k = 0; k < wct::kPartitions; ++k) {
    m.m_part_start[k] = m_parts.start[k];
    m.m_part_size[k] = m_parts.size[k];
    m.m_part_code_flag[k] = k < n ? 1 : 0;
    m.m_part_m_flag[k] = m_parts.attribute[k];
    m.m_part_max_blocks[k] = m_parts.max_blocks[k];
  }
  m.m_Codepart_num = n;
  const u32 first = PlacedFrom();
  if (first < n) {
    const int k = mtk::PlacementOrderFault(m.Placed(first, n));
    if (k >= 0) {
      char text[96];
      std::snprintf(text, sizeof text, "Partition %d overlaps or precedes the partition before it.",
                    k);
      m.Refuse(__LINE__, text);
    }
  }
}

void BBMgr_MTK_WCT::SelectBlocks() {
  FlashProgAPI* api = m_prog_api_p;
  mtk::FileTransLayout& m = m_layout;
  const u32 dev = m_dev_blocks;
  const u32 F = m.m_FS_Start;
  for (u32 b = 0; b < m_parts.start[0] && b < dev; ++b) {
    api->BlockFlagSet(BLKFLAG_PROGRAM, b, false);
    Trace("header_blk = %d does not programmed\n", static_cast<int>(b));
  }
  const bool each_run = m_rev.commit_each_run;
  if (each_run) api->BlockFlagsCommit();
  if (m.m_fs_present) {
    if (Fmd5()) {
      Trace("Make MakeFSData\n");
      std::vector<mtk::Fmd5Remap::Disk> disks;
      for (u32 k = m_parts.n; k < m_max_partitions; ++k)
        if (m_parts.start[k] != kUnused) disks.push_back({m_parts.start[k], m_parts.size[k]});
      m_fmd5.ReadRegions(disks);
    } else {
      const u32 L = m.m_logical_blk_num, R = m.m_region_num;
      for (u32 r = 0; r < R; ++r) {
        api->BlockFlagSet(BLKFLAG_PROGRAM, F + L + r, true);
        Trace("pattern block %d programmed\n", static_cast<int>(F + L + r));
      }
      if (each_run) api->BlockFlagsCommit();
      for (u64 b = u64{F} + L + R; b < dev; ++b)
        api->BlockFlagSet(BLKFLAG_PROGRAM, static_cast<u32>(b), false);
      if (each_run) api->BlockFlagsCommit();
    }
    Trace("Make m_dwReMapIndex\n");
  }
  for (u32 k = 0; k < m_parts.n; ++k) {
    if (m_parts.start[k] == kUnused || m_parts.start[k] >= dev) continue;
    api->BlockFlagSet(BLKFLAG_PROGRAM, m_parts.start[k], true);
    Trace("m_dwPartitionStartBlock %d programmed\n", static_cast<int>(m_parts.start[k]));
    // Up to the next partition in use, or to the file system after the last one.
    u64 next = F;
    for (u32 j = k + 1; j < m_parts.n; ++j)
      if (m_parts.start[j] != kUnused) {
        next = m_parts.start[j];
        break;
      }
    const u64 end = u64{m_parts.start[k]} + m_parts.size[k];
    for (u64 b = end; b < next && b < dev; ++b)
      api->BlockFlagSet(BLKFLAG_PROGRAM, static_cast<u32>(b), false);
    Trace("part_end = %d ~ next_st = %d does not programmed\n", static_cast<int>(end),
          static_cast<int>(next));
    api->BlockFlagsCommit();
  }
  if (!each_run) api->BlockFlagsCommit();
}

// ---------------------------------------------------------------- after the scan

bool BBMgr_MTK_WCT::BadBlocksReadNotify() {
  Trace("BBMgr_MTK_WCT: BadBlocksReadNotify\n");
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  mtk::FileTransLayout& m = m_layout;
  u8 failed = 0;
  if (m.m_fs_present && Format() != 1 && m.FsAreaCheck(failed)) return true;
  bool stop;
  if (Fmd5()) {
    u32* maps[4] = {m.Map(0), m.Map(1), m.Map(2), m.Map(3)};
    stop = m_fmd5.MapBlocks(failed, m_parts, m_map_table_offset, m.m_FS_Start_P, maps);
  } else {
    stop = MapFmd4(failed);
  }
  if (!stop && Format() == 1 && !m_rev.ex_header_in_place) BuildExHeaders();
  return stop;
}

// The first partition placed on its own extent (n when none is).
u32 BBMgr_MTK_WCT::PlacedFrom() const {
  const u32 f = Format(), n = m_parts.n;
  if (f != 2 && f != 1) return n;
  for (u32 k = f == 2 ? 2 : 4; k < n; ++k)
    if (m_parts.start[k] != kUnused && m_parts.max_blocks[k] != 0) return k;
  return n;
}

// The code area of one socket: plain runs from partition 0, then the placed partitions.
mtk::CodeFault BBMgr_MTK_WCT::MapCode(const mtk::BadList& list, u32* map, u64 limit) const {
  const mtk::FileTransLayout& m = m_layout;
  const u32 s0 = m_parts.start[0];
  if (s0 == kUnused) return {};
  const u32 first = PlacedFrom();
  const u32 F = std::min(m.m_FS_Start, m_dev_blocks);
  const u32 X = first < m_parts.n ? m_parts.start[first] : F;
  const u32 checked = std::min(m.CodeUsed(), X);
  mtk::CodeFault f;
  if (Format() == 1 && m_parts.n > 3 && m_parts.start[3] != kUnused) {
    const u32 split = std::max(s0, std::min(m_parts.start[3], X));
    f = m.CodeMapPlain(list, map, s0, split, checked, limit, s0, 0);
    if (f.kind == mtk::CodeFault::kOk)
      f = m.CodeMapPlain(list, map, split, X, checked, limit, s0, kFormat1Gap);
  } else {
    f = m.CodeMapPlain(list, map, s0, X, checked, limit, s0, 0);
  }
  if (f.kind != mtk::CodeFault::kOk || first >= m_parts.n) return f;
  mtk::Placement pl = m.Placed(first, m_parts.n);
  pl.limit = limit;
  return mtk::PlacePartitions(pl, list, map);
}

bool BBMgr_MTK_WCT::MapFmd4(u8 failed) {
  Trace("BBMgr_MTK_WCT: FMD4MapBlocks\n");
  mtk::FileTransLayout& m = m_layout;
  if (m.m_fs_present && Format() == 1) {
    // FMD 4 regions have no physical start in format 1: every socket is failed after its code
    // area is mapped.
    bool stop = false;
    for (u32 d = 0; d < 4; ++d) {
      u32* map = m.Map(d);
      std::fill(map, map + m_dev_blocks, kNoBlock);
      if (failed & (1u << d)) continue;
      const mtk::BadList list = mtk::BadList::Of(*this, d);
      const mtk::CodeFault f = MapCode(list, map, m_dev_blocks);
      if (f.kind != mtk::CodeFault::kOk) {
        m.FailCode(d, f, stop);
        continue;
      }
      u32 last = 0;
      for (u32 l = 0; l < m.m_FS_Start && l < m_dev_blocks; ++l)
        if (map[l] != kNoBlock) last = map[l];
      const int socket = static_cast<int>(SocketNumChange(d + 1));
      const bool fail =
          m.m_FS_Start_P < last
              ? bbm::FailSocketF(m_prog_api_p, d, 0, 1,
                                 "FS Image start after %d, on DUT%d, currently %d \n",
                                 static_cast<int>(m.m_FS_Start_P), socket, static_cast<int>(last))
              : bbm::FailSocket(m_prog_api_p, d, "Format 3 does not use FMD4x \n");
      // A socket without a file-system map must not be programmed.
      std::fill(map, map + m_dev_blocks, kNoBlock);
      if (fail) stop = true;
    }
    return stop;
  }
  if (m.m_fs_present)
    Trace("m_FS_Start_L  = %d, m_logical_blk_num = %d, m_FS_Start_P  = %d\n",
          static_cast<int>(m.m_FS_Start), static_cast<int>(m.m_logical_blk_num),
          static_cast<int>(m.m_FS_Start_P));
  return m.MapBlocks(
      failed,
      [this](u32, const mtk::BadList& list, u32* map) {
        return MapCode(list, map, m_layout.CodeLimit());
      },
      &m_region_values);
}

// Each socket's extended header: the image's record from the first header block, patched with
// the socket's blocks.
void BBMgr_MTK_WCT::BuildExHeaders() {
  const u32 main = m_mainarea_sz_bytes;
  const wct::ExHeaderSpan span = wct::ExHeaderPages(m_ex_addr, main, m_pages_per_blk);
  u8 record[wct::kExHeaderBytes] = {};
  std::vector<u8> page(m_page_sz_bytes);
  const u32 last = (m_ex_addr + wct::kExHeaderBytes - 1) / main;
  for (u32 p = span.first_page; p <= last; ++p) {
    const u64 at = (u64{m_ex_header0} * m_pages_per_blk + p) * m_page_sz_bytes;
    if (!bbm::ReadImage(m_prog_api_p, at, page.data(), m_page_sz_bytes, m_dev_word_size == 2))
      m_layout.Refuse(__LINE__, "Image Error: extended header beyond the end of the image.");
    wct::GetExHeader(page.data(), p, m_ex_addr, main, record);
  }
  for (u32 d = 0; d < 4; ++d) {
    std::memcpy(m_ex_header[d].data(), record, sizeof record);
    wct::PatchExHeader(m_ex_header[d].data(), m_parts, Values(d), m_ex_header0);
    m_ex_checksum[d] = wct::ExHeaderChecksum(m_ex_header[d].data());
  }
}

// The record where it lies on this page of the header block's own image: the part on the page
// is patched with the socket's block values; nothing else of the page changes.
bool BBMgr_MTK_WCT::ExHeaderPage(u32 dut, u32 page, u8* buf) {
  const u32 main = m_mainarea_sz_bytes;
  const u32 first = m_ex_addr / main, last = (m_ex_addr + wct::kExHeaderBytes - 1) / main;
  if (page < first || page > last) return false;
  wct::GetExHeader(buf, page, m_ex_addr, main, m_ex_shared.data());
  wct::PatchExHeader(m_ex_shared.data(), m_parts, Values(dut), m_ex_header0);
  wct::PutExHeader(buf, page, m_ex_addr, main, m_ex_shared.data());
  return true;
}

void BBMgr_MTK_WCT::BlockNumTranslate(u32 logical, u32 phys[4]) {
  for (u32 d = 0; d < 4; ++d) {
    const u32 p = m_layout.MapAt(d, logical);
    phys[d] = p != kNoBlock ? p : m_dev_blocks - 1;
    if (p == kNoBlock && d == 0) Trace("unused %d blk has called\n", static_cast<int>(logical));
  }
}

// ---------------------------------------------------------------- page data

mtk::wct::BlockValues BBMgr_MTK_WCT::MapValues(u32 dut) const {
  return {m_layout.Map(dut), m_dev_blocks};
}

mtk::wct::BlockValues BBMgr_MTK_WCT::Values(u32 dut) const {
  return Fmd5() ? wct::BlockValues{m_fmd5.RemapIndex(dut), m_dev_blocks} : MapValues(dut);
}

void BBMgr_MTK_WCT::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                                ImagePageInfo& window) {
  BadBlockMgr::PageDataGet(block, page, mode, data, window);
  mode = DATA_MODE_COMMON;
  mtk::FileTransLayout& m = m_layout;
  const u8* image = data[0];
  const u32 f = Format();
  // build(d, buf) fills socket d's page; false leaves the image page to every socket.
  enum Finish { kSpare, kHeaderSpare, kNoSpare };
  auto per_dut = [&](auto&& build, Finish finish = kSpare, const u8* src = nullptr) {
    u8* pages[4];
    for (u32 d = 0; d < 4; ++d) {
      u8* buf = m.StartPage(d, src != nullptr ? src : image);
      u32 value = 0;
      if (!build(d, buf, value)) return false;
      if (finish == kNoSpare)
        m.ClosePage(d);
      else
        m.FinishPage(d, finish == kHeaderSpare, value);
      pages[d] = buf;
    }
    for (u32 d = 0; d < 4; ++d) data[d] = pages[d];
    mode = DATA_MODE_PER_DUT;
    return true;
  };
  const u32 table_bits = f == 1 ? m_rev.format1_table_bits : wct::kAttrTable;
  auto table_pages = [&](u32 from) {
    for (u32 k = from; k < m_parts.n; ++k) {
      if (m_parts.start[k] != block || (m_parts.attribute[k] & table_bits) == 0) continue;
      per_dut([&](u32 d, u8* buf, u32&) {
        return wct::MakeTablePage(buf, m_mainarea_sz_bytes, f, m_parts, k, page, Values(d));
      });
      return;
    }
  };
  auto fota_pages = [&] {
    per_dut(
        [&](u32 d, u8* buf, u32&) {
          if (page == 0) {
            wct::MakeListHeaderPage(buf);
            return true;
          }
          return page == 1 ? wct::MakeSpacePage(buf, f, m_parts, Values(d))
                           : wct::MakeListPage(buf, f, m_parts, Values(d));
        },
        page == 0 ? kNoSpare : kSpare);
  };

  if (block == m_parts.start[0] && page == 0) {
    Trace("blk == 0 &&  page_num == 0\n");
    // Each socket's extended header, built afresh for its boot page.
    if (f == 1 && m_rev.ex_header_in_place) BuildExHeaders();
    per_dut([&](u32 d, u8* buf, u32&) {
      wct::MakeBootPage(buf, f, m_parts, MapValues(d), f == 1 ? m_ex_checksum[d] : 0);
      return true;
    });
    return;
  }
  if (block < m.m_FS_Start) {
    switch (f) {
      case 3:
        if (block == m_parts.start[1] && page == m_pages_per_blk - 1) {
          per_dut(
              [&](u32 d, u8* buf, u32&) { return wct::MakeListPage(buf, f, m_parts, Values(d)); });
          return;
        }
        table_pages(2);
        return;
      case 2:
        if (block == m_parts.start[1] && page <= 2) {
          fota_pages();
          return;
        }
        table_pages(3);
        return;
      case 1: {
        if (m_rev.ex_header_in_place) {
          if ((block == m_ex_header0 || block == m_ex_header1) &&
              per_dut([&](u32 d, u8* buf, u32&) { return ExHeaderPage(d, page, buf); }))
            return;
        } else if (const wct::ExHeaderSpan span =
                       wct::ExHeaderPages(m_ex_addr, m_mainarea_sz_bytes, m_pages_per_blk);
                   (block == m_ex_header0 || block == m_ex_header1) && page >= span.first_page &&
                   page <= span.last_page) {
          per_dut([&](u32 d, u8* buf, u32&) {
            wct::PutExHeader(buf, page, m_ex_addr, m_mainarea_sz_bytes, m_ex_header[d].data());
            return true;
          });
          return;
        }
        if (block == m_parts.start[2] && page <= 2) {
          fota_pages();
          return;
        }
        table_pages(4);
        return;
      }
      default:
        return;
    }
  }
  if (f != 1) {
    const int r = page == 0 ? m.RegionAt(block) : -1;
    if (r < 0) return;
    per_dut(
        [&](u32 d, u8*, u32& value) {
          value = m.RegionHeaderPage(d, static_cast<u32>(r));
          return true;
        },
        kHeaderSpare, m_pattern_data.data());
    return;
  }
  if (!Fmd5()) return;
  const int q = m_fmd5.MappingTableRegion(block, page);
  if (q < 0) return;
  per_dut(
      [&](u32 d, u8* buf, u32&) {
        m_fmd5.MappingTablePage(d, static_cast<u32>(q), page, buf);
        return true;
      },
      kHeaderSpare);
}

BB_SCHEME_REGISTER(0xB2, "MTK WCT/SE2/CS5 Style", "BBMgr_MTK_WCT",
                   &BadBlockMgr::New<BBMgr_MTK_WCT>);
