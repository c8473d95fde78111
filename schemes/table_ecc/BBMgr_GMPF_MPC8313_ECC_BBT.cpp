/*
 * Describes a small-page table layout to GMPFPartitionMap and plugs in the code for its check
 * bytes: PageDataGet passes TableForm to the base's page builder, and the form points back to
 * Compute512_MPC8313.
 */
#include "schemes/table_ecc/BBMgr_GMPF_MPC8313_ECC_BBT.h"

#include "bbm/EccGen.h"
#include "platform/debug.h"

namespace {
constexpr const char* kFile = "BBMgr_GMPF_MPC8313_ECC_BBT";
}

GMPFPartitionMap::Options BBMgr_GMPF_MPC8313_ECC_BBT::SchemeOptions() {
  Options o;
  o.file = kFile;
  o.class_name = "BBMgr_GMPF_MPC8313_ECC_BBT";
  o.end_check = PartitionMap::END_BEYOND;
  // Counted from the page start: 512 + 11 = 523 for the signature, 512 + 15 = 527 for the version.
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
  f.ecc[0].code = &BBMgr_GMPF_MPC8313_ECC_BBT::Compute512_MPC8313;
  // 512 + 6, so the code fills bytes 518..520 and ends before the signature at 523.
  f.ecc[0].at = 518;  // 3 bytes per 512-byte unit
  return f;
}

BBMgr_GMPF_MPC8313_ECC_BBT::BBMgr_GMPF_MPC8313_ECC_BBT(const BB_SCHEME_PARAMS& p) : GMPFPartitionMap(p, SchemeOptions()) {}

BBMgr_GMPF_MPC8313_ECC_BBT::~BBMgr_GMPF_MPC8313_ECC_BBT() { dbgprintf("BBMgr_GMPF_MPC8313_ECC_BBT: dtor\n"); }

void BBMgr_GMPF_MPC8313_ECC_BBT::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                                             ImagePageInfo& window) {
  HammingTablePageDataGet(block, page, mode, data, window, TableForm());
}

bool BBMgr_GMPF_MPC8313_ECC_BBT::BB_TableAnalyzeResult(int, u16*[4]) { return false; }

// The offset is added to data here, so data is the start of the buffer, and 512 bytes from data +
// offset must be readable.
void BBMgr_GMPF_MPC8313_ECC_BBT::Compute512_MPC8313(const u8* data, u8 ecc[3], u32 offset) {
  EccGen_S(data + offset, ecc);
}

BB_SCHEME_REGISTER(0x123, "Generic MPF NFC BBT ECC", kFile, &BadBlockMgr::New<BBMgr_GMPF_MPC8313_ECC_BBT>);
