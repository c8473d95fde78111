// Helpers of the block-0 record and list scheme tests.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "platform/ProgAPI.h"
#include "support/HostChecks.h"
#include "support/SchemeDriver.h"

namespace block0test {

constexpr u32 kLexmark = 0xDE;
constexpr u32 kPantech = 0x76;
constexpr u32 kEffs = 0xA6;

using Bytes = std::vector<u8>;

// The error report f raises; a test failure when it raises none.
using hostcheck::Raised;

inline Bytes Slice(const Bytes& v, size_t from, size_t n) {
  if (from + n > v.size()) return {};
  return Bytes(v.begin() + static_cast<std::ptrdiff_t>(from),
               v.begin() + static_cast<std::ptrdiff_t>(from + n));
}

inline Bytes Le32(u32 v) {
  return {static_cast<u8>(v), static_cast<u8>(v >> 8), static_cast<u8>(v >> 16),
          static_cast<u8>(v >> 24)};
}

// Some event-log line holds text.
using hostcheck::LogHas;

// A page as the table pass hands it over: one 16-bit unit per bus word, the first byte of a
// word in its upper half on a 16-bit bus, the byte in the lower half on an 8-bit bus.
inline std::vector<u16> BusWords(const Bytes& page, bool x16) {
  std::vector<u16> w;
  if (x16) {
    for (size_t i = 0; i + 1 < page.size(); i += 2)
      w.push_back(static_cast<u16>(page[i] << 8 | page[i + 1]));
  } else {
    for (u8 b : page) w.push_back(b);
  }
  return w;
}

// The record and list sector code, computed bit by bit: over W (each 4-byte group of the sector
// reversed), P = XOR of the 12-bit bit addresses of the one bits, P' = XOR of their complements.
inline u32 SectorCode(const u8* s) {
  u32 p = 0, q = 0;
  for (u32 i = 0; i < 512; ++i) {
    const u8 w = s[(i & ~3u) + 3 - (i & 3)];
    for (u32 b = 0; b < 8; ++b)
      if (w >> b & 1) {
        p ^= i * 8 + b;
        q ^= ~(i * 8 + b) & 0xFFF;
      }
  }
  return p | q << 16;
}

}  // namespace block0test
