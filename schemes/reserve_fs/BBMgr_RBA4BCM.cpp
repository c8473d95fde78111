#include "schemes/reserve_fs/BBMgr_RBA4BCM.h"

#include "include/AlgorithmTypes.h"
#include "platform/debug.h"

namespace {
const char kFile[] = "BBMgr_RBA4BCM";
constexpr RBA4LGE::TableFormat kFormat{4, true, 0x00};
}  // namespace

BBMgrRBA4BCM::BBMgrRBA4BCM(const BB_SCHEME_PARAMS& params) : RBATableScheme(params, kFile, true) {}

BBMgrRBA4BCM::~BBMgrRBA4BCM() { dbgprintf("BBMgrRBA4BCM: dtor\n"); }

// ---------------------------------------------------------------- set-up

void BBMgrRBA4BCM::Initialize() {
  const u32 n = m_dev_blocks;
  const u32 table_area = m_mainarea_sz_bytes <= 2048 ? 32 : 16;
  m_RBABlocks = (n / 1024) * 32;
  m_usRBAStart = n - m_RBABlocks;
  m_UBAStart = 0;
  m_UserBlocks = m_usRBAStart;
  // A device without room for a user block below the table area is refused below.
  const u32 first_table = m_usRBAStart > table_area ? m_usRBAStart - table_area : 0;
  m_RBATableBlock[0] = first_table;
  m_RBATableBlock[1] = m_usRBAStart > 0 ? m_usRBAStart - 1 : 0;

  RBA4LGE::PostAreas(m_prog_api_p, n, m_RBABlocks, m_UBAStart, false);

  // Devices below 1024 blocks have an empty reserve; their bad blocks fail the base count.
  const char* fault =
      RBA4LGE::AreaFault(m_img_blocks, n, m_UBAStart, m_usRBAStart, m_RBABlocks, true);
  if (fault == nullptr && first_table == 0) fault = "UBA area exceeds device size.";
  if (fault == nullptr) fault = RBA4LGE::SectorsFault(m_mainarea_sz_bytes, m_spare_sz_bytes);
  if (fault != nullptr) ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, fault);

  if (m_blk_bad_max > m_RBABlocks) m_blk_bad_max = m_RBABlocks;
  const u32 fit = RBA4LGE::PairsThatFit(kFormat, RBA4LGE::HEADER_FIELDS, m_mainarea_sz_bytes);
  if (m_blk_bad_max > fit) m_blk_bad_max = fit;
  BadBlockMgr::Initialize();

  RBA4LGE::AllocateSocketBuffers(m_prog_api_p, m_RBABlockMap, n, m_RBAPageBuf, m_page_sz_bytes,
                                 0x00, kFile);

  m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, m_RBATableBlock[0], true);
  m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, m_RBATableBlock[1], true);
  dbgprintf("%d & %d devices set enabled for BBT program", static_cast<int>(m_RBATableBlock[0]),
            static_cast<int>(m_RBATableBlock[1]));
  m_prog_api_p->BlockFlagsCommit();
  // The table area between the two logical copies holds nothing: not programmed.
  for (u32 b = m_RBATableBlock[0] + 1; b < m_RBATableBlock[1]; ++b)
    m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, b, false);
  for (u32 b = m_usRBAStart; b < n; ++b) m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, b, false);
  m_prog_api_p->BlockFlagsCommit();
}

u32 BBMgrRBA4BCM::NumBlocksProgGet() {
  // R + 2, the last two deselected; never past the device (an empty reserve).
  const u32 blocks = m_UserBlocks + 2;
  return blocks < m_dev_blocks ? blocks : m_dev_blocks;
}

// ---------------------------------------------------------------- maps and table pages

bool BBMgrRBA4BCM::MapBlocks() {
  bool stop = false;
  RBA4LGE::TraceMapBlocks(m_bad_blk_cnt, m_usRBAStart);

  const u32 first_table = m_RBATableBlock[0], last_table = m_RBATableBlock[1];
  for (u32 d = 0; d < kMaxSockets; ++d) {
    const u32 socket = SocketNumChange(d + 1);
    BadBlkTable* list = m_bad_blk_table[d];
    const u32 n = m_bad_blk_cnt[d];
    BadBlkInfo& info = m_stBadBlkInfo[d];
    info.dwSignature = kSignature;

    u32* map = m_RBABlockMap[d];
    const RBA4LGE::WalkResult r = RBA4LGE::WalkAndMap(
        m_prog_api_p, d, socket, list, n, {m_dev_blocks - 1, m_usRBAStart, first_table},
        m_RBABlocks, map, m_dev_blocks, first_table, "Skt#%d: Rererved alloc Blk#%d to Blk#%d\n",
        stop);
    RBA4LGE::RecordWalk(info, r.assigned, r);
    // Listed blocks from the table area up have no replacement: no block.
    for (u32 i = 0; i < n; ++i)
      if (list[i].dwBadBlk >= first_table && list[i].dwBadBlk < m_dev_blocks)
        map[list[i].dwBadBlk] = RBA4LGE::NO_BLOCK;

    // The copies on the lowest and the highest good block of the table area.
    u32 copy1 = 0, copy2 = 0;
    if (!RBA4LGE::PlaceTableCopies(list, n, first_table, last_table, copy1, copy2)) {
      const u32 bad = bbm::BadList(list, n).Has(first_table) ? first_table : last_table;
      if (RBA4LGE::FailTableArea(m_prog_api_p, d, bad, socket)) stop = true;
    }
    map[first_table] = copy1;
    map[last_table] = copy2;
    dbgprintf("%d ==> %d\n", static_cast<int>(first_table), static_cast<int>(copy1));
    dbgprintf("%d ==> %d\n", static_cast<int>(last_table), static_cast<int>(copy2));
    dbgprintf("fill a dwBlockMap End\n");
    RBA4LGE::TraceMap(map, m_dev_blocks, socket);
  }
  return stop;
}

void BBMgrRBA4BCM::BMPBufferGenerate() {
  dbgprintf("BBMgrRBA4LGE::BMPBufferGenerate()\n");
  for (u32 d = 0; d < kMaxSockets; ++d) {
    dbgprintf("BBMgrRBA4LGE::Make BadBlock Table Data\n");
    RBA4LGE::BuildTablePage(m_RBAPageBuf[d], m_mainarea_sz_bytes, m_page_sz_bytes, kFormat,
                            m_stBadBlkInfo[d], m_bad_blk_table[d], m_bad_blk_cnt[d],
                            m_RBATableBlock[0], RBA4LGE::CODE_BCH13FF);
    RBA4LGE::TracePage("=========== Bad Block Information Page View ===================\n",
                       m_RBAPageBuf[d], 10);
    dbgprintf("================================================================\n");
  }
}

void BBMgrRBA4BCM::SetSpareAreaValues(u8* page, u8* spare) {
  RBA4LGE::SetSectorECC(page, m_mainarea_sz_bytes, spare, RBA4LGE::CODE_BCH13FF);
}

// ---------------------------------------------------------------- translation and page data

void BBMgrRBA4BCM::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                               ImagePageInfo& window) {
  BadBlockMgr::PageDataGet(block, page, mode, data, window);
  if (page == 0 && (block == m_RBATableBlock[0] || block == m_RBATableBlock[1]))
    RBA4LGE::HandOutTablePages(block, mode, data, m_RBAPageBuf);
}

BB_SCHEME_REGISTER(0xC1, "BCM Rererved Style", "BBMgr_RBA4BCM", &BadBlockMgr::New<BBMgrRBA4BCM>);
