// "BBM ICERA 4bit ECC" (0xF0): the ICERA header copies (IceraHeaderCopies) with header bytes
// 56-59 naming the last block of boot copy 3; the header and bitmap pages carry a 52-bit BCH
// parity (t = 4) per 528-byte fragment.
#pragma once
#include "schemes/table_ecc/IceraHeaderCopies.h"

class BBMgr_ICERA_4bitECC : public IceraHeaderCopies {
 public:
  explicit BBMgr_ICERA_4bitECC(const BB_SCHEME_PARAMS& p);

  // Writes the BCH field of every fragment of a page in the buffers' order; returns 0.
  int Calculate4bitECC(u8* page);
  // The 52-bit parity of length bytes: bits 0-31 in parity[0], bits 32-51 in parity[1].
  static void CalculateParity(const u8* data, u32 length, u32 parity[2]);

 private:
  static Options SchemeOptions();
};
