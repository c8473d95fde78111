/*
 * Generates and reads back bad-block table pages in the sector layout of NFCTablePage.
 * SchemeOptions sets up the partition mapping in the base, while m_nfc builds the pages from the
 * bad-block data in m_bbt. On programming, PageDataGet replaces the image data of the two table
 * blocks with one page per DUT. On read-back, BB_TableAnalyzeResult decodes main tables into the
 * same m_bbt, whose found blocks NewDevicesNotify clears for the next devices.
 */
#include "schemes/table_ecc/BBMgr_GMPF_NFC_IMX25_BBT.h"

#include "ecc/IMX_NFC_RS.h"
#include "host/LM_Phapi.h"
#include "platform/debug.h"

namespace {
constexpr const char* kFile = "BBMgr_GMPF_NFC_IMX25_BBT";
constexpr u32 kTopBlocks = 4;
}  // namespace

GMPFPartitionMap::Options BBMgr_GMPF_NFC_IMX25_BBT::SchemeOptions() {
  Options o;
  o.file = kFile;
  o.class_name = "BBMgr_GMPF_NFC_IMX25_BBT";
  o.banner = false;
  o.end_check = PartitionMap::END_AT_OR_BEYOND;
  o.layout = NFCTablePage::Layout();
  o.main_bytes = 2048;
  o.spare_bytes = 64;
  // A table byte covers four blocks, so 4096 blocks take 1024 bytes, which is two 512-byte
  // sectors.
  o.max_table_blocks = 4096;  // two sectors
  o.table_partition = TABLE_PARTITION_LAST;
  o.table_data = TABLE_DATA_TOP;
  o.table_partition_blocks = kTopBlocks;
  o.table_max_drop = kTopBlocks;
  o.table_at_top = true;
  o.length_text = "Partition length exceeds part size.";
  o.capacity_text = "Not enough blocks in part %d on DUT%d \n";
  o.table_fail_text = "Too many bad (%d) blocks in part %d on DUT%d";
  o.marks = {.form = SpecialBBmarkTable::FORM_POSITION,
             .width_text = SpecialBBmarkTable::WIDTH_NIETHER,
             .position_param = "Bad Block Marker Offset"};
  o.mapped_line = false;
  o.print_tables = false;
  return o;
}

NFCTablePage::Options BBMgr_GMPF_NFC_IMX25_BBT::PageOptions() {
  NFCTablePage::Options o;
  o.file = kFile;
  o.ecc = &ecc::ComputeNFC_ECC_IMX25;
  o.swap = NFCTablePage::SWAP_BEFORE_ECC;
  o.keep_constants = true;
  return o;
}

// m_bbt belongs to the base and is therefore constructed before m_nfc receives it.
BBMgr_GMPF_NFC_IMX25_BBT::BBMgr_GMPF_NFC_IMX25_BBT(const BB_SCHEME_PARAMS& p)
    : GMPFPartitionMap(p, SchemeOptions()), m_nfc(*this, m_bbt, PageOptions()) {}

BBMgr_GMPF_NFC_IMX25_BBT::~BBMgr_GMPF_NFC_IMX25_BBT() {
  dbgprintf("BBMgr_GMPF_NFC_IMX25_BBT: dtor\n");
}

void BBMgr_GMPF_NFC_IMX25_BBT::NewDevicesNotify() {
  BadBlockMgr::NewDevicesNotify();
  m_bbt.ClearFoundBlocks();
}

// The index is ignored: whatever it is, the answer is the main table block, translated into phys
// for each DUT.
u32 BBMgr_GMPF_NFC_IMX25_BBT::GetPreProgBlock(u32, u32 phys[4]) {
  const u32 block = m_dev_blocks - 1;
  BlockNumTranslate(block, phys);
  dbgprintf("PreProgram (BB-table) Block # %d \n", static_cast<int>(block));
  return block;
}

void BBMgr_GMPF_NFC_IMX25_BBT::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                                           ImagePageInfo& window) {
  BadBlockMgr::PageDataGet(block, page, mode, data, window);
  mode = DATA_MODE_COMMON;
  // The test for fewer than two blocks comes first because m_dev_blocks - 2 is unsigned and would
  // wrap. Blocks below the table pair keep the data the base has just set.
  if (m_dev_blocks < 2 || block < m_dev_blocks - 2) return;
  // The page buffers are shared by both table blocks and by the erased pages, so the contents of
  // the previous request must go before either use.
  m_bbt.ClearPages();
  if (page != 0) {
    // The table blocks' other pages are programmed erased.
    for (u32 d = 0; d < 4; ++d) data[d] = m_bbt.Page(0);
    return;
  }
  dbgprintf("PageDataGet Blk:%d P:%d S:%d\n", static_cast<int>(block), static_cast<int>(page),
            static_cast<int>(m_page_sz_bytes));
  mode = DATA_MODE_PER_DUT;
  const bool main = block == m_dev_blocks - 1;
  // The second sector holds blocks 2048 .. 4095; its ECC is written whenever it holds one.
  const u32 sectors = (m_dev_blocks + 3) / 4 > 512 ? 2 : 1;
  const u16 active = ::ActiveDUTMaskGet();
  for (u32 d = 0; d < 4; ++d) {
    data[d] = m_bbt.Page(d);
    // An inactive DUT keeps its cleared page, so its data pointer is still set.
    if ((active & (1u << d)) == 0) continue;
    NFCTablePage::Trace trace;
    // The lambda captures d and block by reference; it is used only while Build runs in this pass
    // of the loop.
    trace.added = [&](u32 b, u32 at, u8 value) {
      dbgprintf("skt: %x Tbl:%x: Adding B.Blk# %4d loc:%4x dat:%2x %2x\n", 4 - d,
                m_dev_blocks - block, static_cast<int>(b), at, value, b % 4);
    };
    data[d] = m_nfc.Build(d, main, sectors, trace);
  }
  // Build's result for DUT 0 is tested before the trace reads its bytes 512 and 513.
  if (data[0] != nullptr)
    dbgprintf("Added BB-TABLE in image.bin %d %d %x %x\n", static_cast<int>(block),
              static_cast<int>(page), data[0][512], data[0][513]);
}

bool BBMgr_GMPF_NFC_IMX25_BBT::BB_TableAnalyzeResult(int index, u16* data[4]) {
  if (index < 0 || index > 3 || data == nullptr) return false;
  // Index 0 is the lowest of the four blocks: with 4096 blocks, indices 0..3 read blocks
  // 4092..4095.
  const u32 block = m_dev_blocks - 4 + static_cast<u32>(index);
  const u16 active = ::ActiveDUTMaskGet();
  for (u32 d = 0; d < 4; ++d) {
    if ((active & (1u << d)) == 0) continue;
    const u8* page = m_bbt.TakeReadPage(d, data[d]);
    if (page == nullptr) continue;
    dbgprintf("GMPF_NFC_BBT_ECC- Hello=>Dut:%d Page:%x indx:%d p_size:%x A_dut:%x dut:%x,%X %x\n",
              static_cast<int>(d), block, index, m_page_size, active, d, page[512], page[513]);
    // Pages without the main signature, mirror tables among them, are passed over.
    if (!NFCTablePage::HasMainSignature(page)) continue;
    dbgprintf("BB-Signature found in device: %d  block: %d  index: %d\n", static_cast<int>(4 - d),
              static_cast<int>(block), index);
    m_bbt.Decode(d, page, block, [&](u32 b, u32) {
      // The table marks its own block bad: it is not counted, and the block is written again.
      dbgprintf("BBmark found: s:%d b:%d i:%d, Enabling Erase & Program for BBTABLE block.\n",
                static_cast<int>(4 - d), static_cast<int>(b), index);
      SelectTableBlock(true);
    });
    m_bbt.Found(d, block, index);
  }
  // The result does not depend on what was found, so a table on one DUT does not cut the search
  // short for the others.
  return true;
}

BB_SCHEME_REGISTER(0xFC, "Generic MPF NFC IMX25 BBT", kFile, &BadBlockMgr::New<BBMgr_GMPF_NFC_IMX25_BBT>);
