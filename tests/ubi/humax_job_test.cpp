// Whole jobs of the UBI schemes that build their template pages, 0xFA "HUMAX UBI Style" and 0xFD
// "HUMAX IP8855E Ubi Style", on the simulated programmer: a three-record UBI image, four sockets
// with their own factory bad blocks, x8 and x16. Blank UBI data blocks and the spare UBI blocks
// carry the built erase-counter header page with its parity; 0xFD's block 0 carries each
// socket's own boot page.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include "schemes/reserve_fs/UbiEcHeader.h"
#include "tests/ops/OpsJob.h"
#include "tests/ubi/BuiltPages.h"
#include "tests/ubi/UbiImage.h"

namespace {

using ubitest::Bytes;
using ubitest::Slice;
using ubitest::SwapPairs;

constexpr u32 kHumax = 0xFA;
constexpr u32 kIp8855e = 0xFD;
constexpr u32 kMain = opstest::kMainBytes;

struct Part {
  u32 first_logical, lsize, pstart, psize;
  u8 flag;
};
// Logical 1..3, 4..7 and 8..10; spare UBI blocks 11..14 (record 0) and 15..30 (record 1).
const Part kParts[3] = {{1, 3, 1, 7, 1}, {4, 4, 8, 20, 1}, {8, 3, 32, 8, 2}};
constexpr u32 kBlankData = 5;     // a UBI data block whose image page 0 is blank
constexpr u32 kDataAtSpare = 17;  // a spare position whose image page 0 is not blank
constexpr u32 kRange = 34;        // logical 31..33 are not programmed
const std::array<std::vector<u32>, 4> kBad = {{{3, 40}, {}, {2, 5, 12, 33}, {7, 20, 27}}};
// Boot header bytes 24..31 per socket: (PStart + bad blocks below it) x 64 of records 1 and 2.
const std::array<Bytes, 4> kBootAddresses = {{{0x40, 0x02, 0, 0, 0x40, 0x08, 0, 0},
                                              {0x00, 0x02, 0, 0, 0x00, 0x08, 0, 0},
                                              {0x80, 0x02, 0, 0, 0xC0, 0x08, 0, 0},
                                              {0x40, 0x02, 0, 0, 0xC0, 0x08, 0, 0}}};
const u8 kSeq0[4] = {0x12, 0x34, 0x56, 0x78};
const u8 kSeq1[4] = {0xA1, 0xB2, 0xC3, 0xD4};

// Both schemes' sector parity in the spare area of a logical page.
void AddParity(u32 scheme, Bytes& page) {
  if (scheme == kIp8855e)
    ubitest::AddIp8855eParity(page, kMain);
  else
    ubitest::AddHumaxParity(page, kMain);
}

Bytes TemplatePage(u32 scheme, const u8 seq[4], bool x16) {
  Bytes p(opstest::kPageBytes, 0xFF);
  UbiEcHeader::Write(
      p.data(), seq,
      scheme == kHumax ? UbiEcHeader::Order::WordReversed : UbiEcHeader::Order::Standard);
  AddParity(scheme, p);
  if (x16) SwapPairs(p);
  return p;
}

Bytes BootPage(int d) {
  Bytes p(opstest::kPageBytes, 0xFF);
  const Bytes head = {0x53, 0x34, 0x35, 0x33, 0x1F, 0x0B, 0x0E, 0x0E, 0x0F, 0x0E, 0x00, 0x00,
                      0x33, 0x00, 0x00, 0x00, 0x05, 0x03, 0x03, 0x01, 0x40, 0x40, 0x01, 0x01};
  std::copy(head.begin(), head.end(), p.begin());
  std::copy(kBootAddresses[d].begin(), kBootAddresses[d].end(), p.begin() + 24);
  const Bytes tail = {0x00, 0x04, 0x00, 0x00};
  std::copy(tail.begin(), tail.end(), p.begin() + 48);
  AddParity(kIp8855e, p);
  return p;
}

// The n-th good block of a partition's range on a DUT, or none.
u32 GoodBlock(const opstest::Job& job, int d, const Part& r, u32 n) {
  for (u32 b = r.pstart; b < r.pstart + r.psize; ++b) {
    if (job.IsBad(d, b)) continue;
    if (n-- == 0) return b;
  }
  return ubitest::kNone;
}

struct JobCase {
  u32 scheme;
  bool x16;
};

class BuiltUbiJob : public ::testing::TestWithParam<JobCase> {};

TEST_P(BuiltUbiJob, BuiltPagesOnBlankAndSpareBlocksAroundEachSocketsBadBlocks) {
  const JobCase c = GetParam();
  opstest::JobConfig jc;
  jc.range_blocks = kRange;
  jc.scheme = c.scheme;
  jc.x16 = c.x16;
  jc.bad_blocks = kBad;
  opstest::Job job(jc);

  Bytes header(opstest::kPageBytes, 0xFF);
  ubitest::PutLe32(&header[4], 3);
  Bytes table(240, 0x00);
  for (u32 i = 0; i < 3; ++i) {
    const Part& r = kParts[i];
    const u32 f[4] = {r.first_logical - 1, r.lsize, r.pstart, r.psize};
    for (u32 k = 0; k < 4; ++k) ubitest::PutLe32(&table[16 * i + 4 * k], f[k]);
  }
  if (c.x16) SwapPairs(table);  // the table as bus words
  std::copy(table.begin(), table.end(), header.begin() + 512);
  for (u32 i = 0; i < 15; ++i) header[752 + i] = i < 3 ? kParts[i].flag : 0;
  job.SetImagePage(0, 0, header);
  Bytes first = opstest::ImagePage(1, 0);
  std::copy(kSeq0, kSeq0 + 4, first.begin() + 24);
  job.SetImagePage(1, 0, first);
  first = opstest::ImagePage(4, 0);
  std::copy(kSeq1, kSeq1 + 4, first.begin() + 24);
  job.SetImagePage(4, 0, first);
  const Bytes blank(opstest::kPageBytes, 0xFF);
  job.SetImagePage(kBlankData, 0, blank);
  for (u32 l = 11; l < 31; ++l)
    if (l != kDataAtSpare) job.SetImagePage(l, 0, blank);

  job.Start();
  ASSERT_TRUE(job.host().FailReports().empty());
  ASSERT_EQ(job.ProgramAll(), ALG_RESULT_OK);
  ASSERT_EQ(job.VerifyAll(), ALG_RESULT_OK);
  EXPECT_TRUE(job.host().FailReports().empty());

  const Bytes tpl[2] = {TemplatePage(c.scheme, kSeq0, c.x16), TemplatePage(c.scheme, kSeq1, c.x16)};
  {
    // The erase-counter headers byte for byte, and the parity of the three blank sectors.
    Bytes logical = tpl[0];
    if (c.x16) SwapPairs(logical);
    const Bytes want_header =
        c.scheme == kHumax
            ? Bytes{0x23, 0x49, 0x42, 0x55, 0, 0, 0, 0x01, 0, 0, 0,    0,    0,    0,
                    0,    0,    0,    0x08, 0, 0, 0, 0x10, 0, 0, 0x12, 0x34, 0x56, 0x78}
            : Bytes{0x55, 0x42, 0x49, 0x23, 0x01, 0, 0, 0, 0,    0, 0,    0,    0,    0,
                    0,    0,    0,    0,    0x08, 0, 0, 0, 0x10, 0, 0x12, 0x34, 0x56, 0x78};
    EXPECT_EQ(Slice(logical, 0, 28), want_header);
    EXPECT_EQ(Slice(logical, 28, 32), Bytes(32, 0x00));
    EXPECT_EQ(Slice(logical, 60, 4), c.scheme == kHumax ? (Bytes{0x10, 0x8A, 0x73, 0x48})
                                                        : (Bytes{0xF0, 0xEF, 0x31, 0x82}));
    for (u32 s = 1; s < 4; ++s)
      EXPECT_EQ(c.scheme == kHumax ? Slice(logical, kMain + 16 * s + 9, 7)
                                   : Slice(logical, kMain + 12 + 13 * s, 13),
                c.scheme == kHumax ? (Bytes{0x5A, 0x5C, 0xA9, 0x0D, 0x3F, 0x49, 0xC0})
                                   : (Bytes{0x08, 0x75, 0x8B, 0x6F, 0x48, 0x36, 0xA6, 0xBC, 0x16,
                                            0x61, 0x58, 0xDB, 0x52}));
  }

  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    std::set<u32> used;
    auto expect_unprogrammed = [&](u32 b, u32 from_page) {
      for (u32 pg = from_page; pg < opstest::kPages; ++pg)
        ASSERT_EQ(job.dev(d).ProgramCount(b, pg), 0u) << "block " << b << " page " << pg;
    };

    if (c.scheme == kIp8855e) {
      used.insert(0);
      EXPECT_EQ(job.dev(d).Page(0, 0), BootPage(d));
      expect_unprogrammed(0, 1);
    }
    for (const Part& r : kParts)
      for (u32 k = 0; k < r.lsize; ++k) {
        const u32 l = r.first_logical + k;
        const u32 b = GoodBlock(job, d, r, k);
        ASSERT_NE(b, ubitest::kNone);
        used.insert(b);
        if (l == kBlankData) {
          EXPECT_EQ(job.dev(d).Page(b, 0), tpl[1]);
          expect_unprogrammed(b, 1);
          continue;
        }
        for (u32 pg = 0; pg < opstest::kPages; ++pg)
          ASSERT_EQ(job.dev(d).Page(b, pg),
                    Slice(job.image(), (size_t{l} * opstest::kPages + pg) * opstest::kPageBytes,
                          opstest::kPageBytes))
              << "logical " << l << " page " << pg;
      }
    // Spare UBI blocks: the k-th after the data of its range, none past the range's end.
    u32 logical = 11;
    for (u32 i = 0; i < 2; ++i) {
      const Part& r = kParts[i];
      u32 bad = 0;
      for (u32 b = r.pstart; b < r.pstart + r.psize; ++b) bad += job.IsBad(d, b);
      u32 formatted = 0;
      for (u32 k = 0; k < r.psize - r.lsize; ++k, ++logical) {
        const u32 b = GoodBlock(job, d, r, r.lsize + k);
        if (b == ubitest::kNone) continue;
        ++formatted;
        used.insert(b);
        if (logical == kDataAtSpare) {
          expect_unprogrammed(b, 0);
          continue;
        }
        EXPECT_EQ(job.dev(d).Page(b, 0), tpl[i]) << "block " << b;
        expect_unprogrammed(b, 1);
      }
      EXPECT_EQ(formatted, r.psize - r.lsize - bad) << "partition " << i;
    }
    // The header block, plain spare blocks, gaps and everything past the ranges stay erased.
    for (u32 b = 0; b < 64; ++b)
      if (used.count(b) == 0 && !job.IsBad(d, b)) expect_unprogrammed(b, 0);
    job.ExpectBadBlocksUntouched(d);
  }
}

INSTANTIATE_TEST_SUITE_P(Ubi, BuiltUbiJob,
                         ::testing::Values(JobCase{kHumax, false}, JobCase{kHumax, true},
                                           JobCase{kIp8855e, false}, JobCase{kIp8855e, true}),
                         [](const ::testing::TestParamInfo<JobCase>& info) {
                           return std::string(info.param.scheme == kHumax ? "HumaxUbi"
                                                                          : "Ip8855e") +
                                  (info.param.x16 ? "X16" : "X8");
                         });

}  // namespace
