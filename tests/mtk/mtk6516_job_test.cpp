// 0xEE jobs on the simulated programmer: four sockets of this build's device (1024 blocks, at
// most 20 bad) with their own bad blocks, the image range of the whole device, x8 and x16. The
// host selects the image's first blocks; the scheme adds the marker block, logical block 1004,
// which every device receives in block 1023.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/ops/OpsJob.h"

namespace {

using Page = std::vector<u8>;
using opstest::ImagePage;
using opstest::kPageBytes;
using opstest::kPages;
constexpr u32 kScheme = 0xEE;
constexpr u32 kDevBlocks = 1024, kMarker = 1024 - 20, kLast = 1023;
constexpr u32 kData = 8;  // logical blocks the host selects
const char kMark[] = "RE-MARK BAD BLOCK MECHANISM IS ENABLED!!";

class Mtk6516Job : public ::testing::TestWithParam<bool> {
 protected:
  std::unique_ptr<opstest::Job> MakeJob(const std::array<std::vector<u32>, 4>& bad) {
    opstest::JobConfig jc;
    jc.scheme = kScheme;
    jc.range_blocks = kDevBlocks;
    jc.image_blocks = kData;
    jc.bad_blocks = bad;
    jc.x16 = GetParam();
    auto job = std::make_unique<opstest::Job>(jc);
    sim::Host& host = job->host();
    host.SetDefaultBlockFlag(false);
    for (u32 b = 0; b < kData; ++b) {
      host.BlockFlagSet(BLKFLAG_PROGRAM, b, true);
      host.BlockFlagSet(BLKFLAG_ERASE, b, true);
    }
    host.BlockFlagSet(BLKFLAG_ERASE, kMarker, true);
    host.BlockFlagsCommit();
    return job;
  }
  // Program or verify: the image's first blocks, then the marker block's window.
  static ALG_RESULT Run(opstest::Job& job, bool program) {
    ImagePageInfo w = job.Window(0, kData);
    ALG_RESULT r = program ? job.nand().Program(w) : job.nand().Verify(w);
    if (r != ALG_RESULT_OK) return r;
    std::vector<u8> buf;
    ImagePageInfo m = job.Window(buf, kMarker, 1);
    for (u32 p = 0; p < kPages; ++p) {
      const Page page = ImagePage(kMarker, p);
      std::memcpy(&buf[p * kPageBytes], page.data(), kPageBytes);
    }
    return program ? job.nand().Program(m) : job.nand().Verify(m);
  }
  // A text page: the text, the 0x00 mark at spare byte 2 x position; pair-swapped on x16.
  Page TextPage(u32 mark_pos = 24) const {
    Page p(kPageBytes, 0xFF);
    std::memcpy(p.data(), kMark, 41);
    p[2048 + 2 * mark_pos] = 0;
    if (GetParam())
      for (u32 k = 0; k < 42; k += 2) std::swap(p[k], p[k + 1]);
    return p;
  }
  static Page ListPage(const std::vector<u32>& bad) {
    Page p(kPageBytes, 0);
    for (size_t i = 0; i < bad.size(); ++i)
      for (u32 k = 0; k < 4; ++k) p[4 * i + k] = static_cast<u8>(bad[i] >> (24 - 8 * k));
    return p;
  }
  void ExpectMarker(opstest::Job& job, int d, const std::vector<u32>& bad) const {
    for (u32 p = 0; p < kPages; ++p) {
      Page want(kPageBytes, 0xFF);
      if (p == 0 || p == 1 || p == kPages - 4 || p == kPages - 2) want = TextPage();
      if (p == kPages - 1) want = ListPage(bad);
      ASSERT_EQ(job.dev(d).Page(kLast, p), want) << "DUT " << d << " marker page " << p;
    }
  }
  static void ExpectData(opstest::Job& job, int d) {
    for (u32 l = 0; l < kData; ++l)
      for (u32 p = 0; p < kPages; ++p)
        ASSERT_EQ(job.dev(d).Page(job.Phys(d, l), p), ImagePage(l, p))
            << "DUT " << d << " logical " << l << " page " << p;
  }
};

const std::array<std::vector<u32>, 4> kBad = {{{3, 500, 1000}, {1, 2, 6, 777}, {}, {5, 1022}}};

TEST_P(Mtk6516Job, MarkerBlockCarriesEachDevicesOwnListAndTheDataSkipsItsBadBlocks) {
  auto job = MakeJob(kBad);
  job->Start();
  EXPECT_TRUE(job->LogHas("Bad blocking scheme = MTK Android Nand Writer 6516"));
  EXPECT_TRUE(job->host().Committed(BLKFLAG_PROGRAM, kMarker));
  ASSERT_EQ(job->nand().Erase(), ALG_RESULT_OK);
  ASSERT_EQ(Run(*job, true), ALG_RESULT_OK);
  ASSERT_EQ(Run(*job, false), ALG_RESULT_OK);
  EXPECT_TRUE(job->host().FailReports().empty());
  for (int d = 0; d < 4; ++d) {
    ExpectData(*job, d);
    ExpectMarker(*job, d, kBad[d]);
    job->ExpectBadBlocksUntouched(d);
  }

  // A second set of devices with fewer bad blocks: the list pages hold only the new ones.
  job->PowerDown();
  const std::array<std::vector<u32>, 4> fewer = {{{500}, {}, {}, {5}}};
  for (int d = 0; d < 4; ++d)
    for (u32 b : kBad[d])
      if (std::find(fewer[d].begin(), fewer[d].end(), b) == fewer[d].end())
        job->dev(d).EraseContents(b);
  job->nand().PowerUp();
  ASSERT_EQ(job->nand().Erase(), ALG_RESULT_OK);
  ASSERT_EQ(Run(*job, true), ALG_RESULT_OK);
  ASSERT_EQ(Run(*job, false), ALG_RESULT_OK);
  EXPECT_TRUE(job->host().FailReports().empty());
  for (int d = 0; d < 4; ++d) ExpectMarker(*job, d, fewer[d]);
}

// DUT 1 has exactly the 20 bad blocks allowed below block 1023, so the image's last data block
// would land on the marker block; DUT 3's block 1023 is bad. Both fail; the others are written.
TEST_P(Mtk6516Job, SocketWhoseDataOrBadBlocksMeetTheMarkerBlockFails) {
  std::array<std::vector<u32>, 4> bad = {{{3}, {}, {}, {4, kLast}}};
  for (u32 b = 0; b < 20; ++b) bad[1].push_back(b < 4 ? 1 + b : 990 + b);
  auto job = MakeJob(bad);
  job->Start();
  ASSERT_EQ(job->host().FailReports().size(), 2u);
  EXPECT_EQ(job->host().FailReports()[0].dut_mask, 0x2);
  EXPECT_EQ(job->host().FailReports()[1].dut_mask, 0x8);
  EXPECT_TRUE(job->LogHas("Image data reach the marker block 1023 on Skt3"));
  EXPECT_TRUE(job->LogHas("Marker block 1023 is bad on Skt1"));
  job->host().SocketStateSet(4, 3);
  job->host().SocketStateSet(4, 1);
  ASSERT_EQ(Run(*job, true), ALG_RESULT_OK);
  ASSERT_EQ(Run(*job, false), ALG_RESULT_OK);
  EXPECT_EQ(job->host().FailReports().size(), 2u);
  for (int d : {0, 2}) {
    ExpectData(*job, d);
    ExpectMarker(*job, d, bad[d]);
  }
  for (int d : {1, 3}) {
    EXPECT_TRUE(job->dev(d).PageErased(kLast - 1, 0));
    job->ExpectBadBlocksUntouched(d);
  }
  EXPECT_TRUE(job->dev(1).PageErased(kLast, 0));
}

// A socket the frame's own check fails (a bad block in the required-good area) is not failed a
// second time for its bad marker block.
TEST_P(Mtk6516Job, SocketFailedByTheFrameCheckIsReportedOnce) {
  const std::array<std::vector<u32>, 4> bad = {{{3}, {}, {}, {4, kLast}}};
  auto job = MakeJob(bad);
  job->host().SetValue("Required good block area: Start block", 4);
  job->host().SetValue("Required good block area: Number of blocks", 1);
  job->Start();
  ASSERT_EQ(job->host().FailReports().size(), 1u);
  EXPECT_EQ(job->host().FailReports()[0].dut_mask, 0x8);
  EXPECT_TRUE(job->LogHas("Bad block in Required good block area on Skt1"));
  EXPECT_FALSE(job->LogHas("Marker block"));
}

// "BB: mark position" 0 puts the 0x00 on spare byte 0 of page 0, the device's mark position:
// the image mark check ends the job.
TEST_P(Mtk6516Job, MarkPositionZeroMeetsTheImageMarkCheck) {
  auto job = MakeJob(kBad);
  job->host().SetValue("BB: mark position", 0);
  job->Start();
  EXPECT_THROW(Run(*job, true), HostError);
  ASSERT_FALSE(job->host().Errors().empty());
  EXPECT_EQ(job->host().Errors().back().code, 553u);
  EXPECT_TRUE(job->LogHas("Datafile has invalid bad block mark"));
}

INSTANTIATE_TEST_SUITE_P(Bus, Mtk6516Job, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "x16" : "x8"; });

}  // namespace
