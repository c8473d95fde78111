// "Generic MPF NFC BBT ECC" (0xDC): the generic multi-partition map with the Linux-style
// bad-block table for targets with the i.MX25/i.MX35 NAND flash controller. Page 0 of the last two
// logical blocks carries each DUT's main ("Bbt0") and mirror ("1tbB") table in the controller's
// four-sector layout with its Reed-Solomon sector ECC (NFCTablePage); the main table block is
// programmed ahead of the main run. With bad-block detection on, main tables found in page 0 of
// the last four blocks replace the mark scan.
#pragma once
#include "schemes/table_ecc/GMPFPartitionMap.h"
#include "schemes/table_ecc/NFCTablePage.h"

class BBMgr_GMPF_NFC_IMX35_BBT : public GMPFPartitionMap {
 public:
  explicit BBMgr_GMPF_NFC_IMX35_BBT(const BB_SCHEME_PARAMS& p);
  ~BBMgr_GMPF_NFC_IMX35_BBT() override;

  static Options SchemeOptions();
  static NFCTablePage::Options PageOptions();

  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override;
  // The base's, then no table found on any DUT (new devices).
  void NewDevicesNotify() override;
  // The main table block, logical m_dev_blocks - 1, is programmed and verified first.
  int GetNumBlocksPreProg() override;
  // Start of a scan: no table found yet; a main table block that the last scan deselected (its
  // table marked its own block bad) gets its selection back, so the next devices are judged by
  // their own tables.
  int BB_InitialHandleBBMark() override;
  // Main tables in page 0 of blocks m_dev_blocks - 4 .. m_dev_blocks - 1; every index is read.
  bool BB_TableAnalyzeResult(int index, u16* data[4]) override;

  NFCTablePage& TablePage() { return m_nfc; }

 private:
  NFCTablePage m_nfc;
};
