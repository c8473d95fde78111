// The i.MX DPS skip schemes and the 2K-page table scheme in whole jobs on the simulated programmer
// (this build's device: 1024 blocks of 64 pages of 2048 + 64 bytes, x8), four sockets with their
// own bad blocks, one of them with the device's top block bad: 0x86 and 0x54 leave in each
// device's four highest good blocks that socket's patched DPS (its count, its translated blocks,
// valid check bytes), 0xC5 leaves main and mirror tables listing exactly the socket's bad blocks.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "DpsSupport.h"
#include "table/TableJob.h"

namespace {

using dpstest::kNone;
using tabletest::TableJob;

constexpr u32 kDev = kDevBlocks;
constexpr u32 kPageBytes = tabletest::kPageBytes;
const std::array<std::vector<u32>, 4> kBad = {{{3, 700}, {1023}, {}, {5, 1021}}};
const std::array<std::vector<u32>, 4> kNoMarks = {};

void ProgramAndVerify(TableJob& job, const std::vector<std::pair<u32, u32>>& runs) {
  for (bool program : {true, false})
    for (const auto& [beg, num] : runs) ASSERT_EQ(job.Run(beg, num, program), ALG_RESULT_OK);
}

void ExpectDataSkipped(TableJob& job, int d, u32 from, u32 count) {
  for (u32 l = from; l < from + count; ++l)
    EXPECT_EQ(job.dev(d).Page(dpstest::Skip(kBad[d], l), 0), tabletest::ImagePage(l, 0)) << l;
}

// ---------------------------------------------------------------- 0x86

// The DPS area in the first eight pages of logical block dev - 4. Records: image blocks 5 and
// 900, a DPS block, a block between the image part and the DPS blocks, an unused record.
const std::array<dpstest::Record, 16> kMx31Records = [] {
  std::array<dpstest::Record, 16> r{};
  for (auto& e : r) e = {0xFF, 0};
  r[0] = {0, 5};
  r[1] = {0, 1021};
  r[2] = {0xFF, 7};
  r[3] = {0, 1010};
  r[9] = {1, 900};
  return r;
}();
const std::vector<u8> kMx31Area = dpstest::DpsArea(8, kPageBytes, 2048, 16, kMx31Records);

std::vector<u8> Mx31Image(u32 b, u32 p) {
  if (b != kDev - 4 || p >= 8) return tabletest::ImagePage(b, p);
  return std::vector<u8>(kMx31Area.begin() + p * kPageBytes,
                         kMx31Area.begin() + (p + 1) * kPageBytes);
}

TEST(ImxDpsJob, Mx31PutsEachSocketsPatchedDpsIntoItsFourHighestGoodBlocks) {
  TableJob job(kBad);
  job.host().SetValue("Bad block handling type", 0x86);
  job.SetImage(&Mx31Image);
  job.Start();
  const u32 max = job.mgr()->m_blk_bad_max;
  ASSERT_EQ(max, 20u);
  ProgramAndVerify(job, {{0, 8}, {kDev - 4, 4}});
  EXPECT_TRUE(job.host().FailReports().empty());
  const u32 first_free = kDev - max - 4;
  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    const auto map = dpstest::DpsMap(kBad[d], kDev, max);
    std::vector<u8> copy = dpstest::PatchedDps(kMx31Area, 16, kMx31Records, first_free,
                                               static_cast<u32>(kBad[d].size()), map);
    dpstest::Mx31Ecc(copy, kPageBytes);
    for (u32 l = kDev - 4; l < kDev; ++l) {
      const u32 blk = map(l);
      for (u32 p = 0; p < 8; ++p) {
        const std::vector<u8> want(copy.begin() + p * kPageBytes,
                                   copy.begin() + (p + 1) * kPageBytes);
        ASSERT_EQ(job.dev(d).Page(blk, p), want) << "logical " << l << " page " << p;
      }
      EXPECT_EQ(job.dev(d).Page(blk, 8), Mx31Image(l, 8)) << l;
    }
    ExpectDataSkipped(job, d, 0, 8);
  }
  // No bad blocks: the first free block and the records keep their logical numbers; a record
  // between the image part and the DPS blocks has no block.
  const std::vector<u8> clean = job.dev(2).Page(kDev - 4, 0);
  EXPECT_EQ(dpstest::Get32(&clean[52]), first_free);
  EXPECT_EQ(dpstest::Get32(&clean[68]), 0u);
  EXPECT_EQ(dpstest::Get32(&clean[96 + 48 * 3 + 8]), kNone);
  EXPECT_EQ(dpstest::Get32(&clean[96 + 48 * 2 + 8]), 7u);  // unused record
  // The top block bad: logical dev - 1 on dev - 2, dev - 4 on dev - 5.
  EXPECT_EQ(job.dev(1).Page(kDev - 5, 1), job.dev(2).Page(kDev - 4, 1));
  EXPECT_EQ(dpstest::Get32(&job.dev(1).Page(kDev - 5, 0)[96 + 48 * 1 + 8]), kDev - 4);
  job.End();
  EXPECT_FALSE(job.LogHas("Inconsistent Bad Block Info"));
}

// ---------------------------------------------------------------- 0x54

constexpr u32 kDpsFirst = kDev - 20 - 4;  // N - 4 with N = dev - max bad

// Page 0 of each DPS block: the field at 52, a count, v_0 .. v_14 rising, v_15 a top block.
const u32 kPointers[16] = {2,   4,   6,   701, 702, 703, 704, 705,
                           706, 707, 708, 709, 710, 711, 712, 1022};

u32 PointerOffset(u32 j) { return 104 + 48 * j + (j >= 9 ? 16 : 0); }

std::vector<u8> DpsImage(u32 b, u32 p) {
  std::vector<u8> page = tabletest::ImagePage(b, p);
  if (b < kDpsFirst || b >= kDpsFirst + 4 || p != 0) return page;
  dpstest::Put32(&page[52], 10);
  dpstest::Put32(&page[68], 0x55555555);
  for (u32 j = 0; j < 16; ++j) dpstest::Put32(&page[PointerOffset(j)], kPointers[j]);
  return page;
}

// Bad blocks read marked at spare bytes 0 and 53 (the whole first two pages 0x00).
void MarkBoth(TableJob& job) {
  for (int d = 0; d < 4; ++d)
    for (u32 b : kBad[d])
      for (u32 p : {0u, 1u}) job.dev(d).SetPage(b, p, std::vector<u8>(kPageBytes, 0x00));
}

TEST(ImxDpsJob, SkipWithDpsPatchesPageZeroOfEachSocketsFourHighestGoodBlocks) {
  TableJob job(kNoMarks);
  MarkBoth(job);
  // A block marked at spare byte 0 only is good for this scheme.
  job.dev(2).SetPage(600, 0, [] {
    std::vector<u8> p(kPageBytes, 0xFF);
    p[2048] = 0x00;
    return p;
  }());
  job.host().SetValue("Bad block handling type", 0x54);
  job.SetImage(&DpsImage);
  job.Start();
  ASSERT_EQ(job.mgr()->NumBlocksProgGet(), kDpsFirst + 4);
  EXPECT_EQ(job.mgr()->NumBlocksReadGet(), kDpsFirst);
  ProgramAndVerify(job, {{0, 8}, {kDpsFirst, 4}});
  EXPECT_TRUE(job.host().FailReports().empty());
  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    EXPECT_EQ(job.mgr()->m_bad_blk_cnt[d], kBad[d].size());
    for (u32 l = kDpsFirst; l < kDpsFirst + 4; ++l) {
      const u32 blk = dpstest::Top(kBad[d], kDev, kDpsFirst + 3 - l);
      std::vector<u8> want = DpsImage(l, 0);
      dpstest::Put32(&want[52], dpstest::Skip(kBad[d], 10));
      dpstest::Put32(&want[68], static_cast<u32>(kBad[d].size()));
      // The whole rising run v_0 .. v_14 is translated; v_15 is counted from the top.
      for (u32 j = 0; j < 15; ++j)
        dpstest::Put32(&want[PointerOffset(j)], dpstest::Skip(kBad[d], kPointers[j]));
      dpstest::Put32(&want[PointerOffset(15)],
                     dpstest::Top(kBad[d], kDev, kDev - 1 - kPointers[15]));
      dpstest::SkipDpsEcc(want);
      EXPECT_EQ(job.dev(d).Page(blk, 0), want) << "logical " << l;
      EXPECT_EQ(job.dev(d).Page(blk, 1), DpsImage(l, 1)) << "logical " << l;
    }
    ExpectDataSkipped(job, d, 0, 8);
  }
  // With the top block bad, v_15 = 1022 moves to 1021 and logical N - 1 lands on 1022.
  EXPECT_EQ(dpstest::Get32(&job.dev(1).Page(kDev - 2, 0)[PointerOffset(15)]), kDev - 3);
  job.End();
  EXPECT_FALSE(job.LogHas("Inconsistent Bad Block Info"));
}

// ---------------------------------------------------------------- 0xC5

constexpr u32 kBlockMainBytes = 64 * 2048;

TEST(ImxDpsJob, Imx51TwoKPageLeavesEachSocketsMainAndMirrorTablesInItsTwoHighestGoodBlocks) {
  TableJob job(kBad);
  sim::Host& h = job.host();
  h.SetValue("Bad block handling type", 0xC5);
  h.SetValue("SMP Partition Number", 2);
  // Blocks 0 .. 7 with 6 data blocks (a length short of a whole block rounds up), then blocks 16
  // .. the device's end with 2 data blocks.
  h.SetValue("SMP Partition 1 Start", 0);
  h.SetValue("SMP Partition 1 End", 8 * kBlockMainBytes - 1);
  h.SetValue("SMP Partition 1 Length", 6 * kBlockMainBytes - 100);
  h.SetValue("SMP Partition 2 Start", 16 * kBlockMainBytes);
  h.SetValue("SMP Partition 2 End", 0xFFFFFFFF);
  h.SetValue("SMP Partition 2 Length", 2 * kBlockMainBytes);
  job.Start();
  // Blocks 8 .. 15, outside both ranges, keep the host's selection.
  for (u32 b : {0u, 5u, 15u, 16u, 17u, kDev - 2, kDev - 1})
    EXPECT_TRUE(h.Committed(BLKFLAG_PROGRAM, b)) << b;
  for (u32 b : {6u, 7u, 18u, 1000u, kDev - 3}) EXPECT_FALSE(h.Committed(BLKFLAG_PROGRAM, b)) << b;
  ProgramAndVerify(job, {{0, 8}, {16, 2}, {kDev - 2, 2}});
  EXPECT_TRUE(h.FailReports().empty());
  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    const u32 main = dpstest::Top(kBad[d], kDev, 0);
    const u32 mirror = dpstest::Top(kBad[d], kDev, 1);
    EXPECT_EQ(job.dev(d).Page(main, 0), dpstest::Imx51TablePage(kPageBytes, kBad[d], true));
    EXPECT_EQ(job.dev(d).Page(mirror, 0), dpstest::Imx51TablePage(kPageBytes, kBad[d], false));
    EXPECT_EQ(job.dev(d).Page(main, 1), tabletest::ImagePage(kDev - 1, 1));
    EXPECT_EQ(job.dev(d).Page(mirror, 1), tabletest::ImagePage(kDev - 2, 1));
    ExpectDataSkipped(job, d, 0, 6);
    ExpectDataSkipped(job, d, 16, 2);
    EXPECT_TRUE(job.dev(d).PageErased(dpstest::Skip(kBad[d], 6), 0));
  }
  // A socket without bad blocks: the worked check bytes of the empty tables.
  const std::vector<u8> a = job.dev(2).Page(kDev - 2, 0);
  const std::vector<u8> b = job.dev(2).Page(kDev - 1, 0);
  EXPECT_EQ(std::vector<u8>(a.begin() + 520, a.begin() + 528),
            (std::vector<u8>{0x25, 0x50, 0x13, 0xAD, 0x3D, 0x2D, 0xFF, 0x4F}));
  EXPECT_EQ(std::vector<u8>(b.begin() + 520, b.begin() + 528),
            (std::vector<u8>{0x53, 0x63, 0xF5, 0x8A, 0xC1, 0x18, 0xFF, 0x8F}));
  job.End();
  EXPECT_FALSE(job.LogHas("Inconsistent Bad Block Info"));
}

}  // namespace
