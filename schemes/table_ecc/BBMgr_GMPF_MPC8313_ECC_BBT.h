// "Generic MPF NFC BBT ECC" (0x123): the generic multi-partition map with the Linux-style
// bad-block table in page 0 of the last two logical blocks, laid out for the
// MPC8313 eLBC controller on 512 + 16-byte pages: signature in spare 11..14, version at 15, the 3 ECC bytes in spare 6..8.
#pragma once
#include "schemes/table_ecc/GMPFPartitionMap.h"

class BBMgr_GMPF_MPC8313_ECC_BBT : public GMPFPartitionMap {
 public:
  explicit BBMgr_GMPF_MPC8313_ECC_BBT(const BB_SCHEME_PARAMS& p);
  ~BBMgr_GMPF_MPC8313_ECC_BBT() override;

  static Options SchemeOptions();
  static HammingTableForm TableForm();
  // The 3 ECC bytes of data[offset .. offset + 511]: the shared inverted 3-byte code (EccGen_S),
  // which is the Linux MTD software Hamming code with 512-byte steps.
  static void Compute512_MPC8313(const u8* data, u8 ecc[3], u32 offset);

  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override;
  // No table is recognised on read-back: the table pass ends at once and finds nothing.
  bool BB_TableAnalyzeResult(int index, u16* data[4]) override;
};
