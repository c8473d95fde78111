// "HYUNDAI" (0xDA), "RBALGE14" (0x115), "BCM Rererved Style" (0xC1) and "File System style"
// (0xB) in whole jobs on the simulated programmer: four sockets of 1024-block devices with
// 2048 + 64 byte pages, each with its own bad blocks in the user area and the reserve. Every
// dump holds its socket's own table or map, and each bad block's data on its replacement.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bbm/EccGen.h"
#include "ecc/RBA_SpareECC.h"
#include "table/TableJob.h"

namespace {

using tabletest::TableJob;
using Bad = std::array<std::vector<u32>, 4>;
using Moves = std::array<std::map<u32, u32>, 4>;  // logical block -> physical block

constexpr u32 kBlocks = 1024;
constexpr u32 kMain = 2048;
constexpr u32 kPageBytes = tabletest::kPageBytes;

void PutLe16(std::vector<u8>& v, size_t at, u32 x) {
  v[at] = static_cast<u8>(x);
  v[at + 1] = static_cast<u8>(x >> 8);
}

// A job on four sockets: the scheme, its bus width and the page-0 program counts of the bad
// blocks before the job (their factory marks).
class VariantJob {
 public:
  VariantJob(u32 scheme, const Bad& bad, u32 width = 8) : bad_(bad), job_(bad, width) {
    for (int d = 0; d < 4; ++d)
      for (u32 b : bad[d]) marks_[{d, b}] = job_.dev(d).ProgramCount(b, 0);
    job_.host().SetValue("Bad block handling type", scheme);
  }
  TableJob& job() { return job_; }
  sim::NandDevice& dev(int d) { return job_.dev(d); }

  void ProgramAndVerify(const std::vector<std::pair<u32, u32>>& windows) {
    for (bool program : {true, false})
      for (const auto& [beg, num] : windows) ASSERT_EQ(job_.Run(beg, num, program), ALG_RESULT_OK);
  }

  // Logical blocks from .. to - 1 on DUT d: on their replacements or in place (pages 0, 1, 63).
  void ExpectData(int d, u32 from, u32 to, const std::map<u32, u32>& moved) {
    for (u32 l = from; l < to; ++l) {
      const auto it = moved.find(l);
      const u32 at = it == moved.end() ? l : it->second;
      for (u32 p : {0u, 1u, 63u})
        ASSERT_EQ(dev(d).Page(at, p), tabletest::ImagePage(l, p)) << "logical " << l << " p " << p;
    }
  }
  // The bad blocks keep their marks only.
  void ExpectBadUntouched(int d) {
    for (u32 b : bad_[d]) EXPECT_EQ(dev(d).ProgramCount(b, 0), marks_.at({d, b})) << b;
  }
  // No block of from .. to - 1 but the given ones (and the bad ones) was programmed.
  void ExpectOnlyProgrammed(int d, u32 from, u32 to, const std::set<u32>& used) {
    for (u32 b = from; b < to; ++b) {
      if (used.count(b) != 0 || IsBad(d, b)) continue;
      EXPECT_EQ(dev(d).ProgramCount(b, 0), 0u) << "block " << b;
    }
  }
  bool IsBad(int d, u32 b) const {
    return std::find(bad_[d].begin(), bad_[d].end(), b) != bad_[d].end();
  }

 private:
  Bad bad_;
  TableJob job_;
  std::map<std::pair<int, u32>, u32> marks_;
};

std::set<u32> Targets(const std::map<u32, u32>& moved) {
  std::set<u32> out;
  for (const auto& [l, p] : moved) out.insert(p);
  return out;
}

// ---------------------------------------------------------------- HYUNDAI

// Reserve 1002 .. 1021, tables on 1022 and 1023. DUT 3 has its table block 1023 bad and fails
// alone (DUT 3 is socket 1).
const Bad kHyundaiBad = {{{5, 1021}, {3, 9, 1010}, {}, {7, 1023}}};
const Moves kHyundaiMoves = {{{{5, 1020}}, {{3, 1021}, {9, 1020}}, {}, {{7, 1021}}}};

// The table page: 81 7E, the count, 16-bit pairs of the blocks below 1022, 0xFF; spare 0xFF
// with the inverted Hamming code of main bytes 0 .. 511 at 6 .. 8.
std::vector<u8> HyundaiTable(u32 count, const std::vector<std::pair<u32, u32>>& pairs) {
  std::vector<u8> page(kPageBytes, 0xFF);
  page[0] = 0x81;
  page[1] = 0x7E;
  PutLe16(page, 2, count);
  for (size_t i = 0; i < pairs.size(); ++i) {
    PutLe16(page, 4 + 4 * i, pairs[i].first);
    PutLe16(page, 6 + 4 * i, pairs[i].second);
  }
  EccGen_S(page.data(), &page[kMain + 6]);
  return page;
}

TEST(RbaVariantJob, HyundaiTablesAtTheDeviceEndAndTheSocketWithABadTableBlockFailsAlone) {
  VariantJob vj(0xDA, kHyundaiBad);
  vj.job().Start();
  const auto& fails = vj.job().host().FailReports();
  ASSERT_EQ(fails.size(), 1u);
  EXPECT_EQ(fails[0].dut_mask, 1u << 3);
  EXPECT_EQ(fails[0].data, 1u);
  EXPECT_TRUE(vj.job().LogHas("Not enough blocks for bad block table area 1023 on DUT1 \n"));
  vj.ProgramAndVerify({{0, 12}, {1022, 2}});
  EXPECT_EQ(vj.job().host().FailReports().size(), 1u);

  const std::array<std::vector<u8>, 4> tables = {
      HyundaiTable(2, {{5, 1020}, {1021, 0}}),
      HyundaiTable(2, {{3, 1021}, {9, 1020}, {1010, 0}}),
      HyundaiTable(0, {}),
      HyundaiTable(1, {{7, 1021}}),
  };
  EXPECT_EQ(std::vector<u8>(tables[0].begin(), tables[0].begin() + 12),
            (std::vector<u8>{0x81, 0x7E, 2, 0, 5, 0, 0xFC, 3, 0xFD, 3, 0, 0}));
  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    for (u32 b : {1022u, 1023u}) {
      if (vj.IsBad(d, b)) continue;  // the failed socket's bad table block gets nothing
      EXPECT_EQ(vj.dev(d).Page(b, 0), tables[d]) << b;
      // The other pages of the table blocks are the image's.
      EXPECT_EQ(vj.dev(d).Page(b, 5), tabletest::ImagePage(b, 5));
    }
    vj.ExpectData(d, 0, 12, kHyundaiMoves[d]);
    vj.ExpectBadUntouched(d);
    vj.ExpectOnlyProgrammed(d, 1002, 1022, Targets(kHyundaiMoves[d]));
  }
}

// ---------------------------------------------------------------- RBALGE14

// Table in block 0, user blocks 1 .. 959, reserve 960 .. 1023 from the top.
const Bad kLge14Bad = {{{3, 1023}, {2, 5, 970}, {}, {8, 959, 1000}}};
const Moves kLge14Moves = {{{{3, 1022}}, {{2, 1023}, {5, 1022}}, {}, {{8, 1023}, {959, 1022}}}};

// 528-byte sectors: data, spare 0 .. 5 0xFF, the RS-10/4 parity at 6 .. 15; the table through
// the data parts.
std::vector<u8> Lge14Page(const std::vector<u32>& words) {
  std::vector<u8> data(4 * 512, 0x00);
  for (size_t i = 0; i < words.size(); ++i)
    for (int k = 0; k < 4; ++k) data[4 * i + k] = static_cast<u8>(words[i] >> (8 * k));
  std::vector<u8> page(kPageBytes, 0xFF);
  for (u32 s = 0; s < 4; ++s) {
    std::copy(data.begin() + 512 * s, data.begin() + 512 * (s + 1), page.begin() + 528 * s);
    ecc::Calculate_ECC(&page[528 * s], &page[528 * s + 512]);
  }
  return page;
}

class Lge14Job : public ::testing::TestWithParam<u32> {};

TEST_P(Lge14Job, TableInBlockZeroAndReplacementsFromTheTop) {
  VariantJob vj(0x115, kLge14Bad, GetParam());
  // Page 0 and 1 of block 0 carry 0x00 where the factory mark would be.
  vj.job().host().SetValue("Check BB Marker In DataFile", 0);
  vj.job().Start();
  EXPECT_TRUE(vj.job().host().FailReports().empty());
  vj.ProgramAndVerify({{0, 12}, {956, 4}});
  EXPECT_TRUE(vj.job().host().FailReports().empty());

  const u32 sig = 0x8192A5A6;
  const std::array<std::vector<u8>, 4> tables = {
      Lge14Page({sig, 2, 1021, 3, 1022}),
      Lge14Page({sig, 2, 1021, 2, 1023, 5, 1022}),
      Lge14Page({sig, 0, 1023}),
      Lge14Page({sig, 2, 1021, 8, 1023, 959, 1022}),
  };
  EXPECT_EQ(std::vector<u8>(tables[2].begin(), tables[2].begin() + 12),
            (std::vector<u8>{0xA6, 0xA5, 0x92, 0x81, 0, 0, 0, 0, 0xFF, 0x03, 0, 0}));
  std::vector<u8> fill = Lge14Page({});
  const std::vector<u8> zero_parity = {0x83, 0x5D, 0x1B, 0xFB, 0xF9, 0xE3, 0xC5, 0x0A, 0xD1, 0xCA};
  EXPECT_EQ(std::vector<u8>(fill.begin() + 518, fill.begin() + 528), zero_parity);
  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    EXPECT_EQ(vj.dev(d).Page(0, 0), tables[d]);
    for (u32 p : {1u, 30u, 63u}) EXPECT_EQ(vj.dev(d).Page(0, p), fill) << p;
    vj.ExpectData(d, 1, 12, kLge14Moves[d]);
    vj.ExpectData(d, 956, 960, kLge14Moves[d]);
    vj.ExpectBadUntouched(d);
    vj.ExpectOnlyProgrammed(d, 960, kBlocks, Targets(kLge14Moves[d]));
  }
}

INSTANTIATE_TEST_SUITE_P(Bus, Lge14Job, ::testing::Values(8u, 16u),
                         [](const auto& info) { return "x" + std::to_string(info.param); });

// ---------------------------------------------------------------- BCM

// Reserve 992 .. 1023, table area 960 .. 991 (copies on its lowest and highest good block),
// user blocks 0 .. 959.
const Bad kBcmBad = {{{5, 1023}, {3, 991}, {}, {7, 960, 975, 1000}}};
const Moves kBcmMoves = {{{{5, 1022}, {960, 960}, {991, 991}},
                          {{3, 1023}, {960, 960}, {991, 990}},
                          {{960, 960}, {991, 991}},
                          {{7, 1023}, {960, 961}, {991, 991}}}};

// Main 0x00 with the 32-bit words most significant byte first; spare 0xFF with the BCH-13/4
// parity of each sector and nine 0xFF bytes at 16s + 9.
std::vector<u8> BcmTable(const std::vector<u32>& words) {
  std::vector<u8> page(kPageBytes, 0xFF);
  std::fill(page.begin(), page.begin() + kMain, 0x00);
  for (size_t i = 0; i < words.size(); ++i)
    for (int k = 0; k < 4; ++k) page[4 * i + k] = static_cast<u8>(words[i] >> (24 - 8 * k));
  for (u32 s = 0; s < 4; ++s) {
    std::vector<u8> msg(page.begin() + 512 * s, page.begin() + 512 * (s + 1));
    msg.insert(msg.end(), 9, 0xFF);
    ecc::CalculateECC(msg.data(), &page[kMain + 16 * s + 9], 4224, 4172, 4, 521, 7);
  }
  return page;
}

TEST(RbaVariantJob, BcmCopiesOnTheTableAreaEndsAndNothingBetween) {
  VariantJob vj(0xC1, kBcmBad);
  vj.job().Start();
  EXPECT_TRUE(vj.job().host().FailReports().empty());
  vj.ProgramAndVerify({{0, 12}, {960, 32}});
  EXPECT_TRUE(vj.job().host().FailReports().empty());

  const u32 sig = 0x8192A5A7;
  const std::array<std::vector<u8>, 4> tables = {
      BcmTable({sig, 2, 1021, 5, 1022}),
      BcmTable({sig, 1, 1022, 3, 1023}),
      BcmTable({sig, 0, 1023}),
      BcmTable({sig, 1, 1022, 7, 1023}),
  };
  // Sector 1 is all zero: its parity is that of a zero sector.
  EXPECT_EQ(std::vector<u8>(tables[2].begin() + kMain + 16 + 9, tables[2].begin() + kMain + 32),
            (std::vector<u8>{0x09, 0x2F, 0x23, 0xD9, 0x17, 0xCE, 0xF6}));
  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    const std::map<u32, u32>& moved = kBcmMoves[d];
    for (u32 copy : {moved.at(960), moved.at(991)}) {
      EXPECT_EQ(vj.dev(d).Page(copy, 0), tables[d]) << copy;
    }
    vj.ExpectData(d, 0, 12, moved);
    // Pages 1 .. of the copies are the image's of the logical table blocks.
    EXPECT_EQ(vj.dev(d).Page(moved.at(960), 1), tabletest::ImagePage(960, 1));
    EXPECT_EQ(vj.dev(d).Page(moved.at(991), 63), tabletest::ImagePage(991, 63));
    vj.ExpectBadUntouched(d);
    vj.ExpectOnlyProgrammed(d, 960, kBlocks, Targets(moved));
  }
}

// ---------------------------------------------------------------- File System style

// 20 bad blocks at most: reserve 1004 .. 1023, counted up from 1004 past its bad blocks.
const Bad kFsBad = {{{5, 9}, {5, 1004}, {}, {2, 7, 1010, 1023}}};
const Moves kFsMoves = {{{{5, 1004}, {9, 1005}}, {{5, 1005}}, {}, {{2, 1004}, {7, 1005}}}};
const std::array<std::vector<std::pair<u32, u32>>, 4> kFsPairs = {{
    {{5, 1004}, {9, 1005}},
    {{5, 1005}, {1004, 1006}},
    {},
    {{2, 1004}, {7, 1005}, {1010, 1006}, {1023, 1007}},
}};

// Block 0 page 0: the image's first 8 bytes, the pairs, 0xFF to the end of the page.
std::vector<u8> FsMap(const std::vector<std::pair<u32, u32>>& pairs, bool high_first) {
  std::vector<u8> page(kPageBytes, 0xFF);
  const std::vector<u8> image = tabletest::ImagePage(0, 0);
  std::copy(image.begin(), image.begin() + 8, page.begin());
  auto put = [&](size_t at, u32 v) {
    page[at + (high_first ? 1 : 0)] = static_cast<u8>(v);
    page[at + (high_first ? 0 : 1)] = static_cast<u8>(v >> 8);
  };
  for (size_t i = 0; i < pairs.size(); ++i) {
    put(8 + 4 * i, pairs[i].first);
    put(10 + 4 * i, pairs[i].second);
  }
  return page;
}

struct FsBus {
  const char* name;
  u32 width;
  bool host_swaps;
  bool high_first;  // how a 16-bit number lies in the page buffer
};

class FsJob : public ::testing::TestWithParam<FsBus> {};

TEST_P(FsJob, MapInBlockZeroAndReplacementsCountedUpFromTheReserveStart) {
  const FsBus& bus = GetParam();
  VariantJob vj(0xB, kFsBad, bus.width);
  vj.job().host().SetHostOption(HOST_OPT_BYTE_SWAP, bus.host_swaps);
  vj.job().Start();
  EXPECT_TRUE(vj.job().host().FailReports().empty());
  EXPECT_TRUE(vj.job().LogHas("m_usRBAStartNo=1004, m_usRBABlkAmount=20"));
  vj.ProgramAndVerify({{0, 12}});
  EXPECT_TRUE(vj.job().host().FailReports().empty());

  const std::vector<u8> x8_map = FsMap(kFsPairs[0], false);
  EXPECT_EQ(std::vector<u8>(x8_map.begin() + 8, x8_map.begin() + 16),
            (std::vector<u8>{0x05, 0x00, 0xEC, 0x03, 0x09, 0x00, 0xED, 0x03}));
  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    EXPECT_EQ(vj.dev(d).Page(0, 0), FsMap(kFsPairs[d], bus.high_first));
    EXPECT_EQ(vj.dev(d).Page(0, 1), tabletest::ImagePage(0, 1));
    vj.ExpectData(d, 1, 12, kFsMoves[d]);
    vj.ExpectBadUntouched(d);
    vj.ExpectOnlyProgrammed(d, 1004, kBlocks, Targets(kFsMoves[d]));
  }
}

INSTANTIATE_TEST_SUITE_P(Bus, FsJob,
                         ::testing::Values(FsBus{"x8", 8, false, false},
                                           FsBus{"x16", 16, false, true},
                                           FsBus{"x16HostSwaps", 16, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
