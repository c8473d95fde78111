#include "bbm/BBMgr_None.h"

#include "platform/debug.h"

namespace {
const char kFile[] = "BBMgr_None";
}

BBMgr_None::BBMgr_None(const BB_SCHEME_PARAMS& params) : BadBlockMgr(params) {
  // Read here: the algorithm asks for the mark offset before Initialize.
  BBMarkerOffsetOptionRead(kFile, __LINE__);
}

BBMgr_None::~BBMgr_None() { dbgprintf("BBMgr_None: dtor\n"); }

BadBlockMgr* BBMgr_None::Construct(BB_SCHEME_PARAMS* p) { return New<BBMgr_None>(p); }

void BBMgr_None::BlockNumTranslate(u32 logical, u32 phys[4]) {
  for (int d = 0; d < 4; ++d) phys[d] = logical;
}

u32 BBMgr_None::NumBlocksProgGet() { return m_img_blocks < m_dev_blocks ? m_img_blocks : m_dev_blocks; }

u32 BBMgr_None::NumBlocksReadGet() { return m_img_blocks; }

bool BBMgr_None::BadBlocksReadNotify() { return false; }

BB_SCHEME_REGISTER(0x0, "None", "BBMgr_None", &BBMgr_None::Construct);
