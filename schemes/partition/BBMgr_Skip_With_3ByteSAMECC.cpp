// "Skip With 3ByteSAMECC": the QMP partition map on pages of 512, 2048 or 4096 bytes, with a mark
// table of one entry per spare byte from the job's mark parameters. Page data are the image's;
// no ECC is generated.
#include "platform/debug.h"
#include "schemes/partition/QMPPartitionMap.h"

namespace {

PartitionMap::Options MapOptions() {
  PartitionMap::Options o;
  o.file = "BBMgr_Skip_With_3ByteSAMECC";
  o.select = PartitionMap::SELECT_PADS;
  o.capacity_text = PartitionMap::CAPACITY_SKT;
  o.marks.form = SpecialBBmarkTable::FORM_PARAM_SPARE;
  o.marks.page_sizes = SpecialBBmarkTable::PAGES_TO_4096;
  return o;
}

class BBMgr_Skip_With_3ByteSAMECC : public QMPPartitionMap {
 public:
  explicit BBMgr_Skip_With_3ByteSAMECC(const BB_SCHEME_PARAMS& params)
      : QMPPartitionMap(params, MapOptions()) {}
  ~BBMgr_Skip_With_3ByteSAMECC() override { dbgprintf("BBMgr_Skip_With_3ByteSAMECC: dtor\n"); }
};

}  // namespace

BB_SCHEME_REGISTER(0x127, "Skip With 3ByteSAMECC", "BBMgr_Skip_With_3ByteSAMECC",
                   &BadBlockMgr::New<BBMgr_Skip_With_3ByteSAMECC>);
