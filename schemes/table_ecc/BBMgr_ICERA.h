// "BBM ICERA" (0x98): header copies with bad-block bitmap pages ahead of the boot-code copies
// and up to five file-system partitions (IceraHeaderCopies); the header and bitmap pages carry a
// 16-bit code per 528-byte fragment.
#pragma once
#include "schemes/table_ecc/IceraHeaderCopies.h"

class BBMgr_ICERA : public IceraHeaderCopies {
 public:
  explicit BBMgr_ICERA(const BB_SCHEME_PARAMS& p);

  // The 16-bit code of length bytes (a 528-byte fragment).
  static u32 mphalnand_ECCCalculate(const u8* data, u32 length);

 private:
  static Options SchemeOptions();
};
