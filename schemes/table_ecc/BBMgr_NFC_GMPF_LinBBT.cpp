#include "schemes/table_ecc/BBMgr_NFC_GMPF_LinBBT.h"

#include <algorithm>

#include "bbm/ByteOrder.h"
#include "ecc/IMX_NFC_RS.h"
#include "host/LM_Phapi.h"
#include "platform/debug.h"

namespace {

constexpr const char* kFile = "BBMgr_NFC_GMPF_LinBBT";
constexpr u32 kSigOffset = 512;
constexpr u32 kEccOffset = 519;
constexpr u32 kEccBytes = 9;
constexpr u32 kTableBytes = kSigOffset;  // entries end below the signature: 2048 blocks

SpecialBBmarkTable::Options MarkOptions() {
  SpecialBBmarkTable::Options o;
  o.form = SpecialBBmarkTable::FORM_CTOR_64;
  return o;
}

}  // namespace

PartitionMap::Options BBMgr_NFC_GMPF_LinBBT::MapOptions() {
  PartitionMap::Options o;
  o.file = kFile;
  o.partitions = 16;
  o.prefix = "QMP";
  o.end_check = PartitionMap::END_AT_OR_BEYOND;
  // Deselect all, select each partition's data blocks, one commit.
  o.select = PartitionMap::SELECT_DATA_ONLY;
  o.map_fill = PartitionMap::FILL_NO_BLOCK;
  o.capacity_text = PartitionMap::CAPACITY_DUT;
  o.alloc_error_code = ALG_ERR_GENERAL;
  o.alloc_error_text = "No Enough memory allocated\n";
  return o;
}

LinBBT::Options BBMgr_NFC_GMPF_LinBBT::TableOptions() {
  LinBBT::Options o;
  o.file = kFile;
  o.layout.sig_offset = kSigOffset;
  o.layout.version_offset = kSigOffset + 4;
  o.layout.ff_offset = kSigOffset + 5;
  o.layout.ff_count = 2;
  o.layout.sector_gap = 0;  // the table bytes run straight from byte 0
  o.alloc_error_code = ALG_ERR_GENERAL;
  o.alloc_error_text = "No Enough memory allocated\n";
  return o;
}

// The mark table is built here, so a bus width other than 8 or 16 bits stops the construction.
BBMgr_NFC_GMPF_LinBBT::BBMgr_NFC_GMPF_LinBBT(const BB_SCHEME_PARAMS& params)
    : QMPPartitionMap(params, MapOptions()),
      m_marks(*this, kFile, MarkOptions()),
      m_bbt(*this, TableOptions()) {
  m_marks.SpecialBBmarkTableBuild();
}

BBMgr_NFC_GMPF_LinBBT::~BBMgr_NFC_GMPF_LinBBT() { dbgprintf("BBMgr_NFC_GMPF_LinBBT: dtor\n"); }

void BBMgr_NFC_GMPF_LinBBT::Initialize() {
  BadBlockMgr::Initialize();
  m_map.ReadPartitions();
  m_map.SelectBlocks();

  // The highest used partition carries the table, unless partition 1 is the only one.
  m_TableBlock = m_dev_blocks;
  bool any = false;
  for (u32 i = 0; i < m_map.Count(); ++i) {
    if (!m_map.IsPartitionUsed(i)) continue;
    m_TableBlock = m_map.Start(i);
    any = true;
  }
  if (!any || m_TableBlock == m_map.Start(0)) m_TableBlock = m_dev_blocks;

  // The entries of more than 2048 blocks would run into the signature at byte 512, and the page
  // must hold the signature and the ECC.
  if (m_TableBlock < m_dev_blocks &&
      (m_dev_blocks > kTableBytes * 4 || m_page_sz_bytes < kEccOffset + kEccBytes))
    m_prog_api_p->ExceptionRaise(ALG_ERR_GENERAL, __LINE__, kFile,
                                 "Bad block table page holds at most 2048 blocks.");

  m_map.AllocateMaps();
  m_bbt.Allocate();
}

// A logical block no partition maps on an active DUT, or whose map runs past the device, is an
// error; a failed DUT gets no block.
void BBMgr_NFC_GMPF_LinBBT::BlockNumTranslate(u32 logical, u32 phys[4]) {
  m_map.BlockNumTranslate(logical, phys);
  const u16 active = ::ActiveDUTMaskGet();
  for (u32 d = 0; d < 4; ++d) {
    if (phys[d] < m_dev_blocks) continue;
    if ((active & (1u << d)) != 0) m_prog_api_p->ExceptionRaise(ALG_ERR_RANGE, __LINE__, kFile, "");
    phys[d] = PartitionMap::NO_BLOCK;
  }
}

bool BBMgr_NFC_GMPF_LinBBT::BadBlocksReadNotify() {
  dbgprintf("\nBBMgr_NFC_GMPF_LinBBT::BadBlocksReadNotify()\n");
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  dbgprintf("\nBBMgr_NFC_GMPF_LinBBT::BadBlocksReadNotify(); Build BBT\n");
  for (u32 d = 0; d < 4; ++d) BuildTablePage(d);
  dbgprintf("\nCall:  BBMgr_NFC_GMPF_LinBBT::MapBlocks()\n");
  dbgprintf("BBMgr_NFC_GMPF_LinBBT::MapBlocks()\n");
  MapBlocks();
  return false;
}

void BBMgr_NFC_GMPF_LinBBT::BuildTablePage(u32 dut) {
  u8* page = m_bbt.Page(dut);
  if (page == nullptr || m_TableBlock >= m_dev_blocks) return;
  std::fill(page, page + m_page_sz_bytes, u8{0xFF});
  m_bbt.BuildPage(dut, true);
  // A 16-bit bus carries the signature and version with each byte pair exchanged; the table
  // bytes and the ECC are written as they stand.
  if (m_dev_word_size == 2) bbm::bytes::SwapPairs(page + kSigOffset, 6);
  ecc::ComputeNFC_ECC(page, page + kEccOffset);
  dbgprintf("\n ECC for Socket# %d: ", static_cast<int>(4 - dut));
  for (u32 i = 0; i < kEccBytes; ++i) dbgprintf("%02X ", page[kEccOffset + i]);
  dbgprintf("\n");
}

void BBMgr_NFC_GMPF_LinBBT::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                                        ImagePageInfo& window) {
  if (block >= NumBlocksProgGet() || page >= m_pages_per_blk)
    m_prog_api_p->ExceptionRaise(ALG_ERR_RANGE, __LINE__, kFile, "");
  mode = DATA_MODE_COMMON;
  BadBlockMgr::PageDataGet(block, page, mode, data, window);
  if (block < m_TableBlock || page != 0) return;
  dbgprintf("\n Location of BBT is Block# %d; page %d\n", static_cast<int>(block),
            static_cast<int>(page));
  mode = DATA_MODE_PER_DUT;
  for (u32 d = 0; d < 4; ++d) data[d] = m_bbt.Page(d);
}

BB_SCHEME_REGISTER(0xA0, "Multi-Partition w NFC an BBT", kFile,
                   &BadBlockMgr::New<BBMgr_NFC_GMPF_LinBBT>);
