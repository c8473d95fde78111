#include "schemes/partition/BBMgr_QualcommEFS.h"

#include <cstdio>

#include "platform/debug.h"

namespace {
constexpr const char* kFile = "BBMgr_QualcommEFS";
}

BBMgr_QualcommEFS::BBMgr_QualcommEFS(const BB_SCHEME_PARAMS& p)
    : BBMgr_Qualcomm(p), m_efs(*this, kFile, EfsLayout::Gap::Unmapped) {}

BBMgr_QualcommEFS::~BBMgr_QualcommEFS() {
  dbgprintf("BBMgr_QualcommEFS: dtor\n");
  m_efs.Release();
}

BadBlockMgr* BBMgr_QualcommEFS::Construct(BB_SCHEME_PARAMS* p) { return New<BBMgr_QualcommEFS>(p); }

void BBMgr_QualcommEFS::Initialize() {
  BadBlockMgr::Initialize();
  m_efs.Initialize();
}

void BBMgr_QualcommEFS::BlockNumTranslate(u32 logical, u32 phys[4]) {
  m_efs.BlockNumTranslate(logical, phys);
}

bool BBMgr_QualcommEFS::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  return m_efs.CheckAndMap([this](u32 d, char* text, std::size_t size) {
    const u32 socket = SocketNumChange(d + 1);
    if (m_efs.FSStartListed(d)) {
      std::snprintf(text, size, "Device FS Start block is bad on DUT %u.", socket);
      return true;
    }
    return m_efs.PaddingTooSmall(d, text, size);
  });
}

void BBMgr_QualcommEFS::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                                    ImagePageInfo& window) {
  BadBlockMgr::PageDataGet(block, page, mode, data, window);
  m_efs.GuardPage(block, page, mode, data);
}

BB_SCHEME_REGISTER(0x9, "Qualcomm MSM6100 EFS style", "BBMgr_QualcommEFS",
                   &BBMgr_QualcommEFS::Construct);
