// Helpers of the "BBM GXO" tests: the partition layout as job parameters, and the BBM page a
// socket should carry, built from the blocks a test names.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bbm/EccGen.h"
#include "platform/ProgAPI.h"
#include "sim/Host.h"
#include "support/HostChecks.h"

namespace gxotest {

constexpr u32 kScheme = 0x12C;
constexpr u32 kMB = 0x4D42;
constexpr u32 kSO = 0x534F;
constexpr u32 kRO = 0x524F;
constexpr u32 kNone = 0xFFFFFFFF;

struct Part {
  u32 start, end, size, id;
};

// "MB" 0..3 (two blocks of data), the loader 4..5, "SO" 6..19, "RO" 20..29 and the spare-block
// area 30..39 (no data).
inline std::vector<Part> ExampleLayout() {
  return {{0, 3, 2, kMB}, {4, 5, 2, 1}, {6, 19, 10, kSO}, {20, 29, 8, kRO}, {30, 39, 0, 2}};
}

// The 64 parameters: the partitions given, the rest not used.
inline void SetLayout(sim::Host& host, const std::vector<Part>& parts) {
  for (u32 i = 0; i < 16; ++i) {
    const Part p = i < parts.size() ? parts[i] : Part{kNone, kNone, 0, 0};
    const std::string n = "GXO Partition " + std::to_string(i + 1) + " ";
    host.SetValue(n + "Start", p.start);
    host.SetValue(n + "End", p.end);
    host.SetValue(n + "Size", p.size);
    host.SetValue(n + "ID", p.id);
  }
}

inline void Le(std::vector<u8>& v, size_t at, u32 value, u32 bytes) {
  for (u32 i = 0; i < bytes; ++i) v[at + i] = static_cast<u8>(value >> (8 * i));
}
inline u32 Sum(const std::vector<u8>& v, size_t from, size_t n) {
  u32 s = 0;
  for (size_t i = from; i < from + n; ++i) s += v[i];
  return s;
}

// What a socket's tables hold: bad blocks below 340, bad blocks replaced (block -> spare
// block), bad blocks of the spare-block area.
struct Tables {
  std::vector<u32> bad;
  std::map<u32, u32> replaced;
  std::vector<u32> spare_bad;
};

// The BBM page of a page of main + spare bytes.
inline std::vector<u8> BbmPage(const Tables& t, u32 main = 2048, u32 spare = 64) {
  std::vector<u8> p(main + spare, 0xFF);
  const u8 head[4] = {'B', 'B', 'M', 0};
  for (int i = 0; i < 4; ++i) p[i] = head[i];
  Le(p, 4, 32, 4);
  Le(p, 8, 372, 4);
  Le(p, 12, 340, 2);
  Le(p, 14, 50, 2);
  Le(p, 16, 260, 2);
  Le(p, 18, 60, 2);
  for (u32 b : t.bad) p[32 + b] = 0x00;
  for (auto [b, r] : t.replaced) {
    p[32 + b] = 0x01;
    Le(p, 372 + 2 * b, r, 2);
    Le(p, 372 + 2 * r, b, 2);
  }
  for (u32 b : t.spare_bad) Le(p, 372 + 2 * b, 0, 2);
  Le(p, 20, Sum(p, 32, 340), 4);
  Le(p, 24, Sum(p, 372, 680), 4);
  Le(p, 28, Sum(p, 0, 28), 4);
  const u32 s = main;
  p[s + 6] = 'B';
  p[s + 7] = 'M';
  Le(p, s + 8, 0, 2);
  Le(p, s + 12, 1052, 4);
  const u32 sectors = main / 512;
  for (u32 k = 0; k < sectors; ++k) EccGen_S(&p[512 * k], &p[s + 2 + k * (spare / sectors)]);
  Le(p, s + spare - 2, Sum(p, s, spare - 2) & 0xFFFF, 2);
  return p;
}

using hostcheck::Raised;
using hostcheck::Logged;

}  // namespace gxotest
