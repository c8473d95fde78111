#include "schemes/reserve_fs/BBMgr_Datalight_v33_BCM5892.h"

#include <cstdio>
#include <cstring>

#include "include/AlgorithmTypes.h"
#include "platform/debug.h"
#include "schemes/reserve_fs/DbbmHeader.h"

namespace {
const char kFile[] = "BBMgr_Datalight_v33_BCM5892";
constexpr u32 kChunk = 512;
constexpr u8 kTag[5] = {0x42, 0x64, 0xD9, 0x12, 0x0F};
}  // namespace

BBMgrDatalight_v33_BCM5892::BBMgrDatalight_v33_BCM5892(const BB_SCHEME_PARAMS &params)
    : BBMgrDatalight_v33(params), m_EccStoreFrom(0) {
  dbgprintf("BBMgrDatalight_v33_BCM5892 construct\n");
}

BBMgrDatalight_v33_BCM5892::~BBMgrDatalight_v33_BCM5892() {
  dbgprintf("BBMgrDatalight_v33_BCM5892 Destruct()\n");
}

void BBMgrDatalight_v33_BCM5892::Initialize() {
  dbgprintf("BBMgrDatalight_v33_BCM5892 Initialize()\n");
  BBMgrDatalight_v33::Initialize();
  m_EccStoreFrom = m_mainarea_sz_bytes == kChunk ? 8 : 32;
  u32 value = 0;
  if (m_prog_api_p->SFValueGet("ECC store from", &value)) {
    // The codes and the tag code must fit the spare area.
    const s64 max = s64{m_spare_sz_bytes} - 3 * s64{m_mainarea_sz_bytes / kChunk} - 2;
    if (s64{value} <= max) {
      m_EccStoreFrom = static_cast<u16>(value);
    } else {
      char text[128];
      std::snprintf(text, sizeof text,
                    "WARNNING! The value %d of [ECC store from] is invalid, "
                    "max #%d allowed\n",
                    static_cast<int>(value), static_cast<int>(max));
      m_prog_api_p->EvtLogPost(text);
    }
  }
  char text[96];
  std::snprintf(text, sizeof text, "ECC result store from #%d byte of spare area, 0 based.\n",
                static_cast<int>(m_EccStoreFrom));
  m_prog_api_p->EvtLogPost(text);
}

void BBMgrDatalight_v33_BCM5892::PageDataGet(u32 block, u32 page, DATA_MODE_E &mode, u8 *data[4],
                                             ImagePageInfo &window) {
  BBMgrDatalight_v33::PageDataGet(block, page, mode, data, window);
  if (!IsHeaderPage(block, page)) return;
  for (u32 d = 0; d < kMaxSockets; ++d)
    if (data[d] != nullptr) HeaderSpareSet(data[d]);
}

void BBMgrDatalight_v33_BCM5892::HeaderSpareSet(u8 *page) {
  const u32 main = m_mainarea_sz_bytes;
  u32 tag_at = 0, tag_len = 0;
  if (main == kChunk) {
    tag_at = 0;
    tag_len = 8;
  } else if (main == 4 * kChunk) {
    tag_at = 1;
    tag_len = 32;
  } else {
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "Page size note supported yet!\n");
  }
  const u32 chunks = main / kChunk;
  // The default place can pass a small spare area: refuse rather than write
  // past the page.
  if (u64{m_EccStoreFrom} + 3 * chunks + 2 > m_spare_sz_bytes || tag_len > m_spare_sz_bytes)
    ErrorRaise(ALG_ERR_GENERAL, __LINE__, kFile, "Spare area too small for the header codes.");

  BBMgr_SwapEndian(page, m_page_sz_bytes, nullptr, 0);
  u8 *spare = page + main;
  std::memcpy(spare + tag_at, kTag, sizeof kTag);
  for (u32 i = 0; i < chunks; ++i)
    DbbmHeader::SwEccBytes(DbbmHeader::NANDCalcSwEcc(page + kChunk * i, kChunk),
                           spare + m_EccStoreFrom + 3 * i);
  u8 tag[kChunk];
  std::memset(tag, 0xFF, sizeof tag);
  std::memcpy(tag, spare, tag_len);
  const u32 t = ~DbbmHeader::NANDCalcSwEcc(tag, kChunk);
  spare[m_EccStoreFrom + 3 * chunks] = static_cast<u8>(t);
  spare[m_EccStoreFrom + 3 * chunks + 1] = static_cast<u8>(t >> 12);
  BBMgr_SwapEndian(page, m_page_sz_bytes, nullptr, 0);
}

BB_SCHEME_REGISTER(0xD0, "FlashFX Pro 3.3 with BCM5892", "BBMgr_Datalight_v33_BCM5892",
                   &BadBlockMgr::New<BBMgrDatalight_v33_BCM5892>);
