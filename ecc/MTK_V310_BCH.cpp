/*
 * Encodes a sector in place, going through a local buffer because the encoder writes seven whole
 * bytes and would overwrite the kept high nibble of byte 526.
 */
#include "ecc/MTK_V310_BCH.h"

#include "ecc/BCHEncoder.h"

namespace ecc {

void make_ecc_512_4bit_v31(u8* sector) {
  static const BCHEncoder code(0x201B, 4, BitOrder::LsbFirst);
  u8 parity[7];
  code.Encode(sector, 520, parity);
  for (int i = 0; i < 6; ++i) sector[520 + i] = parity[i];
  sector[526] = static_cast<u8>((sector[526] & 0xF0) | (parity[6] & 0x0F));
}

}  // namespace ecc
