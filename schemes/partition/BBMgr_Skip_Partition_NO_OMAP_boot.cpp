// "Skip with Partition style" without boot copies: up to 16 partitions given in pages, each
// absorbing its own bad blocks. Partition 1 stays selected over its whole range, reserve
// included; the reserves of the other partitions are not programmed; blocks outside every
// partition keep the host's selection and have no block. No mark table.
#include "platform/debug.h"
#include "schemes/partition/SMPPartitionMap.h"

namespace {

PartitionMap::Options MapOptions() {
  PartitionMap::Options o = SMPPartitionMap::Layout("BBMgr_Skip_Partition_NO_OMAP_boot", 16);
  o.reserve_from = 1;
  o.select_walk = false;
  // Partition 1's selected reserve blocks shifted past its End would land in partition 2: they
  // get no block.
  o.walk_stops_at_end = true;
  o.marks.form = SpecialBBmarkTable::FORM_NONE;
  return o;
}

class BBMgr_SkipMPF_No_OMAP : public SMPPartitionMap {
 public:
  explicit BBMgr_SkipMPF_No_OMAP(const BB_SCHEME_PARAMS& params)
      : SMPPartitionMap(params, MapOptions()) {}
  ~BBMgr_SkipMPF_No_OMAP() override { dbgprintf("BBMgr_SkipMPF_No_OMAP: dtor\n"); }
};

}  // namespace

BB_SCHEME_REGISTER(0x95, "Skip with Partition style", "BBMgr_Skip_Partition_NO_OMAP_boot",
                   &BadBlockMgr::New<BBMgr_SkipMPF_No_OMAP>);
