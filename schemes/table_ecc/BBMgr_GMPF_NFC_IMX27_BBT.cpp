/*
 * Adapts the parent i.MX table scheme to a reserved tail at the end of the device. MapTables
 * places the main and mirror table of each DUT on good tail blocks and writes the result into the
 * partition map. PageDataGet then fills page 0 of the two logical table blocks through
 * BuildTablePage, and BB_TableAnalyzeResult uses m_bbt to decide whether the read-back goes on.
 */
#include "schemes/table_ecc/BBMgr_GMPF_NFC_IMX27_BBT.h"

#include "bbm/BadList.h"
#include "bbm/HostServices.h"
#include "host/LM_Phapi.h"
#include "platform/debug.h"

namespace {
constexpr const char* kFile = "BBMgr_GMPF_NFC_IMX27_BBT";
constexpr u32 kTail = 4;
}  // namespace

GMPFPartitionMap::Options BBMgr_GMPF_NFC_IMX27_BBT::SchemeOptions(const BB_SCHEME_PARAMS& p) {
  // The parent's options are the starting point; the lines below replace the ones that differ, so
  // a change in the parent reaches this scheme too.
  Options o = BBMgr_GMPF_NFC_IMX_ECC_BBT::SchemeOptions(p);
  o.file = kFile;
  o.class_name = "BBMgr_GMPF_NFC_IMX27_BBT";
  o.table_partition = TABLE_PARTITION_NONE;
  o.select_top_blocks = 2;
  o.reserved_tail = kTail;
  o.tail_text = "There are no enough blocks for BBTs.";
  o.print_mapped = false;
  return o;
}

BBMgr_GMPF_NFC_IMX27_BBT::BBMgr_GMPF_NFC_IMX27_BBT(const BB_SCHEME_PARAMS& p)
    : BBMgr_GMPF_NFC_IMX_ECC_BBT(p, SchemeOptions(p)) {}

BBMgr_GMPF_NFC_IMX27_BBT::~BBMgr_GMPF_NFC_IMX27_BBT() {
  dbgprintf("BBMgr_GMPF_NFC_IMX27_BBT: dtor\n");
}

int BBMgr_GMPF_NFC_IMX27_BBT::GetNumBlocksPreProg() { return 2; }

bool BBMgr_GMPF_NFC_IMX27_BBT::BB_TableAnalyzeResult(int index, u16* data[4]) {
  if (!ReadTables(index, data, true)) return false;
  const u16 active = ::ActiveDUTMaskGet();
  // A found block of 0 stands for no table yet. One active DUT without a table keeps the search
  // going for all.
  for (u32 d = 0; d < 4; ++d)
    if ((active & (1u << d)) != 0 && m_bbt.FoundBlock(d) == 0) return true;
  return false;
}

void BBMgr_GMPF_NFC_IMX27_BBT::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                                           ImagePageInfo& window) {
  BadBlockMgr::PageDataGet(block, page, mode, data, window);
  mode = DATA_MODE_COMMON;
  if (m_dev_blocks < 2 || block < m_dev_blocks - 2) return;
  if (page != 0) {
    // Only page 0 of the table blocks is programmed.
    for (u32 d = 0; d < 4; ++d) data[d] = nullptr;
    return;
  }
  mode = DATA_MODE_PER_DUT;
  // Main and mirror pages use the same buffers, so they are cleared before each build.
  m_bbt.ClearPages();
  for (u32 d = 0; d < 4; ++d) data[d] = BuildTablePage(d, block == m_dev_blocks - 1);
}

void BBMgr_GMPF_NFC_IMX27_BBT::MapTables(u32 d) {
  u32* map = m_map.Map(d);
  if (map == nullptr || m_dev_blocks < 2) return;
  const u32 main_block = m_dev_blocks - 1;
  const u32 mirror_block = m_dev_blocks - 2;
  bbm::TablePair at;
  // A device of no more blocks than the tail has no tail to place them in.
  if (m_dev_blocks > kTail)
    at = bbm::PlaceTablePair(bbm::BadList::Of(*this, d), main_block, m_dev_blocks - kTail);
  auto block_of = [](u64 b) {
    // The comparison is made on the 64-bit value, before narrowing, so kNoGood cannot turn into a
    // block number.
    return b == bbm::kNoGood ? PartitionMap::NO_BLOCK : static_cast<u32>(b);
  };
  map[main_block] = block_of(at.main);
  map[mirror_block] = block_of(at.mirror);
  if (at.Placed()) {
    Post("SKT:%d BBT[0] mapped %d --> %d, BBT[1] mapped %d --> %d\n", static_cast<int>(4 - d),
         static_cast<int>(main_block), static_cast<int>(map[main_block]),
         static_cast<int>(mirror_block), static_cast<int>(map[mirror_block]));
    return;
  }
  // The comparisons add up as 0 or 1. With one good block in the tail, found is 1 and the message
  // reports 4 - 1 = 3 bad blocks.
  const u32 found = (at.main != bbm::kNoGood) + (at.mirror != bbm::kNoGood);
  bbm::FailSocketF(m_prog_api_p, d, kTail - found, 0x5555,
                   "Too many bad (%d) blocks in BBTs reserved blocks on DUT%d",
                   static_cast<int>(kTail - found), static_cast<int>(SocketNumChange(d + 1)));
}

BB_SCHEME_REGISTER(0x10E, "Generic MPF IMX27 BBT", kFile, &BadBlockMgr::New<BBMgr_GMPF_NFC_IMX27_BBT>);
