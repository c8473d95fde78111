#include "schemes/reserve_fs/BBMgr_IP8855E_MICRON_UBI.h"

#include <cstring>

#include "bbm/BadList.h"
#include "bbm/ByteOrder.h"
#include "ecc/BCHEncoder.h"
#include "platform/debug.h"

namespace {

const char kFile[] = "BBMgr_IP8855E_MICRON_UBI";

// Boot header bytes 0..23; 24..31 are the two page addresses, 32..59 the tail.
constexpr u8 kBootHeaderHead[24] = {0x53, 0x34, 0x35, 0x33, 0x1F, 0x0B, 0x0E, 0x0E,
                                    0x0F, 0x0E, 0x00, 0x00, 0x33, 0x00, 0x00, 0x00,
                                    0x05, 0x03, 0x03, 0x01, 0x40, 0x40, 0x01, 0x01};
constexpr u32 kAddressAt[2] = {24, 28};  // page addresses of partition records 1 and 2
constexpr u32 kTailAt = 48;
constexpr u8 kTail[4] = {0x00, 0x04, 0x00, 0x00};
constexpr u32 kBootRecords[2] = {1, 2};

// x^13 + x^4 + x^3 + x + 1, t = 8: generator 0x115F914E07B0C138741C5C4FB23 (degree 104); each
// sector's bytes enter bit 0 first, the parity comes out the same way.
const ecc::BCHEncoder& SectorCode() {
  static const ecc::BCHEncoder code(0x201B, 8, ecc::BitOrder::LsbFirst);
  return code;
}

}  // namespace

BBMgr_IP8855E_MICRON_UBI::BBMgr_IP8855E_MICRON_UBI(const BB_SCHEME_PARAMS& params)
    : BBMgr_H4XX_UBIFS(
          Options{kFile, "BBMgr_IP8855E_MICRON_UBI", kTemplateStride, SPARE_END_ASSERT}, params),
      m_BootHeader{},
      m_BootBlock(0) {}

BBMgr_IP8855E_MICRON_UBI::~BBMgr_IP8855E_MICRON_UBI() { m_pBootPage.Release(); }

void BBMgr_IP8855E_MICRON_UBI::Initialize() {
  // Built pages, image blocks and boot-header addresses are laid out for this geometry only.
  if (m_mainarea_sz_bytes != kMainBytes || m_spare_sz_bytes != kSpareBytes ||
      m_pages_per_blk != kPagesPerBlock)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile,
               "Device must have 64 pages of 2048 + 64 bytes per block.");
  BeginLayout();
  m_BootBlock = 0;
  // The boot header points at partition records 1 and 2.
  if (m_num_partitions < 3 || m_part[1].LSize == 0 || m_part[2].LSize == 0)
    ErrorRaise(ALG_ERR_DATA, __LINE__, kFile,
               "Image Error: The boot header needs at least three partition records.");
  // Block 0 is every socket's boot block: no partition's data may be mapped onto it.
  for (u32 i = 0; i < m_num_partitions; ++i)
    if (m_part[i].LSize != 0 && m_part[i].PStart <= m_BootBlock)
      ErrorRaise(ALG_ERR_DATA, __LINE__, kFile,
                 "Image Error: A partition starts on the boot block.");
  for (u32 b = 0; b <= m_HeaderBlocks; ++b) m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, b, false);
  m_prog_api_p->BlockFlagsCommit();
  SelectBlocks();
  m_prog_api_p->BlockFlagSet(BLKFLAG_PROGRAM, m_BootBlock, true);
  m_prog_api_p->BlockFlagsCommit();
  AllocateMaps();
  for (u32 d = 0; d < kMaxSockets; ++d)
    if (m_pBootPage[d] == nullptr)
      m_pBootPage.At(d).AllocateOrRaise(m_prog_api_p, kPageBytes, "Cannot allocate the boot pages",
                                        kFile, __LINE__, 0xFF);
  BuildTemplatePages(UbiEcHeader::Order::Standard, kPageBytes, u64{kPageBytes} * kPagesPerBlock);
  FinishLayout(kPageBytes);
}

void BBMgr_IP8855E_MICRON_UBI::CalculateSpareData(const u8* data, u8* spare) {
  const u32 sectors = (m_mainarea_sz_bytes + kSectorBytes - 1) / kSectorBytes;
  for (u32 s = 0; s < sectors; ++s)
    SectorCode().Encode(data + s * kSectorBytes, kSectorBytes,
                        spare + kParityAt + s * kParityBytes);
}

bool BBMgr_IP8855E_MICRON_UBI::BadBlocksReadNotify() {
  const bool stop = BBMgr_H4XX_UBIFS::BadBlocksReadNotify();
  if (stop) return true;
  for (u32 d = 0; d < kMaxSockets; ++d) {
    BuildBootPage(d);
    m_dwBlockMap[d][m_BootBlock] = 0;
  }
  return false;
}

void BBMgr_IP8855E_MICRON_UBI::BuildBootPage(u32 d) {
  u8* h = m_BootHeader[d];
  std::memset(h, 0xFF, kBootHeaderBytes);
  std::memcpy(h, kBootHeaderHead, sizeof kBootHeaderHead);
  const bbm::BadList list = bbm::BadList::Of(*this, d);
  for (u32 k = 0; k < 2; ++k) {
    const u32 start = m_part[kBootRecords[k]].PStart;
    bbm::bytes::PutLe32(h + kAddressAt[k], (start + list.CountIn(0, start)) * kPagesPerBlock);
  }
  std::memcpy(h + kTailAt, kTail, sizeof kTail);

  u8* page = m_pBootPage[d];
  std::memset(page, 0xFF, kPageBytes);
  std::memcpy(page, h, kBootHeaderBytes);
  CalculateSpareData(page, page + m_mainarea_sz_bytes);
}

void BBMgr_IP8855E_MICRON_UBI::BlockNumTranslate(u32 logical, u32 phys[4]) {
  BBMgr_UBIFSMPF::BlockNumTranslate(logical, phys);
  if (logical >= 1 && logical <= 29)
    for (u32 d = 0; d < kMaxSockets; ++d)
      dbgprintf("skt = %d, blk = %d, actual blk = %d\n", static_cast<int>(d),
                static_cast<int>(logical), static_cast<int>(phys[d]));
}

void BBMgr_IP8855E_MICRON_UBI::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                                           ImagePageInfo& window) {
  if (block != m_BootBlock) {
    BBMgr_H4XX_UBIFS::PageDataGet(block, page, mode, data, window);
    return;
  }
  mode = DATA_MODE_COMMON;
  BadBlockMgr::PageDataGet(block, page, mode, data, window);
  if (page != 0) {
    SkipCommon::LeavePageOut(mode, data);
    return;
  }
  mode = DATA_MODE_PER_DUT;
  for (u32 d = 0; d < kMaxSockets; ++d) {
    data[d] = m_pBootPage[d];
    dbgprintf("zero block : block_num == %d && page_num == %d on Skt = %d\n",
              static_cast<int>(block), static_cast<int>(page),
              static_cast<int>(SocketNumChange(d + 1)));
  }
}

BB_SCHEME_REGISTER(0xFD, "HUMAX IP8855E Ubi Style", kFile,
                   &BadBlockMgr::New<BBMgr_IP8855E_MICRON_UBI>);
