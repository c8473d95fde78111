#include "schemes/reserve_fs/FlashFXBMP.h"

#include <cstring>

#include "bbm/ByteOrder.h"
#include "ecc/hamming.h"

namespace FlashFXBMP {

using bbm::bytes::PutLe16;
using bbm::bytes::PutLe32;

u32 BlockSizeCode(u32 bytes) {
  for (u32 code = 15; code <= 21; ++code)
    if (bytes == 1u << code) return code;
  return bytes;
}

bool InsertParity(u32& value, int mode, int bit) {
  if (bit < 0 || bit > 31) return false;
  const u32 mask = 1u << bit;
  value &= ~mask;
  const bool odd = __builtin_parity(value) != 0;
  // mode 1: set the bit when the others hold an even number of ones
  if (mode == 1 ? !odd : odd) value |= mask;
  return true;
}

bool InsertParity(u16& value, int mode, int bit) {
  if (bit < 0 || bit > 15) return false;
  u32 v = value;
  InsertParity(v, mode, bit);
  value = static_cast<u16>(v);
  return true;
}

void BuildPage(u8* page, const Fields& f, u32 copy, const u32* map, u32 entries) {
  std::memset(page, 0xFF, f.page_bytes);
  std::memcpy(page, kSignature, sizeof kSignature);
  u32 users = f.user_blocks;
  InsertParity(users, 1, 31);
  u32 size = f.block_size;
  InsertParity(size, 1, 15);
  u16 rba = static_cast<u16>(f.rba_blocks);
  InsertParity(rba, 1, 15);
  PutLe32(page + 8, users);
  PutLe16(page + 12, size);
  PutLe16(page + 14, copy == 0 ? 0x0000 : 0xFFFF);
  PutLe32(page + 16, users);
  PutLe16(page + 20, size);
  PutLe16(page + 22, f.main_bytes <= 512 ? 512 : 2048);
  PutLe16(page + 26, rba);
  PutLe16(page + 28, rba);
  for (u32 e = 0; e < entries; ++e) PutLe32(page + HEADER_BYTES + 4 * e, map[e]);
  if (f.word_bytes == 2) bbm::bytes::SwapPairs(page, f.page_bytes);
}

u32 DclEccGenerate(const u8* data, u32 count) {
  const ecc::HammingTerms t = ecc::HammingParityTerms(data, count);
  u32 c = 0x3F;
  for (unsigned k = 0; k < 3; ++k)
    for (unsigned v = 0; v < 2; ++v)
      if (t.CP(k, v != 0)) c ^= 1u << (2 * k + v);
  // LO: complement of the xor of the odd-parity bytes' indices; LE: the same over the indices'
  // complements, which differs from LO's xor by all ones when the count of such bytes is odd.
  const u32 lo = ~t.odd_index;
  const u32 le = t.Total() ? t.odd_index : ~t.odd_index;
  u32 word = c;
  for (u32 j = 0; j <= 12; ++j) word |= (le >> j & 1) << (6 + 2 * j) | (lo >> j & 1) << (7 + 2 * j);
  return word;
}

void DclEcc3(const u8* data512, u8 out[3]) {
  const u32 word = DclEccGenerate(data512, 512);
  out[0] = static_cast<u8>(word >> 14);
  out[1] = static_cast<u8>(word >> 6);
  out[2] = static_cast<u8>((word & 0x3F) << 2 | 0x03);
}

}  // namespace FlashFXBMP
