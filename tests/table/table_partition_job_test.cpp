// The table partition at the top of a 64-block device in whole jobs: an End at the device's
// blocks, and a table partition of three blocks whose top block (or the block below the tables)
// is bad on one socket. Every logical block lands on a good block of its own, the tables and the
// data are verified by the algorithm, and 0xDC reads its tables back in the next job.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "TableJob.h"
#include "TableSupport.h"

namespace {

using tabletest::kPages;
using tabletest::Part;
using tabletest::TableJob;

constexpr u32 kBlocks = 64;

struct Scheme {
  u32 id;
  u32 sig_offset;  // page byte of the main table's "Bbt0"
  bool reads_back;  // and writes its main table block ahead of the main run
};
const Scheme kSchemes[] = {{0x121, 2056, false}, {0x130, 2059, false}, {0xDC, 512, true}};

// Socket 1 has the top block bad, socket 3 the block below the two tables.
const std::array<std::vector<u32>, 4> kBad = {{{3}, {63}, {}, {61}}};

class TablePartitionJob : public ::testing::TestWithParam<Scheme> {
 protected:
  void SetJob(TableJob& job, const Part& table) {
    job.host().SetValue("Bad block handling type", GetParam().id);
    tabletest::SetPartitions(job.host(), {{0, 7, 6}, table});
  }

  // Programs and verifies partition 1 and the table partition's top blocks. 0xDC writes its main
  // table block ahead of the main run: there the image ends below it.
  static void ProgramAndVerify(TableJob& job) {
    const u32 top = GetParam().id == 0xDC ? 7 : 8;
    ASSERT_EQ(job.Run(0, 8, true), ALG_RESULT_OK);
    ASSERT_EQ(job.Run(56, top, true), ALG_RESULT_OK);
    ASSERT_EQ(job.Run(0, 8, false), ALG_RESULT_OK);
    ASSERT_EQ(job.Run(56, top, false), ALG_RESULT_OK);
  }

  // Page 0 of every good block of a DUT's device: which logical block it holds ("main",
  // "mirror" or the image's tag), for the blocks programmed.
  static std::map<u32, std::string> Contents(TableJob& job, int d, u32 sig_offset) {
    std::map<u32, std::string> out;
    for (u32 b = 0; b < kBlocks; ++b) {
      if (job.dev(d).PageErased(b, 0) || std::count(kBad[d].begin(), kBad[d].end(), b) != 0)
        continue;
      const std::vector<u8> p = job.dev(d).Page(b, 0);
      if (std::equal(p.begin() + sig_offset, p.begin() + sig_offset + 4, "Bbt0"))
        out[b] = "main";
      else if (std::equal(p.begin() + sig_offset, p.begin() + sig_offset + 4, "1tbB"))
        out[b] = "mirror";
      else if (p == tabletest::ImagePage(p[0] | p[1] << 8, 0))
        out[b] = std::to_string(p[0] | p[1] << 8);
      else
        out[b] = "?";
    }
    return out;
  }

  // Program counts of the factory-bad blocks' pages before the job (their marks).
  static std::map<u32, std::vector<u32>> Marks(TableJob& job, int d) {
    std::map<u32, std::vector<u32>> out;
    for (u32 b : kBad[d])
      for (u32 p = 0; p < kPages; ++p) out[b].push_back(job.dev(d).ProgramCount(b, p));
    return out;
  }

  // Nothing programmed twice, and no factory-bad block programmed by the job.
  static void ExpectEachPageOnce(TableJob& job, int d, const std::map<u32, std::vector<u32>>& marks) {
    for (u32 b = 0; b < kBlocks; ++b) {
      const auto it = marks.find(b);
      for (u32 p = 0; p < kPages; ++p) {
        if (it != marks.end())
          EXPECT_EQ(job.dev(d).ProgramCount(b, p), it->second[p]) << "bad block " << b << " page " << p;
        else
          EXPECT_LE(job.dev(d).ProgramCount(b, p), 1u) << "block " << b << " page " << p;
      }
    }
  }

  // The second job takes each socket's bad blocks from its main table.
  static void ExpectReadBack(TableJob& job) {
    job.End();
    job.host().ClearEventLog();
    job.host().SetValue("bad block detection", 1);
    job.Start();
    EXPECT_TRUE(job.host().FailReports().empty());
    EXPECT_FALSE(job.LogHas("As error met"));
    for (u32 d = 0; d < 4; ++d) {
      std::vector<u32> listed;
      for (u32 i = 0; i < job.mgr()->m_bad_blk_cnt[d]; ++i)
        listed.push_back(job.mgr()->m_bad_blk_table[d][i].dwBadBlk);
      EXPECT_EQ(listed, kBad[d]) << "DUT " << d;
    }
  }
};

// End at the device's blocks: 0xDC refuses it at set-up; the other schemes take the device's
// last block as the partition's top and write both tables there.
TEST_P(TablePartitionJob, EndAtTheDeviceBlocks) {
  TableJob job(kBad, 8, kBlocks);
  SetJob(job, {56, 64, 2});
  if (GetParam().id == 0xDC) {
    const HostError e = tabletest::Raised([&] { job.Start(); });
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.Text(), "Partition End Address exceeds device size.");
    EXPECT_EQ(e.File(), "BBMgr_GMPF_NFC_IMX35_BBT");
    return;
  }
  std::array<std::map<u32, std::vector<u32>>, 4> marks;
  for (int d = 0; d < 4; ++d) marks[d] = Marks(job, d);
  job.Start();
  ProgramAndVerify(job);
  EXPECT_TRUE(job.host().FailReports().empty());
  const std::array<std::map<u32, std::string>, 4> want = {{
      {{0, "0"}, {1, "1"}, {2, "2"}, {4, "3"}, {5, "4"}, {6, "5"}, {62, "mirror"}, {63, "main"}},
      {{0, "0"}, {1, "1"}, {2, "2"}, {3, "3"}, {4, "4"}, {5, "5"}, {61, "mirror"}, {62, "main"}},
      {{0, "0"}, {1, "1"}, {2, "2"}, {3, "3"}, {4, "4"}, {5, "5"}, {62, "mirror"}, {63, "main"}},
      {{0, "0"}, {1, "1"}, {2, "2"}, {3, "3"}, {4, "4"}, {5, "5"}, {62, "mirror"}, {63, "main"}},
  }};
  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    EXPECT_EQ(Contents(job, d, GetParam().sig_offset), want[d]);
    ExpectEachPageOnce(job, d, marks[d]);
  }
}

// A table partition of three blocks: the data block below the tables moves down past the tables
// and the bad blocks.
TEST_P(TablePartitionJob, ThreeBlockTablePartitionAroundBadBlocks) {
  TableJob job(kBad, 8, kBlocks);
  SetJob(job, {56, 63, 3});
  std::array<std::map<u32, std::vector<u32>>, 4> marks;
  for (int d = 0; d < 4; ++d) marks[d] = Marks(job, d);
  job.Start();
  ProgramAndVerify(job);
  EXPECT_TRUE(job.host().FailReports().empty());
  const std::array<std::map<u32, std::string>, 4> want = {{
      {{0, "0"}, {1, "1"}, {2, "2"}, {4, "3"}, {5, "4"}, {6, "5"}, {61, "61"}, {62, "mirror"},
       {63, "main"}},
      {{0, "0"}, {1, "1"}, {2, "2"}, {3, "3"}, {4, "4"}, {5, "5"}, {60, "61"}, {61, "mirror"},
       {62, "main"}},
      {{0, "0"}, {1, "1"}, {2, "2"}, {3, "3"}, {4, "4"}, {5, "5"}, {61, "61"}, {62, "mirror"},
       {63, "main"}},
      {{0, "0"}, {1, "1"}, {2, "2"}, {3, "3"}, {4, "4"}, {5, "5"}, {60, "61"}, {62, "mirror"},
       {63, "main"}},
  }};
  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    EXPECT_EQ(Contents(job, d, GetParam().sig_offset), want[d]);
    ExpectEachPageOnce(job, d, marks[d]);
  }
  if (GetParam().reads_back) ExpectReadBack(job);
}

INSTANTIATE_TEST_SUITE_P(Schemes, TablePartitionJob, ::testing::ValuesIn(kSchemes),
                         [](const auto& info) {
                           char name[16];
                           std::snprintf(name, sizeof name, "x%X", info.param.id);
                           return std::string(name);
                         });

}  // namespace
