/*
 * Keeps a reserve at the top of the device for replacements and headers, and supplies each
 * socket's header pages in place of the image's last block. Initialize sizes the reserve and
 * refuses layouts that do not fit. BadBlocksReadNotify picks two header blocks per socket from the
 * bad-block list and then has the headers built. Only after that do BlockNumTranslate and
 * PageDataGet have header positions and contents to work with.
 */
#include "schemes/reserve_fs/BBMgr_Datalight_FlashFX_Tera.h"

#include <cstring>

#include "bbm/BadList.h"
#include "bbm/HostServices.h"
#include "include/AlgorithmTypes.h"
#include "platform/debug.h"
#include "schemes/reserve_fs/DbbmHeader.h"

namespace {
const char kFile[] = "BBMgr_Datalight_FlashFX_Tera";
constexpr u32 kSector = 512;
}  // namespace

BBMgr_Datalight_FlashFX_Tera::BBMgr_Datalight_FlashFX_Tera(const BB_SCHEME_PARAMS &params)
    : BadBlockMgr(params),
      m_HeaderBytes(0),
      m_HeaderBuf{},
      m_PageBuf{},
      m_ReservedAreaBlocks(0),
      m_SerialNumber(0),
      m_HeaderPhyBlock{},
      m_HeaderPhyBlockNext{},
      m_ECCStoreFrom_Byte(0) {}

BBMgr_Datalight_FlashFX_Tera::~BBMgr_Datalight_FlashFX_Tera() {
  dbgprintf("BBMgr_Datalight_FlashFX_Tera: dtor\n");
}

void BBMgr_Datalight_FlashFX_Tera::Initialize() {
  const u32 n = m_dev_blocks;
  // The u64 product cannot overflow, and the default is rounded down: 4096 blocks give 80, which
  // makes a reserve of 82.
  m_blk_bad_max = DbbmHeader::ReadReserve(m_prog_api_p, n, static_cast<u32>(u64{n} * 20 / 1024),
                                          m_SerialNumber);
  m_ReservedAreaBlocks = m_blk_bad_max + 2;
  u32 value = 0;
  if (!m_prog_api_p->SFValueGet("ECC store from", &value))
    ErrorRaise(ALG_ERR_NO_MEMORY, __LINE__, kFile, "<<ECC store from>> missed, check Database !!!");
  // First spare byte of the codes. With 2048 main and 64 spare bytes, four codes take 12 bytes, so
  // 52 is the highest value the check below accepts.
  m_ECCStoreFrom_Byte = value;
  dbgprintf("m_ECCStoreFrom_Byte = %x\n", m_ECCStoreFrom_Byte);
  dbgprintf("Serial Number = 0x%X\n", m_SerialNumber);
  // Every sector's code must lie in the spare area.
  if (u64{m_ECCStoreFrom_Byte} + 3 * u64{m_mainarea_sz_bytes / kSector} > m_spare_sz_bytes)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "ECC store from is past the spare area.");

  BadBlockMgr::Initialize();

  // Zero image blocks would make HeaderLogicalBlock wrap around.
  if (m_img_blocks < 1 || m_img_blocks > n)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "Image blks do not fit the device.");
  // This also keeps n - m_blk_bad_max in BadBlocksReadNotify from wrapping.
  if (m_ReservedAreaBlocks > n)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "Reserved area exceeds device size.");

  m_HeaderBytes = DbbmHeader::HeaderBytes(m_ReservedAreaBlocks);
  if (!DbbmHeader::AllocBuffers(m_Store, m_HeaderBytes, m_page_sz_bytes, m_HeaderBuf, m_PageBuf))
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "NO enough memory gotten\n");
  DbbmHeader::SelectArea(m_prog_api_p, m_img_blocks, n, m_img_blocks - 1, m_blk_bad_max,
                         HeaderLogicalBlock());
}

void BBMgr_Datalight_FlashFX_Tera::BlockNumTranslate(u32 logical, u32 phys[4]) {
  DbbmHeader::Translate(*this, logical, HeaderLogicalBlock(), m_HeaderPhyBlock, phys);
}

bool BBMgr_Datalight_FlashFX_Tera::BadBlocksReadNotify() {
  if (BadBlockMgr::BadBlocksReadNotify()) return true;
  const u32 n = m_dev_blocks;
  const u32 floor = n - m_blk_bad_max;
  for (u32 d = 0; d < kMaxSockets; ++d) {
    const bbm::BadList list = bbm::BadList::Of(*this, d);
    u32 top = 0;
    for (const auto &e : list) top = e.dwBadBlk > top ? e.dwBadBlk : top;
    // Only the highest bad block decides the start. With n = 1024, a bad 1023 starts the search at
    // 1022; 1022 as the highest starts it at 1021, leaving the good block 1023 out; otherwise it
    // starts at 1023.
    const u32 start = list.Count() == 0 ? n - 1
                      : top == n - 1    ? n - 2
                      : top == n - 2    ? n - 3
                                        : n - 1;
    // From the starts down past the listed blocks, inside the blocks kept free
    // of image data.
    const u64 header = list.GoodAtOrBelow(start, floor);
    const u64 next = header == bbm::kNoGood ? bbm::kNoGood : list.NextGoodBelow(header, floor);
    // A true result ends the method at once, before later sockets are placed and before a header
    // is built.
    if (DbbmHeader::PlaceHeaders(*this, d, header, next, header == bbm::kNoGood,
                                 m_HeaderPhyBlock[d], m_HeaderPhyBlockNext[d]))
      return true;
  }
  BMPBufferGenerate();
  return false;
}

bool BBMgr_Datalight_FlashFX_Tera::BMPBufferGenerate() {
  const DbbmHeader::Fields f{m_SerialNumber, m_pages_per_blk, m_mainarea_sz_bytes, m_dev_blocks,
                             m_ReservedAreaBlocks};
  if (!DbbmHeader::BuildAll(*this, f, m_HeaderBuf, m_HeaderPhyBlock, m_HeaderPhyBlockNext))
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "NO enough memory gotten\n");
  return false;
}

void BBMgr_Datalight_FlashFX_Tera::PageDataGet(u32 block, u32 page, DATA_MODE_E &mode, u8 *data[4],
                                               ImagePageInfo &window) {
  BadBlockMgr::PageDataGet(block, page, mode, data, window);
  if (block != HeaderLogicalBlock() ||
      !DbbmHeader::IsHeaderPage(page, m_HeaderBytes, m_mainarea_sz_bytes))
    return;
  // Saved before the loop: its first pass points data[0] at socket 0's buffer, and the other
  // sockets would then start from that page instead of the image.
  u8 *image = data[0];
  mode = DATA_MODE_PER_DUT;
  for (u32 d = 0; d < kMaxSockets; ++d) {
    if (m_HeaderBuf[d] == nullptr || m_PageBuf[d] == nullptr)
      ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "NO enough memory gotten\n");
    DbbmHeader::HeaderPage(m_PageBuf[d], image, m_HeaderBuf[d], page, m_mainarea_sz_bytes,
                           m_page_sz_bytes);
    // Each socket has one page buffer, so the content holds only until the next header page is
    // requested.
    data[d] = m_PageBuf[d];
    HeaderSpareSet(m_PageBuf[d]);
  }
}

// Accepts main areas of 2048 and 512 bytes and raises an error for others. The marker pair sits at
// spare bytes 44-45 or 11-12, so the spare area needs at least 46 or 13 bytes.
void BBMgr_Datalight_FlashFX_Tera::HeaderSpareSet(u8 *page) {
  static const u8 kTag2048[6] = {0xFF, 0x0F, 0x42, 0x64, 0xD9, 0x12};
  static const u8 kTag512[6] = {0x42, 0x64, 0xD9, 0x12, 0x0F, 0xFF};
  const u32 main = m_mainarea_sz_bytes;
  const u8 *tag = main == 4 * kSector ? kTag2048 : main == kSector ? kTag512 : nullptr;
  const u32 mark = main == kSector ? 11 : 44;
  if (tag == nullptr || m_spare_sz_bytes < mark + 2)
    ErrorRaise(ALG_ERR_NO_MEMORY, __LINE__, kFile, "");
  // The page arrives in bus order. The tag and codes are made in byte order, and the second swap
  // takes the whole page back.
  BBMgr_SwapEndian(page, m_page_sz_bytes, nullptr, 0);
  u8 *spare = page + main;
  std::memcpy(spare, tag, 6);
  spare[mark] = spare[mark + 1] = 0xC2;
  // Written last, so a code wins where it overlaps the tag or marker. With the codes from byte 52
  // on, sector 3 has bytes 61 to 63.
  for (u32 s = 0; s < main / kSector; ++s)
    DbbmHeader::SwEccBytes(DbbmHeader::NANDCalcSwEcc(page + kSector * s, kSector),
                           spare + m_ECCStoreFrom_Byte + 3 * s);
  BBMgr_SwapEndian(page, m_page_sz_bytes, nullptr, 0);
}

BB_SCHEME_REGISTER(0x107, "Datalight FlashFX Tera", "BBMgr_Datalight_FlashFX_Tera",
                   &BadBlockMgr::New<BBMgr_Datalight_FlashFX_Tera>);
