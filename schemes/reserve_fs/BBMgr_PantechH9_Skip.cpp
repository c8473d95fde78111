#include "schemes/reserve_fs/BBMgr_PantechH9_Skip.h"

#include <algorithm>
#include <cstring>

#include "bbm/BadList.h"
#include "bbm/ByteOrder.h"
#include "ecc/RBA_SpareECC.h"
#include "include/AlgorithmTypes.h"
#include "platform/debug.h"

namespace {

const char kFile[] = "BBMgr_PantechH9_Skip";
constexpr u32 kNoBlock = 0xFFFFFFFF;
constexpr u32 kSectorData = 512;
constexpr u32 kSectorBytes = 528;

// The system block's fields.
constexpr u32 kVersionAt = 0;
constexpr u32 kVersionCopyAt = 15872;
constexpr u32 kHeaderAt = 512;            // 3, 13, 11
constexpr u32 kPartitionAt[3] = {528, 692, 856};
constexpr u32 kPartitionValues[3][3] = {
    {0x00010001, 16, 6128}, {0x00010001, 6144, 10240}, {0x00010001, 16384, 16384}};
constexpr u32 kListAt = 2560;             // + 2048 p: tag, count, entries, closing tag at + 2040
constexpr u32 kListStride = 2048;
constexpr u32 kClosingTagAt = 4600;
// System-block bytes of pages 0 and 1 that go to sector 0's spare bytes 0 .. 3.
constexpr u32 kMovedAt = 2000;

}  // namespace

const char* const BBMgr_PantechH9_Skip::m_sBootDMSSSize =
    "Pantech_Skip: Boot and DMSS Size (in blocks)";
const char* const BBMgr_PantechH9_Skip::m_sData1Size = "Pantech_Skip: Data 1 Size (in blocks)";
const char* const BBMgr_PantechH9_Skip::m_sData2Size = "Pantech_Skip: Data 2 Size (in blocks)";
const char* const BBMgr_PantechH9_Skip::m_nand_nfs_id = "OKNFS1S0";
const char* const BBMgr_PantechH9_Skip::m_OKNFS_SYS_VER = "OKNFS_SYS_FAT_100S";

BBMgr_PantechH9_Skip::~BBMgr_PantechH9_Skip() {
  dbgprintf("BBMgr_PantechH9_Skip: dtor\n");
  m_pBlockMap.Release();
  m_pSysBlock.Release();
  m_pSysPages.Release();
}

// ---------------------------------------------------------------- set-up

void BBMgr_PantechH9_Skip::Initialize() {
  // The sizes have no default: a job without them is refused.
  SFValueGetPrivate(m_sBootDMSSSize, &m_BootDMSSBlocks, __LINE__, kFile);
  SFValueGetPrivate(m_sData1Size, &m_Data1Blocks, __LINE__, kFile);
  SFValueGetPrivate(m_sData2Size, &m_Data2Blocks, __LINE__, kFile);
  if (m_BootDMSSBlocks > 384)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "Too many bytes in Boot and DMSS Code");
  if (m_Data1Blocks > 640) ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "Data 1 Size too large");
  if (m_Data2Blocks > 1023) ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "Data 2 Size too large");
  // The system pages are 2048 + 64 bytes and fill pages 0 .. 7; regions 0 and 1 need the first
  // 1024 blocks, and the partition table describes at most 2048.
  if (m_mainarea_sz_bytes != 2048 || m_page_sz_bytes != kSysPageBytes ||
      m_pages_per_blk < kSysPages || m_dev_blocks < 1024 || m_dev_blocks > 2048)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile,
               "Device not supported: 2048 + 64 byte pages and 1024 to 2048 blocks needed.");

  m_Region1Start = 384;
  m_Region2Start = 1024;
  m_RegionEnd = 2047;

  const u32 n = m_dev_blocks;
  for (u32 d = 0; d < kMaxSockets; ++d)
    if (m_pBlockMap[d] == nullptr)
      m_pBlockMap.At(d).AllocateOrRaise(m_prog_api_p, n, "No memory for the block maps.", kFile,
                                        __LINE__, kNoBlock);

  for (u32 b = m_BootDMSSBlocks; b < m_Region1Start; ++b)
    m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, b, false);
  for (u32 b = m_Region1Start + m_Data1Blocks; b < m_Region2Start; ++b)
    m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, b, false);
  // Region 2 ends at the device's end.
  const u32 region2_last = std::min(m_RegionEnd - 1, n - 1);
  for (u32 b = m_Region2Start + m_Data2Blocks; b <= region2_last; ++b)
    m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, b, false);
  m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, 0, true);
  m_prog_api_p->BlockFlagsCommit();

  BadBlockMgr::Initialize();
  dbgprintf("Initialize Function Out\n");
}

u32 BBMgr_PantechH9_Skip::NumBlocksProgGet() {
  return std::min(m_img_blocks, m_dev_blocks - m_blk_bad_max);
}

u32 BBMgr_PantechH9_Skip::getLogicalPartion(u32 block) const {
  if (block < m_Region1Start) return 0;
  return block < m_Region2Start ? 1 : 2;
}

// ---------------------------------------------------------------- system block and maps

bool BBMgr_PantechH9_Skip::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  return BMPBufferGenerate();
}

bool BBMgr_PantechH9_Skip::BMPBufferGenerate() {
  bool stop = false;
  for (u32 d = 0; d < kMaxSockets; ++d) {
    if (m_pSysBlock[d] == nullptr)
      m_pSysBlock.At(d).AllocateOrRaise(m_prog_api_p, kSysBlockBytes,
                                        "No memory for the system block.", kFile, __LINE__, 0xFF);
    if (m_pSysPages[d] == nullptr)
      m_pSysPages.At(d).AllocateOrRaise(m_prog_api_p, kSysPages * kSysPageBytes,
                                        "No memory for the system pages.", kFile, __LINE__, 0xFF);
    m_pCurSysBlock = m_pSysBlock[d];
    init_system_block();
    fill_h9_system_parameters();
    if (MapBlocks(d)) stop = true;
    gen_nand_system_block_image(d);
  }
  m_pCurSysBlock = nullptr;
  return stop;
}

void BBMgr_PantechH9_Skip::init_system_block() {
  std::memset(m_pCurSysBlock, 0xFF, kSysBlockBytes);
}

void BBMgr_PantechH9_Skip::fill_h9_system_parameters() {
  u8* s = m_pCurSysBlock;
  const size_t ver = std::strlen(m_OKNFS_SYS_VER) + 1;
  std::memcpy(s + kVersionAt, m_OKNFS_SYS_VER, ver);
  std::memcpy(s + kVersionCopyAt, m_OKNFS_SYS_VER, ver);
  bbm::bytes::PutLe32(s + kHeaderAt, 3);
  bbm::bytes::PutLe32(s + kHeaderAt + 4, 13);
  bbm::bytes::PutLe32(s + kHeaderAt + 8, 11);
  for (u32 p = 0; p < 3; ++p) {
    for (u32 k = 0; k < 3; ++k) bbm::bytes::PutLe32(s + kPartitionAt[p] + 4 * k, kPartitionValues[p][k]);
    std::memcpy(s + kListAt + kListStride * p, m_nand_nfs_id, 8);
    bbm::bytes::PutLe32(s + kListAt + kListStride * p + 8, 0);
    std::memcpy(s + kClosingTagAt + kListStride * p, m_nand_nfs_id, 8);
  }
}

bool BBMgr_PantechH9_Skip::add_bad_block(u32 p, u32 block) {
  dbgprintf("add_bad_block drive = %d, bad_block = %d\n", static_cast<int>(p),
            static_cast<int>(block));
  u8* list = m_pCurSysBlock + kListAt + kListStride * p;
  const u32 count = bbm::bytes::GetLe32(list + 8);
  if (count >= kListRoom) return false;
  bbm::bytes::PutLe32(list + 12 + 4 * count, block * 16);
  bbm::bytes::PutLe32(list + 8, count + 1);
  return true;
}

bool BBMgr_PantechH9_Skip::MapBlocks(u32 d) {
  dbgprintf("MapBlocks Function In Socket Count = %d\n", static_cast<int>(d));
  const bbm::BadList listed = bbm::BadList::Of(*this, d);
  u32* map = m_pBlockMap[d];
  const u32 n = m_dev_blocks;
  std::fill(map, map + n, kNoBlock);
  bool full = false;
  // Logical blocks first .. first + count - 1 onto the good blocks from first on.
  auto walk = [&](u32 first, u32 count, u32 limit) {
    u32 p = first;
    for (u32 l = first; l < first + count; ++l) {
      while (p < n && listed.Has(p)) {
        if (!add_bad_block(getLogicalPartion(p), p)) full = true;
        ++p;
      }
      if (p >= limit) return p + 1;  // past the region (or the device's end)
      map[l] = p++;
    }
    return p;
  };
  if (walk(0, m_BootDMSSBlocks, m_Region1Start) > m_Region1Start ||
      walk(m_Region1Start, m_Data1Blocks, m_Region2Start) > m_Region2Start)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile,
               "Device Block in block map exceeds device FS start.");
  const u32 end = NumBlocksProgGet();
  const bool short_device =
      end > m_Region2Start && walk(m_Region2Start, end - m_Region2Start, n) > n;

  const int socket = static_cast<int>(SocketNumChange(d + 1));
  // A list past its room, or region 2 running off the device, would leave bad blocks unlisted
  // or image blocks without a place: the socket fails.
  if (full)
    return bbm::FailSocketF(m_prog_api_p, d, 0, 1,
                            "Too many bad blocks for the system block on SKT%d", socket);
  if (short_device)
    return bbm::FailSocketF(m_prog_api_p, d, 0, 1, "Not enough good blocks for Data 2 on SKT%d",
                            socket);
  return false;
}

void BBMgr_PantechH9_Skip::gen_nand_system_block_image(u32 d) {
  const u8* s = m_pSysBlock[d];
  u8* pages = m_pSysPages[d];
  u8 sector[kSectorData + 8];
  for (u32 q = 0; q < kSysPages; ++q) {
    u8* page = pages + q * kSysPageBytes;
    for (u32 k = 0; k < 4; ++k) {
      std::memcpy(sector, s + 2048 * q + kSectorData * k, kSectorData);
      std::memset(sector + kSectorData, 0xFF, 8);
      if (q < 2 && k == 0) std::memcpy(sector + kSectorData, s + 2048 * q + kMovedAt, 4);
      // Sector 3's data bytes 464 .. 467 land on page bytes 2048 .. 2051.
      if (q < 2 && k == 3) std::memset(sector + (kMovedAt - 3 * kSectorData), 0xFF, 4);
      ecc::shm_gen_ecc520(sector, page + kSectorBytes * k);
    }
  }
}

// ---------------------------------------------------------------- translation and page data

void BBMgr_PantechH9_Skip::BlockNumTranslate(u32 block, u32 phys[4]) {
  for (u32 d = 0; d < kMaxSockets; ++d) {
    const u32 at = block < m_dev_blocks && m_pBlockMap[d] != nullptr ? m_pBlockMap[d][block]
                                                                     : kNoBlock;
    // Regions 0 and 1 pad with unused logical blocks; a region-2 block without a place is no
    // block on a socket that has failed.
    if (at == kNoBlock && block < m_Region2Start)
      ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile,
                 "A bad block (unused) padding sector is being translated.");
    phys[d] = at;
  }
}

void BBMgr_PantechH9_Skip::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                                       ImagePageInfo& window) {
  const u64 at = static_cast<u64>(block) * m_pages_per_blk + page;
  if (at >= static_cast<u64>(m_img_blocks) * m_pages_per_blk || block > NumBlocksProgGet() ||
      page > m_pages_per_blk)
    ErrorRaise(ALG_ERR_RANGE, __LINE__, kFile, nullptr);
  dbgprintf("PageDataGet Function Out BlockNum = %d, PageNum = %d\n", static_cast<int>(block),
            static_cast<int>(page));
  BadBlockMgr::PageDataGet(block, page, mode, data, window);
  if (block != 0 || page >= kSysPages) return;
  mode = DATA_MODE_PER_DUT;
  for (u32 d = 0; d < kMaxSockets; ++d) {
    data[d] = m_pSysPages[d] == nullptr ? nullptr : m_pSysPages[d] + page * kSysPageBytes;
    dbgprintf("\n\n\n SKT num = %d\n\n", static_cast<int>(SocketNumChange(d + 1)));
  }
}

BB_SCHEME_REGISTER(0x76, "Pantech Bad Block Management", "BBMgr_PantechH9_Skip",
                   &BadBlockMgr::New<BBMgr_PantechH9_Skip>);
