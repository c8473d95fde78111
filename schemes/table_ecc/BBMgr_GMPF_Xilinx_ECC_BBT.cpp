#include "schemes/table_ecc/BBMgr_GMPF_Xilinx_ECC_BBT.h"

#include "ecc/hamming.h"
#include "platform/debug.h"

namespace {
constexpr const char* kFile = "BBMgr_GMPF_Xilinx_ECC_BBT";
}

GMPFPartitionMap::Options BBMgr_GMPF_Xilinx_ECC_BBT::SchemeOptions() {
  Options o;
  o.file = kFile;
  o.class_name = "BBMgr_GMPF_Xilinx_ECC_BBT";
  o.end_check = PartitionMap::END_BEYOND;
  o.layout.sig_offset = 2056;
  o.layout.version_offset = 2060;
  o.layout.ff_offset = 2061;
  o.layout.ff_count = 2;
  o.main_bytes = 2048;
  o.spare_bytes = 64;
  return o;
}

GMPFPartitionMap::HammingTableForm BBMgr_GMPF_Xilinx_ECC_BBT::TableForm() {
  HammingTableForm f;
  f.swap = SWAP_16BIT;
  f.ecc[0].code = &BBMgr_GMPF_Xilinx_ECC_BBT::Compute512_Xil;
  f.ecc[0].at = 2100;  // 3 bytes per 512-byte unit
  return f;
}

BBMgr_GMPF_Xilinx_ECC_BBT::BBMgr_GMPF_Xilinx_ECC_BBT(const BB_SCHEME_PARAMS& p) : GMPFPartitionMap(p, SchemeOptions()) {}

BBMgr_GMPF_Xilinx_ECC_BBT::~BBMgr_GMPF_Xilinx_ECC_BBT() { dbgprintf("BBMgr_GMPF_Xilinx_ECC_BBT: dtor\n"); }

void BBMgr_GMPF_Xilinx_ECC_BBT::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                                            ImagePageInfo& window) {
  HammingTablePageDataGet(block, page, mode, data, window, TableForm());
}

bool BBMgr_GMPF_Xilinx_ECC_BBT::BB_TableAnalyzeResult(int, u16*[4]) { return false; }

void BBMgr_GMPF_Xilinx_ECC_BBT::Compute512_Xil(const u8* data, u8 ecc[3], u32 offset) {
  const ecc::HammingTerms t = ecc::HammingParityTerms(data + offset, 512);
  auto bit = [](bool v, int n) { return static_cast<u32>(v) << n; };
  u32 b0 = bit(t.CP(0, false), 0) | bit(t.CP(1, false), 1) | bit(t.CP(2, false), 2);
  for (unsigned n = 0; n <= 4; ++n) b0 |= bit(t.LP(n, false), static_cast<int>(3 + n));
  u32 b1 = bit(t.LP(0, true), 7) | bit(t.CP(2, true), 6) | bit(t.CP(1, true), 5) |
           bit(t.CP(0, true), 4);
  for (unsigned n = 5; n <= 8; ++n) b1 |= bit(t.LP(n, false), static_cast<int>(n - 5));
  u32 b2 = 0;
  for (unsigned n = 1; n <= 8; ++n) b2 |= bit(t.LP(n, true), static_cast<int>(n - 1));
  const u32 invert = t.Total() ? 0x00 : 0xFF;
  ecc[0] = static_cast<u8>(b0 ^ invert);
  ecc[1] = static_cast<u8>(b1 ^ invert);
  ecc[2] = static_cast<u8>(b2 ^ invert);
}

BB_SCHEME_REGISTER(0x121, "Generic MPF NFC BBT ECC", kFile, &BadBlockMgr::New<BBMgr_GMPF_Xilinx_ECC_BBT>);
