#include "schemes/reserve_fs/BBMgr_Datalight_v41.h"

#include <cstdio>

#include "platform/debug.h"
#include "schemes/reserve_fs/FlashFXBMP.h"

namespace {
constexpr u32 kSector = 512;
}  // namespace

BBMgrDatalight_v41::BBMgrDatalight_v41(const BB_SCHEME_PARAMS& params)
    : BBMgrDatalight_v3(params),
      m_Ecc1Offset(0),
      m_Ecc2Offset(0),
      m_BlockStatusOffset(0),
      m_bHardwareEcc(false),
      m_bHeaderEcc(true) {
  dbgprintf("BBMgrDatalight_v41 construct\n");
}

BBMgrDatalight_v41::~BBMgrDatalight_v41() { dbgprintf("BBMgrDatalight_v41 Destruct()\n"); }

void BBMgrDatalight_v41::Initialize() {
  dbgprintf("BBMgrDatalight_v41 Initialize()\n");
  BBMgrDatalight_v3::Initialize();

  // An ECC copy must fit the spare area; other values are passed over.
  const auto fits = [this](u32 offset) { return u64{offset} + 3 <= m_spare_sz_bytes; };
  m_Ecc1Offset = 12;
  m_Ecc2Offset = 8;
  u32 value = 0;
  if (m_prog_api_p->SFValueGet("ECC1 store from", &value) && fits(value))
    m_Ecc1Offset = static_cast<u16>(value);
  if (m_prog_api_p->SFValueGet("ECC2 store from", &value) && fits(value))
    m_Ecc2Offset = static_cast<u16>(value);
  m_BlockStatusOffset = static_cast<u16>(m_Ecc2Offset - 1);
  if (m_prog_api_p->SFValueGet("Hardware ECC", &value) && value == 1) {
    m_bHardwareEcc = true;
    m_BlockStatusOffset = 3;
  }
  if (m_prog_api_p->SFValueGet("Block Status Position", &value))
    m_BlockStatusOffset = static_cast<u16>(value);

  char text[128];
  if (m_bHardwareEcc) {
    m_prog_api_p->EvtLogPost("HW ECC will be used for the header.");
  } else {
    std::snprintf(text, sizeof text,
                  "Two copies of ECC result stored from #%d and #%d of spare area, 0 based.",
                  m_Ecc1Offset, m_Ecc2Offset);
    m_prog_api_p->EvtLogPost(text);
  }
  if (m_BlockStatusOffset < m_spare_sz_bytes) {
    std::snprintf(text, sizeof text,
                  "Block Status is stored at #%dth byte of spare area, 0 based. will be updated",
                  m_BlockStatusOffset);
    m_prog_api_p->EvtLogPost(text);
  }

  if (m_prog_api_p->SFValueGet("FlashFX: Header ECC", &value) && value == 0) m_bHeaderEcc = false;
}

void BBMgrDatalight_v41::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                                     ImagePageInfo& window) {
  // The base also refuses a copy other than 0 and 1.
  BBMgrDatalight_v3::PageDataGet(block, page, mode, data, window);
  if (block < m_DataBlocks || page != 0) return;
  const u32 copy = block - m_DataBlocks;
  mode = DATA_MODE_PER_DUT;
  for (u32 d = 0; d < kMaxSockets; ++d) {
    data[d] = m_BMPPage[d][copy];
    if (m_bHeaderEcc && data[d] != nullptr) HeaderEccSet(data[d]);
  }
}

void BBMgrDatalight_v41::HeaderEccSet(u8* page) const {
  const u32 main = m_mainarea_sz_bytes;
  const u32 spare = m_spare_sz_bytes;
  if (m_BlockStatusOffset < spare) page[main + m_BlockStatusOffset] = 0x0F;
  if (m_bHardwareEcc) return;

  // The code and its places are those of the page in logical byte order.
  const u32 w = m_dev_word_size;
  const u32 distance = m_Ecc1Offset > m_Ecc2Offset ? m_Ecc1Offset - m_Ecc2Offset
                                                   : m_Ecc2Offset - m_Ecc1Offset;
  u8 sector[kSector];
  // Whole sectors only: a smaller main area has no 512 bytes to code.
  for (u32 s = 0; kSector * (s + 1) <= main; ++s) {
    const u32 k = 3 * s;
    if (k + 3 > distance) break;  // the two copies would overlap
    for (u32 i = 0; i < kSector; ++i) sector[i] = page[FlashFXBMP::BusIndex(kSector * s + i, w)];
    u8 ecc[3];
    FlashFXBMP::DclEcc3(sector, ecc);
    for (const u32 at : {u32{m_Ecc1Offset} + k, u32{m_Ecc2Offset} + k})
      if (at + 3 <= spare)
        for (u32 j = 0; j < 3; ++j) page[FlashFXBMP::BusIndex(main + at + j, w)] = ecc[j];
  }
}

BB_SCHEME_REGISTER(0xD2, "Datalight FlashFX Pro 4.1", "BBMgr_Datalight_v41",
                   &BadBlockMgr::New<BBMgrDatalight_v41>);
