#include "schemes/soc/BBMgr_MTK.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bbm/ByteOrder.h"
#include "platform/debug.h"

namespace {
const char kFile[] = "BBMgr_MTK";
constexpr u32 kHeaderValueBase = 12;  // header value = bad blocks of the region + 12

using bbm::bytes::PutLe16;
using bbm::bytes::PutLe32;
}  // namespace

BBMgr_MTK::BBMgr_MTK(const BB_SCHEME_PARAMS& params)
    : BBMgr_Qualcomm(params),
      m_spare(mtk::SpareArea::Options{mtk::Generation::A, m_page_size, m_dev_word_size,
                                      m_spare_sz_bytes, false}) {
  dbgprintf("BBMgr_MTK: ctor\n");
}

BBMgr_MTK::~BBMgr_MTK() {
  for (u32 d = 0; d < 4; ++d) {
    m_block_map[d].Release();
    delete[] m_page_buf[d];
    m_page_buf[d] = nullptr;
    delete[] m_BadBlksInRegion[d];
    m_BadBlksInRegion[d] = nullptr;
  }
  dbgprintf("BBMgr_MTK: dtor\n");
}

u32 BBMgr_MTK::NumBlocksProgGet() { return m_dev_blocks - m_blk_bad_max; }

// ---------------------------------------------------------------- set-up

void BBMgr_MTK::Initialize() {
  BadBlockMgr::Initialize();
  if (!m_spare.SpareFits())
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "Page size does not fit the MTK spare layout.");

  static const char* const kWhat[4] = {"Start", "Size", "CodeFlag", "MFlag"};
  u32* const fields[4] = {m_part_start, m_part_size, m_part_code_flag, m_part_m_flag};
  bool fs_found = false;
  m_fs_present = false;
  m_Codepart_num = kPartitions;
  m_FS_Start = m_dev_blocks;
  m_region_num = 0;
  m_logical_blk_num = 0;
  for (u32 i = 0; i < kPartitions; ++i) {
    for (u32 f = 0; f < 4; ++f) {
      char name[48];
      std::snprintf(name, sizeof name, "MTK Partition %u %s", i + 1, kWhat[f]);
      SFValueGetPrivate(name, &fields[f][i], __LINE__, kFile);
    }
    if (m_part_start[i] > m_dev_blocks && m_part_start[i] != kUnused)
      ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "Partition Address exceeds device size.");
    if (fs_found || m_part_code_flag[i] != 0) continue;
    fs_found = true;
    m_Codepart_num = i;
    if (m_part_start[i] == kUnused) continue;
    m_FS_Start = m_part_start[i];
    m_fs_present = true;
    m_region_num = m_part_size[i] / mtk::kRegionBlocks;
    m_logical_blk_num = m_part_m_flag[i];
  }
  dbgprintf("m_region_num = %d, m_logical_blk_num = %d, m_Codepart_num = %d\n",
            static_cast<int>(m_region_num), static_cast<int>(m_logical_blk_num),
            static_cast<int>(m_Codepart_num));
  if (m_fs_present) {
    // The regions and the logical blocks of data and headers must lie on the device.
    const u64 regions_end = u64{m_FS_Start} + u64{mtk::kRegionBlocks} * m_region_num;
    const u64 headers_end = u64{m_FS_Start} + m_logical_blk_num + m_region_num;
    if (regions_end > m_dev_blocks || headers_end > NumBlocksProgGet())
      ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "File system area exceeds device size.");
  }

  FlashProgAPI* api = m_prog_api_p;
  for (u32 d = 0; d < 4; ++d) {
    if (m_block_map[d].Empty())
      m_block_map[d].AllocateOrRaise(api, m_dev_blocks, "Cannot allocate the block map", kFile,
                                     __LINE__);
    std::fill(m_block_map[d].Get(), m_block_map[d].Get() + m_dev_blocks, mtk::kNoBlock);
    if (m_page_buf[d] == nullptr) m_page_buf[d] = new u8[m_page_sz_bytes];
    std::memset(m_page_buf[d], 0xFF, m_page_sz_bytes);
    if (m_fs_present) {
      delete[] m_BadBlksInRegion[d];
      m_BadBlksInRegion[d] = new u32[m_region_num > 0 ? m_region_num : 1]();
    }
  }

  for (u32 k = 0; k < m_Codepart_num; ++k)
    if (m_part_start[k] < m_dev_blocks) api->BlockFlagSet(BLKFLAG_PROGRAM, m_part_start[k], true);
  if (!m_fs_present) {
    api->BlockFlagsCommit();
    return;
  }
  const u32 F = m_FS_Start, L = m_logical_blk_num, R = m_region_num;
  for (u32 r = 0; r < R; ++r) api->BlockFlagSet(BLKFLAG_PROGRAM, F + L + r, true);
  u32 nBlk = CodeAreaEnd();
  for (; nBlk < F; ++nBlk) api->BlockFlagSet(BLKFLAG_PROGRAM, nBlk, false);
  dbgprintf("nBlk = %d, m_FS_Start = %d\n", static_cast<int>(nBlk), static_cast<int>(F));
  for (nBlk = F + L + R; nBlk < m_dev_blocks; ++nBlk)
    api->BlockFlagSet(BLKFLAG_PROGRAM, nBlk, false);
  dbgprintf("nBlk = %d, m_dev_blocks = %d\n", static_cast<int>(nBlk),
            static_cast<int>(m_dev_blocks));
  api->BlockFlagsCommit();
}

u32 BBMgr_MTK::CodeAreaEnd() const {
  // The last code partition that is in use; an absent one has no end.
  for (u32 k = m_Codepart_num; k-- > 0;)
    if (m_part_start[k] != kUnused)
      return static_cast<u32>(std::min<u64>(u64{m_part_start[k]} + m_part_size[k], m_FS_Start));
  return 0;
}

// ---------------------------------------------------------------- after the scan

bool BBMgr_MTK::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  bool stop = false;
  u8 failed = 0;
  if (m_fs_present) {
    const s64 allowed = mtk::FsAllowance(m_region_num, m_logical_blk_num);
    for (u32 d = 0; d < 4; ++d) {
      const mtk::BadList list = mtk::BadList::Of(*this, d);
      const u32 count =
          list.CountIn(m_FS_Start, u64{m_FS_Start} + u64{mtk::kRegionBlocks} * m_region_num);
      if (static_cast<s64>(count) <= allowed) continue;
      char text[128];
      std::snprintf(text, sizeof text,
                    "Found too many bad blocks in FS area: %d, on DUT%d, max allowed is %d \n",
                    static_cast<int>(count), static_cast<int>(SocketNumChange(d + 1)),
                    static_cast<int>(allowed));
      failed = static_cast<u8>(failed | 1u << d);
      if (bbm::FailSocket(m_prog_api_p, d, text)) stop = true;
    }
  }
  if (stop) return true;
  return MapBlocks(failed);
}

bool BBMgr_MTK::MapBlocks(u8 skip_duts) {
  const u32 F = m_FS_Start, L = m_logical_blk_num, R = m_region_num;
  std::vector<u32> values;
  if (m_fs_present && L > 0) {
    const u64 at = (u64{F} + L + R) * m_pages_per_blk * m_page_sz_bytes;
    const u64 bytes = u64{L} * 4;
    std::vector<u8> raw(static_cast<size_t>(bytes), 0);
    u8* p = raw.data();
    if (at + bytes > 0xFFFFFFFFu ||
        m_prog_api_p->ImageBufGet(static_cast<u32>(at), &p, static_cast<u32>(bytes)) != bytes)
      ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile,
                 "Image Error: region table beyond the end of the image.");
    values.resize(L);
    for (u32 i = 0; i < L; ++i)
      values[i] = u32{raw[4 * i]} | u32{raw[4 * i + 1]} << 8 | u32{raw[4 * i + 2]} << 16 |
                  u32{raw[4 * i + 3]} << 24;
  }

  // Code blocks that are programmed must stay below the file-system area and on the device.
  const u32 code_used = m_fs_present ? CodeAreaEnd()
                                     : std::min(NumBlocksProgGet(), m_img_blocks);
  const u64 code_limit = m_fs_present ? F : m_dev_blocks;
  bool stop = false;
  for (u32 d = 0; d < 4; ++d) {
    u32* map = m_block_map[d].Get();
    std::fill(map, map + m_dev_blocks, mtk::kNoBlock);
    if (skip_duts & (1u << d)) {
      if (m_fs_present) std::fill(m_BadBlksInRegion[d], m_BadBlksInRegion[d] + R, 0u);
      continue;
    }
    const mtk::BadList list = mtk::BadList::Of(*this, d);
    const int socket = static_cast<int>(SocketNumChange(d + 1));
    char text[128];
    bool ok = true;
    for (u32 l = 0; l < F && ok; ++l) {
      const u64 p = list.SkipFrom(0, l);
      if (l < code_used && p >= code_limit) {
        std::snprintf(text, sizeof text,
                      "Too many bad blocks in code area: block %d needs block %d, on DUT%d \n",
                      static_cast<int>(l), static_cast<int>(p), socket);
        if (bbm::FailSocket(m_prog_api_p, d, text)) stop = true;
        ok = false;
        break;
      }
      map[l] = p < m_dev_blocks ? static_cast<u32>(p) : mtk::kNoBlock;
    }
    if (!ok || !m_fs_present) continue;

    mtk::FsLayout fs;
    fs.logical_start = F;
    fs.phys_start = F;
    fs.regions = R;
    fs.data_blocks = L;
    fs.header_logical = F + L;
    mtk::FsTraces traces;
    traces.region_bad = "m_BadBlksInRegion[%d][%d] = %d\n";
    traces.header = "Make Pattern blk %d ==> %d\n";
    const mtk::FsResult r = mtk::MapFsRegions(fs, list, values.data(), m_BadBlksInRegion[d], map,
                                              m_dev_blocks, d, traces);
    switch (r.kind) {
      case mtk::FsResult::kOk:
        break;
      case mtk::FsResult::kRegionTooBad:
        std::snprintf(text, sizeof text,
                      "Found too many bad blocks in FS region %d: %d, on DUT%d, max allowed is "
                      "%d \n",
                      static_cast<int>(r.region), static_cast<int>(m_BadBlksInRegion[d][r.region]),
                      socket, static_cast<int>(mtk::kRegionAllowance));
        std::fill(map, map + m_dev_blocks, mtk::kNoBlock);
        if (bbm::FailSocket(m_prog_api_p, d, text)) stop = true;
        break;
      case mtk::FsResult::kBeyondRegions:
        std::snprintf(text, sizeof text,
                      "Image Error: region table entry %d (%u) is beyond the file-system regions "
                      "on DUT%d.",
                      static_cast<int>(r.index), values[r.index], socket);
        ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, text);
      case mtk::FsResult::kRegionBack:
        std::snprintf(text, sizeof text,
                      "Image Error: region table entry %d goes back to region %d on DUT%d.",
                      static_cast<int>(r.index), static_cast<int>(r.region), socket);
        ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, text);
      case mtk::FsResult::kRegionFull:
        std::snprintf(text, sizeof text,
                      "Image Error: region %d cannot take file-system block %d on DUT%d.",
                      static_cast<int>(r.region), static_cast<int>(r.index), socket);
        ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, text);
    }
  }
  return stop;
}

void BBMgr_MTK::BlockNumTranslate(u32 logical, u32 phys[4]) {
  for (u32 d = 0; d < 4; ++d) {
    const u32 p = logical < m_dev_blocks && !m_block_map[d].Empty() ? m_block_map[d][logical]
                                                                     : mtk::kNoBlock;
    if (p != mtk::kNoBlock) {
      phys[d] = p;
      continue;
    }
    phys[d] = m_dev_blocks - 1;
    dbgprintf("unused %d blk in %d has called\n", static_cast<int>(logical),
              static_cast<int>(d));
  }
}

// ---------------------------------------------------------------- page data

u32 BBMgr_MTK::MapAt(u32 dut, u32 block) const {
  return block < m_dev_blocks ? m_block_map[dut][block] : mtk::kNoBlock;
}

u8* BBMgr_MTK::StartPage(u32 dut, const u8* image) {
  u8* buf = m_page_buf[dut];
  std::memset(buf, 0xFF, m_page_sz_bytes);
  if (image != nullptr) std::memcpy(buf, image, m_page_sz_bytes);
  return buf;
}

void BBMgr_MTK::FinishPage(u32 dut, bool header, u32 value) {
  u8* buf = m_page_buf[dut];
  m_spare.SetSpareAreaValues(buf, buf + m_mainarea_sz_bytes, header, value);
}

void BBMgr_MTK::BootPage(u32 dut) {
  u8* buf = m_page_buf[dut];
  for (u32 c = 0; c < 8; ++c)
    for (u32 j = 1; j <= 6; ++j)
      PutLe16(buf + 64 * c + 50 + 2 * (j - 1), j < m_part_size[0] ? MapAt(dut, j) : 0);
}

void BBMgr_MTK::ListPage(u32 dut) {
  u8* buf = m_page_buf[dut];
  for (u32 j = 1; j <= 10; ++j) {
    // An absent partition has no block to list.
    PutLe32(buf + 8 * j, j < m_Codepart_num && m_part_start[j] < m_dev_blocks
                             ? MapAt(dut, m_part_start[j])
                             : 0);
    if (m_part_m_flag[j] == 1) std::memcpy(buf + 8 * j + 4, "ENFB", 4);
  }
  PutLe16(buf + 88, m_Codepart_num - 1);
}

bool BBMgr_MTK::TablePage(u32 dut, u32 k, u32 page) {
  const u32 E = m_page_size / 4;
  const u64 f = u64{page} * E;
  if (f > m_part_size[k]) return false;
  u8* buf = m_page_buf[dut];
  const u64 entries = std::min<u64>(E, m_part_size[k] - f);
  for (u64 e = 0; e < entries; ++e)
    PutLe32(buf + 4 * e, MapAt(dut, static_cast<u32>(std::min<u64>(
                                        u64{m_part_start[k]} + 1 + f + e, mtk::kNoBlock))));
  return true;
}

void BBMgr_MTK::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                            ImagePageInfo& window) {
  BadBlockMgr::PageDataGet(block, page, mode, data, window);
  const u8* image = data[0];
  auto per_dut = [&](auto&& build, bool header, auto&& value) {
    for (u32 d = 0; d < 4; ++d) {
      StartPage(d, image);
      build(d);
      FinishPage(d, header, value(d));
      data[d] = m_page_buf[d];
    }
    mode = DATA_MODE_PER_DUT;
  };
  auto none = [](u32) { return 0u; };

  if (block == 0 && page == 0) {
    per_dut([&](u32 d) { BootPage(d); }, false, none);
    return;
  }
  if (block < m_FS_Start) {
    if (block == m_part_start[1] && page == m_pages_per_blk - 1) {
      per_dut([&](u32 d) { ListPage(d); }, false, none);
      return;
    }
    for (u32 k = 0; k < m_Codepart_num; ++k) {
      if (m_part_start[k] != block || m_part_code_flag[k] != 1 || m_part_m_flag[k] != 1) continue;
      if (u64{page} * (m_page_size / 4) > m_part_size[k]) return;
      per_dut([&](u32 d) { TablePage(d, k, page); }, false, none);
      return;
    }
    return;
  }
  if (!m_fs_present || page != 0) return;
  const u32 first = m_FS_Start + m_logical_blk_num;
  if (block < first || block - first >= m_region_num) return;
  const u32 r = block - first;
  per_dut(
      [&](u32 d) {
        const u32 v = m_BadBlksInRegion[d][r] + kHeaderValueBase;
        dbgprintf("m_BadBlksInRegion[%d][%d] = %d (%d)\n", static_cast<int>(d),
                  static_cast<int>(r), static_cast<int>(m_BadBlksInRegion[d][r]),
                  static_cast<int>(v));
        PutLe32(m_page_buf[d] + 64, v);
        PutLe32(m_page_buf[d] + 320, v);
      },
      true, [&](u32 d) { return m_BadBlksInRegion[d][r] + kHeaderValueBase; });
}

BB_SCHEME_REGISTER(0x63, "MTK File Trans format", "BBMgr_MTK", &BadBlockMgr::New<BBMgr_MTK>);
