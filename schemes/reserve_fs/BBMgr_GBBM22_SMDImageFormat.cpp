#include "schemes/reserve_fs/BBMgr_GBBM22_SMDImageFormat.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/debug.h"

namespace {

const char kFile[] = "BBMgr_GBBM22_SMDImageFormat";
const char kNumOfPartEntry[] = "NumOfPartEntry";
const char* const kPartFields[4] = {"ID", "Attribute", "Start", "Length"};
const char kEPIAID[] = "EPIAID";
const char kEPIASize[] = "EPIASize";
const char* const kEPIAInf[2] = {"EPIAInf1", "EPIAInf2"};
constexpr u32 kEPIAInfBytes = 252;  // each of the two texts
constexpr u32 kStartBlock = 0;      // the logical block whose page 0 rebuilds the pages (AMAX)
constexpr u32 kTracedBlock = 511;

using Slot = BBMgr_GBBM22_SMDImageFormat::SLOT_E;
constexpr u8 FF = 0xFF;  // an all-0xFF section and slot

// A composed page: per section the slot page it comes from (FF: none) and which of its sections.
struct Row {
  u8 slot[4];
  u8 section[4];
};
constexpr Row kBlankRow = {{FF, FF, FF, FF}, {0, 0, 0, 0}};
constexpr u8 kUPCB = Slot::SLOT_UPCB, kPARTI = Slot::SLOT_PARTI, kUMAP = Slot::SLOT_UMAP,
             kLMAP = Slot::SLOT_LMAP, kLPCB = Slot::SLOT_LPCB, kEPIA = Slot::SLOT_EPIA,
             kUPCB2 = Slot::SLOT_UPCB2;

// Special blocks 2, 3 and 4, pages 0, 1 and 2 (page 2 of 2048 main words: only for a DUT whose
// list passes the first two map sections).
constexpr Row k1024[3][3] = {
    {{{kUPCB, kUPCB, FF, FF}, {0, 0, 0, 0}}, {{kUMAP, kUMAP, kUMAP, kUMAP}, {0, 0, 1, 1}}, kBlankRow},
    {kBlankRow, kBlankRow, kBlankRow},
    {{{kLPCB, kLPCB, kPARTI, kPARTI}, {0, 0, 0, 0}},
     {{kLMAP, kLMAP, kLMAP, kLMAP}, {0, 0, 1, 1}},
     kBlankRow},
};
constexpr Row k2048[3][3] = {
    {{{kUPCB, kUPCB, kEPIA, kEPIA}, {0, 0, 0, 0}},
     {{kUMAP, kUMAP, kUMAP, kUMAP}, {0, 0, 1, 1}},
     {{kUMAP, kUMAP, kUMAP, kUMAP}, {2, 2, 3, 3}}},
    {{{kUPCB2, kUPCB2, kEPIA, kEPIA}, {0, 0, 0, 0}},
     {{kUMAP, kUMAP, kUMAP, kUMAP}, {0, 0, 1, 1}},
     {{kUMAP, kUMAP, kUMAP, kUMAP}, {2, 2, 3, 3}}},
    {{{kLPCB, kLPCB, kPARTI, kPARTI}, {0, 0, 0, 0}},
     {{kLMAP, kLMAP, kLMAP, kLMAP}, {0, 0, 1, 1}},
     {{kLMAP, kLMAP, kLMAP, kLMAP}, {2, 2, 3, 3}}},
};

}  // namespace

BBMgr_GBBM22_SMDImageFormat::BBMgr_GBBM22_SMDImageFormat(const BB_SCHEME_PARAMS& params)
    : BBMgr_GBBM22_SMDImageFormat(
          params, Variant{kFile, "BBMgr_GBBM22_SMDImageFormat::ctor\n",
                          "BBMgr_GBBM22_SMDImageFormat: dtor\n", false}) {}

BBMgr_GBBM22_SMDImageFormat::BBMgr_GBBM22_SMDImageFormat(const BB_SCHEME_PARAMS& params,
                                                         const Variant& variant)
    : BadBlockMgr(params),
      m_bus_width(params.data_width),
      m_usRBAStartNo(0),
      m_usRBABlkAmount(0),
      m_usUBAStartNo(0),
      m_logical_blocks(0),
      m_UnlockedAreaStartBlk(0),
      m_page_bytes(0),
      m_EPIAID(0),
      m_EPIASize(0),
      m_NumOfPartEntry(0),
      m_ws(nullptr),
      m_variant(variant),
      m_gbbm(*this, GBBM::Options{variant.file, GBBM::KIND_EPIA, GBBM::X16_FE_5_21}) {
  dbgprintf("%s", m_variant.ctor_text);
  // No special block until the first scan has chosen them.
  for (auto& blocks : m_special_blk) std::fill(std::begin(blocks), std::end(blocks), GBBM::NO_BLOCK);
}

BBMgr_GBBM22_SMDImageFormat::~BBMgr_GBBM22_SMDImageFormat() {
  dbgprintf("%s", m_variant.dtor_text);
  // The heap pages go with the members; the work space stays the host's.
}

// ---------------------------------------------------------------- set-up

void BBMgr_GBBM22_SMDImageFormat::InitializePartInfo() {
  SFValueGetPrivate(kNumOfPartEntry, &m_NumOfPartEntry, __LINE__, m_variant.file);
  // The tables hold 31 entries: a larger count is refused before any partition is read.
  if (m_NumOfPartEntry > GBBM::MAX_PART_ENTRIES) {
    char text[96];
    std::snprintf(text, sizeof text, "NumOfPartEntry = %u exceeds the %u partition entries.",
                  static_cast<unsigned>(m_NumOfPartEntry),
                  static_cast<unsigned>(GBBM::MAX_PART_ENTRIES));
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, m_variant.file, text);
  }
  for (std::vector<u32>* values : {&m_PartID, &m_PartAttribute, &m_PartStart, &m_PartLength})
    values->assign(GBBM::MAX_PART_ENTRIES, 0);
  std::vector<u32>* const fields[4] = {&m_PartID, &m_PartAttribute, &m_PartStart, &m_PartLength};
  for (u32 i = 0; i < m_NumOfPartEntry; ++i)
    for (u32 f = 0; f < 4; ++f) {
      const std::string name =
          "Partition " + std::to_string(i + 1) + " " + kPartFields[f];
      SFValueGetPrivate(name.c_str(), &(*fields[f])[i], __LINE__, m_variant.file);
    }
}

void BBMgr_GBBM22_SMDImageFormat::Initialize() {
  InitializePartInfo();
  const u32 unlocked = m_gbbm.ReadUnlockedAndLimit(kSpecialBlocks);

  m_page_bytes = m_dev_word_size * (m_page_size + m_spare_size);
  m_ws = m_gbbm.WorkSpacePages(4 * kSlots);
  for (u32 slot = 0; slot < kSlots; ++slot)
    for (u32 d = 0; d < kMaxSockets; ++d) m_gbbm.PageFill(SlotPage(slot, d));
  for (std::vector<u8>& page : m_WorkPage) page.assign(m_page_sz_bytes, 0xFF);
  m_BlankPage.assign(m_page_sz_bytes, 0xFF);

  const GBBM::Layout& a = m_gbbm.ReadAreas(unlocked, false);
  m_usRBAStartNo = a.rba_start;
  m_usRBABlkAmount = a.rba_blocks;
  m_usUBAStartNo = a.uba_start;
  m_UnlockedAreaStartBlk = a.unlocked_start;

  SFValueGetPrivate(kEPIAID, &m_EPIAID, __LINE__, m_variant.file);
  SFValueGetPrivate(kEPIASize, &m_EPIASize, __LINE__, m_variant.file);
  m_EPIAInfo.assign(GBBM::EPIA_INFO_BYTES, 0xFF);
  for (u32 t = 0; t < 2; ++t) {
    char* text = nullptr;
    if (m_prog_api_p->SFTextGet(kEPIAInf[t], &text) == 0 || text == nullptr) continue;
    // Up to the text's terminator, at most its 252 bytes; the rest stays 0xFF.
    const u32 n = static_cast<u32>(strnlen(text, kEPIAInfBytes));
    std::memcpy(m_EPIAInfo.data() + t * kEPIAInfBytes, text, n);
  }

  m_gbbm.CheckLayout();
  m_logical_blocks = m_gbbm.DataBlocks();
  // The first six RBA blocks, as logical block numbers.
  m_gbbm.SelectSpecialBlocks(m_usRBAStartNo, m_usRBAStartNo + kSpecialBlocks);
}

// ---------------------------------------------------------------- translation and sizes

void BBMgr_GBBM22_SMDImageFormat::BlockNumTranslate(u32 logical, u32 phys[4]) {
  m_gbbm.TranslateV22(m_special_blk, m_logical_blocks, logical, phys);
}

u32 BBMgr_GBBM22_SMDImageFormat::NumWordsProgPerPageGet(u32 block, u32) {
  return m_spare_area_enable != 0 || block >= m_logical_blocks ? m_page_size + m_spare_size
                                                                : m_page_size;
}

u32 BBMgr_GBBM22_SMDImageFormat::NumWordsReadPerPageGet(u32, u32) {
  return m_spare_area_enable == 1 ? m_page_size + m_spare_size : m_page_size;
}

// ---------------------------------------------------------------- the special blocks

bool BBMgr_GBBM22_SMDImageFormat::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  return PCBBufferGenerate();
}

bool BBMgr_GBBM22_SMDImageFormat::CalculateReplacementBlks() {
  return m_gbbm.AssignSpecialBlocksV22(m_special_blk);
}

u32 BBMgr_GBBM22_SMDImageFormat::MapCapacity() const {
  // Small pages take section 0 only to the device (a 16-bit one repeats it in its second half);
  // composed pages take sections 0 and 1 (2 and 3 only on a page that a failed DUT receives).
  return m_page_size == 512 ? GBBM::MAP_SECTION_ENTRIES : 2 * GBBM::MAP_SECTION_ENTRIES;
}

bool BBMgr_GBBM22_SMDImageFormat::PCBBufferGenerate() {
  m_PartEntries.resize(m_NumOfPartEntry);
  for (u32 i = 0; i < m_NumOfPartEntry; ++i)
    m_PartEntries[i] = {m_PartID[i], m_PartAttribute[i], m_PartStart[i], m_PartLength[i]};
  if (CalculateReplacementBlks()) return true;
  if (m_ws == nullptr) return false;
  bool stop = false;
  const u32 main = m_mainarea_sz_bytes;
  for (u32 d = 0; d < kMaxSockets; ++d) {
    // Nothing of the previous devices stays behind, built or not.
    for (u32 slot = 0; slot < kSlots; ++slot) m_gbbm.PageFill(SlotPage(slot, d));
    if (!m_gbbm.WritePCBPages(
            d,
            {SlotPage(SLOT_UPCB, d), SlotPage(SLOT_LPCB, d), SlotPage(SLOT_UMAP, d),
             SlotPage(SLOT_LMAP, d), m_special_blk[SECOND_UPCB][d], m_special_blk[SECOND_LPCB][d],
             0x01, 0x01, m_UnlockedAreaStartBlk, m_usRBAStartNo, 0, 4, MapCapacity()},
            stop))
      continue;
    u8* page = SlotPage(SLOT_PARTI, d);
    m_gbbm.WritePartitionPage(page, main, m_PartEntries.data(), m_NumOfPartEntry);
    m_gbbm.FinishPage(page, GBBM::KIND_PARTI);
    page = SlotPage(SLOT_UPCB2, d);
    GBBM::WritePCBHeader(page, main, GBBM::SIG_UNLOCKED, m_special_blk[FIRST_UPCB][d]);
    m_gbbm.FinishPage(page, GBBM::KIND_UPCB2);
    page = SlotPage(SLOT_EPIA, d);
    GBBM::WriteEPIAPage(page, main, m_EPIAID, m_EPIASize, m_EPIAInfo.data());
    m_gbbm.FinishPage(page, GBBM::KIND_EPIA);
  }
  return stop;
}

// ---------------------------------------------------------------- page data

void BBMgr_GBBM22_SMDImageFormat::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                                              ImagePageInfo& window) {
  if (block >= NumBlocksProgGet() || page >= m_pages_per_blk)
    ErrorRaise(ALG_ERR_RANGE, __LINE__, m_variant.file, nullptr);
  if (m_variant.rebuild_at_start && block == kStartBlock && page == 0) PCBBufferGenerate();
  if (m_gbbm.ImagePageGet(block, page, m_logical_blocks, NumBlocksProgGet(), mode, data, window))
    return;
  const u32 k = block - m_logical_blocks;
  if (block == kTracedBlock) dbgprintf("block_num = 511, blk_num = %d\n", static_cast<int>(k));
  if (k == BLANK0 || k == BLANK1 || k == SECOND_LPCB) {
    mode = DATA_MODE_PER_DUT;
    for (u32 d = 0; d < kMaxSockets; ++d) data[d] = m_BlankPage.data();
    return;
  }
  if (m_gbbm.LargeSpecialPages(true)) LargePageGet(k, page, mode, data);
  else SmallPageGet(k, page, mode, data);
}

void BBMgr_GBBM22_SMDImageFormat::SmallPageGet(u32 k, u32 page, DATA_MODE_E& mode, u8* data[4]) {
  u8* blank = m_BlankPage.data();
  if (m_dev_word_bits == 16 && page >= 4 && k != SECOND_UPCB) {
    mode = DATA_MODE_COMMON;
    for (u32 d = 0; d < kMaxSockets; ++d) data[d] = blank;
    return;
  }
  mode = DATA_MODE_PER_DUT;
  for (u32 d = 0; d < kMaxSockets; ++d) {
    u8* p = nullptr;
    u8* w = m_WorkPage[d].data();
    if (k == FIRST_UPCB)
      p = m_gbbm.SmallPCBPage(page, SlotPage(SLOT_UPCB, d), nullptr, SlotPage(SLOT_UMAP, d), w);
    if (k == FIRST_LPCB)
      p = m_gbbm.SmallPCBPage(page, SlotPage(SLOT_LPCB, d), SlotPage(SLOT_PARTI, d),
                              SlotPage(SLOT_LMAP, d), w);
    data[d] = p != nullptr ? p : blank;
  }
}

void BBMgr_GBBM22_SMDImageFormat::LargePageGet(u32 k, u32 page, DATA_MODE_E& mode, u8* data[4]) {
  mode = DATA_MODE_PER_DUT;
  const Row (&table)[3][3] = m_page_size == 1024 ? k1024 : k2048;
  for (u32 d = 0; d < kMaxSockets; ++d) {
    data[d] = m_BlankPage.data();
    if (page > 2) continue;
    // Page 2 carries map sections 2 and 3, which only a list past 254 entries fills.
    if (page == 2 && m_bad_blk_cnt[d] <= 2 * GBBM::MAP_SECTION_ENTRIES) continue;
    const Row& row = table[k - FIRST_UPCB][page];
    if (std::all_of(std::begin(row.slot), std::end(row.slot), [](u8 s) { return s == FF; }))
      continue;
    u8* w = m_WorkPage[d].data();
    m_gbbm.PageFill(w);
    for (u32 s = 0; s < 4; ++s) {
      const u8* src = row.slot[s] == FF ? nullptr : SlotPage(row.slot[s], d);
      m_gbbm.PutCodedSection(w, s, {src, row.section[s]});
    }
    data[d] = w;
  }
}

BB_SCHEME_REGISTER(0x5F, "GBBM v2.2 for SMD Image Format", "BBMgr_GBBM22_SMDImageFormat",
                   &BadBlockMgr::New<BBMgr_GBBM22_SMDImageFormat>);
