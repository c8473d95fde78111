// "Generic MPF NFC BBT ECC" (0x121): the generic multi-partition map with the Linux-style
// bad-block table in page 0 of the last two logical blocks, laid out for the
// Xilinx NAND controller: signature in spare 8..11, version at 12, 3 ECC bytes per 512-byte unit in spare 52..63.
#pragma once
#include "schemes/table_ecc/GMPFPartitionMap.h"

class BBMgr_GMPF_Xilinx_ECC_BBT : public GMPFPartitionMap {
 public:
  explicit BBMgr_GMPF_Xilinx_ECC_BBT(const BB_SCHEME_PARAMS& p);
  ~BBMgr_GMPF_Xilinx_ECC_BBT() override;

  static Options SchemeOptions();
  static HammingTableForm TableForm();
  // The 3 ECC bytes of data[offset .. offset + 511] in the Xilinx arrangement (line parities
  // LP(An = v), column parities CP(Bk = v), bit 7 first):
  //   byte 0: LP(A4=0) LP(A3=0) LP(A2=0) LP(A1=0) LP(A0=0) CP(B2=0) CP(B1=0) CP(B0=0)
  //   byte 1: LP(A0=1) CP(B2=1) CP(B1=1) CP(B0=1) LP(A8=0) LP(A7=0) LP(A6=0) LP(A5=0)
  //   byte 2: LP(A8=1) .. LP(A1=1)
  // all three complemented when the 4096 bits hold an even number of ones.
  static void Compute512_Xil(const u8* data, u8 ecc[3], u32 offset);

  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override;
  // No table is recognised on read-back: the table pass ends at once and finds nothing.
  bool BB_TableAnalyzeResult(int index, u16* data[4]) override;
};
