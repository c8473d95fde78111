// "Voicemate2" in whole jobs on the simulated programmer: both IDs refused on this build's
// device (1024 blocks), and 0x33 programmed and verified on four sockets of 2048 blocks whose
// bad blocks move the dynamic area and the first language region differently.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "VoicemateSupport.h"
#include "support/HostChecks.h"
#include "tests/ops/OpsJob.h"
#include "tests/support/StdNandJob.h"

namespace {

TEST(Voicemate2Job, ThisBuildsDeviceIsRefusedAtSetUp) {
  for (u32 scheme : {vmtest::kV2, vmtest::kV21}) {
    SCOPED_TRACE(scheme);
    opstest::JobConfig jc;
    jc.scheme = scheme;
    opstest::Job job(jc);
    job.host().SetValue("Voicemate2 - language cnt", 4);
    const HostError e = hostcheck::Raised([&] { job.Start(); });
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.File(), scheme == vmtest::kV2 ? "BBMgr_Voicemate2" : "BBMgr_Voicemate2_1_27");
    EXPECT_EQ(e.Text(), "Voicemate2 language regions overlap the skip areas.");
    EXPECT_TRUE(job.LogHas("Bad blocking scheme = Voicemate2"));
    EXPECT_TRUE(job.host().FlagSets().empty());
  }
}

constexpr u32 kBlocks = 2048, kPages = 32;
constexpr u32 kM = 2048 * kPages;
constexpr u32 kB = vmtest::kPageBytes * kPages;
constexpr u32 kR0 = kBlocks - 1524, kR1 = kR0 + 398;

void Word(std::vector<u8>& image, u32 block, u32 page, u32 offset, u32 w) {
  vmtest::PutBe(image, (size_t{block} * kPages + page) * vmtest::kPageBytes + offset, w);
}

// An image of `blocks` erased blocks with the pattern pages in the blocks of `patterned`.
std::vector<u8> Image(u32 blocks, const std::function<bool(u32)>& patterned) {
  std::vector<u8> image(size_t{blocks} * kB, 0xFF);
  for (u32 b = 0; b < blocks; ++b)
    for (u32 p = 0; b < 200 && patterned(b) && p < kPages; ++p) {
      const std::vector<u8> page = opstest::ImagePage(b, p);
      std::copy(page.begin(), page.end(),
                image.begin() + (size_t{b} * kPages + p) * vmtest::kPageBytes);
    }
  return image;
}

// Programs and verifies the windows {first block, blocks}; no socket fails.
void ProgramAndVerify(stdnandtest::BigJob& job, const std::vector<std::pair<u32, u32>>& windows) {
  job.Start();
  EXPECT_TRUE(job.host().FailReports().empty());
  for (auto [beg, num] : windows) ASSERT_EQ(job.Run(beg, num, true), ALG_RESULT_OK) << beg;
  for (auto [beg, num] : windows) ASSERT_EQ(job.Run(beg, num, false), ALG_RESULT_OK) << beg;
  EXPECT_TRUE(job.host().FailReports().empty());
}

// DUT d's blocks hold the logical blocks' pages ({logical, block}).
void ExpectPlaced(stdnandtest::BigJob& job, int d, const std::vector<std::pair<u32, u32>>& placed) {
  for (auto [l, at] : placed)
    for (u32 p = 0; p < kPages; p += 5) EXPECT_EQ(job.dev(d).Page(at, p), job.Page(l, p)) << l;
}

// The table word at (page, offset) of DUT d's block table_at is want; its ECC block ecc_at holds
// the word's Hamming word when the word was rewritten, else the image's erased bytes.
void ExpectWord(stdnandtest::BigJob& job, int d, u32 table_at, u32 ecc_at, u32 page, u32 offset,
                u32 want, bool rewritten) {
  const std::vector<u8> t = job.dev(d).Page(table_at, page);
  const std::vector<u8> c = job.dev(d).Page(ecc_at, page);
  EXPECT_EQ(vmtest::GetBe(t.data() + offset), want) << table_at;
  EXPECT_EQ(vmtest::GetBe(c.data() + offset), rewritten ? vmtest::WordHamming(want) : 0xFFFFFFFFu)
      << ecc_at;
}

TEST(Voicemate2Job, FourSocketsOf2048BlocksEachWithItsOwnPageAndTables) {
  // DUT 0: pair 0 moves (66) and a block of region 1's last area (1000); DUT 1: the triple (80)
  // and region 0's first pair (525); DUT 2: block 10 (logical 64 has no block); DUT 3: the
  // triple (81), region 0's second pair (527) and its table block 68 (592). Logical 64 and the
  // fold 82 .. 191 are erased in the image.
  const std::array<std::vector<u32>, 4> bad = {
      {{66, 1000}, {80, kR0 + 1}, {10}, {81, kR0 + 3, kR0 + 68}}};
  stdnandtest::BigJob job({vmtest::kV2, kBlocks, kPages}, bad);
  std::vector<u8> image = Image(kR1 + 70, [](u32 b) {
    return b != 64 && b != 79 && b != 80 && (b < 82 || b >= 192) && b < 194;
  });
  Word(image, 79, 0, 0, 5 * kM + 0x40);
  Word(image, kR0, 0, 0, (kR0 + 1) * kM + 0x80);
  Word(image, kR0 + 1, 3, 100, (kR0 + 2) * kM);
  Word(image, kR0 + 68, 31, 2048 + 8, (kR0 + 68) * kM + 4);
  Word(image, kR1 + 68, 0, 12, 1000 * kM);
  job.host().SetImage(image);
  // The host sizes its work space by the device: 200 blocks, room for the 100 the scheme takes.
  ProgramAndVerify(job, {{0, 194}, {kR0, 4}, {kR0 + 68, 2}, {kR1 + 68, 2}});

  // Where each socket's dynamic area and region 0 begin.
  const std::array<u32, 4> pair0 = {67, 65, 65, 65}, triple = {81, 81, 79, 82};
  const std::array<u32, 4> a0 = {kR0, kR0 + 2, kR0, kR0}, b0 = {kR0 + 2, kR0 + 4, kR0 + 2, kR0 + 4};
  const std::array<u32, 4> c0 = {kR0 + 68, kR0 + 68, kR0 + 68, kR0 + 69};
  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    std::map<u32, u32> e = vmtest::CleanEntriesV2(kBlocks);
    for (u32 k = 0; k < 7; ++k) {
      e[2 + 2 * k] = pair0[d] + 2 * k;
      e[3 + 2 * k] = pair0[d] + 2 * k + 2;
    }
    e[16] = triple[d], e[17] = e[18] = triple[d] + 3;
    e[100] = a0[d], e[101] = b0[d], e[103] = c0[d], e[104] = c0[d] + 1;
    const std::vector<u8> page = vmtest::MngPage(e, bad[d], kM);
    EXPECT_EQ(job.dev(d).Page(0, 0), page);
    EXPECT_EQ(job.dev(d).Page(pair0[d], 0), page);

    // Image blocks: pairs, the triple's last block, skip-area blocks, the block after the fold.
    const u32 moved = d == 2 ? 1 : 0;
    ExpectPlaced(job, d,
                 {{66, pair0[d] + 1},
                  {78, pair0[d] + 13},
                  {81, triple[d] + 2},
                  {40, 40 + moved},
                  {63, 63 + moved},
                  {192, 192},
                  {193, 193}});
    // Each programmed once: 64 (DUT 2: logical 63; logical 64 has no block there), the fold's
    // last block; nothing reached the blocks the fold skips.
    EXPECT_EQ(job.dev(d).ProgramCount(64, 3), 1u);
    EXPECT_EQ(job.dev(d).ProgramCount(192, 7), 1u);
    EXPECT_EQ(job.dev(d).ProgramCount(100, 0), 0u);
    if (d == 0) {
      EXPECT_EQ(job.dev(d).ProgramCount(66, 0), job.Marked(0, 0));
    }

    // Table words follow the socket's map; each rewritten word has its ECC beside it.
    auto check = [&](u32 table_at, u32 ecc_at, u32 page, u32 offset, u32 want, bool rewritten) {
      ExpectWord(job, d, table_at, ecc_at, page, offset, want, rewritten);
    };
    check(triple[d], triple[d] + 1, 0, 0, (triple[d] + 2) * kM + 0x40, true);
    check(a0[d], b0[d], 0, 0, (a0[d] + 1) * kM + 0x80, a0[d] != kR0);
    check(a0[d] + 1, b0[d] + 1, 3, 100, b0[d] * kM, b0[d] != kR0 + 2);
    check(c0[d], c0[d] + 1, 31, 2048 + 8, c0[d] * kM + 4, c0[d] != kR0 + 68);
    const u32 at1000 = d == 0 ? 1001 : 1000;
    check(kR1 + 68, kR1 + 69, 0, 12, at1000 * kM, d == 0);
  }
}

// 0x41 on four 2048-block sockets, four regions (R_0 = 456): DUT 0: S moves (65); DUT 1: pair 2
// (70), the first block of 129 .. 384 (130 is bad: 129 stays) and region 0's second pair (458);
// DUT 2: block 10; DUT 3: W2 (84) and region 0's table block 68 (524).
TEST(Voicemate2Job, FourSocketsOf2048BlocksFourRegions) {
  constexpr u32 r0 = kBlocks - 4 * 398;
  const std::array<std::vector<u32>, 4> bad = {{{65}, {70, 130, r0 + 2}, {10}, {84, r0 + 68}}};
  stdnandtest::BigJob job({vmtest::kV21, kBlocks, kPages}, bad);
  job.host().SetValue("Voicemate2 - language cnt", 4);
  std::vector<u8> image = Image(r0 + 70, [](u32 b) {
    return b != 64 && b != 80 && b != 81 && b != 84 && b != 85 && (b < 88 || b >= 128) && b < 131;
  });
  Word(image, 80, 0, 0, 7 * kM + 0x40);
  Word(image, 84, 1, 2048 + 60, 0x1000);
  Word(image, r0 + 1, 0, 8, (r0 + 2) * kM + 0x20);
  Word(image, r0 + 68, 2, 0, 130 * kM);
  Word(image, r0 + 68, 2, 4, (r0 + 68) * kM);
  job.host().SetImage(image);
  ProgramAndVerify(job, {{0, 131}, {r0, 4}, {r0 + 68, 2}});

  const std::array<u32, 4> s = {66, 65, 65, 65};
  const std::array<std::array<u32, 7>, 4> pairs = {{{67, 69, 71, 73, 75, 77, 79},
                                                    {66, 68, 71, 73, 75, 77, 79},
                                                    {66, 68, 70, 72, 74, 76, 78},
                                                    {66, 68, 70, 72, 74, 76, 78}}};
  const std::array<u32, 4> w1 = {81, 81, 80, 80}, w2 = {85, 85, 84, 85};
  const std::array<u32, 4> b0 = {r0 + 2, r0 + 3, r0 + 2, r0 + 2};
  const std::array<u32, 4> c0 = {r0 + 68, r0 + 68, r0 + 68, r0 + 69};
  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    std::map<u32, u32> e{{0, 1},          {1, 65},     {2, s[d]},       {17, w1[d]},
                         {18, w1[d] + 4}, {19, w2[d]}, {20, w2[d] + 4}, {21, w2[d] + 4},
                         {22, 129},       {23, 129},   {24, 385},       {25, 385},
                         {26, 449}};
    for (u32 k = 0; k < 7; ++k) e[3 + 2 * k] = pairs[d][k], e[4 + 2 * k] = pairs[d][k] + 2;
    for (u32 i = 0; i < 4; ++i) {
      const u32 r = r0 + 398 * i;
      e[100 + 6 * i] = r, e[101 + 6 * i] = r + 2, e[102 + 6 * i] = r + 68;
      e[103 + 6 * i] = r + 68, e[104 + 6 * i] = r + 69, e[105 + 6 * i] = r + 398;
    }
    e[101] = b0[d], e[103] = c0[d], e[104] = c0[d] + 1;
    const std::vector<u8> page = vmtest::MngPage(e, bad[d], kM);
    EXPECT_EQ(job.dev(d).Page(0, 0), page);
    EXPECT_EQ(job.dev(d).Page(s[d], 0), page);

    const u32 moved = d == 2 ? 1 : 0;
    ExpectPlaced(job, d,
                 {{66, pairs[d][0]},
                  {79, pairs[d][6] + 1},
                  {82, w1[d] + 2},
                  {87, w2[d] + 3},
                  {40, 40 + moved},
                  {63, 63 + moved},
                  {128, 128},
                  {129, 129},
                  {130, d == 1 ? 131u : 130u}});
    EXPECT_EQ(job.dev(d).ProgramCount(64, 3), 1u);
    EXPECT_EQ(job.dev(d).ProgramCount(128, 7), 1u);
    EXPECT_EQ(job.dev(d).ProgramCount(100, 0), 0u);

    ExpectWord(job, d, w1[d], w1[d] + 1, 0, 0, (w1[d] + 2) * kM + 0x40, true);
    ExpectWord(job, d, w2[d], w2[d] + 1, 1, 2048 + 60, (w2[d] + 2) * kM + 0x1000, true);
    ExpectWord(job, d, r0 + 1, b0[d] + 1, 0, 8, b0[d] * kM + 0x20, b0[d] != r0 + 2);
    ExpectWord(job, d, c0[d], c0[d] + 1, 2, 0, (d == 1 ? 131 : 130) * kM, d == 1);
    ExpectWord(job, d, c0[d], c0[d] + 1, 2, 4, c0[d] * kM, c0[d] != r0 + 68);
  }
}

}  // namespace
