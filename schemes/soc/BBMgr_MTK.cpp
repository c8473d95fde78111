#include "schemes/soc/BBMgr_MTK.h"

#include "platform/debug.h"

namespace {
const char kFile[] = "BBMgr_MTK";

mtk::FileTransLayout::Options LayoutOptions() {
  mtk::FileTransLayout::Options o;
  o.file = kFile;
  o.fields = mtk::FileTransLayout::FIELDS_MFLAG;
  return o;
}
}  // namespace

BBMgr_MTK::BBMgr_MTK(const BB_SCHEME_PARAMS& params)
    : BBMgr_Qualcomm(params), m_layout(*this, LayoutOptions()) {
  dbgprintf("BBMgr_MTK: ctor\n");
}

BBMgr_MTK::~BBMgr_MTK() { dbgprintf("BBMgr_MTK: dtor\n"); }

u32 BBMgr_MTK::NumBlocksProgGet() { return m_dev_blocks - m_blk_bad_max; }

void BBMgr_MTK::Initialize() {
  BadBlockMgr::Initialize();
  m_layout.CheckPage();
  m_layout.ReadPartitions();
  m_layout.CheckFsArea();
  m_layout.Allocate();
  m_layout.SelectBlocks();
}

bool BBMgr_MTK::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  u8 failed = 0;
  if (m_layout.FsAreaCheck(failed)) return true;
  return m_layout.MapBlocks(failed);
}

void BBMgr_MTK::BlockNumTranslate(u32 logical, u32 phys[4]) { m_layout.Translate(logical, phys); }

void BBMgr_MTK::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                            ImagePageInfo& window) {
  BadBlockMgr::PageDataGet(block, page, mode, data, window);
  mtk::FileTransLayout& m = m_layout;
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
  if (block < m.m_FS_Start && block == m.m_part_start[1] && page == m_pages_per_blk - 1) {
    auto tag = [&](u32 j) { return m.m_part_m_flag[j] == 1 ? "ENFB" : nullptr; };
    m.BuildPages(
        image,
        [&](u32 d) {
          m.ListPage(d, tag, 2);
          return 0u;
        },
        data, mode);
    return;
  }
  m.TableOrRegionPage(
      block, page, [&](u32 k) { return m.m_part_code_flag[k] == 1 && m.m_part_m_flag[k] == 1; },
      image, data, mode);
}

BB_SCHEME_REGISTER(0x63, "MTK File Trans format", "BBMgr_MTK", &BadBlockMgr::New<BBMgr_MTK>);
