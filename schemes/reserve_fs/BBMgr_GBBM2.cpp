#include "schemes/reserve_fs/BBMgr_GBBM2.h"

#include "platform/debug.h"

namespace {
const char kFile[] = "BBMgr_GBBM2";
}  // namespace

BBMgr_GBBM2::BBMgr_GBBM2(const BB_SCHEME_PARAMS& params)
    : BadBlockMgr(params),
      m_bus_width(params.data_width),
      m_gbbm(*this, GBBM::Options{kFile, GBBM::KIND_LOCKED_MAP, GBBM::X16_ALL_FF}) {}

BBMgr_GBBM2::~BBMgr_GBBM2() {
  dbgprintf("BBMgr_GBBM2: dtor\n");
  // The page buffers go back to the host with the members.
}

// ---------------------------------------------------------------- set-up

void BBMgr_GBBM2::Initialize() {
  m_gbbm.InitializeV2(*this);
  m_gbbm.CheckLayoutV2(*this);
  m_gbbm.SelectSpecialBlocks(NumBlocksReadGet(), NumBlocksProgGet());
}

// ---------------------------------------------------------------- translation and sizes

void BBMgr_GBBM2::BlockNumTranslate(u32 logical, u32 phys[4]) {
  m_gbbm.BlockNumTranslateV2(*this, logical, phys);
}

u32 BBMgr_GBBM2::NumWordsProgPerPageGet(u32 block, u32) {
  return m_spare_area_enable != 0 || block >= m_logical_blocks ? m_page_size + m_spare_size
                                                                : m_page_size;
}

u32 BBMgr_GBBM2::NumWordsReadPerPageGet(u32, u32) {
  return m_spare_area_enable == 1 ? m_page_size + m_spare_size : m_page_size;
}

// ---------------------------------------------------------------- the special blocks

bool BBMgr_GBBM2::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  return PCBBufferGenerate();
}

bool BBMgr_GBBM2::CalculateReplacementBlks() { return m_gbbm.CalculateReplacementBlksV2(*this); }

bool BBMgr_GBBM2::PCBBufferGenerate() { return m_gbbm.PCBBufferGenerateV2(*this); }

// ---------------------------------------------------------------- page data

void BBMgr_GBBM2::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                              ImagePageInfo& window) {
  if (m_gbbm.ImagePageGet(block, page, m_logical_blocks, NumBlocksProgGet(), mode, data, window)) return;
  const u32 k = block - m_logical_blocks;
  // Large pages of 1024 words only.
  if (m_gbbm.LargeSpecialPages(false)) LargePageGet(block, k, page, mode, data, window);
  else m_gbbm.SmallPageGetV2(*this, block, k, page, mode, data, window);
}

void BBMgr_GBBM2::LargePageGet(u32 block, u32 k, u32 page, DATA_MODE_E& mode, u8* data[4],
                               ImagePageInfo& window) {
  u8* image = nullptr;
  if (k == 2 && page == 0) {
    // The image's own page 0 of this block, its first two sections replaced.
    u8* common[4] = {};
    BadBlockMgr::PageDataGet(block, 0, mode, common, window);
    image = common[0];
  }
  mode = DATA_MODE_PER_DUT;
  for (u32 d = 0; d < kMaxSockets; ++d) {
    data[d] = m_pBlankPage.Get();
    if (k == 1 || page > 1) continue;
    u8* w = m_pWorkPage[d];
    if (page == 1) m_gbbm.ComposeMapPage(w, k == 0 ? m_pUBMPPage[d] : m_pLBMPPage[d]);
    else m_gbbm.ComposePCBPage(w, k == 0 ? nullptr : image, k == 0 ? m_pUPCBPage[d] : m_pLPCBPage[d]);
    data[d] = w;
  }
}

BB_SCHEME_REGISTER(0x21, "Samsung GBBM2", "BBMgr_GBBM2", &BadBlockMgr::New<BBMgr_GBBM2>);
