// A whole 0x11A job on the simulated programmer: a plain and a UBI partition, each socket with
// its own factory bad blocks.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/ops/OpsJob.h"
#include "tests/ubi/UbiImage.h"

namespace {

// Each partition is written down twice, as a range here and as a header record, and the two must
// agree. The expected place of every block is then worked out from the simulator's own bad block
// marks. Data blocks are compared first, then the spare blocks of the UBI range, and both go into
// one set, so that whatever is left can be checked as erased.
struct PartRange {
  u32 first_logical, lsize, pstart, psize;
};

// The n-th good block of a range on a DUT, or none.
u32 GoodBlock(const opstest::Job& job, int d, const PartRange& r, u32 n) {
  // Bad blocks do not use up n: on DUT 0, block 3 is bad, so n = 2 in the plain range gives block
  // 4.
  for (u32 b = r.pstart; b < r.pstart + r.psize; ++b) {
    if (job.IsBad(d, b)) continue;
    if (n-- == 0) return b;
  }
  return ubitest::kNone;
}

TEST(UbiJob, PartitionsAroundEachSocketsBadBlocksAndFormattedSpareBlocks) {
  opstest::JobConfig jc;
  jc.range_blocks = 40;
  jc.scheme = 0x11A;
  jc.bad_blocks = {{{3}, {14, 20}, {}, {31, 35}}};
  opstest::Job job(jc);

  const PartRange plain{1, 6, 1, 10};
  // Image block 0 is the header, so record start 6 becomes logical 7; physical block 11 stays free
  // as a gap.
  const PartRange ubi{7, 8, 12, 20};
  std::vector<u8> header(opstest::kPageBytes, 0xFF);
  ubitest::PutLe32(&header[4], 2);
  const u32 recs[2][4] = {{0, 6, 1, 10}, {6, 8, 12, 20}};
  for (u32 i = 0; i < 2; ++i)
    for (u32 f = 0; f < 4; ++f) ubitest::PutLe32(&header[512 + 16 * i + 4 * f], recs[i][f]);
  // The flags follow room for 15 records of 16 bytes: 512 + 240 = 752. Only partition 1 is marked
  // as UBI.
  for (u32 i = 0; i < 15; ++i) header[752 + i] = i == 1 ? 1 : 0;
  std::vector<u8> tpl(opstest::kPageBytes, 0xFF);
  const u8 seq[4] = {0x0B, 0xAD, 0xCA, 0xFE};
  UbiEcHeader::Write(tpl.data(), seq, UbiEcHeader::Order::Standard);
  job.SetImagePage(0, 0, header);
  job.SetImagePage(0, 2, tpl);  // partition 1's template page
  job.Start();
  ASSERT_TRUE(job.host().FailReports().empty());
  ASSERT_EQ(job.ProgramAll(), ALG_RESULT_OK);
  ASSERT_EQ(job.VerifyAll(), ALG_RESULT_OK);
  EXPECT_TRUE(job.host().FailReports().empty());

  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    std::set<u32> used;
    for (const PartRange& r : {plain, ubi})
      for (u32 k = 0; k < r.lsize; ++k) {
        const u32 b = GoodBlock(job, d, r, k);
        ASSERT_NE(b, ubitest::kNone);
        used.insert(b);
        for (u32 pg = 0; pg < opstest::kPages; ++pg)
          ASSERT_EQ(job.dev(d).Page(b, pg), opstest::ImagePage(r.first_logical + k, pg))
              << "block " << b << " page " << pg;
      }
    u32 formatted = 0;
    for (u32 k = 0; k < ubi.psize - ubi.lsize; ++k) {
      const u32 b = GoodBlock(job, d, ubi, ubi.lsize + k);
      // Bad blocks push the last spares out of the range, so this socket has fewer to format.
      if (b == ubitest::kNone) continue;
      ++formatted;
      used.insert(b);
      EXPECT_EQ(job.dev(d).Page(b, 0), tpl) << b;
      // The program count also catches a page programmed with 0xFF, which would still read as
      // erased.
      for (u32 pg = 1; pg < opstest::kPages; ++pg)
        ASSERT_EQ(job.dev(d).ProgramCount(b, pg), 0u) << "block " << b << " page " << pg;
    }
    u32 bad_in_ubi = 0;
    for (u32 b = ubi.pstart; b < ubi.pstart + ubi.psize; ++b) bad_in_ubi += job.IsBad(d, b);
    // DUT 1 has 14 and 20 bad, giving 20 - 8 - 2 = 10; on DUT 3 only 31 lies in the range, giving
    // 11.
    EXPECT_EQ(formatted, ubi.psize - ubi.lsize - bad_in_ubi);
    // The header block, the gap, the plain partition's spare blocks and everything past the
    // ranges stay erased.
    for (u32 b = 0; b < 64; ++b) {
      if (used.count(b) != 0 || job.IsBad(d, b)) continue;
      for (u32 pg = 0; pg < opstest::kPages; ++pg)
        ASSERT_EQ(job.dev(d).ProgramCount(b, pg), 0u) << "block " << b << " page " << pg;
    }
    job.ExpectBadBlocksUntouched(d);
  }
}

}  // namespace
