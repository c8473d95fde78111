// The mark tables of "Magellan Navigation large blocks" (0x96) and "EMP File System for SDKR2A"
// (0x92), the bus widths they accept, their host memory, and the EMP scheme's block 0 and 1
// checks and sector ECC.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bbm/BBMgr_EMP_SDKR2A.h"
#include "bbm/EccGen.h"
#include "skip2/Skip2Util.h"
#include "support/SchemeDriver.h"

namespace {

using schemetest::Geometry;
using schemetest::SchemeDriver;

constexpr u32 kMagellan = 0x96;
constexpr u32 kEmp = 0x92;

Geometry Width(u8 bits) {
  Geometry g;
  g.data_width = bits;
  if (bits == 16) {
    g.main_words = 256;
    g.spare_words = 8;
  }
  return g;
}

bool Logged(SchemeDriver& drv, const std::string& line) {
  const auto& log = drv.host().EventLog();
  return std::find(log.begin(), log.end(), line) != log.end();
}

TEST(MarkTables, MagellanMarksSpareByte5OfAnX8Device) {
  SchemeDriver drv(kMagellan);
  drv.SetUp();
  ASSERT_TRUE(drv.mgr()->HasSpecialBBmark());
  const u16* table = drv.mgr()->GetSpecialBBmark();
  std::vector<u16> expect(64, SPBBM_IGNORE);
  expect[5] = SPBBM_LOW_ALL;
  expect[63] = SPBBM_END;
  EXPECT_EQ(skip2::TableCodes(table), expect);
  EXPECT_EQ(skip2::MarkedDuts(table, {5}), 0xF);
  EXPECT_EQ(skip2::MarkedDuts(table, {0, 1, 2, 3, 4, 6, 62}), 0);
  // A second set-up keeps the table.
  drv.mgr()->Initialize();
  EXPECT_EQ(drv.mgr()->GetSpecialBBmark(), table);
}

TEST(MarkTables, EmpNeedsSpareWords0And1And5AllMarkedOnEitherWidth) {
  for (u8 bits : {8, 16}) {
    SCOPED_TRACE(bits);
    SchemeDriver drv(kEmp, Width(bits));
    drv.SetUp();
    ASSERT_TRUE(drv.mgr()->HasSpecialBBmark());
    const u16* table = drv.mgr()->GetSpecialBBmark();
    EXPECT_EQ(skip2::TableCodes(table), (std::vector<u16>{3, 3, 0, 0, 0, 3, 15}));
    EXPECT_EQ(skip2::MarkedDuts(table, {0, 1}), 0);  // byte 5 still 0xFF: good
    EXPECT_EQ(skip2::MarkedDuts(table, {0, 1, 5}), 0xF);
    // Per DUT: all three on DUT 2 only, two of them on DUT 0.
    const u16 duts = BadBlockMgr::SpecialBBmarkEvaluate(
        table, [](u32 pos, u16) -> u16 { return pos == 5 ? 0x4 : (pos <= 1 ? 0x5 : 0); });
    EXPECT_EQ(duts, 0x4);
  }
}

TEST(MarkTables, WidthsWithoutAMarkAndRefusedMemoryEndTheSetUp) {
  struct Case {
    u32 id;
    u8 bits;
    bool no_memory;
    u32 code;
    const char* text;
    const char* file;
  };
  const Case cases[] = {
      // No mark position is defined on a 16-bit bus: refused instead of finding no bad block.
      {kMagellan, 16, false, 553, "device data width 16 not supported: no bad block mark position",
       "BBMgr_Magellan_Nav_Skip"},
      {kMagellan, 32, false, 553, "device data width specified niether 16 nor 8!?",
       "BBMgr_Magellan_Nav_Skip"},
      {kMagellan, 8, true, 545, "Cannot allocate the special bad block mark table",
       "BBMgr_Magellan_Nav_Skip"},
      {kEmp, 32, false, 553, "device\tdata width specified niether 16\tnor\t8!?",
       "BBMgr_EMP_SDKR2A"},
      {kEmp, 8, true, 545, "Cannot allocate the special bad block mark table", "BBMgr_EMP_SDKR2A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Geometry g = Width(c.bits);
    if (c.bits == 32) {
      g.main_words = 128;
      g.spare_words = 4;
    }
    SchemeDriver drv(c.id, g);
    if (c.no_memory) drv.host().SetMemLimit(1);
    const auto err = skip2::ExpectError(drv, [&] { drv.SetUp(); });
    EXPECT_EQ(err.code, c.code);
    EXPECT_EQ(err.text, c.text);
    EXPECT_EQ(err.file, c.file);
  }
}

// ---------------------------------------------------------------- EMP block 0 and 1

TEST(EmpChecks, BadMbbsOrIfbsBlocksFailTheirDut) {
  struct Case {
    u32 dut;
    u32 bad;
    int answer;  // the host's answer to every socket-failure report
    std::vector<std::string> lines;
    std::vector<u16> report_data;  // per report, in order; every report names the DUT
    bool stop;
  };
  const Case cases[] = {
      {3, 1, 1, {"\tIFBS block of DUT4\tis bad\n"}, {0}, false},
      {3, 1, 0, {"\tIFBS block of DUT4\tis bad\n"}, {0}, true},
      // block 0: the base check first, then the MBBS check when the host goes on
      {0, 0, 1, {"Block 0 is bad on Skt4", "\tMBBS block of DUT1\tis bad\n"}, {1, 0}, false},
      {0, 0, 0, {"Block 0 is bad on Skt4"}, {1}, true},
      {1, 2, 0, {}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "DUT " << c.dut << " block " << c.bad << " answer " << c.answer);
    SchemeDriver drv(kEmp);
    drv.SetBadBlocks(c.dut, {c.bad});
    drv.SetUp();
    drv.host().SetFailReportAnswer(c.answer);
    EXPECT_EQ(drv.PowerUp(), c.stop);
    for (const std::string& line : c.lines) EXPECT_TRUE(Logged(drv, line)) << line;
    if (c.lines.size() < 2) {
      EXPECT_FALSE(Logged(drv, "\tMBBS block of DUT1\tis bad\n"));
    }
    const auto& reports = drv.host().FailReports();
    ASSERT_EQ(reports.size(), c.report_data.size());
    for (size_t i = 0; i < reports.size(); ++i) {
      EXPECT_EQ(reports[i].op, AlgorithmTypes::READ);
      EXPECT_EQ(reports[i].dut_mask, 1u << c.dut);
      EXPECT_EQ(reports[i].address, 0u);
      EXPECT_EQ(reports[i].data, c.report_data[i]);
    }
  }
}

// ---------------------------------------------------------------- EMP sector ECC

TEST(EmpEcc, ErasedAndZeroSectorsBothGiveFFFFFF) {
  for (u8 fill : {0xFF, 0x00}) {
    const std::vector<u8> sector(512, fill);
    u8 ecc[3] = {};
    BBMgr_EMP_SDKR2A::LLCalculateECC512(sector.data(), ecc);
    EXPECT_EQ(ecc[0], 0xFF);
    EXPECT_EQ(ecc[1], 0xFF);
    EXPECT_EQ(ecc[2], 0xFF);
  }
}

// The spare bytes 11-22 of a 2048-byte page carry each sector's code; on an x16 device the
// sectors and the spare are compared with their byte pairs exchanged.
TEST(EmpEcc, CompareSpareValueChecksTheFourSectorCodes) {
  for (u8 bits : {8, 16}) {
    SCOPED_TRACE(bits);
    Geometry g;
    g.data_width = bits;
    g.main_words = bits == 8 ? 2048 : 1024;
    g.spare_words = bits == 8 ? 64 : 32;
    g.pages_per_block = 2;
    g.dev_blocks = g.img_blocks = 8;
    g.blk_bad_max = 1;
    SchemeDriver drv(kEmp, g);
    drv.SetUp();
    auto* emp = dynamic_cast<BBMgr_EMP_SDKR2A*>(drv.mgr());
    ASSERT_NE(emp, nullptr);

    std::vector<u8> main(2048), spare(64, 0xFF);
    for (size_t i = 0; i < main.size(); ++i) main[i] = static_cast<u8>(i * 7 + i / 300);
    for (u32 s = 0; s < 4; ++s) {
      std::vector<u8> sector(main.begin() + s * 512, main.begin() + (s + 1) * 512);
      if (bits == 16)
        for (size_t i = 0; i < sector.size(); i += 2) std::swap(sector[i], sector[i + 1]);
      EccGen_S(sector.data(), spare.data() + 11 + 3 * s);
    }
    if (bits == 16)
      for (size_t i = 0; i < spare.size(); i += 2) std::swap(spare[i], spare[i + 1]);

    EXPECT_TRUE(emp->CompareSpareValue(main.data(), spare.data()));
    main[1536 + 100] ^= 0x10;  // a bit of sector 3
    EXPECT_FALSE(emp->CompareSpareValue(main.data(), spare.data()));
  }
}

}  // namespace
