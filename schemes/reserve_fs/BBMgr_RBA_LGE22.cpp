#include "schemes/reserve_fs/BBMgr_RBA_LGE22.h"

#include "platform/debug.h"

BBMgrRBALGE22::~BBMgrRBALGE22() { dbgprintf("BBMgrRBALGE22: dtor\n"); }

void BBMgrRBALGE22::Initialize() { InitializeAreas({3952, 3968, "BBMgr_RBA_LGE22"}); }

BB_SCHEME_REGISTER(0x118, "RBALGE22", "BBMgr_RBA_LGE22", &BadBlockMgr::New<BBMgrRBALGE22>);
