#include "schemes/table_ecc/BBMgr_MPF_MECC.h"

#include "ecc/hamming.h"
#include "host/LM_Phapi.h"
#include "platform/debug.h"

namespace {
constexpr const char* kFile = "BBMgr_MPF_MECC";
constexpr u32 kSectors = 2;       // sectors 0 and 1 carry table bytes and the code
constexpr u32 kMaxBlocks = 4096;  // 512 table bytes per sector
}  // namespace

GMPFPartitionMap::Options BBMgr_MPF_MECC::SchemeOptions() {
  Options o;
  o.file = kFile;
  o.class_name = "BBMgr_MPF_MECC";
  o.end_check = PartitionMap::END_BEYOND;
  o.layout = NFCTablePage::Layout();
  o.mapped_not_used = false;
  return o;
}

NFCTablePage::Options BBMgr_MPF_MECC::PageOptions() {
  NFCTablePage::Options o;
  o.file = kFile;
  o.ecc = &BBMgr_MPF_MECC::ComputeECC_V1;
  o.ecc_bytes = 4;  // the rest of the nine-byte ECC place stays 0xFF
  o.swap = NFCTablePage::SWAP_BEFORE_ECC;
  // A known-answer check of the empty page can never pass with this code: there is none.
  o.self_check = false;
  return o;
}

BBMgr_MPF_MECC::BBMgr_MPF_MECC(const BB_SCHEME_PARAMS& p)
    : GMPFPartitionMap(p, SchemeOptions()), m_nfc(*this, m_bbt, PageOptions()) {}

BBMgr_MPF_MECC::~BBMgr_MPF_MECC() { dbgprintf("BBMgr_MPF_MECC: dtor\n"); }

void BBMgr_MPF_MECC::ComputeECC_V1(const u8* data, u8* ecc, int sectorOffset) {
  const ecc::HammingTerms t = ecc::HammingParityTerms(data + sectorOffset, 512);
  u32 w1 = 0;
  u32 w0 = 0;
  for (unsigned n = 0; n <= 8; ++n) {
    w1 |= u32{t.LP(n, true)} << (3 + n);
    w0 |= u32{t.LP(n, false)} << (3 + n);
  }
  for (unsigned k = 0; k <= 2; ++k) {
    w1 |= u32{t.CP(k, true)} << k;
    w0 |= u32{t.CP(k, false)} << k;
  }
  ecc[0] = static_cast<u8>(~(w1 >> 8));
  ecc[1] = static_cast<u8>(~w1);
  ecc[2] = static_cast<u8>(~(w0 >> 8));
  ecc[3] = static_cast<u8>(~w0);
}

void BBMgr_MPF_MECC::Initialize() {
  // Blocks from 4096 on would have no place in the page and be recorded good.
  if (m_dev_blocks > kMaxBlocks)
    Refuse(__LINE__, "MPF MECC supports devices of 4096 blocks at most.");
  if (m_page_sz_bytes < kSectors * NFCTablePage::kSectorBytes)
    Refuse(__LINE__, "MPF MECC needs pages of two 528-byte sectors or more.");
  GMPFPartitionMap::Initialize();
}

void BBMgr_MPF_MECC::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                                 ImagePageInfo& window) {
  BadBlockMgr::PageDataGet(block, page, mode, data, window);
  mode = DATA_MODE_COMMON;
  if (m_BBTEnabled != 0 || m_dev_blocks < 2 || block < m_dev_blocks - 2 || page != 0) return;
  const int blk = static_cast<int>(block);
  Post("PageDataGet Blk:%d P:%d S:%d BBT-enabled? %X", blk, static_cast<int>(page),
       static_cast<int>(m_page_sz_bytes), m_BBTEnabled);

  mode = DATA_MODE_PER_DUT;
  m_bbt.ClearPages();
  const bool main = block == m_dev_blocks - 1;
  const u16 active = ::ActiveDUTMaskGet();
  for (u32 d = 0; d < 4; ++d) {
    if ((active & (1u << d)) == 0) continue;
    NFCTablePage::Trace trace;
    trace.added = [&](u32 b, u32 at, u8 value) {
      if (m_DebugLevel > 1)
        Post("Dut: %x Tbl:%x: Adding B.Blk# %4d loc:%4x dat:%2x %2x", 4 - d, m_dev_blocks - block,
             static_cast<int>(b), at, value, b % 4);
    };
    trace.sector = [&](u32 s, const u8* e) {
      const u32 level = s == 0 ? 2 : 1;  // sector 0's line from level 2, sector 1's from 1
      if (m_DebugLevel < level) return;
      Post("ecc-tbl%uCheck %X %X %X %X %X %X %X %X %X", s, e[0], e[1], e[2], e[3], e[4], e[5], e[6],
           e[7], e[8]);
    };
    data[d] = m_nfc.Build(d, main, kSectors, trace);
  }
  if (m_DebugLevel != 0 && data[0] != nullptr)
    Post("Added BB-TABLE in image.bin %d %d %x %x", blk, static_cast<int>(page), data[0][512],
         data[0][513]);
}

bool BBMgr_MPF_MECC::BB_TableAnalyzeResult(int index, u16* data[4]) {
  const u32 block = m_dev_blocks - 4 + static_cast<u32>(index);
  auto searching = [&] {
    Post("BBMgr_MPF_MECC- Searching BB-tbl pageindex:#%d Blk#:%x Psize:%X", index, block,
         m_page_size);
  };
  if (m_DebugLevel != 0 && index == 0) searching();
  if (m_DebugLevel > 2 && index < 10) searching();
  if (index < 0 || index > 3 || data == nullptr) return false;

  const u16 active = ::ActiveDUTMaskGet();
  for (u32 d = 0; d < 4; ++d) {
    if ((active & (1u << d)) == 0) continue;
    const u8* page = m_bbt.TakeReadPage(d, data[d]);
    if (page == nullptr) continue;
    if (m_DebugLevel > 1)
      Post("BBMgr_MPF_MECC- Hello=>Dut:%d Page:%x indx:%d p_size:%x A_dut:%x dut:%x,%X %x",
           static_cast<int>(d), block, index, m_page_size, active, d, page[512], page[513]);
    if (!NFCTablePage::HasMainSignature(page)) continue;
    if (m_DebugLevel != 0)
      Post("BB-Signature found in device: %d  block: %d  index: %d", static_cast<int>(4 - d),
           static_cast<int>(block), index);
    m_bbt.Decode(d, page, block, [&](u32, u32) {
      // A table that marks its own block: the block is left out; with traces on, the main table
      // block is written again.
      if (m_DebugLevel == 0) return;
      Post("BBmark found: s:%d b:%d i:%d, Enabling Erase & Program for BBTABLE block.",
           static_cast<int>(4 - d), static_cast<int>(block), index);
      m_prog_api_p->BlockFlagSet(BLKFLAG_ERASE, m_dev_blocks - 1, true);
      m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, m_dev_blocks - 1, true);
      m_prog_api_p->BlockFlagsCommit();
    });
    m_bbt.Found(d, block, index);
  }
  return true;
}

BB_SCHEME_REGISTER(0xEA, "MPF MECC", kFile, &BadBlockMgr::New<BBMgr_MPF_MECC>);
