#include "schemes/partition/BBMgr_QualcommMPF.h"

#include "platform/debug.h"

namespace {
constexpr const char* kFile = "BBMgr_QualcommMPF";
}

PartitionMap::Options BBMgr_QualcommMPF::MapOptions() {
  PartitionMap::Options o;
  o.file = kFile;
  o.partitions = 16;
  o.prefix = "QMP";
  o.end_check = PartitionMap::END_AT_OR_BEYOND;
  o.select = PartitionMap::SELECT_PADS;
  o.capacity_text = PartitionMap::CAPACITY_SKT;
  o.marks.form = SpecialBBmarkTable::FORM_PARAM_SPARE;
  o.marks.page_sizes = SpecialBBmarkTable::PAGES_TO_8192;
  return o;
}

BBMgr_QualcommMPF::BBMgr_QualcommMPF(const BB_SCHEME_PARAMS& params)
    : BBMgr_QualcommMPF(params, MapOptions()) {}

BBMgr_QualcommMPF::BBMgr_QualcommMPF(const BB_SCHEME_PARAMS& params,
                                     const PartitionMap::Options& options)
    : BBMgr_Qualcomm(params), m_map(*this, options) {}

BBMgr_QualcommMPF::~BBMgr_QualcommMPF() { dbgprintf("BBMgr_QualcommMPF: dtor\n"); }

BadBlockMgr* BBMgr_QualcommMPF::Construct(BB_SCHEME_PARAMS* p) { return New<BBMgr_QualcommMPF>(p); }

void BBMgr_QualcommMPF::Initialize() {
  BadBlockMgr::Initialize();
  m_map.Initialize();
}

void BBMgr_QualcommMPF::BlockNumTranslate(u32 logical, u32 phys[4]) {
  m_map.BlockNumTranslate(logical, phys);
}

u32 BBMgr_QualcommMPF::NumBlocksProgGet() { return m_dev_blocks; }

bool BBMgr_QualcommMPF::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  MapBlocks();
  return false;
}

bool BBMgr_QualcommMPF::HasSpecialBBmark() { return true; }

u16* BBMgr_QualcommMPF::GetSpecialBBmark() { return m_map.MarkTable(); }

void BBMgr_QualcommMPF::MapBlocks() { m_map.MapBlocks(); }

BB_SCHEME_REGISTER(0x1A, "Qualcomm Multiple Partition style", kFile, &BBMgr_QualcommMPF::Construct);
