// "Skip Avaya" (0x10B) expectations written from the head's definition: the skip walk of each
// socket, the nine head entries, and the head page with its spare tag and quarter parities
// computed by the bit-serial BCH reference of the ECC tests.
#pragma once
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "ecc/BCHEncoder.h"
#include "ecc/ecc_test_util.h"
#include "platform/types.h"

namespace avayatest {

constexpr u32 kScheme = 0x10B;
constexpr u32 kNone = 0xFFFFFFFFu;
constexpr u32 kHeadBytes = 428;
inline const char* const kNames[9] = {"boot1", "boot2", "ctrl",  "nvdata", "k0",
                                      "k1",    "root0", "root1", "AvayaFS"};

struct Part {
  u32 start;
  u32 end;
  u32 length;
};

// The (l + 1)-th good block of a socket.
inline u32 Phys(const std::vector<u32>& bad, u32 l) {
  u32 good = 0;
  for (u32 b = 0;; ++b) {
    if (std::find(bad.begin(), bad.end(), b) != bad.end()) continue;
    if (good++ == l) return b;
  }
}

inline u32 Le32(const std::vector<u8>& v, size_t at) {
  return u32{v[at]} | u32{v[at + 1]} << 8 | u32{v[at + 2]} << 16 | u32{v[at + 3]} << 24;
}

inline void PutLe32(std::vector<u8>& v, size_t at, u32 x) {
  for (int k = 0; k < 4; ++k) v[at + static_cast<size_t>(k)] = static_cast<u8>(x >> (8 * k));
}

struct Entry {
  u32 start = 0, length = 0, space = 0;
};

// The nine entries of a socket with these bad blocks; block_bytes = main bytes of a block.
inline std::array<Entry, 9> Entries(const std::vector<Part>& parts, const std::vector<u32>& bad,
                                    u32 block_bytes) {
  std::array<Entry, 9> e{};
  for (size_t j = 0; j < 9 && j < parts.size(); ++j) {
    const Part& p = parts[j];
    e[j].length = block_bytes * p.length;
    const u32 end = Phys(bad, p.end);
    if (j == 0) {
      const u32 first = Phys(bad, p.start);
      e[j].start = block_bytes * first;
      e[j].space = block_bytes * (end - first + 1);
    } else {
      e[j].start = e[j - 1].start + e[j - 1].space;
      e[j].space = block_bytes * (end - e[j].start / block_bytes + 1);
    }
  }
  return e;
}

inline std::vector<u8> Head(const std::array<Entry, 9>& entries) {
  std::vector<u8> h(kHeadBytes, 0);
  h[0] = 0xAD;
  h[1] = 0xF1;
  h[2] = 0x05;
  h[3] = 0xB0;
  h[4] = 9;
  for (size_t j = 0; j < 9; ++j) {
    const size_t at = 8 + 28 * j;
    PutLe32(h, at, entries[j].start);
    PutLe32(h, at + 4, entries[j].length);
    PutLe32(h, at + 8, entries[j].space);
    std::memcpy(&h[at + 12], kNames[j], std::strlen(kNames[j]));
  }
  return h;
}

// MSB-first t = 8 parity of 512 bytes, by the bit-serial reference.
inline std::vector<u8> Parity(const u8* data) {
  const std::vector<u8> msg(data, data + 512);
  return ecc_test::PackParity(
      ecc_test::SlowBchRemainder(ecc_test::BitStream(msg, false), ecc::BchGenerator(0x201B, 8)),
      false);
}

// The head page: the head, 0xFF elsewhere, spare bytes 1-2 = 85 19, parity of quarter j in
// spare bytes Q j + 3 .. Q j + 15.
inline std::vector<u8> HeadPage(const std::vector<u8>& head, u32 main_bytes, u32 spare_bytes) {
  std::vector<u8> page(main_bytes + spare_bytes, 0xFF);
  std::copy(head.begin(), head.end(), page.begin());
  u8* spare = page.data() + main_bytes;
  spare[1] = 0x85;
  spare[2] = 0x19;
  for (u32 j = 0; j < 4; ++j) {
    const std::vector<u8> p = Parity(page.data() + main_bytes / 4 * j);
    std::copy(p.begin(), p.end(), spare + spare_bytes / 4 * j + 3);
  }
  return page;
}

}  // namespace avayatest
