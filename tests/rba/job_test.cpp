// "RBALGE25" in whole jobs on the simulated programmer: refused on this build's device (1024
// blocks), and program and verify on four sockets whose devices have 2048 blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "alg/devdef.h"
#include "alg/stdnand.h"
#include "ecc/RBA_SpareECC.h"
#include "host/LM_Phapi.h"
#include "platform/debug.h"
#include "schemes/reserve_fs/BBMgr_RBA_LGE25.h"
#include "sim/Programmer.h"
#include "tests/ops/OpsJob.h"
#include "tests/rba/RbaSupport.h"
#include "tests/support/StdNandJob.h"

namespace {

TEST(RbaJob, ThisBuildsDeviceIsRefusedAtSetUp) {
  opstest::JobConfig jc;
  jc.scheme = rbatest::kLGE25;
  jc.range_blocks = 12;
  opstest::Job job(jc);
  const HostError e = rbatest::Raised([&] { job.Start(); });
  EXPECT_EQ(e.Code(), 553u);
  EXPECT_EQ(e.File(), "BBMgr_RBA_LGE25");
  EXPECT_EQ(e.Text(), "RBA area exceeds device size.");
  EXPECT_TRUE(job.LogHas("Bad blocking scheme = RBALGE25"));
  EXPECT_TRUE(job.LogHas("Device Total Blocks=1024, Reserved Area Blocks = 0"));
  EXPECT_TRUE(job.host().FlagSets().empty());
}

// The algorithm on devices of 2048 blocks of 32 pages of 2048 + 64 bytes.
constexpr u32 kBlocks = 2048;
constexpr u32 kPages = 32;

std::vector<u8> Page(u32 block, u32 page) { return opstest::ImagePage(block, page); }

class BigJob : public stdnandtest::BigJob {
 public:
  explicit BigJob(const std::array<std::vector<u32>, 4>& bad)
      : stdnandtest::BigJob({rbatest::kLGE25, kBlocks, kPages}, bad) {}
};

TEST(RbaJob, ProgramAndVerifyOnFourSocketsOf2048Blocks) {
  const std::array<std::vector<u32>, 4> bad = {{{5, 2047}, {1976, 3}, {}, {6, 1983, 2040}}};
  BigJob job(bad);
  job.Start();
  EXPECT_TRUE(job.host().FailReports().empty());
  // The first blocks of the image and the two table blocks.
  ASSERT_EQ(job.Run(0, 8, true), ALG_RESULT_OK);
  ASSERT_EQ(job.Run(1976, 2, true), ALG_RESULT_OK);
  ASSERT_EQ(job.Run(0, 8, false), ALG_RESULT_OK);
  ASSERT_EQ(job.Run(1976, 2, false), ALG_RESULT_OK);
  EXPECT_TRUE(job.host().FailReports().empty());

  // Where each logical block went on each socket.
  const std::array<std::vector<std::pair<u32, u32>>, 4> moved = {{
      {{5, 2046}, {1976, 1976}, {1977, 1983}},
      {{3, 2047}, {1976, 1977}, {1977, 1983}},
      {{1976, 1976}, {1977, 1983}},
      {{6, 2047}, {1976, 1976}, {1977, 1982}},
  }};
  const std::array<std::vector<u32>, 4> tables = {{
      {0x8192A5A7, 2, 2045, 5, 2046, 0, 0},
      {0x8192A5A7, 1, 2045, 3, 2047, 1976, 2046},
      {0x8192A5A7, 0, 2047},
      {0x8192A5A7, 1, 2045, 6, 2047, 1983, 2046, 0, 0},
  }};
  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    for (u32 l = 0; l < 8; ++l) {
      u32 at = l;
      for (const auto& [from, to] : moved[d])
        if (from == l) at = to;
      for (u32 p = 0; p < kPages; p += 7) ASSERT_EQ(job.dev(d).Page(at, p), Page(l, p)) << l;
    }
    for (size_t i = 0; i < bad[d].size(); ++i)
      EXPECT_EQ(job.dev(d).ProgramCount(bad[d][i], 0), job.Marked(d, i)) << bad[d][i];
    u32 copies[2] = {1976, 1983};
    for (const auto& [from, to] : moved[d])
      if (from >= 1976) copies[from - 1976] = to;
    std::vector<u8> want = rbatest::BE32(tables[d]);
    want.resize(2048, 0x00);
    for (u32 c : copies) {
      const std::vector<u8> table = job.dev(d).Page(c, 0);
      EXPECT_EQ(rbatest::Slice(table, 0, 2048), want) << c;
      // Pages 1 .. 31: the fill page.
      const std::vector<u8> fill = job.dev(d).Page(c, 17);
      EXPECT_EQ(rbatest::Slice(fill, 0, 2048), std::vector<u8>(2048, 0x00));
      for (u32 s = 0; s < 4; ++s)
        EXPECT_EQ(rbatest::Slice(fill, 2048 + 16 * s + 9, 7), rbatest::kZeroSectorParity);
    }
    // The reserve holds only replacements; nothing behind the table copies in the table area.
    for (u32 b = 1976; b < kBlocks; ++b) {
      if (b == copies[0] || b == copies[1]) continue;
      if (std::find(bad[d].begin(), bad[d].end(), b) != bad[d].end()) continue;
      bool replacement = false;
      for (const auto& [from, to] : moved[d])
        if (to == b && from < 1976) replacement = true;
      if (!replacement) {
        EXPECT_EQ(job.dev(d).ProgramCount(b, 0), 0u) << b;
      }
    }
  }
}

}  // namespace
