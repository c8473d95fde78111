// "Skip BCH4": the QMP partition map on any page size, without a mark table (the scan reads the
// ordinary mark). Page data are the image's; no ECC is generated.
#include "platform/debug.h"
#include "schemes/partition/QMPPartitionMap.h"

namespace {

PartitionMap::Options MapOptions() {
  PartitionMap::Options o;
  o.file = "BBMgr_Skip_BCH4";
  o.select = PartitionMap::SELECT_PADS;
  o.capacity_text = PartitionMap::CAPACITY_SKT;
  o.marks.form = SpecialBBmarkTable::FORM_NONE;
  return o;
}

class BBMgr_Skip_BCH4 : public QMPPartitionMap {
 public:
  explicit BBMgr_Skip_BCH4(const BB_SCHEME_PARAMS& params) : QMPPartitionMap(params, MapOptions()) {}
  ~BBMgr_Skip_BCH4() override { dbgprintf("BBMgr_Skip_BCH4: dtor\n"); }

  bool HasSpecialBBmark() override { return false; }
  u16* GetSpecialBBmark() override { return nullptr; }
};

}  // namespace

BB_SCHEME_REGISTER(0x137, "Skip BCH4", "BBMgr_Skip_BCH4", &BadBlockMgr::New<BBMgr_Skip_BCH4>);
