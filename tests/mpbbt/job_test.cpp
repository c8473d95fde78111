// "MP BBT with 12BitECC" in whole jobs on the simulated programmer: refused on this build's
// device (2048 + 64-byte pages); on four sockets of 2048 + 128-byte pages each socket's table
// page lists its own replacements and free pool blocks, the image follows the skip walk with its
// pairs and the replacements, and a later job reads the bad blocks back from the devices' marks.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <vector>

#include "MpBbtSupport.h"
#include "tests/ops/OpsJob.h"

namespace {

using mpbbttest::ImagePage;
using mpbbttest::Job;

TEST(MpBbtJob, ThisBuildsDeviceStopsAtSetUp) {
  opstest::JobConfig jc;
  jc.scheme = mpbbttest::kScheme;
  opstest::Job job(jc);
  const HostError e = mpbbttest::Raised([&] { job.Start(); });
  EXPECT_EQ(e.Code(), 553u);
  EXPECT_EQ(e.File(), "BBMgr_MP_BBT_with_12BitECC");
  EXPECT_EQ(e.Text(), "Current only support 2048+128 8bit.");
  EXPECT_TRUE(job.host().FlagSets().empty());
}

constexpr u32 kBlocks = 1024;
constexpr u32 kTop = 973;  // pool 973 .. 1023
// Logical blocks of the image: 0..32 (blocks 1 and 2 are the tables) and 40..49.
constexpr u32 kData = 50;

std::vector<u32> Programmed() {
  std::vector<u32> out;
  for (u32 l = 0; l < 33; ++l)
    if (l != 1 && l != 2) out.push_back(l);
  for (u32 l = 40; l < kData; ++l) out.push_back(l);
  return out;
}

TEST(MpBbtJob, FourSocketsOf2048Plus128BytePages) {
  const std::array<std::vector<u32>, 4> bad = {{{}, {8}, {500, 1020}, {20, 45, 48, 1000}}};
  std::array<std::map<u32, u32>, 4> moved;
  for (u32 l = 7; l < 33; ++l) moved[1][l] = l + 2;  // the pair 7-8 moves past block 8
  moved[2] = {};
  for (u32 l = 20; l < 33; ++l) moved[3][l] = l + 1;
  moved[3][45] = 1023;
  moved[3][48] = 1022;
  const std::array<std::vector<std::pair<u32, u32>>, 4> used = {{
      {}, {}, {{500, 1023}}, {{45, 1023}, {48, 1022}}}};

  std::array<std::vector<u8>, 4> tables;
  {
    Job job(kBlocks, bad);
    mpbbttest::SetLayout(job.host(), 5, mpbbttest::Layout(kTop));
    job.Start();
    EXPECT_TRUE(job.host().FailReports().empty());
    ASSERT_EQ(job.Run(0, kData, true), ALG_RESULT_OK);
    ASSERT_EQ(job.Run(0, kData, false), ALG_RESULT_OK);
    EXPECT_TRUE(job.host().FailReports().empty());

    for (int d = 0; d < 4; ++d) {
      SCOPED_TRACE("DUT " + std::to_string(d));
      std::vector<u32> pool = mpbbttest::Pool(kBlocks, bad[d]);
      const std::vector<u32> free(pool.begin() + static_cast<long>(used[d].size()), pool.end());
      tables[d] = mpbbttest::TablePage(used[d], free);
      for (u32 b : {1u, 2u}) {
        EXPECT_EQ(job.dev(d).Page(b, 0), tables[d]) << b;
        EXPECT_EQ(job.dev(d).ProgramCount(b, 1), 0u) << b;
      }
      for (u32 l : Programmed()) {
        const auto it = moved[d].find(l);
        const u32 at = it == moved[d].end() ? l : it->second;
        for (u32 p = 0; p < job.Pages(); p += 21)
          ASSERT_EQ(job.dev(d).Page(at, p), ImagePage(l, p)) << l << " on " << at;
      }
      // Nothing behind the data of each partition, nothing in the pool but replacements.
      for (u32 b : {36u, 39u, 60u, 500u, 972u, 1010u}) {
        if (std::count(bad[d].begin(), bad[d].end(), b) != 0) continue;
        EXPECT_EQ(job.dev(d).ProgramCount(b, 0), 0u) << b;
      }
    }
    // The first entries as bytes: DUT 2's replacement of block 500.
    EXPECT_EQ(std::vector<u8>(tables[2].begin(), tables[2].begin() + 8),
              (std::vector<u8>{0x00, 0x00, 0xF4, 0x01, 0x00, 0x00, 0xFF, 0x03}));
  }

  // A later job on these devices with page-check detection: the table marks are there, and
  // the bad blocks come from byte 512 of each block's first two pages (a block the target marked
  // bad holds 0x00 there; the factory marks in the spare area are not read).
  std::array<std::vector<sim::NandConfig::Page>, 4> contents;
  for (int d = 0; d < 4; ++d) {
    contents[d].push_back({1, 0, tables[d]});
    contents[d].push_back({2, 0, tables[d]});
  }
  std::vector<u8> marked(mpbbttest::kPageBytes, 0xFF);
  marked[512] = 0x00;
  contents[0].push_back({77, 1, marked});
  contents[3].push_back({300, 0, marked});
  Job again(kBlocks, {{{}, {}, {}, {}}}, contents);
  mpbbttest::SetLayout(again.host(), 5, mpbbttest::Layout(kTop));
  again.host().SetValue("bad block detection", 1);
  again.Start();
  EXPECT_TRUE(again.host().FailReports().empty());
  const std::array<std::vector<u32>, 4> listed = {{{77}, {}, {}, {300}}};
  for (u32 d = 0; d < 4; ++d) {
    std::vector<u32> got;
    for (u32 i = 0; i < again.mgr()->m_bad_blk_cnt[d]; ++i)
      got.push_back(again.mgr()->m_bad_blk_table[d][i].dwBadBlk);
    EXPECT_EQ(got, listed[d]) << d;
  }
}

TEST(MpBbtJob, DevicesWithoutTheTableMarkFallBackToTheFactoryMarks) {
  Job job(kBlocks, {{{5}, {}, {}, {9}}});
  mpbbttest::SetLayout(job.host(), 5, mpbbttest::Layout(kTop));
  job.host().SetValue("bad block detection", 2);
  job.Start();
  EXPECT_TRUE(job.LogHas("Use BBMARK_DEFAULT BB mark style As error met"));
  EXPECT_EQ(job.mgr()->m_bad_blk_cnt[0], 1u);
  EXPECT_EQ(job.mgr()->m_bad_blk_table[3][0].dwBadBlk, 9u);
}

}  // namespace
