// "Infinion Multiple Partitions style": the QMP partition map with its partitions named
// "IMP Partition N". On large pages the scan reads a 55-entry mark table: spare bytes 0, 52 and
// 53 on an 8-bit bus, spare words 0, 26 and 27 on a 16-bit bus, all of them marked; small pages
// keep the single mark byte.
#include "platform/debug.h"
#include "schemes/partition/QMPPartitionMap.h"

namespace {

PartitionMap::Options MapOptions() {
  PartitionMap::Options o;
  o.file = "BBMgr_InfinionMPF";
  o.prefix = "IMP";
  o.select = PartitionMap::SELECT_PADS;
  o.capacity_text = PartitionMap::CAPACITY_DUT;
  o.marks.form = SpecialBBmarkTable::FORM_FIXED_55;
  return o;
}

class BBMgr_InfinionMPF : public QMPPartitionMap {
 public:
  explicit BBMgr_InfinionMPF(const BB_SCHEME_PARAMS& params)
      : QMPPartitionMap(params, MapOptions()) {}
  ~BBMgr_InfinionMPF() override { dbgprintf("BBMgr_InfinionMPF: dtor\n"); }

  // Pages of more than 512 bus words.
  bool HasSpecialBBmark() override { return m_page_size > 512; }
};

}  // namespace

BB_SCHEME_REGISTER(0x88, "Infinion Multiple Partitions style", "BBMgr_InfinionMPF",
                   &BadBlockMgr::New<BBMgr_InfinionMPF>);
