#include "schemes/soc/BBMgr_Monahans.h"

#include "platform/debug.h"

namespace {
const char kFile[] = "BBMgr_Monahans";
constexpr u32 kDefaultReserved = 16;
}  // namespace

const char* const BBMgr_Monahans::m_ReservedBlocks_str = "MON: Number of Reserved blocks";
const char* const BBMgr_Monahans::m_ForceFFTables_str =
    "MON: Force filling FF to reserved bad block tables";
const char* const BBMgr_Monahans::m_NextReservedBlock_str = "MON: Next Block of Reserved Area";

BBMgr_Monahans::BBMgr_Monahans(const BB_SCHEME_PARAMS& params)
    : BadBlockMgr(params),
      m_ReservedBlocks(kDefaultReserved),
      m_NextReservedBlock(params.dev_blocks),
      m_bUpdateEcc(false),
      m_bForceFFTables(false),
      m_nr(*this, MonahansNRTable::Options{kFile, false}) {}

BBMgr_Monahans::~BBMgr_Monahans() {
  m_nr.Free();
  dbgprintf("BBMgr_Monahans: dtor\n");
}

// ---------------------------------------------------------------- set-up

void BBMgr_Monahans::Initialize() {
  dbgprintf("BBMgr_Monahans::Initialize () m_dev_word_size = #%dByte\n",
            static_cast<int>(m_dev_word_size));
  BadBlockMgr::Initialize();
  m_nr.CheckLargePage();

  m_ReservedBlocks = kDefaultReserved;
  if (m_prog_api_p->SFValueGet(m_ReservedBlocks_str, &m_ReservedBlocks) == 0)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile,
               "Missed Special Feature 'MON: Number of Reserved blocks'");
  if (m_ReservedBlocks > m_dev_blocks)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile,
               "the value of 'MON: Number of Reserved blocks' is over range!");
  m_nr.CheckTableFits(m_ReservedBlocks);
  dbgprintf("Number of Reserved blocks=#%d\n", static_cast<int>(m_ReservedBlocks));

  u32 value = 0;
  m_bUpdateEcc = m_prog_api_p->SFValueGet(m_spec_func_spare_area_type, &value) != 0 && value != 0;
  if (m_bUpdateEcc) dbgprintf("Need to Update ECC field\n");

  value = 0;
  m_bForceFFTables = m_prog_api_p->SFValueGet(m_ForceFFTables_str, &value) != 0 && value == 1;

  value = m_dev_blocks;
  if (m_prog_api_p->SFValueGet(m_NextReservedBlock_str, &value) != 0) m_NextReservedBlock = value;
  // Below the device end the search would hand out blocks under the pool, which also take
  // image blocks of their own.
  if (m_NextReservedBlock < m_dev_blocks)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile,
               "the value of 'MON: Next Block of Reserved Area' is below the reserved area!");

  m_nr.DeselectTop(m_ReservedBlocks);
  m_nr.Allocate(m_ReservedBlocks);
}

u32 BBMgr_Monahans::NumBlocksProgGet() {
  const u32 below_pool = m_dev_blocks - m_ReservedBlocks;
  return m_img_blocks < below_pool ? m_img_blocks : below_pool;
}

// ---------------------------------------------------------------- after the scan

bool BBMgr_Monahans::BadBlocksReadNotify() {
  m_nr.Clear();
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  MonahansNRTable::Pool pool;
  pool.reserved = m_ReservedBlocks;
  pool.next_reserved = m_NextReservedBlock;
  pool.reserved_start = m_dev_blocks - m_ReservedBlocks;
  pool.top_down = true;
  return m_nr.Build(pool);
}

void BBMgr_Monahans::BlockNumTranslate(u32 logical, u32 phys[4]) {
  BlockNumTranslate(logical, phys, 0);
}

void BBMgr_Monahans::BlockNumTranslate(u32 logical, u32 phys[4], u32) {
  m_nr.Translate(logical, phys);
}

// ---------------------------------------------------------------- page data

void BBMgr_Monahans::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                                 ImagePageInfo& window) {
  m_nr.PageDataGet(block, page, mode, data, window, m_bForceFFTables, [this](u32, u8* table) {
    if (m_bUpdateEcc) m_nr.SpareEcc6Byte(table);
  });
}

void BBMgr_Monahans::PageDataGetRead(u32 block, u32 page, u8*& data, ImagePageInfo& window) {
  DATA_MODE_E mode = DATA_MODE_COMMON;
  u8* pages[4] = {};
  BadBlockMgr::PageDataGet(block, page, mode, pages, window);
  data = pages[0];
}

BB_SCHEME_REGISTER(0x6C, "Monahans BBM", "BBMgr_Monahans", &BadBlockMgr::New<BBMgr_Monahans>);
