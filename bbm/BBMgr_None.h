// "None": the image goes 1:1 into the devices; bad blocks are programmed like good ones and no
// socket fails for them. The lists are still filled and posted.
#pragma once
#include "bbm/BadBlockMgr.h"

class BBMgr_None : public BadBlockMgr {
 public:
  explicit BBMgr_None(const BB_SCHEME_PARAMS& params);
  ~BBMgr_None() override;

  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

  void BlockNumTranslate(u32 logical, u32 phys[4]) override;
  u32 NumBlocksProgGet() override;
  u32 NumBlocksReadGet() override;
  bool BadBlocksReadNotify() override;
};
