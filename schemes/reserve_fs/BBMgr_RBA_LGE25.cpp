#include "schemes/reserve_fs/BBMgr_RBA_LGE25.h"

#include <cstdio>
#include <cstring>

#include "include/AlgorithmTypes.h"
#include "platform/debug.h"

namespace {
const char kFile[] = "BBMgr_RBA_LGE25";
constexpr u32 kHeaderFields = 3;
constexpr RBA4LGE::TableFormat kFormat{4, true, 0x00};
}  // namespace

BBMgrRBALGE25::BBMgrRBALGE25(const BB_SCHEME_PARAMS& params)
    : BadBlockMgr(params),
      m_usRBAStart(0),
      m_RBABlocks(0),
      m_UBAStart(0),
      m_UserBlocks(0),
      m_stBadBlkInfo{},
      m_RBATableBlock{RBA4LGE::NO_BLOCK, RBA4LGE::NO_BLOCK},
      m_file(kFile) {}

BBMgrRBALGE25::~BBMgrRBALGE25() {
  dbgprintf("BBMgrRBALGE25: dtor\n");
  m_RBAPageBuf.Release();
  m_RBABlockMap.Release();
  m_RBATablePage.Release();
}

// ---------------------------------------------------------------- set-up

void BBMgrRBALGE25::Initialize() { InitializeAreas({1976, 1984, kFile}); }

void BBMgrRBALGE25::InitializeAreas(const Areas& a) {
  m_file = a.file;
  const u32 n = m_dev_blocks;
  m_UBAStart = 0;
  m_RBATableBlock[0] = a.user_blocks;
  m_RBATableBlock[1] = a.user_blocks + 1;
  m_usRBAStart = a.rba_start;
  m_UserBlocks = a.user_blocks;
  // A device no larger than the reserved-area start has no reserved area.
  m_RBABlocks = n > a.rba_start ? n - a.rba_start : 0;

  char text[96];
  std::snprintf(text, sizeof text, "Device Total Blocks=%d, Reserved Area Blocks = %d",
                static_cast<int>(n), static_cast<int>(m_RBABlocks));
  m_prog_api_p->EvtLogPost(text);
  std::snprintf(text, sizeof text, "User Block Start=%d", static_cast<int>(m_UBAStart));
  m_prog_api_p->EvtLogPost(text);

  const char* fault = RBA4LGE::AreaFault(m_img_blocks, n, m_UBAStart, m_usRBAStart, m_RBABlocks);
  if (fault == nullptr && !RBA4LGE::SectorsFit(m_mainarea_sz_bytes, m_spare_sz_bytes))
    fault = "Page layout not supported: 16 spare bytes per 512 main bytes needed.";
  if (fault != nullptr) ErrorRaise(ALG_ERR_GENERAL, __LINE__, m_file, fault);

  if (m_blk_bad_max > m_RBABlocks) m_blk_bad_max = m_RBABlocks;
  // The table page holds the header and one pair place per listed block.
  const u32 fit = (m_mainarea_sz_bytes - kHeaderFields * 4) / 8;
  if (m_blk_bad_max > fit) m_blk_bad_max = fit;
  BadBlockMgr::Initialize();

  const u32 page_bytes = (m_page_size + m_spare_size) * m_dev_word_size;
  for (u32 d = 0; d < kMaxSockets; ++d) {
    m_RBABlockMap.At(d).Release();
    m_RBAPageBuf.At(d).Release();
    m_RBABlockMap.At(d).AllocateOrRaise(m_prog_api_p, n, "Cannot allocate the block maps.",
                                        m_file, __LINE__, RBA4LGE::NO_BLOCK);
    m_RBAPageBuf.At(d).AllocateOrRaise(m_prog_api_p, page_bytes,
                                       "Cannot allocate the table pages.", m_file, __LINE__);
  }
  m_RBATablePage.AllocateOrRaise(m_prog_api_p, page_bytes, "Cannot allocate the fill page.",
                                 m_file, __LINE__);
  u8* fill = m_RBATablePage.Get();
  std::memset(fill + m_mainarea_sz_bytes, 0xFF, page_bytes - m_mainarea_sz_bytes);
  SetSpareAreaValues(fill, fill + m_mainarea_sz_bytes);

  for (u32 b = m_RBATableBlock[0]; b < n; ++b) m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, b, false);
  m_prog_api_p->BlockFlagsCommit();
  m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, m_RBATableBlock[0], true);
  dbgprintf("%d devices set enabled for BBT program\n", static_cast<int>(m_RBATableBlock[0]));
  m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, m_RBATableBlock[1], true);
  dbgprintf("%d devices set enabled for BBT duplicate program\n",
            static_cast<int>(m_RBATableBlock[1]));
  m_prog_api_p->BlockFlagsCommit();
}

// ---------------------------------------------------------------- maps and table pages

bool BBMgrRBALGE25::BadBlocksReadNotify() {
  const bool stop = BadBlockMgr::BadBlocksReadNotify();
  if (stop) return true;
  const bool short_stop = MapBlocks();
  BMPBufferGenerate();
  return short_stop;
}

bool BBMgrRBALGE25::MapBlocks() {
  bool stop = false;
  char text[96];
  dbgprintf("MapBlocks()\n");
  for (u32 d = 0; d < kMaxSockets; ++d)
    dbgprintf("BadBlockNum[%d] = %d\n", static_cast<int>(d), static_cast<int>(m_bad_blk_cnt[d]));
  dbgprintf("m_usRBAStart#%d\n", static_cast<int>(m_usRBAStart));

  for (u32 d = 0; d < kMaxSockets; ++d) {
    const u32 socket = SocketNumChange(d + 1);
    BadBlkTable* list = m_bad_blk_table[d];
    const u32 n = m_bad_blk_cnt[d];
    BadBlkInfo& info = m_stBadBlkInfo[d];
    info.dwSignature = kSignature;

    if (bbm::BadList(list, n).Has(0)) {
      std::snprintf(text, sizeof text, "0 block is bad block on DUT%d \n", static_cast<int>(socket));
      bbm::FailSocket(m_prog_api_p, d, text);
    }

    info.dwBadBlkCnt = 0;
    for (u32 i = 0; i < n; ++i)
      if (list[i].dwBadBlk < m_UserBlocks) ++info.dwBadBlkCnt;

    const RBA4LGE::WalkResult r = RBA4LGE::AssignReplacements(
        list, n, {m_dev_blocks - 1, m_usRBAStart, m_usRBAStart}, socket);
    info.dwBadBlkCnt += r.passed;
    info.dwReDirectBlkIdx = r.next;
    dbgprintf("m_stBadBlkInfo[skt].dwBadBlkCnt : %4X (%4X)\n", info.dwBadBlkCnt, r.walked);
    dbgprintf("m_stBadBlkInfo[skt].dwReDirectBlkIdx : %4X (%4X)\n", info.dwReDirectBlkIdx,
              r.walked);
    // A bad block without a replacement has no block on this socket: fail it rather than let
    // its data land anywhere.
    if (r.unassigned != 0 && RBA4LGE::FailShortReserve(m_prog_api_p, d, m_RBABlocks, socket))
      stop = true;

    u32* map = m_RBABlockMap[d];
    RBA4LGE::BuildMap(map, m_dev_blocks, list, n, m_usRBAStart,
                      "Skt#%d: Reserved alloc Blk#%d to Blk#%d\n", socket);

    u32 first = 0, second = 0;
    if (!RBA4LGE::PlaceTableCopies(list, n, m_RBATableBlock[0], m_usRBAStart - 1, first, second))
      ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, ".");
    map[m_RBATableBlock[0]] = first;
    dbgprintf("%d ==> %d\n", static_cast<int>(m_RBATableBlock[0]), static_cast<int>(first));
    map[m_RBATableBlock[1]] = second;
    dbgprintf("%d ==> %d\n", static_cast<int>(m_RBATableBlock[1]), static_cast<int>(second));
    dbgprintf("fill a dwBlockMap End\n");
  }
  return stop;
}

void BBMgrRBALGE25::BMPBufferGenerate() {
  dbgprintf("BBMgrRBA4LGE::BMPBufferGenerate()\n");
  const u32 page_bytes = (m_page_size + m_spare_size) * m_dev_word_size;
  for (u32 d = 0; d < kMaxSockets; ++d) {
    dbgprintf("BBMgrRBA4LGE::Make BadBlock Table Data\n");
    u8* page = m_RBAPageBuf[d];
    const BadBlkInfo& info = m_stBadBlkInfo[d];
    std::memset(page, 0x00, m_mainarea_sz_bytes);
    const u32 header[kHeaderFields] = {info.dwSignature, info.dwBadBlkCnt, info.dwReDirectBlkIdx};
    // Fits: Initialize bounds the list by the page.
    RBA4LGE::WriteTable(page, m_mainarea_sz_bytes, kFormat, header, kHeaderFields,
                        m_bad_blk_table[d], m_bad_blk_cnt[d], m_usRBAStart);
    std::memset(page + m_mainarea_sz_bytes, 0xFF, page_bytes - m_mainarea_sz_bytes);
    SetSpareAreaValues(page, page + m_mainarea_sz_bytes);
  }
}

void BBMgrRBALGE25::SetSpareAreaValues(u8* page, u8* spare) {
  RBA4LGE::SetSectorECC(page, m_page_size * m_dev_word_size, spare, RBA4LGE::CODE_BCH14);
}

// ---------------------------------------------------------------- translation and page data

void BBMgrRBALGE25::BlockNumTranslate(u32 block, u32 phys[4]) {
  RBA4LGE::Translate(m_RBABlockMap, m_dev_blocks, block, phys, m_prog_api_p, m_file);
}

void BBMgrRBALGE25::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                                ImagePageInfo& window) {
  BadBlockMgr::PageDataGet(block, page, mode, data, window);
  if (block != m_RBATableBlock[0] && block != m_RBATableBlock[1]) return;
  if (page == 0) {
    dbgprintf("Map Block = %d\n", static_cast<int>(block));
    mode = DATA_MODE_PER_DUT;
    for (u32 d = 0; d < kMaxSockets; ++d) data[d] = m_RBAPageBuf[d];
    return;
  }
  mode = DATA_MODE_COMMON;
  for (u32 d = 0; d < kMaxSockets; ++d) data[d] = m_RBATablePage.Get();
}

BB_SCHEME_REGISTER(0x113, "RBALGE25", "BBMgr_RBA_LGE25", &BadBlockMgr::New<BBMgrRBALGE25>);
