// 0x76 and 0xA6 in whole jobs on the simulated programmer, four sockets with their own bad
// blocks: each socket's system pages or EFFS page list exactly the bad blocks its mapping skipped,
// and the image follows its good blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "Block0Support.h"
#include "PantechPages.h"
#include "ecc/crc.h"
#include "table/TableJob.h"

namespace {

using block0test::Bytes;
using tabletest::TableJob;

bool Listed(const std::vector<u32>& bad, u32 b) {
  return std::find(bad.begin(), bad.end(), b) != bad.end();
}

// Logical blocks first .. first + count - 1 on the good blocks from first on; the skipped bad
// blocks are appended to skipped.
std::vector<std::pair<u32, u32>> Walk(const std::vector<u32>& bad, u32 first, u32 count,
                                      std::vector<u32>& skipped) {
  std::vector<std::pair<u32, u32>> out;
  u32 p = first;
  for (u32 l = first; l < first + count; ++l, ++p) {
    while (Listed(bad, p)) skipped.push_back(p++);
    out.push_back({l, p});
  }
  return out;
}

TEST(PantechJob, SystemPagesListTheSkippedBadBlocksAndTheImageFollowsTheGoodBlocks) {
  const std::array<std::vector<u32>, 4> bad = {{{3, 200, 386}, {384}, {}, {1, 2, 9, 387, 388, 1000}}};
  TableJob job(bad);
  job.host().SetValue("Bad block handling type", block0test::kPantech);
  job.host().SetValue("Pantech_Skip: Boot and DMSS Size (in blocks)", 10);
  job.host().SetValue("Pantech_Skip: Data 1 Size (in blocks)", 5);
  job.host().SetValue("Pantech_Skip: Data 2 Size (in blocks)", 0);
  job.Start();
  EXPECT_TRUE(job.LogHas("Bad blocking scheme = Pantech Bad Block Management"));
  ASSERT_EQ(job.Run(0, 12, true), ALG_RESULT_OK);
  ASSERT_EQ(job.Run(384, 6, true), ALG_RESULT_OK);
  ASSERT_EQ(job.Run(0, 12, false), ALG_RESULT_OK);
  ASSERT_EQ(job.Run(384, 6, false), ALG_RESULT_OK);
  EXPECT_TRUE(job.host().FailReports().empty());

  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    std::array<std::vector<u32>, 3> lists;
    const auto region0 = Walk(bad[d], 0, 10, lists[0]);
    const auto region1 = Walk(bad[d], 384, 5, lists[1]);
    const Bytes sys = block0test::SystemBlock(lists);
    for (u32 q = 0; q < 8; ++q) EXPECT_EQ(job.dev(d).Page(0, q), block0test::SystemPage(sys, q)) << q;
    for (u32 p = 8; p < 64; p += 11) EXPECT_EQ(job.dev(d).Page(0, p), tabletest::ImagePage(0, p)) << p;
    for (const auto& region : {region0, region1})
      for (auto [l, at] : region) {
        if (l == 0) continue;
        for (u32 p = 0; p < 64; p += 7)
          ASSERT_EQ(job.dev(d).Page(at, p), tabletest::ImagePage(l, p)) << l << " on " << at;
      }
    // The padding blocks behind each region's last mapped block receive nothing.
    for (u32 b : {region0.back().second + 1, 383u, region1.back().second + 1, 1023u})
      if (!Listed(bad[d], b)) {
        EXPECT_EQ(job.dev(d).ProgramCount(b, 2), 0u) << b;
      }
  }
}

// The EFFS page of a socket's listed bad blocks.
Bytes EffsPage(const std::vector<u32>& bad) {
  Bytes page(2112, 0xFF);
  const Bytes magic = {0x42, 0x23, 0x1A, 0xBB}, spare = {0x53, 0x74, 0x98, 0x78};
  std::copy(magic.begin(), magic.end(), page.begin());
  std::copy(spare.begin(), spare.end(), page.begin() + 2056);
  page[8] = static_cast<u8>(bad.size());
  page[9] = static_cast<u8>(bad.size() >> 8);
  for (size_t j = 0; j < bad.size(); ++j) {
    page[10 + 2 * j] = static_cast<u8>(bad[j]);
    page[11 + 2 * j] = static_cast<u8>(bad[j] >> 8);
  }
  const Bytes crc = block0test::Le32(ecc::crc32_effs(page.data() + 8, 2040));
  std::copy(crc.begin(), crc.end(), page.begin() + 4);
  u32 code = 0;
  for (u32 k = 0; k < 2048 * 8; ++k)
    if (page[k / 8] >> (k % 8) & 1) code ^= 0xFFFFu * (k + 1);
  const Bytes c = block0test::Le32(code);
  std::copy(c.begin(), c.end(), page.begin() + 2052);
  return page;
}

TEST(EffsJob, EachSocketsEffsPageListsItsBadBlocksAndTheImageIsSkipMapped) {
  const std::array<std::vector<u32>, 4> bad = {{{3, 5}, {1}, {}, {2, 4, 6, 700}}};
  TableJob job(bad);
  job.host().SetValue("Bad block handling type", block0test::kEffs);
  job.Start();
  EXPECT_TRUE(job.LogHas("Bad blocking scheme = Skip HCC EFFS"));
  ASSERT_EQ(job.Run(0, 8, true), ALG_RESULT_OK);
  ASSERT_EQ(job.Run(0, 8, false), ALG_RESULT_OK);
  EXPECT_TRUE(job.host().FailReports().empty());
  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    EXPECT_EQ(job.dev(d).Page(0, 63), EffsPage(bad[d]));
    std::vector<u32> skipped;
    for (auto [l, at] : Walk(bad[d], 0, 8, skipped))
      for (u32 p = 0; p < 64; p += 5) {
        if (l == 0 && p == 63) continue;
        ASSERT_EQ(job.dev(d).Page(at, p), tabletest::ImagePage(l, p)) << l << " on " << at;
      }
  }
}

}  // namespace
