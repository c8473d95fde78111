#include "schemes/reserve_fs/BBMgr_GBBM2_PIA_RFS121.h"

#include <algorithm>
#include <cstring>

#include "bbm/EccGen.h"
#include "ecc/hamming.h"
#include "platform/debug.h"

namespace {

const char kFile[] = "BBMgr_GBBM2_PIA_RFS121";
constexpr u32 kTracedBlock = 511;

void LargeCode(const u8* section, u8* out, u32) { BBMgr_GBBM2_PIA_RFS121::GetECC(section, out); }

}  // namespace

BBMgr_GBBM2_PIA_RFS121::BBMgr_GBBM2_PIA_RFS121(const BB_SCHEME_PARAMS& params)
    : BBMgr_GBBM2_PIA_RFS121(
          params, Variant{kFile, "BBMgr_GBBM2_PIA_RFS121::ctor\n", "BBMgr_GBBM2_PIA_RFS121: dtor\n",
                          XsrPartition::COUNT_ONE_PLUS_NONZERO_STARTS, 0, false, false,
                          &LargeCode}) {}

BBMgr_GBBM2_PIA_RFS121::BBMgr_GBBM2_PIA_RFS121(const BB_SCHEME_PARAMS& params,
                                               const Variant& variant)
    : BadBlockMgr(params),
      m_data_width(params.data_width),
      m_usRBAStartNo(0),
      m_usRBABlkAmount(0),
      m_usUBAStartNo(0),
      m_usUBABlkAmount(0),
      m_UnlockedAreaStartBlk(0),
      m_page_bytes(0),
      m_parts(*this, XsrPartition::Options{variant.file, variant.count}),
      m_variant(variant),
      m_gbbm(*this, GBBM::Options{variant.file,
                                  variant.empty_map ? kKindEmptyMap : GBBM::KIND_LOCKED_MAP,
                                  GBBM::X16_FE_5_21, GBBM::PARTI_XSR_FF, variant.large_code}) {
  if (m_variant.ctor_text != nullptr) dbgprintf("%s", m_variant.ctor_text);
  // No special block until the first scan has chosen them.
  for (auto& blocks : m_special_blk) std::fill(std::begin(blocks), std::end(blocks), GBBM::NO_BLOCK);
}

BBMgr_GBBM2_PIA_RFS121::~BBMgr_GBBM2_PIA_RFS121() {
  dbgprintf("%s", m_variant.dtor_text);
  // The buffers go with the members.
}

// ---------------------------------------------------------------- set-up

void BBMgr_GBBM2_PIA_RFS121::AllocatePages() {
  m_page_bytes = m_dev_word_size * (m_page_size + m_spare_size);
  for (u32 d = 0; d < kMaxSockets; ++d)
    for (std::vector<u8>* page : {&m_pUPCBPage[d], &m_pPartiPage[d], &m_pLPCBPage[d],
                                  &m_pUBMPPage[d], &m_pLBMPPage[d], &m_pWorkPage[d]})
      page->assign(m_page_sz_bytes, 0xFF);
  m_pBlankPage.assign(m_page_sz_bytes, 0xFF);
  if (m_variant.empty_map) m_pEmptyMapPage.assign(m_page_sz_bytes, 0xFF);
  m_parts.AllocateEntries();
}

void BBMgr_GBBM2_PIA_RFS121::Initialize() {
  InitializePartInfo();
  // An RBA of fewer than the six special blocks is refused here (it would wrap the limit).
  const u32 unlocked = m_gbbm.ReadUnlockedAndLimit(kSpecialBlocks);
  AllocatePages();
  const GBBM::Layout& a = m_gbbm.ReadAreas(unlocked, false);
  m_usRBAStartNo = a.rba_start;
  m_usRBABlkAmount = a.rba_blocks;
  m_usUBAStartNo = a.uba_start;
  m_UnlockedAreaStartBlk = a.unlocked_start;
  m_gbbm.CheckLayout();
  // An image smaller than UBA start + RBA is refused (the count would wrap).
  m_usUBABlkAmount = m_gbbm.DataBlocks();
  m_gbbm.SelectSpecialBlocks(m_usRBAStartNo, m_usRBAStartNo + kSpecialBlocks);
}

// ---------------------------------------------------------------- translation and sizes

void BBMgr_GBBM2_PIA_RFS121::BlockNumTranslate(u32 logical, u32 phys[4]) {
  m_gbbm.TranslateV22(m_special_blk, m_usUBABlkAmount, logical, phys);
}

u32 BBMgr_GBBM2_PIA_RFS121::NumWordsProgPerPageGet(u32 block, u32) {
  return m_spare_area_enable == 0 && block < m_usUBABlkAmount ? m_page_size
                                                               : m_page_size + m_spare_size;
}

u32 BBMgr_GBBM2_PIA_RFS121::NumWordsReadPerPageGet(u32, u32) {
  return m_spare_area_enable == 1 ? m_page_size + m_spare_size : m_page_size;
}

// ---------------------------------------------------------------- the special blocks

bool BBMgr_GBBM2_PIA_RFS121::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  return PCBBufferGenerate();
}

bool BBMgr_GBBM2_PIA_RFS121::CalculateReplacementBlks() {
  return m_gbbm.AssignSpecialBlocksV22(m_special_blk, m_variant.boot_blocks);
}

u8* BBMgr_GBBM2_PIA_RFS121::KindPage(u32 kind, u32 d) {
  switch (kind) {
    case GBBM::KIND_UPCB: return m_pUPCBPage[d].data();
    case GBBM::KIND_PARTI: return m_pPartiPage[d].data();
    case GBBM::KIND_LPCB: return m_pLPCBPage[d].data();
    case GBBM::KIND_UNLOCKED_MAP: return m_pUBMPPage[d].data();
    case GBBM::KIND_LOCKED_MAP: return m_pLBMPPage[d].data();
    default: return m_pEmptyMapPage.data();
  }
}

bool BBMgr_GBBM2_PIA_RFS121::PCBBufferGenerate() {
  m_parts.BuildEntries();
  if (CalculateReplacementBlks()) return true;
  if (m_pBlankPage.empty()) return false;
  const u32 main = m_mainarea_sz_bytes;
  if (m_variant.empty_map) {
    // The same for every DUT: built once.
    u8* page = m_pEmptyMapPage.data();
    m_gbbm.PageFill(page);
    GBBM::WriteMapSections(page, main, 1, nullptr, 0, 0, 0, m_usRBAStartNo);
    m_gbbm.FinishPage(page, kKindEmptyMap);
  }
  bool stop = false;
  for (u32 d = 0; d < kMaxSockets; ++d) {
    // Nothing of the previous devices stays behind, built or not.
    for (u32 kind = GBBM::KIND_UPCB; kind <= GBBM::KIND_LOCKED_MAP; ++kind)
      m_gbbm.PageFill(KindPage(kind, d));
    const u32 next = m_special_blk[m_variant.lpcb_names_second ? SECOND_LPCB : FIRST_LPCB][d];
    if (!m_gbbm.WritePCBPages(
            d,
            {KindPage(GBBM::KIND_UPCB, d), KindPage(GBBM::KIND_LPCB, d),
             KindPage(GBBM::KIND_UNLOCKED_MAP, d), KindPage(GBBM::KIND_LOCKED_MAP, d),
             m_special_blk[SECOND_UPCB][d], next, 0x01, 0x01, m_UnlockedAreaStartBlk,
             m_usRBAStartNo, m_variant.boot_blocks, 1, kMapEntries},
            stop))
      continue;
    u8* page = KindPage(GBBM::KIND_PARTI, d);
    m_gbbm.WritePartitionPage(page, main, m_parts.Entries(), m_parts.Count());
    m_gbbm.FinishPage(page, GBBM::KIND_PARTI);
  }
  return stop;
}

// ---------------------------------------------------------------- page data

void BBMgr_GBBM2_PIA_RFS121::Blank(DATA_MODE_E mode_value, DATA_MODE_E& mode, u8* data[4]) {
  mode = mode_value;
  for (u32 d = 0; d < kMaxSockets; ++d) data[d] = m_pBlankPage.data();
}

void BBMgr_GBBM2_PIA_RFS121::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                                         ImagePageInfo& window) {
  if (m_gbbm.ImagePageGet(block, page, m_usUBABlkAmount, NumBlocksProgGet(), mode, data, window))
    return;
  const u32 k = block - m_usUBABlkAmount;
  if (block == kTracedBlock) dbgprintf("block_num = 511, blk_num = %d\n", static_cast<int>(k));
  if (k == FIRST_RSV || k == SECOND_RSV) return Blank(DATA_MODE_COMMON, mode, data);
  if (k == SECOND_UPCB || k == SECOND_LPCB) return Blank(DATA_MODE_PER_DUT, mode, data);
  if (m_gbbm.LargeSpecialPages(true)) LargePageGet(k, page, mode, data);
  else SmallPageGet(k, page, mode, data);
}

void BBMgr_GBBM2_PIA_RFS121::SmallPageGet(u32 k, u32 page, DATA_MODE_E& mode, u8* data[4]) {
  if (m_dev_word_bits == 16 && page >= 4) return Blank(DATA_MODE_COMMON, mode, data);
  mode = DATA_MODE_PER_DUT;
  for (u32 d = 0; d < kMaxSockets; ++d) {
    u8* w = m_pWorkPage[d].data();
    u8* p = nullptr;
    if (k == FIRST_UPCB)
      p = m_gbbm.SmallPCBPage(page, KindPage(GBBM::KIND_UPCB, d), nullptr,
                              KindPage(GBBM::KIND_UNLOCKED_MAP, d), w);
    else
      p = m_gbbm.SmallPCBPage(page, KindPage(GBBM::KIND_LPCB, d), KindPage(GBBM::KIND_PARTI, d),
                              KindPage(GBBM::KIND_LOCKED_MAP, d), w);
    data[d] = p != nullptr ? p : m_pBlankPage.data();
  }
}

void BBMgr_GBBM2_PIA_RFS121::LargePageGet(u32 k, u32 page, DATA_MODE_E& mode, u8* data[4]) {
  if (page >= 2) return Blank(DATA_MODE_PER_DUT, mode, data);
  mode = DATA_MODE_PER_DUT;
  const bool unlocked = k == FIRST_UPCB;
  for (u32 d = 0; d < kMaxSockets; ++d) {
    u8* w = m_pWorkPage[d].data();
    if (page == 0) {
      // The PCB page in sectors 0-1; blank (unlocked) or the partition page (locked) in 2-3.
      m_gbbm.ComposePair(w, KindPage(unlocked ? GBBM::KIND_UPCB : GBBM::KIND_LPCB, d),
                         unlocked ? nullptr : KindPage(GBBM::KIND_PARTI, d));
    } else {
      const u8* map = KindPage(unlocked ? GBBM::KIND_UNLOCKED_MAP : GBBM::KIND_LOCKED_MAP, d);
      // With the empty map page: the map in sectors 0-1, the empty map page in 2-3, each with its
      // own spare bytes.
      if (m_variant.empty_map)
        m_gbbm.ComposePair(w, map, m_pEmptyMapPage.data());
      else
        m_gbbm.ComposeMapPage(w, map);
    }
    data[d] = w;
  }
}

// ---------------------------------------------------------------- the large-page code

void BBMgr_GBBM2_PIA_RFS121::GetECC(const u8* data, u8 ecc[4]) {
  EccGen_S(data, ecc);
  const bool odd = ecc::HammingParityTerms(data, GBBM::SECTION_BYTES).Total();
  ecc[3] = odd ? 0xA0 : 0xF0;
}

BB_SCHEME_REGISTER(0x4D, "Samsung GBBM2.2 For PIA File", "BBMgr_GBBM2_PIA_RFS121",
                   &BadBlockMgr::New<BBMgr_GBBM2_PIA_RFS121>);
