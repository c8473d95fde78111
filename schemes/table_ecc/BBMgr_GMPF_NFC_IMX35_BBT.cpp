#include "schemes/table_ecc/BBMgr_GMPF_NFC_IMX35_BBT.h"

#include "ecc/IMX_NFC_RS.h"
#include "host/LM_Phapi.h"
#include "platform/debug.h"

namespace {
constexpr const char* kFile = "BBMgr_GMPF_NFC_IMX35_BBT";
constexpr u32 kSectors = 4;
}  // namespace

GMPFPartitionMap::Options BBMgr_GMPF_NFC_IMX35_BBT::SchemeOptions() {
  Options o;
  o.file = kFile;
  o.class_name = "BBMgr_GMPF_NFC_BBT_ECC";
  o.end_check = PartitionMap::END_AT_OR_BEYOND;
  o.layout = NFCTablePage::Layout();
  o.main_bytes = 2048;
  o.spare_bytes = 64;
  o.min_debug_level = 1;
  return o;
}

NFCTablePage::Options BBMgr_GMPF_NFC_IMX35_BBT::PageOptions() {
  NFCTablePage::Options o;
  o.file = kFile;
  o.ecc = &ecc::ComputeNFC_ECC_IMX35;
  o.swap = NFCTablePage::SWAP_AFTER_ECC_UNLESS_HOST;
  o.keep_constants = false;
  return o;
}

BBMgr_GMPF_NFC_IMX35_BBT::BBMgr_GMPF_NFC_IMX35_BBT(const BB_SCHEME_PARAMS& p)
    : GMPFPartitionMap(p, SchemeOptions()), m_nfc(*this, m_bbt, PageOptions()) {}

BBMgr_GMPF_NFC_IMX35_BBT::~BBMgr_GMPF_NFC_IMX35_BBT() {
  dbgprintf("BBMgr_GMPF_NFC_IMX35_BBT: dtor\n");
}

void BBMgr_GMPF_NFC_IMX35_BBT::NewDevicesNotify() {
  BadBlockMgr::NewDevicesNotify();
  m_bbt.ClearFoundBlocks();
}

int BBMgr_GMPF_NFC_IMX35_BBT::GetNumBlocksPreProg() { return 1; }

int BBMgr_GMPF_NFC_IMX35_BBT::BB_InitialHandleBBMark() {
  RestoreTableBlock();
  return GMPFPartitionMap::BB_InitialHandleBBMark();
}

void BBMgr_GMPF_NFC_IMX35_BBT::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                                           ImagePageInfo& window) {
  BadBlockMgr::PageDataGet(block, page, mode, data, window);
  mode = DATA_MODE_COMMON;
  if (m_dev_blocks < 2 || block < m_dev_blocks - 2 || page != 0 || m_BBTEnabled != 0) return;

  mode = DATA_MODE_PER_DUT;
  m_bbt.ClearPages();
  const bool main = block == m_dev_blocks - 1;
  const int blk = static_cast<int>(block);
  const u16 active = ::ActiveDUTMaskGet();
  for (u32 d = 0; d < 4; ++d) {
    if ((active & (1u << d)) == 0) continue;
    NFCTablePage::Trace trace;
    trace.self_check = [&](const u8* e) {
      Post("ecc-SanityChk blk:%d  %X %X %X %X %X %X %X %X %X", blk, e[0], e[1], e[2], e[3], e[4],
           e[5], e[6], e[7], e[8]);
    };
    trace.added = [&](u32 b, u32 at, u8 value) {
      if (m_DebugLevel >= 2)
        Post("Dut: %x Tbl:%x: Adding B.Blk# %4d loc:%4x dat:%2x %2x", 4 - d, m_dev_blocks - block,
             static_cast<int>(b), at, value, b % 4);
    };
    trace.sector = [&](u32 s, const u8* e) {
      static constexpr u32 kLevel[kSectors] = {1, 2, 3, 3};
      if (m_DebugLevel < kLevel[s]) return;
      Post("ecc-tbl%uCheck blk:%d  %X %X %X %X %X %X %X %X %X", s, blk, e[0], e[1], e[2], e[3],
           e[4], e[5], e[6], e[7], e[8]);
    };
    data[d] = m_nfc.Build(d, main, kSectors, trace);
  }
  if (m_DebugLevel >= 1)
    Post("Added BB-TABLE in image.bin %d %d %x %x", blk, static_cast<int>(page), data[0][512],
         data[0][513]);
}

bool BBMgr_GMPF_NFC_IMX35_BBT::BB_TableAnalyzeResult(int index, u16* data[4]) {
  const u32 block = m_dev_blocks - 4 + static_cast<u32>(index);
  if ((m_DebugLevel >= 1 && index == 0) || (m_DebugLevel >= 3 && index < 10))
    Post("GMPF_NFC_BBT_ECC- Searching BB-tbl pageindex:#%d Blk#:%x Psize:%X", index, block,
         m_page_size);
  if (index < 0 || index > 3 || data == nullptr) return false;

  const u16 active = ::ActiveDUTMaskGet();
  for (u32 d = 0; d < 4; ++d) {
    if ((active & (1u << d)) == 0) continue;
    const u8* page = m_bbt.TakeReadPage(d, data[d]);
    if (page == nullptr) continue;
    if (m_DebugLevel >= 2)
      Post("GMPF_NFC_BBT_ECC- Hello=>Dut:%d Page:%x indx:%d p_size:%x A_dut:%x dut:%x,%X %x",
           static_cast<int>(d), block, index, m_page_size, active, d, page[512], page[513]);
    if (!NFCTablePage::HasMainSignature(page)) continue;
    if (m_DebugLevel >= 1)
      Post("BB-Signature found in device: %d  block: %d  index: %d", static_cast<int>(4 - d),
           static_cast<int>(block), index);
    m_bbt.Decode(d, page, block, [&](u32 b, u32 i) {
      // The table marks its own block bad: it is not counted; the debug level decides whether
      // the main table block is written again.
      const bool enable = m_DebugLevel >= 2;
      Post("BBmark found: s:%d b:%d i:%d ofst:%x, %s Erase & Program for BBTABLE block.",
           static_cast<int>(4 - d), static_cast<int>(b), index, 16 * (i / 512),
           enable ? "Enabling" : "Disabling");
      SelectTableBlock(enable);
    });
    m_bbt.Found(d, block, index);
  }
  return true;
}

BB_SCHEME_REGISTER(0xDC, "Generic MPF NFC BBT ECC", kFile, &BadBlockMgr::New<BBMgr_GMPF_NFC_IMX35_BBT>);
