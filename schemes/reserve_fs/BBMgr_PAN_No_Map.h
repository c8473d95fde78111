// "PAN No Map style" (0x7F): the image goes into the data part of the boot area
// (PanBootArea.h); each socket's bad data blocks are replaced from the reserve at the area's
// top, counted down, and nothing else is written. A socket with more listed bad blocks than
// reserve blocks, anywhere on the device, is failed.
#pragma once
#include <memory>

#include "bbm/BadBlockMgr.h"
#include "platform/types.h"

class BBMgrPAN_No_Map : public BadBlockMgr {
 public:
  explicit BBMgrPAN_No_Map(const BB_SCHEME_PARAMS& params);

  // The base set-up; the reserve and every block above it deselected for programming.
  void Initialize() override;
  void BlockNumTranslate(u32 logical, u32 phys[4]) override;
  u32 NumBlocksProgGet() override;
  u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
  // The base checks, the per-socket limit, then each socket's boot-area map.
  bool BadBlocksReadNotify() override;
  ~BBMgrPAN_No_Map() override;

  u32 m_dwBootBlocks;
  u32 m_dwBootReserve;
  u32* m_pdwBootMap[4];

 private:
  std::unique_ptr<u32[]> m_MapStore;  // the four maps (run-time heap)
};
