// "PAN No Map Config style" (0xA9): the boot-area layout of "PAN No Map style" (PanBootArea.h),
// with the per-socket limit counting only the bad blocks inside the boot area, against the job
// parameter "# of Allowable Bad Blocks in Boot Area" (default: the reserve size).
#pragma once
#include <memory>

#include "bbm/BadBlockMgr.h"
#include "platform/types.h"

class BBMgrPAN_No_Map_Config : public BadBlockMgr {
 public:
  explicit BBMgrPAN_No_Map_Config(const BB_SCHEME_PARAMS& params);

  // The base set-up, the allowance, the reserve and every block above it deselected.
  void Initialize() override;
  void BlockNumTranslate(u32 logical, u32 phys[4]) override;
  u32 NumBlocksProgGet() override;
  u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
  // The base checks, the per-socket limit, then each socket's boot-area map.
  bool BadBlocksReadNotify() override;
  ~BBMgrPAN_No_Map_Config() override;

  u32 m_BootAreaBlocks;
  u32 m_BootReserveBlocks;
  u32 m_AllowedBootBadBlocks;
  u32* m_BlockMap[4];

 private:
  std::unique_ptr<u32[]> m_MapStore;  // the four maps (run-time heap)
};
