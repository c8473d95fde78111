// Shared pieces of the table-scheme tests: a small device for the scheme driver, the partition
// parameters, the expected Linux-style table page and error capture.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/ProgAPI.h"
#include "sim/Host.h"
#include "support/SchemeDriver.h"

namespace tabletest {

constexpr u32 kNone = 0xFFFFFFFFu;

struct Part {
  u32 start, end, length;
};

// 64 blocks of 2 pages; 2048 + 64 bytes (x8 or x16) or 512 + 16 bytes.
inline schemetest::Geometry Small(u32 main_bytes = 2048, u8 width = 8) {
  schemetest::Geometry g;
  g.dev_blocks = 64;
  g.img_blocks = 64;
  g.pages_per_block = 2;
  g.blk_bad_max = 10;
  g.data_width = width;
  g.main_words = main_bytes / (width / 8u);
  g.spare_words = main_bytes / 32 / (width / 8u);
  return g;
}

inline void SetPartitions(sim::Host& host, const std::vector<Part>& parts) {
  for (u32 i = 0; i < 16; ++i) {
    const Part p = i < parts.size() ? parts[i] : Part{kNone, kNone, kNone};
    const std::string n = "QMP Partition " + std::to_string(i + 1) + " ";
    host.SetValue(n + "Start", p.start);
    host.SetValue(n + "End", p.end);
    host.SetValue(n + "Length", p.length);
  }
}

// Data in blocks 1-39 (30 blocks), the table partition 56-63 with two blocks.
inline std::vector<Part> TwoPartitions() { return {{1, 39, 30}, {56, 63, 2}}; }

// A table page before swap and ECC: 0xFF, the bad blocks' 00 entries from byte 0, the signature
// and version at sig_offset.
inline std::vector<u8> TablePage(u32 bytes, const std::vector<u32>& bad, bool main, u32 sig_offset,
                                 u32 version_offset) {
  std::vector<u8> page(bytes, 0xFF);
  for (u32 b : bad) page[b / 4] = static_cast<u8>(page[b / 4] & ~(3u << (2 * (b % 4))));
  const char* sig = main ? "Bbt0" : "1tbB";
  std::copy(sig, sig + 4, page.begin() + sig_offset);
  page[version_offset] = 0x01;
  return page;
}

inline void SwapPairs(std::vector<u8>& page) {
  for (size_t k = 0; k + 1 < page.size(); k += 2) std::swap(page[k], page[k + 1]);
}

// The error report a call raises (code 0: none).
inline HostError Raised(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const HostError& e) {
    return e;
  }
  return HostError(0, 0, "", "", false);
}

inline bool Logged(const sim::Host& host, const std::string& line) {
  return std::find(host.EventLog().begin(), host.EventLog().end(), line) != host.EventLog().end();
}

}  // namespace tabletest
