// 0xDE in whole jobs on the simulated programmer, four sockets with their own bad blocks: a
// program job writes each socket's record and list into block 0 and each bad block's data into
// its replacement; a second job with "bad block detection" on, started from the first job's
// dumps, finds every socket's bad blocks in its list.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "Block0Support.h"
#include "ecc/crc.h"
#include "table/TableJob.h"

namespace {

using block0test::Bytes;
using block0test::Le32;
using block0test::Slice;
using tabletest::TableJob;

const std::array<std::vector<u32>, 4> kBad = {{{7, 300}, {5, 1023}, {}, {2, 3, 9, 1010}}};
constexpr u32 kReserved = 20;
constexpr u32 kBlocks = 16;  // logical blocks programmed

void SetJob(sim::Host& host, u32 detection) {
  host.SetValue("Bad block handling type", block0test::kLexmark);
  host.SetValue("Lex: Manufactory ID", 0xC2);
  host.SetValue("Lex: Device ID", 0xF1);
  host.SetValue("Lex: Number of Reserved blocks", kReserved);
  host.SetValue("Check BB Marker In DataFile", 0);
  host.SetValue("bad block detection", detection);
}

// The 16-byte spare slot of a 512-byte sector: 00, CRC low byte, two image bytes, E three times.
Bytes Slot(const u8* sector, const u8* image_slot) {
  Bytes w(512);
  for (u32 i = 0; i < 512; ++i) w[i] = sector[(i & ~3u) + 3 - (i & 3)];
  Bytes slot = {0x00, static_cast<u8>(ecc::crc16_mcrf4xx(w.data(), 512)), image_slot[2],
                image_slot[3]};
  const Bytes e = Le32(block0test::SectorCode(sector));
  for (int k = 0; k < 3; ++k) slot.insert(slot.end(), e.begin(), e.end());
  return slot;
}

// words: main-area bus words per page.
Bytes ExpectedRecord(u32 bad_max, u32 words) {
  Bytes page = tabletest::ImagePage(0, 0);
  const std::pair<u32, u32> fields[] = {{68, 0xF1C2},           {72, words * 64},
                                        {76, 1024 * words * 64}, {104, bad_max},
                                        {108, 130048},         {132, 2048}};
  for (auto [at, v] : fields) {
    const Bytes b = Le32(v);
    std::copy(b.begin(), b.end(), page.begin() + at);
  }
  const Bytes slot = Slot(page.data(), page.data() + 2048);
  std::copy(slot.begin(), slot.end(), page.begin() + 2048);
  return page;
}

Bytes ExpectedList(const std::vector<u32>& bad) {
  Bytes page = tabletest::ImagePage(0, 63);
  for (size_t j = 0; j < bad.size(); ++j) {
    const Bytes b = Le32(bad[j] << 16 | (1024 - static_cast<u32>(j) - 1));
    std::copy(b.begin(), b.end(), page.begin() + 1024 + 4 * static_cast<long>(j));
  }
  const Bytes slot = Slot(page.data() + 1024, page.data() + 2048 + 32);
  std::copy(slot.begin(), slot.end(), page.begin() + 2048 + 32);
  return page;
}

// Where logical block l lies on a socket: along the replacement chain.
u32 Home(const std::vector<u32>& bad, u32 l) {
  u32 b = l;
  for (;;) {
    const auto it = std::find(bad.begin(), bad.end(), b);
    if (it == bad.end()) return b;
    b = 1024 - static_cast<u32>(it - bad.begin()) - 1;
  }
}

std::vector<u32> Listed(TableJob& job, u32 d) {
  return schemetest::ListedBadBlocks(job.mgr(), d);
}

class LexmarkJob : public ::testing::TestWithParam<u32> {};

TEST_P(LexmarkJob, RecordsListsAndReplacementsReadBackByTheNextJob) {
  const u32 width = GetParam();
  TableJob::Contents dumps;
  {
    TableJob job(kBad, width);
    SetJob(job.host(), 0);
    job.Start();
    EXPECT_TRUE(job.LogHas("Bad blocking scheme = Lexmark RBA style"));
    ASSERT_EQ(job.Run(0, kBlocks, true), ALG_RESULT_OK);
    ASSERT_EQ(job.Run(0, kBlocks, false), ALG_RESULT_OK);
    EXPECT_TRUE(job.host().FailReports().empty());
    for (u32 b = 0; b < 1024; ++b)
      ASSERT_EQ(job.host().BlockFlagGet(BLKFLAG_PROGRAM, b), b < 1024 - kReserved) << b;
    for (int d = 0; d < 4; ++d) {
      SCOPED_TRACE("DUT " + std::to_string(d));
      EXPECT_EQ(job.dev(d).Page(0, 0), ExpectedRecord(20, 2048 * 8 / width));
      EXPECT_EQ(job.dev(d).Page(0, 63), ExpectedList(kBad[d]));
      for (u32 p = 1; p < 63; p += 13) EXPECT_EQ(job.dev(d).Page(0, p), tabletest::ImagePage(0, p));
      std::vector<u32> homes;
      for (u32 l = 1; l < kBlocks; ++l) {
        const u32 at = Home(kBad[d], l);
        homes.push_back(at);
        for (u32 p = 0; p < 64; p += 9) ASSERT_EQ(job.dev(d).Page(at, p), tabletest::ImagePage(l, p)) << l;
      }
      // The reserve holds nothing but replacements (bad blocks carry only their marks).
      for (u32 b = 1024 - kReserved; b < 1024; ++b)
        if (std::find(homes.begin(), homes.end(), b) == homes.end()) {
          EXPECT_EQ(job.dev(d).ProgramCount(b, 2), 0u) << b;
        }
    }
    job.End();
    dumps = job.Dump();
  }

  TableJob again(kBad, width, kDevBlocks, 0, dumps);
  SetJob(again.host(), 1);
  again.Start();
  EXPECT_TRUE(again.host().FailReports().empty());
  EXPECT_FALSE(again.LogHas("As error met"));
  for (u32 d = 0; d < 4; ++d) EXPECT_EQ(Listed(again, d), kBad[d]) << "DUT " << d;
  // The same replacements: the first job's pages verify.
  ASSERT_EQ(again.Run(0, kBlocks, false), ALG_RESULT_OK);
  EXPECT_TRUE(again.host().FailReports().empty());
}

INSTANTIATE_TEST_SUITE_P(Bus, LexmarkJob, ::testing::Values(8u, 16u),
                         [](const auto& info) { return "x" + std::to_string(info.param); });

}  // namespace
