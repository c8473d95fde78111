// "Marvell Multiple Partition style": the QMP partition map under the "MMP Partition N" names, on
// any page size, with a fixed 224-entry mark table: spare bytes 0 and 90 (x16: words 0 and 45),
// both marked, make a block bad. A spare area that does not reach byte 90 is refused.
#include "platform/debug.h"
#include "schemes/partition/QMPPartitionMap.h"

namespace {

PartitionMap::Options MapOptions() {
  PartitionMap::Options o;
  o.file = "MarvellMPF";
  o.prefix = "MMP";
  o.select = PartitionMap::SELECT_PADS;
  o.capacity_text = PartitionMap::CAPACITY_SKT;
  o.marks.form = SpecialBBmarkTable::FORM_FIXED_224;
  // Without spare byte 90 the all-of table would never find a bad block.
  o.marks.marks_within_spare = true;
  return o;
}

class MarvellMPF : public QMPPartitionMap {
 public:
  explicit MarvellMPF(const BB_SCHEME_PARAMS& params) : QMPPartitionMap(params, MapOptions()) {}
  ~MarvellMPF() override { dbgprintf("MarvellMPF: dtor\n"); }

  // The table first: a spare area it does not fit is refused before the host's selection
  // changes.
  void Initialize() override {
    BadBlockMgr::Initialize();
    m_map.ReadPartitions();
    m_map.BuildMarkTable();
    m_map.SelectBlocks();
    m_map.AllocateMaps();
  }
};

}  // namespace

BB_SCHEME_REGISTER(0x11B, "Marvell Multiple Partition style", "MarvellMPF",
                   &BadBlockMgr::New<MarvellMPF>);
