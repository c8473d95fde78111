// Shared pieces of the 0x10D and 0x131 tests: the skip walk per socket and the two codes built
// from their definitions on the landed encoders.
#pragma once
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ecc/BCHEncoder.h"
#include "platform/types.h"
#include "sim/Host.h"

namespace snstest {

constexpr u32 kNone = 0xFFFFFFFFu;

struct Area {
  u32 start, size;
};

// "SNS Partition N Start/Size" for all eight areas; those not given unused.
inline void SetAreas(sim::Host& host, const std::vector<Area>& areas) {
  for (u32 i = 0; i < 8; ++i) {
    const Area a = i < areas.size() ? areas[i] : Area{kNone, 0};
    const std::string n = "SNS Partition " + std::to_string(i + 1);
    host.SetValue(n + " Start", a.start);
    host.SetValue(n + " Size", a.size);
  }
}

// A serial-number page as it goes out: each 1056-byte sector's ECC area 0xFF, then the m 14,
// t 12 parity of the data and ECC bytes 0..8 in bytes 9..29.
inline std::vector<u8> WithSnsEcc(std::vector<u8> page, u32 main_bytes = 2048) {
  for (u32 s = 0; s < (main_bytes + 1023) / 1024; ++s) {
    u8* sector = page.data() + 1056 * s;
    std::memset(sector + 1024, 0xFF, 32);
    ecc::iGenBch(sector, sector + 1024);
  }
  return page;
}

// The 7-byte code (m 13, x^13 + x^4 + x^3 + x + 1, t 4, MSB first) of bytes 0..519 at 520..526.
inline void Put7ByteCode(std::vector<u8>& page, u32 from = 0, u32 at = 520, u32 len = 520) {
  static const ecc::BCHEncoder code(0x201B, 4, ecc::BitOrder::MsbFirst);
  code.Encode(page.data() + from, len, page.data() + at);
}

inline std::vector<u8> Bytes(const std::vector<u8>& page, u32 from, u32 count) {
  return {page.begin() + from, page.begin() + from + count};
}

}  // namespace snstest
