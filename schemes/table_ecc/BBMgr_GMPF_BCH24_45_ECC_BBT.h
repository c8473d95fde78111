// "Generic MPF NFC BBT ECC" (0x130): the generic multi-partition map with the Linux-style
// bad-block table in page 0 of the last two logical blocks, laid out for the
// targets with a 24-bit BCH controller: signature in spare 11..14, version at 15, no ECC on the table page.
#pragma once
#include "schemes/table_ecc/GMPFPartitionMap.h"

class BBMgr_GMPF_BCH24_45_ECC_BBT : public GMPFPartitionMap {
 public:
  explicit BBMgr_GMPF_BCH24_45_ECC_BBT(const BB_SCHEME_PARAMS& p);
  ~BBMgr_GMPF_BCH24_45_ECC_BBT() override;

  static Options SchemeOptions();
  static HammingTableForm TableForm();

  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override;
  // No table is recognised on read-back: the table pass ends at once and finds nothing.
  bool BB_TableAnalyzeResult(int index, u16* data[4]) override;
};
