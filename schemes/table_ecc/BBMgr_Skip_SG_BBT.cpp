#include "schemes/table_ecc/BBMgr_Skip_SG_BBT.h"

#include <cstdio>
#include <string>

#include "platform/debug.h"

namespace {
constexpr const char* kFile = "BBMgr_Skip_SG_BBT";
constexpr const char* kMapText = "No engoht memory for m_dwBlockMap\n";

SGBBTTable::Options TableOptions(const char* file) {
  SGBBTTable::Options o;
  o.file = file;
  o.header_zero = 31;
  o.map_length = SGBBTTable::MAP_LENGTH_512;
  return o;
}
}  // namespace

BBMgr_SG_BBT::BBMgr_SG_BBT(const BB_SCHEME_PARAMS& p)
    : BBMgr_SG_BBT(p, {kFile, "BBMgr_SG_BBT: dtor\n"}) {}

BBMgr_SG_BBT::BBMgr_SG_BBT(const BB_SCHEME_PARAMS& p, const Form& form)
    : BBMgr_Skip(p), m_form(form), m_table(*this, TableOptions(form.file)) {
  SGBBTTable::CheckGeometry(*this, m_form.file, __LINE__);
  m_bb_mark_offset = 48;
}

BBMgr_SG_BBT::~BBMgr_SG_BBT() { dbgprintf("%s", m_form.dtor_trace); }

void BBMgr_SG_BBT::Initialize() {
  BadBlockMgr::Initialize();
  SFValueGetPrivate("Hardware ECC", &m_hw_ecc, __LINE__, m_form.file);
  char line[64];
  std::snprintf(line, sizeof line, "ECC config for BBT %d \n", static_cast<int>(m_hw_ecc));
  m_prog_api_p->EvtLogPost(line);
  // The map page holds 4 blocks a byte: no more blocks than its main area can list.
  m_table.CheckMapSize();
  AllocateMaps();
  ReadPartitions();
  m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, m_dev_blocks - 1, true);
  m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, m_dev_blocks - 2, true);
  m_prog_api_p->BlockFlagsCommit();
  const std::string text = std::string(line) + "Work Space not large enough, check Database !!!";
  m_table.AttachWorkSpace(text.c_str());
}

void BBMgr_SG_BBT::AllocateMaps() {
  for (u32 d = 0; d < 4; ++d)
    if (m_dwBlockMap[d] == nullptr)
      m_dwBlockMap.At(d).AllocateOrRaise(m_prog_api_p, m_dev_blocks, kMapText, m_form.file,
                                         __LINE__, 0xFFFFFFFFu);
}

void BBMgr_SG_BBT::BlockNumTranslate(u32 logical, u32 phys[4]) {
  for (u32 d = 0; d < 4; ++d) {
    const u32* map = BlockMap(d);
    phys[d] = map != nullptr && logical < m_dev_blocks ? map[logical] : 0xFFFFFFFFu;
  }
}

u32 BBMgr_SG_BBT::NumBlocksProgGet() { return m_dev_blocks; }

u32 BBMgr_SG_BBT::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgr_SG_BBT::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                               ImagePageInfo& window) {
  if (m_table.PageData(block, page, 2, mode, data)) return;
  BadBlockMgr::PageDataGet(block, page, mode, data, window);
}

void BBMgr_SG_BBT::NewDevicesNotify() {
  BadBlockMgr::NewDevicesNotify();
  m_table.Preset();
}

bool BBMgr_SG_BBT::IsDataBlock(u32 logical) const {
  return m_blk_bad_max < m_dev_blocks && logical < m_dev_blocks - m_blk_bad_max;
}

void BBMgr_SG_BBT::MapData() {
  for (u32 d = 0; d < 4; ++d)
    if (BlockMap(d) != nullptr) m_dwBlockMap.At(d).Fill(0xFFFFFFFFu);
  u32 phys[4];
  for (u32 l = 0; IsDataBlock(l); ++l) {
    BBMgr_Skip::BlockNumTranslate(l, phys, 0);
    for (u32 d = 0; d < 4; ++d)
      if (u32* map = BlockMap(d)) map[l] = phys[d];
  }
}

bool BBMgr_SG_BBT::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  MapData();
  bool stop = false;
  for (u32 d = 0; d < 4; ++d) {
    u32* map = BlockMap(d);
    if (map == nullptr) continue;
    stop = m_table.Enter(
               d, map, [this](u32 l) { return IsDataBlock(l); }, MappingFailed(d)) ||
           stop;
    m_table.Build(d, m_hw_ecc == 0 ? SGBBTTable::ECC_HAMMING16 : SGBBTTable::ECC_NONE);
  }
  return stop;
}

BB_SCHEME_REGISTER(0xE3, "Skip_SG_BBT", kFile, &BadBlockMgr::New<BBMgr_SG_BBT>);
