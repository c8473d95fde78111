// "AMAX GBBM v2.2" (0x70): the GBBM version-2.2 layout of "GBBM v2.2 for SMD Image Format", with
// the special pages built again from the bad-block lists each time the algorithm asks for logical
// block 0, page 0.
#pragma once
#include "schemes/reserve_fs/BBMgr_GBBM22_SMDImageFormat.h"

class BBMgr_GBBM22_AMAX : public BBMgr_GBBM22_SMDImageFormat {
 public:
  explicit BBMgr_GBBM22_AMAX(const BB_SCHEME_PARAMS& params);
};
