// "Qualcomm Multiple Partition style" (the copy under its second ID): the QMP partition map on
// pages of 512, 2048 or 4096 bytes, with a mark table from the job's mark parameters of 16, 64
// or 224 entries by page size.
#include "platform/debug.h"
#include "schemes/partition/QMPPartitionMap.h"

namespace {

PartitionMap::Options MapOptions() {
  PartitionMap::Options o;
  o.file = "BBMgr_Skip_MPF_OMAP";
  o.select = PartitionMap::SELECT_PADS;
  o.capacity_text = PartitionMap::CAPACITY_SKT;
  o.marks.form = SpecialBBmarkTable::FORM_PARAM_BY_PAGE;
  return o;
}

class BBMgr_Skip_MPF_OMAP : public QMPPartitionMap {
 public:
  explicit BBMgr_Skip_MPF_OMAP(const BB_SCHEME_PARAMS& params)
      : QMPPartitionMap(params, MapOptions()) {}
  ~BBMgr_Skip_MPF_OMAP() override { dbgprintf("BBMgr_Skip_MPF_OMAP: dtor\n"); }
};

}  // namespace

BB_SCHEME_REGISTER(0xD9, "Qualcomm Multiple Partition style", "BBMgr_Skip_MPF_OMAP",
                   &BadBlockMgr::New<BBMgr_Skip_MPF_OMAP>);
