#include "schemes/table_ecc/BBMgr_Skip_SG_BBT_MPF_V2.h"

#include "platform/debug.h"
#include "schemes/table_ecc/BBMgr_Skip_SG_BBT_MPF.h"

namespace {

constexpr const char* kFile = "BBMgr_Skip_SG_BBT_MPF_V2";

PartitionMap::Options MapOptions(const char* file) {
  PartitionMap::Options o;
  o.file = file;
  o.end_check = PartitionMap::END_BEYOND;
  o.select = PartitionMap::SELECT_PADS;
  o.pad_commit_each = true;
  o.read_attribute = true;
  o.capacity_text = PartitionMap::CAPACITY_DUT;
  o.alloc_error_text = "No engoht memory for m_dwBlockMap\n";
  return o;
}

SGBBTTable::Options TableOptions(const char* file) {
  SGBBTTable::Options o;
  o.file = file;
  o.header_zero = 64;
  o.map_length = SGBBTTable::MAP_LENGTH_QUARTER;
  return o;
}

}  // namespace

BBMgr_Skip_SG_BBT_MPF_V2::BBMgr_Skip_SG_BBT_MPF_V2(const BB_SCHEME_PARAMS& p)
    : BBMgr_Skip_SG_BBT_MPF_V2(p, {kFile, "BBMgr_Skip_SG_BBT_MPF_V2: dtor\n", 4, BBMARK_TABLE}) {}

BBMgr_Skip_SG_BBT_MPF_V2::BBMgr_Skip_SG_BBT_MPF_V2(const BB_SCHEME_PARAMS& p, const Form& form)
    : BBMgr_Skip(p),
      m_form(form),
      m_part(*this, MapOptions(form.file)),
      m_table(*this, TableOptions(form.file)) {
  SGBBTTable::CheckGeometry(*this, m_form.file, __LINE__);
  m_bb_mark_offset = 48;
}

BBMgr_Skip_SG_BBT_MPF_V2::~BBMgr_Skip_SG_BBT_MPF_V2() { dbgprintf("%s", m_form.dtor_trace); }

void BBMgr_Skip_SG_BBT_MPF_V2::Initialize() {
  BadBlockMgr::Initialize();
  m_table.AllocateInfo("Cannot allocate the bad block byte map", __LINE__);
  m_table.CheckMapSize();
  m_part.ReadPartitions();
  m_part.AllocateMaps();
  m_part.SelectBlocks();
  sgbbt::RefuseDataOnTableBlocks(m_part, *this, m_form.file);
  if (m_form.table_pages != 0) {
    m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, m_dev_blocks - 1, true);
    m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, m_dev_blocks - 2, true);
    m_prog_api_p->BlockFlagsCommit();
  }
  m_table.AttachWorkSpace("Work Space not large enough, check Database !!!");
  m_table.InitialHandle();
}

void BBMgr_Skip_SG_BBT_MPF_V2::BlockNumTranslate(u32 logical, u32 phys[4]) {
  m_part.BlockNumTranslate(logical, phys);
}

u32 BBMgr_Skip_SG_BBT_MPF_V2::NumBlocksProgGet() { return m_dev_blocks; }

u32 BBMgr_Skip_SG_BBT_MPF_V2::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgr_Skip_SG_BBT_MPF_V2::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                                           ImagePageInfo& window) {
  if (m_table.PageData(block, page, m_form.table_pages, mode, data)) return;
  BadBlockMgr::PageDataGet(block, page, mode, data, window);
}

void BBMgr_Skip_SG_BBT_MPF_V2::NewDevicesNotify() {
  BadBlockMgr::NewDevicesNotify();
  m_table.ClearFoundBlocks();
  m_table.Preset();
}

bool BBMgr_Skip_SG_BBT_MPF_V2::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  m_part.MapBlocks();
  const SGBBTTable::ECC_E ecc =
      m_form.table_pages != 0 ? SGBBTTable::ECC_BCH_SECTORS : SGBBTTable::ECC_NONE;
  bool stop = false;
  for (u32 d = 0; d < 4; ++d) {
    u32* map = m_part.Map(d);
    if (map == nullptr) continue;
    const auto is_data = [this](u32 l) { return sgbbt::InPartitionData(m_part, l); };
    stop = m_table.Enter(d, map, is_data, sgbbt::ShortOfBlocks(m_part, d)) || stop;
    m_table.Build(d, ecc);
  }
  return stop;
}

BB_MARK_STYLE_E BBMgr_Skip_SG_BBT_MPF_V2::BB_QueryStyle() { return m_form.style; }

int BBMgr_Skip_SG_BBT_MPF_V2::BB_InitialHandleBBMark() {
  m_table.InitialHandle();
  return 1;
}

int BBMgr_Skip_SG_BBT_MPF_V2::BB_TableQueryPage(int index, int& block, int& page) {
  return SGBBTTable::QueryPage(*this, index, block, page) ? 1 : 0;
}

bool BBMgr_Skip_SG_BBT_MPF_V2::BB_TableAnalyzeResult(int index, u16* data[4]) {
  return m_table.Analyze(index, data);
}

int BBMgr_Skip_SG_BBT_MPF_V2::BB_TableGetNumPages() { return 4; }

bool BBMgr_Skip_SG_BBT_MPF_V2::BB_GetBadBlockInfo(u8* info) {
  return m_table.GetBadBlockInfo(info);
}

BB_SCHEME_REGISTER(0x110, "Skip SG BBT MPF V2", kFile, &BadBlockMgr::New<BBMgr_Skip_SG_BBT_MPF_V2>);
