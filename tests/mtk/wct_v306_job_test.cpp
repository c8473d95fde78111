// 0xB9 jobs on the simulated programmer, four sockets with bad blocks in the code and the file-
// system areas, x8 and x16 devices of 2048-byte pages: an FMD 5 image in format 1 with a U-Image
// before the last partition, a B-Image, and a rotated partition. Every device's maps, list and
// space pages follow its own bad blocks; the replacement records of one device set do not reach
// the next.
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
constexpr u32 kV306 = 0xB9;

using Page = std::vector<u8>;

// Partitions: 0 boot, 1 holding the extended header (blocks 3 and 4, main address 2000), 2 the
// U-Image (FOTA pages in its start block), 3 "RESB" (partition 2 ends at its start: the map
// table skips 5 entries), 4 rotated with table pages, 5 the B-Image, 6 the file system's disk:
// one region (descriptor 12, mapping-table block 13, data 14-16, one reserve group). The map
// table in block 22 lists blocks 0-5, then 60 on.
constexpr u32 kMapBlock = 22, kExAddr = 2000;
const std::vector<wcttest::Part> kParts = {{1, 2, 0, 0},   {3, 2, 0, 0},    {5, 2, 0x10, 0},
                                           {7, 1, 0x2, 0}, {8, 3, 0x40, 0}, {11, 1, 0x80, 0},
                                           {12, 5, 4, 0}};
const std::array<std::vector<u32>, 4> kBad = {{{2, 67, 201}, {1, 60}, {}, {4, 66, 200, 203}}};

struct Socket {
  std::vector<u32> code;                   // logical blocks 0 .. 11
  std::vector<u32> remap;                  // map-table index of logical blocks 0 .. 11
  u32 fs[4];                               // logical blocks 13 .. 16
  std::vector<std::pair<u32, u32>> table;  // mapping table: (offset, 16-bit value)
};
// Partition 4 (logical 8-10) rotated: its first block serves its last logical block.
const Socket kWant[4] = {
    {{N, 0, 1, 3, 4, 5, 60, 66, 69, 70, 68, 71},
     {N, N, N, 3, 4, 5, 6, 12, 15, 16, 14, 17},
     {205, 200, 203, 202},
     {{2, 3}, {48, 4}}},
    {{N, 0, 2, 3, 4, 5, 61, 67, 69, 70, 68, 71},
     {N, N, N, 3, 4, 5, 7, 13, 15, 16, 14, 17},
     {205, 200, 201, 202},
     {}},
    {{N, 0, 1, 2, 3, 4, 5, 65, 67, 68, 66, 69},
     {N, N, N, 2, 3, 4, 5, 11, 13, 14, 12, 15},
     {205, 200, 201, 202},
     {}},
    {{N, 0, 1, 2, 3, 5, 60, 67, 69, 70, 68, 71},
     {N, N, N, 2, 3, 5, 6, 13, 15, 16, 14, 17},
     {205, 204, 201, 202},
     {{0, 4}, {48, 5}}},
};

class WctV306Job : public ::testing::TestWithParam<bool> {
 protected:
  Geo geo() const {
    Geo g;
    g.x16 = GetParam();
    return g;
  }
  std::unique_ptr<opstest::Job> MakeJob(const std::array<std::vector<u32>, 4>& bad,
                                        const std::vector<wcttest::Part>& parts = kParts) {
    opstest::JobConfig jc;
    jc.scheme = kV306;
    jc.range_blocks = kMapBlock + 1;
    jc.bad_blocks = bad;
    jc.x16 = GetParam();
    auto job = std::make_unique<opstest::Job>(jc);
    sim::Host& host = job->host();
    host.SetValue("FMD Version", 0x500);
    host.SetValue("ECC Version", 1);
    host.SetValue("Feature set", 1);
    host.SetValue("Map Table Offset", static_cast<u32>(Fmd5MapOffset()));
    host.SetValue("Ex-Header Block", 4u << 16 | 3u);
    host.SetValue("Ex-Header Addr", kExAddr);
    wcttest::SetPartitions(host, parts);
    const Geo g = geo();
    image_ = job->image();
    std::vector<u32> table;
    for (u32 i = 0; i <= 40; ++i) table.push_back(i <= 5 ? i : 54 + i);
    wcttest::PutMapTable(image_, g, Fmd5MapOffset(), table);
    using wcttest::Entry;
    wcttest::PutDescriptor(image_, g, 12,
                           {1,
                            1,
                            6,
                            3,
                            3,
                            64,
                            {Entry(200, 0), Entry(201, 0), Entry(202, 0), Entry(203, 0),
                             Entry(204, 0), Entry(205, 0)}});
    for (u32 b : {12u, kMapBlock}) job->SetImagePage(b, 0, ImagePage(b, 0));
    // Block 4's extended header differs from block 3's: each block is patched on its own.
    Page p = ImagePage(4, 1);
    p[GetParam() ? 41 : 40] ^= 0x5A;
    job->SetImagePage(4, 1, p);
    image_ = job->image();
    return job;
  }
  static u64 Fmd5MapOffset() { return u64{kMapBlock} * opstest::kPages * opstest::kMainBytes; }
  Page ImagePage(u32 b, u32 p) const {
    const size_t at = (static_cast<size_t>(b) * opstest::kPages + p) * opstest::kPageBytes;
    return Page(image_.begin() + at, image_.begin() + at + opstest::kPageBytes);
  }
  // The extended header of block b as the image holds it, in logical order.
  Page ExHeader(u32 b) const {
    return wcttest::ExHeaderOf(ImagePage(b, 0), ImagePage(b, 1), geo(), kExAddr);
  }

  void ExpectDevice(opstest::Job& job, int d, const Socket& w, bool check_bad = true) const {
    const Geo g = geo();
    std::vector<u32> map(kMapBlock, N);
    for (u32 l = 0; l < w.code.size(); ++l) map[l] = w.code[l];
    for (u32 i = 0; i < 4; ++i) map[13 + i] = w.fs[i];
    const std::vector<u32>& ri = w.remap;
    const Spare v1{false, false, false, 0};

    Page ex = ExHeader(3);
    Put32(ex, 32, ri[3]);
    Put32(ex, 36, ri[4]);
    Put32(ex, 72, ri[4]);
    std::map<std::pair<u32, u32>, Page> gen;
    gen[{1, 0}] =
        wcttest::Format1BootPage(ImagePage(1, 0), g, map[2], wcttest::ExHeaderChecksum(ex));
    // Each header block patched where the record lies in its own pages.
    for (u32 b : {3u, 4u}) {
      gen[{b, 0}] = Generated(
          ImagePage(b, 0), g,
          [&](Page& p) {
            Put32(p, kExAddr + 32, ri[3]);
            Put32(p, kExAddr + 36, ri[4]);
          },
          v1);
      gen[{b, 1}] = Generated(
          ImagePage(b, 1), g, [&](Page& p) { Put32(p, 72 - 48, ri[4]); }, v1);
    }
    gen[{5, 0}] = wcttest::Edited(ImagePage(5, 0), g, [](Page& p) {
      std::memcpy(p.data(), "MTK_FOTA_SUPER_BLOCK_HEADER_V01", 31);
    });
    // Space page: partitions 3 and 4; the U-Image and the B-Image in the special slot.
    gen[{5, 1}] = Generated(
        ImagePage(5, 1), g,
        [&](Page& p) {
          Put32(p, 4, 1);
          const u32 recs[14][3] = {{ri[7], ri[7], ri[7]}, {ri[8], ri[10], ri[10]}};
          for (u32 i = 0; i < 14; ++i)
            for (u32 f = 0; f < 3; ++f) Put32(p, wcttest::SpaceRecordAt(i) + 4 * f, recs[i][f]);
          Put32(p, 128, ri[5]);
          Put32(p, 132, ri[6]);
          Put32(p, 136, ri[11]);
          Put32(p, 140, ri[11]);
          wcttest::PutSpaceSum(p);
        },
        v1);
    // List page: the U-Image's entry (the first) as in the image, partitions 3 and 4, count 2.
    gen[{5, 2}] = Generated(
        ImagePage(5, 2), g,
        [&](Page& p) {
          for (u32 i = 1; i < 10; ++i) Put32(p, 16 * i + 8, 0);
          Put32(p, 24, ri[7]);
          std::memcpy(&p[28], "RESB", 4);
          Put32(p, 40, ri[8]);
          Put32(p, 160, 2);
        },
        v1);
    // The rotated partition's table page: the blocks after its first one.
    gen[{8, 0}] = Generated(
        ImagePage(8, 0), g,
        [&](Page& p) {
          for (u32 e = 0; e < 3; ++e) Put32(p, 4 * e, ri[9 + e]);
        },
        v1);
    gen[{13, 0}] = Generated(ImagePage(13, 0), g,
                             [&](Page& p) {
                               for (auto [at, v] : w.table) Put16(p, at, v);
                             },
                             {false, true, true, 0});

    for (u32 l = 0; l < map.size(); ++l) {
      if (map[l] == N) continue;
      for (u32 p = 0; p < opstest::kPages; ++p) {
        auto it = gen.find({l, p});
        const Page want = it != gen.end() ? it->second : ImagePage(l, p);
        ASSERT_EQ(job.dev(d).Page(map[l], p), want) << "logical " << l << " page " << p;
      }
    }
    if (check_bad) job.ExpectBadBlocksUntouched(d);
  }

  std::vector<u8> image_;
};

TEST_P(WctV306Job, Fmd5Format1WithUAndBImagesAndARotatedPartition) {
  auto job = MakeJob(kBad);
  sim::Host& host = job->host();
  job->Start();
  EXPECT_TRUE(job->LogHas("Bad blocking scheme = MTK WCT/SE2/CS5 Style V306"));
  // One commit per code partition, one after them, one for the region.
  EXPECT_EQ(host.Commits(), 8);
  ASSERT_EQ(job->ProgramAll(), ALG_RESULT_OK);
  ASSERT_EQ(job->VerifyAll(), ALG_RESULT_OK);
  EXPECT_TRUE(host.FailReports().empty());
  for (u32 b : {0u, 12u, 17u, kMapBlock}) EXPECT_FALSE(host.Committed(BLKFLAG_PROGRAM, b)) << b;
  for (u32 b : {1u, 11u, 13u, 16u}) EXPECT_TRUE(host.Committed(BLKFLAG_PROGRAM, b)) << b;
  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    ExpectDevice(*job, d, kWant[d]);
  }

  // The next device set has no bad file-system blocks: no replacement of the first remains.
  job->PowerDown();
  job->dev(0).EraseContents(201);
  job->dev(3).EraseContents(200);
  job->dev(3).EraseContents(203);
  job->nand().PowerUp();
  ASSERT_EQ(job->nand().Erase(), ALG_RESULT_OK);
  ASSERT_EQ(job->ProgramAll(), ALG_RESULT_OK);
  ASSERT_EQ(job->VerifyAll(), ALG_RESULT_OK);
  EXPECT_TRUE(host.FailReports().empty());
  for (int d : {0, 3}) {
    SCOPED_TRACE("second set, DUT " + std::to_string(d));
    Socket w = kWant[d];
    w.fs[1] = 200;
    w.fs[2] = 201;
    w.table.clear();
    ExpectDevice(*job, d, w, false);  // the repaired blocks now hold data
  }
}

// Image types in the wrong place end the job.
TEST_P(WctV306Job, ImageTypesOutOfPlaceAreRefused) {
  struct Case {
    const char* what;
    std::vector<wcttest::Part> parts;
    const char* text;
  };
  const Case cases[] = {
      {"a U-Image before a last partition that is no B-Image",
       {{1, 2, 0, 0}, {3, 2, 0, 0}, {5, 2, 0x10, 0}, {7, 1, 0, 0}, {12, 5, 4, 0}},
       "U-Image is not the last code image"},
      {"a B-Image before the last partition",
       {{1, 2, 0, 0}, {3, 2, 0x80, 0}, {5, 2, 0, 0}, {7, 1, 0x80, 0}, {12, 5, 4, 0}},
       "B-Image is not the last code image"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto job = MakeJob(kBad, c.parts);
    EXPECT_THROW(job->Start(), HostError);
    ASSERT_FALSE(job->host().Errors().empty());
    EXPECT_EQ(job->host().Errors().back().code, 553u);
    EXPECT_EQ(job->host().Errors().back().text, c.text);
    EXPECT_EQ(job->host().Errors().back().file, "BBMgr_MTK_WCT_V306");
  }
}

INSTANTIATE_TEST_SUITE_P(Bus, WctV306Job, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "x16" : "x8"; });

}  // namespace
