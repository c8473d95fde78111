#include "bbm/BBMgr_Skip.h"

#include "platform/debug.h"

namespace {
const char kFile[] = "BBMgr_Skip";
}

BBMgr_Skip::~BBMgr_Skip() { dbgprintf("BBMgr_Skip: dtor\n"); }

BadBlockMgr* BBMgr_Skip::Construct(BB_SCHEME_PARAMS* p) { return New<BBMgr_Skip>(p); }

void BBMgr_Skip::BlockNumTranslate(u32 logical, u32 phys[4]) { BlockNumTranslate(logical, phys, 0); }

void BBMgr_Skip::BlockNumTranslate(u32 logical, u32 phys[4], u32 start) {
  SkipTranslate(logical, phys, start, 0xF, kFile, __LINE__);
}

u32 BBMgr_Skip::NumBlocksProgGet() {
  const u32 room = m_dev_blocks - m_blk_bad_max;
  return m_img_blocks < room ? m_img_blocks : room;
}

u32 BBMgr_Skip::NumBlocksReadGet() { return NumBlocksProgGet(); }

BB_SCHEME_REGISTER(0x1, "Skip Bad Blocks", "BBMgr_Skip", &BBMgr_Skip::Construct);
