// "Monahans BBM" in a whole job on the simulated programmer: four sockets with their own factory
// bad blocks, program and verify; each device carries the image with its bad blocks relocated
// into its own pool and its own NR table, with the spare-area code, in the last page of block 0.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ecc/Monahans_ECC.h"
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

std::vector<u8> ExpectedTable(int d, bool x16) {
  std::vector<u8> t;
  auto field = [&](u32 v) {
    const u8 lo = static_cast<u8>(v), hi = static_cast<u8>(v >> 8);
    t.push_back(x16 ? hi : lo);
    t.push_back(x16 ? lo : hi);
  };
  t.push_back(x16 ? 0x52 : 0x4E);
  t.push_back(x16 ? 0x4E : 0x52);
  field(static_cast<u32>(kRelocations[d].size()));
  for (auto [bad, repl] : kRelocations[d]) {
    field(bad);
    field(repl);
  }
  t.resize(4 * 16 + 4, 0xFF);
  return t;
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
      for (u32 l = 0; l < jc.range_blocks; ++l) {
        auto it = kRelocations[d].find(l);
        const u32 b = it == kRelocations[d].end() ? l : it->second;
        for (u32 p = 0; p < opstest::kPages; ++p) {
          if (l == 0 && p == last) continue;
          ASSERT_EQ(job.dev(d).Page(b, p), opstest::ImagePage(l, p))
              << "logical " << l << " block " << b << " page " << p;
        }
      }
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

}  // namespace
