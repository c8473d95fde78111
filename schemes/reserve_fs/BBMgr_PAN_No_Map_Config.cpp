#include "schemes/reserve_fs/BBMgr_PAN_No_Map_Config.h"

#include <algorithm>
#include <new>

#include "bbm/BadList.h"
#include "bbm/HostServices.h"
#include "include/AlgorithmTypes.h"
#include "platform/debug.h"
#include "schemes/reserve_fs/PanBootArea.h"

namespace {
const char kFile[] = "BBMgr_PAN_No_Map_Config";
}  // namespace

BBMgrPAN_No_Map_Config::BBMgrPAN_No_Map_Config(const BB_SCHEME_PARAMS& params)
    : BadBlockMgr(params),
      m_BootAreaBlocks(0),
      m_BootReserveBlocks(0),
      m_AllowedBootBadBlocks(0),
      m_BlockMap{} {
  const PanBootArea::Row* row = PanBootArea::Find(m_page_size, m_pages_per_blk);
  if (row == nullptr)
    ErrorRaise(ALG_ERR_RANGE, __LINE__, kFile,
               "Device with these parameters is not found in table");
  m_BootAreaBlocks = row->boot_blocks;
  m_BootReserveBlocks = row->reserve_blocks;
  m_AllowedBootBadBlocks = m_BootReserveBlocks;
  m_MapStore.reset(new (std::nothrow) u32[4 * static_cast<size_t>(m_BootAreaBlocks)]);
  if (m_MapStore == nullptr)
    ErrorRaise(ALG_ERR_NO_MEMORY, __LINE__, kFile, "Cannot allocate the boot-area maps.");
  for (u32 d = 0; d < kMaxSockets; ++d) {
    m_BlockMap[d] = m_MapStore.get() + d * m_BootAreaBlocks;
    for (u32 b = 0; b < m_BootAreaBlocks; ++b) m_BlockMap[d][b] = b;
  }
}

BBMgrPAN_No_Map_Config::~BBMgrPAN_No_Map_Config() { dbgprintf("BBMgrPAN_No_Map_Config: dtor\n"); }

void BBMgrPAN_No_Map_Config::Initialize() {
  BadBlockMgr::Initialize();
  m_prog_api_p->SFValueGet("# of Allowable Bad Blocks in Boot Area", &m_AllowedBootBadBlocks);
  // A boot area larger than the device would hand out blocks that do not exist.
  if (m_BootAreaBlocks > m_dev_blocks)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "Boot area exceeds device size.");
  PanBootArea::DeselectFrom(m_prog_api_p, m_BootAreaBlocks - m_BootReserveBlocks, m_dev_blocks);
}

u32 BBMgrPAN_No_Map_Config::NumBlocksProgGet() {
  return std::min(m_img_blocks, m_BootAreaBlocks - m_BootReserveBlocks);
}

void BBMgrPAN_No_Map_Config::BlockNumTranslate(u32 logical, u32 phys[4]) {
  if (logical >= m_BootAreaBlocks)
    ErrorRaise(ALG_ERR_RANGE, __LINE__, kFile, "Block is outside the boot area.");
  for (u32 d = 0; d < kMaxSockets; ++d) phys[d] = m_BlockMap[d][logical];
}

bool BBMgrPAN_No_Map_Config::BadBlocksReadNotify() {
  bool stop = BadBlockMgr::BadBlocksReadNotify();
  for (u32 d = 0; d < kMaxSockets; ++d) {
    const bbm::BadList list = bbm::BadList::Of(*this, d);
    const u32 in_boot = list.CountIn(0, m_BootAreaBlocks);
    if (in_boot > m_AllowedBootBadBlocks)
      stop |= bbm::FailSocketF(m_prog_api_p, d, 0, 1,
                               "Too many bad blocks in Boot Storage Area of SKT%d (%d bad blks)",
                               static_cast<int>(SocketNumChange(d + 1)), static_cast<int>(in_boot));
    if (!PanBootArea::BuildMap(list, m_BootAreaBlocks, m_BootReserveBlocks, m_BlockMap[d]))
      ErrorRaise(ALG_ERR_RANGE, __LINE__, kFile, "Too many bad blocks in Device");
  }
  return stop;
}

BB_SCHEME_REGISTER(0xA9, "PAN No Map Config style", "BBMgr_PAN_No_Map_Config",
                   &BadBlockMgr::New<BBMgrPAN_No_Map_Config>);
