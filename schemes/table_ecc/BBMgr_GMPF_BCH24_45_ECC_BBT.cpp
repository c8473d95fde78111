/*
 * Supplies the layout of the table page and leaves the mapping and page building to
 * GMPFPartitionMap: the constructor hands over SchemeOptions, and PageDataGet forwards each
 * request together with TableForm.
 */
#include "schemes/table_ecc/BBMgr_GMPF_BCH24_45_ECC_BBT.h"

#include "ecc/hamming.h"
#include "platform/debug.h"

namespace {
constexpr const char* kFile = "BBMgr_GMPF_BCH24_45_ECC_BBT";
}

GMPFPartitionMap::Options BBMgr_GMPF_BCH24_45_ECC_BBT::SchemeOptions() {
  Options o;
  o.file = kFile;
  o.class_name = "BBMgr_GMPF_BCH24_45_ECC_BBT";
  o.end_check = PartitionMap::END_BEYOND;
  // Offsets count from the start of the page, main area included: 2048 + 11 = 2059 for the
  // signature and 2048 + 15 = 2063 for the version. A change of main_bytes must move both.
  o.layout.sig_offset = 2059;
  o.layout.version_offset = 2063;
  o.layout.ff_offset = 0;
  o.layout.ff_count = 0;
  o.main_bytes = 2048;
  o.spare_bytes = 64;
  return o;
}

GMPFPartitionMap::HammingTableForm BBMgr_GMPF_BCH24_45_ECC_BBT::TableForm() {
  HammingTableForm f;
  // Only the byte order is set here; the code entries of the form keep their defaults.
  f.swap = SWAP_16BIT_UNLESS_HOST;
  // no ECC
  return f;
}

BBMgr_GMPF_BCH24_45_ECC_BBT::BBMgr_GMPF_BCH24_45_ECC_BBT(const BB_SCHEME_PARAMS& p) : GMPFPartitionMap(p, SchemeOptions()) {}

BBMgr_GMPF_BCH24_45_ECC_BBT::~BBMgr_GMPF_BCH24_45_ECC_BBT() { dbgprintf("BBMgr_GMPF_BCH24_45_ECC_BBT: dtor\n"); }

void BBMgr_GMPF_BCH24_45_ECC_BBT::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                                              ImagePageInfo& window) {
  HammingTablePageDataGet(block, page, mode, data, window, TableForm());
}

bool BBMgr_GMPF_BCH24_45_ECC_BBT::BB_TableAnalyzeResult(int, u16*[4]) { return false; }

BB_SCHEME_REGISTER(0x130, "Generic MPF NFC BBT ECC", kFile, &BadBlockMgr::New<BBMgr_GMPF_BCH24_45_ECC_BBT>);
