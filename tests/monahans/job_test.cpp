// The relocation-table schemes in whole jobs on the simulated programmer: four sockets with their
// own factory bad blocks (some in the pool or RBA), program and verify; each device carries the
// image with its bad blocks relocated into its own pool and its own NR table, with the scheme's
// spare-area step, in the last page of block 0. The Monahans/FlashFX composite adds the FlashFX
// area behind the Monahans blocks.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "bbm/ByteOrder.h"
#include "ecc/Monahans_ECC.h"
#include "host/LM_Phapi.h"
#include "schemes/reserve_fs/FlashFXBMP.h"
#include "tests/monahans/MonahansSupport.h"
#include "tests/ops/OpsJob.h"

namespace {

using montest::Bytes;
using montest::Slice;

struct JobCase {
  const char* name;
  bool x16;
  u16 fpga;
};

// Per DUT: its relocations (bad block -> replacement) with a pool of 16 at 1008 .. 1023.
const std::map<u32, u32> kRelocations[4] = {
    {{2, 1023}, {5, 1022}}, {{3, 1023}}, {}, {{1, 1023}, {2, 1022}, {9, 1021}}};

// Every page of logical blocks 0 .. blocks - 1 on DUT d holds the image, a relocated block (bad
// block -> replacement in moved) on its replacement; the NR table page is checked apart.
void ExpectImagePlaced(opstest::Job& job, int d, const std::map<u32, u32>& moved, u32 blocks) {
  const u32 last = opstest::kPages - 1;
  for (u32 l = 0; l < blocks; ++l) {
    auto it = moved.find(l);
    const u32 b = it == moved.end() ? l : it->second;
    for (u32 p = 0; p < opstest::kPages; ++p) {
      if (l == 0 && p == last) continue;
      ASSERT_EQ(job.dev(d).Page(b, p), opstest::ImagePage(l, p))
          << "logical " << l << " block " << b << " page " << p;
    }
  }
}

std::vector<u8> ExpectedTable(int d, bool x16) {
  return montest::TableArea({kRelocations[d].begin(), kRelocations[d].end()}, 16, x16);
}

TEST(MonahansJob, EachDeviceGetsItsOwnRelocationsAndTable) {
  const JobCase cases[] = {{"x8, state machine", false, opstest::kAcceleratedFpga},
                           {"x8, CPU-driven", false, opstest::kStandardFpga},
                           {"x16, state machine", true, opstest::kAcceleratedFpga}};
  for (const JobCase& c : cases) {
    SCOPED_TRACE(c.name);
    opstest::JobConfig jc;
    jc.scheme = montest::kScheme;
    jc.x16 = c.x16;
    jc.fpga_version = c.fpga;
    jc.bad_blocks = {{{2, 5}, {3}, {}, {1, 2, 9}}};
    opstest::Job job(jc);
    job.host().SetValue(montest::kReserved, 16);
    job.host().SetValue("Spare area", 1);
    job.Start();
    EXPECT_TRUE(job.LogHas("Bad blocking scheme = Monahans BBM"));
    EXPECT_TRUE(job.host().FailReports().empty());
    ASSERT_EQ(job.ProgramAll(), ALG_RESULT_OK);
    ASSERT_EQ(job.VerifyAll(), ALG_RESULT_OK);
    EXPECT_TRUE(job.host().FailReports().empty());
    for (u32 b = 1008; b < 1024; ++b) EXPECT_FALSE(job.host().Committed(BLKFLAG_PROGRAM, b)) << b;

    const u32 last = opstest::kPages - 1;
    for (int d = 0; d < 4; ++d) {
      SCOPED_TRACE("DUT " + std::to_string(d));
      ASSERT_NO_FATAL_FAILURE(ExpectImagePlaced(job, d, kRelocations[d], jc.range_blocks));
      // The NR table page: the table, the image's bytes, and the code of each sector.
      const std::vector<u8> page = job.dev(d).Page(0, last);
      const std::vector<u8> image = opstest::ImagePage(0, last);
      const std::vector<u8> table = ExpectedTable(d, c.x16);
      EXPECT_EQ(Slice(page, 0, table.size()), table);
      EXPECT_EQ(Slice(page, table.size(), 2048 + 40 - table.size()),
                Slice(image, table.size(), 2048 + 40 - table.size()));
      for (u32 s = 0; s < 4; ++s) {
        u8 e[6];
        ecc::ECC_Monahans_6BYTE(page.data() + 512 * s, e, c.x16 ? 2 : 1);
        std::vector<u8> want(e, e + 6);
        if (c.x16)
          for (size_t k = 0; k < 6; k += 2) std::swap(want[k], want[k + 1]);
        EXPECT_EQ(Slice(page, 2048 + 40 + 6 * s, 6), want) << "sector " << s;
      }
      // The pool holds only this DUT's replacements.
      for (u32 b = 1008; b < 1024; ++b) {
        bool used = false;
        for (auto [bad, repl] : kRelocations[d]) used |= repl == b;
        if (!used) {
          EXPECT_EQ(job.dev(d).ProgramCount(b, 0), 0u) << "pool block " << b;
        }
      }
      job.ExpectBadBlocksUntouched(d);
    }
  }
}

// ---------------------------------------------------------------- the variants and Boot Rom

const std::array<std::vector<u32>, 4> kBad = {{{2, 5, 1023}, {3, 1004, 1010}, {}, {1, 2, 9, 1008}}};

struct SchemeCase {
  const char* name;
  u32 scheme;
  bool x16;
  std::vector<std::pair<const char*, u32>> values;
  u32 reserved;      // R: the table area is 4R + 4 bytes
  bool top_down;
  u32 end;           // top-down: searched below it
  u32 start;         // bottom-up: searched from it
  u32 pool_start;    // bad blocks from here on get 0xFFFF
  montest::Spare spare;
  u8 on_chip;        // the devices' on-chip ECC feature after the job
};

void RunSchemeJob(const SchemeCase& c) {
  SCOPED_TRACE(c.name);
  opstest::JobConfig jc;
  jc.scheme = c.scheme;
  jc.x16 = c.x16;
  jc.bad_blocks = kBad;
  opstest::Job job(jc);
  for (auto [name, value] : c.values) job.host().SetValue(name, value);
  job.Start();
  EXPECT_TRUE(job.host().FailReports().empty());
  ASSERT_EQ(job.ProgramAll(), ALG_RESULT_OK);
  ASSERT_EQ(job.VerifyAll(), ALG_RESULT_OK);
  EXPECT_TRUE(job.host().FailReports().empty());

  const u32 last = opstest::kPages - 1;
  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    const montest::Relocation r =
        montest::Relocate(kBad[d], c.top_down, c.end, c.start, c.pool_start, 1024);
    // Image data on every block, the relocated ones on their replacements.
    ASSERT_NO_FATAL_FAILURE(ExpectImagePlaced(job, d, r.moved, jc.range_blocks));
    // The NR table lists exactly this device's bad blocks.
    const std::vector<u8> page = job.dev(d).Page(0, last);
    const std::vector<u8> image = opstest::ImagePage(0, last);
    const std::vector<u8> table = montest::TableArea(r.table, c.reserved, c.x16);
    EXPECT_EQ(Slice(page, 0, table.size()), table);
    EXPECT_EQ(Slice(page, table.size(), 2048 - table.size()),
              Slice(image, table.size(), 2048 - table.size()));
    EXPECT_EQ(Slice(page, 2048, 64),
              montest::ExpectedSpare(c.spare, page, Slice(image, 2048, 64), c.x16));
    // Nothing else reached the top of the device.
    for (u32 b = c.top_down ? c.pool_start : std::min(c.start, c.pool_start); b < 1024; ++b) {
      bool used = false;
      for (auto [bad, repl] : r.moved) used |= repl == b;
      if (!used && !job.IsBad(d, b)) {
        EXPECT_EQ(job.dev(d).ProgramCount(b, 0), 0u) << "block " << b;
      }
    }
    job.ExpectBadBlocksUntouched(d);
    EXPECT_EQ(job.dev(d).Feature(0x90)[0], c.on_chip);
  }
}

TEST(MonahansJob, BchTablesOfBootRomAndMonahansWithBch) {
  using montest::Spare;
  const std::pair<const char*, u32> pool16{montest::kReserved, 16};
  const std::pair<const char*, u32> rba20{"RBA area: Number of blocks", 20};
  const std::pair<const char*, u32> up{"Reserved block direction", 0};
  const SchemeCase cases[] = {
      {"0xF8 x8", 0xF8, false, {pool16, {"Spare area", 1}}, 16, true, 1024, 0, 1008,
       Spare::kBchOverSwapped, 0},
      {"0xF8 x16", 0xF8, true, {pool16, {"Spare area", 1}}, 16, true, 1024, 0, 1008,
       Spare::kBchOverSwapped, 0},
      {"0xE1 top-down x8", 0xE1, false, {rba20}, 20, true, 1024, 0, 1004, Spare::kBchOverBuffer,
       0},
      {"0xE1 bottom-up x8", 0xE1, false, {rba20, up}, 20, false, 0, 1004, 1004,
       Spare::kBchOverBuffer, 0},
      {"0xE1 top-down x16", 0xE1, true, {rba20}, 20, true, 1024, 0, 1004, Spare::kBchOverBuffer,
       0},
      {"0xE1 bottom-up x16", 0xE1, true, {rba20, up}, 20, false, 0, 1004, 1004,
       Spare::kBchOverBuffer, 0},
      {"0xE1 RBA from 900, bottom-up", 0xE1, false, {rba20, up, {"RBA area: Start block", 900}},
       20, false, 0, 900, 900, Spare::kBchOverBuffer, 0},
      {"0xE1 RBA from 900, top-down", 0xE1, false, {rba20, {"RBA area: Start block", 900}}, 20,
       true, 920, 0, 900, Spare::kBchOverBuffer, 0},
  };
  for (const SchemeCase& c : cases) RunSchemeJob(c);
}

TEST(MonahansJob, SpareStepsOfTheVariants) {
  using montest::Spare;
  const std::pair<const char*, u32> pool16{montest::kReserved, 16};
  const std::pair<const char*, u32> spare{"Spare area", 1};
  const SchemeCase cases[] = {
      {"0xC9 x8", 0xC9, false, {pool16, spare}, 16, true, 1024, 0, 1008, Spare::kAtmel, 0},
      {"0xC9 x16", 0xC9, true, {pool16, spare}, 16, true, 1024, 0, 1008, Spare::kAtmel, 0},
      {"0xC9 x16, byte swap", 0xC9, true, {pool16, spare, {"ECC Byte Swap Enable", 1}}, 16, true,
       1024, 0, 1008, Spare::kAtmelInOrder, 0},
      {"0xE6 x8", 0xE6, false, {pool16, spare}, 16, true, 1024, 0, 1008, Spare::kOnChipFree, 0x08},
      {"0xE6 x16", 0xE6, true, {pool16, spare}, 16, true, 1024, 0, 1008, Spare::kOnChipFree, 0x08},
      {"0xE9 x8", 0xE9, false, {pool16, spare}, 16, true, 1024, 0, 1008, Spare::kEcc6, 0x08},
      {"0xE9 x16, on-chip from block 0", 0xE9, true, {pool16, spare, {"OMAP ECC Block Cnt", 0}},
       16, true, 1024, 0, 1008, Spare::kOnChipFree, 0x08},
      {"0x11E x8", 0x11E, false, {{montest::kReserved, 20}, spare}, 20, true, 1024, 0, 1004,
       Spare::kEcc6, 0},
  };
  for (const SchemeCase& c : cases) RunSchemeJob(c);
}

// ---------------------------------------------------------------- the composite

// 48 image blocks, M = 6, R = 8: the pool is 1016 .. 1023; the FlashFX manager runs blocks
// 6 .. 1015 as a device of 1010 blocks with an image of 34 (its RBA of 23 is 993 .. 1015 here):
// 11 data blocks (6 .. 16) and its map blocks, the composite's 17 and 18.
TEST(MonahansJob, MonahansAndFlashFXAreasOnFourSockets) {
  const std::array<std::vector<u32>, 4> bad = {
      {{3, 8, 1020}, {12, 1000, 1015}, {}, {1, 2, 16, 1023}}};
  opstest::JobConfig jc;
  jc.scheme = 0xEC;
  jc.range_blocks = 48;
  jc.bad_blocks = bad;
  opstest::Job job(jc);
  job.host().SetValue(montest::kReserved, 8);
  job.Start();
  // The algorithm object, its bus engine, the composite and both sub-managers share the pool.
  EXPECT_EQ(LM_Phapi::AlignedBufCount(), 5);
  EXPECT_TRUE(job.LogHas("Bad blocking scheme = Monahans_FX41_MIX"));
  EXPECT_TRUE(job.LogHas("Bad blocking scheme = Datalight FlashFX Pro 4.1"));
  EXPECT_TRUE(job.host().FailReports().empty());
  ASSERT_EQ(job.ProgramAll(), ALG_RESULT_OK);
  ASSERT_EQ(job.VerifyAll(), ALG_RESULT_OK);
  EXPECT_TRUE(job.host().FailReports().empty());

  // Per DUT: the Monahans relocations (its NR table, every bad block of the device), the FlashFX
  // replacements (bad data block -> block, below the map pair at the top of its RBA), its map
  // blocks and the map entries that name its replacements (entry e = block 1015 - e).
  struct Want {
    std::vector<std::pair<u32, u32>> table;
    std::map<u32, u32> moved;
    std::array<u32, 2> maps;
    std::map<u32, u32> entries;
  };
  const Want want[4] = {
      {{{3, 1023}, {8, 1022}, {1020, 0xFFFF}}, {{3, 1023}, {8, 1013}}, {1014, 1015},
       {{0, FlashFXBMP::MAP}, {1, FlashFXBMP::MAP}, {2, 0x80000002}}},
      {{{12, 1023}, {1000, 1022}, {1015, 1021}}, {{12, 1012}}, {1013, 1014},
       {{0, FlashFXBMP::BAD}, {1, FlashFXBMP::MAP}, {2, FlashFXBMP::MAP}, {3, 0x80000006},
        {15, FlashFXBMP::BAD}}},
      {{}, {}, {1014, 1015}, {{0, FlashFXBMP::MAP}, {1, FlashFXBMP::MAP}}},
      {{{1, 1022}, {2, 1021}, {16, 1020}, {1023, 0xFFFF}}, {{1, 1022}, {2, 1021}, {16, 1013}},
       {1014, 1015}, {{0, FlashFXBMP::MAP}, {1, FlashFXBMP::MAP}, {2, 0x8000000A}}},
  };
  const u32 last = opstest::kPages - 1;
  const std::vector<u8> tag = Bytes({0xFF, 0xFF, 0x8A, 0x0C, 0x13, 0x0F, 0xBB, 0xBB});
  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    const Want& w = want[d];
    // The Monahans area and the FlashFX data blocks hold the image.
    ASSERT_NO_FATAL_FAILURE(ExpectImagePlaced(job, d, w.moved, 17));
    // The NR table in block 0.
    const std::vector<u8> nr = job.dev(d).Page(0, last);
    const std::vector<u8> table = montest::TableArea(w.table, 8, false);
    EXPECT_EQ(Slice(nr, 0, table.size()), table);
    EXPECT_EQ(Slice(nr, table.size(), 2112 - table.size()),
              Slice(opstest::ImagePage(0, last), table.size(), 2112 - table.size()));
    // The map blocks: page 0 the FlashFX header with its map and the tag, the ECC copies of
    // its first sector; pages 1 and up the image's pages of the composite's blocks 17 and 18.
    for (u32 c = 0; c < 2; ++c) {
      const std::vector<u8> header = job.dev(d).Page(w.maps[c], 0);
      for (u32 e = 0; e < 16; ++e) {
        auto it = w.entries.find(e);
        ASSERT_EQ(bbm::bytes::GetLe32(&header[32 + 4 * e]),
                  it == w.entries.end() ? FlashFXBMP::FREE : it->second)
            << "copy " << c << " entry " << e;
      }
      EXPECT_EQ(Slice(header, 2048, 8), tag);
      u8 code[3];
      FlashFXBMP::DclEcc3(header.data(), code);
      EXPECT_EQ(Slice(header, 2048 + 8, 3), Bytes({code[0], code[1], code[2]}));
      EXPECT_EQ(Slice(header, 2048 + 12, 3), Bytes({code[0], code[1], code[2]}));
      for (u32 p = 1; p < opstest::kPages; p += 21)
        EXPECT_EQ(job.dev(d).Page(w.maps[c], p), opstest::ImagePage(17 + c, p)) << p;
    }
    // Nothing else in the FlashFX RBA or the pool.
    for (u32 b = 993; b < 1024; ++b) {
      bool used = b == w.maps[0] || b == w.maps[1];
      for (auto [from, to] : w.moved) used |= to == b;
      if (!used && !job.IsBad(d, b)) {
        EXPECT_EQ(job.dev(d).ProgramCount(b, 0), 0u) << "block " << b;
      }
    }
    job.ExpectBadBlocksUntouched(d);
    // The on-chip ECC is on from block M on: the last blocks programmed leave it on.
    EXPECT_EQ(job.dev(d).Feature(0x90)[0], 0x08);
  }
}

}  // namespace
