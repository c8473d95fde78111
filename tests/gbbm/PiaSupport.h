// Helpers of the tests of the GBBM 2.2 PIA scheme and its boot-area variant: the two large-page
// codes computed bit by bit, their spare slots, and assembled pages.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "bbm/EccGen.h"
#include "tests/gbbm/GbbmSupport.h"

namespace piatest {

constexpr u32 kPIA = 0x4D;
constexpr u32 kADI = 0xAC;

// Parity of the bits of 512 bytes whose bit address (byte x 8 + bit) has bit j equal to v.
inline bool AddressParity(const std::vector<u8>& s, u32 j, bool v) {
  bool p = false;
  for (u32 a = 0; a < 512 * 8; ++a)
    if (((a >> j & 1) != 0) == v && (s[a / 8] >> (a % 8) & 1)) p = !p;
  return p;
}

// The PIA code: the inverted 3-byte Hamming code, then F0 (even number of ones) or A0.
inline std::vector<u8> PiaCode(const std::vector<u8>& s) {
  std::vector<u8> c(3);
  EccGen_S(s.data(), c.data());
  u32 ones = 0;
  for (u32 i = 0; i < 512; ++i) ones += static_cast<u32>(__builtin_popcount(s[i]));
  c.push_back(ones % 2 == 0 ? 0xF0 : 0xA0);
  return c;
}

// The boot-area variant's code: complemented pairs P(2^j), P'(2^j), bit 7 first.
inline std::vector<u8> AdiCode(const std::vector<u8>& s, bool x16) {
  static const u32 kX8[3][4] = {{8, 7, 6, 5}, {0, 11, 10, 9}, {4, 3, 2, 1}};
  static const u32 kX16[3][4] = {{9, 8, 7, 6}, {1, 0, 11, 10}, {5, 4, 3, 2}};
  std::vector<u8> c;
  for (const auto& row : x16 ? kX16 : kX8) {
    u32 b = 0;
    for (u32 j : row) b = b << 2 | (AddressParity(s, j, true) ? 0 : 2) | (AddressParity(s, j, false) ? 0 : 1);
    c.push_back(static_cast<u8>(b));
  }
  return c;
}

// A large page's first spare slot with a code at byte 8.
inline std::vector<u8> Slot(const std::vector<u8>& code) {
  std::vector<u8> v = gbbmtest::LargeSlot();
  gbbmtest::Put(v, 8, code);
  return v;
}

// A page of `bytes` (main `main` bytes) assembled of four sections with their slots (null: 0xFF).
struct Part {
  const std::vector<u8>* section;
  const std::vector<u8>* slot;
};
inline std::vector<u8> Assembled(size_t bytes, size_t main, const std::array<Part, 4>& parts) {
  std::vector<u8> page(bytes, 0xFF);
  for (u32 s = 0; s < 4; ++s) {
    if (parts[s].section != nullptr) gbbmtest::Put(page, 512 * s, *parts[s].section);
    if (parts[s].slot != nullptr) gbbmtest::Put(page, main + 16 * s, *parts[s].slot);
  }
  return page;
}

using gbbmtest::SetPartitions;

// The partition section: "XSRPARTI", 0x11000, the count, the entries, then 0xFF.
inline std::vector<u8> PartitionSection(const std::vector<std::array<u32, 4>>& entries) {
  std::vector<u8> v(512, 0xFF);
  std::vector<u8> head = {'X', 'S', 'R', 'P', 'A', 'R', 'T', 'I', 0x00, 0x10, 0x01, 0x00};
  auto le32 = [&](u32 x) {
    for (u32 i = 0; i < 4; ++i) head.push_back(static_cast<u8>(x >> (8 * i)));
  };
  le32(static_cast<u32>(entries.size()));
  for (const auto& e : entries)
    for (u32 x : e) le32(x);
  gbbmtest::Put(v, 0, head);
  return v;
}

}  // namespace piatest
