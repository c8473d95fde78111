// "MPF IECC": the QMP partitions with each socket's bad blocks skipped inside the partition and
// only the first Length blocks of each programmed; the devices' on-chip ECC is asked for from
// "Internal ECC Starting Block #" on. The scan is offered four table pages in the last four
// blocks, none of which it reads.
#include "platform/debug.h"
#include "schemes/partition/MPFIECCPartitionMap.h"

namespace {

constexpr const char* kFile = "BBMgr_MPF_IECC";

const MPFIECCPartitionMap::Scheme kScheme = {
    kFile,
    "BBMgr_MPF_IECC was built on %s %s  Int. ECC Block# :%d dbg:%d",
    "Internal ECC Starting Block #",
    0,
    false,
};

class BBMgr_MPF_IECC : public MPFIECCPartitionMap {
 public:
  explicit BBMgr_MPF_IECC(const BB_SCHEME_PARAMS& params) : MPFIECCPartitionMap(params, kScheme) {}

  int BB_TableQueryPage(int index, int& block, int& page) override {
    if (index < 0 || index > 3) return 0;
    block = static_cast<int>(m_dev_blocks) - 4 + index;
    page = 0;
    return 1;
  }

  int QueryExpOnChipECCState(int block) override {
    return static_cast<u32>(block) >= SchemeBlock() ? 0xF : 0;
  }
};

}  // namespace

BB_SCHEME_REGISTER(0x101, "MPF IECC", kFile, &BadBlockMgr::New<BBMgr_MPF_IECC>);
