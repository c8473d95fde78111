/*
 * Regroups the inverted sector bytes into 9-bit symbols, takes their Reed-Solomon remainder and
 * packs the eight check symbols into nine inverted bytes. The public entry points differ in where
 * they read and write, and in tracing. calc_spare exposes the packing step alone.
 */
#include "ecc/IMX_NFC_RS.h"

#include "ecc/ReedSolomon.h"
#include "ecc/bits.h"
#include "platform/debug.h"

namespace ecc {

namespace {

constexpr unsigned kCovered = 519;
constexpr unsigned kSymbols = (kCovered * 8 + 8) / 9;  // 462; the last holds 3 bits

void Pack(const u32* p, u8* ecc) {
  bits::LsbBitString str(ecc, 9);
  for (unsigned j = 8; j-- > 0;) str.LowFirst(p[j], 9);
  // Eight 9-bit symbols fill exactly 72 bits, so every output byte is complete before it is
  // inverted in place.
  for (unsigned i = 0; i < 9; ++i) ecc[i] = static_cast<u8>(~ecc[i]);
}

}  // namespace

void ComputeNFC_ECC(const u8* sector, u8* ecc) {
  static const ReedSolomon code(0x211, 1, 8);
  u16 sym[kSymbols];
  u64 acc = 0;
  unsigned have = 0;
  unsigned next = 0;
  for (unsigned m = 0; m < kSymbols; ++m) {
    while (have < 9 && next < kCovered) {
      acc |= u64{static_cast<u8>(~sector[next++])} << have;
      have += 8;
    }
    sym[m] = static_cast<u16>(acc & 0x1FF);
    acc >>= 9;
    // The last symbol finds only 4152 - 461 * 9 = 3 bits, and its upper six stay 0. Without the
    // clamp the unsigned subtraction would wrap.
    have = have >= 9 ? have - 9 : 0;
  }
  u32 p[8];
  code.Remainder(sym, kSymbols, p);
  Pack(p, ecc);
}

void calc_ecc(const u8* sector, u8* spare) { ComputeNFC_ECC(sector, spare + 7); }

void ComputeNFC_ECC_IMX35(const u8* page, u8* out, int offset) { ComputeNFC_ECC(page + offset, out); }

void ComputeNFC_ECC_IMX25(const u8* page, u8* out, int offset) {
  ComputeNFC_ECC(page + offset, out);
  dbgprintf("ECC : ");
  for (int i = 0; i < 9; ++i) dbgprintf("%2X ", out[i]);
  dbgprintf("\n");
}

bool calc_spare(int n, const u32* p, u8* buf) {
  if (n != 4) return false;
  Pack(p, buf + 519);
  return true;
}

}  // namespace ecc
