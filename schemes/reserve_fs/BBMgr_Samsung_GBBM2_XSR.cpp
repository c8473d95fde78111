#include "schemes/reserve_fs/BBMgr_Samsung_GBBM2_XSR.h"

#include <cstdio>
#include <cstring>

#include "ecc/hamming.h"
#include "platform/debug.h"

namespace {
const char kFile[] = "BBMgr_Samsung_GBBM2_XSR";
constexpr u8 kCompositeAMark[4] = {0x01, 0xF8, 0x00, 0x00};  // sections 2 and 3 of page A, bytes 4-7
}  // namespace

BBMgr_Samsung_GBBM2_XSR::BBMgr_Samsung_GBBM2_XSR(const BB_SCHEME_PARAMS& params)
    : BadBlockMgr(params),
      m_BusWidth(params.data_width),
      m_parts(*this, XsrPartition::Options{kFile, XsrPartition::COUNT_ONE_PLUS_NONZERO_STARTS}),
      m_gbbm(*this, GBBM::Options{kFile, GBBM::KIND_LOCKED_MAP, GBBM::X16_FE_5_21,
                                  GBBM::PARTI_ZERO}) {
  dbgprintf("BBMgr_Samsung_GBBM2_XSR::ctor\n");
}

BBMgr_Samsung_GBBM2_XSR::~BBMgr_Samsung_GBBM2_XSR() {
  dbgprintf("BBMgr_Samsung_GBBM2_XSR: dtor\n");
  // The page buffers go back to the host with the members.
}

// ---------------------------------------------------------------- set-up

void BBMgr_Samsung_GBBM2_XSR::Initialize() {
  dbgprintf("OK1\n");
  m_parts.Read();
  dbgprintf("OK1\n");
  m_gbbm.AreasV2(*this, m_gbbm.ReadUnlockedAndLimit(kSpecialBlocks), false);
  m_gbbm.PagesV2(*this, &m_PartiPage);
  m_parts.AllocateEntries();
  m_gbbm.CheckLayoutV2(*this);

  m_gbbm.SelectSpecialBlocks(NumBlocksReadGet(), NumBlocksProgGet());
}

// ---------------------------------------------------------------- translation and sizes

void BBMgr_Samsung_GBBM2_XSR::BlockNumTranslate(u32 logical, u32 phys[4]) {
  if (logical >= NumBlocksProgGet()) ErrorRaise(ALG_ERR_RANGE, __LINE__, kFile, nullptr);
  if (logical >= m_logical_blocks) {
    const u32 k = logical - m_logical_blocks;
    if (logical == 511) dbgprintf("block_num = 511, blk_num = %d\n", static_cast<int>(k));
    GBBM::TranslatePCB(k, m_first_UPCB_blk, m_second_UPCB_blk, m_first_LPCB_blk, phys);
    return;
  }
  m_gbbm.TranslateData(logical, phys);
}

u32 BBMgr_Samsung_GBBM2_XSR::NumWordsProgPerPageGet(u32 block, u32) {
  return m_spare_area_enable != 0 || block >= m_logical_blocks ? m_page_size + m_spare_size
                                                               : m_page_size;
}

u32 BBMgr_Samsung_GBBM2_XSR::NumWordsReadPerPageGet(u32, u32) {
  return m_spare_area_enable != 0 ? m_page_size + m_spare_size : m_page_size;
}

// ---------------------------------------------------------------- the special blocks

bool BBMgr_Samsung_GBBM2_XSR::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  return PCBBufferGenerate();
}

bool BBMgr_Samsung_GBBM2_XSR::CalculateReplacementBlks() {
  return m_gbbm.CalculateReplacementBlksV2(*this);
}

bool BBMgr_Samsung_GBBM2_XSR::PCBBufferGenerate() {
  m_parts.BuildEntries();
  if (CalculateReplacementBlks()) return true;
  bool stop = false;
  const u32 main = m_mainarea_sz_bytes;
  for (u32 d = 0; d < kMaxSockets; ++d) {
    // Nothing of the previous devices stays behind, built or not.
    for (u8* page :
         {m_pUPCBPage[d], m_pLPCBPage[d], m_pUBMPPage[d], m_pLBMPPage[d], m_PartiPage[d]})
      m_gbbm.PageFill(page);
    std::memset(m_PartiPage[d], 0x00, main);
    if (!m_gbbm.WritePCBPages(
            d,
            {m_pUPCBPage[d], m_pLPCBPage[d], m_pUBMPPage[d], m_pLBMPPage[d], m_second_UPCB_blk[d],
             m_first_LPCB_blk[d], 0x01, 0x00, m_UnlockedAreaStartBlk, m_usRBAStartNo, 0, 1,
             GBBM::MAP_SECTION_ENTRIES},
            stop))
      continue;
    m_gbbm.WritePartitionPage(m_PartiPage[d], main, m_parts.Entries(), m_parts.Count());
    m_gbbm.FinishPage(m_PartiPage[d], GBBM::KIND_PARTI);
  }
  return stop;
}

// ---------------------------------------------------------------- page data

void BBMgr_Samsung_GBBM2_XSR::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                                          ImagePageInfo& window) {
  if (m_gbbm.ImagePageGet(block, page, m_logical_blocks, NumBlocksProgGet(), mode, data, window))
    return;
  const u32 k = block - m_logical_blocks;
  // Composed pages of 1024 words, on a 16-bit bus only.
  if (m_gbbm.LargeSpecialPages(false, true)) CompositePageGet(k, page, mode, data);
  else SmallPageGet(k, page, mode, data);
}

void BBMgr_Samsung_GBBM2_XSR::SmallPageGet(u32 k, u32 page, DATA_MODE_E& mode, u8* data[4]) {
  u8* ff = m_pBlankPage.Get();
  if (m_dev_word_bits == 16 && page >= 4) {
    mode = DATA_MODE_COMMON;
    for (u32 d = 0; d < kMaxSockets; ++d) data[d] = ff;
    return;
  }
  mode = DATA_MODE_PER_DUT;
  for (u32 d = 0; d < kMaxSockets; ++d) {
    u8* p = nullptr;
    if (k == 0)
      p = m_gbbm.SmallPCBPage(page, m_pUPCBPage[d], nullptr, m_pUBMPPage[d], m_pWorkPage[d]);
    if (k == 2)
      p = m_gbbm.SmallPCBPage(page, m_pLPCBPage[d], m_PartiPage[d], m_pLBMPPage[d], m_pWorkPage[d]);
    data[d] = p != nullptr ? p : ff;
  }
}

void BBMgr_Samsung_GBBM2_XSR::CompositePageGet(u32 k, u32 page, DATA_MODE_E& mode, u8* data[4]) {
  mode = DATA_MODE_PER_DUT;
  for (u32 d = 0; d < kMaxSockets; ++d) {
    // All 0xFF sections carry the code FF FF FF: the blank page stays as it is.
    data[d] = m_pBlankPage.Get();
    if (k == 1 || page > 1) continue;
    u8* w = m_pWorkPage[d];
    if (page == 1) {
      // B: the map twice, then two blank sections that begin with its header.
      m_gbbm.ComposeMapPage(w, k == 0 ? m_pUBMPPage[d] : m_pLBMPPage[d]);
    } else if (k == 0) {
      // A: the unlocked PCB page twice, then two marked blank sections.
      m_gbbm.ComposePair(w, m_pUPCBPage[d], nullptr);
      for (u32 s = 2; s < 4; ++s) {
        std::memcpy(w + s * GBBM::SECTION_BYTES + 4, kCompositeAMark, sizeof kCompositeAMark);
        w[m_mainarea_sz_bytes + s * GBBM::SLOT_BYTES + 4] = 0xFE;
      }
    } else {
      // C: the locked PCB page twice, then the partition page twice.
      m_gbbm.ComposePair(w, m_pLPCBPage[d], m_PartiPage[d]);
    }
    PutSectionCodes(w);
    data[d] = w;
  }
}

void BBMgr_Samsung_GBBM2_XSR::PutSectionCodes(u8* page) const {
  for (u32 s = 0; s < 4; ++s) {
    u8* slot = page + m_mainarea_sz_bytes + s * GBBM::SLOT_BYTES;
    u8 code[3];
    ECC_GenM(page + s * GBBM::SECTION_BYTES, code);
    slot[10] = slot[11];
    slot[8] = code[0];
    slot[9] = code[1];
    slot[11] = code[2];
  }
}

// Bit address a = 8 x (i XOR 1) + bit over the section's bytes i (the bytes as a 16-bit bus
// carries them, pairs exchanged). Address bit j's parities, complemented: P0 in bit 2m, P1 in
// bit 2m + 1 of the byte that holds a(j0 + m).
void BBMgr_Samsung_GBBM2_XSR::ECC_GenM(const u8* sector, u8 out[3]) {
  const ecc::HammingTerms t = ecc::HammingParityTerms(sector, GBBM::SECTION_BYTES);
  // P(j, v): parity of the bits whose address has bit j equal to v.
  auto parity = [&](u32 j, bool v) {
    if (j < 3) return t.CP(j, v);
    if (j == 3) return t.LP(0, !v);  // bit 0 of i XOR 1
    return t.LP(j - 3, v);
  };
  auto pairs = [&](u32 j0) {
    u8 b = 0;
    for (u32 m = 0; m < 4; ++m) {
      b |= static_cast<u8>((parity(j0 + m, false) ? 0 : 1) << (2 * m));
      b |= static_cast<u8>((parity(j0 + m, true) ? 0 : 1) << (2 * m + 1));
    }
    return b;
  };
  out[0] = pairs(8);
  out[1] = pairs(4);
  out[2] = pairs(0);
}

BB_SCHEME_REGISTER(0x106, "Samsung GBBM2 XSR", "BBMgr_Samsung_GBBM2_XSR",
                   &BadBlockMgr::New<BBMgr_Samsung_GBBM2_XSR>);
