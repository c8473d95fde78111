// Helpers of the tests of the skip schemes that generate a block-0 page or a list block.
#pragma once
#include <algorithm>
#include <array>
#include <vector>

#include "platform/types.h"
#include "support/SkipWalk.h"

namespace skipgentest {

constexpr u32 kStorageLayer = 0x136;
constexpr u32 kSkipBbt = 0xF7;
constexpr u32 kMode4 = 0x35;
constexpr u32 kMode5 = 0x48;
constexpr u32 kPalmOne = 0x27;

using Bytes = std::vector<u8>;
using BadSets = std::array<std::vector<u32>, 4>;

// Four sockets: bad blocks among the first blocks, 5 and 6, 3 and 700, none.
inline BadSets FourSockets() { return {{{1, 2}, {5, 6}, {3, 700}, {}}}; }

using schemetest::SkipFrom;

// The storage-layer ECC256 of a 256-byte sector, bit by bit from its definition: each code bit
// is the parity of the bits whose address (8 x byte + bit) has the named address bit equal to the
// named value, then the whole value exclusive-ored with 0xFCFFFF.
inline u32 Ecc256Reference(const u8* s) {
  struct Term {
    int e, addr_bit, value;
  };
  static const Term kTerms[] = {{0, 3, 1},   {1, 3, 0},  {2, 4, 1},  {3, 4, 0},  {4, 5, 0},
                                {5, 5, 1},   {6, 6, 0},  {7, 6, 1},  {8, 7, 0},  {9, 7, 1},
                                {10, 8, 0},  {11, 8, 1}, {12, 9, 0}, {13, 9, 1}, {14, 10, 0},
                                {15, 10, 1}, {18, 0, 0}, {19, 0, 1}, {20, 1, 0}, {21, 1, 1},
                                {22, 2, 0},  {23, 2, 1}};
  u32 e = 0;
  for (const Term& t : kTerms) {
    u32 parity = 0;
    for (u32 a = 0; a < 2048; ++a)
      if ((a >> t.addr_bit & 1) == static_cast<u32>(t.value)) parity ^= s[a / 8] >> (a % 8) & 1;
    e |= parity << t.e;
  }
  return e ^ 0xFCFFFFu;
}

// The spare area of a 2048 + 64 byte page of block 0 as the storage-layer scheme writes it.
inline Bytes StorageLayerPage(Bytes page) {
  static const u32 kAt[8] = {13, 8, 29, 24, 45, 40, 61, 56};
  u8* spare = page.data() + 2048;
  for (u32 i = 0; i < 8; ++i) {
    const u32 e = Ecc256Reference(page.data() + 256 * i);
    const u8 e0 = static_cast<u8>(e), e1 = static_cast<u8>(e >> 8),
             e2 = static_cast<u8>(e >> 16 | 3);
    const u32 r = kAt[i];
    if (r % 2 == 1) {
      const u8 img = spare[r - 1];
      spare[r - 1] = e1;
      spare[r] = img;
      spare[r + 1] = e2;
      spare[r + 2] = e0;
    } else {
      const u8 img = spare[r + 3];
      spare[r] = e0;
      spare[r + 1] = e1;
      spare[r + 2] = img;
      spare[r + 3] = e2;
    }
  }
  return page;
}

}  // namespace skipgentest
