// "Qualcomm MSM6100 EFS style": a code area from block 0, an unprogrammed gap and an EFS area at a
// fixed device block (EfsLayout); the padding before the EFS start absorbs the code area's bad
// blocks. Base of "Qualcomm MSM6280 EFS style", which checks the bad blocks differently.
#pragma once
#include "bbm/BBMgr_Qualcomm.h"
#include "schemes/partition/EfsLayout.h"

class BBMgr_QualcommEFS : public BBMgr_Qualcomm {
 public:
  explicit BBMgr_QualcommEFS(const BB_SCHEME_PARAMS& p);
  ~BBMgr_QualcommEFS() override;

  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

  void Initialize() override;
  using BBMgr_Skip::BlockNumTranslate;
  void BlockNumTranslate(u32 logical, u32 phys[4]) override;
  bool BadBlocksReadNotify() override;
  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override;

  const EfsLayout& Layout() const { return m_efs; }

 protected:
  EfsLayout m_efs;
};
