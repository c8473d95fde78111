// "Generic MPF NFC IMX25 BBT" (0xFC): the generic multi-partition map with the Linux-style
// bad-block table for targets with the i.MX25 NAND flash controller. The last partition's top
// four blocks are mapped as a unit from the device's last block down: logical m_dev_blocks - 1
// and - 2 carry each DUT's main ("Bbt0") and mirror ("1tbB") table page in the controller's
// sector layout (one sector, two on devices of more than 2048 blocks, at most 4096), with the
// byte pairs of a 16-bit bus swapped before the Reed-Solomon sector ECC; the other pages of the
// table blocks are programmed erased. With bad-block detection on, main tables found in page 0
// of the last four blocks replace the mark scan. Traces go to the debug channel.
#pragma once
#include "schemes/table_ecc/GMPFPartitionMap.h"
#include "schemes/table_ecc/NFCTablePage.h"

class BBMgr_GMPF_NFC_IMX25_BBT : public GMPFPartitionMap {
 public:
  explicit BBMgr_GMPF_NFC_IMX25_BBT(const BB_SCHEME_PARAMS& p);
  ~BBMgr_GMPF_NFC_IMX25_BBT() override;

  static Options SchemeOptions();
  static NFCTablePage::Options PageOptions();

  // The base's, then no table found on any DUT (new devices).
  void NewDevicesNotify() override;
  u32 GetPreProgBlock(u32 index, u32 phys[4]) override;
  // Main tables in page 0 of blocks m_dev_blocks - 4 .. m_dev_blocks - 1; every index is read.
  bool BB_TableAnalyzeResult(int index, u16* data[4]) override;
  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override;

  bool IspartUsed(u32 index) const { return IsPartitionUsed(index); }

 private:
  NFCTablePage m_nfc;
};
