// 0x9C in whole jobs on the simulated programmer, four sockets with their own bad blocks, on a
// 64-block device: partition 1 (blocks 0-9, skip), partition 2 (10-19, map pages, one to one) and
// partition 3 (54-63, map pages, skipped down from the top). A program job writes each device's
// map pages into every map block, leaves a style-3 bad block out on its socket only and swaps the
// turns of block 0 and the map block; a second job with "bad block detection" 2 reads every
// socket's bad blocks back from the map pages, and falls back to the marks when one socket's
// maps are erased.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "MixedSupport.h"
#include "schemes/table_ecc/BBMgr_MixedStyleMPF.h"
#include "table/TableJob.h"

namespace {

using tabletest::TableJob;
using tabletest::ImagePage;
using tabletest::kPages;
using tabletest::kPageBytes;

constexpr u32 kBlocks = 64;

const std::array<std::vector<u32>, 4> kBad = {{{3, 40}, {5, 12}, {}, {61, 63}}};

void SetJob(sim::Host& host) {
  host.SetValue("Bad block handling type", mixedtest::kScheme);
  mixedtest::SetPartitions(host, {{0, 9, 6, 1}, {10, 19, 8, 3}, {54, 63, 4, 2}});
  std::vector<u8> image(static_cast<size_t>(kBlocks) * kPages * kPageBytes);
  for (u32 b = 0; b < kBlocks; ++b)
    for (u32 p = 0; p < kPages; ++p) {
      const std::vector<u8> page = ImagePage(b, p);
      std::memcpy(&image[(static_cast<size_t>(b) * kPages + p) * kPageBytes], page.data(),
                  kPageBytes);
    }
  host.SetImage(std::move(image));
}

std::vector<u32> Listed(TableJob& job, u32 d) {
  std::vector<u32> listed;
  for (u32 i = 0; i < job.mgr()->m_bad_blk_cnt[d]; ++i)
    listed.push_back(job.mgr()->m_bad_blk_table[d][i].dwBadBlk);
  return listed;
}

// Physical block of logical block l on DUT d.
u32 Phys(u32 d, u32 l) {
  const auto bad = [d](u32 b) { return std::count(kBad[d].begin(), kBad[d].end(), b) != 0; };
  if (l < 10) {  // skipped forward from 0
    u32 phys = 0;
    for (u32 n = 0;; ++phys)
      if (!bad(phys) && n++ == l) return phys;
  }
  if (l < 20) return l;
  // skipped down from 63: the (64 - l)-th good block from the top
  u32 phys = 64;
  for (u32 n = 64 - l; n > 0;)
    if (!bad(--phys)) --n;
  return phys;
}

// New devices holding the first job's dumps without the factory marks, "bad block detection" 2:
// the bad blocks can come from the map pages only. With socket 2's map blocks erased the table
// is not used and the (absent) marks are scanned.
void ExpectReadBack(TableJob& first) {
  TableJob job({}, 8, kBlocks);
  for (u32 d = 0; d < 4; ++d)
    for (u32 b = 0; b < kBlocks; ++b) {
      if (std::count(kBad[d].begin(), kBad[d].end(), b) != 0) continue;  // the marks
      for (u32 p = 0; p < kPages; ++p)
        if (!first.dev(d).PageErased(b, p)) job.dev(d).SetPage(b, p, first.dev(d).Page(b, p));
    }
  SetJob(job.host());
  job.host().SetValue("bad block detection", 2);
  job.Start();
  EXPECT_TRUE(job.host().FailReports().empty());
  EXPECT_FALSE(job.LogHas("As error met"));
  for (u32 d = 0; d < 4; ++d) EXPECT_EQ(Listed(job, d), kBad[d]) << "DUT " << d;
  job.End();

  for (u32 b = 10; b < 20; ++b) job.dev(2).EraseContents(b);
  job.host().ClearEventLog();
  job.Start();
  EXPECT_TRUE(job.LogHas("Use BBMARK_DEFAULT BB mark style As error met"));
  EXPECT_TRUE(job.host().FailReports().empty());
  for (u32 d = 0; d < 4; ++d) EXPECT_EQ(Listed(job, d), std::vector<u32>{}) << "DUT " << d;
}

TEST(MixedStyleJob, MapPagesWrittenByOneJobAreReadBackByTheNext) {
  TableJob job(kBad, 8, kBlocks);
  SetJob(job.host());
  job.Start();
  // The factory marks of socket 1's bad block 12.
  std::vector<u32> marks(kPages);
  for (u32 p = 0; p < kPages; ++p) marks[p] = job.dev(1).ProgramCount(12, p);
  job.host().SetDevOp(AlgorithmTypes::PROGRAM);
  ASSERT_EQ(job.Run(0, 20, true), ALG_RESULT_OK);
  ASSERT_EQ(job.Run(60, 4, true), ALG_RESULT_OK);
  job.host().SetDevOp(AlgorithmTypes::PROGRAM_VERIFY);
  ASSERT_EQ(job.Run(0, 20, false), ALG_RESULT_OK);
  ASSERT_EQ(job.Run(60, 4, false), ALG_RESULT_OK);
  EXPECT_TRUE(job.host().FailReports().empty());
  EXPECT_TRUE(job.LogHas("Partition#1: start = 0xA, end = 0x13, length = 0x8, (datafile start = "
                         "#10) style = 0x3, maxBB = #8 [IN BLOCK]"));
  EXPECT_EQ(static_cast<BBMgr_MixedStyleMPF*>(job.mgr())->MapBlock(), 63u);

  for (u32 d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    for (u32 l : {0u, 1u, 5u, 10u, 12u, 17u, 60u, 61u, 62u, 63u}) {
      SCOPED_TRACE("logical " + std::to_string(l));
      const u32 phys = Phys(d, l);
      if (std::count(kBad[d].begin(), kBad[d].end(), phys) != 0) {
        // A style-3 bad block: left out on this socket.
        ASSERT_EQ(d, 1u);
        for (u32 p = 0; p < kPages; ++p) EXPECT_EQ(job.dev(d).ProgramCount(phys, p), marks[p]);
        continue;
      }
      const bool map = l >= 10;
      for (u32 p : {0u, 1u, kPages - 1}) {
        std::vector<u8> want = ImagePage(l, p);
        if (map && p == 0)
          want = mixedtest::ExpectedMapPage(want, kBad[d], kBlocks, 2048, 0, l == 63);
        EXPECT_EQ(job.dev(d).Page(phys, p), want) << "page " << p;
        EXPECT_EQ(job.dev(d).ProgramCount(phys, p), 1u);
      }
    }
  }
  // Socket 1's block 12 (style 3) is bad there only.
  EXPECT_EQ(job.dev(0).Page(12, 1), ImagePage(12, 1));
  job.End();

  job.End();
  ExpectReadBack(job);
}

}  // namespace
