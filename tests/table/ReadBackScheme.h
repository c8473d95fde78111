// A table scheme that also reads its tables back: the 0x121 table page, and at power-up the main
// tables found in page 0 of the last four blocks (union of their bad blocks), through LinBBT.
#pragma once
#include "host/LM_Phapi.h"
#include "schemes/table_ecc/BBMgr_GMPF_Xilinx_ECC_BBT.h"

namespace tabletest {

constexpr u32 kReadBackSchemeId = 0xFE21;

class ReadBackScheme : public BBMgr_GMPF_Xilinx_ECC_BBT {
 public:
  using BBMgr_GMPF_Xilinx_ECC_BBT::BBMgr_GMPF_Xilinx_ECC_BBT;

  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) {
    return new (ALIGNED_BUF_PHAPI) ReadBackScheme(*p);
  }

  bool BB_TableAnalyzeResult(int index, u16* data[4]) override {
    if (index < 0 || index > 3) return false;
    const u32 block = m_dev_blocks - 4 + static_cast<u32>(index);
    const u16 active = ::ActiveDUTMaskGet();
    for (u32 d = 0; d < 4; ++d) {
      if ((active & (1u << d)) == 0) continue;
      u8* page = m_bbt.TakeReadPage(d, data[d]);
      if (!m_bbt.HasSignature(page, true)) continue;
      m_bbt.Decode(d, page, block);
      m_bbt.Found(d, block, index);
    }
    return true;
  }
};

}  // namespace tabletest
