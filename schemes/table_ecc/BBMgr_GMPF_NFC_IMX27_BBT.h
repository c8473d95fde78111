// "Generic MPF IMX27 BBT" (0x10E): the i.MX27 form of the Hamming bad-block-table scheme. The
// device's last four blocks are a reserved tail no partition reaches into; every partition
// skips its own bad blocks. Each DUT's main ("Bbt0") and mirror ("1tbB") table page is generated
// from scratch on the two highest good blocks of the tail (logical m_dev_blocks - 1 and - 2),
// with the table page format and check bytes of 0xAD; their other pages stay erased. Both table
// blocks are programmed ahead of the main run; the table read-back stops once every DUT found a
// table.
#pragma once
#include "schemes/table_ecc/BBMgr_GMPF_NFC_IMX_ECC_BBT.h"

class BBMgr_GMPF_NFC_IMX27_BBT : public BBMgr_GMPF_NFC_IMX_ECC_BBT {
 public:
  explicit BBMgr_GMPF_NFC_IMX27_BBT(const BB_SCHEME_PARAMS& p);
  ~BBMgr_GMPF_NFC_IMX27_BBT() override;

  static Options SchemeOptions(const BB_SCHEME_PARAMS& p);

  // The main table block, then the mirror's.
  int GetNumBlocksPreProg() override;
  // Main tables, and mirror tables on DUTs without one; true while an active DUT has none.
  bool BB_TableAnalyzeResult(int index, u16* data[4]) override;
  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override;
  // The two table blocks on the first two good blocks of the tail, from the top down.
  void MapTables(u32 dut) override;
};
