// Whole GBBM jobs on the simulated programmer with this build's device: a 1024-block image, RBA
// 1000 .. 1023, UBA from block 0, unlocked area from block 100, four sockets with bad blocks in
// the locked area, the unlocked area and the RBA, different per socket. Only the windows that
// hold a bad block somewhere and the special blocks are programmed and verified.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/gbbm/GbbmSupport.h"
#include "tests/ops/OpsJob.h"

namespace gbbmjob {

constexpr u32 kRBAStart = 1000;
constexpr u32 kRBABlocks = 24;
constexpr u32 kUnlocked = 100;
constexpr u32 kImageBlocks = 1024;
constexpr u32 kLogical = kImageBlocks - kRBABlocks;  // L

inline const std::array<std::vector<u32>, 4> kBad = {{
    {5, 150, 1001},
    {7, 60, 500, 1023},
    {99, 100, 1010},
    {3, 998, 1000, 1022},
}};

// Windows of data blocks that hold every socket's bad UBA blocks.
inline const std::vector<std::pair<u32, u32>> kDataWindows = {{0, 8},   {60, 1},  {98, 4},
                                                              {150, 1}, {500, 1}, {998, 2}};

inline opstest::JobConfig Config(u32 scheme) {
  opstest::JobConfig jc;
  jc.range_blocks = kImageBlocks;
  jc.shared_image = true;
  jc.scheme = scheme;
  jc.bad_blocks = kBad;
  return jc;
}

inline void SetAreas(sim::Host& host) {
  gbbmtest::SetAreas(host, {kRBAStart, kRBABlocks, 0, kUnlocked});
}

using Windows = std::vector<std::pair<u32, u32>>;

// Program, then verify, the data windows and the special blocks' window.
inline void ProgramAndVerify(opstest::Job& job, u32 specials, Windows windows = kDataWindows,
                             u32 special_at = kLogical) {
  windows.emplace_back(special_at, specials);
  for (bool program : {true, false})
    for (auto [beg, num] : windows) {
      ImagePageInfo w = job.Window(beg, num);
      ASSERT_EQ(program ? job.nand().Program(w) : job.nand().Verify(w), ALG_RESULT_OK)
          << (program ? "program " : "verify ") << beg;
    }
}

// What one socket holds: its special blocks (in logical order) and its replacements.
struct Socket {
  std::vector<u32> special;
  std::map<u32, u32> replaced;  // bad UBA block -> replacement
};

// Each replaced block's image data on its replacement, the others' on their own blocks.
inline void ExpectData(opstest::Job& job, int d, const Socket& s,
                       const Windows& windows = kDataWindows) {
  for (auto [beg, num] : windows)
    for (u32 l = beg; l < beg + num; ++l) {
      auto it = s.replaced.find(l);
      const u32 at = it == s.replaced.end() ? l : it->second;
      for (u32 p : {0u, 1u, opstest::kPages - 1})
        ASSERT_EQ(job.dev(d).Page(at, p), opstest::ImagePage(l, p))
            << "logical " << l << " page " << p;
    }
}

// No special block or replacement on a bad block, an image block or another such block.
inline void ExpectPlacement(opstest::Job& job, int d, const Socket& s) {
  std::vector<u32> taken = s.special;
  for (auto [bad, rep] : s.replaced) taken.push_back(rep);
  std::set<u32> distinct;
  for (u32 b : taken) {
    EXPECT_FALSE(job.IsBad(d, b)) << b;
    EXPECT_GE(b, kRBAStart) << b;
    EXPECT_LT(b, kImageBlocks) << b;
    EXPECT_TRUE(distinct.insert(b).second) << b;
  }
}

// A map section's entries (bad block, replacement - RBA start) up to the first 0xFFFF.
inline std::vector<std::pair<u32, u32>> MapEntries(const std::vector<u8>& page, size_t at = 0) {
  std::vector<std::pair<u32, u32>> out;
  for (size_t e = at + 4; e + 4 <= at + 512; e += 4) {
    const u32 bad = page[e] | page[e + 1] << 8;
    if (bad == 0xFFFF) break;
    out.emplace_back(bad, page[e + 2] | page[e + 3] << 8);
  }
  return out;
}

// The map the socket's list gives for bad blocks in [lo, hi).
inline std::vector<std::pair<u32, u32>> WantMap(const Socket& s, u32 lo, u32 hi) {
  std::vector<std::pair<u32, u32>> out;
  for (auto [bad, rep] : s.replaced)
    if (bad >= lo && bad < hi) out.emplace_back(bad, rep - kRBAStart);
  return out;
}

}  // namespace gbbmjob
