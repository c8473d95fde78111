// "MPF MECC" (0xEA): the generic multi-partition map with the Linux-style bad-block table in page
// 0 of the last two logical blocks, laid out as 528-byte sectors (512 data bytes, then 16 spare
// bytes): table bytes in the data areas of sectors 0 and 1, "Bbt0" / "1tbB", the version and FF FF
// in sector 0's spare bytes 0..6, and the 4-byte Hamming code ComputeECC_V1 of each sector's data
// from its spare byte 7 on. Devices of up to 4096 blocks. With bad-block detection on, main tables
// found in page 0 of the last four blocks replace the mark scan.
#pragma once
#include "schemes/table_ecc/GMPFPartitionMap.h"
#include "schemes/table_ecc/NFCTablePage.h"

class BBMgr_MPF_MECC : public GMPFPartitionMap {
 public:
  explicit BBMgr_MPF_MECC(const BB_SCHEME_PARAMS& p);
  ~BBMgr_MPF_MECC() override;

  static Options SchemeOptions();
  static NFCTablePage::Options PageOptions();
  // The 4 ECC bytes of the 512 bytes at data + sectorOffset. With W1 = LP(A8=1) .. LP(A0=1) in
  // bits 11..3 and CP(B2=1), CP(B1=1), CP(B0=1) in bits 2..0, and W0 the same terms "= 0":
  // ecc = ~(W1 >> 8), ~W1, ~(W0 >> 8), ~W0 (low bytes).
  static void ComputeECC_V1(const u8* data, u8* ecc, int sectorOffset);

  // The device and page checks, then the generic map's set-up.
  void Initialize() override;
  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override;
  // Main tables in page 0 of blocks m_dev_blocks - 4 .. m_dev_blocks - 1; every index is read.
  bool BB_TableAnalyzeResult(int index, u16* data[4]) override;

  NFCTablePage& TablePage() { return m_nfc; }

 private:
  NFCTablePage m_nfc;
};
