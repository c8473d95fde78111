// "RBALGE22" (0x118): the "RBALGE25" design (BBMgr_RBA_LGE25.h) with the user block area
// 0 .. 3951, the table area 3952 .. 3967 (table copies: logical blocks 3952 and 3953) and the
// reserved block area 3968 .. N - 1.
#pragma once
#include "schemes/reserve_fs/BBMgr_RBA_LGE25.h"

class BBMgrRBALGE22 : public BBMgrRBALGE25 {
 public:
  using BBMgrRBALGE25::BBMgrRBALGE25;
  void Initialize() override;
  ~BBMgrRBALGE22() override;
};
