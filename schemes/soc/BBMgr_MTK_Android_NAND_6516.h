// "MTK Android Nand Writer 6516" (0xEE): the image skip-mapped from block 0 as "Skip Bad Blocks"
// lays it out, plus a marker block in the last block of every device, programmed as the last
// logical block:
//   pages 0, 1, p - 4, p - 2   "RE-MARK BAD BLOCK MECHANISM IS ENABLED!!" and its 0x00 at byte 0,
//                              0x00 at spare byte 2 x "BB: mark position" (default 48), 0xFF
//                              elsewhere; on a 16-bit bus the text's first 42 bytes pair-swapped
//   page p - 1                 the socket's bad blocks, 32-bit big-endian words from byte 0, the
//                              rest of the page (spare area too) 0x00
//   other pages                0xFF
// Erase covers the translated blocks of the job only.
#pragma once
#include <vector>

#include "bbm/BBMgr_Skip.h"
#include "bbm/HostServices.h"

class BBMgr_MTK6516 : public BBMgr_Skip {
 public:
  explicit BBMgr_MTK6516(const BB_SCHEME_PARAMS& params);
  ~BBMgr_MTK6516() override;

  void Initialize() override;
  bool BadBlocksReadNotify() override;
  using BBMgr_Skip::BlockNumTranslate;
  void BlockNumTranslate(u32 logical, u32 phys[4], u32 start) override;
  // The skip count plus the marker block.
  u32 NumBlocksProgGet() override;
  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override;
  bool NeedBBMStyleErase() override { return true; }

  static constexpr u32 kMarkBytes = 41;  // the text and its 0x00
  static const char MARK[kMarkBytes];

  // Logical block of the marker block (the last one the job programs); 32 bits wide so that a
  // device of more than 65536 blocks keeps it apart from the image's blocks.
  u32 m_usMarkerBlock = 0;
  bool m_bSetBBTable = false;
  u32 m_dwMarkPos = 24;  // in 16-bit units from the start of the spare area
  bbm::HostArrays<u8> m_pListPage;
  std::vector<u8> m_marker_page;  // text and erased pages of the marker block
};
