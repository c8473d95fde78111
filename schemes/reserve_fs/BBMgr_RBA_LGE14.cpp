#include "schemes/reserve_fs/BBMgr_RBA_LGE14.h"

#include <vector>

#include "include/AlgorithmTypes.h"
#include "platform/debug.h"

namespace {
const char kFile[] = "BBMgr_RBA_LGE14";
constexpr u32 kRBAStart = 960;
constexpr u32 kHeaderFields = RBA4LGE::HEADER_FIELDS;
constexpr RBA4LGE::TableFormat kFormat{4, false, 0x00};
}  // namespace

BBMgrRBALGE14::BBMgrRBALGE14(const BB_SCHEME_PARAMS& params)
    : RBATableScheme(params, kFile, false) {}

BBMgrRBALGE14::~BBMgrRBALGE14() { dbgprintf("BBMgrRBALGE14: dtor\n"); }

// ---------------------------------------------------------------- set-up

void BBMgrRBALGE14::Initialize() {
  const u32 n = m_dev_blocks;
  m_usRBAStart = kRBAStart;
  m_RBABlocks = n > kRBAStart ? n - kRBAStart : 0;
  m_UBAStart = 1;
  m_UserBlocks = kRBAStart - 1;
  m_RBATableBlock = 0;

  RBA4LGE::PostAreas(m_prog_api_p, n, m_RBABlocks, m_UBAStart);

  // A device of 960 blocks or fewer has no reserved area: refused with the reserve check.
  const char* fault = RBA4LGE::AreaFault(m_img_blocks, n, m_UBAStart, m_usRBAStart, m_RBABlocks);
  if (fault == nullptr && m_dev_word_size != 1 && m_dev_word_size != 2)
    fault = "device data width specified niether 16 nor 8!?";
  if (fault == nullptr) fault = RBA4LGE::SectorsFault(m_mainarea_sz_bytes, m_spare_sz_bytes);
  if (fault != nullptr) ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, fault);

  if (m_blk_bad_max > m_RBABlocks) m_blk_bad_max = m_RBABlocks;
  // The table runs through the data parts of one page: a longer list fails the base count.
  const u32 fit = RBA4LGE::PairsThatFit(kFormat, kHeaderFields, Sectors() * RBA4LGE::SECTOR_BYTES);
  if (m_blk_bad_max > fit) m_blk_bad_max = fit;
  BadBlockMgr::Initialize();

  RBA4LGE::AllocateSocketBuffers(m_prog_api_p, m_RBABlockMap, n, m_RBAPageBuf, m_page_sz_bytes,
                                 0x00, kFile);
  if (m_FillPage.Empty())
    m_FillPage.AllocateOrRaise(m_prog_api_p, m_page_sz_bytes,
                               "No enough space for malloc m_PBankpage.", kFile, __LINE__, 0x00,
                               ALG_ERR_GENERAL);
  RBA4LGE::BuildInterleavedPage(m_FillPage.Get(), m_page_sz_bytes, Sectors(), nullptr, 0,
                                RBA4LGE::CODE_RS10);

  m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, m_RBATableBlock, true);
  dbgprintf("%d devices set enabled for BBT program", static_cast<int>(m_RBATableBlock));
  m_prog_api_p->BlockFlagsCommit();
  for (u32 b = m_usRBAStart; b < n; ++b) m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, b, false);
  m_prog_api_p->BlockFlagsCommit();
}

// ---------------------------------------------------------------- maps and table pages

bool BBMgrRBALGE14::MapBlocks() {
  bool stop = false;
  RBA4LGE::TraceMapBlocks(m_bad_blk_cnt, m_usRBAStart);

  for (u32 d = 0; d < kMaxSockets; ++d) {
    const u32 socket = SocketNumChange(d + 1);
    BadBlkTable* list = m_bad_blk_table[d];
    const u32 n = m_bad_blk_cnt[d];
    const bbm::BadList listed(list, n);
    BadBlkInfo& info = m_stBadBlkInfo[d];
    info.dwSignature = kSignature;

    if (listed.Has(0) && RBA4LGE::FailBlockZero(m_prog_api_p, d, socket)) stop = true;

    // Block 0 counts and receives a replacement like every other listed user block.
    const u32 counted = static_cast<u32>(listed.CountIn(0, m_usRBAStart));
    u32* map = m_RBABlockMap[d];
    const RBA4LGE::WalkResult r = RBA4LGE::WalkAndMap(
        m_prog_api_p, d, socket, list, n, {m_dev_blocks - 1, m_usRBAStart, m_usRBAStart},
        m_RBABlocks, map, m_dev_blocks, m_usRBAStart, "Skt#%d: Reserved alloc Blk#%d to Blk#%d\n",
        stop);
    RBA4LGE::RecordWalk(info, counted, r);
    // The table stays in block 0; a socket whose block 0 is bad (failed above) gets no table.
    map[m_RBATableBlock] = listed.Has(m_RBATableBlock) ? RBA4LGE::NO_BLOCK : m_RBATableBlock;
    dbgprintf("fill a dwBlockMap End\n");
  }
  return stop;
}

void BBMgrRBALGE14::BMPBufferGenerate() {
  dbgprintf("BBMgrRBA4LGE::BMPBufferGenerate()\n");
  const u32 capacity = Sectors() * RBA4LGE::SECTOR_BYTES;
  std::vector<u8> table(capacity);
  for (u32 d = 0; d < kMaxSockets; ++d) {
    dbgprintf("BBMgrRBA4LGE::Make BadBlock Table Data\n");
    const BadBlkInfo& info = m_stBadBlkInfo[d];
    const u32 header[kHeaderFields] = {info.dwSignature, info.dwBadBlkCnt, info.dwReDirectBlkIdx};
    const u32 n = m_bad_blk_cnt[d];
    // Fits: Initialize bounds the list by the data parts of a page.
    RBA4LGE::WriteTable(table.data(), capacity, kFormat, header, kHeaderFields,
                        m_bad_blk_table[d], n, m_usRBAStart);
    RBA4LGE::BuildInterleavedPage(m_RBAPageBuf[d], m_page_sz_bytes, Sectors(), table.data(),
                                  static_cast<u32>(RBA4LGE::TableBytes(kFormat, kHeaderFields, n)),
                                  RBA4LGE::CODE_RS10);
  }
}

// ---------------------------------------------------------------- translation and page data

void BBMgrRBALGE14::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                                ImagePageInfo& window) {
  BadBlockMgr::PageDataGet(block, page, mode, data, window);
  if (block != m_RBATableBlock) return;
  if (page == 0) {
    RBA4LGE::HandOutTablePages(block, mode, data, m_RBAPageBuf);
    return;
  }
  mode = DATA_MODE_COMMON;
  for (u32 d = 0; d < kMaxSockets; ++d) data[d] = m_FillPage.Get();
}

BB_SCHEME_REGISTER(0x115, "RBALGE14", "BBMgr_RBA_LGE14", &BadBlockMgr::New<BBMgrRBALGE14>);
