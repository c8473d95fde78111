#include "schemes/reserve_fs/BBMgr_Datalight_v33.h"

#include "bbm/BadList.h"
#include "bbm/HostServices.h"
#include "include/AlgorithmTypes.h"
#include "platform/debug.h"
#include "schemes/reserve_fs/DbbmHeader.h"

namespace {
const char kFile[] = "BBMgr_Datalight_v33";
}  // namespace

BBMgrDatalight_v33::BBMgrDatalight_v33(const BB_SCHEME_PARAMS &params)
    : BadBlockMgr(params),
      m_HeaderBytes(0),
      m_HeaderBuf{},
      m_HeaderPage{},
      m_ReservedAreaBlocks(0),
      m_SerialNumber(0) {
  for (u32 d = 0; d < kMaxSockets; ++d) {
    m_HeaderPhyBlock[d] = m_dev_blocks - 2;
    m_HeaderPhyBlockNext[d] = m_dev_blocks - 1;
  }
}

BBMgrDatalight_v33::~BBMgrDatalight_v33() { dbgprintf("BBMgrDatalight_v33: dtor\n"); }

void BBMgrDatalight_v33::Initialize() {
  m_blk_bad_max = DbbmHeader::ReadReserve(m_prog_api_p, m_dev_blocks, (m_dev_blocks * 24) >> 10,
                                          m_SerialNumber);
  m_ReservedAreaBlocks = m_blk_bad_max + 2;
  dbgprintf("Serial Number = 0x%X\n", m_SerialNumber);

  BadBlockMgr::Initialize();

  // The header block is logical img - 2; the reserve must lie on the device.
  if (m_img_blocks < 2 || m_img_blocks > m_dev_blocks)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "Image blks do not fit the device.");
  if (m_ReservedAreaBlocks > m_dev_blocks)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "Reserved area exceeds device size.");

  m_HeaderBytes = DbbmHeader::HeaderBytes(m_ReservedAreaBlocks);
  if (!DbbmHeader::AllocBuffers(m_Store, m_HeaderBytes, m_page_sz_bytes, m_HeaderBuf, m_HeaderPage))
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "NO enough memory gotten\n");
  DbbmHeader::SelectArea(m_prog_api_p, m_img_blocks, m_dev_blocks, m_img_blocks - 2, m_blk_bad_max,
                         HeaderLogicalBlock());
}

void BBMgrDatalight_v33::BlockNumTranslate(u32 logical, u32 phys[4]) {
  DbbmHeader::Translate(*this, logical, HeaderLogicalBlock(), m_HeaderPhyBlock, phys);
}

bool BBMgrDatalight_v33::IsHeaderPage(u32 block, u32 page) const {
  return block == HeaderLogicalBlock() &&
         DbbmHeader::IsHeaderPage(page, m_HeaderBytes, m_mainarea_sz_bytes);
}

void BBMgrDatalight_v33::PageDataGet(u32 block, u32 page, DATA_MODE_E &mode, u8 *data[4],
                                     ImagePageInfo &window) {
  BadBlockMgr::PageDataGet(block, page, mode, data, window);
  if (!IsHeaderPage(block, page)) return;
  u8 *image = data[0];
  mode = DATA_MODE_PER_DUT;
  for (u32 d = 0; d < kMaxSockets; ++d) {
    if (m_HeaderBuf[d] == nullptr || m_HeaderPage[d] == nullptr)
      ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "NO enough memory gotten\n");
    DbbmHeader::HeaderPage(m_HeaderPage[d], image, m_HeaderBuf[d], page, m_mainarea_sz_bytes,
                           m_page_sz_bytes);
    data[d] = m_HeaderPage[d];
  }
}

bool BBMgrDatalight_v33::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  const u32 n = m_dev_blocks;
  const u32 floor = n - m_blk_bad_max;
  for (u32 d = 0; d < kMaxSockets; ++d) {
    const bbm::BadList list = bbm::BadList::Of(*this, d);
    // The second header block: the highest good block above the floor; the
    // header block: the next good one, at or above it.
    const u64 next = list.GoodAtOrBelow(n - 1, floor + 1);
    const u64 header = next == bbm::kNoGood ? bbm::kNoGood : list.NextGoodBelow(next, floor);
    if (DbbmHeader::PlaceHeaders(*this, d, header, next, next != bbm::kNoGood, m_HeaderPhyBlock[d],
                                 m_HeaderPhyBlockNext[d]))
      return true;
  }
  return BMPBufferGenerate();
}

bool BBMgrDatalight_v33::BMPBufferGenerate() {
  const DbbmHeader::Fields f{m_SerialNumber, m_pages_per_blk, m_mainarea_sz_bytes, m_dev_blocks,
                             m_ReservedAreaBlocks};
  if (!DbbmHeader::BuildAll(*this, f, m_HeaderBuf, m_HeaderPhyBlock, m_HeaderPhyBlockNext))
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "NO enough memory gotten\n");
  return false;
}

BB_SCHEME_REGISTER(0xCE, "Datalight FlashFX Pro 3.3", "BBMgr_Datalight_v33",
                   &BadBlockMgr::New<BBMgrDatalight_v33>);
