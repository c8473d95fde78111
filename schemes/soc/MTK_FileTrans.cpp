#include "schemes/soc/MTK_FileTrans.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bbm/ByteOrder.h"
#include "host/LM_Phapi.h"
#include "platform/debug.h"

namespace mtk {

namespace {
constexpr u32 kHeaderValueBase = 12;  // header value = bad blocks of the region + 12

using bbm::bytes::PutField;
using bbm::bytes::PutLe16;
using bbm::bytes::PutLe32;
}  // namespace

FileTransLayout::FileTransLayout(BadBlockMgr& mgr, const Options& options)
    : m_mgr(mgr),
      m_opt(options),
      m_spare(SpareArea::Options{options.generation, mgr.m_page_size, mgr.m_dev_word_size,
                                 mgr.m_spare_sz_bytes, false}) {}

void FileTransLayout::SetKeepHeaderValue(bool on) {
  m_spare = SpareArea(SpareArea::Options{m_opt.generation, m_mgr.m_page_size, m_mgr.m_dev_word_size,
                                         m_mgr.m_spare_sz_bytes, on});
}

FileTransLayout::~FileTransLayout() { m_block_map.Release(); }

// ---------------------------------------------------------------- set-up

void FileTransLayout::ReadPartitions() {
  static const char* const kMFlag[] = {"Start", "Size", "CodeFlag", "MFlag"};
  static const char* const kMaxBlocks[] = {"Start", "Size", "CodeFlag", "MRFlag", "Max blocks"};
  const bool max_blocks = m_opt.fields == FIELDS_MRFLAG_MAXBLKS;
  const char* const* what = max_blocks ? kMaxBlocks : kMFlag;
  const u32 count = max_blocks ? 5 : 4;
  u32* const fields[5] = {m_part_start.data(), m_part_size.data(), m_part_code_flag.data(),
                          m_part_m_flag.data(), m_part_max_blocks.data()};
  m_part_max_blocks.fill(0);
  bool fs_found = false;
  m_fs_present = false;
  m_Codepart_num = kPartitions;
  m_FS_Start = m_FS_Start_P = m_mgr.m_dev_blocks;
  m_region_num = 0;
  m_logical_blk_num = 0;
  for (u32 i = 0; i < kPartitions; ++i) {
    for (u32 f = 0; f < count; ++f) {
      char name[48];
      std::snprintf(name, sizeof name, "MTK Partition %u %s", i + 1, what[f]);
      m_mgr.SFValueGetPrivate(name, &fields[f][i], __LINE__, m_opt.file);
    }
    if (m_part_start[i] > m_mgr.m_dev_blocks && m_part_start[i] != kUnused)
      Refuse(__LINE__, "Partition Address exceeds device size.");
    if (fs_found || m_part_code_flag[i] != 0) continue;
    fs_found = true;
    m_Codepart_num = i;
    if (m_part_start[i] == kUnused) continue;
    m_FS_Start = m_FS_Start_P = m_part_start[i];
    m_fs_present = true;
    m_region_num = m_part_size[i] / kRegionBlocks;
    m_logical_blk_num = max_blocks ? m_part_max_blocks[i] : m_part_m_flag[i];
  }
  if (m_opt.traces)
    dbgprintf("m_region_num = %d, m_logical_blk_num = %d, m_Codepart_num = %d\n",
              static_cast<int>(m_region_num), static_cast<int>(m_logical_blk_num),
              static_cast<int>(m_Codepart_num));
}

void FileTransLayout::Refuse(u16 line, const char* text) const {
  BadBlockMgr::ErrorRaiseOn(m_mgr.m_prog_api_p, ALG_ERR_GENERAL, line, m_opt.file, text);
}

void FileTransLayout::CheckPage() {
  if (!m_spare.SpareFits()) Refuse(__LINE__, "Page size does not fit the MTK spare layout.");
}

void FileTransLayout::CheckFsArea() {
  if (!m_fs_present) return;
  // The regions and the logical blocks of data and headers must lie on the device.
  const u64 regions_end = u64{m_FS_Start_P} + u64{kRegionBlocks} * m_region_num;
  const u64 headers_end = u64{m_FS_Start} + m_logical_blk_num + m_region_num;
  if (regions_end > m_mgr.m_dev_blocks || headers_end > m_mgr.NumBlocksProgGet())
    Refuse(__LINE__, "File system area exceeds device size.");
}

void FileTransLayout::Allocate() {
  const u32 blocks = m_mgr.m_dev_blocks;
  for (u32 d = 0; d < 4; ++d) {
    if (m_block_map.At(d).Empty())
      m_block_map.At(d).AllocateOrRaise(m_mgr.m_prog_api_p, blocks, "Cannot allocate the block map",
                                        m_opt.file, __LINE__);
    std::fill(m_block_map[d], m_block_map[d] + blocks, kNoBlock);
    if (!m_page_buf[d]) m_page_buf[d] = std::make_unique<u8[]>(m_mgr.m_page_sz_bytes);
    std::memset(m_page_buf[d].get(), 0xFF, m_mgr.m_page_sz_bytes);
    if (m_fs_present)
      m_BadBlksInRegion[d] = std::make_unique<u32[]>(m_region_num > 0 ? m_region_num : 1);
  }
}

u32 FileTransLayout::CodeAreaEnd() const {
  // The last code partition that is in use; an absent one has no end.
  for (u32 k = m_Codepart_num; k-- > 0;)
    if (m_part_start[k] != kUnused)
      return static_cast<u32>(std::min<u64>(u64{m_part_start[k]} + m_part_size[k], m_FS_Start));
  return 0;
}

u32 FileTransLayout::CodeUsed() const {
  return m_fs_present ? CodeAreaEnd() : std::min(m_mgr.NumBlocksProgGet(), m_mgr.m_img_blocks);
}

Placement FileTransLayout::Placed(u32 first, u32 end) const {
  Placement pl;
  pl.start = m_part_start.data();
  pl.size = m_part_size.data();
  pl.max_blocks = m_part_max_blocks.data();
  pl.first = first;
  pl.end = end;
  pl.logical_end = m_FS_Start;
  pl.checked_end = CodeUsed();
  pl.limit = CodeLimit();
  return pl;
}

void FileTransLayout::SelectBlocks(const std::vector<Range>& gaps) {
  FlashProgAPI* api = m_mgr.m_prog_api_p;
  const u32 dev = m_mgr.m_dev_blocks;
  for (u32 k = 0; k < m_Codepart_num; ++k)
    if (m_part_start[k] < dev) api->BlockFlagSet(BLKFLAG_PROGRAM, m_part_start[k], true);
  for (const Range& g : gaps)
    for (u32 b = g.from; b < g.to && b < dev; ++b) api->BlockFlagSet(BLKFLAG_PROGRAM, b, false);
  if (!m_fs_present) {
    api->BlockFlagsCommit();
    return;
  }
  const u32 F = m_FS_Start, L = m_logical_blk_num, R = m_region_num;
  for (u32 r = 0; r < R; ++r) api->BlockFlagSet(BLKFLAG_PROGRAM, F + L + r, true);
  u32 nBlk = CodeAreaEnd();
  for (; nBlk < F; ++nBlk) api->BlockFlagSet(BLKFLAG_PROGRAM, nBlk, false);
  if (m_opt.traces)
    dbgprintf("nBlk = %d, m_FS_Start = %d\n", static_cast<int>(nBlk), static_cast<int>(F));
  for (nBlk = F + L + R; nBlk < dev; ++nBlk) api->BlockFlagSet(BLKFLAG_PROGRAM, nBlk, false);
  if (m_opt.traces)
    dbgprintf("nBlk = %d, m_dev_blocks = %d\n", static_cast<int>(nBlk), static_cast<int>(dev));
  api->BlockFlagsCommit();
}

// ---------------------------------------------------------------- after the scan

bool FileTransLayout::FsAreaCheck(u8& failed) {
  if (!m_fs_present) return false;
  bool stop = false;
  const s64 allowed = FsAllowance(m_region_num, m_logical_blk_num);
  for (u32 d = 0; d < 4; ++d) {
    const BadList list = BadList::Of(m_mgr, d);
    const u32 count =
        list.CountIn(m_FS_Start_P, u64{m_FS_Start_P} + u64{kRegionBlocks} * m_region_num);
    if (static_cast<s64>(count) <= allowed) continue;
    char text[128];
    std::snprintf(text, sizeof text,
                  "Found too many bad blocks in FS area: %d, on DUT%d, max allowed is %d \n",
                  static_cast<int>(count), static_cast<int>(m_mgr.SocketNumChange(d + 1)),
                  static_cast<int>(allowed));
    failed = static_cast<u8>(failed | 1u << d);
    if (bbm::FailSocket(m_mgr.m_prog_api_p, d, text)) stop = true;
  }
  return stop;
}

std::vector<u32> FileTransLayout::ReadImageWords(u64 at, u32 count, bool swap,
                                                 const char* text) const {
  std::vector<u32> values;
  if (count == 0) return values;
  const u64 bytes = u64{count} * 4;
  std::vector<u8> raw(static_cast<size_t>(bytes), 0);
  if (bytes > 0xFFFFFFFFu ||
      !bbm::ReadImage(m_mgr.m_prog_api_p, at, raw.data(), static_cast<u32>(bytes), swap))
    Refuse(__LINE__, text);
  values.resize(count);
  for (u32 i = 0; i < count; ++i) values[i] = bbm::bytes::GetLe32(&raw[4 * i]);
  return values;
}

std::vector<u32> FileTransLayout::ReadRegionTable() {
  const u32 F = m_FS_Start, L = m_logical_blk_num, R = m_region_num;
  if (!m_fs_present) return {};
  const u64 at = (u64{F} + L + R) * m_mgr.m_pages_per_blk * m_mgr.m_page_sz_bytes;
  return ReadImageWords(at, L, false, "Image Error: region table beyond the end of the image.");
}

FileTransLayout::CodeFault FileTransLayout::CodeMapPlain(const BadList& list, u32* map, u32 from,
                                                         u32 to, u32 checked_end, u64 limit,
                                                         u32 base, u32 gap) const {
  for (u32 l = from; l < to; ++l) {
    const u64 p = list.SkipFrom(0, u64{l} - base + gap);
    if (l < checked_end && p >= limit) return {CodeFault::kCodeArea, 0, l, p, limit};
    map[l] = p < m_mgr.m_dev_blocks ? static_cast<u32>(p) : kNoBlock;
  }
  return {};
}

void FormatCodeFault(const CodeFault& f, int socket, char* text, size_t size) {
  if (f.kind == CodeFault::kExtent)
    std::snprintf(text, size,
                  "Too many bad blocks in partition %d: it ends on block %d, past its reserved "
                  "end %d, on DUT%d \n",
                  static_cast<int>(f.partition + 1), static_cast<int>(f.block),
                  static_cast<int>(f.limit), socket);
  else
    std::snprintf(text, size,
                  "Too many bad blocks in code area: block %d needs block %d, on DUT%d \n",
                  static_cast<int>(f.logical), static_cast<int>(f.block), socket);
}

void FileTransLayout::FailCode(u32 dut, const CodeFault& f, bool& stop) {
  char text[160];
  const int socket = static_cast<int>(m_mgr.SocketNumChange(dut + 1));
  if (m_opt.code_fault_text)
    m_opt.code_fault_text(f, socket, text, sizeof text);
  else
    FormatCodeFault(f, socket, text, sizeof text);
  if (bbm::FailSocket(m_mgr.m_prog_api_p, dut, text)) stop = true;
}

// ---------------------------------------------------------------- placement

namespace {
// The partition in use nearest below `first`, or -1.
int InUseBefore(const Placement& pl, u32 first) {
  for (u32 k = first; k-- > 0;)
    if (pl.start[k] != kUnused) return static_cast<int>(k);
  return -1;
}
u64 EndOf(const Placement& pl, u32 k) { return u64{pl.start[k]} + pl.size[k]; }
}  // namespace

int PlacementOrderFault(const Placement& pl) {
  u64 end = 0;
  for (u32 k = 0; k < pl.end; ++k) {
    if (pl.start[k] == kUnused) continue;
    if (k >= pl.first && pl.start[k] < end) return static_cast<int>(k);
    end = std::max(end, EndOf(pl, k));
  }
  return -1;
}

std::vector<BlockRange> PlacementGaps(const Placement& pl) {
  std::vector<BlockRange> gaps;
  if (pl.first >= pl.end) return gaps;
  auto capped = [&](u64 b) { return static_cast<u32>(std::min<u64>(b, pl.logical_end)); };
  const int before = InUseBefore(pl, pl.first);
  u32 from = before < 0 ? 0 : capped(EndOf(pl, static_cast<u32>(before)));
  for (u32 k = pl.first; k < pl.end; ++k) {
    if (pl.start[k] == kUnused) continue;
    if (pl.start[k] > from) gaps.push_back({from, capped(pl.start[k])});
    from = std::max(from, capped(EndOf(pl, k)));
  }
  if (from < pl.logical_end) gaps.push_back({from, pl.logical_end});
  return gaps;
}

CodeFault PlacePartitions(const Placement& pl, const BadList& list, u32* map) {
  // The programmed blocks of partition k: [start, min(start + size, logical_end, checked_end)).
  auto programmed_end = [&](u32 k) {
    return std::min<u64>(EndOf(pl, k), std::min(pl.logical_end, pl.checked_end));
  };
  // A partition with Max blocks must end inside its reserved extent.
  auto extent = [&](u32 k) -> CodeFault {
    const u64 end = programmed_end(k);
    if (pl.max_blocks[k] == 0 || end <= pl.start[k]) return {};
    const u64 first = map[pl.start[k]];
    const u64 last = map[end - 1];
    const u64 reserved_end = first + pl.max_blocks[k] - 1;
    if (last <= reserved_end) return {};
    return {CodeFault::kExtent, k, static_cast<u32>(end - 1), last, reserved_end};
  };
  // The cursor after partition k: past its reserved extent, or right after its last block; a
  // partition without blocks starts its successor on its own first block.
  auto after = [&](u32 k) -> u64 {
    const u64 first = map[pl.start[k]];
    if (pl.max_blocks[k] != 0) return first + pl.max_blocks[k];
    if (pl.size[k] == 0) return first;
    return u64{map[pl.start[k] + pl.size[k] - 1]} + 1;
  };

  if (pl.first >= pl.end) return {};
  const u32 X = pl.start[pl.first];
  u64 c = X > 0 ? u64{map[X - 1]} + 1 : 0;
  const int before = InUseBefore(pl, pl.first);
  if (before >= 0 && pl.start[before] < X) {
    const CodeFault f = extent(static_cast<u32>(before));
    if (f.kind != CodeFault::kOk) return f;
    c = after(static_cast<u32>(before));
  }
  for (u32 k = pl.first; k < pl.end; ++k) {
    if (pl.start[k] == kUnused) continue;
    const u32 end = static_cast<u32>(std::min<u64>(EndOf(pl, k), pl.logical_end));
    for (u32 l = pl.start[k]; l < end; ++l) {
      while (c < pl.limit && list.Has(c)) ++c;
      if (c < pl.limit) {
        map[l] = static_cast<u32>(c++);
        continue;
      }
      // Blocks the job does not program may stay without a block.
      if (l < pl.checked_end) return {CodeFault::kCodeArea, k, l, c, pl.limit};
    }
    if (end <= pl.start[k]) continue;  // no block of its own: the next one starts here
    const CodeFault f = extent(k);
    if (f.kind != CodeFault::kOk) return f;
    c = after(k);
  }
  return {};
}

bool FileTransLayout::MapBlocks(u8 skip, const CodeMapper& mapper,
                                const std::vector<u32>* region_values) {
  const u32 F = m_FS_Start, L = m_logical_blk_num, R = m_region_num;
  const u32 dev = m_mgr.m_dev_blocks;
  const std::vector<u32> values = region_values != nullptr ? *region_values : ReadRegionTable();
  if (m_fs_present && values.size() < L)
    Refuse(__LINE__, "Image Error: region table shorter than the file-system data blocks.");
  // Code blocks that are programmed must stay below the file-system area and on the device.
  const u32 code_used = CodeUsed();
  bool stop = false;
  for (u32 d = 0; d < 4; ++d) {
    u32* map = m_block_map[d];
    std::fill(map, map + dev, kNoBlock);
    if (skip & (1u << d)) {
      if (m_fs_present) std::fill(m_BadBlksInRegion[d].get(), m_BadBlksInRegion[d].get() + R, 0u);
      continue;
    }
    const BadList list = BadList::Of(m_mgr, d);
    const CodeFault fault =
        mapper ? mapper(d, list, map) : CodeMapPlain(list, map, 0, F, code_used, CodeLimit());
    if (fault.kind != CodeFault::kOk) {
      FailCode(d, fault, stop);
      continue;
    }
    if (!m_fs_present) continue;

    const int socket = static_cast<int>(m_mgr.SocketNumChange(d + 1));
    char text[128];
    FsLayout fs;
    fs.logical_start = F;
    fs.phys_start = m_FS_Start_P;
    fs.regions = R;
    fs.data_blocks = L;
    fs.header_logical = F + L;
    FsTraces traces;
    if (m_opt.fs_traces != nullptr) {
      traces = *m_opt.fs_traces;
    } else if (m_opt.traces) {
      traces.region_bad = "m_BadBlksInRegion[%d][%d] = %d\n";
      traces.header = "Make Pattern blk %d ==> %d\n";
    }
    u32* bad = m_BadBlksInRegion[d].get();
    const FsResult r = MapFsRegions(fs, list, values.data(), bad, map, dev, d, traces);
    switch (r.kind) {
      case FsResult::kOk:
        break;
      case FsResult::kRegionTooBad:
        std::snprintf(text, sizeof text,
                      "Found too many bad blocks in FS region %d: %d, on DUT%d, max allowed is "
                      "%d \n",
                      static_cast<int>(r.region), static_cast<int>(bad[r.region]), socket,
                      static_cast<int>(kRegionAllowance));
        std::fill(map, map + dev, kNoBlock);
        if (bbm::FailSocket(m_mgr.m_prog_api_p, d, text)) stop = true;
        break;
      case FsResult::kBeyondRegions:
        std::snprintf(text, sizeof text,
                      "Image Error: region table entry %d (%u) is beyond the file-system regions "
                      "on DUT%d.",
                      static_cast<int>(r.index), values[r.index], socket);
        Refuse(__LINE__, text);
      case FsResult::kRegionBack:
        std::snprintf(text, sizeof text,
                      "Image Error: region table entry %d goes back to region %d on DUT%d.",
                      static_cast<int>(r.index), static_cast<int>(r.region), socket);
        Refuse(__LINE__, text);
      case FsResult::kRegionFull:
        std::snprintf(text, sizeof text,
                      "Image Error: region %d cannot take file-system block %d on DUT%d.",
                      static_cast<int>(r.region), static_cast<int>(r.index), socket);
        Refuse(__LINE__, text);
    }
  }
  return stop;
}

void FileTransLayout::Translate(u32 logical, u32 phys[4]) const {
  const u32 dev = m_mgr.m_dev_blocks;
  for (u32 d = 0; d < 4; ++d) {
    const u32 p = logical < dev && m_block_map[d] != nullptr ? m_block_map[d][logical] : kNoBlock;
    if (p != kNoBlock) {
      phys[d] = p;
      continue;
    }
    phys[d] = dev - 1;
    dbgprintf("unused %d blk in %d has called\n", static_cast<int>(logical), static_cast<int>(d));
  }
}

u32 FileTransLayout::MapAt(u32 dut, u64 block) const {
  return block < m_mgr.m_dev_blocks && m_block_map[dut] != nullptr ? m_block_map[dut][block]
                                                                   : kNoBlock;
}

// ---------------------------------------------------------------- pages

u8* FileTransLayout::StartPage(u32 dut, const u8* image) {
  u8* buf = m_page_buf[dut].get();
  std::memset(buf, 0xFF, m_mgr.m_page_sz_bytes);
  if (image != nullptr) std::memcpy(buf, image, m_mgr.m_page_sz_bytes);
  if (Swapped()) bbm::bytes::SwapPairs(buf, m_mgr.m_page_sz_bytes);
  return buf;
}

void FileTransLayout::ClosePage(u32 dut) {
  if (Swapped()) bbm::bytes::SwapPairs(m_page_buf[dut].get(), m_mgr.m_page_sz_bytes);
}

void FileTransLayout::FinishPage(u32 dut, bool header, u32 value) {
  u8* buf = m_page_buf[dut].get();
  u8* spare = buf + m_mgr.m_mainarea_sz_bytes;
  if (m_opt.ecc_version2)
    m_spare.SetSpareAreaValues_Ver2(buf, spare, header, value);
  else
    m_spare.SetSpareAreaValues(buf, spare, header, value);
  ClosePage(dut);
}

void FileTransLayout::BootPage(u32 dut) {
  u8* buf = m_page_buf[dut].get();
  for (u32 c = 0; c < 8; ++c)
    for (u32 j = 1; j <= 6; ++j)
      PutLe16(buf + 64 * c + 50 + 2 * (j - 1), j < m_part_size[0] ? MapAt(dut, j) : 0);
}

void FileTransLayout::ListPage(u32 dut, const std::function<const char*(u32 j)>& tag,
                               u32 count_bytes) {
  u8* buf = m_page_buf[dut].get();
  for (u32 j = 1; j <= 10; ++j) {
    // An absent partition has no block to list.
    PutLe32(buf + 8 * j, j < m_Codepart_num && m_part_start[j] < m_mgr.m_dev_blocks
                             ? MapAt(dut, m_part_start[j])
                             : 0);
    if (const char* t = tag(j)) std::memcpy(buf + 8 * j + 4, t, 4);
  }
  PutField(buf + 88, m_Codepart_num - 1, count_bytes, false);
}

int FileTransLayout::TablePartitionAt(u32 block, const std::function<bool(u32 k)>& table) const {
  for (u32 k = 0; k < m_Codepart_num; ++k)
    if (m_part_start[k] == block && table(k)) return static_cast<int>(k);
  return -1;
}

bool FileTransLayout::HasTablePage(u32 k, u32 page) const {
  return u64{page} * (m_mgr.m_page_size / 4) <= m_part_size[k];
}

void FileTransLayout::TablePage(u32 dut, u32 k, u32 page) {
  const u32 E = m_mgr.m_page_size / 4;
  const u64 f = u64{page} * E;
  if (f > m_part_size[k]) return;
  u8* buf = m_page_buf[dut].get();
  const u64 entries = std::min<u64>(E, m_part_size[k] - f);
  for (u64 e = 0; e < entries; ++e)
    PutLe32(buf + 4 * e, MapAt(dut, u64{m_part_start[k]} + 1 + f + e));
}

int FileTransLayout::RegionAt(u32 block) const {
  if (!m_fs_present) return -1;
  const u32 first = m_FS_Start + m_logical_blk_num;
  if (block < first || block - first >= m_region_num) return -1;
  return static_cast<int>(block - first);
}

u32 FileTransLayout::RegionHeaderPage(u32 dut, u32 r) {
  const u32 v = m_BadBlksInRegion[dut][r] + kHeaderValueBase;
  if (m_opt.traces)
    dbgprintf("m_BadBlksInRegion[%d][%d] = %d (%d)\n", static_cast<int>(dut), static_cast<int>(r),
              static_cast<int>(m_BadBlksInRegion[dut][r]), static_cast<int>(v));
  PutLe32(m_page_buf[dut].get() + 64, v);
  PutLe32(m_page_buf[dut].get() + 320, v);
  return v;
}

void FileTransLayout::BuildPages(const u8* image, const std::function<u32(u32 dut)>& build,
                                 u8* data[4], BadBlockMgr::DATA_MODE_E& mode, PageSpare spare) {
  for (u32 d = 0; d < 4; ++d) {
    StartPage(d, image);
    const u32 value = build(d);
    if (spare == PageSpare::kNone)
      ClosePage(d);
    else
      FinishPage(d, spare == PageSpare::kHeader, value);
    data[d] = Page(d);
  }
  mode = BadBlockMgr::DATA_MODE_PER_DUT;
}

bool FileTransLayout::TableOrRegionPage(u32 block, u32 page,
                                        const std::function<bool(u32 k)>& table, const u8* image,
                                        u8* data[4], BadBlockMgr::DATA_MODE_E& mode) {
  if (block < m_FS_Start) {
    const int k = TablePartitionAt(block, table);
    if (k < 0 || !HasTablePage(static_cast<u32>(k), page)) return false;
    BuildPages(
        image,
        [&](u32 d) {
          TablePage(d, static_cast<u32>(k), page);
          return 0u;
        },
        data, mode);
    return true;
  }
  const int r = page == 0 ? RegionAt(block) : -1;
  if (r < 0) return false;
  BuildPages(
      image, [&](u32 d) { return RegionHeaderPage(d, static_cast<u32>(r)); }, data, mode,
      PageSpare::kHeader);
  return true;
}

}  // namespace mtk
