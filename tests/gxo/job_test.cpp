// "BBM GXO" in a whole job on the simulated programmer: this build's device in four sockets with
// their own bad blocks (one with a bad loader block), the example layout and a plain partition
// behind it. Each socket's "MB" blocks carry its BBM page, each replaced block's data sits on
// its spare block, and only the loader socket fails.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "GxoSupport.h"
#include "table/TableJob.h"

namespace {

using tabletest::ImagePage;
using tabletest::kPages;
using tabletest::TableJob;

TEST(GxoJob, EverySocketCarriesItsOwnTablesAndReplacements) {
  const std::array<std::vector<u32>, 4> bad = {{{8, 31}, {5}, {}, {1, 12, 13, 22, 42, 400}}};
  TableJob job(bad);
  std::vector<gxotest::Part> parts = gxotest::ExampleLayout();
  parts.push_back({40, 1023, 8, 3});
  gxotest::SetLayout(job.host(), parts);
  job.host().SetValue("Bad block handling type", gxotest::kScheme);
  std::array<std::vector<u32>, 4> marked;
  for (int d = 0; d < 4; ++d)
    for (u32 b : bad[d]) marked[d].push_back(job.dev(d).ProgramCount(b, 0));

  job.Start();
  EXPECT_TRUE(job.LogHas("3 socket at least one of blk 27 or 28 is bad!!!\n"));
  ASSERT_FALSE(job.host().FailReports().empty());
  ASSERT_EQ(job.Run(0, 48, true), ALG_RESULT_OK);
  ASSERT_EQ(job.Run(0, 48, false), ALG_RESULT_OK);
  // The loader socket is the only one that fails.
  for (const sim::FailReport& r : job.host().FailReports()) EXPECT_EQ(r.dut_mask, 0x2);

  const std::array<gxotest::Tables, 4> tables = {{
      {{8, 31}, {{8, 30}}, {31}},
      {{5}, {}, {}},
      {},
      {{1, 12, 13, 22, 42}, {{12, 30}, {13, 31}, {22, 32}}, {}},
  }};
  // Where the programmed logical blocks went: the "MB" data, the kept range and the plain
  // partition's eight blocks.
  const std::array<std::map<u32, u32>, 4> moved = {{
      {{8, 30}},
      {},
      {},
      {{1, 2}, {12, 30}, {13, 31}, {22, 32}, {42, 43}, {43, 44}, {44, 45}, {45, 46}, {46, 47},
       {47, 48}},
  }};
  std::vector<u32> programmed = {0, 1, 4, 5};
  for (u32 b = 6; b < 16; ++b) programmed.push_back(b);
  for (u32 b = 20; b < 28; ++b) programmed.push_back(b);
  for (u32 b = 40; b < 48; ++b) programmed.push_back(b);

  for (int d : {0, 2, 3}) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    const std::vector<u8> bbm = gxotest::BbmPage(tables[d]);
    for (u32 l : programmed) {
      const auto it = moved[d].find(l);
      const u32 at = it == moved[d].end() ? l : it->second;
      if (l < 2) {
        EXPECT_EQ(job.dev(d).Page(at, 0), bbm) << l;
        for (u32 p = 1; p < kPages; p += 9) EXPECT_EQ(job.dev(d).ProgramCount(at, p), 0u) << l;
        continue;
      }
      for (u32 p = 0; p < kPages; p += 9) ASSERT_EQ(job.dev(d).Page(at, p), ImagePage(l, p)) << l;
    }
    // Blocks without data stay erased: "MB" 2..3 and the spare blocks in no use.
    for (u32 b : {2u, 3u, 33u, 39u}) {
      if (b == 2 && d == 3) continue;
      EXPECT_EQ(job.dev(d).ProgramCount(b, 0), 0u) << b;
    }
    for (size_t i = 0; i < bad[d].size(); ++i)
      EXPECT_EQ(job.dev(d).ProgramCount(bad[d][i], 0), marked[d][i]) << bad[d][i];
  }
}

}  // namespace
