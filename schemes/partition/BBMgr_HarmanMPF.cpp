// "Harman Multiple Partition style": the QMP partition map on any page size, with the 64-entry
// mark table from the job's mark parameters.
#include "platform/debug.h"
#include "schemes/partition/QMPPartitionMap.h"

namespace {

PartitionMap::Options MapOptions() {
  PartitionMap::Options o;
  o.file = "BBMgr_HarmanMPF";
  o.select = PartitionMap::SELECT_PADS;
  o.capacity_text = PartitionMap::CAPACITY_DUT;
  o.marks.form = SpecialBBmarkTable::FORM_PARAM_64;
  return o;
}

class BBMgr_HarmanMPF : public QMPPartitionMap {
 public:
  explicit BBMgr_HarmanMPF(const BB_SCHEME_PARAMS& params)
      : QMPPartitionMap(params, MapOptions()) {}
  ~BBMgr_HarmanMPF() override { dbgprintf("BBMgr_HarmanMPF: dtor\n"); }
};

}  // namespace

BB_SCHEME_REGISTER(0xBE, "Harman Multiple Partition style", "BBMgr_HarmanMPF",
                   &BadBlockMgr::New<BBMgr_HarmanMPF>);
