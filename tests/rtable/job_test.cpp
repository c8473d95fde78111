// The replacement-table schemes in whole jobs on the simulated programmer: four sockets of this
// build's device (x8, 2048 + 64-byte pages) with their own bad blocks in the data area, in the
// reserve and, on one socket, the top block. Each socket's tables list exactly its bad blocks and
// replacements, and each bad block's image data sits on its replacement.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <vector>

#include "RtableSupport.h"
#include "table/TableJob.h"

namespace {

using rtabletest::Bytes;
using tabletest::ImagePage;
using tabletest::kPages;
using tabletest::TableJob;

using Bad = std::array<std::vector<u32>, 4>;
using Moves = std::array<std::map<u32, u32>, 4>;

bool Has(const std::vector<u32>& v, u32 b) { return std::find(v.begin(), v.end(), b) != v.end(); }

void ExpectListed(TableJob& job, const Bad& bad) {
  for (u32 d = 0; d < 4; ++d)
    EXPECT_EQ(schemetest::ListedBadBlocks(job.mgr(), d), bad[d]) << "DUT " << d;
}

// ---------------------------------------------------------------- "Motorola NAND"

TEST(RtableJob, MotorolaTablesAndReplacementsOnFourSockets) {
  const Bad bad = {{{7}, {3, 999}, {1023}, {2, 5, 1000, 1021}}};
  const Moves moved = {{{{7, 999}}, {{3, 1000}}, {}, {{2, 999}, {5, 1001}}}};
  const std::array<std::array<u32, 5>, 4> tables = {{{1023, 1022, 1021, 1020, 1019},
                                                     {1023, 1022, 1021, 1020, 1019},
                                                     {1022, 1021, 1020, 1019, 1018},
                                                     {1023, 1022, 1020, 1019, 1018}}};
  TableJob job(bad);
  job.host().SetValue("Bad block handling type", 0xAE);
  job.Start();
  ExpectListed(job, bad);
  for (bool program : {true, false}) {
    ASSERT_EQ(job.Run(0, 16, program), ALG_RESULT_OK);
    ASSERT_EQ(job.Run(999, 5, program), ALG_RESULT_OK);
  }
  EXPECT_TRUE(job.host().FailReports().empty());

  const char* tags[5] = {"fN0i", "bB0t", "t1Bb", "bB0m", "m1Bb"};
  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    for (u32 l = 0; l < 16; ++l) {
      const auto it = moved[d].find(l);
      const u32 at = it == moved[d].end() ? l : it->second;
      for (u32 p = 0; p < kPages; p += 7) ASSERT_EQ(job.dev(d).Page(at, p), ImagePage(l, p)) << l;
    }
    for (u32 k = 0; k < 5; ++k) {
      SCOPED_TRACE(tags[k]);
      const u32 blk = tables[d][k];
      const std::vector<u8> p0 = job.dev(d).Page(blk, 0);
      // Page 0 decodes to exactly this socket's bad blocks (BBT) or replacements (BBM).
      for (u32 b = 0; b < 1024; ++b) {
        if (k < 3) {
          const u32 bits = p0[b / 4] >> (2 * (b % 4)) & 3;
          ASSERT_EQ(bits, Has(bad[d], b) ? 0u : 3u) << b;
        } else {
          const u32 e = p0[2 * b] | p0[2 * b + 1] << 8;
          const auto it = moved[d].find(b);
          ASSERT_EQ(e, it == moved[d].end() ? 0xFFFFu : it->second - 999) << b;
        }
      }
      EXPECT_EQ(std::string(p0.end() - 4, p0.end()), tags[k]);
      EXPECT_EQ(p0[2049], 0x00);
      for (u32 s = 0; s < 4; ++s)
        EXPECT_EQ(Bytes(p0, 2088 + 3 * s, 3), rtabletest::Motorola3(&p0[512 * s], 1)) << s;
      EXPECT_EQ(Bytes(p0, 2100, 8), std::vector<u8>(8, 0xFF));
      // The BBM's second page holds its codes only; every page behind the tables is erased.
      const std::vector<u8> p1 = job.dev(d).Page(blk, 1);
      EXPECT_EQ(Bytes(p1, 2088, 3), k < 3 ? std::vector<u8>(3, 0xFF) : std::vector<u8>(3, 0x00));
      EXPECT_EQ(job.dev(d).Page(blk, 2), std::vector<u8>(2112, 0xFF));
    }
  }
  for (int d = 0; d < 4; ++d) job.ExpectBadBlocksUntouched(d);
}

// ---------------------------------------------------------------- "WSP NAND Training"

TEST(RtableJob, WspPatchedTablePagesOnFourSockets) {
  const Bad bad = {{{9, 100}, {9, 983}, {1023}, {9, 10, 982}}};
  const Moves moved = {{{{9, 982}, {100, 983}}, {{9, 982}}, {}, {{9, 983}, {10, 984}}}};
  const std::array<u32, 4> next_free = {984, 983, 982, 985};
  const std::array<std::array<u32, 2>, 4> tables = {{{1023, 1022}, {1023, 1022}, {1022, 1021}, {1023, 1022}}};
  TableJob job(bad);
  job.host().SetValue("Bad block handling type", 0x94);
  job.host().SetValue("Bad Block Table Size", 40);
  job.host().SetValue("Bit Mask Table Size", 128);
  job.Start();
  ExpectListed(job, bad);
  for (bool program : {true, false}) {
    ASSERT_EQ(job.Run(0, 16, program), ALG_RESULT_OK);
    ASSERT_EQ(job.Run(96, 8, program), ALG_RESULT_OK);
    ASSERT_EQ(job.Run(1022, 2, program), ALG_RESULT_OK);
  }
  EXPECT_TRUE(job.host().FailReports().empty());

  std::vector<u32> data;
  for (u32 l = 0; l < 16; ++l) data.push_back(l);
  for (u32 l = 96; l < 104; ++l) data.push_back(l);
  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    for (u32 l : data) {
      const auto it = moved[d].find(l);
      const u32 at = it == moved[d].end() ? l : it->second;
      for (u32 p = 0; p < kPages; p += 9) ASSERT_EQ(job.dev(d).Page(at, p), ImagePage(l, p)) << l;
    }
    std::vector<u8> mask(128, 0xFF), list(40, 0xFF);
    u32 n = 0;
    for (u32 b : bad[d]) {
      if (b >= 982) continue;
      mask[b / 8] = static_cast<u8>(mask[b / 8] & ~(1u << (b % 8)));
      list[2 * n] = static_cast<u8>(b);
      list[2 * n + 1] = static_cast<u8>(b >> 8);
      ++n;
    }
    for (u32 k = 0; k < 2; ++k) {
      const u32 l = 1023 - k, blk = tables[d][k];
      SCOPED_TRACE(l);
      const std::vector<u8> free = {static_cast<u8>(next_free[d]), static_cast<u8>(next_free[d] >> 8)};
      EXPECT_EQ(job.dev(d).Page(blk, 0), rtabletest::WspPatched(ImagePage(l, 0), 12, free, false));
      EXPECT_EQ(job.dev(d).Page(blk, 3), rtabletest::WspPatched(ImagePage(l, 3), 0, mask, false));
      EXPECT_EQ(job.dev(d).Page(blk, 4), rtabletest::WspPatched(ImagePage(l, 4), 0, list, false));
      for (u32 p : {1u, 2u, 5u, 63u}) EXPECT_EQ(job.dev(d).Page(blk, p), ImagePage(l, p)) << p;
    }
    // Nothing in the reserve but replacements and tables.
    for (u32 b : {985u, 1000u, 1020u}) EXPECT_EQ(job.dev(d).ProgramCount(b, 0), 0u) << b;
  }
  for (int d = 0; d < 4; ++d) job.ExpectBadBlocksUntouched(d);
}

// ---------------------------------------------------------------- "Samsung Windows CE style"

TEST(RtableJob, WindowsCeBbfiAndShiftedImageOnFourSockets) {
  // 128 blocks, at most 20 bad: the BBFI block is logical 107. The marks sit in spare byte 2.
  const Bad bad = {{{}, {5}, {127}, {3, 126}}};
  const Moves moved = {{{}, {{5, 126}}, {{127, 125}}, {{3, 125}, {126, 124}}}};
  const std::array<u32, 4> bbfi = {127, 127, 126, 127};
  const std::array<u32, 4> count = {0, 1, 2, 3};
  TableJob job(bad, 8, 128, 0, {}, 2);
  job.host().SetValue("Bad block handling type", 0x10);
  job.SetImage(ImagePage);
  job.Start();
  ExpectListed(job, bad);
  for (bool program : {true, false}) {
    ASSERT_EQ(job.Run(0, 8, program), ALG_RESULT_OK);
    ASSERT_EQ(job.Run(100, 8, program), ALG_RESULT_OK);
  }
  EXPECT_TRUE(job.host().FailReports().empty());

  std::vector<u32> data;
  for (u32 l = 0; l < 8; ++l) data.push_back(l);
  for (u32 l = 100; l < 107; ++l) data.push_back(l);
  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    for (u32 l : data) {
      const auto it = moved[d].find(l);
      const u32 at = it == moved[d].end() ? l : it->second;
      for (u32 p = 0; p < kPages; ++p)
        ASSERT_EQ(job.dev(d).Page(at, p), p + 1 < kPages ? ImagePage(l, p + 1) : ImagePage(l + 1, 0))
            << l << " page " << p;
    }
    EXPECT_EQ(job.dev(d).Page(bbfi[d], 0), ImagePage(0, 0));
    std::vector<u8> table(2112, 0xFF);
    table[0] = static_cast<u8>(count[d]);
    table[1] = 0;
    for (auto [b, r] : moved[d]) {
      table[2 * (b + 1)] = static_cast<u8>(r);
      table[2 * (b + 1) + 1] = static_cast<u8>(r >> 8);
    }
    EXPECT_EQ(job.dev(d).Page(bbfi[d], 1), table);
    EXPECT_EQ(job.dev(d).Page(bbfi[d], 2), std::vector<u8>(2112, 0xFF));
  }
  for (int d = 0; d < 4; ++d) job.ExpectBadBlocksUntouched(d);
}

}  // namespace
