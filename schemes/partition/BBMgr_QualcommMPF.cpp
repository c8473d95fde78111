#include "schemes/partition/BBMgr_QualcommMPF.h"

#include "platform/debug.h"

namespace {
constexpr const char* kFile = "BBMgr_QualcommMPF";
}

PartitionMap::Options BBMgr_QualcommMPF::MapOptions(const char* file) {
  PartitionMap::Options o;
  o.file = file;
  o.partitions = 16;
  o.prefix = "QMP";
  o.end_check = PartitionMap::END_AT_OR_BEYOND;
  o.select = PartitionMap::SELECT_PADS;
  o.capacity_text = PartitionMap::CAPACITY_SKT;
  o.marks.form = SpecialBBmarkTable::FORM_PARAM_SPARE;
  o.marks.page_sizes = SpecialBBmarkTable::PAGES_TO_8192;
  return o;
}

BBMgr_QualcommMPF::BBMgr_QualcommMPF(u32 dev_blocks, u32 img_blocks, u32 pages_per_block,
                                     u32 blk_bad_max, u32 main_words, u32 spare_words,
                                     FlashProgAPI* prog_api_p, u8 data_width, u32 die_avail_start,
                                     u32 die_data_start, u32 die_avail_end, u32 die_data_end,
                                     u32 whole_avail_size, u32 bb_mark_offset)
    : BBMgr_Qualcomm(dev_blocks, img_blocks, pages_per_block, blk_bad_max, main_words, spare_words,
                     prog_api_p, data_width, die_avail_start, die_data_start, die_avail_end,
                     die_data_end, whole_avail_size, bb_mark_offset),
      m_map(*this, MapOptions(kFile)) {}

BBMgr_QualcommMPF::~BBMgr_QualcommMPF() { dbgprintf("BBMgr_QualcommMPF: dtor\n"); }

BadBlockMgr* BBMgr_QualcommMPF::Construct(BB_SCHEME_PARAMS* p) {
  return new (ALIGNED_BUF_PHAPI) BBMgr_QualcommMPF(
      p->dev_blocks, p->img_blocks, p->pages_per_block, p->blk_bad_max, p->main_words,
      p->spare_words, p->prog_api_p, p->data_width, p->die_avail_start, p->die_data_start,
      p->die_avail_end, p->die_data_end, p->whole_avail_size, 0);
}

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
