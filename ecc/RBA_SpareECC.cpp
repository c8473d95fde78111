#include "ecc/RBA_SpareECC.h"

#include "ecc/BCHEncoder.h"
#include "ecc/ReedSolomon.h"
#include "ecc/bits.h"

namespace ecc {

bool nand_calculate_ecc_BRCM_bch(const u8* data, u8* ecc, int m, int n, int k, int t, int length,
                                 int eccBytes) {
  if (m != 14 || n != 4224 || k != 4168 || t != 4 || length != 521 || eccBytes != 7) return false;
  static const BCHEncoder code(0x5803, 4, BitOrder::MsbFirst);
  code.Encode(data, 521, ecc);
  return true;
}

bool CalculateECC(const u8* data, u8* ecc, int n, int k, int t, int length, int eccBytes) {
  if (n != 4224 || k != 4172 || t != 4 || length != 521 || eccBytes != 7) return false;
  static const BCHEncoder code(0x201B, 4, BitOrder::MsbFirst);
  BCHEncoder::Register reg(code);
  reg.Feed(data, 521);
  reg.FeedZeroBits(4);
  const u64 r = reg.Remainder().Word(0);
  for (int i = 0; i < 7; ++i) ecc[i] = static_cast<u8>(r >> (8 * (6 - i)));
  return true;
}

void Calculate_ECC(const u8* sector, u8* spare) {
  static const ReedSolomon code(0x409, 1, 8);
  u16 sym[518];
  for (unsigned i = 0; i < 512; i += 2) {
    sym[i] = sector[i + 1];
    sym[i + 1] = sector[i];
  }
  for (unsigned i = 0; i < 6; i += 2) {
    sym[512 + i] = spare[i + 1];
    sym[513 + i] = spare[i];
  }
  u32 p[8];
  code.Remainder(sym, 518, p);
  u8 s[10];
  bits::MsbBitString str(s, sizeof s);
  for (unsigned j = 8; j-- > 0;) str.HighFirst(p[j], 10);
  for (unsigned w = 0; w < 5; ++w) {
    spare[6 + 2 * w] = s[2 * w + 1];
    spare[7 + 2 * w] = s[2 * w];
  }
}

void shm_gen_ecc520(const u8* in, u8* out) {
  static const ReedSolomon code(0x409, 0, 6);
  u16 sym[520];
  for (unsigned g = 0; g < 520; g += 4) {
    const u8 b[4] = {in[g + 3], in[g + 2], in[g + 1], in[g]};
    for (unsigned i = 0; i < 4; ++i) {
      out[g + i] = b[i];
      sym[g + i] = static_cast<u16>(bits::Reverse8(b[i]) << 2);
    }
  }
  u32 p[6];
  code.Remainder(sym, 520, p);
  bits::MsbBitString str(out + 520, 8);
  str.HighFirst(0, 4);
  for (unsigned j = 6; j-- > 0;) str.LowFirst(p[j], 10);
}

}  // namespace ecc
