// "Qualcomm Multi PartFormat 2.1": the QMP v2.1 partition model that posts its partition count,
// its data offset and each partition's Length to the event log; bit 31 of a Length is a format
// flag of the image's tool and is cleared before the Length is used.
#include "platform/debug.h"
#include "schemes/partition/QMP21PartitionMap.h"

namespace {

constexpr const char* kFile = "BBMgr_QualcommMultiFormat_21";

QMP21PartitionMap::Options SchemeOptions() {
  QMP21PartitionMap::Options o;
  o.map = QMP21PartitionMap::MapOptions(kFile);
  o.map.length_mask = 0x7FFFFFFFu;
  o.map.length_log = "QMP Partition %d Length = 0x%x\n";
  o.count_log = "m_num_partitions = %d\n";
  o.offset_log = "m_data_offset = %d\n";
  return o;
}

class BBMgr_QualcommMultiFormat_21 : public QMP21PartitionMap {
 public:
  explicit BBMgr_QualcommMultiFormat_21(const BB_SCHEME_PARAMS& params)
      : QMP21PartitionMap(params, SchemeOptions()) {}
  ~BBMgr_QualcommMultiFormat_21() override { dbgprintf("BBMgr_QualcommMultiFormat_21: dtor\n"); }
};

}  // namespace

BB_SCHEME_REGISTER(0x132, "Qualcomm Multi PartFormat 2.1", kFile,
                   &BadBlockMgr::New<BBMgr_QualcommMultiFormat_21>);
