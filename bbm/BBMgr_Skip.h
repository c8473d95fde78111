// "Skip Bad Blocks": each socket receives the image's logical block n in its (n + 1)-th good
// block. Base of most skip-style schemes; a subclass that overrides one BlockNumTranslate form
// brings the other back with `using BBMgr_Skip::BlockNumTranslate;`.
#pragma once
#include "bbm/BadBlockMgr.h"

class BBMgr_Skip : public BadBlockMgr {
 public:
  using BadBlockMgr::BadBlockMgr;
  ~BBMgr_Skip() override;

  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

  // The three-argument form with start 0.
  void BlockNumTranslate(u32 logical, u32 phys[4]) override;
  // min(image blocks, device blocks - maximum bad blocks).
  u32 NumBlocksProgGet() override;
  u32 NumBlocksReadGet() override;

  // Skip translation counted from block start; a result beyond the device on any DUT, active or
  // not, is error 40.
  virtual void BlockNumTranslate(u32 logical, u32 phys[4], u32 start);
};
