// "Samsung GBBM2_UPCB" in whole jobs on the simulated programmer with this build's device (2048 +
// 64 bytes, x8), the image carrying its own special blocks: the image's locked PCB block as
// logical block L + 2 (location 0) or as the image's last block (location 1).
#include <gtest/gtest.h>

#include "schemes/reserve_fs/BBMgr_GBBM2_UPCB.h"
#include "tests/gbbm/GbbmJob.h"

namespace {

using gbbmjob::kLogical;
using gbbmjob::kUnlocked;
using gbbmjob::Socket;
using gbbmtest::LargeSlot;
using gbbmtest::Put;
using gbbmtest::Slice;

constexpr u32 kMain = opstest::kMainBytes;

const Socket kSockets[4] = {
    {{1000, 1002, 1023}, {{5, 1022}, {150, 1003}}},
    {{1000, 1001, 1022}, {{7, 1021}, {60, 1020}, {500, 1002}}},
    {{1000, 1001, 1023}, {{99, 1022}, {100, 1002}}},
    {{1001, 1002, 1023}, {{3, 1021}, {998, 1003}}},
};

// Page 0 of a PCB block: the image page with its first two sections and slots the PCB's.
std::vector<u8> PcbPage(const char* sig, u32 next, u32 image_block) {
  std::vector<u8> want = opstest::ImagePage(image_block, 0);
  for (u32 s = 0; s < 2; ++s) {
    Put(want, 512 * s, gbbmtest::PcbMain(sig, next));
    Put(want, kMain + 16 * s, LargeSlot());
  }
  return want;
}

// Page 1: the map section twice, two blank sections headed like it, its slot four times.
std::vector<u8> MapPage(const std::vector<std::pair<u32, u32>>& entries) {
  std::vector<u8> want(opstest::kPageBytes, 0xFF);
  const std::vector<u8> map = gbbmtest::MapMain(entries);
  Put(want, 0, map);
  Put(want, 512, map);
  for (u32 s = 2; s < 4; ++s) Put(want, 512 * s, Slice(map, 0, 4));
  for (u32 s = 0; s < 4; ++s) Put(want, kMain + 16 * s, LargeSlot());
  return want;
}

class UPCBJob : public ::testing::TestWithParam<u32> {};

TEST_P(UPCBJob, FourSocketsWithTheirOwnSpecialBlocks) {
  const u32 location = GetParam();
  opstest::Job job(gbbmjob::Config(0x1C));
  gbbmjob::SetAreas(job.host());
  job.host().SetValue("LPCB location in image file", location);
  job.Start();
  auto* m = dynamic_cast<BBMgr_GBBM2_UPCB*>(job.nand().m_bb_mgr_p);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->NumBlocksProgGet(), kLogical + 3);
  ASSERT_TRUE(job.host().FailReports().empty());
  EXPECT_TRUE(job.LogHas("Bad blocking scheme = Samsung GBBM2_UPCB"));
  // The image's last block lies outside every window programmed.
  gbbmjob::ProgramAndVerify(job, 3);
  EXPECT_TRUE(job.host().FailReports().empty());
  EXPECT_EQ(job.image(), opstest::MakeImage(gbbmjob::kImageBlocks));

  const std::vector<u8> ff(opstest::kPageBytes, 0xFF);
  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    const Socket& s = kSockets[d];
    const u32 upcb1 = s.special[0], upcb2 = s.special[1], lpcb = s.special[2];
    EXPECT_EQ(m->m_first_UPCB_blk[d], upcb1);
    EXPECT_EQ(m->m_second_UPCB_blk[d], upcb2);
    EXPECT_EQ(m->m_first_LPCB_blk[d], lpcb);
    gbbmjob::ExpectData(job, d, s);
    gbbmjob::ExpectPlacement(job, d, s);
    job.ExpectBadBlocksUntouched(d);

    EXPECT_EQ(job.dev(d).Page(upcb1, 0), PcbPage("ULOCKPCH", upcb2, kLogical));
    EXPECT_EQ(job.dev(d).Page(upcb2, 0), PcbPage("ULOCKPCH", upcb1, kLogical + 1));
    EXPECT_EQ(job.dev(d).Page(lpcb, 0),
              PcbPage("LOCKPCHD", lpcb, location == 0 ? kLogical + 2 : gbbmjob::kImageBlocks - 1));
    const auto unlocked = gbbmjob::WantMap(s, kUnlocked, gbbmjob::kRBAStart);
    const auto locked = gbbmjob::WantMap(s, 0, kUnlocked);
    EXPECT_EQ(gbbmjob::MapEntries(job.dev(d).Page(upcb1, 1)), unlocked);
    EXPECT_EQ(job.dev(d).Page(upcb1, 1), MapPage(unlocked));
    EXPECT_EQ(job.dev(d).Page(upcb2, 1), MapPage(unlocked));
    EXPECT_EQ(gbbmjob::MapEntries(job.dev(d).Page(lpcb, 1)), locked);
    EXPECT_EQ(job.dev(d).Page(lpcb, 1), MapPage(locked));
    for (u32 b : s.special)
      for (u32 p : {2u, opstest::kPages - 1}) {
        EXPECT_EQ(job.dev(d).Page(b, p), ff) << b << " page " << p;
        EXPECT_EQ(job.dev(d).ProgramCount(b, p), 1u) << b << " page " << p;
      }
  }
}

INSTANTIATE_TEST_SUITE_P(Location, UPCBJob, ::testing::Values(0u, 1u));

}  // namespace
