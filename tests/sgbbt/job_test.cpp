// The SG table schemes in whole jobs on the simulated programmer, four sockets with their own
// bad blocks: 0xE3 writes each device's BBT0 and BBT1 (header and map with the Hamming codes) in
// its two highest good blocks; 0x110 writes the BCH form into pages 0-3 and a job from the
// devices' dumps takes every socket's bad blocks back from those tables; 0x12F writes pages 0-1
// only and reads the tables 0x110 wrote; 0xF4 writes the Hamming tables in a partitioned job and
// 0x135 none.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "SgSupport.h"
#include "schemes/table_ecc/BBMgr_Skip_SG_BBT_MPF_V2.h"
#include "table/TableJob.h"

namespace {

using tabletest::TableJob;

constexpr u32 kDev = kDevBlocks;
const std::array<std::vector<u32>, 4> kNoMarks = {};

std::vector<u32> Listed(BadBlockMgr* mgr, u32 d) {
  std::vector<u32> out;
  for (u32 i = 0; i < mgr->m_bad_blk_cnt[d]; ++i)
    out.push_back(mgr->m_bad_blk_table[d][i].dwBadBlk);
  return out;
}

void Mark(TableJob& job, const std::array<std::vector<u32>, 4>& bad) {
  for (int d = 0; d < 4; ++d) sgtest::MarkBad(job.dev(d), bad[d]);
}

// One DUT has the top block bad.
TEST(SgBbtJob, SkipSgBbtWritesEachDevicesTablesInItsTwoHighestGoodBlocks) {
  const std::array<std::vector<u32>, 4> bad = {{{3, 700}, {1023}, {}, {5, 1021}}};
  TableJob job(kNoMarks);
  Mark(job, bad);
  job.host().SetValue("Bad block handling type", 0xE3);
  job.host().SetValue("Hardware ECC", 0);
  job.Start();
  EXPECT_TRUE(job.LogHas("ECC config for BBT 0 "));
  ASSERT_EQ(job.Run(0, 6, true), ALG_RESULT_OK);
  ASSERT_EQ(job.Run(1022, 2, true), ALG_RESULT_OK);
  ASSERT_EQ(job.Run(0, 6, false), ALG_RESULT_OK);
  ASSERT_EQ(job.Run(1022, 2, false), ALG_RESULT_OK);
  EXPECT_TRUE(job.host().FailReports().empty());
  const sgtest::Form form{31, 512, sgtest::Ecc::Hamming};
  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    EXPECT_EQ(Listed(job.mgr(), d), bad[d]);
    const auto tables = sgtest::TableBlocks(bad[d], kDev);
    for (u32 copy = 0; copy < 2; ++copy) {
      const u32 blk = tables[copy];
      EXPECT_EQ(job.dev(d).Page(blk, 0),
                sgtest::Header(form, copy, static_cast<u32>(bad[d].size())));
      EXPECT_EQ(job.dev(d).Page(blk, 1), sgtest::Map(form, bad[d]));
      // Pages 2 and up: the image of the table's logical block.
      EXPECT_EQ(job.dev(d).Page(blk, 2), tabletest::ImagePage(kDev - 1 - copy, 2));
    }
    // The data skip the DUT's bad blocks from block 0.
    u32 phys = 0;
    for (u32 l = 0; l < 6; ++l, ++phys) {
      while (std::count(bad[d].begin(), bad[d].end(), phys) != 0) ++phys;
      EXPECT_EQ(job.dev(d).Page(phys, 0), tabletest::ImagePage(l, 0)) << l;
    }
  }
  // The spare areas carry the codes: a table page's spare bytes 0..15 are not all 0xFF.
  const std::vector<u8> map = job.dev(2).Page(1023, 1);
  EXPECT_EQ(map[2048], 0x00);
  job.End();
  EXPECT_FALSE(job.LogHas("Inconsistent Bad Block Info"));
}

// Partitions 0-7 (6 data blocks) and 8-15 (6 data blocks). The second sector's parity covers
// the mark byte (spare 48) of the table pages: the image mark check is off.
void SetV2Job(sim::Host& host, u32 scheme) {
  host.SetValue("Bad block handling type", scheme);
  host.SetValue("Check BB Marker In DataFile", 0);
  sgtest::SetPartitions(host, {{0, 7, 6}, {8, 15, 6}});
}

void RunV2(TableJob& job) {
  ASSERT_EQ(job.Run(0, 16, true), ALG_RESULT_OK);
  ASSERT_EQ(job.Run(1022, 2, true), ALG_RESULT_OK);
  ASSERT_EQ(job.Run(0, 16, false), ALG_RESULT_OK);
  ASSERT_EQ(job.Run(1022, 2, false), ALG_RESULT_OK);
}

// DUT 0 has dev - 1 bad: its BBT0 sits in dev - 2, where the table pass finds it as the second
// copy.
const std::array<std::vector<u32>, 4> kV2Bad = {{{3, 1023}, {9, 1022}, {}, {2, 700, 1020}}};
const sgtest::Form kV2Form{64, 256, sgtest::Ecc::Bch};

void ExpectTables(TableJob& job, u32 pages, const sgtest::Form& form = kV2Form) {
  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    const auto tables = sgtest::TableBlocks(kV2Bad[d], kDev);
    for (u32 copy = 0; copy < 2; ++copy) {
      const u32 blk = tables[copy];
      const std::vector<u8> header =
          sgtest::Header(form, copy, static_cast<u32>(kV2Bad[d].size()));
      const std::vector<u8> map = sgtest::Map(form, kV2Bad[d]);
      if (pages == 0) {
        // No table: the blocks stay erased, not even the image's pages go there.
        for (u32 p : {0u, 1u, 2u, 63u}) {
          EXPECT_EQ(job.dev(d).Page(blk, p), std::vector<u8>(job.dev(d).Page(blk, p).size(), 0xFF))
              << p;
          EXPECT_EQ(job.dev(d).ProgramCount(blk, p), 0u) << p;
        }
        continue;
      }
      EXPECT_EQ(job.dev(d).Page(blk, 0), header);
      EXPECT_EQ(job.dev(d).Page(blk, 1), map);
      if (pages == 4) {
        EXPECT_EQ(job.dev(d).Page(blk, 2), header);
        EXPECT_EQ(job.dev(d).Page(blk, 3), map);
      } else {
        EXPECT_EQ(job.dev(d).Page(blk, 2), tabletest::ImagePage(kDev - 1 - copy, 2));
        EXPECT_EQ(job.dev(d).Page(blk, 3), tabletest::ImagePage(kDev - 1 - copy, 3));
      }
    }
    // Partition 2's data start at block 8 and skip the bad blocks.
    u32 phys = 8;
    for (u32 l = 8; l < 14; ++l, ++phys) {
      while (std::count(kV2Bad[d].begin(), kV2Bad[d].end(), phys) != 0) ++phys;
      EXPECT_EQ(job.dev(d).Page(phys, 0), tabletest::ImagePage(l, 0)) << l;
    }
  }
}

// The second job: new devices holding the first job's dumps without the factory marks (so the
// bad blocks can come from the tables only), "bad block detection" 2. DUT 0's BBT0 is read as
// the second copy, from dev - 2; its dev - 1 stays bad.
void ExpectReadBack(TableJob& first, u32 scheme) {
  TableJob job(kNoMarks);
  for (int d = 0; d < 4; ++d) sgtest::CopyContents(first.dev(d), job.dev(d), true);
  SetV2Job(job.host(), scheme);
  job.host().SetValue("bad block detection", 2);
  job.Start();
  EXPECT_TRUE(job.host().FailReports().empty());
  EXPECT_FALSE(job.LogHas("As error met"));
  for (u32 d = 0; d < 4; ++d) EXPECT_EQ(Listed(job.mgr(), d), kV2Bad[d]) << "DUT " << d;
  job.End();
  EXPECT_FALSE(job.LogHas("Inconsistent Bad Block Info"));
}

TEST(SgBbtJob, V2TablesAreReadBackFromTheDumps) {
  TableJob job(kNoMarks);
  Mark(job, kV2Bad);
  SetV2Job(job.host(), 0x110);
  job.Start();
  RunV2(job);
  EXPECT_TRUE(job.host().FailReports().empty());
  ExpectTables(job, 4);
  job.End();
  ExpectReadBack(job, 0x110);
  // 0x12F reads the tables 0x110 wrote.
  ExpectReadBack(job, 0x12F);
}

TEST(SgBbtJob, V2TwoPageTablesLeaveTheOtherPagesToTheImage) {
  TableJob job(kNoMarks);
  Mark(job, kV2Bad);
  SetV2Job(job.host(), 0x12F);
  job.Start();
  RunV2(job);
  EXPECT_TRUE(job.host().FailReports().empty());
  ExpectTables(job, 2);
  job.End();
  ExpectReadBack(job, 0x12F);
}

// 0xF4 (the Hamming form of 0xE3) and 0x135 in the same partitioned job: 0xF4 writes two
// table pages, the rest of its table blocks from the image; 0x135 takes the bad blocks from
// the marks and writes no table.
TEST(SgBbtJob, PartitionedTablesOfTheOtherForms) {
  struct Case {
    u32 scheme;
    sgtest::Form form;
    u32 table_pages;
  };
  const Case cases[] = {{0xF4, {31, 512, sgtest::Ecc::Hamming}, 2},
                        {0x135, kV2Form, 0}};  // form unused: no table
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scheme);
    TableJob job(kNoMarks);
    Mark(job, kV2Bad);
    SetV2Job(job.host(), c.scheme);
    job.host().SetValue("Hardware ECC", 0);
    job.Start();
    RunV2(job);
    EXPECT_TRUE(job.host().FailReports().empty());
    for (u32 d = 0; d < 4; ++d) EXPECT_EQ(Listed(job.mgr(), d), kV2Bad[d]) << "DUT " << d;
    ExpectTables(job, c.table_pages, c.form);
    job.End();
    EXPECT_FALSE(job.LogHas("Inconsistent Bad Block Info"));
  }
}

}  // namespace
