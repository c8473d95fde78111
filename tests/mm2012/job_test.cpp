// 0x11F in whole jobs on the simulated programmer: this build's device (1024 blocks of 64 pages
// of 2048 + 64 bytes, x8) in four sockets, erase, blank check, program and verify. Each socket's
// windows slide past its own bad blocks; its descriptor lands in the last page of block 0 and
// page 0 of its RAW block, the boot copies sit behind their headers, and the reserved area stays
// unprogrammed.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "tests/mm2012/Mm2012Support.h"
#include "tests/table/TableJob.h"

namespace {

using mm2012test::Entry;
using mm2012test::kNone;
using mm2012test::Typed;
using tabletest::kPageBytes;
using tabletest::kPages;

constexpr u32 kBlockMain = kPages * 2048;
constexpr u32 kChecksum = 0x5EED1234;

// Boot copies at 1-3; RAW at 8; RSC 0 at 16 (3 blocks); one instance at 48 (2 blocks) and 52
// (4 blocks); 16 reserved blocks.
const std::vector<Entry> kLayout = {Typed(0x20, 1, kBlockMain),
                                    Typed(0x21, 2, kBlockMain / 2),
                                    Typed(0x22, 3, 100000),
                                    Typed(0x30, 8, 0),
                                    Typed(0x40, 16, 3 * kBlockMain, 0, 0xC0DE),
                                    Typed(0x70, 900, 4096, 2),
                                    Typed(0xA0, 48, 2 * kBlockMain),
                                    Typed(0xB0, 52, 4 * kBlockMain)};
const u32 kBootPages[3] = {64, 32, 49};

// RAW start + 1 on socket 4 (DUT 0), the RSC window on DUT 1, the instance window on DUT 2, a
// boot copy and a reserved block on DUT 3.
const std::array<std::vector<u32>, 4> kBad = {{{9}, {17}, {50}, {2, 1012}}};

// Data where the layout puts data, and in a few one-to-one blocks; erased elsewhere.
bool HasData(u32 b) {
  return (b >= 1 && b <= 3) || (b >= 8 && b <= 10) || (b >= 16 && b <= 18) || b == 48 || b == 49 ||
         (b >= 52 && b <= 55) || (b >= 140 && b <= 143) || b >= 1000;
}
std::vector<u8> Image(u32 b, u32 p) {
  return HasData(b) ? tabletest::ImagePage(b, p) : std::vector<u8>(kPageBytes, 0xFF);
}

// Where logical block l lies on DUT d (kNone: nowhere).
u32 Where(int d, u32 l) {
  if (d == 0 && l >= 8 && l <= 10) return l + 2;
  if (d == 0 && (l == 11 || l == 12)) return kNone;
  if (d == 1 && l >= 17 && l <= 40) return l + 1;
  if (d == 1 && l == 41) return kNone;
  if (d == 2 && l >= 50 && l <= 127) return l + 1;
  if (d == 2 && l == 128) return kNone;
  if (d == 3 && l == 2) return kNone;
  return l;
}

mm2012test::DescriptorValues Expected(int d) {
  mm2012test::DescriptorValues v{Where(d, 8), Where(d, 8) + 2, 128, 1023, {}, {}};
  v.rsc = {{0xC0DE, 900, 2, 4096, Where(d, 16), 0, 192, 3 * kBlockMain}};
  v.instances = {{Where(d, 48), 128, 2 * kBlockMain, kChecksum, Where(d, 52), 256, 4 * kBlockMain}};
  return v;
}

struct Mm2012Job {
  explicit Mm2012Job(const std::array<std::vector<u32>, 4>& bad = kBad) : job(bad) {
    job.host().SetValue("Bad block handling type", mm2012test::kScheme);
    mm2012test::SetEntries(job.host(), kLayout);
    mm2012test::SetChecksums(job.host(), {kChecksum});
    job.host().SetValue("MON: Number of Reserved blocks", 16);
    job.host().SetValue("bootHeaderVersion", 1);
    job.host().SetValue("StartBootAddr", 0x80000000);
    for (int d = 0; d < 4; ++d)
      for (u32 b : bad[d])
        for (u32 p = 0; p < kPages; ++p) marks[d][{b, p}] = job.dev(d).ProgramCount(b, p);
  }
  // Programs of a page before the job (the factory marks of bad blocks).
  u32 Before(int d, u32 b, u32 p) const {
    auto it = marks[d].find({b, p});
    return it == marks[d].end() ? 0 : it->second;
  }
  // Program (or verify) the layout's blocks, some one-to-one blocks and the device's end, in
  // windows of 16 blocks.
  ALG_RESULT Run(bool program) {
    for (auto [beg, num] : {std::pair<u32, u32>{0, 144}, {992, 32}})
      for (u32 b = beg; b < beg + num; b += 16)
        if (const ALG_RESULT r = job.Run(b, 16, program); r != ALG_RESULT_OK) return r;
    return ALG_RESULT_OK;
  }
  tabletest::TableJob job;
  std::array<std::map<std::pair<u32, u32>, u32>, 4> marks;
};

TEST(Mm2012Job, FourSocketsWithTheirOwnWindows) {
  Mm2012Job t;
  t.job.SetPages(Image);
  t.job.Start();
  EXPECT_TRUE(t.job.LogHas("Bad blocking scheme = BBM Mixed MM2012"));
  EXPECT_EQ(t.job.mgr()->NumBlocksProgGet(), 1008u);
  for (u32 b : {1007u, 1008u, 1023u})
    EXPECT_EQ(t.job.host().Committed(BLKFLAG_PROGRAM, b), b < 1008) << b;
  t.job.host().SetDevOp(AlgorithmTypes::ERASE);
  ASSERT_EQ(t.job.nand().Erase(), ALG_RESULT_OK);
  t.job.host().SetDevOp(AlgorithmTypes::BLANKCHECK);
  ASSERT_EQ(t.job.nand().BlankCheck(), ALG_RESULT_OK);
  t.job.host().SetDevOp(AlgorithmTypes::PROGRAM);
  ASSERT_EQ(t.Run(true), ALG_RESULT_OK);
  t.job.host().SetDevOp(AlgorithmTypes::VERIFY);
  ASSERT_EQ(t.Run(false), ALG_RESULT_OK);
  EXPECT_TRUE(t.job.host().FailReports().empty());

  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    sim::NandDevice& dev = t.job.dev(d);
    const std::vector<u8> desc = mm2012test::DescriptorPage(kPageBytes, Expected(d));
    // Block 0: the descriptor in its last page only.
    EXPECT_EQ(dev.Page(0, kPages - 1), desc);
    for (u32 p = 0; p + 1 < kPages; ++p) ASSERT_EQ(dev.ProgramCount(0, p), 0u) << p;
    // The RAW block: the descriptor in page 0 only; the two blocks after it carry their image.
    const u32 raw = Where(d, 8);
    EXPECT_EQ(dev.Page(raw, 0), desc);
    for (u32 p = 1; p < kPages; ++p) ASSERT_EQ(dev.ProgramCount(raw, p), 0u) << p;
    // The boot copies behind their headers, the image one page down.
    for (u32 b = 1; b <= 3; ++b) {
      if (Where(d, b) == kNone) {
        for (u32 p = 0; p < kPages; ++p) ASSERT_EQ(dev.ProgramCount(b, p), t.Before(d, b, p));
        continue;
      }
      EXPECT_EQ(dev.Page(b, 0),
                mm2012test::BootHeaderPage(kPageBytes, 1, 0x80000000, kBootPages[b - 1], b));
      for (u32 p = 1; p < kPages; ++p) ASSERT_EQ(dev.Page(b, p), Image(b, p - 1)) << b << " " << p;
    }
    // Every other logical block where its socket's windows put it.
    for (u32 l = 4; l < 144; ++l) {
      const u32 at = Where(d, l);
      if (l == 8 || at == kNone) continue;
      for (u32 p = 0; p < kPages; p += 9) ASSERT_EQ(dev.Page(at, p), Image(l, p)) << l << " " << p;
    }
    for (u32 l = 1000; l < 1008; ++l) ASSERT_EQ(dev.Page(l, 5), Image(l, 5)) << l;
    // The reserved area is never programmed.
    for (u32 b = 1008; b < 1024; ++b)
      for (u32 p = 0; p < kPages; ++p) {
        ASSERT_EQ(dev.ProgramCount(b, p), t.Before(d, b, p)) << b << " " << p;
      }
  }
  // The windows moved on their own sockets only.
  EXPECT_EQ(t.job.dev(0).Page(11, 3), Image(9, 3));
  EXPECT_EQ(t.job.dev(1).Page(18, 0), Image(17, 0));
  EXPECT_EQ(t.job.dev(2).Page(53, 7), Image(52, 7));
  EXPECT_EQ(t.job.dev(3).Page(53, 7), Image(53, 7));
}

// Image data in a block a socket's sliding window took from it: that socket fails while
// programming, with the block and page; the others pass.
TEST(Mm2012Job, DataLeftWithoutABlockFailsTheSocket) {
  Mm2012Job t;
  t.job.SetPages(
      [](u32 b, u32 p) { return b == 12 && p == 6 ? tabletest::ImagePage(b, p) : Image(b, p); });
  t.job.Start();
  t.job.host().SetDevOp(AlgorithmTypes::PROGRAM);
  ASSERT_EQ(t.Run(true), ALG_RESULT_OK);
  const auto& fails = t.job.host().FailReports();
  ASSERT_EQ(fails.size(), 1u);
  EXPECT_EQ(fails[0].op, AlgorithmTypes::PROGRAM);
  EXPECT_EQ(fails[0].dut_mask, 1u);
  EXPECT_EQ(fails[0].address, 12u << 12 | 6);
  EXPECT_EQ(fails[0].data, 0u);
  // The other sockets got the page in block 12; socket 4's block 12 holds RAW block 10.
  for (int d = 1; d < 4; ++d) EXPECT_EQ(t.job.dev(d).Page(12, 6), tabletest::ImagePage(12, 6));
  EXPECT_EQ(t.job.dev(0).Page(12, 6), Image(10, 6));
}

}  // namespace
