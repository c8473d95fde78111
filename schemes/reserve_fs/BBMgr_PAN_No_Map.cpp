#include "schemes/reserve_fs/BBMgr_PAN_No_Map.h"

#include <algorithm>
#include <new>

#include "bbm/BadList.h"
#include "bbm/HostServices.h"
#include "include/AlgorithmTypes.h"
#include "platform/debug.h"
#include "schemes/reserve_fs/PanBootArea.h"

namespace {
const char kFile[] = "BBMgr_PAN_No_Map";
}  // namespace

BBMgrPAN_No_Map::BBMgrPAN_No_Map(const BB_SCHEME_PARAMS& params)
    : BadBlockMgr(params), m_dwBootBlocks(0), m_dwBootReserve(0), m_pdwBootMap{} {
  const PanBootArea::Row* row = PanBootArea::Find(m_page_size, m_pages_per_blk);
  if (row == nullptr)
    ErrorRaise(ALG_ERR_RANGE, __LINE__, kFile,
               "Device with these parameters is not found in table");
  m_dwBootBlocks = row->boot_blocks;
  m_dwBootReserve = row->reserve_blocks;
  m_MapStore.reset(new (std::nothrow) u32[4 * static_cast<size_t>(m_dwBootBlocks)]);
  if (m_MapStore == nullptr)
    ErrorRaise(ALG_ERR_NO_MEMORY, __LINE__, kFile, "Cannot allocate the boot-area maps.");
  for (u32 d = 0; d < kMaxSockets; ++d) {
    m_pdwBootMap[d] = m_MapStore.get() + d * m_dwBootBlocks;
    for (u32 b = 0; b < m_dwBootBlocks; ++b) m_pdwBootMap[d][b] = b;
  }
}

BBMgrPAN_No_Map::~BBMgrPAN_No_Map() { dbgprintf("BBMgrPAN_No_Map: dtor\n"); }

void BBMgrPAN_No_Map::Initialize() {
  BadBlockMgr::Initialize();
  // A boot area larger than the device would hand out blocks that do not exist.
  if (m_dwBootBlocks > m_dev_blocks)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "Boot area exceeds device size.");
  PanBootArea::DeselectFrom(m_prog_api_p, m_dwBootBlocks - m_dwBootReserve, m_dev_blocks);
}

u32 BBMgrPAN_No_Map::NumBlocksProgGet() {
  return std::min(m_img_blocks, m_dwBootBlocks - m_dwBootReserve);
}

void BBMgrPAN_No_Map::BlockNumTranslate(u32 logical, u32 phys[4]) {
  if (logical >= m_dwBootBlocks)
    ErrorRaise(ALG_ERR_RANGE, __LINE__, kFile, "Block is outside the boot area.");
  for (u32 d = 0; d < kMaxSockets; ++d) phys[d] = m_pdwBootMap[d][logical];
}

bool BBMgrPAN_No_Map::BadBlocksReadNotify() {
  bool stop = BadBlockMgr::BadBlocksReadNotify();
  for (u32 d = 0; d < kMaxSockets; ++d) {
    const bbm::BadList list = bbm::BadList::Of(*this, d);
    if (list.Count() > m_dwBootReserve)
      stop |= bbm::FailSocketF(m_prog_api_p, d, 0, 1, "Too many bad blocks in SKT%d (%d bad blks)",
                               static_cast<int>(SocketNumChange(d + 1)),
                               static_cast<int>(list.Count()));
    if (!PanBootArea::BuildMap(list, m_dwBootBlocks, m_dwBootReserve, m_pdwBootMap[d]))
      ErrorRaise(ALG_ERR_RANGE, __LINE__, kFile, "Too many bad blocks in Device");
  }
  return stop;
}

BB_SCHEME_REGISTER(0x7F, "PAN No Map style", "BBMgr_PAN_No_Map",
                   &BadBlockMgr::New<BBMgrPAN_No_Map>);
