// Whole jobs of the skip schemes on the SMP partition map: set-up, power-up, program, verify and
// power-down on four sockets of this build's device, each with its own bad blocks, partitions
// given in pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <vector>

#include "tests/ops/OpsJob.h"
#include "tests/partition/PartitionJob.h"

namespace {

using parttest::Part;
constexpr u32 kChecked = 64;  // device blocks whose pages the tests look at

std::array<u32, 4> Translate(opstest::Job& job, u32 logical) {
  std::array<u32, 4> phys{};
  job.nand().m_bb_mgr_p->BlockNumTranslate(logical, phys.data());
  return phys;
}

// Runs the job to the end; every socket passes.
void RunJob(opstest::Job& job, const char* name) {
  job.Start();
  EXPECT_TRUE(job.LogHas(std::string("Bad blocking scheme = ") + name));
  EXPECT_TRUE(job.host().FailReports().empty());
  ASSERT_EQ(job.ProgramAll(), ALG_RESULT_OK);
  ASSERT_EQ(job.VerifyAll(), ALG_RESULT_OK);
  EXPECT_TRUE(job.host().FailReports().empty());
}

// On DUT d: each logical block of `holding` is on a good block of its partition, no two on one
// block, with the image's pages (or those `expected` gives); every other good block of the first
// kChecked is unprogrammed; bad blocks are untouched.
void ExpectLayout(opstest::Job& job, int d, const std::vector<std::pair<u32, Part>>& holding,
                  std::vector<u8> (*expected)(u32, u32) = opstest::ImagePage) {
  SCOPED_TRACE("DUT " + std::to_string(d));
  std::set<u32> used;
  for (const auto& [l, p] : holding) {
    const u32 b = Translate(job, l)[static_cast<size_t>(d)];
    ASSERT_GE(b, p.start) << l;
    ASSERT_LE(b, p.end) << l;
    ASSERT_FALSE(job.IsBad(d, b)) << l;
    ASSERT_TRUE(used.insert(b).second) << l;
    for (u32 pg = 0; pg < opstest::kPages; ++pg)
      ASSERT_EQ(job.dev(d).Page(b, pg), expected(l, pg)) << l << " page " << pg;
  }
  for (u32 b = 0; b < kChecked; ++b) {
    if (used.count(b) != 0 || job.IsBad(d, b)) continue;
    for (u32 pg = 0; pg < opstest::kPages; ++pg)
      ASSERT_EQ(job.dev(d).ProgramCount(b, pg), 0u) << "block " << b << " page " << pg;
  }
  job.ExpectBadBlocksUntouched(d);
}

std::vector<std::pair<u32, Part>> DataBlocks(const std::vector<Part>& parts) {
  std::vector<std::pair<u32, Part>> out;
  for (const Part& p : parts)
    for (u32 l = p.start; l < p.start + p.length; ++l) out.push_back({l, p});
  return out;
}

const std::vector<Part> kParts = {{0, 11, 9}, {14, 25, 10}, {28, 35, 6}};
// Bad blocks in different partitions, each within its partition's reserve.
const std::array<std::vector<u32>, 4> kBad = {{{3, 4}, {14, 20}, {29}, {5, 15, 33}}};

// 0x42: each socket's partitions hold their data on their own good blocks from their Start; the
// reserves, the gaps 12-13 and 26-27 and the blocks after 35 stay unprogrammed.
TEST(SmpJob, SkipWithPartitionStyle) {
  opstest::JobConfig jc;
  jc.range_blocks = 40;
  jc.scheme = 0x42;
  jc.bad_blocks = kBad;
  opstest::Job job(jc);
  parttest::SetSmpPartitions(job.host(), opstest::kPages, kParts);
  // A Length that ends inside a block takes the whole block.
  job.host().SetValue("SMP Partition 2 Length", 10 * opstest::kPages - 5);
  RunJob(job, "Skip with Partition style");
  ASSERT_NE(job.nand().m_bb_mgr_p->GetSpecialBBmark(), nullptr);
  for (int d = 0; d < 4; ++d) ExpectLayout(job, d, DataBlocks(kParts));
  EXPECT_EQ(Translate(job, 3), (std::array<u32, 4>{5, 3, 3, 3}));
  EXPECT_EQ(Translate(job, 14), (std::array<u32, 4>{14, 15, 14, 14}));
  job.PowerDown();
  EXPECT_TRUE(job.host().FailReports().empty());
}

// 0x95: partition 1 is programmed over its whole range as far as each socket's good blocks
// reach; its blocks shifted past End and the blocks outside the partitions get no block.
TEST(SmpJob, NoOmapBootKeepsPartitionOneWhole) {
  opstest::JobConfig jc;
  jc.range_blocks = 40;
  jc.scheme = 0x95;
  jc.bad_blocks = kBad;
  opstest::Job job(jc);
  parttest::SetSmpPartitions(job.host(), opstest::kPages, kParts);
  RunJob(job, "Skip with Partition style");
  EXPECT_EQ(job.nand().m_bb_mgr_p->GetSpecialBBmark(), nullptr);
  for (int d = 0; d < 4; ++d) {
    std::vector<std::pair<u32, Part>> holding;
    u32 bad_in_first = 0;
    for (u32 b : kBad[static_cast<size_t>(d)]) bad_in_first += b <= 11 ? 1 : 0;
    for (u32 l = 0; l < 12 - bad_in_first; ++l) holding.push_back({l, kParts[0]});
    for (u32 l = 12 - bad_in_first; l < 12; ++l)
      EXPECT_EQ(Translate(job, l)[static_cast<size_t>(d)], parttest::kNone) << l;
    for (size_t i = 1; i < kParts.size(); ++i)
      for (u32 l = kParts[i].start; l < kParts[i].start + kParts[i].length; ++l)
        holding.push_back({l, kParts[i]});
    ExpectLayout(job, d, holding);
  }
  for (u32 l : {12u, 13u, 26u, 36u, 39u})
    EXPECT_EQ(Translate(job, l)[0], parttest::kNone) << l;
  job.PowerDown();
  EXPECT_TRUE(job.host().FailReports().empty());
}

std::vector<u8> BootCopy(u32 l, u32 pg) { return opstest::ImagePage(l < 4 ? 0 : l, pg); }

// 0x78: every block of the boot partition but one holds image block 0, spare bytes included, on
// each socket's good blocks; partition 2 holds its own data; nothing is written outside.
TEST(SmpJob, OmapBootCopies) {
  const std::vector<Part> parts = {{0, 3, 1}, {4, 15, 10}};
  opstest::JobConfig jc;
  jc.range_blocks = 20;
  jc.scheme = 0x78;
  jc.bad_blocks = {{{1}, {}, {3}, {2, 6}}};
  opstest::Job job(jc);
  parttest::SetSmpPartitions(job.host(), opstest::kPages, parts);
  RunJob(job, "Skip with Partition style");
  const std::array<std::vector<u32>, 4> copies = {{{0, 2, 3}, {0, 1, 2}, {0, 1, 2}, {0, 1, 3}}};
  for (int d = 0; d < 4; ++d) {
    std::vector<std::pair<u32, Part>> holding;
    for (u32 l = 0; l < 3; ++l) holding.push_back({l, parts[0]});
    for (u32 l = 4; l < 14; ++l) holding.push_back({l, parts[1]});
    ExpectLayout(job, d, holding, BootCopy);
    for (u32 l = 0; l < 3; ++l)
      EXPECT_EQ(Translate(job, l)[static_cast<size_t>(d)], copies[static_cast<size_t>(d)][l]);
  }
  EXPECT_EQ(Translate(job, 16)[0], parttest::kNone);
  job.PowerDown();
  EXPECT_TRUE(job.host().FailReports().empty());
}

// 0xD7 with the special range 10-29 inside partition 1 (blocks 0-39): the range goes in pairs
// onto two neighbouring good blocks, starting where the single blocks left off; partition 2 maps
// one by one.
TEST(SmpJob, V21PairsInTheSpecialRange) {
  const std::vector<Part> parts = {{0, 39, 30}, {40, 59, 16}};
  opstest::JobConfig jc;
  jc.range_blocks = 64;
  jc.scheme = 0xD7;
  jc.bad_blocks = {{{11}, {14, 15}, {3, 20}, {25, 45}}};
  opstest::Job job(jc);
  job.host().SetValue("SWP: Special Range Start Block", 10);
  job.host().SetValue("SWP: Special Range End Block", 29);
  parttest::SetSmpPartitions(job.host(), opstest::kPages, parts);
  RunJob(job, "Skip with Partition V21 style");
  ASSERT_NE(job.nand().m_bb_mgr_p->GetSpecialBBmark(), nullptr);
  for (int d = 0; d < 4; ++d) {
    ExpectLayout(job, d, DataBlocks(parts));
    for (u32 l = 10; l < 30; l += 2) {
      const auto first = Translate(job, l)[static_cast<size_t>(d)];
      EXPECT_EQ(Translate(job, l + 1)[static_cast<size_t>(d)], first + 1) << d << " " << l;
    }
  }
  EXPECT_EQ(Translate(job, 10), (std::array<u32, 4>{12, 10, 11, 10}));
  EXPECT_EQ(Translate(job, 14), (std::array<u32, 4>{16, 16, 15, 14}));
  EXPECT_EQ(Translate(job, 18), (std::array<u32, 4>{20, 20, 21, 18}));
  EXPECT_EQ(Translate(job, 24), (std::array<u32, 4>{26, 26, 27, 26}));
  EXPECT_EQ(Translate(job, 45), (std::array<u32, 4>{45, 45, 45, 46}));
  job.PowerDown();
  EXPECT_TRUE(job.host().FailReports().empty());
}

}  // namespace
