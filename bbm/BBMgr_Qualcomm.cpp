#include "bbm/BBMgr_Qualcomm.h"

#include "platform/debug.h"

BBMgr_Qualcomm::~BBMgr_Qualcomm() { dbgprintf("BBMgr_Qualcomm: dtor\n"); }

BadBlockMgr* BBMgr_Qualcomm::Construct(BB_SCHEME_PARAMS* p) { return New<BBMgr_Qualcomm>(p); }

void BBMgr_Qualcomm::NewImageDataNotify() {}

BB_SCHEME_REGISTER(0x6, "Qualcomm MSM6100 style", "BBMgr_Qualcomm", &BBMgr_Qualcomm::Construct);
