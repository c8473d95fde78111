// "Voicemate2" in whole jobs on the simulated programmer: both IDs refused on this build's
// device (1024 blocks), and 0x33 programmed and verified on four sockets of 2048 blocks whose
// bad blocks move the dynamic area and the first language region differently.
#include <gtest/gtest.h>

#include <array>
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

TEST(Voicemate2Job, FourSocketsOf2048BlocksEachWithItsOwnPageAndTables) {
  // DUT 0: pair 0 moves (66) and a block of region 1's last area (1000); DUT 1: the triple (80)
  // and region 0's first pair (525); DUT 2: block 10 (logical 64 has no block); DUT 3: the
  // triple (81), region 0's second pair (527) and its table block 68 (592). Logical 64 and the
  // fold 82 .. 191 are erased in the image.
  const std::array<std::vector<u32>, 4> bad = {
      {{66, 1000}, {80, kR0 + 1}, {10}, {81, kR0 + 3, kR0 + 68}}};
  stdnandtest::BigJob job({vmtest::kV2, kBlocks, kPages}, bad);
  std::vector<u8> image(size_t{kR1 + 70} * kB, 0xFF);
  for (u32 b = 0; b < 194; ++b)
    for (u32 p = 0; p < kPages; ++p) {
      if (b == 64 || b == 79 || b == 80 || (b >= 82 && b < 192)) continue;
      const std::vector<u8> page = opstest::ImagePage(b, p);
      std::copy(page.begin(), page.end(),
                image.begin() + (size_t{b} * kPages + p) * vmtest::kPageBytes);
    }
  Word(image, 79, 0, 0, 5 * kM + 0x40);
  Word(image, kR0, 0, 0, (kR0 + 1) * kM + 0x80);
  Word(image, kR0 + 1, 3, 100, (kR0 + 2) * kM);
  Word(image, kR0 + 68, 31, 2048 + 8, (kR0 + 68) * kM + 4);
  Word(image, kR1 + 68, 0, 12, 1000 * kM);
  job.host().SetImage(image);
  // The host sizes its work space by the device: 200 blocks, room for the 100 the scheme takes.
  job.Start();
  EXPECT_TRUE(job.host().FailReports().empty());
  const std::pair<u32, u32> windows[] = {{0, 194}, {kR0, 4}, {kR0 + 68, 2}, {kR1 + 68, 2}};
  for (auto [beg, num] : windows) ASSERT_EQ(job.Run(beg, num, true), ALG_RESULT_OK) << beg;
  for (auto [beg, num] : windows) ASSERT_EQ(job.Run(beg, num, false), ALG_RESULT_OK) << beg;
  EXPECT_TRUE(job.host().FailReports().empty());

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
    const std::pair<u32, u32> placed[] = {
        {66, pair0[d] + 1}, {78, pair0[d] + 13}, {81, triple[d] + 2}, {40, 40 + moved},
        {63, 63 + moved},   {192, 192},          {193, 193}};
    for (auto [l, at] : placed)
      for (u32 p = 0; p < kPages; p += 5) EXPECT_EQ(job.dev(d).Page(at, p), job.Page(l, p)) << l;
    // Each programmed once: 64 (DUT 2: logical 63; logical 64 has no block there), the fold's
    // last block; nothing reached the blocks the fold skips.
    EXPECT_EQ(job.dev(d).ProgramCount(64, 3), 1u);
    EXPECT_EQ(job.dev(d).ProgramCount(192, 7), 1u);
    EXPECT_EQ(job.dev(d).ProgramCount(100, 0), 0u);
    if (d == 0) {
      EXPECT_EQ(job.dev(d).ProgramCount(66, 0), job.Marked(0, 0));
    }

    // Table words follow the socket's map; each rewritten word has its ECC beside it.
    auto check = [&](u32 table_at, u32 ecc_at, u32 page, u32 offset, u32 want, bool moved) {
      const std::vector<u8> t = job.dev(d).Page(table_at, page);
      const std::vector<u8> c = job.dev(d).Page(ecc_at, page);
      EXPECT_EQ(vmtest::GetBe(t.data() + offset), want) << table_at;
      const u8 bytes[4] = {static_cast<u8>(want >> 24), static_cast<u8>(want >> 16),
                           static_cast<u8>(want >> 8), static_cast<u8>(want)};
      EXPECT_EQ(vmtest::GetBe(c.data() + offset),
                moved ? vmtest::HammingWord(bytes, 4) : 0xFFFFFFFFu)
          << ecc_at;
    };
    check(triple[d], triple[d] + 1, 0, 0, (triple[d] + 2) * kM + 0x40, true);
    check(a0[d], b0[d], 0, 0, (a0[d] + 1) * kM + 0x80, a0[d] != kR0);
    check(a0[d] + 1, b0[d] + 1, 3, 100, b0[d] * kM, b0[d] != kR0 + 2);
    check(c0[d], c0[d] + 1, 31, 2048 + 8, c0[d] * kM + 4, c0[d] != kR0 + 68);
    const u32 at1000 = d == 0 ? 1001 : 1000;
    check(kR1 + 68, kR1 + 69, 0, 12, at1000 * kM, d == 0);
  }
}

}  // namespace
