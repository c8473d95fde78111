#include "schemes/soc/BBMgr_Skip_MX31.h"

#include "platform/debug.h"

namespace {
constexpr const char* kFile = "BBMgr_Skip_MX31";

ImxDpsScheme::DpsForm Form() {
  ImxDpsScheme::DpsForm f;
  f.top = {kFile, 4, "Not enough good blocks for the DPS blocks on Skt%d"};
  f.area_pages = 8;
  f.structure_gap = 16;
  f.select = ImxDpsScheme::SELECT_EVERY_BLOCK;
  f.fixed = {};
  f.ecc = &imxdps::Mx31Ecc;
  f.signature_log = nullptr;
  f.signature_trace = nullptr;
  return f;
}
}  // namespace

BBMgr_Skip_MX31::BBMgr_Skip_MX31(const BB_SCHEME_PARAMS& p) : ImxDpsScheme(p, Form()) {
  BBMarkerOffsetOptionRead(kFile, __LINE__);
}

BBMgr_Skip_MX31::~BBMgr_Skip_MX31() { dbgprintf("BBMgr_Skip_MX31: dtor\n"); }

void BBMgr_Skip_MX31::Initialize() {
  BadBlockMgr::Initialize();
  DpsInitialize();
}

bool BBMgr_Skip_MX31::BadBlocksReadNotify() {
  // The image part ends below the first free block.
  return DpsBadBlocksReadNotify(FirstFreeLogical() - 1);
}

void BBMgr_Skip_MX31::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                                  ImagePageInfo& window) {
  if (DpsPageData(block, page, mode, data)) return;
  BadBlockMgr::PageDataGet(block, page, mode, data, window);
}

BB_SCHEME_REGISTER(0x86, "Skip_MX31", kFile, &BadBlockMgr::New<BBMgr_Skip_MX31>);
