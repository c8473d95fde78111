// Whole jobs of the QMP v2.1 schemes on the simulated programmer with this build's device (1024
// blocks of 64 pages of 2048 + 64 bytes, x8): set-up, power-up, program and verify on four
// sockets with their own bad blocks. The v2.1 family behind a two-block header; the composite
// with its FlashFX area in the device's upper half.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "host/LM_Phapi.h"
#include "platform/debug.h"
#include "schemes/partition/BBMgr_QualcommMPF_21_FX4.h"
#include "schemes/reserve_fs/FlashFXBMP.h"
#include "tests/ops/OpsJob.h"
#include "tests/partition/PartitionJob.h"
#include "tests/partition/QMP21Support.h"

namespace {

using parttest::Part;
using namespace qmp21test;

constexpr u32 kHeader = 2;                                          // image blocks before the data
constexpr u32 kBlockWords = opstest::kPageBytes * opstest::kPages;  // x8: bytes
constexpr u32 kChecked = 64;
const std::vector<Part> kParts = {{0, 11, 9}, {12, 23, 10}, {24, 35, 10}};
const std::array<std::vector<u32>, 4> kBad = {{{3, 4}, {13, 20}, {25}, {5, 14, 30}}};

struct Scheme {
  u32 id;
  const char* name;
};

class Qmp21Job : public ::testing::TestWithParam<Scheme> {};

// The header's two image blocks are not programmed anywhere; each partition's data (logical
// Start + 2 onward) sit on the socket's good blocks inside the partition, skipping its bad
// blocks (0xB6: partition 0 one to one, its bad blocks left out); nothing else is programmed.
TEST_P(Qmp21Job, HeaderLeftOutAndDataOnEachSocketsBlocks) {
  const Scheme& s = GetParam();
  opstest::JobConfig jc;
  jc.range_blocks = 36 + kHeader;
  jc.scheme = s.id;
  jc.bad_blocks = kBad;
  opstest::Job job(jc);
  SetJob(job.host(), kParts, 3, kHeader, kBlockWords);
  job.Start();
  EXPECT_TRUE(job.LogHas(std::string("Bad blocking scheme = ") + s.name));
  EXPECT_TRUE(job.host().FailReports().empty());
  ASSERT_EQ(job.ProgramAll(), ALG_RESULT_OK);
  ASSERT_EQ(job.VerifyAll(), ALG_RESULT_OK);
  EXPECT_TRUE(job.host().FailReports().empty());

  BadBlockMgr* mgr = job.nand().m_bb_mgr_p;
  for (u32 l = 0; l < kHeader; ++l) {
    EXPECT_FALSE(job.host().Committed(BLKFLAG_PROGRAM, l));
    std::array<u32, 4> phys{};
    mgr->BlockNumTranslate(l, phys.data());
    EXPECT_EQ(phys, (std::array<u32, 4>{parttest::kNone, parttest::kNone, parttest::kNone,
                                        parttest::kNone}));
  }
  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    std::set<u32> holding;
    for (size_t k = 0; k < kParts.size(); ++k) {
      const Part& p = kParts[k];
      for (u32 l = p.start + kHeader; l < p.start + kHeader + p.length; ++l) {
        std::array<u32, 4> phys{};
        mgr->BlockNumTranslate(l, phys.data());
        const u32 b = phys[static_cast<size_t>(d)];
        if (s.id == kL300 && k == 0 && job.IsBad(d, l - kHeader)) {
          ASSERT_EQ(b, parttest::kNone) << l;
          continue;
        }
        if (s.id == kL300 && k == 0) {
          ASSERT_EQ(b, l - kHeader) << l;
        }
        ASSERT_GE(b, p.start) << l;
        ASSERT_LE(b, p.end) << l;
        ASSERT_FALSE(job.IsBad(d, b)) << l;
        ASSERT_TRUE(holding.insert(b).second) << l;
        for (u32 pg = 0; pg < opstest::kPages; pg += 7)
          ASSERT_EQ(job.dev(d).Page(b, pg), opstest::ImagePage(l, pg)) << l << " page " << pg;
      }
    }
    for (u32 b = 0; b < kChecked; ++b) {
      if (holding.count(b) != 0 || job.IsBad(d, b)) continue;
      ASSERT_EQ(job.dev(d).ProgramCount(b, 0), 0u) << "block " << b;
    }
    job.ExpectBadBlocksUntouched(d);
  }
  job.PowerDown();
  EXPECT_TRUE(job.host().FailReports().empty());
}

INSTANTIATE_TEST_SUITE_P(Schemes, Qmp21Job,
                         ::testing::Values(Scheme{kQMP21, "Qualcomm Multiple Partition v2.1"},
                                           Scheme{kEnhance, "QMP v2.1 Enhance"},
                                           Scheme{kPartialOob, "QMP with Partial OOB Region"},
                                           Scheme{kMultiFormat, "Qualcomm Multi PartFormat 2.1"},
                                           Scheme{kL300, "NComputing L300 0.4"},
                                           Scheme{kLimitation, "QMP v21 En with BB Limitation"}),
                         [](const ::testing::TestParamInfo<Scheme>& info) {
                           char name[16];
                           std::snprintf(name, sizeof name, "Id%X", info.param.id);
                           return std::string(name);
                         });

// 0xB6 with partition 1 (12-23) carrying 14 data blocks behind the two-block header: its last two
// (logical 26 and 27) lie past its End. Where no partition holds them and the image has data
// there, the job is refused at set-up; blank, or held by partition 2 (as its data), the job
// runs and nothing fails. DUT 0's bad block 3 (partition 0, one to one) is left out without a
// failure.
TEST(Qmp21L300Job, DataPastAPartitionsEndOntoNoPartitionAreRefused) {
  struct Case {
    const char* what;
    std::vector<Part> parts;
    bool blank_overflow;
    bool refused;
  };
  const Case cases[] = {
      {"overflow with data", {{0, 11, 9}, {12, 23, 14}}, false, true},
      {"blank overflow", {{0, 11, 9}, {12, 23, 14}}, true, false},
      {"overflow in partition 2", {{0, 11, 9}, {12, 23, 14}, {24, 35, 2}}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    opstest::JobConfig jc;
    jc.range_blocks = 36 + kHeader;
    jc.scheme = kL300;
    jc.bad_blocks = {{{3}, {}, {}, {}}};
    opstest::Job job(jc);
    SetJob(job.host(), c.parts, static_cast<u32>(c.parts.size()), kHeader, kBlockWords);
    if (c.blank_overflow)
      for (u32 l : {26u, 27u})
        for (u32 pg = 0; pg < opstest::kPages; ++pg)
          job.SetImagePage(l, pg, std::vector<u8>(opstest::kPageBytes, 0xFF));
    if (c.refused) {
      try {
        job.Start();
        ADD_FAILURE() << "no error report";
      } catch (const HostError& e) {
        EXPECT_EQ(e.Code(), 553u);
        EXPECT_EQ(e.File(), "BBMgr_NC_L300_04");
        EXPECT_EQ(e.Text(),
                  "Image Error: Partition 1 data run past its End onto blocks of no partition.");
      }
      continue;
    }
    job.Start();
    ASSERT_EQ(job.ProgramAll(), ALG_RESULT_OK);
    ASSERT_EQ(job.VerifyAll(), ALG_RESULT_OK);
    EXPECT_TRUE(job.host().FailReports().empty());

    BadBlockMgr* mgr = job.nand().m_bb_mgr_p;
    const bool placed = c.parts.size() == 3;
    for (int d = 0; d < 4; ++d) {
      SCOPED_TRACE("DUT " + std::to_string(d));
      for (u32 l = 14; l < 28; ++l) {
        std::array<u32, 4> phys{};
        mgr->BlockNumTranslate(l, phys.data());
        if (l >= 26 && !placed) {
          EXPECT_EQ(phys[static_cast<size_t>(d)], parttest::kNone) << l;
          continue;
        }
        ASSERT_EQ(phys[static_cast<size_t>(d)], l - kHeader) << l;
        EXPECT_EQ(job.dev(d).Page(l - kHeader, 9), opstest::ImagePage(l, 9)) << l;
      }
    }
    job.ExpectBadBlocksUntouched(0);
    job.PowerDown();
  }
}

// 0xB6 with the last partition (1012-1023) one block longer than itself: the block past it lies
// past the device, and DUT 1's bad block 1015 pushes logical 1023 there too. That socket fails
// once, at the block's first page, with the capacity text; the others hold all twelve blocks.
TEST(Qmp21L300Job, DataPushedPastTheDeviceFailTheSocket) {
  opstest::JobConfig jc;
  jc.range_blocks = kDevBlocks;
  jc.image_blocks = 1;
  jc.scheme = kL300;
  jc.bad_blocks = {{{}, {1015}, {}, {}}};
  opstest::Job job(jc);
  SetJob(job.host(), {{0, 11, 9}, {1012, 1023, 13}}, 2, 0, kBlockWords);
  job.Start();
  ASSERT_TRUE(job.host().FailReports().empty());
  job.host().SetDevOp(AlgorithmTypes::PROGRAM);
  ASSERT_EQ(job.Run(1012, 12, true), ALG_RESULT_OK);
  const auto fails = job.Fails(AlgorithmTypes::PROGRAM);
  ASSERT_EQ(fails.size(), 1u);
  EXPECT_EQ(fails[0].dut_mask, 0x2);
  EXPECT_EQ(fails[0].address, 1023u << 12);
  EXPECT_TRUE(job.LogHas("Not enough blocks in partition 1 on DUT3 \n"));
  job.host().SetDevOp(AlgorithmTypes::VERIFY);
  ASSERT_EQ(job.Run(1012, 12, false), ALG_RESULT_OK);
  for (int d : {0, 2, 3})
    for (u32 l = 1012; l < 1024; ++l)
      ASSERT_EQ(job.dev(d).Page(l, 0), opstest::ImagePage(l, 0)) << d << " " << l;
  EXPECT_EQ(job.dev(1).Page(1023, 0), opstest::ImagePage(1022, 0));
  job.PowerDown();
}

// 0x117 on four sockets: v2.1 partitions 0-11 and 12-23, the FX area from block 512 (512 blocks:
// 12 reserved, 500 data blocks, map blocks 1012 and 1013). The v2.1 area and the first FX data
// blocks, then the two map blocks, are programmed and verified; each socket's FX bad blocks are
// replaced at the top of the device, its map pages carry the tag, and nothing else (not the
// FlashFX manager's own-numbered blocks 500 and 501) is programmed. Afterwards the pool is
// empty.
TEST(Qmp21Fx4Job, V21AndFlashFXAreasOnFourSockets) {
  constexpr u32 kFx = 512;
  constexpr u32 kMap = 1012;
  const std::array<std::vector<u32>, 4> bad = {
      {{3, 515, 1023}, {13, 20, 514}, {}, {5, 14, 520, 1020}}};
  const std::vector<Part> parts = {{0, 11, 9}, {12, 23, 10}, {kFx, 1023, 500}};
  opstest::JobConfig jc;
  jc.range_blocks = kDevBlocks;
  jc.image_blocks = 1;
  jc.scheme = kFX4;
  jc.bad_blocks = bad;
  opstest::Job job(jc);
  SetJob(job.host(), parts, 3, 0, kBlockWords);
  job.Start();
  EXPECT_TRUE(job.LogHas("Bad blocking scheme = Qualcomm V2.1 FlashFXPro 4"));
  EXPECT_TRUE(job.LogHas("Bad blocking scheme = Qualcomm Multiple Partition v2.1"));
  EXPECT_TRUE(job.LogHas("Bad blocking scheme = Datalight FlashFX Pro 4.1"));
  ASSERT_TRUE(job.host().FailReports().empty());
  EXPECT_FALSE(job.host().Committed(BLKFLAG_PROGRAM, 500));
  EXPECT_TRUE(job.host().Committed(BLKFLAG_PROGRAM, kMap + 1));

  for (bool program : {true, false}) {
    ASSERT_EQ(job.Run(0, 24, program), ALG_RESULT_OK);
    ASSERT_EQ(job.Run(kFx, 12, program), ALG_RESULT_OK);
    ASSERT_EQ(job.Run(kMap, 2, program), ALG_RESULT_OK);
  }
  EXPECT_TRUE(job.host().FailReports().empty());

  BadBlockMgr* mgr = job.nand().m_bb_mgr_p;
  auto translate = [&](u32 l) {
    std::array<u32, 4> phys{};
    mgr->BlockNumTranslate(l, phys.data());
    return phys;
  };
  const std::vector<u8> tag = {0xFF, 0xFF, 0x8A, 0x0C, 0x13, 0x0F, 0xBB, 0xBB};
  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    const auto& b_list = bad[static_cast<size_t>(d)];
    const auto is_bad = [&](u32 b) { return std::count(b_list.begin(), b_list.end(), b) != 0; };
    std::set<u32> holding;
    auto check_data = [&](u32 l, u32 lo, u32 hi) {
      const u32 b = translate(l)[static_cast<size_t>(d)];
      ASSERT_GE(b, lo) << l;
      ASSERT_LE(b, hi) << l;
      ASSERT_FALSE(is_bad(b)) << l;
      ASSERT_TRUE(holding.insert(b).second) << l;
      for (u32 pg = 0; pg < opstest::kPages; pg += 9)
        ASSERT_EQ(job.dev(d).Page(b, pg), opstest::ImagePage(l, pg)) << l << " page " << pg;
    };
    for (const Part& p : {parts[0], parts[1]})
      for (u32 l = p.start; l < p.start + p.length; ++l) check_data(l, p.start, p.end);
    for (u32 l = kFx; l < kFx + 12; ++l) {
      check_data(l, kFx, 1023);
      const u32 b = translate(l)[static_cast<size_t>(d)];
      EXPECT_EQ(b == l, !is_bad(l)) << l;  // only bad blocks are replaced, from the top
      if (b != l) {
        EXPECT_GE(b, kMap + 2) << l;
      }
    }
    for (u32 m = kMap; m < kMap + 2; ++m) {
      const u32 b = translate(m)[static_cast<size_t>(d)];
      ASSERT_GE(b, kMap) << m;
      ASSERT_LT(b, 1024u) << m;
      ASSERT_FALSE(is_bad(b));
      ASSERT_TRUE(holding.insert(b).second);
      const std::vector<u8> page = job.dev(d).Page(b, 0);
      EXPECT_EQ(std::vector<u8>(page.begin() + 2048, page.begin() + 2056), tag) << m;
      // The FlashFX map page: its copy number, this socket's entries, its ECC copies.
      EXPECT_EQ(page[14], m == kMap ? 0x00 : 0xFF);
      u8 code[3];
      FlashFXBMP::DclEcc3(page.data(), code);
      EXPECT_EQ(std::vector<u8>(page.begin() + 2056, page.begin() + 2059),
                std::vector<u8>(code, code + 3));
      EXPECT_EQ(std::vector<u8>(page.begin() + 2060, page.begin() + 2063),
                std::vector<u8>(code, code + 3));
      u32 replaced = 0;
      for (u32 e = 0; e < 500; ++e) {
        const u8* at = &page[32 + 4 * e];
        const u32 entry = u32{at[0]} | u32{at[1]} << 8 | u32{at[2]} << 16 | u32{at[3]} << 24;
        replaced += (entry & 0x80000000u) != 0 && entry != FlashFXBMP::MAP &&
                    entry != FlashFXBMP::BAD && entry != FlashFXBMP::FREE;
      }
      EXPECT_EQ(replaced, static_cast<u32>(std::count_if(b_list.begin(), b_list.end(), [](u32 b) {
                  return b >= kFx && b < kMap;
                })));
      EXPECT_EQ(job.dev(d).Page(b, 1), opstest::ImagePage(m, 1));
    }
    for (u32 b = 0; b < 1024; ++b) {
      if (holding.count(b) != 0 || is_bad(b)) continue;
      ASSERT_EQ(job.dev(d).ProgramCount(b, 0), 0u) << "block " << b;
    }
    job.ExpectBadBlocksUntouched(d);
  }
  job.PowerDown();
  EXPECT_TRUE(job.host().FailReports().empty());
  // The algorithm object, its bus engine, the composite and its two sub-managers.
  EXPECT_EQ(LM_Phapi::AlignedBufCount(), 5);
  platform::DebugTake();
  job.Destroy();
  EXPECT_EQ(LM_Phapi::AlignedBufCount(), 0);
  const std::string traces = platform::DebugTake();
  const size_t fx = traces.find("BBMgrDatalight_v41 Destruct()\n");
  const size_t qmp = traces.find("BBMgr_QualcommMPF_21: dtor\n");
  ASSERT_NE(fx, std::string::npos);
  ASSERT_NE(qmp, std::string::npos);
  EXPECT_LT(traces.find("BBMgr_QualcommMPF_21_FX4: dtor\n"), fx);
  EXPECT_LT(fx, qmp);
}

}  // namespace
