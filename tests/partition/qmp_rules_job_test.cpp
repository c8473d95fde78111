// Whole jobs through the algorithm, the FPGA model and four simulated devices with their own bad
// blocks, for the partition schemes whose pages or blocks differ from the image's own layout:
// XOR remapping (0x56), the valid page count (0xDD), the UBI area without reserve check (0x114)
// and blank pages left out (0x99, x16).
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include "tests/ops/OpsJob.h"
#include "tests/partition/PartitionJob.h"

namespace {

using parttest::Part;

// Every block of the device: nothing outside `holding` was programmed on DUT d.
void ExpectNothingElseProgrammed(opstest::Job& job, int d, const std::set<u32>& holding) {
  for (u32 b = 0; b < 1024; ++b) {
    if (holding.count(b) != 0 || job.IsBad(d, b)) continue;
    for (u32 pg = 0; pg < opstest::kPages; ++pg)
      ASSERT_EQ(job.dev(d).ProgramCount(b, pg), 0u) << "block " << b << " page " << pg;
  }
}

// ---------------------------------------------------------------- 0x56

// Image block l at physical (l + 3072) XOR 4064 on this build's device; each DUT's bad blocks,
// turned into image positions, are skipped inside their partition.
TEST(QmpRulesJob, XorRemappingOnThisBuildsDevice) {
  const std::vector<Part> parts = {{0, 11, 9}, {12, 23, 10}, {24, 35, 10}};
  // Physical bad blocks; their positions are block XOR 992: DUT 0 positions 3, 4; DUT 1 13, 20;
  // DUT 2 25 and one outside every partition (physical 5 = position 997); DUT 3 5, 14, 34.
  opstest::JobConfig jc;
  jc.range_blocks = 36;
  jc.scheme = 0x56;
  jc.bad_blocks = {{{995, 996}, {1005, 1012}, {5, 1017}, {997, 1006, 962}}};
  opstest::Job job(jc);
  parttest::SetPartitions(job.host(), parts);
  job.Start();
  EXPECT_TRUE(job.LogHas("Bad blocking scheme = BroadCom XOR Remapping"));
  EXPECT_TRUE(job.host().FailReports().empty());
  ASSERT_EQ(job.ProgramAll(), ALG_RESULT_OK);
  ASSERT_EQ(job.VerifyAll(), ALG_RESULT_OK);
  EXPECT_TRUE(job.host().FailReports().empty());

  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    std::set<u32> bad_positions;
    for (u32 b : jc.bad_blocks[static_cast<size_t>(d)]) bad_positions.insert(b ^ 992u);
    std::set<u32> holding;
    for (const Part& p : parts) {
      u32 position = p.start;
      for (u32 l = p.start; l < p.start + p.length; ++l, ++position) {
        while (bad_positions.count(position) != 0) ++position;
        ASSERT_LE(position, p.end) << l;
        const u32 b = (position + 3072) ^ 4064;
        std::array<u32, 4> phys{};
        job.nand().m_bb_mgr_p->BlockNumTranslate(l, phys.data());
        ASSERT_EQ(phys[static_cast<size_t>(d)], b) << l;
        ASSERT_TRUE(holding.insert(b).second) << l;
        for (u32 pg = 0; pg < opstest::kPages; ++pg)
          ASSERT_EQ(job.dev(d).Page(b, pg), opstest::ImagePage(l, pg)) << l << " page " << pg;
      }
    }
    ExpectNothingElseProgrammed(job, d, holding);
    job.ExpectBadBlocksUntouched(d);
  }
  job.PowerDown();
  EXPECT_TRUE(job.host().FailReports().empty());
}

// ---------------------------------------------------------------- 0xDD

// Five partitions; partition 5 (blocks 24-35, 8 data blocks) has 7 x 64 + 20 valid pages: in its
// last data block pages 21-63 stay erased on every socket, wherever its bad blocks put it; verify
// leaves them out too.
TEST(QmpRulesJob, HarmanV2ErasesPagesPastTheValidCount) {
  const std::vector<Part> parts = {{0, 5, 4}, {6, 11, 4}, {12, 17, 4}, {18, 23, 4}, {24, 35, 8}};
  opstest::JobConfig jc;
  jc.range_blocks = 36;
  jc.scheme = 0xDD;
  jc.bad_blocks = {{{3}, {25, 30}, {7, 20}, {24, 26, 31}}};
  opstest::Job job(jc);
  parttest::SetPartitions(job.host(), parts);
  job.host().SetValue("QMP Partition 5 validpagecnt", 7 * 64 + 20);
  job.Start();
  EXPECT_TRUE(job.LogHas("Bad blocking scheme = Harman Multiple Partition V2 style"));
  ASSERT_EQ(job.ProgramAll(), ALG_RESULT_OK);
  ASSERT_EQ(job.VerifyAll(), ALG_RESULT_OK);
  EXPECT_TRUE(job.host().FailReports().empty());

  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    std::set<u32> holding;
    for (const Part& p : parts) {
      u32 b = p.start;
      for (u32 l = p.start; l < p.start + p.length; ++l, ++b) {
        while (job.IsBad(d, b)) ++b;
        ASSERT_LE(b, p.end);
        holding.insert(b);
        const bool last_of_5 = l == 31;
        for (u32 pg = 0; pg < opstest::kPages; ++pg) {
          if (last_of_5 && pg > 20)
            ASSERT_TRUE(job.dev(d).PageErased(b, pg)) << l << " page " << pg;
          else
            ASSERT_EQ(job.dev(d).Page(b, pg), opstest::ImagePage(l, pg)) << l << " page " << pg;
        }
      }
    }
    ExpectNothingElseProgrammed(job, d, holding);
    job.ExpectBadBlocksUntouched(d);
  }
  job.PowerDown();
  EXPECT_TRUE(job.host().FailReports().empty());
}

// ---------------------------------------------------------------- 0x114

// MTD1 at block 24: partition 3 (24-35, 10 data blocks) is a UBI area without reserve check.
// DUT 1 has three bad blocks there (one data block too many), DUT 3 four (two too many). The
// last data block's image is blank, the one before is not: DUT 1 leaves its cut block erased
// and passes; DUT 3 fails (once) at the first page of the data it cannot place. Nobody fails at
// power-up; the other partitions and DUTs are laid out as usual.
TEST(QmpRulesJob, VisteonUbiShortPartitionInTheUbiArea) {
  const std::vector<Part> parts = {{0, 11, 9}, {12, 23, 10}, {24, 35, 10}};
  opstest::JobConfig jc;
  jc.range_blocks = 36;
  jc.scheme = 0x114;
  jc.bad_blocks = {{{3}, {25, 30, 33}, {14}, {26, 27, 28, 29}}};
  opstest::Job job(jc);
  parttest::SetPartitions(job.host(), parts, 256);
  job.host().SetValue("MTD1 Start block", 24);
  for (u32 pg = 0; pg < opstest::kPages; ++pg)
    job.SetImagePage(33, pg, std::vector<u8>(opstest::kPageBytes, 0xFF));
  job.Start();
  EXPECT_TRUE(job.LogHas("Bad blocking scheme = BBM_Visteon_UBI"));
  EXPECT_TRUE(job.host().FailReports().empty());

  job.host().SetDevOp(AlgorithmTypes::PROGRAM);
  ASSERT_EQ(job.ProgramAll(), ALG_RESULT_OK);
  const auto fails = job.Fails(AlgorithmTypes::PROGRAM);
  ASSERT_EQ(fails.size(), 1u);  // once per DUT
  EXPECT_EQ(fails.front().dut_mask, 0x8);
  EXPECT_EQ(fails.front().address, 32u << 12);
  EXPECT_EQ(fails.front().data, 0u);
  job.host().SetDevOp(AlgorithmTypes::VERIFY);
  ASSERT_EQ(job.VerifyAll(), ALG_RESULT_OK);

  for (int d = 0; d < 3; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    std::set<u32> holding;
    for (const Part& p : parts) {
      u32 b = p.start;
      for (u32 l = p.start; l < p.start + p.length; ++l, ++b) {
        while (job.IsBad(d, b)) ++b;
        std::array<u32, 4> phys{};
        job.nand().m_bb_mgr_p->BlockNumTranslate(l, phys.data());
        if (b > p.end) {  // DUT 1's block 33
          ASSERT_EQ(phys[static_cast<size_t>(d)], 0xFFFFFFFFu) << l;
          continue;
        }
        ASSERT_EQ(phys[static_cast<size_t>(d)], b) << l;
        holding.insert(b);
        for (u32 pg = 0; pg < opstest::kPages; ++pg) {
          const std::vector<u8> want =
              l == 33 ? std::vector<u8>(opstest::kPageBytes, 0xFF) : opstest::ImagePage(l, pg);
          ASSERT_EQ(job.dev(d).Page(b, pg), want) << l << " page " << pg;
        }
      }
    }
    ExpectNothingElseProgrammed(job, d, holding);
    job.ExpectBadBlocksUntouched(d);
  }
  // DUT 3: the data blocks that fit are in place, the two cut ones went nowhere.
  std::array<u32, 4> phys{};
  for (u32 l : {32u, 33u}) {
    job.nand().m_bb_mgr_p->BlockNumTranslate(l, phys.data());
    EXPECT_EQ(phys[3], 0xFFFFFFFFu) << l;
  }
  job.nand().m_bb_mgr_p->BlockNumTranslate(31, phys.data());
  EXPECT_EQ(phys[3], 35u);
  EXPECT_EQ(job.dev(3).Page(35, 0), opstest::ImagePage(31, 0));
  job.PowerDown();
}

// ---------------------------------------------------------------- 0x99 on x16

// On a 16-bit device: pages of the image that are 0xFF in every byte stay erased, a page blank
// only in its first half is programmed; verify compares the erased pages with the image's 0xFF.
TEST(QmpRulesJob, SkipMlcOnA16BitDevice) {
  const std::vector<Part> parts = {{0, 11, 9}, {12, 23, 10}};
  opstest::JobConfig jc;
  jc.range_blocks = 24;
  jc.scheme = 0x99;
  jc.x16 = true;
  jc.bad_blocks = {{{3, 4}, {13}, {}, {5, 14}}};
  opstest::Job job(jc);
  parttest::SetPartitions(job.host(), parts);
  const std::vector<u8> blank(opstest::kPageBytes, 0xFF);
  std::vector<u8> half = blank;
  half[opstest::kPageBytes / 2 + 100] = 0x5A;
  job.SetImagePage(2, 7, blank);
  job.SetImagePage(15, 0, blank);
  job.SetImagePage(15, 1, half);
  auto expected = [&](u32 l, u32 pg) {
    if ((l == 2 && pg == 7) || (l == 15 && pg == 0)) return blank;
    if (l == 15 && pg == 1) return half;
    return opstest::ImagePage(l, pg);
  };
  job.Start();
  job.host().SetDevOp(AlgorithmTypes::PROGRAM);
  ASSERT_EQ(job.ProgramAll(), ALG_RESULT_OK);
  job.host().SetDevOp(AlgorithmTypes::VERIFY);
  ASSERT_EQ(job.VerifyAll(), ALG_RESULT_OK);
  EXPECT_TRUE(job.host().FailReports().empty());

  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    std::set<u32> holding;
    for (const Part& p : parts) {
      u32 b = p.start;
      for (u32 l = p.start; l < p.start + p.length; ++l, ++b) {
        while (job.IsBad(d, b)) ++b;
        holding.insert(b);
        for (u32 pg = 0; pg < opstest::kPages; ++pg) {
          ASSERT_EQ(job.dev(d).Page(b, pg), expected(l, pg)) << l << " page " << pg;
          const bool left_out = (l == 2 && pg == 7) || (l == 15 && pg == 0);
          ASSERT_EQ(job.dev(d).ProgramCount(b, pg), left_out ? 0u : 1u) << l << " page " << pg;
        }
      }
    }
    ExpectNothingElseProgrammed(job, d, holding);
    job.ExpectBadBlocksUntouched(d);
  }
  job.PowerDown();
  EXPECT_TRUE(job.host().FailReports().empty());
}

}  // namespace
