// The relocation-table variants of "Monahans BBM" through the scheme driver: the spare step of
// each table page, the on-chip ECC answers, the block-4015 check, the traces and the rules they
// share with 0x6C.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/debug.h"
#include "schemes/soc/BBMgr_Monahans_InternalECC_V2.h"
#include "tests/monahans/MonahansSupport.h"

namespace {

using montest::Bytes;
using montest::Geo;
using montest::Raised;
using montest::Slice;
using montest::Spare;
using montest::Translate;
using schemetest::SchemeDriver;

constexpr u32 kAtmel = 0xC9;
constexpr u32 kInternal = 0xE6;
constexpr u32 kInternalV2 = 0xE9;
constexpr u32 kBch = 0xF8;
constexpr u32 kReserveBbt = 0x11E;

struct Variant {
  u32 id;
  const char* name;
  const char* file;
};
const Variant kVariants[] = {
    {kAtmel, "Monahans with AtmelECC", "BBMgr_Monahans_AtmelECC"},
    {kInternal, "Monahans with InternalECC", "BBMgr_Monahans_InternalECC"},
    {kInternalV2, "Monahans with InternalECC V2", "BBMgr_Monahans_InternalECC_V2"},
    {kBch, "Monahans with BCH ECC", "BBMgr_Monahans_with_BCH_ECC"},
    {kReserveBbt, "BBM_Reserve_BBT", "BBMgr_Reserve_BBT"},
};

// ---------------------------------------------------------------- the spare step

struct SpareCase {
  const char* name;
  u32 id;
  u8 width;
  std::vector<std::pair<const char*, u32>> values;  // job parameters besides the pool
  Spare spare;
};

// Sector 1 of the table page's image starts with 0x01 and is 0x00 otherwise; the image's spare
// bytes are 0x80 + k, so every byte the step leaves alone is told from 0xFF.
TEST(MonahansVariantSpare, EachSchemeFinishesItsTablePage) {
  const SpareCase cases[] = {
      {"0x6C x8", montest::kScheme, 8, {{"Spare area", 1}}, Spare::kEcc6},
      {"0x11E x16", kReserveBbt, 16, {{"Spare area", 1}}, Spare::kEcc6},
      {"0xC9 x8", kAtmel, 8, {{"Spare area", 1}}, Spare::kAtmel},
      {"0xC9 x8, byte swap (no change)", kAtmel, 8,
       {{"Spare area", 1}, {"ECC Byte Swap Enable", 1}}, Spare::kAtmel},
      {"0xC9 x16", kAtmel, 16, {{"Spare area", 1}}, Spare::kAtmel},
      {"0xC9 x16, byte swap 0", kAtmel, 16, {{"Spare area", 1}, {"ECC Byte Swap Enable", 0}},
       Spare::kAtmel},
      {"0xC9 x16, byte swap", kAtmel, 16, {{"Spare area", 1}, {"ECC Byte Swap Enable", 1}},
       Spare::kAtmelInOrder},
      {"0xC9 no spare area", kAtmel, 16, {}, Spare::kImage},
      {"0xE6 x8", kInternal, 8, {{"Spare area", 1}}, Spare::kOnChipFree},
      {"0xE6 x16", kInternal, 16, {{"Spare area", 2}}, Spare::kOnChipFree},
      {"0xE6 spare area 0", kInternal, 8, {{"Spare area", 0}}, Spare::kImage},
      {"0xE9 default limit", kInternalV2, 8, {{"Spare area", 1}}, Spare::kEcc6},
      {"0xE9 limit 5, x16", kInternalV2, 16, {{"Spare area", 1}, {"OMAP ECC Block Cnt", 5}},
       Spare::kEcc6},
      {"0xE9 limit 0", kInternalV2, 8, {{"Spare area", 1}, {"OMAP ECC Block Cnt", 0}},
       Spare::kOnChipFree},
      {"0xE9 limit -1, x16", kInternalV2, 16,
       {{"Spare area", 1}, {"OMAP ECC Block Cnt", 0xFFFFFFFFu}}, Spare::kOnChipFree},
      {"0xE9 limit 0, no spare area", kInternalV2, 8, {{"OMAP ECC Block Cnt", 0}}, Spare::kImage},
      {"0xF8 x8", kBch, 8, {{"Spare area", 1}}, Spare::kBchOverSwapped},
      {"0xF8 x16", kBch, 16, {{"Spare area", 1}}, Spare::kBchOverSwapped},
      {"0xF8 no spare area", kBch, 8, {}, Spare::kImage},
  };
  for (const SpareCase& c : cases) {
    SCOPED_TRACE(c.name);
    const schemetest::Geometry g = Geo(c.width, 32, 4);
    SchemeDriver drv(c.id, g);
    std::vector<u8> image = SchemeDriver::PatternImage(g);
    const size_t last = static_cast<size_t>(g.pages_per_block - 1) * g.PageBytes();
    std::fill(image.begin() + static_cast<std::ptrdiff_t>(last + 512),
              image.begin() + static_cast<std::ptrdiff_t>(last + 1024), 0x00);
    image[last + 512] = 0x01;
    for (u32 k = 0; k < 64; ++k) image[last + 2048 + k] = static_cast<u8>(0x80 + k);
    drv.SetImage(image);
    drv.host().SetValue(montest::kReserved, 16);
    for (auto [name, value] : c.values) drv.host().SetValue(name, value);
    drv.SetBadBlocks(2, {5, 9});
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    drv.Program();
    EXPECT_TRUE(drv.Problems().empty());
    const std::vector<u8> img_page = Slice(image, last, 2112);
    const bool x16 = c.width == 16;
    for (u32 d = 0; d < 4; ++d) {
      const std::vector<u8>* page = drv.Page(d, 0, g.pages_per_block - 1);
      ASSERT_NE(page, nullptr);
      const std::vector<u8> table =
          montest::TableArea(d == 2 ? std::vector<std::pair<u32, u32>>{{5, 1023}, {9, 1022}}
                                    : std::vector<std::pair<u32, u32>>{},
                             16, x16);
      EXPECT_EQ(Slice(*page, 0, table.size()), table) << "DUT " << d;
      EXPECT_EQ(Slice(*page, table.size(), 2048 - table.size()),
                Slice(img_page, table.size(), 2048 - table.size()));
      EXPECT_EQ(Slice(*page, 2048, 64),
                montest::ExpectedSpare(c.spare, *page, Slice(img_page, 2048, 64), x16))
          << "DUT " << d;
    }
    // The worked values of sector 1.
    const std::vector<u8>& t = *drv.Page(0, 0, g.pages_per_block - 1);
    if (c.spare == Spare::kAtmel) {
      EXPECT_EQ(Slice(t, 2048 + 46, 6), x16 ? Bytes({0xA9, 0xAA, 0xFF, 0xAB, 0xFF, 0xFF})
                                            : Bytes({0xAA, 0xA9, 0xAB, 0xFF, 0xFF, 0xFF}));
    }
    if (c.spare == Spare::kAtmelInOrder) {
      EXPECT_EQ(Slice(t, 2048 + 46, 6), Bytes({0xAA, 0xA9, 0xAB, 0xFF, 0xFF, 0xFF}));
    }
    if (c.spare == Spare::kBchOverSwapped && !x16) {
      u8 code[30];
      ecc::CalBootRomEcc(t.data(), code);
      EXPECT_EQ(t[2048 + 61], code[0]);
      EXPECT_EQ(t[2048 + 32], code[29]);
    }
  }
}

// ---------------------------------------------------------------- on-chip ECC

TEST(MonahansVariantEcc, OnChipEccAnswers) {
  struct Case {
    const char* name;
    u32 id;
    int limit;  // "OMAP ECC Block Cnt"; -2: absent
    u32 first;  // first block asking for the on-chip ECC; 0xFFFFFFFF: none
  };
  const Case cases[] = {
      {"0x6C", montest::kScheme, -2, 0xFFFFFFFFu}, {"0xC9", kAtmel, -2, 0xFFFFFFFFu},
      {"0xF8", kBch, -2, 0xFFFFFFFFu},             {"0x11E", kReserveBbt, -2, 0xFFFFFFFFu},
      {"0xE6", kInternal, -2, 0},                  {"0xE9 default", kInternalV2, -2, 1},
      {"0xE9 0", kInternalV2, 0, 0},               {"0xE9 -1", kInternalV2, -1, 0},
      {"0xE9 5", kInternalV2, 5, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SchemeDriver drv(c.id, Geo());
    drv.host().SetValue(montest::kReserved, 16);
    if (c.limit != -2) drv.host().SetValue("OMAP ECC Block Cnt", static_cast<u32>(c.limit));
    drv.SetUp();
    for (u32 b : {0u, 1u, 4u, 5u, 6u, 1023u})
      EXPECT_EQ(drv.mgr()->QueryExpOnChipECCState(static_cast<int>(b)), b >= c.first ? 0xF : 0)
          << "block " << b;
  }
}

// "OMAP ECC Block Cnt" is read before the page-size check.
TEST(MonahansVariantEcc, LimitReadBeforeThePageCheck) {
  schemetest::Geometry small = Geo();
  small.main_words = 512;
  small.spare_words = 16;
  SchemeDriver drv(kInternalV2, small);
  drv.host().SetValue("OMAP ECC Block Cnt", 7);
  drv.host().SetValue(montest::kReserved, 16);
  const HostError e = Raised([&] { drv.SetUp(); });
  EXPECT_EQ(e.Text(), "Only Large page devices supportted by this BBM now");
  EXPECT_EQ(e.File(), "BBMgr_Monahans_InternalECC_V2");
  auto* m = dynamic_cast<BBMgr_Monahans_InternalECC_V2*>(drv.mgr());
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->m_OmapEccBlockCnt, 7);
}

// ---------------------------------------------------------------- block 4015

TEST(MonahansReserveBbt, Block4015FailsTheDutsThatListIt) {
  schemetest::Geometry g = Geo(8, 32, 16);
  g.dev_blocks = 4096;
  SchemeDriver drv(kReserveBbt, g);
  drv.host().SetValue(montest::kReserved, 80);
  drv.SetBadBlocks(0, {4015});
  drv.SetBadBlocks(1, {7, 4014, 4016});
  drv.SetBadBlocks(2, {3, 4015});
  drv.SetUp();
  EXPECT_FALSE(drv.PowerUp());
  const auto& fails = drv.host().FailReports();
  ASSERT_EQ(fails.size(), 2u);
  EXPECT_EQ(fails[0].dut_mask, 0x1);
  EXPECT_EQ(fails[1].dut_mask, 0x4);
  EXPECT_EQ(fails[0].op, AlgorithmTypes::READ);
  EXPECT_EQ(fails[0].data, 1u);
  const auto& log = drv.host().EventLog();
  EXPECT_EQ(std::count(log.begin(), log.end(), "Block 4015 is bad on Skt4 \n"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "Block 4015 is bad on Skt2 \n"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "Block 4015 is bad on Skt3 \n"), 0);
  // The tables are built for every DUT, the failed ones too; the others relocate as 0x6C does.
  auto* m = dynamic_cast<MonahansNRScheme*>(drv.mgr());
  ASSERT_NE(m, nullptr);
  for (u32 d = 0; d < 4; ++d) EXPECT_TRUE(m->m_nr.HasTable(d)) << d;
  EXPECT_EQ(Translate(m, 7), (std::array<u32, 4>{7, 4095, 7, 7}));
  EXPECT_EQ(Translate(m, 3), (std::array<u32, 4>{3, 3, 4095, 3}));

  // A host that stops on the report stops the job.
  SchemeDriver stop(kReserveBbt, g);
  stop.host().SetValue(montest::kReserved, 80);
  stop.host().SetFailReportAnswer(0);
  stop.SetBadBlocks(3, {4015});
  stop.SetUp();
  EXPECT_TRUE(stop.PowerUp());
}

// ---------------------------------------------------------------- what the variants share

TEST(MonahansVariantChecks, RegistryTracesAndSharedRules) {
  struct Traces {
    u32 id;
    const char* init;
    const char* dtor;
  };
  const Traces traces[] = {
      {kAtmel, "BBMgr_Monahans_AtmelECC::Initialize () m_dev_word_size = #1Byte\n",
       "BBMgr_Monahans_AtmelECC: dtor\n"},
      {kInternal, "BBMgr_Monahans_InternalECC::Initialize () m_dev_word_size = #1Byte\n",
       "BBMgr_Monahans_InternalECC: dtor\n"},
      {kInternalV2, "BBMgr_Monahans_InternalECC_V2::Initialize () m_dev_word_size = #1Byte\n",
       "BBMgr_Monahans_InternalECC_V2: dtor\n"},
      {kBch, "BBMgr_Monahans::Initialize () m_dev_word_size = #1Byte\n", "BBMgr_Monahans: dtor\n"},
      {kReserveBbt, "BBMgr_Monahans_AtmelECC::Initialize () m_dev_word_size = #1Byte\n",
       "BBMgr_Monahans_AtmelECC: dtor\n"},
  };
  for (size_t i = 0; i < std::size(kVariants); ++i) {
    const Variant& v = kVariants[i];
    SCOPED_TRACE(v.name);
    {
      SchemeDriver drv(v.id, Geo());
      drv.host().SetValue(montest::kReserved, 16);
      platform::DebugTake();
      drv.SetUp();
      EXPECT_TRUE(montest::Logged(drv, std::string("Bad blocking scheme = ") + v.name));
      EXPECT_EQ(dynamic_cast<BBMgr_Monahans*>(drv.mgr()), nullptr);
      const std::string trace = platform::DebugTake();
      EXPECT_NE(trace.find(traces[i].init), std::string::npos);
      EXPECT_NE(trace.find("Number of Reserved blocks=#16\n"), std::string::npos);
      // The pool is deselected and left out of the image range.
      EXPECT_FALSE(drv.host().Committed(BLKFLAG_PROGRAM, 1008));
      EXPECT_TRUE(drv.host().Committed(BLKFLAG_PROGRAM, 1007));

      // A failed DUT keeps its blocks in place.
      drv.SetBadBlocks(1, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18});
      drv.SetBadBlocks(0, {3});
      ASSERT_FALSE(drv.PowerUp());
      EXPECT_TRUE(montest::Logged(drv, "Found too many bad blocks: 17, on DUT3, max allowed is 16 \n"));
      EXPECT_EQ(Translate(drv.mgr(), 3), (std::array<u32, 4>{1023, 3, 3, 3}));
      drv.Destroy();
      EXPECT_NE(platform::DebugTake().find(std::string(traces[i].dtor) + "BadBlockMgr: dtor\n"),
                std::string::npos);
    }
    // The search end may not lie below the device end; errors carry the scheme's own file.
    SchemeDriver drv(v.id, Geo());
    drv.host().SetValue(montest::kReserved, 16);
    drv.host().SetValue(montest::kNext, 1000);
    const HostError e = Raised([&] { drv.SetUp(); });
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.File(), v.file);
    EXPECT_EQ(e.Text(), "the value of 'MON: Next Block of Reserved Area' is below the reserved area!");
    EXPECT_EQ(drv.host().Commits(), 0);
  }
}

// 0x11E's pool starts at 80 blocks; like every variant it needs the job's number.
TEST(MonahansVariantChecks, PoolParameterRequired) {
  for (const Variant& v : kVariants) {
    SCOPED_TRACE(v.name);
    SchemeDriver drv(v.id, Geo());
    const HostError e = Raised([&] { drv.SetUp(); });
    EXPECT_EQ(e.Text(), "Missed Special Feature 'MON: Number of Reserved blocks'");
    EXPECT_EQ(e.File(), v.file);
    auto* m = dynamic_cast<MonahansNRScheme*>(drv.mgr());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->m_ReservedBlocks, v.id == kReserveBbt ? 80u : 16u);
  }
}

}  // namespace
