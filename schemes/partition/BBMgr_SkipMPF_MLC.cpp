// "Multiple Parition Skip for MLC": the QMP partition map on any page size, with the 64-entry
// mark table from the job's mark parameters. While the host runs a program step, a page whose
// image data (main and spare area) are all 0xFF is left unprogrammed; verify and read get it as
// it is, so the erased page compares with the image's 0xFF bytes.
#include "bbm/LeftOutData.h"
#include "bbm/SkipCommon.h"
#include "platform/debug.h"
#include "schemes/partition/QMPPartitionMap.h"

namespace {

PartitionMap::Options MapOptions() {
  PartitionMap::Options o;
  o.file = "BBMgr_SkipMPF_MLC";
  o.select = PartitionMap::SELECT_PADS;
  o.capacity_text = PartitionMap::CAPACITY_DUT;
  o.marks.form = SpecialBBmarkTable::FORM_PARAM_64;
  return o;
}

class BBMgr_SkipMPF_MLC : public QMPPartitionMap {
 public:
  explicit BBMgr_SkipMPF_MLC(const BB_SCHEME_PARAMS& params)
      : QMPPartitionMap(params, MapOptions()) {}
  ~BBMgr_SkipMPF_MLC() override { dbgprintf("BBMgr_SkipMPF_MLC: dtor\n"); }

  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override {
    BadBlockMgr::PageDataGet(block, page, mode, data, window);
    mode = DATA_MODE_COMMON;
    const DEV_OP_INFO* op = m_prog_api_p->DevOpInfoGet();
    if (op == nullptr || op->dev_op != AlgorithmTypes::PROGRAM) return;
    // The whole page in bytes (on an x16 bus twice its word count).
    if (!bbm::LeftOutDataGuard::Erased(data[0], m_page_sz_bytes)) return;
    SkipCommon::LeavePageOut(mode, data);
    dbgprintf("Page Skip on Blk = %u, Page = %u\n", block, page);
  }
};

}  // namespace

BB_SCHEME_REGISTER(0x99, "Multiple Parition Skip for MLC", "BBMgr_SkipMPF_MLC",
                   &BadBlockMgr::New<BBMgr_SkipMPF_MLC>);
