#include "schemes/partition/BBMgr_GenericMPF.h"

#include <cstdio>

#include "platform/debug.h"

namespace {
constexpr const char* kFile = "BBMgr_GenericMPF";
}

PartitionMap::Options BBMgr_GenericMPF::MapOptions() {
  PartitionMap::Options o;
  o.file = kFile;
  o.partitions = 16;
  o.prefix = "QMP";
  o.end_check = PartitionMap::END_AT_OR_BEYOND;
  // Overlapping partitions are selected as their union; a DUT on which one partition's shifted
  // data would land on another's block fails at mapping.
  o.select = PartitionMap::SELECT_DATA_ONLY;
  o.capacity_text = PartitionMap::CAPACITY_DUT;
  o.marks.form = SpecialBBmarkTable::FORM_FIXED_9;
  return o;
}

BBMgr_GenericMPF::BBMgr_GenericMPF(const BB_SCHEME_PARAMS& params)
    : BBMgr_GenericMPF(params, MapOptions()) {}

BBMgr_GenericMPF::BBMgr_GenericMPF(const BB_SCHEME_PARAMS& params,
                                   const PartitionMap::Options& options)
    : QMPPartitionMap(params, options) {}

BBMgr_GenericMPF::~BBMgr_GenericMPF() { dbgprintf("BBMgr_GenericMPF: dtor\n"); }

void BBMgr_GenericMPF::Initialize() {
  BadBlockMgr::Initialize();
  char line[96];
  std::snprintf(line, sizeof line, "Generic Multiple Partition was built on %s %s", __DATE__,
                __TIME__);
  m_prog_api_p->EvtLogPost(line);
  m_map.Initialize();
}

bool BBMgr_GenericMPF::HasSpecialBBmark() { return m_page_size <= 512; }

BB_SCHEME_REGISTER(0x74, "Generic Multiple Partition", kFile,
                   &BadBlockMgr::New<BBMgr_GenericMPF>);
