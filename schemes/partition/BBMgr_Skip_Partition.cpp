// "Skip with Partition style": up to 28 partitions given in pages. Each partition's image blocks
// go onto the good blocks from its Start on; the blocks behind the data are its reserve and are
// never programmed, nor is any block outside the partitions. The image is laid out as the device
// without bad blocks. 64-entry mark table from the job's mark parameters.
#include "platform/debug.h"
#include "schemes/partition/SMPPartitionMap.h"

namespace {

class BBMgr_SkipMPF : public SMPPartitionMap {
 public:
  explicit BBMgr_SkipMPF(const BB_SCHEME_PARAMS& params)
      : SMPPartitionMap(params, Layout("BBMgr_Skip_Partition")) {}
  ~BBMgr_SkipMPF() override { dbgprintf("BBMgr_SkipMPF: dtor\n"); }
};

}  // namespace

BB_SCHEME_REGISTER(0x42, "Skip with Partition style", "BBMgr_Skip_Partition",
                   &BadBlockMgr::New<BBMgr_SkipMPF>);
