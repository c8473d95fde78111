// Shared pieces of the Monahans relocation-table tests.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <initializer_list>
#include <map>
#include <utility>
#include <string>
#include <vector>

#include "ecc/Monahans_BCH.h"
#include "ecc/Monahans_ECC.h"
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

using schemetest::Translate;

// What the spare step of a table page writes.
enum class Spare {
  kImage,           // nothing: the image's spare bytes
  kEcc6,            // the 6-byte code of each sector at 40 + 6s, pair-swapped on x16
  kAtmel,           // the two 3-byte codes of each sector at 40 + 6s, pair-swapped on x16
  kAtmelInOrder,    // the same, in order on both buses
  kOnChipFree,      // 0xFF at 16c + 8 .. 16c + 15
  kBchOverSwapped,  // the BCH of bytes 0 .. 2079 (x16: of the pair-swapped bytes), reversed at 32
  kBchOverBuffer,   // the same over the bytes as they stand on both buses
};

// The 64 spare bytes a finished table page (main and spare bytes as programmed) should carry:
// the image's spare with the step's bytes computed from the page.
inline std::vector<u8> ExpectedSpare(Spare kind, const std::vector<u8>& page,
                                     const std::vector<u8>& image_spare, bool x16) {
  std::vector<u8> s = image_spare;
  u8 e[6];
  for (u32 sec = 0; sec < 4; ++sec) {
    const u8* data = page.data() + 512 * sec;
    bool swap = x16;
    if (kind == Spare::kEcc6) {
      ecc::ECC_Monahans_6BYTE(data, e, x16 ? 2 : 1);
    } else if (kind == Spare::kAtmel || kind == Spare::kAtmelInOrder) {
      ecc::ECC_Monahans_2_3BByte(data, e);
      swap = x16 && kind == Spare::kAtmel;
    } else {
      break;
    }
    for (u32 k = 0; k < 6; ++k) s[40 + 6 * sec + k] = swap ? e[k ^ 1] : e[k];
  }
  if (kind == Spare::kOnChipFree)
    for (u32 c = 0; c < 4; ++c) std::fill(s.begin() + 16 * c + 8, s.begin() + 16 * c + 16, 0xFF);
  if (kind == Spare::kBchOverSwapped || kind == Spare::kBchOverBuffer) {
    std::vector<u8> data(page.begin(), page.begin() + 2080);
    if (x16 && kind == Spare::kBchOverSwapped)
      for (size_t k = 0; k < data.size(); k += 2) std::swap(data[k], data[k + 1]);
    u8 c[30];
    ecc::CalBootRomEcc(data.data(), c);
    for (u32 m = 0; m < 30; ++m) s[32 + m] = c[29 - m];
    if (x16)
      for (u32 k = 32; k < 62; k += 2) std::swap(s[k], s[k + 1]);
  }
  return s;
}

// The table area (4R + 4 bytes) of an NR table page: 'N' 'R', the count, the (bad block,
// replacement) pairs, 0xFF; 16-bit fields high byte first on x16.
inline std::vector<u8> TableArea(const std::vector<std::pair<u32, u32>>& entries, u32 reserved,
                                 bool x16) {
  std::vector<u8> t;
  auto field = [&](u32 v) {
    const u8 lo = static_cast<u8>(v), hi = static_cast<u8>(v >> 8);
    t.push_back(x16 ? hi : lo);
    t.push_back(x16 ? lo : hi);
  };
  t.push_back(x16 ? 0x52 : 0x4E);
  t.push_back(x16 ? 0x4E : 0x52);
  field(static_cast<u32>(entries.size()));
  for (auto [bad, repl] : entries) {
    field(bad);
    field(repl);
  }
  t.resize(4 * reserved + 4, 0xFF);
  return t;
}

// A DUT's relocations walked over the blocks: the r-th unlisted block counting down from
// `end` - 1 (top-down) or up from `start`; 0xFFFF in the table for bad blocks at or above
// `pool_start`.
struct Relocation {
  std::vector<std::pair<u32, u32>> table;  // table entries
  std::map<u32, u32> moved;                // bad block -> replacement, below pool_start
};
inline Relocation Relocate(const std::vector<u32>& bad, bool top_down, u32 end, u32 start,
                           u32 pool_start, u32 dev_blocks) {
  Relocation r;
  auto listed = [&](u32 b) { return std::find(bad.begin(), bad.end(), b) != bad.end(); };
  for (size_t j = 0; j < bad.size(); ++j) {
    u32 seen = 0, at = 0xFFFFFFFFu;
    if (top_down) {
      for (u32 c = end; c-- > 0;)
        if (!listed(c) && ++seen == j + 1) {
          at = c;
          break;
        }
    } else {
      for (u32 c = start; c < dev_blocks; ++c)
        if (!listed(c) && ++seen == j + 1) {
          at = c;
          break;
        }
    }
    if (bad[j] >= pool_start) {
      r.table.push_back({bad[j], 0xFFFF});
    } else {
      r.table.push_back({bad[j], at});
      r.moved[bad[j]] = at;
    }
  }
  return r;
}

}  // namespace montest
