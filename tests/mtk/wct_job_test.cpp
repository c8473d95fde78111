// 0xB2 jobs on the simulated programmer, four sockets with bad blocks in the code and the file-
// system areas, on an x8 and an x16 device of 2048-byte pages: an FMD 4 image in format 2 and an
// FMD 5 image in format 1. Every device's maps follow its own bad blocks, and its generated
// pages describe its own blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tests/mtk/WctSupport.h"
#include "tests/ops/OpsJob.h"

namespace {

using wcttest::Generated;
using wcttest::Geo;
using wcttest::Put16;
using wcttest::Put32;
using wcttest::Spare;
constexpr u32 N = wcttest::kNone;

using Page = std::vector<u8>;
using Edit = std::function<void(Page&)>;

class WctJob : public ::testing::TestWithParam<bool> {
 protected:
  Geo geo() const {
    Geo g;
    g.x16 = GetParam();
    return g;
  }
  std::unique_ptr<opstest::Job> MakeJob(u32 range, const std::array<std::vector<u32>, 4>& bad) {
    opstest::JobConfig jc;
    jc.scheme = wcttest::kWct;
    jc.range_blocks = range;
    jc.bad_blocks = bad;
    jc.x16 = GetParam();
    return std::make_unique<opstest::Job>(jc);
  }
  // Every mapped logical block holds the image's pages but for the generated ones.
  static void ExpectDevice(opstest::Job& job, int d, const std::vector<u32>& map,
                           const std::map<std::pair<u32, u32>, Page>& generated) {
    for (u32 l = 0; l < map.size(); ++l) {
      if (map[l] == N) continue;
      for (u32 p = 0; p < opstest::kPages; ++p) {
        auto it = generated.find({l, p});
        const Page want = it != generated.end() ? it->second : opstest::ImagePage(l, p);
        ASSERT_EQ(job.dev(d).Page(map[l], p), want) << "logical " << l << " page " << p;
      }
    }
    job.ExpectBadBlocksUntouched(d);
  }
};

// ---------------------------------------------------------------- FMD 4, format 2

// Partition 0 (the boot block) at 1 after one image header block, partition 1 with the FOTA
// pages, 2 skip-mapped, 3 (table pages, 5 reserved blocks) and 4 ("RESB") placed on their own;
// the file system at logical block 16 with 4 data blocks, its two regions on physical blocks
// 40 .. 551, the map table in block 22.
constexpr u32 kF = 16, kL = 4, kFsPhys = 40, kMapBlock = 22;
const std::vector<wcttest::Part> kFmd4Parts = {
    {1, 2, 0, 0}, {3, 2, 0, 0}, {5, 3, 0, 0}, {8, 3, 1, 5}, {11, 2, 2, 0}};
const std::array<std::vector<u32>, 4> kFmd4Bad = {
    {{2, 9, 41}, {1, 6, 12, 40, 297}, {}, {4, 5, 10, 11, 296, 300}}};

struct Fmd4Socket {
  std::vector<u32> code;  // logical blocks 0 .. 12
  u32 fs[6];              // region 0 header, data 0, 1, region 1 header, data 2, 3
  u32 header_value[2];
};
const Fmd4Socket kFmd4Want[4] = {
    {{N, 0, 1, 3, 4, 5, 6, 7, 8, 10, 11, 13, 14}, {40, 42, 43, 296, 297, 298}, {13, 12}},
    {{N, 0, 2, 3, 4, 5, 7, 8, 9, 10, 11, 14, 15}, {41, 42, 43, 296, 298, 299}, {13, 13}},
    {{N, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 13}, {40, 41, 42, 296, 297, 298}, {12, 12}},
    {{N, 0, 1, 2, 3, 6, 7, 8, 9, 12, 13, 14, 15}, {40, 41, 42, 297, 298, 299}, {12, 14}},
};

TEST_P(WctJob, Fmd4Format2LaysEachDeviceOutAroundItsBadBlocks) {
  const Geo g = geo();
  auto job = MakeJob(kMapBlock + 1, kFmd4Bad);
  sim::Host& host = job->host();
  host.SetValue("FMD Version", 0x400);
  host.SetValue("ECC Version", 2);
  host.SetValue("Feature set", 6);  // format 2
  const u32 table_at = kMapBlock * opstest::kBlockBytes;
  host.SetValue("Map Table Offset", table_at);
  host.SetValue("FielSystem Start Block", kF);
  host.SetValue("FielSystem Start Physical Block", kFsPhys);
  host.SetValue("FileSystem Physical number of Blocks", 512);
  wcttest::SetPartitions(host, kFmd4Parts);
  // Data blocks 0-1 in region 0, 2-3 past region 0's capacity.
  Page table = opstest::ImagePage(kMapBlock, 0);
  const u32 values[kL] = {0, 1, 300, 301};
  Put32(table, g, 0, kL);
  for (u32 i = 0; i < kL; ++i) Put32(table, g, 4 + 4 * i, values[i]);
  job->SetImagePage(kMapBlock, 0, table);

  job->Start();
  EXPECT_TRUE(job->LogHas("Bad blocking scheme = MTK WCT/SE2/CS5 Style"));
  ASSERT_EQ(job->ProgramAll(), ALG_RESULT_OK);
  ASSERT_EQ(job->VerifyAll(), ALG_RESULT_OK);
  EXPECT_TRUE(host.FailReports().empty());
  // Not programmed: the image header, the gap up to the file system, the map table.
  for (u32 b : {0u, 13u, 14u, 15u, kMapBlock})
    EXPECT_FALSE(host.Committed(BLKFLAG_PROGRAM, b)) << b;
  for (u32 b : {1u, 12u, kF, kF + kL, kF + kL + 1})
    EXPECT_TRUE(host.Committed(BLKFLAG_PROGRAM, b)) << b;

  const Page pattern = opstest::ImagePage(kMapBlock - 1, opstest::kPages - 1);
  const Spare v2{true, false, false, 0};
  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    const Fmd4Socket& w = kFmd4Want[d];
    std::vector<u32> map(kF + kL + 2, N);
    for (u32 l = 0; l < w.code.size(); ++l) map[l] = w.code[l];
    map[kF + kL] = w.fs[0];
    map[kF] = w.fs[1];
    map[kF + 1] = w.fs[2];
    map[kF + kL + 1] = w.fs[3];
    map[kF + 2] = w.fs[4];
    map[kF + 3] = w.fs[5];

    std::map<std::pair<u32, u32>, Page> gen;
    // Boot page: the next block of partition 0 in each 64-byte record.
    gen[{1, 0}] = Generated(
        opstest::ImagePage(1, 0), g,
        [&](Page& p) {
          for (u32 c = 0; c < 8; ++c)
            for (u32 j = 1; j <= 6; ++j) Put16(p, 64 * c + 50 + 2 * (j - 1), j == 1 ? map[2] : 0);
        },
        v2);
    // FOTA pages on pages 0-2 of partition 1's start block.
    gen[{3, 0}] = wcttest::Edited(opstest::ImagePage(3, 0), g, [](Page& p) {
      std::memcpy(p.data(), "MTK_FOTA_SUPER_BLOCK_HEADER_V01", 31);
    });
    const u32 firsts[3] = {5, 8, 11}, lasts[3] = {7, 10, 12}, max[3] = {0, 5, 0};
    gen[{3, 1}] = Generated(
        opstest::ImagePage(3, 1), g,
        [&](Page& p) {
          Put32(p, 4, 3);
          for (u32 i = 0; i < 14; ++i) {
            const u32 at = wcttest::SpaceRecordAt(i);
            const u32 first = i < 3 ? map[firsts[i]] : 0, last = i < 3 ? map[lasts[i]] : 0;
            Put32(p, at, first);
            Put32(p, at + 4, last);
            Put32(p, at + 8, i < 3 ? (max[i] ? first + max[i] - 1 : last) : 0);
          }
          std::memset(&p[128], 0xFF, 16);
          wcttest::PutSpaceSum(p);
        },
        v2);
    gen[{3, 2}] = Generated(
        opstest::ImagePage(3, 2), g,
        [&](Page& p) {
          for (u32 i = 0; i < 10; ++i) Put32(p, 16 * i + 8, i < 3 ? map[firsts[i]] : 0);
          std::memcpy(&p[28], "ENFB", 4);
          std::memcpy(&p[44], "RESB", 4);
          Put32(p, 160, 3);
        },
        v2);
    // Table page of partition 3: the blocks after its first one.
    gen[{8, 0}] = Generated(
        opstest::ImagePage(8, 0), g,
        [&](Page& p) {
          for (u32 e = 0; e < 3; ++e) Put32(p, 4 * e, map[9 + e]);
        },
        v2);
    // Region headers from the page before the map table, bad blocks in the region + 12.
    for (u32 r = 0; r < 2; ++r)
      gen[{kF + kL + r, 0}] = Generated(pattern, g,
                                        [&](Page& p) {
                                          Put32(p, 64, w.header_value[r]);
                                          Put32(p, 320, w.header_value[r]);
                                        },
                                        {true, true, false, w.header_value[r]});
    ExpectDevice(*job, d, map, gen);
  }
}

// ---------------------------------------------------------------- FMD 5, format 1

// Partitions 0-4 code (2 holds the FOTA pages, 3 "RESB" with 4 reserved map-table entries and
// its start block in the list's first entry, 4 table pages from page 1), 5 the file system's
// disk: region A (descriptor block 12, mapping-table block 13, data 14-16, one reserve group,
// a 2-page table) and region B (17, 18, 19-21, two groups). The map table in block 22 lists
// blocks 0-5, then 60 on. The extended header at main address 2000 of blocks 3 and 4.
constexpr u32 kMapBlock5 = 22, kExAddr = 2000;
const std::vector<wcttest::Part> kFmd5Parts = {{1, 2, 0, 0},   {3, 2, 0, 0},    {5, 1, 0, 0},
                                               {6, 2, 0xA, 4}, {8, 2, 0x21, 0}, {12, 10, 4, 0}};
const std::array<std::vector<u32>, 4> kFmd5Bad = {
    {{2, 61, 201, 203}, {1, 66, 301, 310}, {}, {3, 60, 66, 200, 207}}};

struct Fmd5Socket {
  std::vector<u32> code;                                 // logical blocks 0 .. 9
  std::vector<u32> remap;                                // map-table index of logical blocks 0 .. 9
  u32 fs[8];                                             // logical blocks 13 .. 16, 18 .. 21
  std::vector<std::pair<u32, u32>> table_a[2], table_b;  // (table offset, 16-bit value)
};
const Fmd5Socket kFmd5Want[4] = {
    {{N, 0, 1, 3, 4, 5, 65, 66, 69, 70},
     {N, N, N, 3, 4, 5, 11, 12, 15, 16},
     {207, 200, 204, 202, 314, 300, 301, 302},
     {{{2, 4}}, {{4080 - 2048, 5}}},
     {}},
    {{N, 0, 2, 3, 4, 5, 65, 67, 69, 70},
     {N, N, N, 3, 4, 5, 11, 13, 15, 16},
     {207, 200, 201, 202, 314, 300, 312, 302},
     {{}, {}},
     {{2, 2}, {50, 3}}},
    {{N, 0, 1, 2, 3, 4, 64, 65, 68, 69},
     {N, N, N, 2, 3, 4, 10, 11, 14, 15},
     {207, 200, 201, 202, 314, 300, 301, 302},
     {{}, {}},
     {}},
    {{N, 0, 1, 2, 4, 5, 65, 67, 69, 70},
     {N, N, N, 2, 4, 5, 11, 13, 15, 16},
     {206, 203, 201, 202, 314, 300, 301, 302},
     {{{0, 3}}, {{4080 - 2048, 4}}},
     {}},
};

TEST_P(WctJob, Fmd5Format1FollowsTheImagesListsOverEachDevicesBadBlocks) {
  const Geo g = geo();
  auto job = MakeJob(kMapBlock5 + 1, kFmd5Bad);
  sim::Host& host = job->host();
  host.SetValue("FMD Version", 0x500);
  host.SetValue("ECC Version", 1);
  host.SetValue("Feature set", 1);
  const u64 m = u64{kMapBlock5} * opstest::kPages * opstest::kMainBytes;
  host.SetValue("Map Table Offset", static_cast<u32>(m));
  host.SetValue("Ex-Header Block", 4u << 16 | 3u);
  host.SetValue("Ex-Header Addr", kExAddr);
  wcttest::SetPartitions(host, kFmd5Parts);

  std::vector<u8> image = job->image();
  std::vector<u32> table;
  for (u32 i = 0; i <= 40; ++i) table.push_back(i <= 5 ? i : 54 + i);
  wcttest::PutMapTable(image, g, m, table);
  using wcttest::Entry;
  wcttest::PutDescriptor(image, g, 12,
                         {1,
                          1,
                          8,
                          3,
                          3,
                          4096,
                          {Entry(200, 0), Entry(201, 0), Entry(202, 0), Entry(203, 0),
                           Entry(204, 0), Entry(205, 0), Entry(206, 0), Entry(207, 0)}});
  wcttest::PutDescriptor(image, g, 17,
                         {1,
                          2,
                          8,
                          3,
                          3,
                          64,
                          {Entry(300, 0), Entry(301, 1), Entry(302, 0), Entry(310, 1),
                           Entry(311, 0), Entry(312, 1), Entry(313, 0), Entry(314, 0)}});
  auto image_page = [&](u32 b, u32 p) {
    const size_t at = (static_cast<size_t>(b) * opstest::kPages + p) * opstest::kPageBytes;
    return Page(image.begin() + at, image.begin() + at + opstest::kPageBytes);
  };
  for (u32 b : {12u, 17u, kMapBlock5}) job->SetImagePage(b, 0, image_page(b, 0));

  job->Start();
  ASSERT_EQ(job->ProgramAll(), ALG_RESULT_OK);
  ASSERT_EQ(job->VerifyAll(), ALG_RESULT_OK);
  EXPECT_TRUE(host.FailReports().empty());
  // Descriptor blocks, the gap before the file system and the blocks after its disk are left
  // out; the mapping-table blocks are programmed.
  for (u32 b : {0u, 10u, 11u, 12u, 17u, kMapBlock5})
    EXPECT_FALSE(host.Committed(BLKFLAG_PROGRAM, b)) << b;
  for (u32 b : {13u, 14u, 18u, 21u}) EXPECT_TRUE(host.Committed(BLKFLAG_PROGRAM, b)) << b;

  // The image's extended header in logical order: 48 bytes of page 0, 80 of page 1.
  const Page rec =
      wcttest::ExHeaderOf(opstest::ImagePage(3, 0), opstest::ImagePage(3, 1), g, kExAddr);
  const Spare v1{false, false, false, 0};
  const Spare table_spare{false, true, true, 0};
  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    const Fmd5Socket& w = kFmd5Want[d];
    std::vector<u32> map(22, N);
    for (u32 l = 0; l < w.code.size(); ++l) map[l] = w.code[l];
    const u32 fs_logical[8] = {13, 14, 15, 16, 18, 19, 20, 21};
    for (u32 i = 0; i < 8; ++i) map[fs_logical[i]] = w.fs[i];
    const std::vector<u32>& ri = w.remap;

    // This device's extended header and its checksum.
    Page ex = rec;
    Put32(ex, 32, ri[3]);
    Put32(ex, 36, ri[4]);
    Put32(ex, 72, ri[4]);
    std::map<std::pair<u32, u32>, Page> gen;
    gen[{1, 0}] = wcttest::Format1BootPage(opstest::ImagePage(1, 0), g, map[2],
                                           wcttest::ExHeaderChecksum(ex));
    for (u32 b : {3u, 4u}) {
      gen[{b, 0}] = Generated(
          opstest::ImagePage(b, 0), g, [&](Page& p) { std::memcpy(&p[kExAddr], ex.data(), 48); },
          v1);
      gen[{b, 1}] = Generated(
          opstest::ImagePage(b, 1), g, [&](Page& p) { std::memcpy(&p[0], ex.data() + 48, 80); },
          v1);
    }
    gen[{5, 0}] = wcttest::Edited(opstest::ImagePage(5, 0), g, [](Page& p) {
      std::memcpy(p.data(), "MTK_FOTA_SUPER_BLOCK_HEADER_V01", 31);
    });
    // Space page: partitions 3 and 4 by their map-table indexes; list page: the first entry
    // holds partition 3's start (its attribute bit 3).
    gen[{5, 1}] = Generated(
        opstest::ImagePage(5, 1), g,
        [&](Page& p) {
          Put32(p, 4, 2);
          const u32 recs[14][3] = {{ri[6], ri[7], ri[6] + 3}, {ri[8], ri[9], ri[9]}};
          for (u32 i = 0; i < 14; ++i)
            for (u32 f = 0; f < 3; ++f) Put32(p, wcttest::SpaceRecordAt(i) + 4 * f, recs[i][f]);
          std::memset(&p[128], 0xFF, 16);
          wcttest::PutSpaceSum(p);
        },
        v1);
    gen[{5, 2}] = Generated(
        opstest::ImagePage(5, 2), g,
        [&](Page& p) {
          for (u32 i = 0; i < 10; ++i) Put32(p, 16 * i + 8, 0);
          Put32(p, 24, ri[6]);
          std::memcpy(&p[28], "RESB", 4);
          Put32(p, 40, ri[8]);
          std::memcpy(&p[44], "ENFB", 4);
          Put32(p, 8, ri[6]);
          Put32(p, 160, 3);
        },
        v1);
    // Partition 4's table from page 1: the index of its second block, then none.
    gen[{8, 1}] = Generated(
        opstest::ImagePage(8, 1), g,
        [&](Page& p) {
          Put32(p, 0, ri[9]);
          Put32(p, 4, N);
        },
        v1);
    // Mapping tables: exactly this device's replacements.
    for (u32 p = 0; p < 2; ++p)
      gen[{13, p}] = Generated(
          opstest::ImagePage(13, p), g,
          [&](Page& pg) {
            for (auto [at, v] : w.table_a[p]) Put16(pg, at, v);
          },
          table_spare);
    gen[{18, 0}] = Generated(
        opstest::ImagePage(18, 0), g,
        [&](Page& pg) {
          for (auto [at, v] : w.table_b) Put16(pg, at, v);
        },
        table_spare);
    ExpectDevice(*job, d, map, gen);
  }
}

INSTANTIATE_TEST_SUITE_P(Bus, WctJob, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "x16" : "x8"; });

}  // namespace
