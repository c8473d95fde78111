// 0x9D jobs on the simulated programmer, four sockets with bad blocks in the code and the file-
// system areas. The FOTA layout places partitions on their reserved extents and describes each
// device's own placement in its FOTA pages; feature set 1 gives 0x63's image.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/mtk/MtkSupport.h"
#include "tests/mtk/WctSupport.h"
#include "tests/ops/OpsJob.h"

namespace {

using mtktest::Fdm45Part;
using mtktest::Le32;
using mtktest::PutLe32;

std::vector<u8> RegionTablePage(u32 block, u32 data_blocks) {
  std::vector<u8> table = opstest::ImagePage(block, 0);
  for (u32 i = 0; i < data_blocks; ++i) PutLe32(table, 4 * i, i);  // all in region 0
  return table;
}

// Partitions 1-2 skip-mapped, 3 (Max blocks 6, table pages), 4 and 5 (Max blocks 4, "RESB")
// placed; the file system from block 20 with 6 data blocks, one region.
constexpr u32 F = 20, L = 6, kHeader = F + L, kTable = F + L + 1;
const std::vector<Fdm45Part> kFota = {{0, 2, 1, 0, 0}, {2, 2, 1, 0, 0},  {4, 3, 1, 1, 6},
                                      {7, 2, 1, 0, 0}, {12, 2, 1, 2, 4}, {F, 256, 0, 0, L}};
const std::array<std::vector<u32>, 4> kBad = {{{3, 21}, {5, 6, 13, 200}, {}, {1, 10, 11, 22, 23}}};

struct Socket {
  std::vector<u32> code;  // physical block of logical blocks 0 .. 13 (kNone in the gaps)
  u32 records[3][3];      // FOTA table: first, last, reserved end of partitions 3, 4, 5
  std::vector<u32> fs;    // header, then data blocks 0 .. 5
  u32 header_value;
};
constexpr u32 N = mtktest::kNone;
const Socket kWant[4] = {
    {{0, 1, 2, 4, 5, 6, 7, 11, 12, N, N, N, 13, 14},
     {{5, 7, 10}, {11, 12, 12}, {13, 14, 16}},
     {20, 22, 23, 24, 25, 26, 27},
     13},
    {{0, 1, 2, 3, 4, 7, 8, 10, 11, N, N, N, 12, 14},
     {{4, 8, 9}, {10, 11, 11}, {12, 14, 15}},
     {20, 21, 22, 23, 24, 25, 26},
     13},
    {{0, 1, 2, 3, 4, 5, 6, 10, 11, N, N, N, 12, 13},
     {{4, 6, 9}, {10, 11, 11}, {12, 13, 15}},
     {20, 21, 22, 23, 24, 25, 26},
     12},
    {{0, 2, 3, 4, 5, 6, 7, 12, 13, N, N, N, 14, 15},
     {{5, 7, 10}, {12, 13, 13}, {14, 15, 17}},
     {20, 21, 24, 25, 26, 27, 28},
     14},
};

TEST(Fdm45Job, FotaLayoutDescribesEachDevicesPlacement) {
  opstest::JobConfig jc;
  jc.scheme = mtktest::kFdm45;
  jc.range_blocks = kTable + 1;
  jc.bad_blocks = kBad;
  opstest::Job job(jc);
  mtktest::SetFdm45(job.host(), kFota, 2, 0);
  job.SetImagePage(kTable, 0, RegionTablePage(kTable, L));

  job.Start();
  EXPECT_TRUE(job.LogHas("Bad blocking scheme = MTK NAND FDM 4.5"));
  ASSERT_EQ(job.ProgramAll(), ALG_RESULT_OK);
  ASSERT_EQ(job.VerifyAll(), ALG_RESULT_OK);
  EXPECT_TRUE(job.host().FailReports().empty());
  // The blocks no partition holds, between the placed partitions and up to the file system,
  // and the region table are left out.
  for (u32 b : {9u, 10u, 11u, 14u, 19u, kTable})
    EXPECT_FALSE(job.host().Committed(BLKFLAG_PROGRAM, b)) << b;

  const u32 last = opstest::kPages - 1;
  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    const Socket& w = kWant[d];
    std::vector<u32> map(kHeader + 1, N);
    for (u32 l = 0; l < w.code.size(); ++l) map[l] = w.code[l];
    for (u32 i = 0; i < L; ++i) map[F + i] = w.fs[1 + i];
    map[kHeader] = w.fs[0];

    // Image pages everywhere except the generated ones.
    for (u32 l = 0; l <= kHeader; ++l) {
      if (map[l] == N) continue;
      for (u32 p = 0; p < opstest::kPages; ++p) {
        const bool generated = (l == 0 && p == 0) || (l == 2 && p <= 2) || (l == 4 && p == 0) ||
                               (l == kHeader && p == 0);
        if (generated) continue;
        ASSERT_EQ(job.dev(d).Page(map[l], p), opstest::ImagePage(l, p))
            << "logical " << l << " page " << p;
      }
    }
    // The list page of feature set 1 is not written.
    EXPECT_EQ(job.dev(d).Page(map[2], last), opstest::ImagePage(2, last));

    // Boot page: logical block 1 of the 2-block first partition, version 2 spare area.
    std::vector<u8> want = opstest::ImagePage(0, 0);
    for (u32 c = 0; c < 8; ++c)
      for (u32 j = 1; j <= 6; ++j) {
        const u32 v = j < 2 ? map[1] : 0;
        want[64 * c + 50 + 2 * (j - 1)] = static_cast<u8>(v);
        want[64 * c + 51 + 2 * (j - 1)] = static_cast<u8>(v >> 8);
      }
    EXPECT_EQ(job.dev(d).Page(0, 0), mtktest::WithSpareV2(want, false));

    // Page 0: the super block header over the image page, the image's spare area.
    want = opstest::ImagePage(2, 0);
    std::memcpy(want.data(), "MTK_FOTA_SUPER_BLOCK_HEADER_V01", 31);
    EXPECT_EQ(job.dev(d).Page(map[2], 0), want);

    // Page 1: the FOTA partition table with this device's extents and the checksum at 268.
    want = opstest::ImagePage(2, 1);
    PutLe32(want, 4, 3);
    for (u32 i = 0; i < 14; ++i)
      for (u32 f = 0; f < 3; ++f)
        PutLe32(want, wcttest::SpaceRecordAt(i) + 4 * f, i < 3 ? w.records[i][f] : 0);
    std::memset(&want[128], 0xFF, 16);
    wcttest::PutSpaceSum(want);
    const std::vector<u8> table = job.dev(d).Page(map[2], 1);
    EXPECT_EQ(table, mtktest::WithSpareV2(want, false));

    // Page 2: the FOTA list, start blocks and tags of partitions 3 .. 12, count at 88.
    want = opstest::ImagePage(2, 2);
    for (u32 j = 2; j <= 11; ++j) PutLe32(want, 8 + 8 * (j - 2), 0);
    PutLe32(want, 8, w.records[0][0]);
    std::memcpy(&want[12], "ENFB", 4);
    PutLe32(want, 16, w.records[1][0]);
    PutLe32(want, 24, w.records[2][0]);
    std::memcpy(&want[28], "RESB", 4);
    PutLe32(want, 88, 3);
    EXPECT_EQ(job.dev(d).Page(map[2], 2), mtktest::WithSpareV2(want, false));

    // Block-map table of partition 3: the blocks after its first one (and the next one).
    want = opstest::ImagePage(4, 0);
    for (u32 e = 0; e < 3; ++e) PutLe32(want, 4 * e, map[5 + e]);
    EXPECT_EQ(job.dev(d).Page(map[4], 0), mtktest::WithSpareV2(want, false));

    // Region header: this socket's bad blocks in the region + 12, header spare (sectors 0-1).
    want = opstest::ImagePage(kHeader, 0);
    PutLe32(want, 64, w.header_value);
    PutLe32(want, 320, w.header_value);
    EXPECT_EQ(job.dev(d).Page(w.fs[0], 0), mtktest::WithSpareV2(want, true));
    job.ExpectBadBlocksUntouched(d);
  }
}

// Feature set 1, version 1, with the MR flags equal to 0x63's M flags and the file system's Max
// blocks equal to its MFlag: the devices hold 0x63's image but for the "RESB" tag and the 32-bit
// count of the partition list page.
TEST(Fdm45Job, FeatureSet1GivesTheFileTransImage) {
  constexpr u32 F1 = 8, L1 = 6, kTable1 = F1 + L1 + 1;
  const std::array<std::vector<u32>, 4> bad = {{{3, 8}, {1, 200}, {}, {5, 9, 10}}};
  auto run = [&](u32 scheme) {
    opstest::JobConfig jc;
    jc.scheme = scheme;
    jc.range_blocks = kTable1 + 1;
    jc.bad_blocks = bad;
    auto job = std::make_unique<opstest::Job>(jc);
    if (scheme == mtktest::kScheme)
      mtktest::SetPartitions(job->host(),
                             {{0, 2, 1, 0}, {2, 3, 1, 1}, {5, 2, 1, 2}, {F1, 256, 0, L1}});
    else
      mtktest::SetFdm45(job->host(),
                        {{0, 2, 1, 0, 0}, {2, 3, 1, 1, 0}, {5, 2, 1, 2, 0}, {F1, 256, 0, 0, L1}}, 1,
                        1);
    job->SetImagePage(kTable1, 0, RegionTablePage(kTable1, L1));
    job->Start();
    EXPECT_EQ(job->ProgramAll(), ALG_RESULT_OK);
    EXPECT_EQ(job->VerifyAll(), ALG_RESULT_OK);
    EXPECT_TRUE(job->host().FailReports().empty());
    return job;
  };
  const auto mtk = run(mtktest::kScheme);
  const auto fdm = run(mtktest::kFdm45);
  const u32 last = opstest::kPages - 1;
  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    const u32 list_block = mtktest::Good(bad[d], 0, 1024)[2];
    u32 differing = 0;
    for (u32 b = 0; b < 300; ++b)
      for (u32 p = 0; p < opstest::kPages; ++p) {
        const std::vector<u8> a = mtk->dev(d).Page(b, p), f = fdm->dev(d).Page(b, p);
        if (b == list_block && p == last) continue;
        if (a != f) ++differing;
      }
    EXPECT_EQ(differing, 0u);
    std::vector<u8> want = mtk->dev(d).Page(list_block, last);
    EXPECT_EQ(Le32(want, 8), list_block);
    std::memcpy(&want[20], "RESB", 4);
    want[90] = want[91] = 0;
    EXPECT_EQ(fdm->dev(d).Page(list_block, last),
              mtktest::WithSpare(want, opstest::kMainBytes, 1, 64, false, 0));
    EXPECT_EQ(Le32(want, 88), 2u);
  }
}

}  // namespace
