// "Generic MPF NFC_IMX_ECC & BBT" (0xAD): the generic multi-partition map for targets with the
// older i.MX NAND flash controller, whose driver keeps a Linux-style bad-block table in the top
// good block of the last partition. The image's last block carries a placeholder table page
// ("Bbt0" 01 FF at byte 0); page 0 of that block gets each DUT's table in bytes 0 .. t - 1
// (t = a quarter of the main area's bus words), the signature in t .. t + 5 and the controller's
// Hamming check bytes at t + 6 (sector) and t + 9 (signature); the rest stays the image's. The
// table block is programmed ahead of the main run; with bad-block detection on, main tables in
// page 0 of the last four blocks replace the mark scan.
#pragma once
#include "schemes/table_ecc/GMPFPartitionMap.h"

class BBMgr_GMPF_NFC_IMX_ECC_BBT : public GMPFPartitionMap {
 public:
  explicit BBMgr_GMPF_NFC_IMX_ECC_BBT(const BB_SCHEME_PARAMS& p);
  ~BBMgr_GMPF_NFC_IMX_ECC_BBT() override;

  static Options SchemeOptions(const BB_SCHEME_PARAMS& p);
  // The check bytes over page bytes 0 .. 511 at t + 6 and over "Bbt" at t + 9.
  HammingTableForm TableForm() const;

  // The base's, then no table found on any DUT (new devices).
  void NewDevicesNotify() override;
  // The table block is programmed first; without a partition there is no table block.
  int GetNumBlocksPreProg() override;
  // Start of a scan: no table found yet; a table block the last scan deselected gets its
  // selection back.
  int BB_InitialHandleBBMark() override;
  // Main tables in page 0 of blocks m_dev_blocks - 4 .. m_dev_blocks - 1; every index is read.
  bool BB_TableAnalyzeResult(int index, u16* data[4]) override;
  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override;

  // Stored check bytes (least significant byte first) of the 512 bytes and of the three bytes
  // at page + offset.
  static void Ecc512(const u8* page, u8* out, u32 offset);
  static void Ecc3(const u8* page, u8* out, u32 offset);

 protected:
  BBMgr_GMPF_NFC_IMX_ECC_BBT(const BB_SCHEME_PARAMS& p, const Options& options);
  // Table byte of the table page: a quarter of the main area's bus words.
  u32 TableBytes() const { return m_page_size / 4; }
  // Reads the table pages of index on the active DUTs: main tables always, mirror tables
  // ("1tbB") while take_mirror and the DUT has none yet. False for an index past the four pages.
  bool ReadTables(int index, u16* data[4], bool take_mirror);
  // DUT dut's table page in its buffer: bytes 0 .. t - 1 the table, the signature, 01 FF at t (the
  // rest as the buffer holds it), a 16-bit bus's byte pairs swapped, then the check bytes.
  u8* BuildTablePage(u32 dut, bool main);
};
