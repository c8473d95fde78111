// "Samsung GBBM2 XSR" in whole jobs on the simulated programmer, four sockets with their own bad
// blocks in the locked area (below 4), the unlocked area (4 .. 1015) and the RBA (1016 .. 1023);
// 16 image blocks, 8 of them data blocks. On the x16 device (1024 + 32 words) every socket's
// special blocks are written; on this build's x8 device the data blocks are, then the first
// special block is refused.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "schemes/reserve_fs/BBMgr_Samsung_GBBM2_XSR.h"
#include "tests/gbbm/GbbmSupport.h"
#include "tests/ops/OpsJob.h"

namespace {

using gbbmtest::Bytes;
using gbbmtest::Slice;
using gbbmtest::Swapped;

constexpr u32 kPages = opstest::kPages;

struct Socket {
  u32 upcb1, upcb2, lpcb;
  std::map<u32, u32> replaced;  // bad data-area block -> replacement
};
const Socket kSockets[4] = {
    {1016, 1017, 1023, {{2, 1022}, {6, 1019}}},
    {1016, 1017, 1023, {{3, 1022}}},
    {1016, 1017, 1023, {}},
    {1016, 1017, 1022, {{1, 1021}, {5, 1018}}},
};

opstest::JobConfig Config(bool x16) {
  opstest::JobConfig jc;
  jc.x16 = x16;
  jc.range_blocks = 16;
  jc.scheme = 0x106;
  jc.bad_blocks = {{{2, 6, 1018}, {3}, {}, {1, 5, 1023}}};
  return jc;
}

void SetParameters(sim::Host& host) {
  host.SetValue("Unlocked area: Start block", 4);
  host.SetValue("RBA area: Start block", 1016);
  host.SetValue("RBA area: Number of blocks", 8);
  host.SetValue("UBA area: Start block", 0);
  gbbmtest::SetPartitions(host, {{0x21, 0x1, 0, 4}, {0x22, 0x2, 4, 1012}});
  host.SetValue("Partition Table Format start size", 0);
}

// Each data block's image on its own block or its replacement.
void ExpectData(opstest::Job& job) {
  for (int d = 0; d < 4; ++d)
    for (u32 l = 0; l < 8; ++l) {
      auto it = kSockets[d].replaced.find(l);
      const u32 at = it == kSockets[d].replaced.end() ? l : it->second;
      for (u32 p : {0u, 1u, kPages - 1})
        ASSERT_EQ(job.dev(d).Page(at, p), opstest::ImagePage(l, p))
            << "DUT " << d << " logical " << l << " page " << p;
    }
}

// The section codes of a composed page sit in its slots.
void ExpectCodes(const std::vector<u8>& page) {
  for (u32 s = 0; s < 4; ++s) {
    u8 code[3];
    BBMgr_Samsung_GBBM2_XSR::ECC_GenM(&page[512 * s], code);
    const u8* slot = &page[2048 + 16 * s];
    EXPECT_EQ(Bytes({slot[8], slot[9], slot[10], slot[11]}), Bytes({code[0], code[1], 0xFF, code[2]}))
        << "section " << s;
  }
}

// 16-bit little-endian fields of a logical page.
std::vector<u8> Le16s(std::initializer_list<u32> v) {
  std::vector<u8> out;
  for (u32 x : v) out.push_back(static_cast<u8>(x)), out.push_back(static_cast<u8>(x >> 8));
  return out;
}

TEST(GBBM2XSRJob, FourSixteenBitSockets) {
  opstest::Job job(Config(true));
  SetParameters(job.host());
  job.Start();
  auto* m = dynamic_cast<BBMgr_Samsung_GBBM2_XSR*>(job.nand().m_bb_mgr_p);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->NumBlocksProgGet(), 11u);
  ASSERT_TRUE(job.host().FailReports().empty());
  // Partition 3 was not given: the reader stopped there and the job went on.
  EXPECT_TRUE(job.LogHas("Partition info number is 2 \n"));
  ASSERT_EQ(job.ProgramAll(), ALG_RESULT_OK);
  EXPECT_EQ(job.VerifyAll(), ALG_RESULT_OK);
  EXPECT_TRUE(job.host().FailReports().empty());
  ExpectData(job);

  const std::vector<u8> ff(opstest::kPageBytes, 0xFF);
  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    const Socket& s = kSockets[d];
    job.ExpectBadBlocksUntouched(d);
    // First unlocked PCB block: A, then the unlocked map.
    const std::vector<u8> a = Swapped(job.dev(d).Page(s.upcb1, 0));
    EXPECT_EQ(Slice(a, 0, 12), Bytes({'U', 'L', 'O', 'C', 'K', 'P', 'C', 'H', 1, 0,
                                      static_cast<int>(s.upcb2 & 0xFF), static_cast<int>(s.upcb2 >> 8)}));
    EXPECT_EQ(Slice(a, 512, 512), Slice(a, 0, 512));
    ExpectCodes(job.dev(d).Page(s.upcb1, 0));
    std::vector<u8> unlocked = Bytes({0xFE, 0xFC, 0x01, 0x00});
    std::vector<u8> locked = Bytes({0xFE, 0xFC, 0x00, 0x00});
    for (const auto& [bad, rep] : s.replaced) {
      const std::vector<u8> e = Le16s({bad, rep - 1016});
      (bad < 4 ? locked : unlocked).insert((bad < 4 ? locked : unlocked).end(), e.begin(), e.end());
    }
    const std::vector<u8> umap = Swapped(job.dev(d).Page(s.upcb1, 1));
    EXPECT_EQ(Slice(umap, 0, unlocked.size()), unlocked);
    EXPECT_TRUE(gbbmtest::AllOf(umap, unlocked.size(), 512, 0xFF));
    ExpectCodes(job.dev(d).Page(s.upcb1, 1));
    // Locked PCB block: C (PCB and partition page), then the locked map.
    const std::vector<u8> c = Swapped(job.dev(d).Page(s.lpcb, 0));
    EXPECT_EQ(Slice(c, 0, 12), Bytes({'L', 'O', 'C', 'K', 'P', 'C', 'H', 'D', 1, 0,
                                      static_cast<int>(s.lpcb & 0xFF), static_cast<int>(s.lpcb >> 8)}));
    EXPECT_EQ(Slice(c, 1024, 48),
              Bytes({'P', 'A', 'R', 'T', 'I', 0, 0, 0, 0x00, 0x10, 0x01, 0x00, 2, 0, 0, 0,
                     0x21, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0,
                     0x22, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0, 0xF4, 0x03, 0, 0}));
    EXPECT_TRUE(gbbmtest::AllOf(c, 1072, 1536, 0x00));
    ExpectCodes(job.dev(d).Page(s.lpcb, 0));
    const std::vector<u8> lmap = Swapped(job.dev(d).Page(s.lpcb, 1));
    EXPECT_EQ(Slice(lmap, 0, locked.size()), locked);
    EXPECT_TRUE(gbbmtest::AllOf(lmap, locked.size(), 512, 0xFF));
    // The rest of the special blocks is 0xFF, programmed.
    for (u32 p : {2u, kPages - 1}) {
      EXPECT_EQ(job.dev(d).Page(s.upcb1, p), ff);
      EXPECT_EQ(job.dev(d).Page(s.lpcb, p), ff);
      EXPECT_EQ(job.dev(d).ProgramCount(s.lpcb, p), 1u);
    }
    EXPECT_EQ(job.dev(d).ProgramCount(s.upcb2, 0), 1u);
    EXPECT_EQ(job.dev(d).Page(s.upcb2, 0), ff);
  }
}

TEST(GBBM2XSRJob, ThisBuildsDeviceStopsAtTheFirstSpecialBlock) {
  opstest::Job job(Config(false));
  SetParameters(job.host());
  job.Start();
  ASSERT_TRUE(job.host().FailReports().empty());
  // The data blocks go out in the first two windows, the third begins with the special blocks.
  try {
    job.ProgramAll(4);
    ADD_FAILURE() << "no error report";
  } catch (const HostError& e) {
    EXPECT_EQ(e.Code(), 552u);
    EXPECT_EQ(e.File(), "BBMgr_Samsung_GBBM2_XSR");
    EXPECT_EQ(e.Text(), "Under development.");
  }
  ExpectData(job);
  for (int d = 0; d < 4; ++d) job.ExpectBadBlocksUntouched(d);
}

}  // namespace
