#include "schemes/reserve_fs/BBMgr_TD_HIFFS.h"

#include <algorithm>
#include <cstdio>

#include "bbm/BadList.h"
#include "include/AlgorithmTypes.h"
#include "platform/debug.h"
#include "schemes/reserve_fs/HiFFSMapSector.h"

namespace {

const char kFile[] = "BBMgr_TD_HIFFS";
namespace map = HiFFSMapSector;

}  // namespace

BBMgr_TD_HIFFS::BBMgr_TD_HIFFS(const BB_SCHEME_PARAMS& params) : BadBlockMgr(params) {
  dbgprintf("BBMgr_TD_HIFFS: ctor\n");
}

BBMgr_TD_HIFFS::~BBMgr_TD_HIFFS() {
  dbgprintf("BBMgr_TD_HIFFS: dtor\n");
  m_MapSector_1.Release();
  m_MapSector_2.Release();
}

void BBMgr_TD_HIFFS::Initialize() {
  dbgprintf("BBMgr_TD_HIFFS::Initialize()\n");
  BadBlockMgr::Initialize();
  for (u32 d = 0; d < kMaxSockets; ++d) {
    m_MapSector_1.At(d).AllocateOrRaise(m_prog_api_p, m_page_sz_bytes, "No memory for the map sectors",
                                        kFile, __LINE__, 0xFF);
    m_MapSector_2.At(d).AllocateOrRaise(m_prog_api_p, m_page_sz_bytes, "No memory for the map sectors",
                                        kFile, __LINE__, 0xFF);
  }
  // One sector holds 120 entries: a reserve of max + 2 blocks fits it up to 118 bad blocks.
  if (m_blk_bad_max > kMaxBadBlocks) {
    char line[128];
    std::snprintf(line, sizeof line,
                  "ERROR: ONLY 120 bad blocks at maximum supported!, but currently m_blk_bad_max = #%d\n",
                  static_cast<int>(m_blk_bad_max));
    m_prog_api_p->EvtLogPost(line);
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "Too many bad block allowed");
  }
  if (m_mainarea_sz_bytes < map::kSectorBytes)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "Page too small for the HiFFS map sector.");
  if (m_dev_blocks < ReserveBlocks())
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "RBA area exceeds device size.");
  const u32 blocks = NumBlocksProgGet();
  if (blocks < ReserveBlocks())
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "Image blks too few for the BBM map blocks.");

  m_MapLogBlk_1 = blocks - m_blk_bad_max - 1;
  m_MapLogBlk_2 = m_MapLogBlk_1 - 1;
  char line[192];
  std::snprintf(line, sizeof line,
                "The two sectors(#%d, #%d) of sector table are reserved as 'BBM map blocks' and there "
                "should be empty in your data file\n",
                static_cast<int>(m_MapLogBlk_1), static_cast<int>(m_MapLogBlk_2));
  m_prog_api_p->EvtLogPost(line);

  m_RBAStart = m_dev_blocks - ReserveBlocks();
  // Image blocks in the reserve would land on the blocks the replacements take.
  for (u32 b = m_RBAStart; b < blocks; ++b)
    if (b != m_MapLogBlk_1 && b != m_MapLogBlk_2) m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, b, false);
  m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, m_MapLogBlk_1, true);
  m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, m_MapLogBlk_2, true);
  m_prog_api_p->BlockFlagsCommit();
}

u32 BBMgr_TD_HIFFS::NumBlocksProgGet() { return std::min(m_img_blocks, m_dev_blocks); }

// ---------------------------------------------------------------- map blocks and sectors

bool BBMgr_TD_HIFFS::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  BlockNumTranslate_Skip(m_RBAStart + 1, m_Map_PhyBlk_1, m_RBAStart);
  BlockNumTranslate_Skip(m_RBAStart, m_Map_PhyBlk_2, m_RBAStart);
  dbgprintf("m_Map_PhyBlk_1[dut 0 ~ 3] = 0x%X, 0x%X, 0x%X, 0x%X\n", m_Map_PhyBlk_1[0],
            m_Map_PhyBlk_1[1], m_Map_PhyBlk_1[2], m_Map_PhyBlk_1[3]);
  dbgprintf("m_Map_PhyBlk_2[dut 0 ~ 3] = 0x%X, 0x%X, 0x%X, 0x%X\n", m_Map_PhyBlk_2[0],
            m_Map_PhyBlk_2[1], m_Map_PhyBlk_2[2], m_Map_PhyBlk_2[3]);
  u32 entries[map::kEntries];
  for (u32 d = 0; d < kMaxSockets; ++d) {
    BuildEntries(d, entries);
    map::Write(m_MapSector_2[d], 1, 0, entries, ReserveBlocks());
    map::Write(m_MapSector_1[d], 0, 0, entries, ReserveBlocks());
  }
  return false;
}

void BBMgr_TD_HIFFS::BuildEntries(u32 d, u32* entries) {
  const u32 reserve = ReserveBlocks();
  auto entry = [&](u32 block) { return map::EntryOf(entries, m_RBAStart, reserve, block); };
  std::fill(entries, entries + reserve, map::kFree);
  for (u32 b : {m_Map_PhyBlk_1[d], m_Map_PhyBlk_2[d]})
    if (u32* e = entry(b)) *e = map::kMapBlock;

  const bbm::BadList list = bbm::BadList::Of(*this, d);
  BadBlkTable* table = m_bad_blk_table[d];
  for (u32 i = 0; i < list.Count(); ++i) {
    BadBlkTable& bad = table[i];
    if (bad.dwBadBlk >= m_RBAStart) {
      bad.dwReDirectBlk = bad.dwBadBlk;
      if (u32* e = entry(bad.dwBadBlk)) *e = map::kBad;
      continue;
    }
    const u32 from = i == 0 ? m_dev_blocks - 1 : table[i - 1].dwReDirectBlk - 1;
    bad.dwReDirectBlk = map::StepPastListed(list, from, [](u32) {});
    if (u32* e = entry(bad.dwReDirectBlk)) *e = bad.dwBadBlk;
  }
}

void BBMgr_TD_HIFFS::BlockNumTranslate(u32 block, u32 phys[4]) {
  for (u32 d = 0; d < kMaxSockets; ++d) {
    phys[d] = bbm::BadList::Of(*this, d).Redirected(block);
    if (block == m_MapLogBlk_1) phys[d] = m_Map_PhyBlk_1[d];
    if (block == m_MapLogBlk_2) phys[d] = m_Map_PhyBlk_2[d];
  }
}

void BBMgr_TD_HIFFS::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                                 ImagePageInfo& window) {
  BadBlockMgr::PageDataGet(block, page, mode, data, window);
  if (page != 0 || (block != m_MapLogBlk_1 && block != m_MapLogBlk_2)) return;
  bbm::HostArrays<u8>& sectors = block == m_MapLogBlk_1 ? m_MapSector_1 : m_MapSector_2;
  mode = DATA_MODE_PER_DUT;
  for (u32 d = 0; d < kMaxSockets; ++d) data[d] = sectors[d];
}

BB_SCHEME_REGISTER(0xD6, "MTK_MTD_MP", kFile, &BadBlockMgr::New<BBMgr_TD_HIFFS>);
