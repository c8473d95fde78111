#include "schemes/table_ecc/BBMgr_GMPF_MPC8313_ECC_BBT.h"

#include "ecc/hamming.h"
#include "platform/debug.h"

namespace {
constexpr const char* kFile = "BBMgr_GMPF_MPC8313_ECC_BBT";
}

GMPFPartitionMap::Options BBMgr_GMPF_MPC8313_ECC_BBT::SchemeOptions() {
  Options o;
  o.file = kFile;
  o.class_name = "BBMgr_GMPF_MPC8313_ECC_BBT";
  o.end_check = PartitionMap::END_BEYOND;
  o.layout.sig_offset = 523;
  o.layout.version_offset = 527;
  o.layout.ff_offset = 0;
  o.layout.ff_count = 0;
  o.main_bytes = 512;
  o.spare_bytes = 16;
  return o;
}

GMPFPartitionMap::HammingTableForm BBMgr_GMPF_MPC8313_ECC_BBT::TableForm() {
  HammingTableForm f;
  f.swap = SWAP_16BIT;
  f.ecc = &BBMgr_GMPF_MPC8313_ECC_BBT::Compute512_MPC8313;
  f.ecc_offset = 518;
  return f;
}

BBMgr_GMPF_MPC8313_ECC_BBT::BBMgr_GMPF_MPC8313_ECC_BBT(const BB_SCHEME_PARAMS& p) : GMPFPartitionMap(p, SchemeOptions()) {}

BBMgr_GMPF_MPC8313_ECC_BBT::~BBMgr_GMPF_MPC8313_ECC_BBT() { dbgprintf("BBMgr_GMPF_MPC8313_ECC_BBT: dtor\n"); }

void BBMgr_GMPF_MPC8313_ECC_BBT::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                                             ImagePageInfo& window) {
  HammingTablePageDataGet(block, page, mode, data, window, TableForm());
}

bool BBMgr_GMPF_MPC8313_ECC_BBT::BB_TableAnalyzeResult(int, u16*[4]) { return false; }

void BBMgr_GMPF_MPC8313_ECC_BBT::Compute512_MPC8313(const u8* data, u8 ecc[3], u32 offset) {
  const ecc::HammingTerms t = ecc::HammingParityTerms(data + offset, 512);
  auto pair = [&](unsigned n) {
    return static_cast<u32>(t.LP(n, false)) | static_cast<u32>(t.LP(n, true)) << 1;
  };
  u32 b0 = 0, b1 = 0;
  for (unsigned n = 0; n < 4; ++n) {
    b0 |= pair(n) << (2 * n);
    b1 |= pair(n + 4) << (2 * n);
  }
  u32 b2 = pair(8);
  for (unsigned k = 0; k < 3; ++k)
    b2 |= (static_cast<u32>(t.CP(k, false)) | static_cast<u32>(t.CP(k, true)) << 1) << (2 + 2 * k);
  ecc[0] = static_cast<u8>(~b0);
  ecc[1] = static_cast<u8>(~b1);
  ecc[2] = static_cast<u8>(~b2);
}

BB_SCHEME_REGISTER(0x123, "Generic MPF NFC BBT ECC", kFile, &BadBlockMgr::New<BBMgr_GMPF_MPC8313_ECC_BBT>);
