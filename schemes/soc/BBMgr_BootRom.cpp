#include "schemes/soc/BBMgr_BootRom.h"

#include "platform/debug.h"

namespace {
const char kFile[] = "BBMgr_BootRom";
const MonahansNRScheme::Options kOptions{
    kFile, "BBMgr_BootRom::Initialize () m_dev_word_size = #%dByte\n", "BBMgr_BootRom: dtor\n", 0,
    true};
const char kRbaBlocks[] = "RBA area: Number of blocks";
const char kDirection[] = "Reserved block direction";
const char kRbaStart[] = "RBA area: Start block";
}  // namespace

BBMgr_BootRom::BBMgr_BootRom(const BB_SCHEME_PARAMS& params)
    : MonahansNRScheme(params, kOptions), m_ReservedStart(0), m_bTopDown(true) {
  m_ReservedBlocks = 2 * m_dev_blocks / 100;
  m_ReservedStart = m_dev_blocks - m_ReservedBlocks;
  m_bUpdateEcc = true;
}

void BBMgr_BootRom::Initialize() {
  dbgprintf(m_opt.init_trace, static_cast<int>(m_dev_word_size));
  BadBlockMgr::Initialize();
  m_nr.CheckLargePage();
  m_nr.CheckBchFits();

  // The table (4R + 4 bytes) must fit in the main area of its page.
  PoolBlocksRead(kRbaBlocks);
  m_ReservedStart = m_dev_blocks - m_ReservedBlocks;

  u32 value = 1;
  m_bTopDown = m_prog_api_p->SFValueGet(kDirection, &value) == 0 || value == 1;
  if (m_prog_api_p->SFValueGet(kRbaStart, &value) != 0) {
    // An RBA inside the programmed blocks or off the device would give blocks two users.
    if (value < NumBlocksProgGet())
      ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile,
                 "the value of 'RBA area: Start block' lies in the programmed blocks!");
    if (value >= m_dev_blocks)
      ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile,
                 "the value of 'RBA area: Start block' is over range!");
    m_ReservedStart = value;
    if (static_cast<u64>(value) + m_ReservedBlocks < m_dev_blocks)
      m_NextReservedBlock = value + m_ReservedBlocks;
  }

  m_nr.DeselectTop(m_ReservedBlocks);
  m_nr.Allocate(m_ReservedBlocks);
}

MonahansNRTable::Pool BBMgr_BootRom::RelocationPool() const {
  MonahansNRTable::Pool pool;
  pool.reserved = m_ReservedBlocks;
  pool.next_reserved = m_NextReservedBlock;
  pool.reserved_start = m_ReservedStart;
  pool.top_down = m_bTopDown;
  pool.unplaced_text = "No good block left in the RBA area for bad block %d on DUT%d \n";
  return pool;
}

BB_SCHEME_REGISTER(0xE1, "Boot Rom", kFile, &BadBlockMgr::New<BBMgr_BootRom>);
