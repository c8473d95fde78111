// "MTK WCT/SE2/CS5 Style" through the scheme driver: the jobs it refuses, the sockets it fails,
// the formats without FOTA pages and the image-directed file system at its limits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ProgAPI.h"
#include "tests/mtk/MtkSupport.h"
#include "tests/mtk/WctSupport.h"

namespace {

using schemetest::SchemeDriver;
using wcttest::Descriptor;
using wcttest::Entry;
using wcttest::kNone;
using wcttest::kWct;
using wcttest::Part;

// 600 blocks of 4 pages of 2048 + 64 bytes, x8, up to 20 bad blocks.
schemetest::Geometry Geometry() {
  schemetest::Geometry g = mtktest::Geometry600();
  g.img_blocks = 40;
  return g;
}
wcttest::Geo Geo() {
  wcttest::Geo g;
  g.pages = 4;
  return g;
}
const u64 kBlock = Geo().BlockBytes();

std::string SetUpError(SchemeDriver& drv) { return mtktest::SetUpError(drv, "BBMgr_MTK_WCT"); }

// ---------------------------------------------------------------- FMD 4

// Format 3: partitions at 0, 4 and 8; the file system at logical 20 with 4 data blocks, one
// region from physical block `phys`; the map table in block 26.
struct Fmd4 {
  u32 feature = 3;
  u32 phys = 40;
  u32 fs_start = 20;
  u32 table_at = 26 * static_cast<u32>(kBlock);
  std::vector<Part> parts = {{0, 4, 0, 0}, {4, 4, 0, 0}, {8, 10, 1, 0}};
};
void SetFmd4(SchemeDriver& drv, const Fmd4& c) {
  sim::Host& h = drv.host();
  h.SetValue("Feature set", c.feature);
  h.SetValue("ECC Version", 2);
  h.SetValue("Map Table Offset", c.table_at);
  h.SetValue("FielSystem Start Block", c.fs_start);
  h.SetValue("FielSystem Start Physical Block", c.phys);
  h.SetValue("FileSystem Physical number of Blocks", 256);
  wcttest::SetPartitions(h, c.parts);
  std::vector<u8> image = SchemeDriver::PatternImage(drv.geometry());
  if (c.table_at + 20 <= image.size()) {
    wcttest::Put32(image, Geo(), c.table_at, 4);
    for (u32 i = 0; i < 4; ++i) wcttest::Put32(image, Geo(), c.table_at + 4 + 4 * i, i);
  }
  drv.SetImage(image);
}

TEST(WctScheme, RefusedFmd4Jobs) {
  struct Case {
    const char* name;
    std::function<void(Fmd4&)> change;
    std::function<void(sim::Host&)> host;
    const char* error;
  } cases[] = {
      {"the base job", [](Fmd4&) {}, {}, ""},
      {"no partitions", [](Fmd4&) {}, [](sim::Host& h) { h.SetValue("Max Partitions", 0); },
       "Image Error: Number of Partitions set to 0."},
      {"17 partitions", [](Fmd4&) {}, [](sim::Host& h) { h.SetValue("Max Partitions", 17); },
       "Image Error: Number of Partitions exceeds 16."},
      {"16 partitions", [](Fmd4&) {}, [](sim::Host& h) { h.SetValue("Max Partitions", 16); }, ""},
      {"start past the device",
       [](Fmd4& c) { c.parts[2].start = 601; },
       {},
       "Partition Address exceeds device size."},
      {"FMD 5 in format 3 with a file system", [](Fmd4&) {},
       [](sim::Host& h) { h.SetValue("FMD Version", 0x500); },
       "FMD Version 0x500 needs Feature set format 1."},
      {"FMD 5 in format 3 without a file system", [](Fmd4& c) { c.fs_start = kNone; },
       [](sim::Host& h) { h.SetValue("FMD Version", 0x500); }, ""},
      {"map table in the first page",
       [](Fmd4& c) { c.table_at = 100; },
       {},
       "Image Error: Map Table Offset leaves no page before the map table."},
      {"map table past the image",
       [](Fmd4& c) { c.table_at = 40 * static_cast<u32>(kBlock); },
       {},
       "Image Error: map table beyond the end of the image."},
      {"regions past the device",
       [](Fmd4& c) { c.phys = 400; },
       {},
       "File system area exceeds device size."},
      {"U-Image before the last code partition, format 1",
       [](Fmd4& c) {
         c.feature = 1;
         c.parts = {{0, 4, 0x10, 0}, {4, 4, 0, 0}, {8, 4, 0, 0}, {20, 10, 4, 0}};
       },
       {},
       "U-Image is not the last code image"},
      {"U-Image last, format 1",
       [](Fmd4& c) {
         c.feature = 1;
         c.parts = {{0, 4, 0, 0}, {4, 4, 0, 0}, {8, 4, 0x10, 0}, {20, 10, 4, 0}};
       },
       {},
       ""},
      {"extended header past its block, format 1", [](Fmd4& c) { c.feature = 1; },
       [](sim::Host& h) { h.SetValue("Ex-Header Addr", 4 * 2048 - 127); },
       "Ex-Header Addr places the extended header outside its block."},
      {"placed partitions out of order, format 2",
       [](Fmd4& c) {
         c.feature = 2;
         c.parts = {{0, 4, 0, 0}, {4, 4, 0, 0}, {8, 4, 0, 4}, {10, 2, 0, 0}};
       },
       {},
       "Partition 3 overlaps or precedes the partition before it."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SchemeDriver drv(kWct, Geometry());
    Fmd4 job;
    c.change(job);
    SetFmd4(drv, job);
    if (c.host) c.host(drv.host());
    EXPECT_EQ(SetUpError(drv), c.error);
  }
}

// Code blocks that reach the file system's first physical block fail that socket (the one
// block equal to it too); the others are programmed.
TEST(WctScheme, CodeAreaReachingTheFileSystemFailsTheSocket) {
  SchemeDriver drv(kWct, Geometry());
  Fmd4 job;
  job.phys = 18;
  SetFmd4(drv, job);
  drv.SetBadBlocks(2, {5});
  drv.SetBadBlocks(1, {300});
  drv.SetUp();
  EXPECT_FALSE(drv.PowerUp());
  ASSERT_EQ(drv.host().FailReports().size(), 1u);
  EXPECT_EQ(drv.host().FailReports()[0].dut_mask, 4u);
  EXPECT_TRUE(mtktest::Logged(drv.host(), "FS Image start after 18, on DUT2, currently 18 \n"));
  drv.Program();
  EXPECT_EQ(drv.Phys(17)[1], 17u);
  EXPECT_EQ(drv.Phys(24)[1], 18u);  // the region header
  EXPECT_EQ(drv.Phys(20)[1], 19u);
}

// Format 1 with an FMD 4 file system: every socket fails, with the block its code area (the
// plain run up to the file system) ends on.
TEST(WctScheme, Fmd4InFormat1FailsEverySocket) {
  SchemeDriver drv(kWct, Geometry());
  Fmd4 job;
  job.feature = 1;
  job.parts = {{0, 4, 0, 0}, {4, 4, 0, 0}, {8, 4, 0, 0}, {20, 10, 4, 0}};
  SetFmd4(drv, job);
  drv.SetBadBlocks(0, {2});
  drv.SetUp();
  EXPECT_FALSE(drv.PowerUp());
  ASSERT_EQ(drv.host().FailReports().size(), 4u);
  for (const char* line : {"FS Image start after 0, on DUT4, currently 20 \n",
                           "FS Image start after 0, on DUT3, currently 19 \n",
                           "FS Image start after 0, on DUT2, currently 19 \n",
                           "FS Image start after 0, on DUT1, currently 19 \n"})
    EXPECT_TRUE(mtktest::Logged(drv.host(), line)) << line;
}

// Format 0 maps the code area as format 3 from its first partition, without FOTA pages; blocks
// before partition 0 are not programmed. Without a file system the last partition's gap runs to
// the device end and no region header is built.
TEST(WctScheme, Format0MapsLikeFormat3WithoutFotaPages) {
  auto run = [](u32 feature) {
    auto drv = std::make_unique<SchemeDriver>(kWct, Geometry());
    Fmd4 job;
    job.feature = feature;
    job.fs_start = kNone;
    job.parts = {{4, 4, 0, 0}, {8, 4, 0, 0}, {12, 10, 1, 0}};
    SetFmd4(*drv, job);
    drv->SetBadBlocks(3, {1, 6});
    drv->SetUp();
    EXPECT_FALSE(drv->PowerUp());
    drv->Program();
    EXPECT_TRUE(drv->host().FailReports().empty());
    EXPECT_TRUE(drv->Problems().empty());
    return drv;
  };
  const auto f0 = run(0), f3 = run(3);
  for (u32 b : {0u, 3u, 22u, 39u}) EXPECT_FALSE(f0->host().Committed(BLKFLAG_PROGRAM, b)) << b;
  for (u32 l = 4; l < 22; ++l) {
    EXPECT_EQ(f0->Phys(l), f3->Phys(l)) << l;
    EXPECT_EQ(f0->Phys(l)[3], mtktest::Good({1, 6}, 0, 600)[l - 4]) << l;
  }
  EXPECT_EQ(f0->Phys(4)[0], 0u);
  // The list page is format 3's alone; both carry the boot page.
  const u32 b8 = f0->Phys(8)[0];
  EXPECT_EQ(f0->DevicePage(0, b8, 3), f0->ImagePage(8, 3));
  EXPECT_NE(f3->DevicePage(0, b8, 3), f3->ImagePage(8, 3));
  EXPECT_NE(f0->DevicePage(0, 0, 0), f0->ImagePage(4, 0));
  EXPECT_EQ(f0->DevicePage(0, 0, 0), f3->DevicePage(0, 0, 0));
}

// ---------------------------------------------------------------- FMD 5

// Format 1: partitions 0-3 code (2 blocks each), the disk from logical 10: region 0 at 10
// (descriptor, mapping-table block 11, data 12-13; reserves 102, 103). The map table in block
// 30 lists blocks 0 .. 59.
struct Fmd5 {
  std::vector<Part> parts = {{0, 2, 0, 0}, {2, 2, 0, 0}, {4, 2, 0, 0}, {6, 2, 0, 0}, {10, 4, 4, 0}};
  std::vector<std::pair<u32, Descriptor>> regions = {
      {10, {1, 1, 4, 2, 2, 20, {Entry(100, 0), Entry(101, 0), Entry(102, 0), Entry(103, 0)}}}};
  std::vector<u32> table = [] {
    std::vector<u32> t;
    for (u32 i = 0; i < 60; ++i) t.push_back(i);
    return t;
  }();
  u64 table_block = 30;
  u64 table_page = 0;
};
void SetFmd5(SchemeDriver& drv, const Fmd5& c) {
  sim::Host& h = drv.host();
  h.SetValue("FMD Version", 0x500);
  h.SetValue("Feature set", 1);
  h.SetValue("Ex-Header Block", 8);
  const u64 m = (c.table_block * 4 + c.table_page) * 2048;
  h.SetValue("Map Table Offset", static_cast<u32>(m));
  wcttest::SetPartitions(h, c.parts);
  std::vector<u8> image = SchemeDriver::PatternImage(drv.geometry());
  if (c.table_block < drv.geometry().img_blocks) wcttest::PutMapTable(image, Geo(), m, c.table);
  for (const auto& [block, d] : c.regions)
    if (block < drv.geometry().img_blocks) wcttest::PutDescriptor(image, Geo(), block, d);
  drv.SetImage(image);
}

TEST(WctScheme, RefusedFmd5Images) {
  auto with = [](std::function<void(Descriptor&)> f) {
    return [f](Fmd5& c) { f(c.regions[0].second); };
  };
  struct Case {
    const char* name;
    std::function<void(Fmd5&)> change;
    const char* error;
  } cases[] = {
      {"the base image", [](Fmd5&) {}, ""},
      {"no reserve group", with([](Descriptor& d) { d.groups = 0; }),
       "Image Error: region at block 10 has 0 reserve groups."},
      {"9 reserve groups", with([](Descriptor& d) { d.groups = 9; }),
       "Image Error: region at block 10 has 9 reserve groups."},
      {"an entry of a group past GroupNum",
       with([](Descriptor& d) { d.entries[1] = Entry(101, 1); }),
       "Image Error: region at block 10, entry 1 (0x6501) names no block of a group."},
      {"an entry past the device", with([](Descriptor& d) { d.entries[3] = Entry(600, 0); }),
       "Image Error: region at block 10, entry 3 (0x25800) names no block of a group."},
      {"more data blocks than entries", with([](Descriptor& d) { d.data = 5; }),
       "Image Error: region at block 10 has a bad entry list."},
      {"an entry list past the block", with([](Descriptor& d) { d.phys = 3000; }),
       "Image Error: region at block 10 has a bad entry list."},
      {"a mapping table below 16 bytes", with([](Descriptor& d) { d.table_size = 8; }),
       "Image Error: region at block 10 has a mapping table of 8 bytes."},
      {"a mapping table too small for its data blocks",
       with([](Descriptor& d) { d.table_size = 19; }),
       "Image Error: region at block 10 has a mapping table of 19 bytes."},
      {"a mapping table past the block's main area",
       with([](Descriptor& d) { d.table_size = 4 * 2048 + 2; }),
       "Image Error: region at block 10 has a mapping table of 8194 bytes."},
      {"a region past its disk", with([](Descriptor& d) { d.h = 2; }),
       "Image Error: region at block 10 runs past its disk."},
      {"a descriptor past the image",
       [](Fmd5& c) {
         c.parts[4] = {50, 4, 4, 0};
         c.regions[0].first = 50;
       },
       "Image Error: region descriptor beyond the end of the image."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SchemeDriver drv(kWct, Geometry());
    Fmd5 job;
    c.change(job);
    SetFmd5(drv, job);
    EXPECT_EQ(SetUpError(drv), c.error);
  }
}

// Sockets whose lists run out fail, each with its own line; the others are programmed.
TEST(WctScheme, Fmd5SocketsWhoseListsRunOutFail) {
  struct Case {
    const char* name;
    std::function<void(Fmd5&)> change;
    std::vector<u32> bad;  // on DUT 2
    const char* line;
  } cases[] = {
      {"the reserve of the group used up",
       [](Fmd5&) {},
       {100, 102, 103},
       "Found too many bad blocks in FS region 0, no reserve block of group 0 left, on DUT2 \n"},
      {"no block left for the mapping table",
       [](Fmd5&) {},
       {102, 103},
       "Found too many bad blocks on DUT2, Can not allocate FS remap block \n"},
      {"partition 0's last block not in the map table",
       [](Fmd5& c) { c.table.erase(c.table.begin() + 2); },
       {1},
       "Map table holds no entry for block 2 of partition 0, on DUT2 \n"},
      {"a map table ending at the image's end",
       [](Fmd5& c) {
         // The last page of the image: 511 entries, all but the first six naming block 5.
         c.table_block = 39;
         c.table_page = 3;
         c.table.assign(511, 5);
         for (u32 i = 0; i < 5; ++i) c.table[i] = i;
         c.parts[3] = {kNone, 0, 0, 0};
       },
       {5},
       "Map table ends before block 5 of partition 2, on DUT2 \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SchemeDriver drv(kWct, Geometry());
    Fmd5 job;
    c.change(job);
    SetFmd5(drv, job);
    drv.SetBadBlocks(2, c.bad);
    drv.SetUp();
    EXPECT_FALSE(drv.PowerUp());
    if (c.line == nullptr) {
      EXPECT_TRUE(drv.host().FailReports().empty());
      continue;
    }
    ASSERT_EQ(drv.host().FailReports().size(), 1u);
    EXPECT_EQ(drv.host().FailReports()[0].dut_mask, 4u);
    EXPECT_EQ(drv.host().FailReports()[0].op, AlgorithmTypes::READ);
    EXPECT_TRUE(mtktest::Logged(drv.host(), c.line)) << c.line;
    drv.Program();
    EXPECT_TRUE(drv.Problems().empty());
    EXPECT_EQ(drv.Phys(12)[0], 100u);
  }
}

}  // namespace

namespace {

// More than 255 regions: each region's mapping table carries its own replacements only.
TEST(WctScheme, Fmd5RegionsPast255KeepTheirOwnTables) {
  schemetest::Geometry g = Geometry();
  g.img_blocks = 312;
  SchemeDriver drv(kWct, g);
  Fmd5 job;
  job.parts[4] = {10, 301, 4, 0};
  job.table_block = 311;
  job.regions.clear();
  // One block per region (descriptor and mapping table in one), but region 260 with a data
  // block and a reserve block.
  u32 b = 10;
  for (u32 q = 0; q < 300; ++q) {
    if (q == 260) {
      job.regions.push_back(
          {b, {0, 1, 4, 1, 1, 18, {Entry(245, 0), Entry(246, 0), Entry(247, 0), Entry(510, 0)}}});
      b += 2;
      continue;
    }
    job.regions.push_back({b, {0, 1, 2, 0, 0, 16, {Entry(250 + q, 0), Entry(250 + q, 0)}}});
    b += 1;
  }
  ASSERT_EQ(b, 311u);
  SetFmd5(drv, job);
  drv.SetBadBlocks(2, {245});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  EXPECT_TRUE(drv.host().FailReports().empty());
  drv.Program();
  EXPECT_TRUE(drv.Problems().empty());
  EXPECT_EQ(drv.Phys(271)[2], 246u);
  EXPECT_EQ(drv.Phys(271)[0], 245u);
  ASSERT_EQ(drv.Phys(270)[2], 510u);
  const wcttest::Spare spare{false, true, true, 0};
  auto table = [&](u32 logical, std::vector<std::pair<u32, u32>> fields) {
    return wcttest::Generated(
        drv.ImagePage(logical, 0), Geo(),
        [&](std::vector<u8>& p) {
          for (auto [at, v] : fields) wcttest::Put16(p, at, v);
        },
        spare);
  };
  // Slot 1 for data block 0, slot + 1 for group 0 in the table's last 16 bytes.
  EXPECT_EQ(drv.DevicePage(2, 510, 0), table(270, {{0, 1}, {2, 2}}));
  EXPECT_EQ(drv.DevicePage(0, 510, 0), table(270, {}));
  // Region 4 (260 in 8 bits) keeps its table.
  ASSERT_EQ(drv.Phys(14)[2], 254u);
  EXPECT_EQ(drv.DevicePage(2, 254, 0), table(14, {}));
}

}  // namespace

namespace {

using mtktest::SchemePage;

// A second device set's mapping tables carry only its own replacements.
TEST(WctScheme, Fmd5ReplacementsDoNotOutliveTheirDeviceSet) {
  SchemeDriver drv(kWct, Geometry());
  SetFmd5(drv, Fmd5{});
  drv.SetBadBlocks(2, {100});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  const wcttest::Spare spare{false, true, true, 0};
  auto table = [&](std::vector<std::pair<u32, u32>> fields) {
    return wcttest::Generated(
        drv.ImagePage(11, 0), Geo(),
        [&](std::vector<u8>& p) {
          for (auto [at, v] : fields) wcttest::Put16(p, at, v);
        },
        spare);
  };
  // Data block 0 on reserve entry 2 (slot 2), group 0's slot + 1 at the table's end (20 - 16).
  EXPECT_EQ(SchemePage(drv, 2, 11, 0), table({{0, 2}, {4, 3}}));
  EXPECT_EQ(SchemePage(drv, 1, 11, 0), table({}));

  drv.SetBadBlocks(2, {});
  drv.SetBadBlocks(1, {101});
  ASSERT_FALSE(drv.PowerUp());
  EXPECT_EQ(SchemePage(drv, 2, 11, 0), table({}));
  EXPECT_EQ(SchemePage(drv, 1, 11, 0), table({{2, 2}, {4, 3}}));
  u32 phys[4];
  drv.mgr()->BlockNumTranslate(12, phys);
  EXPECT_EQ(phys[2], 100u);
  drv.mgr()->BlockNumTranslate(13, phys);
  EXPECT_EQ(phys[1], 102u);
}

}  // namespace
