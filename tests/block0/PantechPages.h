// The OKNFS system block and its eight system pages, built from the layout for the tests.
#pragma once
#include <array>
#include <cstring>
#include <vector>

#include "Block0Support.h"
#include "ecc/RBA_SpareECC.h"

namespace block0test {

// lists[p]: the bad blocks partition p's walk skipped.
inline Bytes SystemBlock(const std::array<std::vector<u32>, 3>& lists) {
  Bytes s(16384, 0xFF);
  auto put = [&](u32 at, u32 v) {
    const Bytes b = Le32(v);
    std::copy(b.begin(), b.end(), s.begin() + at);
  };
  const char ver[] = "OKNFS_SYS_FAT_100S";
  std::memcpy(&s[0], ver, sizeof ver);
  std::memcpy(&s[15872], ver, sizeof ver);
  put(512, 3);
  put(516, 13);
  put(520, 11);
  const u32 parts[3][4] = {{528, 0x00010001, 16, 6128},
                           {692, 0x00010001, 6144, 10240},
                           {856, 0x00010001, 16384, 16384}};
  for (const auto& p : parts)
    for (u32 k = 0; k < 3; ++k) put(p[0] + 4 * k, p[k + 1]);
  for (u32 p = 0; p < 3; ++p) {
    const u32 at = 2560 + 2048 * p;
    std::memcpy(&s[at], "OKNFS1S0", 8);
    put(at + 8, static_cast<u32>(lists[p].size()));
    for (size_t i = 0; i < lists[p].size(); ++i) put(at + 12 + 4 * static_cast<u32>(i), lists[p][i] * 16);
    std::memcpy(&s[at + 2040], "OKNFS1S0", 8);
  }
  return s;
}

// System page q (2112 bytes) of a system block.
inline Bytes SystemPage(const Bytes& sys, u32 q) {
  Bytes page(2112, 0xFF);
  for (u32 k = 0; k < 4; ++k) {
    Bytes sector(520, 0xFF);
    std::copy(sys.begin() + 2048 * q + 512 * k, sys.begin() + 2048 * q + 512 * (k + 1),
              sector.begin());
    if (q < 2 && k == 0) std::copy(sys.begin() + 2048 * q + 2000, sys.begin() + 2048 * q + 2004,
                                   sector.begin() + 512);
    if (q < 2 && k == 3) std::fill(sector.begin() + 464, sector.begin() + 468, 0xFF);
    ecc::shm_gen_ecc520(sector.data(), page.data() + 528 * k);
  }
  return page;
}

}  // namespace block0test
