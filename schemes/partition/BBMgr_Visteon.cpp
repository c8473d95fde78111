// "BBM_Visteon": the QMP partition map with 256 partitions ("QMP Partition 1 Start" to
// "QMP Partition 256 Length", all required), on pages of 512, 2048 or 4096 bytes, with a mark
// table of one entry per spare byte from the job's mark parameters.
#include "platform/debug.h"
#include "schemes/partition/QMPPartitionMap.h"

namespace {

PartitionMap::Options MapOptions() {
  PartitionMap::Options o;
  o.file = "BBMgr_Visteon";
  o.partitions = 256;
  o.select = PartitionMap::SELECT_PADS;
  o.capacity_text = PartitionMap::CAPACITY_SKT;
  o.marks.form = SpecialBBmarkTable::FORM_PARAM_SPARE;
  o.marks.page_sizes = SpecialBBmarkTable::PAGES_TO_4096;
  return o;
}

class BBMgr_Visteon : public QMPPartitionMap {
 public:
  explicit BBMgr_Visteon(const BB_SCHEME_PARAMS& params) : QMPPartitionMap(params, MapOptions()) {}
  ~BBMgr_Visteon() override { dbgprintf("BBMgr_Visteon: dtor\n"); }
};

}  // namespace

BB_SCHEME_REGISTER(0x109, "BBM_Visteon", "BBMgr_Visteon", &BadBlockMgr::New<BBMgr_Visteon>);
