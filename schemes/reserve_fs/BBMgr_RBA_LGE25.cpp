#include "schemes/reserve_fs/BBMgr_RBA_LGE25.h"

#include <cstdio>
#include <cstring>

#include "include/AlgorithmTypes.h"
#include "platform/debug.h"

namespace {
const char kFile[] = "BBMgr_RBA_LGE25";
constexpr RBA4LGE::TableFormat kFormat{4, true, 0x00};
}  // namespace

BBMgrRBALGE25::BBMgrRBALGE25(const BB_SCHEME_PARAMS& params)
    : RBATableScheme(params, kFile, true),
      m_UserBlocks(0),
      m_RBATableBlock{RBA4LGE::NO_BLOCK, RBA4LGE::NO_BLOCK} {}

BBMgrRBALGE25::~BBMgrRBALGE25() { dbgprintf("BBMgrRBALGE25: dtor\n"); }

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

  RBA4LGE::PostAreas(m_prog_api_p, n, m_RBABlocks, m_UBAStart);

  const char* fault = RBA4LGE::AreaFault(m_img_blocks, n, m_UBAStart, m_usRBAStart, m_RBABlocks);
  if (fault == nullptr) fault = RBA4LGE::SectorsFault(m_mainarea_sz_bytes, m_spare_sz_bytes);
  if (fault != nullptr) ErrorRaise(ALG_ERR_GENERAL, __LINE__, m_file, fault);

  if (m_blk_bad_max > m_RBABlocks) m_blk_bad_max = m_RBABlocks;
  // The table page holds the header and one pair place per listed block.
  const u32 fit = RBA4LGE::PairsThatFit(kFormat, RBA4LGE::HEADER_FIELDS, m_mainarea_sz_bytes);
  if (m_blk_bad_max > fit) m_blk_bad_max = fit;
  BadBlockMgr::Initialize();

  RBA4LGE::AllocateSocketBuffers(m_prog_api_p, m_RBABlockMap, n, m_RBAPageBuf, m_page_sz_bytes,
                                 0x00, m_file);
  m_FillPage.AllocateOrRaise(m_prog_api_p, m_page_sz_bytes, "Cannot allocate the fill page.",
                             m_file, __LINE__);
  u8* fill = m_FillPage.Get();
  std::memset(fill + m_mainarea_sz_bytes, 0xFF, m_page_sz_bytes - m_mainarea_sz_bytes);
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

bool BBMgrRBALGE25::MapBlocks() {
  bool stop = false;
  RBA4LGE::TraceMapBlocks(m_bad_blk_cnt, m_usRBAStart);

  for (u32 d = 0; d < kMaxSockets; ++d) {
    const u32 socket = SocketNumChange(d + 1);
    BadBlkTable* list = m_bad_blk_table[d];
    const u32 n = m_bad_blk_cnt[d];
    BadBlkInfo& info = m_stBadBlkInfo[d];
    info.dwSignature = kSignature;

    const bbm::BadList listed(list, n);
    if (listed.Has(0)) RBA4LGE::FailBlockZero(m_prog_api_p, d, socket);

    const u32 counted = listed.CountIn(0, m_UserBlocks);

    u32* map = m_RBABlockMap[d];
    const RBA4LGE::WalkResult r = RBA4LGE::WalkAndMap(
        m_prog_api_p, d, socket, list, n, {m_dev_blocks - 1, m_usRBAStart, m_usRBAStart},
        m_RBABlocks, map, m_dev_blocks, m_usRBAStart, "Skt#%d: Reserved alloc Blk#%d to Blk#%d\n",
        stop);
    RBA4LGE::RecordWalk(info, counted, r);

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
  for (u32 d = 0; d < kMaxSockets; ++d) {
    dbgprintf("BBMgrRBA4LGE::Make BadBlock Table Data\n");
    RBA4LGE::BuildTablePage(m_RBAPageBuf[d], m_mainarea_sz_bytes, m_page_sz_bytes, kFormat,
                            m_stBadBlkInfo[d], m_bad_blk_table[d], m_bad_blk_cnt[d], m_usRBAStart,
                            RBA4LGE::CODE_BCH14);
  }
}

void BBMgrRBALGE25::SetSpareAreaValues(u8* page, u8* spare) {
  RBA4LGE::SetSectorECC(page, m_mainarea_sz_bytes, spare, RBA4LGE::CODE_BCH14);
}

// ---------------------------------------------------------------- translation and page data

void BBMgrRBALGE25::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                                ImagePageInfo& window) {
  BadBlockMgr::PageDataGet(block, page, mode, data, window);
  if (block != m_RBATableBlock[0] && block != m_RBATableBlock[1]) return;
  if (page == 0) {
    RBA4LGE::HandOutTablePages(block, mode, data, m_RBAPageBuf);
    return;
  }
  mode = DATA_MODE_COMMON;
  for (u32 d = 0; d < kMaxSockets; ++d) data[d] = m_FillPage.Get();
}

BB_SCHEME_REGISTER(0x113, "RBALGE25", "BBMgr_RBA_LGE25", &BadBlockMgr::New<BBMgrRBALGE25>);
