// The HiFFS schemes in whole jobs on the simulated programmer: four sockets of this build's device
// (1024 blocks, at most 20 bad) with their own bad blocks in the user area, the boot area and the
// reserve. Each socket's map sectors list exactly its replacements, bad reserve blocks and map
// blocks, with their sums (and for "ADI With HiFFS System" the page codes), each bad block's data
// sits on its replacement, and no other reserve block is programmed.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "HiffsSupport.h"
#include "table/TableJob.h"

namespace {

using hiffstest::Bytes;
using hiffstest::Entries;
using tabletest::ImagePage;
using tabletest::kPages;
using tabletest::TableJob;

using Bad = std::array<std::vector<u32>, 4>;
using Moves = std::array<std::map<u32, u32>, 4>;
using Sets = std::array<std::map<u32, u32>, 4>;

constexpr u32 kMap = 0x00FFFFFC, kBad = 0x00FFFFF9;
constexpr u32 kRBAStart = 1002;

// Bad blocks keep their marks; reserve blocks that are neither map blocks nor replacements stay
// erased.
void ExpectUntouched(TableJob& job, const Bad& bad, const std::array<std::set<u32>, 4>& used) {
  for (int d = 0; d < 4; ++d) {
    job.ExpectBadBlocksUntouched(d);
    for (u32 b = kRBAStart; b < 1024; ++b) {
      if (used[d].count(b) != 0 ||
          std::find(bad[d].begin(), bad[d].end(), b) != bad[d].end())
        continue;
      for (u32 p : {0u, kPages - 1}) EXPECT_EQ(job.dev(d).ProgramCount(b, p), 0u) << d << " " << b;
    }
  }
}

// Logical blocks `blocks` of each socket at their place: `moved` or their own number.
void ExpectData(TableJob& job, const std::vector<u32>& blocks, const Moves& moved) {
  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    for (u32 l : blocks) {
      const auto it = moved[d].find(l);
      const u32 at = it == moved[d].end() ? l : it->second;
      for (u32 p = 0; p < kPages; p += 7) ASSERT_EQ(job.dev(d).Page(at, p), ImagePage(l, p)) << l;
    }
  }
}

// ---------------------------------------------------------------- "MTK_MTD_MP"

TEST(HiffsJob, TdMapSectorsAndReplacementsOnFourSockets) {
  const Bad bad = {{{7, 300}, {5, 1023}, {12, 1002}, {2, 3, 9, 1010, 1022}}};
  const Moves moved = {{{{7, 1023}, {300, 1022}}, {{5, 1022}}, {{12, 1023}}, {{2, 1023}, {3, 1021}, {9, 1020}}}};
  // Map block 1 (sequence 0) and 2 (sequence 1).
  const std::array<std::array<u32, 2>, 4> maps = {{{1003, 1002}, {1003, 1002}, {1004, 1003}, {1003, 1002}}};
  const Sets sets = {{{{0, kMap}, {1, kMap}, {21, 7}, {20, 300}},
                      {{0, kMap}, {1, kMap}, {20, 5}, {21, kBad}},
                      {{0, kBad}, {1, kMap}, {2, kMap}, {21, 12}},
                      {{0, kMap}, {1, kMap}, {21, 2}, {19, 3}, {18, 9}, {8, kBad}, {20, kBad}}}};
  TableJob job(bad);
  job.host().SetValue("Bad block handling type", hiffstest::kTD);
  // The map blocks are empty in the data file.
  job.SetPages([](u32 b, u32 p) { return b == 1002 || b == 1003 ? Bytes(2112, 0xFF) : ImagePage(b, p); });
  job.Start();
  for (bool program : {true, false}) {
    SCOPED_TRACE(program ? "program" : "verify");
    ASSERT_EQ(job.Run(0, 16, program), ALG_RESULT_OK);
    ASSERT_EQ(job.Run(296, 8, program), ALG_RESULT_OK);
    // Logical blocks 1004 .. 1023 lie in the reserve and are not programmed.
    ASSERT_EQ(job.Run(1000, 24, program), ALG_RESULT_OK);
  }
  EXPECT_TRUE(job.host().FailReports().empty());
  EXPECT_TRUE(job.LogHas("Bad blocking scheme = MTK_MTD_MP"));

  std::vector<u32> data;
  for (u32 l = 0; l < 16; ++l) data.push_back(l);
  for (u32 l = 296; l < 304; ++l) data.push_back(l);
  data.push_back(1000);
  data.push_back(1001);
  ExpectData(job, data, moved);
  std::array<std::set<u32>, 4> used;
  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    const std::vector<u32> entries = Entries(22, sets[d]);
    for (u32 k = 0; k < 2; ++k) {
      EXPECT_EQ(job.dev(d).Page(maps[d][k], 0), hiffstest::TdMapPage(k, entries)) << k;
      EXPECT_EQ(job.dev(d).Page(maps[d][k], 1), Bytes(2112, 0xFF));
      used[d].insert(maps[d][k]);
    }
    for (const auto& [from, to] : moved[d]) used[d].insert(to);
  }
  ExpectUntouched(job, bad, used);
}

// ---------------------------------------------------------------- "ADI With HiFFS System"

TEST(HiffsJob, AdiBootAreaMapPagesAndReplacementsOnFourSockets) {
  const Bad bad = {{{2, 9}, {9, 10, 1023}, {40, 1002}, {3, 5, 1003, 1004}}};
  // Boot blocks 0 .. 5 skip-mapped inside blocks 0 .. 7; user blocks replaced from the top.
  const std::array<std::array<u32, 6>, 4> boot = {{{0, 1, 3, 4, 5, 6}, {0, 1, 2, 3, 4, 5},
                                                   {0, 1, 2, 3, 4, 5}, {0, 1, 2, 4, 6, 7}}};
  const Moves replaced = {{{{9, 1023}}, {{9, 1022}, {10, 1021}}, {{40, 1023}}, {}}};
  const std::array<std::array<u32, 2>, 4> maps = {{{1002, 1003}, {1002, 1003}, {1003, 1004}, {1002, 1005}}};
  const Sets sets = {{{{0, kMap}, {1, kMap}, {21, 9}},
                      {{0, kMap}, {1, kMap}, {20, 9}, {19, 10}, {21, kBad}},
                      {{0, kBad}, {1, kMap}, {2, kMap}, {21, 40}, {20, 1002}},
                      {{0, kMap}, {1, kBad}, {2, kBad}, {3, kMap}, {21, 1003}}}};
  for (u32 width : {8u, 16u}) {
    SCOPED_TRACE("x" + std::to_string(width));
    TableJob job(bad, width);
    job.host().SetValue("Bad block handling type", hiffstest::kADI);
    job.host().SetValue("HiFFS Version", 2);
    job.host().SetValue("BootCode SizeBlock", 6);
    job.Start();
    for (bool program : {true, false}) {
      SCOPED_TRACE(program ? "program" : "verify");
      ASSERT_EQ(job.Run(0, 16, program), ALG_RESULT_OK);
      ASSERT_EQ(job.Run(40, 1, program), ALG_RESULT_OK);
      ASSERT_EQ(job.Run(1002, 2, program), ALG_RESULT_OK);
    }
    EXPECT_TRUE(job.host().FailReports().empty());
    EXPECT_TRUE(job.LogHas("Bad blocking scheme = ADI With HiFFS System"));

    Moves moved = replaced;
    for (int d = 0; d < 4; ++d)
      for (u32 l = 0; l < 6; ++l) moved[d][l] = boot[d][l];
    std::vector<u32> data = {0, 1, 2, 3, 4, 5, 40};
    for (u32 l = 8; l < 16; ++l) data.push_back(l);
    ExpectData(job, data, moved);
    std::array<std::set<u32>, 4> used;
    for (int d = 0; d < 4; ++d) {
      SCOPED_TRACE("DUT " + std::to_string(d));
      // Boot blocks 6 and 7 are not programmed: the boot area's other blocks stay erased.
      for (u32 b = 0; b < 8; ++b) {
        if (std::find(boot[d].begin(), boot[d].end(), b) == boot[d].end() &&
            std::find(bad[d].begin(), bad[d].end(), b) == bad[d].end()) {
          EXPECT_EQ(job.dev(d).ProgramCount(b, 0), 0u) << b;
        }
      }
      const std::vector<u32> entries = Entries(22, sets[d]);
      for (u32 k = 0; k < 2; ++k) {
        EXPECT_EQ(job.dev(d).Page(maps[d][k], 0), hiffstest::AdiMapPage(k, 0, entries, width, width == 16))
            << k;
        EXPECT_EQ(job.dev(d).Page(maps[d][k], 1), Bytes(2112, 0xFF));
        used[d].insert(maps[d][k]);
      }
      for (const auto& [from, to] : replaced[d]) used[d].insert(to);
    }
    ExpectUntouched(job, bad, used);
  }
}

}  // namespace
