// "Skip with mixed ECC": the QMP partition map on pages of 512, 2048 or 4096 bytes, with the
// devices' on-chip ECC switched on from the first block of partition 2 to the end of the device.
// The mark table of the job's mark parameters is built (page-size and bus-width rules included)
// but not handed out: the scan keeps the single mark byte.
#include "platform/debug.h"
#include "schemes/partition/QMPPartitionMap.h"

namespace {

PartitionMap::Options MapOptions() {
  PartitionMap::Options o;
  o.file = "BBMgr_Skip_MixedECC";
  o.select = PartitionMap::SELECT_PADS;
  o.capacity_text = PartitionMap::CAPACITY_SKT;
  o.marks.form = SpecialBBmarkTable::FORM_PARAM_SPARE;
  o.marks.page_sizes = SpecialBBmarkTable::PAGES_TO_4096;
  return o;
}

class BBMgr_Skip_MixedECC : public QMPPartitionMap {
 public:
  explicit BBMgr_Skip_MixedECC(const BB_SCHEME_PARAMS& params)
      : QMPPartitionMap(params, MapOptions()) {}
  ~BBMgr_Skip_MixedECC() override { dbgprintf("BBMgr_Skip_MixedECC: dtor\n"); }

  bool HasSpecialBBmark() override { return false; }
  u16* GetSpecialBBmark() override { return nullptr; }
  // All four DUTs from the first block of partition 2 on (none while partition 2 is not used).
  int QueryExpOnChipECCState(int block) override {
    return static_cast<u32>(block) >= m_map.Start(1) ? 0xF : 0;
  }
};

}  // namespace

BB_SCHEME_REGISTER(0x103, "Skip with mixed ECC", "BBMgr_Skip_MixedECC",
                   &BadBlockMgr::New<BBMgr_Skip_MixedECC>);
