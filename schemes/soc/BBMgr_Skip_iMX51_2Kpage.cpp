#include "schemes/soc/BBMgr_Skip_iMX51_2Kpage.h"

#include <algorithm>

#include "ecc/IMX51_BCH.h"
#include "platform/debug.h"
#include "schemes/partition/SMPPartitionMap.h"

namespace {
constexpr const char* kFile = "BBMgr_Skip_iMX51_2Kpage";
constexpr u32 kMaxBlocks = 2048;  // 512 table bytes, four blocks a byte

LinBBT::Options TableOptions() {
  LinBBT::Options o;
  o.file = kFile;
  o.layout.sig_offset = 512;
  o.layout.version_offset = 516;
  o.layout.ff_offset = 517;
  o.layout.ff_count = 3;
  o.alloc_error_code = ALG_ERR_NO_MEMORY;
  o.alloc_error_text = "Cannot allocate the bad block table pages";
  o.mirror_page = true;
  return o;
}

PartitionMap::Options PartitionOptions() {
  PartitionMap::Options o = SMPPartitionMap::Layout(kFile, BBMgr_Skip_iMX51_2Kpage::kPartitions);
  o.unit = PartitionMap::UNIT_MAIN_BYTES;
  o.select = PartitionMap::SELECT_NONE;
  o.marks.form = SpecialBBmarkTable::FORM_NONE;
  return o;
}
}  // namespace

BBMgr_Skip_iMX51_2Kpage::BBMgr_Skip_iMX51_2Kpage(const BB_SCHEME_PARAMS& p)
    : ImxTopBlockScheme(p, {kFile, 2, "No block for the bad block tables on Skt%d"}),
      m_bbt(*this, TableOptions()),
      m_parts(*this, PartitionOptions()) {
  u32 offset = 0;
  if (m_prog_api_p->SFValueGet("Bad Block Marker Offset", &offset) != 0) m_bb_mark_offset = offset;
}

BBMgr_Skip_iMX51_2Kpage::~BBMgr_Skip_iMX51_2Kpage() {
  dbgprintf("BBMgr_Skip_iMX51_2Kpage: dtor\n");
}

void BBMgr_Skip_iMX51_2Kpage::Initialize() {
  BadBlockMgr::Initialize();
  // The block size in bytes divides the partition parameters: checked before they are read.
  if (m_MainBytes != 2048) {
    dbgprintf("BBM Skip_iMX51_2Kpage only support device with 2048 bytes page size.\n");
    ErrorRaise(ALG_ERR_RANGE, __LINE__, kFile, nullptr);
  }
  // Table bytes past 511 would fall on the signature.
  if (m_dev_blocks > kMaxBlocks)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile,
               "Skip_iMX51_2Kpage supports devices of at most 2048 blocks.");
  m_parts.ReadPartitions();
  AllocateMaps();
  SelectBlocks();
  m_bbt.Allocate();
  BuildTables();
}

void BBMgr_Skip_iMX51_2Kpage::SelectBlocks() {
  const u64 dev = m_dev_blocks;
  auto set = [this](u64 from, u64 to, bool on) {
    for (u64 b = from; b < to; ++b)
      m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, static_cast<u32>(b), on);
  };
  u64 trail = 0;
  for (u32 i = 0; i < m_parts.Count(); ++i) {
    const u32 start = m_parts.Start(i);
    const u32 end_block = m_parts.End(i);
    const u32 length = m_parts.Length(i);
    const u64 data_end = static_cast<u64>(start) + length;
    // The blocks the skip maps cover: data above them would have no block.
    if (length != 0 && data_end > ImageBlocks())
      ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile,
                 "Partition data exceed the blocks left for bad blocks.");
    set(start, data_end, true);
    // An End of 0xFFFFFFFF runs to the device's end.
    const u64 end = std::min<u64>(end_block, dev - 1);
    set(data_end, end + 1, false);
    trail = std::max<u64>(data_end, end_block == 0xFFFFFFFFu ? 0 : end + 1);
  }
  // The table blocks are programmed even where the last partition's range reaches them.
  const u64 tables = dev >= 2 ? dev - 2 : 0;
  set(trail, tables, false);
  set(tables, dev, true);
  m_prog_api_p->BlockFlagsCommit();
}

void BBMgr_Skip_iMX51_2Kpage::BuildTables() {
  m_bbt.ClearPages();
  for (u32 d = 0; d < kMaxSockets; ++d)
    for (bool main : {false, true}) {
      u8* page = m_bbt.BuildPage(d, main);
      if (page != nullptr) ecc::ECC_Skip_iMX51_8BYTE(page, page + 520);
    }
}

bool BBMgr_Skip_iMX51_2Kpage::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  // The highest image block the host has selected.
  u32 last = NO_BLOCK;
  const u32 tables = m_dev_blocks >= 2 ? m_dev_blocks - 2 : 0;
  for (u32 l = std::min(ImageBlocks(), tables); l-- > 0;)
    if (m_prog_api_p->BlockFlagGet(BLKFLAG_PROGRAM, l)) {
      last = l;
      break;
    }
  const bool stop = MapBlocks(last);
  BuildTables();
  return stop;
}

void BBMgr_Skip_iMX51_2Kpage::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                                          ImagePageInfo& window) {
  BadBlockMgr::PageDataGet(block, page, mode, data, window);
  if (page != 0 || block + 2 < m_dev_blocks || block >= m_dev_blocks) return;
  const bool main = block == m_dev_blocks - 1;
  mode = DATA_MODE_PER_DUT;
  for (u32 d = 0; d < kMaxSockets; ++d) data[d] = TablePage(d, main);
}

BB_SCHEME_REGISTER(0xC5, "Skip_iMX51_2Kpage", kFile, &BadBlockMgr::New<BBMgr_Skip_iMX51_2Kpage>);
