// Super-Boost program and verify: whole blocks streamed from the host's mass storage through the
// FPGA's page RAM ring on the Super-Boost FPGA variants.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "hw/NANDAPI.h"
#include "platform/debug.h"
#include "sb_scheme.h"

using namespace opstest;
using sbtest::SbConfig;

namespace {

constexpr u32 kBlockStream = kPages * kPageBytes;           // 135168 bytes
constexpr u32 kBlockUnits = (kBlockStream - 0x2000) / 512;   // units loaded for one block

struct Variant {
  u16 version;
  u8 revision;
};

JobConfig Sb(Variant v = {0xF117, 1}, u32 scheme = kOpsSchemeId) {
  JobConfig c;
  c.fpga_version = v.version;
  c.fpga_revision = v.revision;
  c.scheme = scheme;
  return c;
}

ImagePageInfo SbWindow(Job& job, u32 beg, u32 num) {
  ImagePageInfo w = job.Window(beg, num);
  w.page_mode = 4;
  return w;
}

ALG_RESULT RunSb(Job& job, bool program, u32 step = 4) {
  for (u32 beg = 0; beg < job.config().range_blocks; beg += step) {
    ImagePageInfo w = SbWindow(job, beg, std::min(step, job.config().range_blocks - beg));
    const ALG_RESULT r = program ? job.nand().Program(w) : job.nand().Verify(w);
    if (r != ALG_RESULT_OK) return r;
  }
  return ALG_RESULT_OK;
}

std::vector<sim::MassStorage::Record> Commands(Job& job, int cmd) {
  std::vector<sim::MassStorage::Record> out;
  for (const auto& r : job.prog().mass_storage().Log())
    if (r.cmd == cmd) out.push_back(r);
  return out;
}

std::vector<u8> PerDutPage(int dut, u32 block, u32 page) {
  std::vector<u8> p = ImagePage(block, page);
  for (u32 k = 0; k < kMainBytes; ++k) p[k] ^= PerDutKey(dut);
  return p;
}

class SbVariants : public ::testing::TestWithParam<Variant> {
 protected:
  void SetUp() override { SbConfig() = {}; }
};

class SbTest : public ::testing::Test {
 protected:
  void SetUp() override { SbConfig() = {}; }
};

}  // namespace

TEST_P(SbVariants, ProgramAndVerifyLeaveTheStateMachineContents) {
  Job sb(Sb(GetParam()));
  sb.Start();
  ASSERT_TRUE(sb.nand().IsSupported(AlgorithmTypes::ALG_SUPPORT_SUPER_BOOST, nullptr));
  ASSERT_EQ(RunSb(sb, true), ALG_RESULT_OK);
  ASSERT_EQ(RunSb(sb, false), ALG_RESULT_OK);
  const std::string trace = platform::DebugTake();
  EXPECT_NE(trace.find("StdNand::Program_SB() blk 0 to 3\n"), std::string::npos);
  EXPECT_NE(trace.find("StdNand::Verify _SB() blk 8 to 11\n"), std::string::npos);
  EXPECT_GT(sb.prog().fpga().stats().ms_loads, 0u);
  EXPECT_TRUE(sb.prog().host().FailReports().empty());
  EXPECT_EQ(sb.prog().fpga().stats().page_ram_hazards, 0u);
  sb.ExpectImageOnDevices();

  Job sm(JobConfig{});
  sm.Start();
  ASSERT_EQ(sm.ProgramAll(), ALG_RESULT_OK);
  for (int d = 0; d < 4; ++d) {
    EXPECT_EQ(sb.dev(d).stats().programs, sm.dev(d).stats().programs) << "DUT " << d;
    for (u32 b = 0; b < 20; ++b)
      for (u32 p = 0; p < kPages; ++p)
        ASSERT_EQ(sb.dev(d).Page(b, p), sm.dev(d).Page(b, p))
            << "DUT " << d << " block " << b << " page " << p;
  }
}

INSTANTIATE_TEST_SUITE_P(Fpgas, SbVariants,
                         ::testing::Values(Variant{0xF112, 2}, Variant{0xF117, 1}),
                         [](const auto& info) {
                           char name[16];
                           std::snprintf(name, sizeof name, "F%Xr%u", info.param.version,
                                         info.param.revision);
                           return std::string(name);
                         });

TEST_F(SbTest, PathNeedsPageModeFourAndSuperBoostEnabled) {
  {
    Job job(Sb());
    job.Start();
    ImagePageInfo w = job.Window(0, 2);  // page mode 0
    EXPECT_EQ(job.nand().Program(w), ALG_RESULT_OK);
    EXPECT_EQ(job.prog().fpga().stats().ms_loads, 0u);
    EXPECT_TRUE(job.prog().mass_storage().Log().empty());
  }
  {
    Job job(Sb());
    job.host().SetValue("Disable Super-Boost", 1);
    job.Start();
    ImagePageInfo w = SbWindow(job, 0, 2);
    EXPECT_EQ(job.nand().Program(w), ALG_RESULT_OK);
    EXPECT_TRUE(job.prog().mass_storage().Log().empty());
  }
}

// One block: the loader starts 0x2000 bytes ahead and fetches 248 units of 512 bytes; the host
// is told that the stream advanced by those units. The next window seeks to its own offset.
TEST_F(SbTest, SeekAndAdvanceFollowTheStream) {
  Job job(Sb());
  job.Start();
  ImagePageInfo w0 = SbWindow(job, 0, 1);
  ASSERT_EQ(job.nand().Program(w0), ALG_RESULT_OK);
  EXPECT_EQ(job.prog().fpga().stats().ms_units, kBlockUnits);
  EXPECT_EQ(job.prog().mass_storage().Seeks(), 0u);  // the stream stood at 0
  auto adv = Commands(job, MS_CMD_ADVANCE);
  ASSERT_EQ(adv.size(), 1u);
  EXPECT_EQ(adv[0].a, 1u);
  EXPECT_EQ(adv[0].b, u64{kBlockUnits} * 512);

  job.prog().mass_storage().ClearLog();
  ImagePageInfo w1 = SbWindow(job, 1, 3);
  ASSERT_EQ(job.nand().Program(w1), ALG_RESULT_OK);
  auto seeks = Commands(job, MS_CMD_SEEK);
  ASSERT_EQ(seeks.size(), 1u);
  EXPECT_EQ(seeks[0].b, u64{kBlockStream});
  adv = Commands(job, MS_CMD_ADVANCE);
  ASSERT_EQ(adv.size(), 1u);
  EXPECT_EQ(adv[0].b, kBlockStream + (3ull * kBlockStream - 0x2000));
  EXPECT_EQ(RunSb(job, false), ALG_RESULT_OK);
  for (int d = 0; d < 4; ++d)
    for (u32 l = 0; l < 4; ++l)
      EXPECT_EQ(job.dev(d).Page(job.Phys(d, l), 17), ImagePage(l, 17));
}

// The host's stream holds every block of a window: a block the host has not selected is left
// unprogrammed, and the blocks after it still get their own data.
TEST_F(SbTest, UnselectedBlockKeepsTheStreamInStep) {
  Job job(Sb());
  job.host().BlockFlagSet(BLKFLAG_PROGRAM, 1, false);
  job.host().BlockFlagsCommit();
  job.Start();
  ImagePageInfo w = SbWindow(job, 0, 4);
  ASSERT_EQ(job.nand().Program(w), ALG_RESULT_OK);
  for (int d = 0; d < 4; ++d) {
    for (u32 p = 0; p < kPages; ++p) EXPECT_TRUE(job.dev(d).PageErased(job.Phys(d, 1), p));
    for (u32 l : {0u, 2u, 3u})
      for (u32 p : {0u, 17u, kPages - 1})
        EXPECT_EQ(job.dev(d).Page(job.Phys(d, l), p), ImagePage(l, p))
            << "DUT " << d << " block " << l << " page " << p;
  }
  ImagePageInfo v = SbWindow(job, 0, 4);
  EXPECT_EQ(job.nand().Verify(v), ALG_RESULT_OK);
  EXPECT_TRUE(job.host().FailReports().empty());
}

// The stream position comes from sb_img_offset unless it is all ones.
TEST_F(SbTest, StreamOffsetOfTheWindow) {
  Job job(Sb());
  constexpr u32 kLead = 0x30000;
  std::vector<u8> stream(kLead, 0x5A);
  for (u8 b : job.image()) stream.push_back(b);
  job.host().SetImage(stream);
  job.Start();
  ImagePageInfo w = SbWindow(job, 2, 2);
  w.sb_img_offset = kLead + 2ull * kBlockStream;
  ASSERT_EQ(job.nand().Program(w), ALG_RESULT_OK);
  auto seeks = Commands(job, MS_CMD_SEEK);
  ASSERT_EQ(seeks.size(), 1u);
  EXPECT_EQ(seeks[0].b, w.sb_img_offset);
  for (int d = 0; d < 4; ++d)
    for (u32 l = 2; l < 4; ++l)
      for (u32 p : {0u, 31u, 63u})
        EXPECT_EQ(job.dev(d).Page(job.Phys(d, l), p), ImagePage(l, p)) << d << " " << l;
}

// A mismatch goes to the host straight away with the logical block and page; on a repeated
// pass over the window a stop answer fails the call, on a first pass it does not.
TEST_F(SbTest, VerifyMismatchFailsTheSocket) {
  struct Case {
    u32 page;
    bool repeated;
    ALG_RESULT want;
  };
  for (const Case c : {Case{5, true, ALG_RESULT_VERIFY_FAIL}, Case{63, true, ALG_RESULT_VERIFY_FAIL},
                       Case{5, false, ALG_RESULT_OK}, Case{63, false, ALG_RESULT_OK}}) {
    SCOPED_TRACE(testing::Message() << "page " << c.page << " repeated " << c.repeated);
    Job job(Sb());
    job.Start();
    ImagePageInfo w = SbWindow(job, 0, 4);
    ASSERT_EQ(job.nand().Program(w), ALG_RESULT_OK);
    if (!c.repeated) {
      ImagePageInfo other = SbWindow(job, 4, 4);
      ASSERT_EQ(job.nand().Program(other), ALG_RESULT_OK);
    }
    job.dev(2).faults().read_flips.push_back({job.Phys(2, 1), c.page, 100, 3});
    job.host().SetFailReportAnswer(0);
    platform::DebugTake();
    EXPECT_EQ(job.nand().Verify(w), c.want);
    const auto fails = job.Fails(AlgorithmTypes::VERIFY);
    ASSERT_EQ(fails.size(), 1u);
    EXPECT_EQ(fails[0].dut_mask, 0x4);
    EXPECT_EQ(fails[0].address, (1u << 12) | c.page);
    EXPECT_EQ(fails[0].data, 0);
    const std::string trace = platform::DebugTake();
    const std::string line = std::string(c.page == 63 ? "Final " : "") +
                             "Prog/Verify fail @ blk 1, page " + std::to_string(c.page) + "\n";
    EXPECT_NE(trace.find(line), std::string::npos) << trace;
  }
}

TEST_F(SbTest, ProgramFailureReportsTheSocket) {
  Job job(Sb());
  job.Start();
  job.dev(1).faults().program_fail.push_back({job.Phys(1, 2), 7});
  ImagePageInfo w = SbWindow(job, 0, 4);
  EXPECT_EQ(job.nand().Program(w), ALG_RESULT_OK);  // first pass: reported only
  auto fails = job.Fails(AlgorithmTypes::PROGRAM);
  ASSERT_EQ(fails.size(), 1u);
  EXPECT_EQ(fails[0].dut_mask, 0x2);
  EXPECT_EQ(fails[0].address, (2u << 12) | 7);
  // the other sockets and pages are programmed
  EXPECT_EQ(job.dev(0).Page(job.Phys(0, 2), 7), ImagePage(2, 7));
  EXPECT_EQ(job.dev(1).Page(job.Phys(1, 2), 8), ImagePage(2, 8));

  job.prog().host().ClearFailReports();
  job.host().SetFailReportAnswer(0);
  EXPECT_EQ(job.nand().Program(w), ALG_RESULT_PROGRAM_FAIL);  // the same window again
  fails = job.Fails(AlgorithmTypes::PROGRAM);
  ASSERT_EQ(fails.size(), 1u);
  EXPECT_EQ(fails[0].address, (2u << 12) | 7);
}

// A failing page is reported once with its own address, for pages the state machine programs
// and for the manager's per-DUT pages that go out CPU-driven, also on a block's last page.
TEST_F(SbTest, AFailingPageIsReportedOnceWithItsOwnAddress) {
  struct Case {
    bool per_dut;
    u32 block, page;
  };
  for (const Case c : {Case{false, 5, 3}, Case{false, 7, kPages - 1}, Case{true, 5, 3},
                       Case{true, 5, kPages - 1}}) {
    SCOPED_TRACE(testing::Message() << "per-DUT " << c.per_dut << " block " << c.block
                                    << " page " << c.page);
    SbConfig() = {};
    Job job(Sb({0xF117, 1}, sbtest::kSbSchemeId));
    job.Start();
    SbConfig().per_dut_in_window = c.per_dut;
    job.dev(1).faults().program_fail.push_back({job.Phys(1, c.block), c.page});
    EXPECT_EQ(RunSb(job, true), ALG_RESULT_OK);
    const auto fails = job.Fails(AlgorithmTypes::PROGRAM);
    ASSERT_EQ(fails.size(), 1u);
    EXPECT_EQ(fails[0].dut_mask & 0xF, 0x2);
    EXPECT_EQ(fails[0].address, c.block << 12 | c.page);
  }
}

// A block that no socket has passes through the stream without touching the host's window.
TEST_F(SbTest, ABlockNoSocketHasLeavesTheWindowAlone) {
  Job job(Sb());
  job.Start();
  SchemeConfig().no_block[2] = 0xF;
  const std::vector<u8> before = job.image();
  ImagePageInfo w = SbWindow(job, 0, 4);
  ASSERT_EQ(job.nand().Program(w), ALG_RESULT_OK);
  EXPECT_TRUE(job.image() == before);
  for (int d = 0; d < 4; ++d) {
    EXPECT_TRUE(job.dev(d).PageErased(job.Phys(d, 2), 0));
    EXPECT_EQ(job.dev(d).Page(job.Phys(d, 3), 5), ImagePage(3, 5));
  }
}

// An error report inside the call leaves the loader (wrap mode, page count) and the switch masks
// at rest, as the call found them.
TEST_F(SbTest, AnErrorReportLeavesTheLoaderAtRest) {
  SbConfig() = {};
  Job job(Sb({0xF117, 1}, sbtest::kSbSchemeId));
  job.Start();
  ImagePageInfo first = SbWindow(job, 0, 1);
  ASSERT_EQ(job.nand().Program(first), ALG_RESULT_OK);
  NANDHardwareAPI& api = *job.nand().m_pNandAPI;
  constexpr u32 kLoaderBits = 0xFF800000;  // mux, page count, wrap mode
  const u32 loader = *api.m_pMsCtrlReg & kLoaderBits;
  SbConfig().common_copy = true;
  ImagePageInfo w = SbWindow(job, 1, 2);
  try {
    job.nand().Program(w);
    ADD_FAILURE() << "no error report";
  } catch (const HostError& e) {
    EXPECT_EQ(e.Text(), "buf_p != data_pp[0]");
  }
  EXPECT_EQ(*api.m_pMsCtrlReg & kLoaderBits, loader);
  for (const auto& mask : api.m_pSmSwitchMaskReg) EXPECT_EQ(*mask, 0u);
}

TEST_F(SbTest, StreamFaultsAreErrors) {
  struct Case {
    const char* name;
    void (*arrange)(Job&);
    u32 code;
  };
  const Case cases[] = {
      {"seek refused", [](Job& j) { j.prog().mass_storage().RefuseSeeks(true); }, 689},
      {"query status", [](Job& j) { j.prog().mass_storage().FailQueries(true); }, 552},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Job job(Sb());
    job.Start();
    c.arrange(job);
    ImagePageInfo w = SbWindow(job, 4, 2);
    try {
      job.nand().Program(w);
      ADD_FAILURE() << "no error report";
    } catch (const HostError& e) {
      EXPECT_EQ(e.Code(), c.code);
      EXPECT_EQ(e.File(), "..\\stdnand");
      EXPECT_FALSE(e.HasText());
    }
    EXPECT_EQ(job.dev(0).stats().programs, 0u);
  }
}

// Managers whose page data does not come from the streamed window cannot run with Super-Boost.
TEST_F(SbTest, ManagersThatChangePageDataAreRefused) {
  struct Case {
    const char* name;
    void (*arrange)();
    u32 code;
    const char* text;
  };
  const Case cases[] = {
      {"common page copied", [] { SbConfig().common_copy = true; }, 553, "buf_p != data_pp[0]"},
      {"partial page", [] { SbConfig().short_words = 1024; }, 553,
       "SB des not support  partial page yet\n"},
      {"per-DUT pages from the image", [] { SchemeConfig().data_mode = 1; }, 552,
       "SB not compatible with this BBM\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SbConfig() = {};
    Job job(Sb({0xF117, 1}, sbtest::kSbSchemeId));
    job.Start();
    c.arrange();
    const std::size_t live = job.host().LiveBlocks();
    ImagePageInfo w = SbWindow(job, 0, 2);
    try {
      job.nand().Program(w);
      ADD_FAILURE() << "no error report";
    } catch (const HostError& e) {
      EXPECT_EQ(e.Code(), c.code);
      EXPECT_EQ(e.Text(), c.text);
      EXPECT_EQ(e.File(), "..\\stdnand");
    }
    EXPECT_EQ(job.host().LiveBlocks(), live);
  }
}

// Per-DUT pages that the manager builds itself go out CPU-driven while the stream runs on.
TEST_F(SbTest, PerDutPagesOfTheManager) {
  Job job(Sb({0xF117, 1}, sbtest::kSbSchemeId));
  job.Start();
  SbConfig().per_dut_in_window = true;
  ASSERT_EQ(RunSb(job, true), ALG_RESULT_OK);
  ASSERT_EQ(RunSb(job, false), ALG_RESULT_OK);
  EXPECT_TRUE(job.prog().host().FailReports().empty());
  job.ExpectImageOnDevices(&PerDutPage);
  EXPECT_NE(platform::DebugTake().find("blk_idx = #1 page_idx = #2 i = 0x"), std::string::npos);
  EXPECT_TRUE(job.host().MemoryProblems().empty());

  // a changed byte on one socket fails that socket
  job.dev(3).faults().read_flips.push_back({job.Phys(3, 6), 9, 2000, 0});
  job.host().SetFailReportAnswer(0);
  EXPECT_EQ(RunSb(job, false), ALG_RESULT_VERIFY_FAIL);
  const auto fails = job.Fails(AlgorithmTypes::VERIFY);
  ASSERT_FALSE(fails.empty());
  EXPECT_EQ(fails[0].dut_mask, 0x8);
  EXPECT_EQ(fails[0].address >> 12, 6u);
}

// An abort on a first pass still pulls the rest of the window through the loader, so the host's
// stream ends where a complete call would have left it.
TEST_F(SbTest, AbortOnAFirstPassConsumesTheWindow) {
  Job job(Sb());
  job.Start();
  ImagePageInfo w = SbWindow(job, 0, 4);
  job.host().AbortAtPoll(job.host().Polls() + 3);  // the poll of block 1
  platform::DebugTake();
  EXPECT_EQ(job.nand().Program(w), ALG_RESULT_ABORTED);
  EXPECT_NE(platform::DebugTake().find("StdNand::Program_SB() blk 1 to 3 - Calc CRC\n"),
            std::string::npos);
  const auto adv = Commands(job, MS_CMD_ADVANCE);
  ASSERT_EQ(adv.size(), 1u);
  EXPECT_EQ(adv[0].b, 4ull * kBlockStream - 0x2000);
  for (int d = 0; d < 4; ++d) {
    EXPECT_EQ(job.dev(d).Page(job.Phys(d, 0), 63), ImagePage(0, 63));
    EXPECT_TRUE(job.dev(d).PageErased(job.Phys(d, 1), 0));
  }

  // the next window streams from its own place
  job.host().AbortAtPoll(0);
  ImagePageInfo next = SbWindow(job, 4, 4);
  ASSERT_EQ(job.nand().Program(next), ALG_RESULT_OK);
  for (int d = 0; d < 4; ++d)
    EXPECT_EQ(job.dev(d).Page(job.Phys(d, 5), 40), ImagePage(5, 40));
}

TEST(SbHelpers, Num512bPages) {
  EXPECT_EQ(GetNum512bPages(0), 0);
  EXPECT_EQ(GetNum512bPages(512), 1);
  EXPECT_EQ(GetNum512bPages(513), 2);
  EXPECT_EQ(GetNum512bPages(kBlockStream), 264);
}
