// "Humax Multiple Partition style": the QMP partition map on pages of 512, 2048 or 4096 bytes,
// with a mark table of one entry per spare byte from the job's mark parameters.
#include "platform/debug.h"
#include "schemes/partition/QMPPartitionMap.h"

namespace {

PartitionMap::Options MapOptions() {
  PartitionMap::Options o;
  o.file = "BBMgr_HumaxHDRMPF";
  o.select = PartitionMap::SELECT_PADS;
  o.capacity_text = PartitionMap::CAPACITY_SKT;
  o.marks.form = SpecialBBmarkTable::FORM_PARAM_SPARE;
  o.marks.page_sizes = SpecialBBmarkTable::PAGES_TO_4096;
  return o;
}

class BBMgr_HumaxHDRMPF : public QMPPartitionMap {
 public:
  explicit BBMgr_HumaxHDRMPF(const BB_SCHEME_PARAMS& params)
      : QMPPartitionMap(params, MapOptions()) {}
  ~BBMgr_HumaxHDRMPF() override { dbgprintf("BBMgr_HumaxHDRMPF: dtor\n"); }
};

}  // namespace

BB_SCHEME_REGISTER(0x9A, "Humax Multiple Partition style", "BBMgr_HumaxHDRMPF",
                   &BadBlockMgr::New<BBMgr_HumaxHDRMPF>);
