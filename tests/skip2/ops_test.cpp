// Device operations of the algorithm under these schemes: the read-back scheme's window in a read
// job, and the erase of "Skip with Check image ECC" through its own translation.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <vector>

#include "tests/ops/OpsJob.h"

namespace {

using opstest::ImagePage;
using opstest::Job;
using opstest::JobConfig;
using opstest::kBlockBytes;
using opstest::kPageBytes;
using opstest::kPages;

JobConfig Config(u32 scheme, std::array<std::vector<u32>, 4> bad) {
  JobConfig jc;
  jc.fpga_version = opstest::kStandardFpga;
  jc.fpga_revision = 0;
  jc.range_blocks = 12;
  jc.scheme = scheme;
  jc.bad_blocks = std::move(bad);
  return jc;
}

// Device block c of DUT 0 carries the pattern of "logical" block 100 + c.
void FillChipBlocks(Job& job, u32 from, u32 to) {
  for (u32 c = from; c <= to; ++c)
    for (u32 p = 0; p < kPages; ++p) job.dev(0).SetPage(c, p, ImagePage(100 + c, p));
}

std::vector<u8> BufferPage(const std::vector<u8>& buf, u32 block, u32 page) {
  const size_t at = (static_cast<size_t>(block) * kPages + page) * kPageBytes;
  return std::vector<u8>(buf.begin() + at, buf.begin() + at + kPageBytes);
}

// Image blocks 0..n-1 of buf hold device blocks from.. (except those in `out`); the rest of the
// buffer is as the host gave it.
void ExpectRead(const std::vector<u8>& buf, u32 from, u32 n, std::vector<u32> out = {}) {
  const std::vector<u8> untouched(kPageBytes, 0xA5);
  for (u32 k = 0; k < 12; ++k) {
    const bool read = k < n && std::find(out.begin(), out.end(), k) == out.end();
    for (u32 p = 0; p < kPages; ++p) {
      if (BufferPage(buf, k, p) != (read ? ImagePage(100 + from + k, p) : untouched)) {
        ADD_FAILURE() << "image block " << k << " page " << p << (read ? " not read" : " written");
        return;
      }
    }
  }
}

TEST(Skip2Ops, ReadBackReadsTheMovedWindowFromImageBlock0) {
  // DUT 1 has device block 7 bad: image block 3 stays out of the image
  Job job(Config(0x8C, {{{}, {7}, {}, {}}}));
  FillChipBlocks(job, 0, 16);
  job.host().SetValue("BBM RB: Move Read Blocks", 1);
  job.host().SetValue("BBM RB: Read Chip Blocks From", 4);
  job.host().SetValue("BBM RB: Total Read Blocks", 6);
  job.Start();
  EXPECT_TRUE(job.host().FailReports().empty());
  job.SetReadDut(0);
  std::vector<u8> buf;
  ImagePageInfo w = job.Window(buf, 0, 12);
  ASSERT_EQ(job.nand().Read(w), ALG_RESULT_OK);
  ExpectRead(buf, 4, 6, {3});
}

TEST(Skip2Ops, ReadBackWithoutATotalStopsAtTheDevicesLastBlock) {
  Job job(Config(0x8C, {}));
  FillChipBlocks(job, 1016, 1023);
  job.host().SetValue("BBM RB: Move Read Blocks", 1);
  job.host().SetValue("BBM RB: Read Chip Blocks From", 1020);
  job.Start();
  // four blocks are left up to the device's end, though the image has room for twelve
  EXPECT_EQ(job.nand().m_bb_mgr_p->NumBlocksReadGet(), 4u);
  job.SetReadDut(0);
  std::vector<u8> buf;
  ImagePageInfo w = job.Window(buf, 0, 12);
  ASSERT_EQ(job.nand().Read(w), ALG_RESULT_OK);
  ExpectRead(buf, 1020, 4);
  for (int d = 0; d < 4; ++d) EXPECT_EQ(job.dev(d).stats().address_overflows, 0u) << d;
}

TEST(Skip2Ops, CheckImageEccErasesOnlyTheBlocksItsTranslationGives) {
  // DUT 2 has block 0 bad: logical 0 still goes there, logical 1 to block 2, block 1 gets nothing
  Job job(Config(0xFE, {{{2, 5}, {3}, {0}, {1, 2, 9}}}));
  const std::vector<u8> data(kPageBytes, 0x3C);
  for (int d = 0; d < 4; ++d)
    for (u32 b = 0; b < 20; ++b)
      if (!job.IsBad(d, b)) job.dev(d).SetPage(b, 3, data);
  job.Start();
  EXPECT_TRUE(job.host().FailReports().empty());  // a bad block 0 fails no socket here
  ASSERT_EQ(job.nand().Erase(), ALG_RESULT_OK);
  for (int d = 0; d < 4; ++d) {
    std::set<u32> erased = {0};
    for (u32 l = 1; l < 12; ++l) erased.insert(job.Phys(d, l));
    for (u32 b = 0; b < 20; ++b) {
      if (job.IsBad(d, b)) continue;
      EXPECT_EQ(job.dev(d).PageErased(b, 3), erased.count(b) == 1) << "DUT " << d << " block " << b;
    }
  }
  EXPECT_FALSE(job.dev(2).PageErased(1, 3));
  for (int d : {0, 1, 3}) job.ExpectBadBlocksUntouched(d);
}

}  // namespace
