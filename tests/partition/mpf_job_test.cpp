// Whole jobs of the partition schemes on the simulated programmer: set-up, power-up, program and
// verify on four sockets whose devices carry their own bad blocks, marked where each scheme's
// scan looks for them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "tests/ops/OpsJob.h"
#include "tests/partition/PartitionJob.h"

namespace {

using parttest::Part;

const std::vector<Part> kParts = {{0, 11, 9}, {12, 23, 10}, {24, 35, 10}};
// Bad blocks in different partitions, each within its partition's reserve.
const std::array<std::vector<u32>, 4> kBad = {{{3, 4}, {13, 20}, {25}, {5, 14, 30}}};
constexpr u32 kChecked = 64;  // device blocks whose pages the tests look at

// A page whose spare bytes at `positions` read 0x00.
std::vector<u8> SpareMarks(const std::vector<u32>& positions) {
  std::vector<u8> page(opstest::kPageBytes, 0xFF);
  for (u32 p : positions) page[opstest::kMainBytes + p] = 0x00;
  return page;
}

struct Scheme {
  u32 id;
  const char* name;
  const char* prefix;
  std::vector<u32> marks;  // spare bytes of the scheme's all-of table, beyond byte 0
  bool zero_fill;
  u32 partitions = 16;
};

class MpfJob : public ::testing::TestWithParam<Scheme> {};

// Each socket's partitions hold their own data on their own good blocks; nothing else is
// programmed; bad blocks keep their marks (the NFC scheme fills their first two pages with
// zeros).
TEST_P(MpfJob, EachSocketsDataOnItsOwnBlocks) {
  const Scheme& s = GetParam();
  opstest::JobConfig jc;
  jc.range_blocks = 36;
  jc.scheme = s.id;
  jc.bad_blocks = kBad;
  if (!s.marks.empty())
    for (u32 d = 0; d < 4; ++d)
      for (u32 b : kBad[d])
        for (u32 pg : {0u, 1u}) jc.contents[d].push_back({b, pg, SpareMarks(s.marks)});
  opstest::Job job(jc);
  parttest::SetPartitions(job.host(), kParts, s.partitions, s.prefix);
  job.Start();
  EXPECT_TRUE(job.LogHas(std::string("Bad blocking scheme = ") + s.name));
  EXPECT_TRUE(job.host().FailReports().empty());
  for (u32 d = 0; d < 4; ++d)
    for (u32 b = 0; b < kChecked; ++b)
      EXPECT_EQ((job.nand().m_PrimaryBadBlockInfo_p[b] >> d) & 1, job.IsBad(static_cast<int>(d), b))
          << "DUT " << d << " block " << b;

  ASSERT_EQ(job.ProgramAll(), ALG_RESULT_OK);
  ASSERT_EQ(job.VerifyAll(), ALG_RESULT_OK);
  EXPECT_TRUE(job.host().FailReports().empty());

  BadBlockMgr* mgr = job.nand().m_bb_mgr_p;
  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    std::set<u32> holding;
    for (const Part& p : kParts) {
      for (u32 l = p.start; l < p.start + p.length; ++l) {
        std::array<u32, 4> phys{};
        mgr->BlockNumTranslate(l, phys.data());
        const u32 b = phys[static_cast<size_t>(d)];
        ASSERT_GE(b, p.start) << l;
        ASSERT_LE(b, p.end) << l;
        ASSERT_FALSE(job.IsBad(d, b)) << l;
        ASSERT_TRUE(holding.insert(b).second) << l;
        for (u32 pg = 0; pg < opstest::kPages; ++pg)
          ASSERT_EQ(job.dev(d).Page(b, pg), opstest::ImagePage(l, pg)) << l << " page " << pg;
      }
    }
    for (u32 b = 0; b < kChecked; ++b) {
      if (holding.count(b) != 0 || job.IsBad(d, b)) continue;
      for (u32 pg = 0; pg < opstest::kPages; ++pg)
        ASSERT_EQ(job.dev(d).ProgramCount(b, pg), 0u) << "block " << b << " page " << pg;
    }
    if (!s.zero_fill) {
      job.ExpectBadBlocksUntouched(d);
      continue;
    }
    for (u32 b : kBad[static_cast<size_t>(d)]) {
      for (u32 pg : {0u, 1u})
        EXPECT_EQ(job.dev(d).Page(b, pg), std::vector<u8>(opstest::kPageBytes, 0x00)) << b;
      EXPECT_TRUE(job.dev(d).PageErased(b, 2)) << b;
    }
  }
  job.PowerDown();
  EXPECT_TRUE(job.host().FailReports().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, MpfJob,
    ::testing::Values(Scheme{0x74, "Generic Multiple Partition", "QMP", {}, false},
                      Scheme{0x72, "X-Loader Skip", "QMP", {}, false},
                      Scheme{0x81, "NFC MPF", "QMP", {0, 53}, true},
                      Scheme{0x69, "Marvell File System", "QMP", {0, 5}, false},
                      Scheme{0x88, "Infinion Multiple Partitions style", "IMP", {0, 52, 53}, false},
                      Scheme{0xBE, "Harman Multiple Partition style", "QMP", {}, false},
                      Scheme{0xD9, "Qualcomm Multiple Partition style", "QMP", {}, false},
                      Scheme{0x103, "Skip with mixed ECC", "QMP", {}, false},
                      Scheme{0xE7, "QMP with BRCM ECC", "QMP", {}, false},
                      Scheme{0x99, "Multiple Parition Skip for MLC", "QMP", {}, false},
                      Scheme{0xDD, "Harman Multiple Partition V2 style", "QMP", {}, false},
                      Scheme{0x9A, "Humax Multiple Partition style", "QMP", {}, false},
                      Scheme{0x109, "BBM_Visteon", "QMP", {}, false, 256},
                      Scheme{0x114, "BBM_Visteon_UBI", "QMP", {}, false, 256},
                      Scheme{0x127, "Skip With 3ByteSAMECC", "QMP", {}, false},
                      Scheme{0x137, "Skip BCH4", "QMP", {}, false}),
    [](const ::testing::TestParamInfo<Scheme>& info) {
      char name[16];
      std::snprintf(name, sizeof name, "Id%X", info.param.id);
      return std::string(name);
    });

// "QMP with Special BB Mark" with its page check: the devices carry no factory marks, their bad
// blocks have the first main-area byte of page 0 or 1 cleared. The scan finds exactly those; a
// block cleared only on page 2 stays good. No mark check of the image and no power-down rescan
// (which would page-check the programmed data).
TEST(MpfJobSpecialMark, PageCheckFindsMarksInTheMainArea) {
  opstest::JobConfig jc;
  jc.range_blocks = 36;
  jc.scheme = 0xDB;
  jc.bad_blocks = {};
  auto cleared = [](u32 byte) {
    std::vector<u8> page(opstest::kPageBytes, 0xFF);
    page[byte] = 0x00;
    return page;
  };
  for (u32 d = 0; d < 4; ++d)
    for (size_t k = 0; k < kBad[d].size(); ++k)
      jc.contents[d].push_back({kBad[d][k], static_cast<u32>(k % 2), cleared(0)});
  jc.contents[0].push_back({11, 2, cleared(0)});  // partition 1's reserve on DUT 0
  opstest::Job job(jc);
  parttest::SetPartitions(job.host(), kParts);
  job.host().SetValue("bad block detection", 1);
  job.host().SetValue("Check BB Marker In DataFile", 0);
  job.Start();
  EXPECT_TRUE(job.LogHas("Bad blocking scheme = QMP with Special BB Mark"));
  EXPECT_TRUE(job.LogHas("In page #0 to #1, (0 based) of each block\n"));
  for (u32 d = 0; d < 4; ++d)
    for (u32 b = 0; b < 1024; ++b) {
      const bool bad = std::find(kBad[d].begin(), kBad[d].end(), b) != kBad[d].end();
      ASSERT_EQ((job.nand().m_PrimaryBadBlockInfo_p[b] >> d) & 1, bad ? 1 : 0)
          << "DUT " << d << " block " << b;
    }

  ASSERT_EQ(job.ProgramAll(), ALG_RESULT_OK);
  ASSERT_EQ(job.VerifyAll(), ALG_RESULT_OK);
  BadBlockMgr* mgr = job.nand().m_bb_mgr_p;
  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    const auto& bad = kBad[static_cast<size_t>(d)];
    for (const Part& p : kParts) {
      for (u32 l = p.start; l < p.start + p.length; ++l) {
        std::array<u32, 4> phys{};
        mgr->BlockNumTranslate(l, phys.data());
        const u32 b = phys[static_cast<size_t>(d)];
        ASSERT_LE(b, p.end) << l;
        ASSERT_EQ(std::find(bad.begin(), bad.end(), b), bad.end()) << l;
        for (u32 pg = 0; pg < opstest::kPages; ++pg)
          ASSERT_EQ(job.dev(d).Page(b, pg), opstest::ImagePage(l, pg)) << l << " page " << pg;
      }
    }
  }
  EXPECT_EQ(job.dev(0).ProgramCount(11, 3), 0u);
  job.PowerDown();
  EXPECT_TRUE(job.host().FailReports().empty());
}

}  // namespace
