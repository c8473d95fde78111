// "Qualcomm MSM EFS Skip": the layout of "Qualcomm MSM6100 EFS style" (EfsLayout) with the gap
// mapped onto the padding after the code area; a gap block that would reach the EFS start is
// dropped. A bad block at the EFS start only moves the EFS area up.
#include <cstdio>

#include "bbm/BBMgr_Qualcomm.h"
#include "platform/debug.h"
#include "schemes/partition/EfsLayout.h"

namespace {

constexpr const char* kFile = "BBMgr_QualcommSkipEFS";

class BBMgr_QualcommSkipEFS : public BBMgr_Qualcomm {
 public:
  explicit BBMgr_QualcommSkipEFS(const BB_SCHEME_PARAMS& p)
      : BBMgr_Qualcomm(p), m_efs(*this, kFile, EfsLayout::Gap::Padding) {}
  ~BBMgr_QualcommSkipEFS() override {
    dbgprintf("BBMgr_QualcommSkipEFS: dtor\n");
    m_efs.Release();
  }

  void Initialize() override {
    BadBlockMgr::Initialize();
    m_efs.Initialize();
  }

  using BBMgr_Skip::BlockNumTranslate;
  void BlockNumTranslate(u32 logical, u32 phys[4]) override {
    m_efs.BlockNumTranslate(logical, phys);
  }

  bool BadBlocksReadNotify() override {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    return m_efs.CheckAndMap([this](u32 d, char* text, std::size_t size) {
      return m_efs.PaddingTooSmall(d, text, size);
    });
  }

  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override {
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    m_efs.GuardPage(block, page, mode, data);
  }

 private:
  EfsLayout m_efs;
};

}  // namespace

BB_SCHEME_REGISTER(0x2B, "Qualcomm MSM EFS Skip", "BBMgr_QualcommSkipEFS",
                   &BadBlockMgr::New<BBMgr_QualcommSkipEFS>);
