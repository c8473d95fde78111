// "Samsung PocketMory Filesystem" in a whole job on the simulated programmer: this build's device
// in four sockets with their own bad blocks in partitions 2 to 7. Each context page lists its
// socket's bad reserve blocks, numbered bad blocks and candidate flags; the table of contents,
// the pairs and the replaced blocks' data sit where that socket's bad blocks put them; erased
// image pages stay unprogrammed.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "PocketmorySupport.h"
#include "support/HostChecks.h"
#include "table/TableJob.h"

namespace {

using tabletest::kPages;
using tabletest::TableJob;

constexpr u32 kErasedPage = 5;

std::vector<u8> Page(u32 b, u32 p) {
  if (p == kErasedPage) return std::vector<u8>(tabletest::kPageBytes, 0xFF);
  return tabletest::ImagePage(b, p);
}

TEST(PocketmoryJob, EverySocketCarriesItsOwnContextAndReplacements) {
  // DUT 0: TOC block 2, a partition-4 block, candidate 0, a reserve block and a partition-7
  // block; DUT 1: a pair and two partition-4 blocks; DUT 2: a pad block of partition 4 only;
  // DUT 3: two reserve blocks, candidate 2 and a partition-7 block.
  const std::array<std::vector<u32>, 4> bad = {
      {{2, 15, 26, 35, 47}, {7, 20, 21, 50}, {24}, {28, 40, 41, 55}}};
  const std::array<pmtest::Expect, 4> cxt = {{
      {{35}, {{15, 0}, {47, 2}}, {1, 0, 0, 0}, 4, 0},
      {{}, {{20, 0}, {21, 1}, {50, 2}}, {0, 0, 0, 0}, 3, 3},
      {{}, {{24, 0}}, {0, 0, 0, 0}, 1, 3},
      {{40, 41}, {{55, 0}}, {0, 0, 1, 0}, 4, 3},
  }};
  // Where programmed logical blocks went, where they did not stay in place.
  const std::array<std::map<u32, u32>, 4> moved = {{
      {{2, 3}, {15, 34}, {26, 27}, {47, 36}},
      {{6, 8}, {7, 9}, {8, 10}, {9, 11}, {20, 34}, {21, 35}, {50, 36}},
      {},
      {{55, 34}},
  }};
  std::vector<u32> programmed = {0, 1, 2, 6, 7, 8, 9, 26};
  for (u32 b = 14; b < 24; ++b) programmed.push_back(b);
  for (u32 b = 44; b < 56; ++b) programmed.push_back(b);

  TableJob job(bad);
  pmtest::SetLayout(job.host(), pmtest::JobLayout());
  job.host().SetValue("Bad block handling type", pmtest::kScheme);
  job.SetImage(Page);
  job.Start();
  ASSERT_EQ(job.Run(0, 60, true), ALG_RESULT_OK);
  ASSERT_EQ(job.Run(0, 60, false), ALG_RESULT_OK);
  EXPECT_TRUE(job.host().FailReports().empty());

  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    for (u32 l : programmed) {
      const auto it = moved[d].find(l);
      const u32 at = it == moved[d].end() ? l : it->second;
      for (u32 p = 0; p < kPages; ++p) {
        if (l == 26 && p == 0) continue;
        if (p == kErasedPage) {
          EXPECT_EQ(job.dev(d).ProgramCount(at, p), 0u) << l;
          continue;
        }
        ASSERT_EQ(job.dev(d).Page(at, p), Page(l, p)) << l << " page " << p;
      }
    }
    // Page 0 of the chosen candidate: the context in an otherwise zero main area.
    std::vector<u8> main(2048, 0x00);
    const std::vector<u8> c = pmtest::ContextBytes(cxt[d], 34, 44);
    std::copy(c.begin(), c.end(), main.begin());
    std::vector<u8> want = main;
    const std::vector<u8> spare = pmtest::SpareOf(main, true);
    want.insert(want.end(), spare.begin(), spare.end());
    EXPECT_EQ(job.dev(d).Page(moved[d].count(26) ? moved[d].at(26) : 26, 0), want);
    // Pads, the unused pair blocks and the reserve blocks in no use stay erased.
    for (u32 b : {4u, 12u, 13u, 25u, 30u, 39u, 42u, 57u})
      EXPECT_EQ(job.dev(d).ProgramCount(b, 0), 0u) << b;
  }
}

// A TOC and a partition 5 of two data blocks each. DUT 1's first TOC block is bad, so the TOC
// takes block 3; DUT 2's candidate 0 is bad, so the context takes block 27. On each, the data
// block that stood there has no block left and the socket fails; nothing is programmed twice,
// and DUTs 0 and 3 keep everything in place.
TEST(PocketmoryJob, TocOrContextOnAnotherDataBlockFailsTheSocket) {
  const std::array<std::vector<u32>, 4> bad = {{{}, {2}, {26}, {40}}};
  pmtest::Layout layout = pmtest::JobLayout();
  layout[1].length = 2;
  layout[4].length = 2;
  TableJob job(bad);
  pmtest::SetLayout(job.host(), layout);
  job.host().SetValue("Bad block handling type", pmtest::kScheme);
  job.SetImage(Page);
  job.Start();
  ASSERT_EQ(job.Run(0, 60, true), ALG_RESULT_OK);
  ASSERT_EQ(job.Run(0, 60, false), ALG_RESULT_OK);

  const auto& fails = job.host().FailReports();
  ASSERT_EQ(fails.size(), 2u);
  EXPECT_EQ(fails[0].dut_mask, 0x2);
  EXPECT_EQ(fails[1].dut_mask, 0x4);
  EXPECT_TRUE(hostcheck::Logged(job.host(), "Not enough blocks in TOC on DUT3 \n"));
  EXPECT_TRUE(hostcheck::Logged(job.host(), "Not enough blocks for the VFL context on DUT2 \n"));

  BadBlockMgr* mgr = job.nand().m_bb_mgr_p;
  auto phys = [&](u32 l, int d) {
    std::array<u32, 4> p{};
    mgr->BlockNumTranslate(l, p.data());
    return p[static_cast<size_t>(d)];
  };
  EXPECT_EQ(phys(2, 1), 3u);
  EXPECT_EQ(phys(3, 1), 0xFFFFFFFFu);
  EXPECT_EQ(phys(26, 2), 27u);
  EXPECT_EQ(phys(27, 2), 0xFFFFFFFFu);
  // Where each socket holds logical 2, 3, 26 and 27 (page 0 of the context block excepted).
  const std::array<std::map<u32, u32>, 4> at = {{
      {{2, 2}, {3, 3}, {26, 26}, {27, 27}},
      {{2, 3}, {26, 26}, {27, 27}},
      {{2, 2}, {3, 3}, {26, 27}},
      {{2, 2}, {3, 3}, {26, 26}, {27, 27}},
  }};
  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    for (auto [l, b] : at[d])
      for (u32 p = 0; p < kPages; ++p) {
        if (l == 26 && p == 0) continue;
        if (p == kErasedPage) continue;
        ASSERT_EQ(job.dev(d).Page(b, p), Page(l, p)) << l << " page " << p;
        ASSERT_EQ(job.dev(d).ProgramCount(b, p), 1u) << l << " page " << p;
      }
    const u32 cxt = d == 2 ? 27 : 26;
    EXPECT_EQ(job.dev(d).ProgramCount(cxt, 0), 1u);
    EXPECT_EQ(job.dev(d).Page(cxt, 0)[0], 0x00);  // bank 0 of the context
  }
}

}  // namespace
