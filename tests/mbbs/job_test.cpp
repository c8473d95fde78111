// 0xF9 in whole jobs on the simulated programmer, four sockets with their own
// bad blocks: a boot partition kept in place in groups of three, a later
// partition skipping bad blocks, and each device's main and mirror table in
// page 0 of the first two good blocks from the top, in the physical layout (512
// bytes and their 8-byte parity four times, the signature at 2104, the version
// at 2108). A job from the dumps reads the tables back and raises their
// versions.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "ecc/BCHEncoder.h"
#include "schemes/table_ecc/BBMgr_MBBS_MPF_BCH4.h"
#include "table/TableJob.h"

namespace {

using tabletest::TableJob;

constexpr u32 kDev = kDevBlocks;
const std::array<std::vector<u32>, 4> kBad = {{{}, {1}, {1022, 1023}, {11}}};
const std::array<std::vector<u32>, 4> kNoMarks = {};

std::vector<u32> Listed(BadBlockMgr *mgr, u32 d) {
  std::vector<u32> out;
  for (u32 i = 0; i < mgr->m_bad_blk_cnt[d]; ++i)
    out.push_back(mgr->m_bad_blk_table[d][i].dwBadBlk);
  return out;
}

// The physical table page from its definition.
std::vector<u8> TablePage(const std::vector<u32> &bad, bool main, u8 version) {
  std::vector<u8> logical(2112, 0xFF);
  for (u32 b : bad) logical[b / 4] = static_cast<u8>(logical[b / 4] & ~(3u << (2 * (b % 4))));
  for (u32 i = 0; i < 4; ++i)
    ecc::BCH_4bits_m13(logical.data() + 512 * i, logical.data() + 2048 + 8 * i, 512, 8);
  std::memcpy(logical.data() + 2048 + 56, main ? "Bbt0" : "1tbB", 4);
  logical[2048 + 60] = version;
  std::vector<u8> physical;
  for (u32 i = 0; i < 4; ++i) {
    physical.insert(physical.end(), logical.begin() + 512 * i, logical.begin() + 512 * (i + 1));
    physical.insert(physical.end(), logical.begin() + 2048 + 8 * i,
                    logical.begin() + 2048 + 8 * (i + 1));
  }
  physical.insert(physical.end(), logical.begin() + 2080, logical.end());
  return physical;
}

void SetJob(sim::Host &host) {
  host.SetValue("Bad block handling type", 0xF9);
  host.SetValue("ALG_MBBS: Partition 0 Start", 0);
  host.SetValue("ALG_MBBS: Partition 0 Length", 6);
  host.SetValue("ALG_MBBS: Partition 0 Size", 9);
  host.SetValue("ALG_MBBS: Partition 1 Start", 9);
  host.SetValue("ALG_MBBS: Partition 1 Length", 6);
  host.SetValue("ALG_MBBS: Partition 1 Size", 10);
}

void RunAll(TableJob &job) {
  for (bool program : {true, false}) {
    ASSERT_EQ(job.Run(0, 19, program), ALG_RESULT_OK);
    ASSERT_EQ(job.Run(kDev - 2, 2, program), ALG_RESULT_OK);
  }
}

// Every programmed page except those of the listed bad blocks (their factory
// marks).
void CopyDump(const sim::NandDevice &from, sim::NandDevice &to, const std::vector<u32> &bad) {
  const sim::NandGeometry &g = from.geometry();
  for (u32 b = 0; b < g.blocks; ++b) {
    if (std::count(bad.begin(), bad.end(), b) != 0) continue;
    for (u32 p = 0; p < g.pages_per_block; ++p)
      if (!from.PageErased(b, p)) to.SetPage(b, p, from.Page(b, p));
  }
}

TEST(MbbsJob, BootGroupsPartitionsAndTablesThenTheDumpsReadBack) {
  TableJob job(kBad);
  SetJob(job.host());
  job.host().SetValue("MBBS BCH4: BB-Table Init Version", 5);
  job.Start();
  RunAll(job);
  EXPECT_TRUE(job.host().FailReports().empty());
  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    const auto &bad = kBad[d];
    auto is_bad = [&](u32 b) { return std::count(bad.begin(), bad.end(), b) != 0; };
    // The boot partition's data stay in place; a bad block is left out,
    // copies 6..8 unwritten.
    for (u32 b = 0; b < 9; ++b) {
      if (is_bad(b))
        EXPECT_NE(job.dev(d).Page(b, 0), tabletest::ImagePage(b, 0)) << b;
      else if (b >= 6)
        EXPECT_TRUE(job.dev(d).PageErased(b, 0)) << b;
      else
        EXPECT_EQ(job.dev(d).Page(b, 0), tabletest::ImagePage(b, 0)) << b;
    }
    u32 phys = 9;
    for (u32 l = 9; l < 15; ++l, ++phys) {
      while (is_bad(phys)) ++phys;
      EXPECT_EQ(job.dev(d).Page(phys, 0), tabletest::ImagePage(l, 0)) << l;
    }
    const u32 main = d == 2 ? 1021 : 1023;
    EXPECT_EQ(job.dev(d).Page(main, 0), TablePage(bad, true, 5));
    EXPECT_EQ(job.dev(d).Page(main - 1, 0), TablePage(bad, false, 5));
    EXPECT_TRUE(job.dev(d).PageErased(main, 1));
  }
  job.End();

  TableJob again(kNoMarks);
  for (int d = 0; d < 4; ++d) CopyDump(job.dev(d), again.dev(d), kBad[d]);
  SetJob(again.host());
  again.host().SetValue("bad block detection", 2);
  again.Start();
  EXPECT_TRUE(again.host().FailReports().empty());
  auto *mbbs = static_cast<BBMgr_MBBS_MPF_BCH4 *>(again.mgr());
  for (u32 d = 0; d < 4; ++d) {
    EXPECT_EQ(Listed(again.mgr(), d), kBad[d]) << "DUT " << d;
    EXPECT_EQ(mbbs->LogicalPage(d)[2048 + 60], 6) << "DUT " << d;
  }
  EXPECT_EQ(mbbs->Exist(), 0xFF);
}

}  // namespace
