#include "schemes/table_ecc/BBMgr_Skip_SG_BBT_MPF.h"

#include <cstdlib>

namespace {
constexpr const char* kFile = "BBMgr_Skip_SG_BBT_MPF";
}

namespace sgbbt {

void RefuseDataOnTableBlocks(const PartitionMap& part, const BadBlockMgr& mgr, const char* file) {
  for (u32 i = 0; i < part.Count(); ++i) {
    if (!part.IsPartitionUsed(i) || part.Length(i) == 0) continue;
    if (u64{part.Start(i)} + part.Length(i) + 1 >= mgr.m_dev_blocks) {
      mgr.m_prog_api_p->ExceptionRaise(ALG_ERR_GENERAL, __LINE__, file,
                                       "Partition data reach the bad block table blocks.");
      std::abort();
    }
  }
}

bool ShortOfBlocks(const PartitionMap& part, u32 dut) {
  for (u32 i = 0; i < part.Count(); ++i)
    if (part.IsPartitionUsed(i) && part.BadCount(dut, i) > part.Size(i) - part.Length(i))
      return true;
  return false;
}

bool InPartitionData(const PartitionMap& part, u32 logical) {
  for (u32 i = 0; i < part.Count(); ++i)
    if (part.IsPartitionUsed(i) && logical >= part.Start(i) &&
        logical - part.Start(i) < part.Length(i))
      return true;
  return false;
}

}  // namespace sgbbt

PartitionMap::Options BBMgr_SG_BBT_MPF::MapOptions() {
  PartitionMap::Options o;
  o.file = kFile;
  o.end_check = PartitionMap::END_BEYOND;
  o.select = PartitionMap::SELECT_DATA_ONLY;
  o.read_attribute = true;
  o.capacity_text = PartitionMap::CAPACITY_DUT;
  o.alloc_error_text = "No engoht memory for m_dwBlockMap\n";
  return o;
}

BBMgr_SG_BBT_MPF::BBMgr_SG_BBT_MPF(const BB_SCHEME_PARAMS& p)
    : BBMgr_SG_BBT(p, {kFile, "BBMgr_SG_BBT_MPF: dtor\n"}), m_part(*this, MapOptions()) {}

BBMgr_SG_BBT_MPF::~BBMgr_SG_BBT_MPF() = default;

void BBMgr_SG_BBT_MPF::AllocateMaps() { m_part.AllocateMaps(); }

void BBMgr_SG_BBT_MPF::ReadPartitions() {
  m_part.ReadPartitions();
  m_part.SelectBlocks();
  sgbbt::RefuseDataOnTableBlocks(m_part, *this, kFile);
}

void BBMgr_SG_BBT_MPF::MapData() { m_part.MapBlocks(); }

bool BBMgr_SG_BBT_MPF::IsDataBlock(u32 logical) const {
  return sgbbt::InPartitionData(m_part, logical);
}

BB_SCHEME_REGISTER(0xF4, "Skip_SG_BBT_MPF", kFile, &BadBlockMgr::New<BBMgr_SG_BBT_MPF>);
