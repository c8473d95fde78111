#include "schemes/reserve_fs/BBMgr_GBBM2.h"

#include <cstdio>
#include <cstring>

#include "platform/debug.h"

namespace {
const char kFile[] = "BBMgr_GBBM2";
const char kUnlockedStart[] = "Unlocked area: Start block";
}  // namespace

const char* const BBMgr_GBBM2::m_OS_startblk_str = "OS: Start block";
const char* const BBMgr_GBBM2::m_OS_numblks_str = "OS: Number of blocks";

BBMgr_GBBM2::BBMgr_GBBM2(const BB_SCHEME_PARAMS& params)
    : BadBlockMgr(params),
      m_bus_width(params.data_width),
      m_usRBAStartNo(0),
      m_usRBABlkAmount(0),
      m_usUBAStartNo(0),
      m_logical_blocks(0),
      m_UnlockedAreaStartBlk(0),
      m_page_bytes(0),
      m_gbbm(*this, GBBM::Options{kFile, GBBM::KIND_LOCKED_MAP, GBBM::X16_ALL_FF}) {
  // No special block until the first scan has chosen them.
  for (u32 d = 0; d < kMaxSockets; ++d)
    m_first_LPCB_blk[d] = m_first_UPCB_blk[d] = m_second_UPCB_blk[d] = GBBM::NO_BLOCK;
}

BBMgr_GBBM2::~BBMgr_GBBM2() {
  dbgprintf("BBMgr_GBBM2: dtor\n");
  // The page buffers go back to the host with the members.
}

// ---------------------------------------------------------------- set-up

void BBMgr_GBBM2::Initialize() {
  SFValueGetPrivate(kUnlockedStart, &m_UnlockedAreaStartBlk, __LINE__, kFile);
  u32 rba_blocks = 0;
  SFValueGetPrivate(m_spec_func_RBA_size, &rba_blocks, __LINE__, kFile);
  // The three special blocks come out of the RBA.
  if (rba_blocks < kSpecialBlocks)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "RBA area holds fewer than 3 blocks.");
  m_blk_bad_max = rba_blocks - kSpecialBlocks;
  BadBlockMgr::Initialize();

  m_page_bytes = m_dev_word_size * (m_page_size + m_spare_size);
  for (bbm::HostArrays<u8>* set : {&m_pUPCBPage, &m_pLPCBPage, &m_pUBMPPage, &m_pLBMPPage,
                                   &m_pWorkPage})
    for (u32 d = 0; d < kMaxSockets; ++d) m_gbbm.PageReady(set->At(d));
  m_gbbm.PageReady(m_pBlankPage);

  char text[96];
  SFValueGetPrivate(m_spec_func_RBA_start, &m_usRBAStartNo, __LINE__, kFile);
  SFValueGetPrivate(m_spec_func_RBA_size, &m_usRBABlkAmount, __LINE__, kFile);
  std::snprintf(text, sizeof text, "m_usRBAStartNo=%d, m_usRBABlkAmount=%d",
                static_cast<int>(m_usRBAStartNo), static_cast<int>(m_usRBABlkAmount));
  m_prog_api_p->EvtLogPost(text);
  SFValueGetPrivate(m_spec_func_UBA_start, &m_usUBAStartNo, __LINE__, kFile);
  std::snprintf(text, sizeof text, "m_usUBAStartNo=%d", static_cast<int>(m_usUBAStartNo));
  m_prog_api_p->EvtLogPost(text);
  // Required, although their values have no effect.
  u32 os = 0;
  SFValueGetPrivate(m_OS_startblk_str, &os, __LINE__, kFile);
  SFValueGetPrivate(m_OS_numblks_str, &os, __LINE__, kFile);
  std::snprintf(text, sizeof text, "m_UnlockedAreaStartBlk=%d",
                static_cast<int>(m_UnlockedAreaStartBlk));
  m_prog_api_p->EvtLogPost(text);

  m_gbbm.SetLayout({m_usRBAStartNo, m_usRBABlkAmount, m_usUBAStartNo, m_UnlockedAreaStartBlk});
  m_gbbm.CheckLayout();
  m_logical_blocks = m_gbbm.DataBlocks();

  m_gbbm.SelectSpecialBlocks(NumBlocksReadGet(), NumBlocksProgGet());
}

// ---------------------------------------------------------------- translation and sizes

void BBMgr_GBBM2::BlockNumTranslate(u32 logical, u32 phys[4]) {
  if (logical >= NumBlocksProgGet()) ErrorRaise(ALG_ERR_RANGE, __LINE__, kFile, nullptr);
  if (logical >= m_logical_blocks) {
    const u32 k = logical - m_logical_blocks;
    GBBM::TranslatePCB(k, m_first_UPCB_blk, m_second_UPCB_blk, m_first_LPCB_blk, phys);
    return;
  }
  m_gbbm.TranslateData(logical, phys);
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

bool BBMgr_GBBM2::CalculateReplacementBlks() {
  return m_gbbm.AssignPCBBlocks(m_first_LPCB_blk, m_first_UPCB_blk, m_second_UPCB_blk);
}

bool BBMgr_GBBM2::PCBBufferGenerate() {
  if (CalculateReplacementBlks()) return true;
  bool stop = false;
  for (u32 d = 0; d < kMaxSockets; ++d) {
    // Nothing of the previous devices stays behind, built or not.
    for (u8* page : {m_pUPCBPage[d], m_pLPCBPage[d], m_pUBMPPage[d], m_pLBMPPage[d]})
      m_gbbm.PageFill(page);
    m_gbbm.WritePCBPages(d,
                         {m_pUPCBPage[d], m_pLPCBPage[d], m_pUBMPPage[d], m_pLBMPPage[d],
                          m_second_UPCB_blk[d], m_first_LPCB_blk[d], 0x01, 0x01,
                          m_UnlockedAreaStartBlk, m_usRBAStartNo},
                         stop);
  }
  return stop;
}

// ---------------------------------------------------------------- page data

void BBMgr_GBBM2::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                              ImagePageInfo& window) {
  if (m_gbbm.ImagePageGet(block, page, m_logical_blocks, NumBlocksProgGet(), mode, data, window)) return;
  const u32 k = block - m_logical_blocks;
  switch (m_page_size) {
    case 512:
      SmallPageGet(block, k, page, mode, data, window);
      return;
    case 1024:
      // Four sections with a spare slot each; a page without them is not supported.
      if (!m_gbbm.Composable()) ErrorRaise(ALG_ERR_DATA, __LINE__, kFile, "Under development.");
      LargePageGet(block, k, page, mode, data, window);
      return;
    case 2048:
    case 256:
      ErrorRaise(ALG_ERR_DATA, __LINE__, kFile, "Under development.");
    default:
      dbgprintf("m_page_size = %d\n", static_cast<int>(m_page_size));
      ErrorRaise(ALG_ERR_DATA, __LINE__, kFile, "Not defined spare area.");
  }
}

void BBMgr_GBBM2::SmallPageGet(u32 block, u32 k, u32 page, DATA_MODE_E& mode, u8* data[4],
                               ImagePageInfo& window) {
  if (k == 2 && (page == 2 || page == 3)) {
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    return;
  }
  mode = DATA_MODE_PER_DUT;
  for (u32 d = 0; d < kMaxSockets; ++d) {
    u8* p = m_pBlankPage.Get();
    if (k == 0) p = page < 2 ? m_pUPCBPage[d] : page < 4 ? m_pBlankPage.Get() : m_pUBMPPage[d];
    if (k == 2) p = page < 2 ? m_pLPCBPage[d] : m_pLBMPPage[d];
    data[d] = p;
  }
}

void BBMgr_GBBM2::ComposeMap(u32 d, const u8* map) {
  u8* w = m_pWorkPage[d];
  const u8* slot = m_gbbm.Slot0(map);
  m_gbbm.PageFill(w);
  m_gbbm.PutSection(w, 0, map, slot);
  m_gbbm.PutSection(w, 1, map, slot);
  for (u32 s = 2; s < 4; ++s) {
    m_gbbm.PutSection(w, s, nullptr, slot);
    std::memcpy(w + s * GBBM::SECTION_BYTES, map, 4);
  }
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
    if (page == 1) {
      ComposeMap(d, k == 0 ? m_pUBMPPage[d] : m_pLBMPPage[d]);
    } else if (k == 0) {
      const u8* pcb = m_pUPCBPage[d];
      m_gbbm.PageFill(w);
      m_gbbm.PutSection(w, 0, pcb, m_gbbm.Slot0(pcb));
      m_gbbm.PutSection(w, 1, pcb, m_gbbm.Slot0(pcb));
      m_gbbm.PutSection(w, 2, nullptr, nullptr);
      m_gbbm.PutSection(w, 3, nullptr, nullptr);
    } else {
      const u8* pcb = m_pLPCBPage[d];
      std::memcpy(w, image, m_page_sz_bytes);
      m_gbbm.PutSection(w, 0, pcb, m_gbbm.Slot0(pcb));
      m_gbbm.PutSection(w, 1, pcb, m_gbbm.Slot0(pcb));
    }
    data[d] = w;
  }
}

BB_SCHEME_REGISTER(0x21, "Samsung GBBM2", "BBMgr_GBBM2", &BadBlockMgr::New<BBMgr_GBBM2>);
