// Shared pieces of the Monahans relocation-table tests.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/ProgAPI.h"
#include "schemes/soc/BBMgr_Monahans.h"
#include "tests/support/SchemeDriver.h"

namespace montest {

constexpr u32 kScheme = 0x6C;
constexpr const char* kFile = "BBMgr_Monahans";
constexpr const char* kReserved = "MON: Number of Reserved blocks";
constexpr const char* kForceFF = "MON: Force filling FF to reserved bad block tables";
constexpr const char* kNext = "MON: Next Block of Reserved Area";

// 1024 blocks of 2048 + 64 bytes on an 8- or 16-bit bus; a short image keeps jobs small.
inline schemetest::Geometry Geo(u8 width = 8, u32 pages = 32, u32 img_blocks = 16) {
  schemetest::Geometry g;
  g.dev_blocks = 1024;
  g.img_blocks = img_blocks;
  g.pages_per_block = pages;
  g.blk_bad_max = 24;
  g.data_width = width;
  g.main_words = 2048 / (width / 8u);
  g.spare_words = 64 / (width / 8u);
  return g;
}

inline BBMgr_Monahans* Mgr(schemetest::SchemeDriver& drv) {
  return dynamic_cast<BBMgr_Monahans*>(drv.mgr());
}

inline std::vector<u8> Bytes(std::initializer_list<int> v) {
  std::vector<u8> out;
  for (int b : v) out.push_back(static_cast<u8>(b));
  return out;
}

inline std::vector<u8> Slice(const std::vector<u8>& v, size_t from, size_t n) {
  if (from + n > v.size()) return {};
  return std::vector<u8>(v.begin() + static_cast<std::ptrdiff_t>(from),
                         v.begin() + static_cast<std::ptrdiff_t>(from + n));
}

// The error report fn raises; a failure when it raises none.
inline HostError Raised(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const HostError& e) {
    return e;
  }
  ADD_FAILURE() << "no error report";
  return HostError(0, 0, "", "", false);
}

inline bool Logged(schemetest::SchemeDriver& drv, const std::string& line) {
  const auto& log = drv.host().EventLog();
  return std::find(log.begin(), log.end(), line) != log.end();
}

inline std::array<u32, 4> Translate(BadBlockMgr* m, u32 logical) {
  std::array<u32, 4> phys{};
  m->BlockNumTranslate(logical, phys.data());
  return phys;
}

}  // namespace montest
