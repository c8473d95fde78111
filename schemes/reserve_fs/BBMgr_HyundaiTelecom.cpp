#include "schemes/reserve_fs/BBMgr_HyundaiTelecom.h"

#include <cstdio>
#include <cstring>

#include "bbm/ByteOrder.h"
#include "include/AlgorithmTypes.h"
#include "platform/debug.h"

namespace {
const char kFile[] = "BBMgr_HyundaiTelecom";
constexpr RBA4LGE::TableFormat kFormat{2, false, 0xFF};
constexpr u32 kHeaderBytes = 4;
}  // namespace

BBMgrHYUNDAI::BBMgrHYUNDAI(const BB_SCHEME_PARAMS& params)
    : BadBlockMgr(params),
      m_usRBAStart(0),
      m_RBABlocks(0),
      m_UBAStart(0),
      m_stBadBlkInfo{},
      m_RBATableBlock{RBA4LGE::NO_BLOCK, RBA4LGE::NO_BLOCK} {}

BBMgrHYUNDAI::~BBMgrHYUNDAI() {
  dbgprintf("BBMgrHYUNDAI: dtor\n");
  m_RBAPageBuf.Release();
  m_RBABlockMap.Release();
}

// ---------------------------------------------------------------- set-up

void BBMgrHYUNDAI::Initialize() {
  const u32 n = m_dev_blocks;
  m_RBABlocks = (n / 1024) * 20;
  // Fewer than two blocks leave no room for the tables; the area check refuses R = 0.
  m_usRBAStart = n >= m_RBABlocks + 2 ? n - m_RBABlocks - 2 : 0;
  m_UBAStart = 0;
  m_RBATableBlock[0] = n >= 2 ? n - 2 : 0;
  m_RBATableBlock[1] = n >= 1 ? n - 1 : 0;
  dbgprintf("%d , %d \n", static_cast<int>(m_RBATableBlock[0]),
            static_cast<int>(m_RBATableBlock[1]));

  char text[96];
  std::snprintf(text, sizeof text, "Device Total Blocks=%d, Reserved Area Blocks = %d",
                static_cast<int>(n), static_cast<int>(m_RBABlocks));
  m_prog_api_p->EvtLogPost(text);
  std::snprintf(text, sizeof text, "User Block Start=%d", static_cast<int>(m_UBAStart));
  m_prog_api_p->EvtLogPost(text);

  const char* fault =
      RBA4LGE::AreaFault(m_img_blocks, n, m_UBAStart, m_usRBAStart, m_RBABlocks, true);
  // The table page's code covers main bytes 0 .. 511 and its spare image is 64 bytes long.
  if (fault == nullptr &&
      (m_mainarea_sz_bytes < RBA4LGE::SECTOR_BYTES || m_spare_sz_bytes < kSpareImageBytes))
    fault = "Page layout not supported: 512 main and 64 spare bytes needed.";
  if (fault == nullptr && n > 0x10000u) fault = "Device blocks exceed 16-bit table entries.";
  if (fault != nullptr) ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, fault);

  if (m_blk_bad_max > m_RBABlocks) m_blk_bad_max = m_RBABlocks;
  const u32 fit = (m_mainarea_sz_bytes - kHeaderBytes) / 4;
  if (m_blk_bad_max > fit) m_blk_bad_max = fit;
  BadBlockMgr::Initialize();

  const u32 page_bytes = (m_page_size + m_spare_size) * m_dev_word_size;
  for (u32 d = 0; d < kMaxSockets; ++d) {
    m_RBABlockMap.At(d).AllocateOrRaise(m_prog_api_p, n, "Cannot allocate the block maps.",
                                        kFile, __LINE__, RBA4LGE::NO_BLOCK);
    m_RBAPageBuf.At(d).AllocateOrRaise(m_prog_api_p, page_bytes,
                                       "Cannot allocate the table pages.", kFile, __LINE__, 0xFF);
  }

  for (u32 b : m_RBATableBlock) {
    m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, b, true);
    dbgprintf("%d devices set enabled for BBT program\n", static_cast<int>(b));
  }
  m_prog_api_p->BlockFlagsCommit();
  for (u32 b = m_usRBAStart; b < m_RBATableBlock[0]; ++b)
    m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, b, false);
  m_prog_api_p->BlockFlagsCommit();
}

// ---------------------------------------------------------------- maps and table pages

bool BBMgrHYUNDAI::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  const bool stop = MapBlocks();
  BMPBufferGenerate();
  return stop;
}

bool BBMgrHYUNDAI::MapBlocks() {
  bool stop = false;
  dbgprintf("MapBlocks()\n");
  for (u32 d = 0; d < kMaxSockets; ++d)
    dbgprintf("BadBlockNum[%d] = %d\n", static_cast<int>(d), static_cast<int>(m_bad_blk_cnt[d]));
  dbgprintf("m_usRBAStart#%d\n", static_cast<int>(m_usRBAStart));

  const u32 n_dev = m_dev_blocks;
  for (u32 d = 0; d < kMaxSockets; ++d) {
    const u32 socket = SocketNumChange(d + 1);
    BadBlkTable* list = m_bad_blk_table[d];
    const u32 n = m_bad_blk_cnt[d];
    BadBlkInfo& info = m_stBadBlkInfo[d];
    info.wSignature = kSignature;

    const RBA4LGE::WalkResult r =
        RBA4LGE::AssignReplacements(list, n, {n_dev - 3, m_usRBAStart, m_usRBAStart}, socket);
    info.wBadBlkCnt = static_cast<u16>(r.assigned + r.passed);
    dbgprintf("dwBadBlkCnt : %4X \n", info.wBadBlkCnt);
    dbgprintf("m_stBadBlkInfo[skt].dwBadBlkCnt : %4X (%4X)\n", info.wBadBlkCnt, r.walked);
    // A user block without a replacement has no block on this socket: fail it rather than let
    // its data land anywhere.
    if (r.unassigned != 0 && RBA4LGE::FailShortReserve(m_prog_api_p, d, m_RBABlocks, socket))
      stop = true;

    // Listed blocks below the tables: their replacements; listed reserve blocks: no block.
    u32* map = m_RBABlockMap[d];
    RBA4LGE::BuildMap(map, n_dev, list, n, m_RBATableBlock[0],
                      "Skt#%d: Rererved alloc Blk#%d to Blk#%d\n", socket);
    dbgprintf("fill a dwBlockMap End\n");

    // A bad table block fails the socket and receives nothing.
    const bbm::BadList listed(list, n);
    for (u32 b : m_RBATableBlock) {
      map[b] = listed.Has(b) ? RBA4LGE::NO_BLOCK : b;
      dbgprintf("dwDeviceBlk : %d\n", static_cast<int>(b));
    }
    for (u32 b : m_RBATableBlock)
      if (listed.Has(b) && RBA4LGE::FailTableArea(m_prog_api_p, d, b, socket)) stop = true;
  }
  for (u32 d = 0; d < kMaxSockets; ++d)
    RBA4LGE::TraceMap(m_RBABlockMap[d], n_dev, SocketNumChange(d + 1));
  return stop;
}

void BBMgrHYUNDAI::BMPBufferGenerate() {
  dbgprintf("BBMgrRBA4LGE::BMPBufferGenerate()\n");
  const u32 main = m_mainarea_sz_bytes;
  const u32 page_bytes = (m_page_size + m_spare_size) * m_dev_word_size;
  for (u32 d = 0; d < kMaxSockets; ++d) {
    dbgprintf("BBMgrRBA4LGE::Make BadBlock Table Data\n");
    u8* page = m_RBAPageBuf[d];
    std::memset(page, 0xFF, page_bytes);
    bbm::bytes::PutBe16(page, m_stBadBlkInfo[d].wSignature);
    const u32 count = m_stBadBlkInfo[d].wBadBlkCnt;
    // Fits: Initialize bounds the list by the main area.
    RBA4LGE::WriteTable(page + 2, main - 2, kFormat, &count, 1, m_bad_blk_table[d],
                        m_bad_blk_cnt[d], m_RBATableBlock[0]);
    SetSpareAreaValues(page, page + main);
    RBA4LGE::TracePage("=========== Bad Block Information Page View ===================\n",
                       page, 10);
    RBA4LGE::TracePage("=========== Bad Block Information Spare View ===================\n",
                       page + main, kSpareImageBytes / 16);
    dbgprintf("================================================================\n");
  }
}

void BBMgrHYUNDAI::SetSpareAreaValues(u8* page, u8* spare) {
  RBA4LGE::SetSectorECC(page, m_mainarea_sz_bytes, spare, RBA4LGE::CODE_HAMMING3);
}

// ---------------------------------------------------------------- translation and page data

void BBMgrHYUNDAI::BlockNumTranslate(u32 block, u32 phys[4]) {
  RBA4LGE::Translate(m_RBABlockMap, m_dev_blocks, block, phys, m_prog_api_p, kFile);
}

void BBMgrHYUNDAI::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                               ImagePageInfo& window) {
  BadBlockMgr::PageDataGet(block, page, mode, data, window);
  if (page != 0 || (block != m_RBATableBlock[0] && block != m_RBATableBlock[1])) return;
  dbgprintf("Map Block = %d\n", static_cast<int>(block));
  mode = DATA_MODE_PER_DUT;
  for (u32 d = 0; d < kMaxSockets; ++d) data[d] = m_RBAPageBuf[d];
}

BB_SCHEME_REGISTER(0xDA, "HYUNDAI", "BBMgr_HyundaiTelecom", &BadBlockMgr::New<BBMgrHYUNDAI>);
