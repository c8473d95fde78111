#include "schemes/reserve_fs/BBMgr_Datalight_v41_OMAP.h"

#include <cstdio>

#include "platform/debug.h"
#include "schemes/reserve_fs/FlashFXBMP.h"

BBMgrDatalight_v41_OMAP::BBMgrDatalight_v41_OMAP(const BB_SCHEME_PARAMS& params)
    : BBMgrDatalight_v3(params), m_EccStoreFrom(0), m_OmapEccBlockCnt(0) {
  dbgprintf("BBMgrDatalight_v41_OMAP construct\n");
}

BBMgrDatalight_v41_OMAP::~BBMgrDatalight_v41_OMAP() {
  dbgprintf("BBMgrDatalight_v41_OMAP Destruct()\n");
}

void BBMgrDatalight_v41_OMAP::Initialize() {
  dbgprintf("BBMgrDatalight_v41_OMAP Initialize()\n");
  BBMgrDatalight_v3::Initialize();

  m_OmapEccBlockCnt = 4;
  m_EccStoreFrom = 2;
  u32 value = 0;
  if (m_prog_api_p->SFValueGet("OMAP ECC Block Cnt", &value))
    m_OmapEccBlockCnt = static_cast<int>(value);
  char text[128];
  // The on-chip code takes 3 spare bytes per 512 main bytes.
  const s64 limit = static_cast<s64>(m_spare_sz_bytes) - 3 * (m_mainarea_sz_bytes / 512);
  if (m_prog_api_p->SFValueGet("ECC store from", &value)) {
    if (static_cast<s64>(value) < limit) {
      m_EccStoreFrom = static_cast<u16>(value);
    } else {
      std::snprintf(text, sizeof text,
                    "WARNNING! The value %d of [ECC store from] is invalid, max #%d allowed\n",
                    static_cast<int>(value), static_cast<int>(limit - 1));
      m_prog_api_p->EvtLogPost(text);
    }
  }
  std::snprintf(text, sizeof text,
                "OMAP ECC result store from #%d byte of spare area, 0 based.\n", m_EccStoreFrom);
  m_prog_api_p->EvtLogPost(text);
}

void BBMgrDatalight_v41_OMAP::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                                          ImagePageInfo& window) {
  BBMgrDatalight_v3::PageDataGet(block, page, mode, data, window);
  if (block < m_DataBlocks || page != 0) return;
  const u32 copy = block - m_DataBlocks;
  // Logical spare byte 3.
  const u32 at = FlashFXBMP::BusIndex(m_mainarea_sz_bytes + 3, m_dev_word_size);
  mode = DATA_MODE_PER_DUT;
  for (u32 d = 0; d < kMaxSockets; ++d) {
    data[d] = m_BMPPage[d][copy];
    if (data[d] != nullptr && m_spare_sz_bytes > 3) data[d][at] = 0x00;
  }
}

int BBMgrDatalight_v41_OMAP::QueryExpOnChipECCState(int block) {
  return block >= m_OmapEccBlockCnt ? 0xF : 0;
}

BB_SCHEME_REGISTER(0xD4, "FlashFX Pro 4.1 with OMAP", "BBMgr_Datalight_v41_OMAP",
                   &BadBlockMgr::New<BBMgrDatalight_v41_OMAP>);
