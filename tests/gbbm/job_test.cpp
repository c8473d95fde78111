// "Samsung GBBM2" in a job on the simulated programmer with this build's device (1024 blocks of
// 64 pages of 2048 + 64 bytes, x8): the set-up, the power-up scan and the building of the special
// pages work; handing the special pages out is refused on 2048-byte pages.
#include <gtest/gtest.h>

#include "schemes/reserve_fs/BBMgr_GBBM2.h"
#include "tests/gbbm/GbbmSupport.h"
#include "tests/job/job_fixture.h"

namespace {

TEST(GBBM2Job, ThisBuildsDevice) {
  sim::ProgrammerConfig config = jobtest::Config(jobtest::kVariants[0]);
  config.sockets[0].bad_blocks = {5, 200, 1010};
  jobtest::Job job(config);
  ASSERT_TRUE(job.ok());
  job.host().SetValue("Bad block handling type", gbbmtest::kGBBM2);
  gbbmtest::SetAreas(job.host(), {1000, 24, 0, 100});
  job.Initialize();
  auto* m = dynamic_cast<BBMgr_GBBM2*>(job.nand()->m_bb_mgr_p);
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(job.Logged("Bad blocking scheme = Samsung GBBM2"));
  EXPECT_EQ(m->NumBlocksProgGet(), 1003u);
  EXPECT_EQ(m->NumBlocksReadGet(), 1000u);

  job.PowerUp();
  EXPECT_TRUE(job.host().FailReports().empty());
  ASSERT_EQ(m->m_bad_blk_cnt[0], 3u);
  EXPECT_EQ(m->m_bad_blk_table[0][0].dwReDirectBlk, 1022u);  // locked area, top-down
  EXPECT_EQ(m->m_bad_blk_table[0][1].dwReDirectBlk, 1002u);  // unlocked area, bottom-up
  EXPECT_EQ(m->m_bad_blk_table[0][2].dwReDirectBlk, 1010u);  // inside the RBA
  u32 phys[4] = {};
  m->BlockNumTranslate(5, phys);
  EXPECT_EQ(phys[0], 1022u);
  EXPECT_EQ(phys[1], 5u);
  m->BlockNumTranslate(1002, phys);
  EXPECT_EQ(phys[0], 1023u);

  // The pages are built: 2048-byte pages with the large-page spare.
  const u8* lpcb = m->m_pLPCBPage[0];
  EXPECT_EQ(std::vector<u8>(lpcb, lpcb + 12),
            gbbmtest::Bytes({'L', 'O', 'C', 'K', 'P', 'C', 'H', 'D', 1, 0, 0xFF, 0x03}));
  EXPECT_EQ(std::vector<u8>(lpcb + 2048, lpcb + 2056),
            gbbmtest::Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF}));
  const u8* lmap = m->m_pLBMPPage[0];
  EXPECT_EQ(std::vector<u8>(lmap, lmap + 8),
            gbbmtest::Bytes({0xFE, 0xFC, 0x01, 0x00, 0x05, 0x00, 0x16, 0x00}));
  const u8* umap = m->m_pUBMPPage[0];
  EXPECT_EQ(std::vector<u8>(umap, umap + 9),
            gbbmtest::Bytes({0xFE, 0xFC, 0x01, 0x00, 0xC8, 0x00, 0x02, 0x00, 0xFF}));

  // Handing them out is not supported on this page size.
  ImagePageInfo w{};
  BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
  u8* data[4] = {};
  for (u32 block : {1000u, 1001u, 1002u}) {
    const HostError e = job.ExpectError([&] { m->PageDataGet(block, 0, mode, data, w); });
    EXPECT_EQ(e.Code(), 552u);
    EXPECT_EQ(e.File(), gbbmtest::kFile);
    EXPECT_EQ(e.Text(), "Under development.");
  }
}

}  // namespace
