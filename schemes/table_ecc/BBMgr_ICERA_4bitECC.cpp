#include "schemes/table_ecc/BBMgr_ICERA_4bitECC.h"

#include "bbm/ByteOrder.h"

namespace {
constexpr const char* kFile = "BBMgr_ICERA_4bitECC";
}

IceraHeaderCopies::Options BBMgr_ICERA_4bitECC::SchemeOptions() {
  Options o;
  o.file = kFile;
  o.class_name = "BBMgr_ICERA_4bitECC";
  o.ecc = icera::PageEcc::Bch52;
  o.last_boot_block_field = true;
  return o;
}

BBMgr_ICERA_4bitECC::BBMgr_ICERA_4bitECC(const BB_SCHEME_PARAMS& p)
    : IceraHeaderCopies(p, SchemeOptions()) {}

int BBMgr_ICERA_4bitECC::Calculate4bitECC(u8* page) {
  AddPageEcc(page);
  return 0;
}

void BBMgr_ICERA_4bitECC::CalculateParity(const u8* data, u32 length, u32 parity[2]) {
  u8 field[8];
  icera::Bch52Parity(data, length, field);
  parity[0] = bbm::bytes::GetLe32(field);
  parity[1] = bbm::bytes::GetLe32(field + 4);
}

BB_SCHEME_REGISTER(0xF0, "BBM ICERA 4bit ECC", kFile, &BadBlockMgr::New<BBMgr_ICERA_4bitECC>);
