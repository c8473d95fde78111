// "Qualcomm Multiple Partition v2.1": up to "QMP Max Partitions" partitions from 0, each skipping
// its own bad blocks, behind an unprogrammed header of "QMP Data Offset" words; the "BB Mark
// position" mark table (a 16-bit bus marks the word holding the byte position).
#include "schemes/partition/BBMgr_QualcommMPF_21.h"

#include "platform/debug.h"

namespace {

constexpr const char* kFile = "BBMgr_QualcommMPF_21";

QMP21PartitionMap::Options SchemeOptions() {
  QMP21PartitionMap::Options o;
  o.map = QMP21PartitionMap::MapOptions(kFile);
  return o;
}

}  // namespace

BBMgr_QualcommMPF_21::BBMgr_QualcommMPF_21(const BB_SCHEME_PARAMS& params)
    : QMP21PartitionMap(params, SchemeOptions()) {}

BBMgr_QualcommMPF_21::~BBMgr_QualcommMPF_21() { dbgprintf("BBMgr_QualcommMPF_21: dtor\n"); }

BadBlockMgr* BBMgr_QualcommMPF_21::Construct(BB_SCHEME_PARAMS* params) {
  return New<BBMgr_QualcommMPF_21>(params);
}

BB_SCHEME_REGISTER(0x73, "Qualcomm Multiple Partition v2.1", kFile,
                   &BBMgr_QualcommMPF_21::Construct);
