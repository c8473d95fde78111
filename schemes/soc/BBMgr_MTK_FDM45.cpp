#include "schemes/soc/BBMgr_MTK_FDM45.h"

#include <cstdio>
#include <cstring>

#include "bbm/ByteOrder.h"
#include "platform/debug.h"

namespace {
const char kFile[] = "BBMgr_MTK_FDM45";
constexpr u32 kFotaPartition = 1;  // index of the partition whose start block has the FOTA pages
constexpr u32 kFirstPlaced = 2;    // first index that can be placed on its own extent
constexpr u32 kMrTable = 1, kMrResb = 2;
constexpr u32 kTableFormat = 2;  // the FOTA partition table is the WCT space page of format 2

using bbm::bytes::PutLe32;
using mtk::FileTransLayout;
using mtk::kUnused;

mtk::FileTransLayout::Options LayoutOptions() {
  mtk::FileTransLayout::Options o;
  o.file = kFile;
  o.fields = mtk::FileTransLayout::FIELDS_MRFLAG_MAXBLKS;
  o.traces = false;
  return o;
}

const char* TagOf(u32 mr_flag) {
  return mr_flag == kMrTable ? "ENFB" : mr_flag == kMrResb ? "RESB" : nullptr;
}
}  // namespace

BBMgr_MTK_FDM45::BBMgr_MTK_FDM45(const BB_SCHEME_PARAMS& params)
    : BBMgr_Qualcomm(params), m_layout(*this, LayoutOptions()) {
  dbgprintf("BBMgr_MTK_FDM45: ctor\n");
}

BBMgr_MTK_FDM45::~BBMgr_MTK_FDM45() { dbgprintf("BBMgr_MTK_FDM45: dtor\n"); }

u32 BBMgr_MTK_FDM45::NumBlocksProgGet() { return m_dev_blocks - m_blk_bad_max; }

// ---------------------------------------------------------------- set-up

void BBMgr_MTK_FDM45::Initialize() {
  BadBlockMgr::Initialize();
  FileTransLayout& m = m_layout;
  m.CheckPage();
  m.ReadPartitions();
  SFValueGetPrivate("Version", &m_version, __LINE__, kFile);
  SFValueGetPrivate("Feature set", &m_feature_set, __LINE__, kFile);
  m.SetEccVersion2(m_version == 2);

  m_parts = {};
  m_parts.n = m.m_Codepart_num;
  for (u32 k = 0; k < mtk::kPartitions; ++k) {
    m_parts.start[k] = m.m_part_start[k];
    m_parts.size[k] = m.m_part_size[k];
    m_parts.max_blocks[k] = m.m_part_max_blocks[k];
    m_parts.attribute[k] = m.m_part_m_flag[k] == kMrTable  ? mtk::wct::kAttrTable
                           : m.m_part_m_flag[k] == kMrResb ? mtk::wct::kAttrResb
                                                           : 0;
  }
  m_place_first = m_place_end = 0;
  if (Fota()) CheckFotaLayout();
  m.CheckFsArea();
  m.Allocate();
  m.SelectBlocks(mtk::PlacementGaps(Placed()));
}

void BBMgr_MTK_FDM45::CheckFotaLayout() {
  const FileTransLayout& m = m_layout;
  char text[128];
  // A partition reserves at least the blocks it holds.
  for (u32 k = kFotaPartition; k < m.m_Codepart_num; ++k) {
    if (m.m_part_start[k] == kUnused || m.m_part_max_blocks[k] == 0 ||
        m.m_part_size[k] <= m.m_part_max_blocks[k])
      continue;
    std::snprintf(text, sizeof text, "Partition %u Size exceeds its Max blocks.", k + 1);
    m.Refuse(__LINE__, text);
  }
  // e: the first partition from index 2 whose CodeFlag is not 1; partitions from the file
  // system on take no part.
  u32 e = kFirstPlaced;
  while (e < mtk::kPartitions && m.m_part_code_flag[e] == 1) ++e;
  e = std::min(e, m.m_Codepart_num);
  u32 s = kFirstPlaced;
  while (s < e && (m.m_part_start[s] == kUnused || m.m_part_max_blocks[s] == 0)) ++s;
  if (s >= e) return;  // nothing placed: the whole code area is skip-mapped
  // The placed partitions leave nothing between them and the file system to map.
  for (u32 k = e; k < m.m_Codepart_num; ++k)
    if (m.m_part_start[k] != kUnused) {
      std::snprintf(text, sizeof text,
                    "Partition %u lies between the FOTA partitions and the file system.", k + 1);
      m.Refuse(__LINE__, text);
    }
  m_place_first = s;
  m_place_end = e;
  // Each placed partition starts after the one before it (the cursor follows block order).
  const int k = mtk::PlacementOrderFault(Placed());
  if (k >= 0) {
    std::snprintf(text, sizeof text, "Partition %d overlaps or precedes the partition before it.",
                  k + 1);
    m.Refuse(__LINE__, text);
  }
}

mtk::Placement BBMgr_MTK_FDM45::Placed() const {
  return m_layout.Placed(m_place_first, m_place_end);
}

// ---------------------------------------------------------------- after the scan

bool BBMgr_MTK_FDM45::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  u8 failed = 0;
  if (m_layout.FsAreaCheck(failed)) return true;
  if (m_place_first >= m_place_end) return m_layout.MapBlocks(failed);
  return m_layout.MapBlocks(
      failed, [this](u32, const mtk::BadList& list, u32* map) { return MapFotaCode(list, map); });
}

// The blocks below the first placed partition skip-mapped from block 0, then the placement.
mtk::CodeFault BBMgr_MTK_FDM45::MapFotaCode(const mtk::BadList& list, u32* map) const {
  const mtk::Placement pl = Placed();
  const u32 X = pl.start[pl.first];
  const mtk::CodeFault f =
      m_layout.CodeMapPlain(list, map, 0, X, std::min(pl.checked_end, X), pl.limit);
  if (f.kind != mtk::CodeFault::kOk) return f;
  return mtk::PlacePartitions(pl, list, map);
}

void BBMgr_MTK_FDM45::BlockNumTranslate(u32 logical, u32 phys[4]) {
  m_layout.Translate(logical, phys);
}

// ---------------------------------------------------------------- page data

mtk::wct::BlockValues BBMgr_MTK_FDM45::Values(u32 dut) const {
  return {m_layout.Map(dut), m_dev_blocks};
}

void BBMgr_MTK_FDM45::FotaListPage(u32 dut) {
  const FileTransLayout& m = m_layout;
  u8* buf = m.Page(dut);
  for (u32 j = 2; j <= 11; ++j) {
    u8* entry = buf + 8 + 8 * (j - 2);
    PutLe32(entry, j < m.m_Codepart_num && m.m_part_start[j] != kUnused
                       ? m.MapAt(dut, m.m_part_start[j])
                       : 0);
    if (const char* t = TagOf(m.m_part_m_flag[j])) std::memcpy(entry + 4, t, 4);
  }
  PutLe32(buf + 88, m.m_Codepart_num - 2);
}

void BBMgr_MTK_FDM45::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                                  ImagePageInfo& window) {
  BadBlockMgr::PageDataGet(block, page, mode, data, window);
  FileTransLayout& m = m_layout;
  const u8* image = data[0];
  if (block == 0 && page == 0) {
    m.BuildPages(
        image,
        [&](u32 d) {
          m.BootPage(d);
          return 0u;
        },
        data, mode);
    return;
  }
  if (block < m.m_FS_Start && block == m.m_part_start[kFotaPartition]) {
    if (Fota() && page <= 2) {
      // The super block header keeps the image's spare area.
      m.BuildPages(
          image,
          [&](u32 d) {
            u8* buf = m.Page(d);
            if (page == 0)
              mtk::wct::MakeListHeaderPage(buf);
            else if (page == 1)
              mtk::wct::MakeSpacePage(buf, kTableFormat, m_parts, Values(d));
            else
              FotaListPage(d);
            return 0u;
          },
          data, mode,
          page == 0 ? FileTransLayout::PageSpare::kNone : FileTransLayout::PageSpare::kData);
      return;
    }
    if (!Fota() && page == m_pages_per_blk - 1) {
      const auto tag = [&](u32 j) { return TagOf(m.m_part_m_flag[j]); };
      m.BuildPages(
          image,
          [&](u32 d) {
            m.ListPage(d, tag, 4);
            return 0u;
          },
          data, mode);
      return;
    }
  }
  m.TableOrRegionPage(
      block, page,
      [&](u32 k) { return m.m_part_code_flag[k] == 1 && m.m_part_m_flag[k] == kMrTable; }, image,
      data, mode);
}

BB_SCHEME_REGISTER(0x9D, "MTK NAND FDM 4.5", "BBMgr_MTK_FDM45", &BadBlockMgr::New<BBMgr_MTK_FDM45>);
