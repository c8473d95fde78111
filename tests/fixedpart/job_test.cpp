// The fixed-layout partition schemes in whole jobs on the simulated programmer: this build's
// device (1024 blocks of 64 pages of 2048 + 64 bytes, x8) in four sockets with their own bad
// blocks, program and verify through the algorithm and the FPGA model, then each device read
// back: every logical block where that socket's layout puts it, every other block erased.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "FixedPartSupport.h"
#include "table/TableJob.h"

namespace {

using tabletest::ImagePage;
using tabletest::kPages;
using tabletest::TableJob;

using Bad = std::array<std::vector<u32>, 4>;
// The block of logical block l on DUT d, or kNone where the layout gives it none.
using Layout = std::function<u32(u32 d, u32 l)>;

bool IsBad(const Bad& bad, u32 d, u32 b) {
  return std::find(bad[d].begin(), bad[d].end(), b) != bad[d].end();
}

// The (n + 1)-th good block at or after from.
u32 Skip(const Bad& bad, u32 d, u32 from, u32 n) {
  for (u32 b = from;; ++b)
    if (!IsBad(bad, d, b) && n-- == 0) return b;
}

ALG_RESULT ProgramAndVerify(TableJob& job, u32 beg, u32 num) {
  job.host().SetDevOp(AlgorithmTypes::PROGRAM);
  const ALG_RESULT r = job.Run(beg, num, true);
  if (r != ALG_RESULT_OK) return r;
  job.host().SetDevOp(AlgorithmTypes::PROGRAM_VERIFY);
  return job.Run(beg, num, false);
}

// Logical blocks `logical` sit on their blocks, programmed once; every other good block below
// `blocks_checked` is erased and the bad blocks hold their marks only.
void ExpectLayout(TableJob& job, const Bad& bad, const std::vector<u32>& logical,
                  const Layout& layout, u32 blocks_checked) {
  for (u32 d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    std::set<u32> used;
    for (u32 l : logical) {
      const u32 b = layout(d, l);
      if (b == fixedtest::kNone) continue;
      ASSERT_TRUE(used.insert(b).second) << "two logical blocks on block " << b;
      for (u32 p : {0u, 1u, kPages - 1}) {
        ASSERT_EQ(job.dev(d).Page(b, p), ImagePage(l, p)) << "logical " << l << " block " << b;
        EXPECT_EQ(job.dev(d).ProgramCount(b, p), 1u);
      }
    }
    for (u32 b = 0; b < blocks_checked; ++b) {
      if (used.count(b) != 0 || IsBad(bad, d, b)) continue;
      for (u32 p : {0u, 1u, kPages - 1}) {
        EXPECT_EQ(job.dev(d).ProgramCount(b, p), 0u) << "block " << b << " page " << p;
        EXPECT_TRUE(job.dev(d).PageErased(b, p)) << "block " << b << " page " << p;
      }
    }
  }
}

std::vector<u32> Range(u32 from, u32 to) {
  std::vector<u32> out;
  for (u32 l = from; l < to; ++l) out.push_back(l);
  return out;
}

// ---------------------------------------------------------------- EFS

struct EfsCase {
  u32 scheme;
  u8 failed;  // DUTs failed at power-up
};

class EfsJob : public testing::TestWithParam<EfsCase> {};
INSTANTIATE_TEST_SUITE_P(Schemes, EfsJob,
                         testing::Values(EfsCase{0x9, 1u << 1}, EfsCase{0x38, 0},
                                         EfsCase{0x2B, 0}));

// Code area 10 blocks, gap logical 10-15, EFS from logical 16 at device block 40; bad blocks in
// the code area, in the padding and at the FS start.
TEST_P(EfsJob, CodeAreaFromBlockZeroFileSystemAtItsDeviceStart) {
  const Bad bad = {{{3, 5}, {40, 12}, {}, {1, 2, 3, 45}}};
  TableJob job(bad);
  job.host().SetValue("Bad block handling type", GetParam().scheme);
  job.host().SetValue("EFS: Boot/Code Partition Size", 10);
  job.host().SetValue("EFS: Image Start block", 16);
  job.host().SetValue("EFS: Device Start block", 40);
  job.Start();
  EXPECT_EQ(fixedtest::ReadFailed(job.host()), GetParam().failed);
  if (GetParam().failed != 0) {
    EXPECT_TRUE(job.LogHas("Device FS Start block is bad on DUT 3."));
  }
  ASSERT_EQ(ProgramAndVerify(job, 0, 36), ALG_RESULT_OK);
  EXPECT_EQ(job.host().FailReports().size(), GetParam().failed != 0 ? 1u : 0u);

  const Layout layout = [&](u32 d, u32 l) {
    if (l < 10) return Skip(bad, d, 0, l);
    if (l < 16) return fixedtest::kNone;  // the gap stays unprogrammed
    return Skip(bad, d, 40, l - 16);
  };
  ExpectLayout(job, bad, Range(0, 36), layout, 80);
  EXPECT_EQ(layout(1, 16), 41u);
  EXPECT_EQ(layout(3, 9), 12u);
}

// The file system's last logical blocks lie past the device: their data fails the socket while
// programming, an erased tail is left out unreported.
TEST(EfsJobTail, DataPastTheDeviceFailsOnlyItsSocket) {
  for (bool data : {true, false}) {
    SCOPED_TRACE(data ? "data" : "erased");
    const Bad bad = {{{}, {100}, {}, {}}};
    TableJob job(bad);
    job.host().SetValue("Bad block handling type", 0x2B);
    job.host().SetValue("EFS: Boot/Code Partition Size", 10);
    job.host().SetValue("EFS: Image Start block", 16);
    job.host().SetValue("EFS: Device Start block", 36);
    if (!data)
      job.SetPages([](u32 b, u32 p) {
        return b >= 1003 ? std::vector<u8>(tabletest::kPageBytes, 0xFF) : ImagePage(b, p);
      });
    job.Start();
    // Logical 1003 (the job's last) on block 1023; one bad block more on socket 3.
    ASSERT_EQ(ProgramAndVerify(job, 996, 8), ALG_RESULT_OK);
    if (data) {
      ASSERT_EQ(job.host().FailReports().size(), 1u);
      EXPECT_EQ(job.host().FailReports()[0].op, AlgorithmTypes::PROGRAM);
      EXPECT_EQ(job.host().FailReports()[0].dut_mask, 1u << 1);
      EXPECT_EQ(job.host().FailReports()[0].address, 1003u << 12);
      EXPECT_TRUE(
          job.LogHas("The image runs past the end of the device at logical block 1003 on DUT3"));
      EXPECT_EQ(job.dev(0).Page(1023, 0), ImagePage(1003, 0));
    } else {
      EXPECT_TRUE(job.host().FailReports().empty());
    }
    EXPECT_EQ(job.dev(1).Page(1023, 0), ImagePage(1002, 0));
  }
}

// ---------------------------------------------------------------- Palm

TEST(PalmJob, ThreePartitionsWithTheirReserves) {
  const Bad bad = {{{3, 12}, {10}, {}, {1, 25, 26}}};
  TableJob job(bad);
  job.host().SetValue("Bad block handling type", 0x5D);
  job.host().SetValue("PMP: BootCode Parition MaxBB", 2);
  job.host().SetValue("PMP: Tokens Parition MaxBB", 2);
  job.host().SetValue("PMP: Tokens Parition Physical Block starts", 10);
  job.host().SetValue("PMP: OS Image Parition Physical Block starts", 20);
  job.Start();
  EXPECT_TRUE(job.host().FailReports().empty());
  ASSERT_EQ(ProgramAndVerify(job, 0, 40), ALG_RESULT_OK);
  EXPECT_TRUE(job.host().FailReports().empty());

  const Layout layout = [&](u32 d, u32 l) {
    if ((l >= 8 && l < 10) || (l >= 18 && l < 20)) return fixedtest::kNone;  // the reserves
    if (l < 10) return Skip(bad, d, 0, l);
    if (l < 20) return Skip(bad, d, 10, l - 10);
    return Skip(bad, d, 20, l - 20);
  };
  ExpectLayout(job, bad, Range(0, 40), layout, 60);
  EXPECT_EQ(layout(0, 7), 8u);
  EXPECT_EQ(layout(1, 17), 18u);
  EXPECT_EQ(layout(3, 20), 20u);
}

// ---------------------------------------------------------------- mixed-style two partitions

TEST(PhoenixJob, FourInEightThenTheFileSystemFromBlockEight) {
  const Bad bad = {{{1, 2}, {8}, {}, {5, 9, 10, 500}}};
  TableJob job(bad);
  job.host().SetValue("Bad block handling type", 0xCB);
  job.Start();
  EXPECT_TRUE(job.host().FailReports().empty());
  ASSERT_EQ(ProgramAndVerify(job, 0, 20), ALG_RESULT_OK);
  // The file system ends at logical 999; 1000-1003 are not selected.
  ASSERT_EQ(ProgramAndVerify(job, 990, 14), ALG_RESULT_OK);
  EXPECT_TRUE(job.host().FailReports().empty());

  const Layout layout = [&](u32 d, u32 l) {
    if (l < 4) return Skip(bad, d, 0, l);
    if (l < 1000) return Skip(bad, d, 8, l - 4);
    return fixedtest::kNone;
  };
  std::vector<u32> logical = Range(0, 20);
  for (u32 l = 990; l < 1004; ++l) logical.push_back(l);
  ExpectLayout(job, bad, logical, layout, 40);
  for (u32 d = 0; d < 4; ++d)
    for (u32 b = 1000; b < 1024; ++b)
      if (b > layout(d, 999)) {
        EXPECT_TRUE(job.dev(d).PageErased(b, 0)) << d << " " << b;
      }
  EXPECT_EQ(layout(3, 999), 1006u);
  EXPECT_EQ(layout(0, 3), 5u);
}

}  // namespace
