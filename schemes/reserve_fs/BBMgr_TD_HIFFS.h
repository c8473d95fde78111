// "MTK_MTD_MP" (0xD6): a HiFFS image on a device whose last max + 2 blocks are the reserve.
// Every image block keeps its number; each socket's bad user blocks are replaced from the top of
// the reserve down, skipping bad reserve blocks. The first two good reserve blocks are the map
// blocks: the image's logical blocks NumBlocksProgGet() - max - 1 and - 2 are placed there, and
// page 0 of each gets a HiFFS map sector (HiFFSMapSector.h) of that socket, sequence 0 in map
// block 1 (the second good block) and 1 in map block 2 (the first); the rest of those pages is
// 0xFF. The rest of the reserve is not programmed.
#pragma once
#include "bbm/BadBlockMgr.h"
#include "bbm/HostServices.h"
#include "platform/types.h"

class BBMgr_TD_HIFFS : public BadBlockMgr {
 public:
  explicit BBMgr_TD_HIFFS(const BB_SCHEME_PARAMS& params);
  ~BBMgr_TD_HIFFS() override;

  void Initialize() override;
  bool BadBlocksReadNotify() override;
  void BlockNumTranslate(u32 block, u32 phys[4]) override;
  u32 NumBlocksProgGet() override;
  u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override;

  // Reserve blocks: max + 2.
  u32 ReserveBlocks() const { return m_blk_bad_max + 2; }

  // The most bad blocks whose reserve (max + 2 blocks) one map sector describes.
  static constexpr u32 kMaxBadBlocks = 118;

  u32 m_MapLogBlk_1 = 0;
  u32 m_MapLogBlk_2 = 0;
  u32 m_RBAStart = 0;
  u32 m_Map_PhyBlk_1[4] = {};
  u32 m_Map_PhyBlk_2[4] = {};
  bbm::HostArrays<u8> m_MapSector_1;
  bbm::HostArrays<u8> m_MapSector_2;

 private:
  // Socket d's reserve entries and replacements (dwReDirectBlk) from its list.
  void BuildEntries(u32 d, u32* entries);
};
