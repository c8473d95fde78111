// 0xED, 0x133 and 0x105 on the scheme driver: the worked bytes and codes, block 0 outside every
// partition, tables spread over several pages, the blocks 1-4 check, boot maps of small devices,
// and refused set-ups.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Blk0EccSupport.h"
#include "bbm/EccGen.h"
#include "support/SchemeDriver.h"
#include "table/TableSupport.h"

namespace {

using blk0test::Bytes;
using blk0test::Part;
using schemetest::SchemeDriver;
using tabletest::Raised;

schemetest::Geometry Geo(u32 main = 2048, u32 spare = 64, u8 width = 8, u32 blocks = 256) {
  schemetest::Geometry g;
  g.dev_blocks = blocks;
  g.img_blocks = blocks;
  g.pages_per_block = 4;
  g.blk_bad_max = 8;
  g.main_words = main / (width / 8u);
  g.spare_words = spare / (width / 8u);
  g.data_width = width;
  return g;
}

Bytes Slice(const Bytes& v, size_t from, size_t n) {
  return Bytes(v.begin() + static_cast<long>(from), v.begin() + static_cast<long>(from + n));
}

// The 545 texts of set-ups whose n-th host allocation is refused, n = 1, 2, .. until one passes.
std::set<std::string> RefusedAllocations(u32 id, const schemetest::Geometry& g,
                                         const std::vector<Part>& parts, bool attribute) {
  std::set<std::string> texts;
  for (u64 n = 1; n < 40; ++n) {
    SchemeDriver drv(id, g);
    if (!parts.empty()) blk0test::SetPartitions(drv.host(), parts, attribute);
    drv.host().FailMemAllocCall(n);
    const HostError e = Raised([&] { drv.SetUp(); });
    if (e.Code() == 0) break;
    EXPECT_EQ(e.Code(), 545u) << n;
    texts.insert(e.Text());
  }
  return texts;
}

// ---------------------------------------------------------------- codes

TEST(Blk0Codes, WorkedValuesOfTheCrcTheBchAndTheSmartMediaCode) {
  const Bytes empty = {0xBA, 0xDD, 0xB1, 0x0C, 0x00, 0x00};
  EXPECT_EQ(blk0test::Crc16(empty.data(), empty.size()), 0xF734);
  const Bytes one = {0xBA, 0xDD, 0xB1, 0x0C, 0x00, 0x01, 0x01, 0x23};
  EXPECT_EQ(blk0test::Crc16(one.data(), one.size()), 0x346A);

  // Erased chunks of the byte-table layout (LSB-first).
  const Bytes ff(524, 0xFF);
  EXPECT_EQ(blk0test::Bch13(ff.data(), 524, true),
            (Bytes{0x9C, 0xD3, 0xA4, 0xF7, 0x6B, 0xB6, 0xCD, 0xC8, 0x80, 0x0E, 0xC8, 0xFA, 0x47}));
  EXPECT_EQ(blk0test::Bch13(ff.data(), 512, true),
            (Bytes{0x08, 0x75, 0x8B, 0x6F, 0x48, 0x36, 0xA6, 0xBC, 0x16, 0x61, 0x58, 0xDB, 0x52}));

  struct Case {
    const char* name;
    Bytes data;
    Bytes code;
  };
  Bytes first(256, 0), last(256, 0);
  first[0] = 0x01;
  last[255] = 0x80;
  const Case cases[] = {{"zeros", Bytes(256, 0x00), {0xFF, 0xFF, 0xFF}},
                        {"erased", Bytes(256, 0xFF), {0xFF, 0xFF, 0xFF}},
                        {"first bit", first, {0xAA, 0xAA, 0xAB}},
                        {"last bit", last, {0x55, 0x55, 0x57}}};
  for (const Case& c : cases) {
    u8 e[3];
    SmartMediaEcc21(c.data.data(), &e[0], &e[1], &e[2]);
    EXPECT_EQ(Bytes(e, e + 3), c.code) << c.name;
  }
  // Against the parities' definition on mixed data.
  for (u32 seed = 1; seed < 20; ++seed) {
    Bytes d(256);
    for (u32 i = 0; i < 256; ++i) d[i] = static_cast<u8>((i * 37 + seed * 101) ^ (i >> 3) * seed);
    u8 e[3];
    SmartMediaEcc21(d.data(), &e[0], &e[1], &e[2]);
    EXPECT_EQ(Bytes(e, e + 3), blk0test::SmartMedia256(d.data())) << seed;
  }
}

// ---------------------------------------------------------------- 0xED

TEST(Btss, WorkedListBytesStatusFieldsAndBlock0InsideAPartition) {
  SchemeDriver drv(blk0test::kBtss, Geo(2048, 64, 8, 512));
  blk0test::SetPartitions(drv.host(), {{0, 20, 10}, {300, 320, 10}}, true);
  drv.SetBadBlocks(1, {291});
  drv.SetBadBlocks(2, {4, 5});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  drv.Program();
  EXPECT_TRUE(drv.Problems().empty());

  const Bytes& none = *drv.Page(0, 0, 0);
  EXPECT_EQ(Slice(none, 0, 9), (Bytes{0xBA, 0xDD, 0xB1, 0x0C, 0x00, 0x00, 0x34, 0xF7, 0xFF}));
  EXPECT_EQ(Slice(*drv.Page(1, 0, 0), 0, 11),
            (Bytes{0xBA, 0xDD, 0xB1, 0x0C, 0x00, 0x01, 0x01, 0x23, 0x6A, 0x34, 0xFF}));
  for (u32 d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    const Bytes& list = *drv.Page(d, 0, 0);
    EXPECT_EQ(*drv.Page(d, 0, 1), list);
    EXPECT_EQ(*drv.Page(d, 0, 2), list);
    const Bytes& status = *drv.Page(d, 0, 3);
    EXPECT_EQ(Slice(status, 4, 2), Slice(list, 4, 2));
    EXPECT_EQ(Slice(status, 6, 4), (Bytes{0x00, 0x01, 0x00, 0x01}));
    EXPECT_EQ(status, blk0test::StatusPage(list[5]));
    // Block 0 starts partition 1 and is good: it stays on block 0.
    EXPECT_EQ(drv.Phys(0)[d], 0u);
  }
  EXPECT_EQ(drv.Phys(4)[2], 6u);
  EXPECT_EQ(drv.Phys(300)[1], 300u);
}

TEST(Btss, Block0OutsideEveryPartitionIsSelectedAndStaysOnBlock0) {
  SchemeDriver drv(blk0test::kBtss, Geo());
  blk0test::SetPartitions(drv.host(), {{10, 30, 10}}, true);
  drv.SetBadBlocks(0, {10});
  drv.SetUp();
  EXPECT_TRUE(drv.host().Committed(BLKFLAG_PROGRAM, 0));
  for (u32 b : {1u, 9u, 20u, 255u}) EXPECT_FALSE(drv.host().Committed(BLKFLAG_PROGRAM, b)) << b;
  for (u32 b = 10; b < 20; ++b) EXPECT_TRUE(drv.host().Committed(BLKFLAG_PROGRAM, b)) << b;
  EXPECT_EQ(drv.host().Commits(), 1);
  ASSERT_FALSE(drv.PowerUp());
  drv.Program();
  EXPECT_EQ(drv.Phys(0), (std::array<u32, 4>{0, 0, 0, 0}));
  EXPECT_EQ(drv.Phys(10)[0], 11u);
  for (u32 d = 0; d < 4; ++d)
    EXPECT_EQ(*drv.Page(d, 0, 0),
              blk0test::ListPage(d == 0 ? std::vector<u32>{10} : std::vector<u32>{}));
}

TEST(Btss, ShortPartitionFailsTheSocketAndItsPagesAreStillBuilt) {
  SchemeDriver drv(blk0test::kBtss, Geo());
  blk0test::SetPartitions(drv.host(), {{1, 5, 4}}, true);
  drv.SetBadBlocks(3, {2, 3});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  ASSERT_EQ(drv.host().FailReports().size(), 1u);
  EXPECT_EQ(drv.host().FailReports()[0].dut_mask, 1u << 3);
  EXPECT_TRUE(tabletest::Logged(drv.host(), "Not enough blocks in partition 0 on DUT1 \n"));
  // Socket 3 is switched off; its pages are in the work space all the same.
  void* ws = nullptr;
  drv.host().WorkSpaceGet(&ws);
  const u8* list3 = static_cast<const u8*>(ws) + 2 * 3 * 2112;
  EXPECT_EQ(Bytes(list3, list3 + 2112), blk0test::ListPage({2, 3}));
}

TEST(Btss, RefusedSetUps) {
  struct Case {
    const char* name;
    schemetest::Geometry g;
    std::function<void(sim::Host&)> set;
    u32 code;
    std::string text;
  };
  const std::string geometry = "BTSS pages need 2048 + 64 bytes per page.";
  const std::vector<Part> parts = {{1, 20, 10}};
  auto none = [](sim::Host&) {};
  const Case cases[] = {
      {"512 + 16", Geo(512, 16), none, 553, geometry},
      {"4096 + 128", Geo(4096, 128), none, 553, geometry},
      {"2048 + 32", Geo(2048, 32), none, 553, geometry},
      {"work space", Geo(), [](sim::Host& h) { h.SetWorkSpaceSize(0x4200 - 1); }, 545,
       "Work Space not large enough, check Database !!!"},
      {"attribute", Geo(), [](sim::Host& h) { h.ClearParameter("QMP Partition 2 Attribute"); }, 553,
       "Missing parameter: QMP Partition 2 Attribute"},
      {"end", Geo(), [](sim::Host& h) { h.SetValue("QMP Partition 1 End", 257); }, 553,
       "Partition End Address exceeds device size."},
      {"start", Geo(), [](sim::Host& h) { h.SetValue("QMP Partition 2 Start", 0x80000000u); }, 553,
       "Partition Start Address is invalid value."},
      {"length", Geo(), [](sim::Host& h) { h.SetValue("QMP Partition 1 Length", 256); }, 553,
       "Partition Length is invalid value."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SchemeDriver drv(blk0test::kBtss, c.g);
    blk0test::SetPartitions(drv.host(), parts, true);
    c.set(drv.host());
    const HostError e = Raised([&] { drv.SetUp(); });
    EXPECT_EQ(e.Code(), c.code);
    EXPECT_EQ(e.Text(), c.text);
    EXPECT_EQ(e.File(), "BBMgr_MPF_BTTS");
  }
  // 1024 + 32 words on a 16-bit bus are the same 2048 + 64 bytes.
  {
    SchemeDriver x16(blk0test::kBtss, Geo(2048, 64, 16));
    blk0test::SetPartitions(x16.host(), parts, true);
    x16.SetUp();
  }
  EXPECT_EQ(RefusedAllocations(blk0test::kBtss, Geo(), parts, true)
                .count("Cannot allocate the partition block maps"),
            1u);
}

// ---------------------------------------------------------------- 0x133

TEST(Block0Bbt, WorkedTableBytesAndTheErasedChunkParity) {
  SchemeDriver drv(blk0test::kBlock0Bbt, Geo(2048, 64, 8, 1024));
  std::vector<u8> image = SchemeDriver::PatternImage(drv.geometry());
  std::fill(image.begin(), image.begin() + 2112, 0xFF);  // block 0, page 0 erased
  drv.SetImage(image);
  drv.SetBadBlocks(1, {7, 100});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  drv.Program();
  const Bytes& p = *drv.Page(1, 0, 0);
  EXPECT_EQ(Slice(p, 36, 4), (Bytes{0x02, 0x00, 0x00, 0x00}));
  EXPECT_EQ(p[47], 0xA5);
  EXPECT_EQ(p[140], 0xA5);
  EXPECT_EQ(p[46], 0xFF);
  // Chunk 3 lies past the table: erased data, the fixed parity.
  EXPECT_EQ(Slice(p, 524 + 3 * 525, 13),
            (Bytes{0x08, 0x75, 0x8B, 0x6F, 0x48, 0x36, 0xA6, 0xBC, 0x16, 0x61, 0x58, 0xDB, 0x52}));
  EXPECT_EQ(*drv.Page(2, 0, 0), blk0test::TablePage(Bytes(2112, 0xFF), 0, 2048, 1024, {}));
  EXPECT_EQ(*drv.Page(1, 0, 1), drv.ImagePage(0, 1));
}

TEST(Block0Bbt, TableOverThreePagesOnA4096BlockDevice) {
  SchemeDriver drv(blk0test::kBlock0Bbt, Geo(2048, 64, 8, 4096));
  drv.SetBadBlocks(0, {2020, 4068});
  drv.SetBadBlocks(3, {4095});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  drv.Program();
  for (u32 d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    std::vector<u32> bad = d == 0   ? std::vector<u32>{2020, 4068}
                           : d == 3 ? std::vector<u32>{4095}
                                    : std::vector<u32>{};
    for (u32 page = 0; page < 3; ++page)
      EXPECT_EQ(*drv.Page(d, 0, page),
                blk0test::TablePage(drv.ImagePage(0, page), page, 2048, 4096, bad))
          << page;
    EXPECT_EQ(*drv.Page(d, 0, 3), drv.ImagePage(0, 3));
  }
  // Page 1's stream starts with table byte 2020, page 2's with 4068.
  EXPECT_EQ((*drv.Page(0, 0, 1))[12], 0xA5);
  EXPECT_EQ((*drv.Page(0, 0, 2))[12], 0xA5);
  EXPECT_EQ((*drv.Page(1, 0, 2))[12], 0xFF);
}

TEST(Block0Bbt, SocketsWithBlocks1To4AllBadFailInOneReport) {
  for (const u32 answer : {1u, 0u}) {
    SCOPED_TRACE(answer);
    SchemeDriver drv(blk0test::kBlock0Bbt, Geo());
    drv.SetBadBlocks(0, {1, 2, 3});
    drv.SetBadBlocks(1, {1, 2, 3, 4});
    drv.SetBadBlocks(2, {2, 3, 4, 6});
    drv.SetBadBlocks(3, {1, 2, 3, 4, 5});
    drv.SetUp();
    drv.host().SetFailReportAnswer(static_cast<int>(answer));
    EXPECT_EQ(drv.PowerUp(), answer == 0);
    ASSERT_EQ(drv.host().FailReports().size(), 1u);
    EXPECT_EQ(drv.host().FailReports()[0].dut_mask, 0b1010);
    EXPECT_EQ(drv.host().FailReports()[0].op, AlgorithmTypes::READ);
    if (answer == 0) continue;
    drv.Program();
    EXPECT_EQ(drv.Phys(1)[0], 5u);
    EXPECT_EQ(drv.Phys(1)[2], 5u);
    EXPECT_EQ(drv.Phys(2)[2], 7u);
  }
}

TEST(Block0Bbt, RefusedSetUps) {
  const std::string text = "Block 0 table pages need 12 + 525 bytes per 512 main bytes.";
  struct Case {
    const char* name;
    schemetest::Geometry g;
  };
  schemetest::Geometry two_pages = Geo(2048, 64, 8, 4096);
  two_pages.pages_per_block = 2;  // the table needs three
  const Case cases[] = {
      {"512 + 16", Geo(512, 16)}, {"2048 + 32", Geo(2048, 32)}, {"table past block 0", two_pages}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SchemeDriver drv(blk0test::kBlock0Bbt, c.g);
    const HostError e = Raised([&] { drv.SetUp(); });
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.Text(), text);
    EXPECT_EQ(e.File(), "BBMgr_Skip_With_Block0_BBT");
  }
  for (const schemetest::Geometry& g : {Geo(2048, 64, 16), Geo(4096, 128)}) {
    SchemeDriver drv(blk0test::kBlock0Bbt, g);
    drv.SetUp();
    EXPECT_TRUE(drv.host().Committed(BLKFLAG_PROGRAM, 0));
  }
  EXPECT_EQ(RefusedAllocations(blk0test::kBlock0Bbt, Geo(), {}, false),
            (std::set<std::string>{"Cannot allocate the block 0 tables",
                                   "Cannot allocate the block 0 table pages"}));
}

// ---------------------------------------------------------------- 0x105

TEST(EccBl, BootMapOneToOneAndPastTheDevicesEnd) {
  {
    SchemeDriver drv(blk0test::kEccBl, Geo());
    blk0test::SetPartitions(drv.host(), {{0, 63, 40}}, false);
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    drv.Program();
    Bytes expected;
    for (u8 b = 1; b <= 32; ++b) expected.push_back(b);
    for (u32 d = 0; d < 4; ++d) EXPECT_EQ(Slice(*drv.Page(d, 0, 0), 8, 32), expected);
    EXPECT_EQ(*drv.Page(0, 0, 1), drv.ImagePage(0, 1));
  }
  // A device of 20 blocks: the entries of logical blocks 20 and up have no block.
  SchemeDriver drv(blk0test::kEccBl, Geo(2048, 64, 8, 20));
  blk0test::SetPartitions(drv.host(), {{0, 19, 15}}, false);
  drv.SetBadBlocks(1, {3});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  drv.Program();
  const Bytes& p = *drv.Page(1, 0, 0);
  EXPECT_EQ(Slice(p, 8, 4), (Bytes{1, 2, 4, 5}));
  EXPECT_EQ(p[8 + 18], 20);  // logical 19 walked past the partition's end
  EXPECT_EQ(Slice(p, 8 + 19, 13), Bytes(13, 0xFF));
  EXPECT_EQ(p, blk0test::BootPage(drv.ImagePage(0, 0), [&] {
              std::array<u8, 32> m;
              std::copy(p.begin() + 8, p.begin() + 40, m.begin());
              return m;
            }()));
}

TEST(EccBl, RefusedSetUps) {
  const std::string text = "Boot page needs 2048 + 64 bytes per page.";
  for (const schemetest::Geometry& g : {Geo(512, 16), Geo(4096, 128), Geo(2048, 32)}) {
    SchemeDriver drv(blk0test::kEccBl, g);
    blk0test::SetPartitions(drv.host(), {{0, 20, 10}}, false);
    const HostError e = Raised([&] { drv.SetUp(); });
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.Text(), text);
    EXPECT_EQ(e.File(), "BBMgr_Skip_ECC_BL");
  }
  {
    SchemeDriver drv(blk0test::kEccBl, Geo());
    blk0test::SetPartitions(drv.host(), {{0, 20, 10}}, false);
    drv.host().ClearParameter("QMP Partition 16 Length");
    const HostError e = Raised([&] { drv.SetUp(); });
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.Text(), "Missing parameter: QMP Partition 16 Length");
  }
  {
    // End at the device's blocks passes the set-up and stops at mapping time.
    SchemeDriver drv(blk0test::kEccBl, Geo());
    blk0test::SetPartitions(drv.host(), {{0, 256, 10}}, false);
    drv.SetUp();
    const HostError e = Raised([&] { drv.PowerUp(); });
    EXPECT_EQ(e.Code(), 32u);
    EXPECT_EQ(e.Text(), "assert failed: endPart<m_dev_blocks");
  }
  const std::set<std::string> texts =
      RefusedAllocations(blk0test::kEccBl, Geo(), {{0, 20, 10}}, false);
  EXPECT_EQ(texts.count("Cannot allocate the boot maps"), 1u);
  EXPECT_EQ(texts.count("Cannot allocate the boot page buffers"), 1u);
}

}  // namespace
