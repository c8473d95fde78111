// 0x136, 0xF7, 0x35, 0x48 and 0x27 in whole jobs on the simulated programmer (this build's
// 2048 + 64 byte x8 device), four sockets with their own bad blocks: each socket's generated
// page or block holds exactly its own bad blocks or block numbers with its code, and the image
// lies skip-mapped behind it.
#include <gtest/gtest.h>

#include <string>

#include "SkipGenSupport.h"
#include "alg/stdnand_ops.h"
#include "ecc/crc.h"
#include "table/TableJob.h"

namespace {

using namespace skipgentest;
using tabletest::ImagePage;
using tabletest::TableJob;

constexpr u32 kLogical = 1024 - 20;  // device blocks - maximum bad blocks

// Image block l's pages (every fifth) lie on physical block at of DUT d.
void ExpectImageBlock(TableJob& job, int d, u32 l, u32 at) {
  for (u32 p = 0; p < 64; p += 5)
    ASSERT_EQ(job.dev(d).Page(at, p), ImagePage(l, p)) << "image block " << l << " on " << at;
}

TEST(StorageLayerJob, BlockZeroCarriesEachSectorsCodeAndTheImageIsSkipMapped) {
  const BadSets bad = FourSockets();
  TableJob job(bad);
  job.host().SetValue("Bad block handling type", kStorageLayer);
  job.Start();
  EXPECT_TRUE(job.LogHas("Bad blocking scheme = Skip with Segger StorageLayer"));
  ASSERT_EQ(job.Run(0, 8, true), ALG_RESULT_OK);
  ASSERT_EQ(job.Run(0, 8, false), ALG_RESULT_OK);
  EXPECT_TRUE(job.host().FailReports().empty());
  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    for (u32 p = 0; p < 64; ++p)
      ASSERT_EQ(job.dev(d).Page(0, p), StorageLayerPage(ImagePage(0, p))) << p;
    for (u32 l = 1; l < 8; ++l) ExpectImageBlock(job, d, l, SkipFrom(bad[d], 0, l));
    // The last block programmed was programmed with the on-chip ECC on.
    EXPECT_EQ(job.dev(d).Feature(stdnand_ops::kFeatureOnChipEcc)[0], 0x08);
  }
}

TEST(SkipBbtJob, BlockZeroHoldsEachSocketsMapAndTheImageIsSkipMapped) {
  const BadSets bad = FourSockets();
  TableJob job(bad);
  job.host().SetValue("Bad block handling type", kSkipBbt);
  job.host().SetValue("Special partition end block", 1000);
  job.Start();
  EXPECT_TRUE(job.LogHas("Bad blocking scheme = Skip BBT"));
  for (bool program : {true, false}) {
    ASSERT_EQ(job.Run(0, 8, program), ALG_RESULT_OK);
    ASSERT_EQ(job.Run(996, 8, program), ALG_RESULT_OK);
  }
  EXPECT_TRUE(job.host().FailReports().empty());
  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    // All N = 1004 entries would fit page 0, which holds only the first N - c of them.
    Bytes map(2112, 0xFF);
    const u32 entries = kLogical - static_cast<u32>(bad[d].size());
    for (u32 i = 0; i < entries; ++i) {
      const u32 at = SkipFrom(bad[d], 0, i);
      map[2 * i] = static_cast<u8>(at >> 8);
      map[2 * i + 1] = static_cast<u8>(at);
    }
    EXPECT_EQ(job.dev(d).Page(0, 0), map);
    for (u32 p = 1; p < 64; ++p) ASSERT_EQ(job.dev(d).Page(0, p), Bytes(2112, 0xFF)) << p;
    for (u32 l = 1; l < 8; ++l) ExpectImageBlock(job, d, l, SkipFrom(bad[d], 0, l));
    for (u32 l = 996; l < 1000; ++l) ExpectImageBlock(job, d, l, SkipFrom(bad[d], 0, l));
    // Blocks from the end block on are not programmed.
    for (u32 l = 1000; l < 1004; ++l)
      EXPECT_EQ(job.dev(d).ProgramCount(SkipFrom(bad[d], 0, l), 0), 0u) << l;
  }
  // Bad blocks 5 and 6: entries 4 to 6 read 4, 7, 8; 3 and 700: entry 699 reads 701.
  const Bytes dut1 = job.dev(1).Page(0, 0), dut2 = job.dev(2).Page(0, 0);
  EXPECT_EQ(Bytes(dut1.begin() + 8, dut1.begin() + 14), (Bytes{0, 4, 0, 7, 0, 8}));
  EXPECT_EQ(Bytes(dut2.begin() + 2 * 699, dut2.begin() + 2 * 700), (Bytes{0x02, 0xBD}));
}

// The list page of a socket's listed bad blocks.
Bytes ListPage(u32 scheme, const std::vector<u32>& bad) {
  Bytes page(2112, 0xFF);
  const std::string magic = scheme == kMode4 ? "NAND128MMODE4" : "NAND002GMODE5";
  std::copy(magic.begin(), magic.end(), page.begin());
  page[13] = 0;
  const size_t n = bad.size();
  size_t at = 16;
  page[at++] = static_cast<u8>(n + 1);
  if (scheme == kMode5) page[at++] = static_cast<u8>((n + 1) >> 8);
  page[at++] = 0;
  page[at++] = 0;
  for (u32 b : bad) {
    page[at++] = static_cast<u8>(b);
    page[at++] = static_cast<u8>(b >> 8);
  }
  return page;
}

class ListBlockJob : public ::testing::TestWithParam<u32> {};

TEST_P(ListBlockJob, EachSocketsFirstGoodBlockHoldsItsListAndTheImageFollows) {
  const u32 scheme = GetParam();
  const BadSets bad = FourSockets();
  TableJob job(bad);
  job.host().SetValue("Bad block handling type", scheme);
  job.Start();
  EXPECT_TRUE(job.LogHas(scheme == kMode4 ? "Bad blocking scheme = Techsonic Mode4 style"
                                          : "Bad blocking scheme = Techsonic Mode5 style"));
  // 1005 logical blocks: the image's 1004, then the list block.
  ASSERT_EQ(job.mgr()->NumBlocksProgGet(), kLogical + 1);
  for (bool program : {true, false}) {
    ASSERT_EQ(job.Run(0, 8, program), ALG_RESULT_OK);
    ASSERT_EQ(job.Run(kLogical, 1, program), ALG_RESULT_OK);
  }
  EXPECT_TRUE(job.host().FailReports().empty());
  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    const Bytes list = ListPage(scheme, bad[d]);
    for (u32 p = 0; p < 64; ++p) ASSERT_EQ(job.dev(d).Page(0, p), list) << p;
    for (u32 l = 0; l < 8; ++l) ExpectImageBlock(job, d, l, SkipFrom(bad[d], 0, l + 1));
  }
  // Bad blocks 3 and 700.
  const Bytes dut2 = job.dev(2).Page(0, 0);
  const Bytes expect = scheme == kMode4 ? Bytes{0x03, 0x00, 0x00, 0x03, 0x00, 0xBC, 0x02}
                                        : Bytes{0x03, 0x00, 0x00, 0x00, 0x03, 0x00, 0xBC, 0x02};
  EXPECT_EQ(Bytes(dut2.begin() + 16, dut2.begin() + 16 + static_cast<long>(expect.size())), expect);
}

INSTANTIATE_TEST_SUITE_P(Modes, ListBlockJob, ::testing::Values(kMode4, kMode5));

// Page 15 of block 0 of a socket's listed bad blocks.
Bytes PalmOnePage(const std::vector<u32>& bad) {
  Bytes page(2112, 0xFF);
  auto put = [&](size_t at, u32 v) {
    for (int k = 0; k < 4; ++k) page[at + k] = static_cast<u8>(v >> (8 * k));
  };
  put(0, 0xBAADFACE);
  put(4, static_cast<u32>(bad.size()));
  for (size_t j = 0; j < bad.size(); ++j) put(8 + 4 * j, bad[j]);
  put(8 + 4 * bad.size(), 0xCAFEDEAF);
  put(2049, ecc::crc32_mpeg2_augmented(page.data(), 2048));
  return page;
}

TEST(PalmOneJob, PageFifteenOfBlockZeroListsEachSocketsBadBlocksAndTheImageIsSkipMapped) {
  const BadSets bad = FourSockets();
  TableJob job(bad);
  job.host().SetValue("Bad block handling type", kPalmOne);
  job.Start();
  EXPECT_TRUE(job.LogHas("Bad blocking scheme = Skip PalmOne"));
  ASSERT_EQ(job.Run(0, 8, true), ALG_RESULT_OK);
  ASSERT_EQ(job.Run(0, 8, false), ALG_RESULT_OK);
  EXPECT_TRUE(job.host().FailReports().empty());
  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    EXPECT_EQ(job.dev(d).Page(0, 15), PalmOnePage(bad[d]));
    for (u32 p = 0; p < 64; p += 5) {
      if (p == 15) continue;
      ASSERT_EQ(job.dev(d).Page(0, p), ImagePage(0, p)) << p;
    }
    for (u32 l = 1; l < 8; ++l) ExpectImageBlock(job, d, l, SkipFrom(bad[d], 0, l));
  }
  // No bad blocks: head, count 0, tail, and the CRC A0 25 62 C5 at spare bytes 1-4.
  const Bytes none = job.dev(3).Page(0, 15);
  EXPECT_EQ(Bytes(none.begin(), none.begin() + 12),
            (Bytes{0xCE, 0xFA, 0xAD, 0xBA, 0, 0, 0, 0, 0xAF, 0xDE, 0xFE, 0xCA}));
  EXPECT_EQ(Bytes(none.begin() + 2048, none.begin() + 2054),
            (Bytes{0xFF, 0xA0, 0x25, 0x62, 0xC5, 0xFF}));
  // Bad blocks 5 and 6: count 2, the entries, the tail at 16-19.
  const Bytes dut1 = job.dev(1).Page(0, 15);
  EXPECT_EQ(Bytes(dut1.begin() + 4, dut1.begin() + 20),
            (Bytes{2, 0, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0, 0xAF, 0xDE, 0xFE, 0xCA}));
}

}  // namespace
