// "QMP with BRCM ECC": "Qualcomm Multiple Partition style" as it is; no ECC is generated.
#include "platform/debug.h"
#include "schemes/partition/BBMgr_QualcommMPF.h"

namespace {

class BBMgr_QMP_BRCM_ECC : public BBMgr_QualcommMPF {
 public:
  explicit BBMgr_QMP_BRCM_ECC(const BB_SCHEME_PARAMS& params) : BBMgr_QualcommMPF(params) {
    dbgprintf("BBMgr_QMP_BRCM_ECC construct\n");
  }
  ~BBMgr_QMP_BRCM_ECC() override { dbgprintf("BBMgr_QMP_BRCM_ECC Destruct()\n"); }

  void Initialize() override {
    dbgprintf("BBMgr_QMP_BRCM_ECC Initialize()\n");
    BBMgr_QualcommMPF::Initialize();
  }
};

}  // namespace

BB_SCHEME_REGISTER(0xE7, "QMP with BRCM ECC", "BBMgr_QMPBRCMECC",
                   &BadBlockMgr::New<BBMgr_QMP_BRCM_ECC>);
