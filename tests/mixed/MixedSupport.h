// Shared pieces of the 0x9C tests: the partition parameters and the expected map page, worked
// out apart from the scheme (2 bits a block from byte 0 of each 528-byte fragment, the signature
// at 514, 1 at byte 512 of fragment 1, ten parity bytes at 518 of every fragment; every other
// byte is the image's).
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ecc/RSEncoder.h"
#include "sim/Host.h"

namespace mixedtest {

constexpr u32 kScheme = 0x9C;
constexpr u32 kNone = 0xFFFFFFFFu;

struct Part {
  u32 start, end, length;
  u32 style = kNone;  // kNone: no "Style" parameter
};

inline void SetPartitions(sim::Host& host, const std::vector<Part>& parts) {
  for (u32 i = 0; i < parts.size(); ++i) {
    const std::string n = "QMP Partition " + std::to_string(i + 1) + " ";
    host.SetValue(n + "Start", parts[i].start);
    host.SetValue(n + "End", parts[i].end);
    host.SetValue(n + "Length", parts[i].length);
    if (parts[i].style != kNone) host.SetValue(n + "Style", parts[i].style);
  }
}

// Map page `page` for a DUT with these bad blocks, on a device of `blocks` blocks whose pages have
// `main_bytes` main bytes, built on the image page.
inline std::vector<u8> ExpectedMapPage(std::vector<u8> page, const std::vector<u32>& bad,
                                       u32 blocks, u32 main_bytes, u32 map_page, bool last) {
  const u32 fragments = static_cast<u32>(page.size() / 528);
  const u32 first = map_page * main_bytes * 4;
  for (u32 f = 0; f < fragments; ++f) {
    u8* frag = &page[528 * f];
    std::fill(frag, frag + 512, 0xFF);
    for (u32 b : bad) {
      if (b >= blocks || b < first + 2048 * f || b >= first + 2048 * (f + 1)) continue;
      const u32 n = b - first - 2048 * f;
      frag[n / 4] = static_cast<u8>(frag[n / 4] & ~(3u << (2 * (n % 4))));
    }
  }
  const char* sig = last ? "Bbt0" : "1tbB";
  std::copy(sig, sig + 4, page.begin() + 514);
  if (fragments >= 2) page[528 + 512] = 1;
  ecc::RSEncoder rs;
  for (u32 f = 0; f < fragments; ++f)
    rs.Encode(&page[528 * f], 512, ecc::RSEncoder::Variant::A, &page[528 * f + 518]);
  return page;
}

}  // namespace mixedtest
