#include "schemes/table_ecc/BBMgr_ICERA.h"

namespace {
constexpr const char* kFile = "BBMgr_ICERA";
}

IceraHeaderCopies::Options BBMgr_ICERA::SchemeOptions() {
  Options o;
  o.file = kFile;
  o.class_name = "BBMgr_ICERA";
  o.ecc = icera::PageEcc::Code16;
  o.last_boot_block_field = false;
  return o;
}

BBMgr_ICERA::BBMgr_ICERA(const BB_SCHEME_PARAMS& p) : IceraHeaderCopies(p, SchemeOptions()) {}

u32 BBMgr_ICERA::mphalnand_ECCCalculate(const u8* data, u32 length) {
  return icera::FragmentCode(data, length);
}

BB_SCHEME_REGISTER(0x98, "BBM ICERA", kFile, &BadBlockMgr::New<BBMgr_ICERA>);
