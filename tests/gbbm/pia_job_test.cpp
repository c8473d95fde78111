// "Samsung GBBM2.2 For PIA File" and "XSR with ADI solution" in whole jobs on the simulated
// programmer with this build's device (2048 + 64 bytes, x8): a 1024-block image, RBA 1000 + 24,
// unlocked area from 100, three partitions, four sockets with their own bad blocks in the locked
// area, the unlocked area and the RBA (and, for the boot-area scheme, in blocks 1-7).
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "schemes/reserve_fs/BBMgr_ADI_XSR.h"
#include "schemes/reserve_fs/BBMgr_GBBM2_PIA_RFS121.h"
#include "tests/gbbm/GbbmJob.h"
#include "tests/gbbm/PiaSupport.h"

namespace {

using gbbmjob::kRBAStart;
using gbbmjob::kUnlocked;
using gbbmjob::Socket;
using piatest::Part;

constexpr size_t kBytes = opstest::kPageBytes;
constexpr size_t kMain = opstest::kMainBytes;

const std::vector<std::array<u32, 4>> kParts = {
    {0x21, 0x1, 0, 10}, {0x22, 0x2, 10, 40}, {0x23, 0x3, 50, 950}};

void SetParameters(sim::Host& host) {
  gbbmjob::SetAreas(host);
  piatest::SetPartitions(host, kParts);
  host.SetValue("Partition Table Format start size", 0);
  host.SetValue("BootCode SizeBlock", 3);
}

using Code = std::vector<u8> (*)(const std::vector<u8>&);
std::vector<u8> AdiX8(const std::vector<u8>& s) { return piatest::AdiCode(s, false); }
std::vector<u8> AdiX16(const std::vector<u8>& s) { return piatest::AdiCode(s, true); }

// What each socket's special blocks hold: page 0 and page 1 of the two PCB blocks, the rest 0xFF,
// the four other special blocks all 0xFF, every page programmed once.
// On the 16-bit device (no byte swap by the host) every byte pair of a page is exchanged, the
// codes taken before.
void ExpectSpecialBlocks(opstest::Job& job, int d, const Socket& s, Code code, bool adi,
                         u32 locked_from, bool x16 = false) {
  auto device = [&](std::vector<u8> page) { return x16 ? gbbmtest::Swapped(std::move(page)) : page; };
  const u32 upcb1 = s.special[2], upcb2 = s.special[3], lpcb1 = s.special[4], lpcb2 = s.special[5];
  const std::vector<u8> pcb = gbbmtest::PcbMain("ULOCKPCH", upcb2);
  const std::vector<u8> lpcb = gbbmtest::PcbMain("LOCKPCHD", adi ? lpcb2 : lpcb1);
  const std::vector<u8> parti = piatest::PartitionSection(kParts);
  const auto unlocked = gbbmjob::WantMap(s, kUnlocked, kRBAStart);
  const auto locked = gbbmjob::WantMap(s, locked_from, kUnlocked);
  const std::vector<u8> umap = gbbmtest::MapMain(unlocked);
  const std::vector<u8> lmap = gbbmtest::MapMain(locked);
  const std::vector<u8> empty = gbbmtest::MapMain({});
  std::vector<u8> head_only(512, 0xFF);
  gbbmtest::Put(head_only, 0, gbbmtest::Bytes({0xFE, 0xFC, 0x01, 0x00}));
  auto slot = [&](const std::vector<u8>& sec) { return piatest::Slot(code(sec)); };
  const std::vector<u8> pcb_s = slot(pcb), lpcb_s = slot(lpcb), parti_s = slot(parti),
                        umap_s = slot(umap), lmap_s = slot(lmap), empty_s = slot(empty);

  EXPECT_EQ(job.dev(d).Page(upcb1, 0),
            device(piatest::Assembled(kBytes, kMain, {Part{&pcb, &pcb_s}, {&pcb, &pcb_s}, {}, {}})));
  EXPECT_EQ(job.dev(d).Page(lpcb1, 0),
            device(piatest::Assembled(kBytes, kMain, {Part{&lpcb, &lpcb_s}, {&lpcb, &lpcb_s},
                                                      {&parti, &parti_s}, {&parti, &parti_s}})));
  // Map pages: the map twice, then the empty map page (boot-area scheme) or the map's header.
  for (auto [block, map, map_s] : {std::tuple{upcb1, &umap, &umap_s}, {lpcb1, &lmap, &lmap_s}}) {
    const std::array<Part, 4> parts =
        adi ? std::array<Part, 4>{Part{map, map_s}, {map, map_s}, {&empty, &empty_s}, {&empty, &empty_s}}
            : std::array<Part, 4>{Part{map, map_s}, {map, map_s}, {&head_only, map_s}, {&head_only, map_s}};
    EXPECT_EQ(job.dev(d).Page(block, 1), device(piatest::Assembled(kBytes, kMain, parts))) << block;
  }
  EXPECT_EQ(gbbmjob::MapEntries(device(job.dev(d).Page(upcb1, 1))), unlocked);
  EXPECT_EQ(gbbmjob::MapEntries(device(job.dev(d).Page(lpcb1, 1))), locked);
  const std::vector<u8> ff(kBytes, 0xFF);
  for (u32 k = 0; k < 6; ++k)
    for (u32 p = 0; p < opstest::kPages; ++p) {
      if ((k == 2 || k == 4) && p < 2) continue;
      EXPECT_EQ(job.dev(d).Page(s.special[k], p), ff) << k << " " << p;
      EXPECT_EQ(job.dev(d).ProgramCount(s.special[k], p), 1u) << k << " " << p;
    }
}

// Special blocks: blank, blank, first and second unlocked PCB, locked PCB, blank.
const Socket kPiaSockets[4] = {
    {{1000, 1002, 1003, 1004, 1023, 1022}, {{5, 1021}, {150, 1005}}},
    {{1000, 1001, 1002, 1003, 1022, 1021}, {{7, 1020}, {60, 1019}, {500, 1004}}},
    {{1000, 1001, 1002, 1003, 1023, 1022}, {{99, 1021}, {100, 1004}}},
    {{1001, 1002, 1003, 1004, 1023, 1021}, {{3, 1020}, {998, 1005}}},
};

TEST(PIAJob, FourSocketsOnThisBuildsDevice) {
  opstest::Job job(gbbmjob::Config(piatest::kPIA));
  SetParameters(job.host());
  job.Start();
  auto* m = dynamic_cast<BBMgr_GBBM2_PIA_RFS121*>(job.nand().m_bb_mgr_p);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->m_usUBABlkAmount, 1000u);
  ASSERT_EQ(m->NumBlocksProgGet(), 1006u);
  ASSERT_TRUE(job.host().FailReports().empty());
  EXPECT_TRUE(job.LogHas("Bad blocking scheme = Samsung GBBM2.2 For PIA File"));
  EXPECT_TRUE(job.LogHas("Partition info number is 3 \n"));
  gbbmjob::ProgramAndVerify(job, 6);
  EXPECT_TRUE(job.host().FailReports().empty());
  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    const Socket& s = kPiaSockets[d];
    for (u32 k = 0; k < 6; ++k) EXPECT_EQ(m->m_special_blk[k][d], s.special[k]) << k;
    gbbmjob::ExpectData(job, d, s);
    gbbmjob::ExpectPlacement(job, d, s);
    job.ExpectBadBlocksUntouched(d);
    ExpectSpecialBlocks(job, d, s, &piatest::PiaCode, false, 0);
  }
}

// The boot-area scheme: boot code 3 blocks; blocks 1-7 bad on some sockets; locked area 8-99.
opstest::JobConfig AdiConfig(bool x16) {
  opstest::JobConfig jc = gbbmjob::Config(piatest::kADI);
  jc.x16 = x16;
  jc.bad_blocks = {{
      {1, 2, 20, 150, 1001},
      {5, 7, 60, 500, 1023},
      {2, 6, 8, 99, 100, 1010},
      {3, 50, 998, 1000, 1022},
  }};
  return jc;
}
const Socket kAdiSockets[4] = {
    {{1000, 1002, 1003, 1004, 1023, 1022}, {{20, 1021}, {150, 1005}}},
    {{1000, 1001, 1002, 1003, 1022, 1021}, {{60, 1020}, {500, 1004}}},
    {{1000, 1001, 1002, 1003, 1023, 1022}, {{8, 1021}, {99, 1020}, {100, 1004}}},
    {{1001, 1002, 1003, 1004, 1023, 1021}, {{50, 1020}, {998, 1005}}},
};
// Where each socket's boot code goes.
const std::array<u32, 3> kBoot[4] = {{0, 3, 4}, {0, 1, 2}, {0, 1, 3}, {0, 1, 2}};
const gbbmjob::Windows kAdiWindows = {{8, 1},  {20, 1},  {50, 1},  {60, 1},
                                      {98, 4}, {150, 1}, {500, 1}, {998, 2}};

void AdiJob(bool x16) {
  opstest::Job job(AdiConfig(x16));
  SetParameters(job.host());
  job.Start();
  auto* m = dynamic_cast<BBMgr_ADI_XSR*>(job.nand().m_bb_mgr_p);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->NumBlocksProgGet(), 1006u);
  ASSERT_TRUE(job.host().FailReports().empty());
  EXPECT_TRUE(job.LogHas("Bad blocking scheme = XSR with ADI solution"));
  EXPECT_TRUE(job.LogHas("m_usRBAStartNo=1000, m_usRBABlkAmount=24 m_dwBootLoaderBlks = 3"));
  for (u32 b = 3; b < 8; ++b) EXPECT_FALSE(job.host().Committed(BLKFLAG_PROGRAM, b)) << b;
  gbbmjob::Windows windows = kAdiWindows;
  windows.insert(windows.begin(), {0, 8});
  gbbmjob::ProgramAndVerify(job, 6, windows, kRBAStart);
  EXPECT_TRUE(job.host().FailReports().empty());
  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    const Socket& s = kAdiSockets[d];
    for (u32 k = 0; k < 6; ++k) EXPECT_EQ(m->m_special_blk[k][d], s.special[k]) << k;
    // The boot code on the socket's good blocks; the other blocks of 0-7 stay erased.
    for (u32 b = 0; b < 8; ++b) {
      const auto* at = std::find(kBoot[d].begin(), kBoot[d].end(), b);
      for (u32 p : {0u, 1u, opstest::kPages - 1}) {
        if (at != kBoot[d].end()) {
          const u32 logical = static_cast<u32>(at - kBoot[d].begin());
          EXPECT_EQ(job.dev(d).Page(b, p), opstest::ImagePage(logical, p)) << b;
        } else if (!job.IsBad(d, b)) {
          EXPECT_EQ(job.dev(d).ProgramCount(b, p), 0u) << b;
        }
      }
    }
    gbbmjob::ExpectData(job, d, s, kAdiWindows);
    gbbmjob::ExpectPlacement(job, d, s);
    job.ExpectBadBlocksUntouched(d);
    ExpectSpecialBlocks(job, d, s, x16 ? &AdiX16 : &AdiX8, true, 8, x16);
  }
}

TEST(ADIXSRJob, FourSocketsWithBootAreas) { AdiJob(false); }
// The same on a 16-bit device of the same page size (1024 + 32 words): its own code packing.
TEST(ADIXSRJob, FourSixteenBitSocketsWithBootAreas) { AdiJob(true); }

}  // namespace
