// "GBBM v2.2 for SMD Image Format" in a whole job on the simulated programmer with this build's
// device (2048 + 64 bytes, x8): six special blocks per socket, composed pages of four coded
// sections, the partition and EPIA pages from the job's parameters.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "schemes/reserve_fs/BBMgr_GBBM22_SMDImageFormat.h"
#include "tests/gbbm/GbbmJob.h"

namespace {

using gbbmjob::kLogical;
using gbbmjob::kUnlocked;
using gbbmjob::Socket;
using gbbmtest::Bytes;
using gbbmtest::Put;

constexpr u32 kMain = opstest::kMainBytes;

// Special blocks: blank, blank, first and second unlocked PCB, locked PCB, blank.
const Socket kSockets[4] = {
    {{1000, 1002, 1003, 1004, 1023, 1022}, {{5, 1021}, {150, 1005}}},
    {{1000, 1001, 1002, 1003, 1022, 1021}, {{7, 1020}, {60, 1019}, {500, 1004}}},
    {{1000, 1001, 1002, 1003, 1023, 1022}, {{99, 1021}, {100, 1004}}},
    {{1001, 1002, 1003, 1004, 1023, 1021}, {{3, 1020}, {998, 1005}}},
};

const char kInf1[] = "EPIA information, part one";

void SetParameters(sim::Host& host) {
  gbbmjob::SetAreas(host);
  host.SetValue("NumOfPartEntry", 2);
  gbbmtest::SetPartitions(host, {{0x21, 1, 0, 100}, {0x22, 2, 100, 900}});
  host.SetValue("EPIAID", 0x12345678);
  host.SetValue("EPIASize", 0x200);
  host.SetText("EPIAInf1", kInf1);
}

std::vector<u8> EpiaSection() {
  std::vector<u8> v(512, 0xFF);
  Put(v, 0, Bytes({0x78, 0x56, 0x34, 0x12, 0x00, 0x02, 0x00, 0x00}));
  Put(v, 8, std::vector<u8>(kInf1, kInf1 + sizeof kInf1 - 1));
  return v;
}

std::vector<u8> PartitionSection() {
  std::vector<u8> v(512, 0xFF);
  Put(v, 0, Bytes({'X', 'S', 'R', 'P', 'A', 'R', 'T', 'I', 0x00, 0x10, 0x01, 0x00, 2, 0, 0, 0,
                   0x21, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 100, 0, 0, 0,
                   0x22, 0, 0, 0, 2, 0, 0, 0, 100, 0, 0, 0, 0x84, 0x03, 0, 0}));
  return v;
}

// A composed page: each section with the large-page slot and its inverted code at bytes 8-10.
std::vector<u8> Coded(const std::array<std::vector<u8>, 4>& sections) {
  return gbbmtest::CodedPage(opstest::kPageBytes, kMain, sections, false);
}

struct Variant {
  u32 id;
  const char* name;
};

// AMAX builds the same device contents; it only rebuilds the special pages at the first page.
class GBBM22Job : public ::testing::TestWithParam<Variant> {};

TEST_P(GBBM22Job, FourSocketsOnThisBuildsDevice) {
  opstest::Job job(gbbmjob::Config(GetParam().id));
  SetParameters(job.host());
  job.Start();
  auto* m = dynamic_cast<BBMgr_GBBM22_SMDImageFormat*>(job.nand().m_bb_mgr_p);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->NumBlocksProgGet(), kLogical + 6);
  ASSERT_TRUE(job.host().FailReports().empty());
  EXPECT_TRUE(job.LogHas(std::string("Bad blocking scheme = ") + GetParam().name));
  // The first six RBA blocks are the special blocks' logical numbers here.
  for (u32 b = gbbmjob::kRBAStart; b < gbbmjob::kRBAStart + 6; ++b) {
    EXPECT_TRUE(job.host().Committed(BLKFLAG_PROGRAM, b)) << b;
    EXPECT_TRUE(job.host().Committed(BLKFLAG_ERASE, b)) << b;
  }
  gbbmjob::ProgramAndVerify(job, 6);
  EXPECT_TRUE(job.host().FailReports().empty());

  const std::vector<u8> ff(opstest::kPageBytes, 0xFF);
  const std::vector<u8> epia = EpiaSection();
  const std::vector<u8> parti = PartitionSection();
  const std::vector<u8> blank_map = gbbmtest::MapMain({});
  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    const Socket& s = kSockets[d];
    for (u32 k = 0; k < 6; ++k) EXPECT_EQ(m->m_special_blk[k][d], s.special[k]) << k;
    gbbmjob::ExpectData(job, d, s);
    gbbmjob::ExpectPlacement(job, d, s);
    job.ExpectBadBlocksUntouched(d);

    const u32 upcb1 = s.special[2], upcb2 = s.special[3], lpcb1 = s.special[4],
              lpcb2 = s.special[5];
    const std::vector<u8> pcb1 = gbbmtest::PcbMain("ULOCKPCH", upcb2);
    const std::vector<u8> pcb2 = gbbmtest::PcbMain("ULOCKPCH", upcb1);
    const std::vector<u8> lpcb = gbbmtest::PcbMain("LOCKPCHD", lpcb2);
    const auto unlocked = gbbmjob::WantMap(s, kUnlocked, gbbmjob::kRBAStart);
    const auto locked = gbbmjob::WantMap(s, 0, kUnlocked);
    const std::vector<u8> umap = gbbmtest::MapMain(unlocked);
    const std::vector<u8> lmap = gbbmtest::MapMain(locked);
    EXPECT_EQ(job.dev(d).Page(upcb1, 0), Coded({pcb1, pcb1, epia, epia}));
    EXPECT_EQ(job.dev(d).Page(upcb1, 1), Coded({umap, umap, blank_map, blank_map}));
    EXPECT_EQ(job.dev(d).Page(upcb2, 0), Coded({pcb2, pcb2, epia, epia}));
    EXPECT_EQ(job.dev(d).Page(upcb2, 1), Coded({umap, umap, blank_map, blank_map}));
    EXPECT_EQ(job.dev(d).Page(lpcb1, 0), Coded({lpcb, lpcb, parti, parti}));
    EXPECT_EQ(job.dev(d).Page(lpcb1, 1), Coded({lmap, lmap, blank_map, blank_map}));
    EXPECT_EQ(gbbmjob::MapEntries(job.dev(d).Page(upcb1, 1)), unlocked);
    EXPECT_EQ(gbbmjob::MapEntries(job.dev(d).Page(lpcb1, 1)), locked);
    // The rest of the special blocks is 0xFF, programmed.
    for (u32 p : {2u, opstest::kPages - 1})
      for (u32 b : {upcb1, upcb2, lpcb1}) EXPECT_EQ(job.dev(d).Page(b, p), ff) << b << " " << p;
    for (u32 k : {0u, 1u, 5u})
      for (u32 p : {0u, 1u, opstest::kPages - 1}) {
        EXPECT_EQ(job.dev(d).Page(s.special[k], p), ff) << k << " " << p;
        EXPECT_EQ(job.dev(d).ProgramCount(s.special[k], p), 1u) << k << " " << p;
      }
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, GBBM22Job,
                         ::testing::Values(Variant{0x5F, "GBBM v2.2 for SMD Image Format"},
                                           Variant{0x70, "AMAX GBBM v2.2"}),
                         [](const auto& info) { return info.param.id == 0x5F ? "SMD" : "AMAX"; });

}  // namespace
