#include "schemes/reserve_fs/BBMgr_HyundaiTelecom.h"

#include <cstring>

#include "bbm/ByteOrder.h"
#include "include/AlgorithmTypes.h"
#include "platform/debug.h"

namespace {
const char kFile[] = "BBMgr_HyundaiTelecom";
constexpr RBA4LGE::TableFormat kFormat{2, false, 0xFF};
constexpr u32 kHeaderFields = 2;  // signature and count
}  // namespace

BBMgrHYUNDAI::BBMgrHYUNDAI(const BB_SCHEME_PARAMS& params) : RBATableScheme(params, kFile, true) {}

BBMgrHYUNDAI::~BBMgrHYUNDAI() { dbgprintf("BBMgrHYUNDAI: dtor\n"); }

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

  RBA4LGE::PostAreas(m_prog_api_p, n, m_RBABlocks, m_UBAStart);

  const char* fault =
      RBA4LGE::AreaFault(m_img_blocks, n, m_UBAStart, m_usRBAStart, m_RBABlocks, true);
  // The table page's code covers main bytes 0 .. 511 and its spare image is 64 bytes long.
  if (fault == nullptr &&
      (m_mainarea_sz_bytes < RBA4LGE::SECTOR_BYTES || m_spare_sz_bytes < kSpareImageBytes))
    fault = "Page layout not supported: 512 main and 64 spare bytes needed.";
  if (fault == nullptr && n > 0x10000u) fault = "Device blocks exceed 16-bit table entries.";
  if (fault != nullptr) ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, fault);

  if (m_blk_bad_max > m_RBABlocks) m_blk_bad_max = m_RBABlocks;
  const u32 fit = RBA4LGE::PairsThatFit(kFormat, kHeaderFields, m_mainarea_sz_bytes);
  if (m_blk_bad_max > fit) m_blk_bad_max = fit;
  BadBlockMgr::Initialize();

  RBA4LGE::AllocateSocketBuffers(m_prog_api_p, m_RBABlockMap, n, m_RBAPageBuf, m_page_sz_bytes,
                                 0xFF, kFile);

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

bool BBMgrHYUNDAI::MapBlocks() {
  bool stop = false;
  RBA4LGE::TraceMapBlocks(m_bad_blk_cnt, m_usRBAStart);

  const u32 n_dev = m_dev_blocks;
  for (u32 d = 0; d < kMaxSockets; ++d) {
    const u32 socket = SocketNumChange(d + 1);
    BadBlkTable* list = m_bad_blk_table[d];
    const u32 n = m_bad_blk_cnt[d];
    BadBlkInfo& info = m_stBadBlkInfo[d];
    info.wSignature = kSignature;

    // Listed blocks below the tables: their replacements; listed reserve blocks: no block.
    u32* map = m_RBABlockMap[d];
    const RBA4LGE::WalkResult r = RBA4LGE::WalkAndMap(
        m_prog_api_p, d, socket, list, n, {n_dev - 3, m_usRBAStart, m_usRBAStart}, m_RBABlocks,
        map, n_dev, m_RBATableBlock[0], "Skt#%d: Rererved alloc Blk#%d to Blk#%d\n", stop);
    info.wBadBlkCnt = static_cast<u16>(r.assigned + r.passed);
    dbgprintf("dwBadBlkCnt : %4X \n", info.wBadBlkCnt);
    dbgprintf("m_stBadBlkInfo[skt].dwBadBlkCnt : %4X (%4X)\n", info.wBadBlkCnt, r.walked);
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
  for (u32 d = 0; d < kMaxSockets; ++d) {
    dbgprintf("BBMgrRBA4LGE::Make BadBlock Table Data\n");
    u8* page = m_RBAPageBuf[d];
    std::memset(page, 0xFF, m_page_sz_bytes);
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

void BBMgrHYUNDAI::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                               ImagePageInfo& window) {
  BadBlockMgr::PageDataGet(block, page, mode, data, window);
  if (page == 0 && (block == m_RBATableBlock[0] || block == m_RBATableBlock[1]))
    RBA4LGE::HandOutTablePages(block, mode, data, m_RBAPageBuf);
}

BB_SCHEME_REGISTER(0xDA, "HYUNDAI", "BBMgr_HyundaiTelecom", &BadBlockMgr::New<BBMgrHYUNDAI>);
