// 0x98 and 0xF0 in whole jobs on the simulated programmer, four sockets with their own bad
// blocks on a 64-block device of 2048 + 64 byte pages (x8, and the x16 form): every header copy
// of a device carries that device's boot-copy blocks, checksum and bitmap with the fragment
// codes, a tolerated bad header block is left unprogrammed; jobs from the dumps take each
// socket's bad blocks from the bitmaps, and scan the marks when one socket's bitmaps are erased.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "IceraSupport.h"
#include "support/SchemeDriver.h"
#include "support/SkipWalk.h"
#include "table/TableJob.h"

namespace {

using schemetest::IsListed;
using schemetest::ListedBadBlocks;
using schemetest::SkipFrom;
using tabletest::ImagePage;
using tabletest::kPageBytes;
using tabletest::kPages;
using tabletest::TableJob;

constexpr u32 kBlocks = 64;
constexpr u32 kMain = 2048;
constexpr u32 kHeaders = 4;

struct Form {
  u32 scheme;
  u32 width;
};

std::string Name(const testing::TestParamInfo<Form>& info) {
  return (info.param.scheme == iceratest::kBchScheme ? std::string("Bch") : std::string("Code16")) +
         "X" + std::to_string(info.param.width);
}

class IceraJob : public testing::TestWithParam<Form> {
 protected:
  bool Bch() const { return GetParam().scheme == iceratest::kBchScheme; }
  bool X16() const { return GetParam().width == 16; }
  // A page as the device holds it from one in target order.
  std::vector<u8> OnDevice(const std::vector<u8>& target) const {
    return X16() ? iceratest::Swapped(target) : target;
  }
  std::vector<u8> TargetImage(u32 b, u32 p) const { return OnDevice(ImagePage(b, p)); }
};

// Set-up and power-up, a blank check of the device (with the header area's bad blocks left out
// on their sockets), then program and verify.
void ProgramAndVerify(TableJob& job) {
  job.Start();
  ASSERT_EQ(job.nand().BlankCheck(), ALG_RESULT_OK);
  for (bool program : {true, false}) {
    ASSERT_EQ(job.Run(0, 8, program), ALG_RESULT_OK);   // header and boot copies
    ASSERT_EQ(job.Run(16, 8, program), ALG_RESULT_OK);  // the start of the file system
  }
}

TEST_P(IceraJob, EveryHeaderCopyCarriesItsSocketsBlocksAndBitmap) {
  // DUTs 1 and 2 each have one bad header block, which is tolerated.
  const std::array<std::vector<u32>, 4> bad = {{{5}, {3, 17}, {2}, {}}};
  TableJob job(bad, GetParam().width, kBlocks);
  job.host().SetValue("Bad block handling type", GetParam().scheme);
  job.host().SetValue("ICERA: Max BB in Header Area", 1);
  // What the bad header blocks hold before the job (their factory marks).
  std::array<std::vector<std::pair<std::vector<u8>, u32>>, 4> before;
  for (u32 d = 0; d < 4; ++d)
    for (u32 h = 0; h < kHeaders; ++h)
      if (IsListed(bad[d], h))
        for (u32 p = 0; p < kPages; ++p)
          before[d].emplace_back(job.dev(d).Page(h, p), job.dev(d).ProgramCount(h, p));
  ProgramAndVerify(job);
  EXPECT_TRUE(job.host().FailReports().empty());

  for (u32 d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    EXPECT_EQ(ListedBadBlocks(job.mgr(), d), bad[d]);
    const std::array<u32, 4> boot = {SkipFrom(bad[d], 4, 0), SkipFrom(bad[d], 4, 1),
                                     SkipFrom(bad[d], 4, 2), SkipFrom(bad[d], 4, 3)};
    EXPECT_EQ(boot, (d == 0 ? std::array<u32, 4>{4, 6, 7, 8} : std::array<u32, 4>{4, 5, 6, 7}));
    for (u32 h = 0; h < kHeaders; ++h) {
      SCOPED_TRACE("header block " + std::to_string(h));
      if (IsListed(bad[d], h)) {
        // Left unprogrammed on this socket.
        for (u32 p = 0; p < kPages; ++p)
          EXPECT_EQ(std::make_pair(job.dev(d).Page(h, p), job.dev(d).ProgramCount(h, p)),
                    before[d][p])
              << p;
        continue;
      }
      const std::vector<u8> header =
          iceratest::Header(TargetImage(h, 0), kMain, kBlocks, h, boot, boot[3], Bch());
      EXPECT_EQ(job.dev(d).Page(h, 0), OnDevice(header));
      EXPECT_EQ(job.dev(d).Page(h, 1),
                OnDevice(iceratest::Bitmap(bad[d], kPageBytes, kMain, Bch())));
      for (u32 p : {2u, kPages - 1}) EXPECT_EQ(job.dev(d).Page(h, p), ImagePage(h, p));
      for (u32 p : {0u, 1u}) EXPECT_EQ(job.dev(d).ProgramCount(h, p), 1u);
    }
    // Boot copies skip from block 4, the file system from block 16; the spare blocks stay erased.
    for (u32 l = 4; l < 8; ++l)
      for (u32 p : {0u, 1u, kPages - 1})
        EXPECT_EQ(job.dev(d).Page(SkipFrom(bad[d], 4, l - 4), p), ImagePage(l, p))
            << "logical " << l;
    for (u32 l = 16; l < 24; ++l)
      EXPECT_EQ(job.dev(d).Page(SkipFrom(bad[d], 16, l - 16), 0), ImagePage(l, 0))
          << "logical " << l;
    for (u32 b = boot[3] + 1; b < 16; ++b) EXPECT_TRUE(job.dev(d).PageErased(b, 0)) << b;
  }
  // The bitmap of the socket with blocks 3 and 17 bad, as the target reads it.
  const std::vector<u8> bitmap = OnDevice(job.dev(1).Page(0, 1));
  EXPECT_EQ(std::vector<u8>(bitmap.begin(), bitmap.begin() + 4), (std::vector<u8>{8, 0, 2, 0}));
  // Fragment fields of the header page at 2056 + 16 f.
  const std::vector<u8> header = OnDevice(job.dev(2).Page(0, 0));
  for (u32 f = 0; f < 4; ++f) {
    SCOPED_TRACE("fragment " + std::to_string(f));
    const u32 at = 2056 + 16 * f;
    if (Bch()) {
      EXPECT_EQ(header[at + 7], 0);
      EXPECT_EQ(header[at + 6] & 0xF0, 0);
    } else {
      std::vector<u8> copy = header;
      copy[at] = copy[at + 1] = 0;
      EXPECT_EQ(header[at] + 256u * header[at + 1], iceratest::RefCode16(copy.data() + 528 * f));
      for (u32 k = 2; k < 8; ++k) EXPECT_EQ(header[at + k], 0xFF);
    }
  }
}

// New devices holding the first job's dumps without the factory marks: the bad blocks can come
// from the bitmaps only.
TEST_P(IceraJob, BitmapsWrittenByOneJobAreReadBackByTheNext) {
  const std::array<std::vector<u32>, 4> bad = {{{5}, {17, 40}, {}, {9, 12, 33}}};
  TableJob first(bad, GetParam().width, kBlocks);
  first.host().SetValue("Bad block handling type", GetParam().scheme);
  ProgramAndVerify(first);
  ASSERT_TRUE(first.host().FailReports().empty());
  first.End();

  TableJob job({}, GetParam().width, kBlocks);
  for (u32 d = 0; d < 4; ++d)
    for (u32 b = 0; b < kBlocks; ++b) {
      if (IsListed(bad[d], b)) continue;
      for (u32 p = 0; p < kPages; ++p)
        if (!first.dev(d).PageErased(b, p)) job.dev(d).SetPage(b, p, first.dev(d).Page(b, p));
    }
  job.host().SetValue("Bad block handling type", GetParam().scheme);
  job.host().SetValue("bad block detection", 2);
  job.Start();
  EXPECT_TRUE(job.host().FailReports().empty());
  EXPECT_FALSE(job.LogHas("As error met"));
  for (u32 d = 0; d < 4; ++d) EXPECT_EQ(ListedBadBlocks(job.mgr(), d), bad[d]) << "DUT " << d;
  job.End();

  // One erased bitmap page on socket 3: the table is refused and the marks (none) are scanned.
  job.dev(1).EraseContents(2);
  job.host().ClearEventLog();
  job.Start();
  EXPECT_TRUE(job.LogHas("BB_TableAnalyzeResult ECC mismatch!"));
  EXPECT_TRUE(job.LogHas("Use BBMARK_DEFAULT BB mark style As error met"));
  EXPECT_TRUE(job.host().FailReports().empty());
  for (u32 d = 0; d < 4; ++d)
    EXPECT_EQ(ListedBadBlocks(job.mgr(), d), std::vector<u32>{}) << "DUT " << d;
  job.End();

  // With "bad block detection" 1 the power-up fails every socket and stops.
  job.host().SetValue("bad block detection", 1);
  EXPECT_THROW(job.Start(), HostError);
  EXPECT_TRUE(job.LogHas("BB mark style As error met"));
  u8 failed = 0;
  for (const auto& f : job.host().FailReports())
    if (f.op == AlgorithmTypes::BBCHECK) failed |= f.dut_mask;
  EXPECT_EQ(failed, 0xF);
}

// The copy in a tolerated bad header block reads back without a valid code (here: erased), so
// the whole table is refused and the factory marks are scanned.
TEST_P(IceraJob, ABadHeaderBlockRefusesTheTable) {
  const std::array<std::vector<u32>, 4> bad = {{{}, {}, {2}, {9}}};
  TableJob job(bad, GetParam().width, kBlocks);
  job.host().SetValue("Bad block handling type", GetParam().scheme);
  job.host().SetValue("ICERA: Max BB in Header Area", 1);
  ProgramAndVerify(job);
  ASSERT_TRUE(job.host().FailReports().empty());
  job.End();
  job.host().SetValue("bad block detection", 2);
  job.host().ClearEventLog();
  job.Start();
  EXPECT_TRUE(job.LogHas("BB_TableAnalyzeResult ECC mismatch!"));
  EXPECT_TRUE(job.LogHas("Use BBMARK_DEFAULT BB mark style As error met"));
  for (u32 d = 0; d < 4; ++d) EXPECT_EQ(ListedBadBlocks(job.mgr(), d), bad[d]) << "DUT " << d;
}

INSTANTIATE_TEST_SUITE_P(Forms, IceraJob,
                         testing::Values(Form{iceratest::kCode16Scheme, 8},
                                         Form{iceratest::kBchScheme, 8},
                                         Form{iceratest::kCode16Scheme, 16},
                                         Form{iceratest::kBchScheme, 16}),
                         Name);

// Without header copies there is no table: the marks are scanned (detection 2).
TEST(IceraJobNoHeaders, TheMarksAreScanned) {
  for (u32 scheme : {iceratest::kCode16Scheme, iceratest::kBchScheme}) {
    SCOPED_TRACE(scheme);
    const std::array<std::vector<u32>, 4> bad = {{{5}, {}, {9}, {}}};
    TableJob job(bad, 8, kBlocks);
    job.host().SetValue("Bad block handling type", scheme);
    job.host().SetValue("ICERA: Header Copies", 0);
    job.host().SetValue("bad block detection", 2);
    job.Start();
    EXPECT_TRUE(job.LogHas("Use BBMARK_DEFAULT BB mark style As error met"));
    for (u32 d = 0; d < 4; ++d) EXPECT_EQ(ListedBadBlocks(job.mgr(), d), bad[d]) << "DUT " << d;
  }
}

}  // namespace
