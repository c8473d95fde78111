// "Marvell File System": the QMP partition map whose last partition keeps the blocks after its
// data in the host's program selection; one commit closes the deselection runs. Nine-entry mark
// table (spare words 0 and 5, both marked).
#include "platform/debug.h"
#include "schemes/partition/QMPPartitionMap.h"

namespace {

PartitionMap::Options MapOptions() {
  PartitionMap::Options o;
  o.file = "BBMgr_Marvell";
  o.select = PartitionMap::SELECT_PADS;
  o.pad_tail_after_last = false;
  // The host applies selection changes at a commit: without one the pads and the reserve
  // blocks the walk shifts data into would be programmed over the next partition.
  o.pad_commit_each = false;
  o.pad_commit_once = true;
  o.capacity_text = PartitionMap::CAPACITY_DUT;
  o.marks.form = SpecialBBmarkTable::FORM_FIXED_9;
  return o;
}

class BBMgr_Marvell : public QMPPartitionMap {
 public:
  explicit BBMgr_Marvell(const BB_SCHEME_PARAMS& params) : QMPPartitionMap(params, MapOptions()) {}
  ~BBMgr_Marvell() override { dbgprintf("BBMgr_Marvell: dtor\n"); }
};

}  // namespace

BB_SCHEME_REGISTER(0x69, "Marvell File System", "BBMgr_Marvell",
                   &BadBlockMgr::New<BBMgr_Marvell>);
