// The SG table and its schemes through the scheme driver: the page ECC's check values, the table
// pages of each form, the layout of logical blocks, a table copy on a data block (the socket
// fails), partitions reaching the table blocks, the refusals and refused host memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "SgSupport.h"
#include "bbm/ByteOrder.h"
#include "schemes/table_ecc/BBMgr_Skip_SG_BBT.h"
#include "schemes/table_ecc/BBMgr_Skip_SG_BBT_MPF_V2.h"

namespace {

using sgtest::kNone;
using tabletest::Part;
using tabletest::Raised;

// 2048 + 64 bytes, x8, 4 pages per block.
schemetest::Geometry Geo(u32 blocks = 64, u32 max_bad = 10) {
  // Starts from the shared small geometry and overrides only the sizes used here. img_blocks
  // follows dev_blocks, so the image covers the whole device, table blocks included; max_bad sets
  // how many blocks 0xE3 holds back above its data.
  schemetest::Geometry g = tabletest::Small();
  g.dev_blocks = blocks;
  g.img_blocks = blocks;
  g.pages_per_block = 4;
  g.blk_bad_max = max_bad;
  return g;
}

TEST(SgEcc, CheckValuesAndTheDefinition) {
  std::vector<u8> chunk(512, 0x00);
  // Both codes start nonzero, so the 0x0000 expected below must have been written by the call and
  // cannot be left over from initialisation.
  u16 code[2] = {1, 1};
  SGBBTTable::NAND_m_Ecc1Calculate(chunk.data(), code, 256);
  EXPECT_EQ(code[0], 0x0000);
  // The first bit of byte 0 and the last bit of byte 255 are the two ends of a 256-byte chunk;
  // checking both pins the bit order and the byte order of the code.
  chunk[0] = 0x01;
  SGBBTTable::NAND_m_Ecc1Calculate(chunk.data(), code, 256);
  EXPECT_EQ(code[0], 0xB000);
  chunk[0] = 0x00;
  chunk[255] = 0x80;
  SGBBTTable::NAND_m_Ecc1Calculate(chunk.data(), code, 256);
  EXPECT_EQ(code[0], 0x07FF);
  // All ones give the same zero code as all zeros, so a zero code in the spare area does not tell
  // an erased chunk from a cleared one.
  std::fill(chunk.begin(), chunk.end(), 0xFF);
  SGBBTTable::NAND_m_Ecc1Calculate(chunk.data(), code, 512);
  EXPECT_EQ(code[0], 0x0000);
  EXPECT_EQ(code[1], 0x0000);
  // The fixed seed gives the same data in every run, so a failing round number can be reproduced.
  std::mt19937 rng(38);
  for (int round = 0; round < 40; ++round) {
    for (u8& b : chunk) b = static_cast<u8>(rng());
    // Rounds 0, 4, 8 and so on replace the random data by a single set bit. It lies in one
    // 256-byte half, so the other half must still come out as an all-zero chunk does.
    if (round % 4 == 0) {  // one bit set
      std::fill(chunk.begin(), chunk.end(), 0);
      chunk[rng() % 512] = static_cast<u8>(1u << (rng() % 8));
    }
    // A length of 512 yields two independent codes, one per 256-byte half, each compared with the
    // reference computed from that half alone.
    SGBBTTable::NAND_m_Ecc1Calculate(chunk.data(), code, 512);
    EXPECT_EQ(code[0], sgtest::ReferenceEcc1(chunk.data())) << round;
    EXPECT_EQ(code[1], sgtest::ReferenceEcc1(chunk.data() + 256)) << round;
  }
}

TEST(SgEcc, TwoSectorLayout) {
  std::vector<u8> page(sgtest::kPageBytes, 0xFF);
  for (u32 i = 0; i < 2048; ++i) page[i] = static_cast<u8>(i * 7 + 1);
  std::vector<u8> want = page;
  sgtest::AddEcc(want, sgtest::Ecc::Bch);
  // The page is rebuilt in place: the second 1024 data bytes move up by 32 to make room for the
  // first sector's parity, and the result fills all 2112 bytes.
  SGBBTTable::GenEccReConstruct(page.data());
  EXPECT_EQ(page, want);
  // Logical byte 1024 holds 7169 mod 256 = 0x01 and must now sit at 1056. Without the move that
  // position would still hold its old pattern byte, 7393 mod 256 = 0xE1.
  EXPECT_EQ(page[1056], static_cast<u8>(1024 * 7 + 1));
  // An erased sector's parity (the check value of the code).
  std::vector<u8> erased(sgtest::kPageBytes, 0xFF);
  SGBBTTable::GenEccReConstruct(erased.data());
  EXPECT_EQ((std::vector<u8>(erased.begin() + 1024, erased.begin() + 1028)),
            (std::vector<u8>{0x4E, 0x58, 0x0C, 0x7D}));
  // The last byte of the page was 0xFF before the call, so a zero here shows that the second
  // sector's parity reaches the very end of the spare area.
  EXPECT_EQ(erased[2111], 0x00);
  // These two values straddle the sector boundary: byte 1023 stays in place, while byte 1024 lies
  // behind 32 parity bytes. Code reading a long map has to go through this translation.
  EXPECT_EQ(SGBBTTable::SectorOffset(1023), 1023u);
  EXPECT_EQ(SGBBTTable::SectorOffset(1024), 1056u);
}

// Holds a scheme driver with the host values that the set-up asks for. The constructor does not
// call SetUp, so a test can still replace the ECC setting or the partitions and mark bad blocks.
// The default partitions end at block 31, well away from the table blocks at the top.
struct Driven {
  explicit Driven(u32 scheme, schemetest::Geometry g = Geo()) : drv(scheme, g) {
    drv.host().SetValue("Hardware ECC", 0);
    sgtest::SetPartitions(drv.host(), {{0, 15, 10}, {16, 31, 10}});
  }
  // The two manager families share no common accessor here, so the V2 type is tried first and the
  // other one assumed. A scheme whose manager is neither type cannot be used with this helper,
  // because the second cast is dereferenced without a check.
  SGBBTTable& Table() {
    if (auto* v2 = dynamic_cast<BBMgr_Skip_SG_BBT_MPF_V2*>(drv.mgr())) return v2->Table();
    return dynamic_cast<BBMgr_SG_BBT*>(drv.mgr())->Table();
  }
  // Copies one full page out of the table's buffer, so that it can be compared by value with the
  // expected vector.
  std::vector<u8> Image(u32 d, u32 copy, u32 page) {
    const u8* p = Table().Image(d, copy, page);
    return std::vector<u8>(p, p + sgtest::kPageBytes);
  }
  schemetest::SchemeDriver drv;
};

// Each form's pages: header fields, the map bits, the ECC; a DUT without bad blocks, one with
// block 5 bad, one with the top block bad.
TEST(SgBbtScheme, TablePagesOfEachForm) {
  struct Case {
    u32 scheme;
    u32 hw_ecc;
    sgtest::Form form;
  };
  const Case cases[] = {
      {0xE3, 0, {31, 512, sgtest::Ecc::Hamming}}, {0xE3, 1, {31, 512, sgtest::Ecc::None}},
      {0xF4, 0, {31, 512, sgtest::Ecc::Hamming}}, {0x110, 0, {64, 16, sgtest::Ecc::Bch}},
      {0x12F, 0, {64, 16, sgtest::Ecc::Bch}},     {0x135, 0, {64, 16, sgtest::Ecc::None}},
  };
  // The sets move the tables differently per DUT on 64 blocks: DUTs 0 and 1 keep 63 and 62, DUT 2
  // gets 62 and 60, DUT 3 gets 63 and 61.
  const std::array<std::vector<u32>, 4> bad = {{{}, {5}, {63, 61}, {7, 62}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scheme);
    SCOPED_TRACE(c.hw_ecc);
    Driven t(c.scheme);
    // Replaces the 0 set by the constructor. It has to come before SetUp; with 1, 0xE3 must leave
    // the codes out of its pages.
    t.drv.host().SetValue("Hardware ECC", c.hw_ecc);
    for (u32 d = 0; d < 4; ++d) t.drv.SetBadBlocks(d, bad[d]);
    t.drv.SetUp();
    ASSERT_FALSE(t.drv.PowerUp());
    EXPECT_EQ(t.drv.MarkOffset(), 48u);
    for (u32 d = 0; d < 4; ++d) {
      SCOPED_TRACE(d);
      const auto blocks = sgtest::TableBlocks(bad[d], 64);
      u32 phys[4];
      // Logical block 63 is copy 0 and 62 is copy 1 on every DUT, whatever physical blocks they
      // land on.
      t.drv.mgr()->BlockNumTranslate(63, phys);
      EXPECT_EQ(phys[d], blocks[0]);
      t.drv.mgr()->BlockNumTranslate(62, phys);
      EXPECT_EQ(phys[d], blocks[1]);
      for (u32 copy = 0; copy < 2; ++copy) {
        // The expected header depends on the copy number and on the DUT's count of bad blocks,
        // while the map page is the same in both copies.
        EXPECT_EQ(t.Image(d, copy, 0),
                  sgtest::Header(c.form, copy, static_cast<u32>(bad[d].size())));
        EXPECT_EQ(t.Image(d, copy, 1), sgtest::Map(c.form, bad[d]));
      }
    }
    EXPECT_EQ(t.Image(1, 0, 1)[1], 0xF3);  // block 5: bits 2 and 3 of byte 1
  }
}

// The map length of a 1024-block device, and the logical layout of 0xE3 with 20 bad blocks
// allowed: data 0..1003, nothing at 1004..1021, the tables at 1022 and 1023.
TEST(SgBbtScheme, LayoutOfA1024BlockDevice) {
  for (u32 scheme : {0xE3u, 0x110u}) {
    SCOPED_TRACE(scheme);
    schemetest::Geometry g = Geo(1024, 20);
    g.pages_per_block = 2;
    Driven t(scheme, g);
    t.drv.SetBadBlocks(2, {4, 1023});
    t.drv.SetUp();
    ASSERT_FALSE(t.drv.PowerUp());
    const std::vector<u8> header = t.Image(0, 0, 0);
    // The map length is the little-endian word at header byte 12. 0x110 sizes it by the device,
    // two bits per block: 1024 / 4 = 256. 0xE3 announces 512 here just as it does for 64 blocks.
    EXPECT_EQ(bbm::bytes::GetLe32(header.data() + 12), scheme == 0xE3 ? 512u : 256u);
    if (scheme != 0xE3) continue;
    u32 phys[4];
    t.drv.mgr()->BlockNumTranslate(1003, phys);
    // 1024 - 20 leaves 1004 data blocks, so 1003 is the last. On DUT 2 bad block 4 shifts it by
    // one; bad block 1023 lies above the data and does not count.
    EXPECT_EQ(phys[0], 1003u);
    EXPECT_EQ(phys[2], 1004u);
    // These 18 logical blocks and the two table blocks make up the 20 held back. They must map to
    // nothing on every DUT, even where good physical blocks remain.
    for (u32 l = 1004; l <= 1021; ++l) {
      t.drv.mgr()->BlockNumTranslate(l, phys);
      for (u32 d = 0; d < 4; ++d) EXPECT_EQ(phys[d], kNone) << l;
    }
    t.drv.mgr()->BlockNumTranslate(1023, phys);
    EXPECT_EQ(phys[0], 1023u);
    EXPECT_EQ(phys[2], 1022u);
    t.drv.mgr()->BlockNumTranslate(1022, phys);
    EXPECT_EQ(phys[2], 1021u);
  }
}

// A table copy that would land on a block of image data fails that DUT; the others go on.
TEST(SgBbtScheme, TableOnADataBlockFailsTheSocket) {
  struct Case {
    u32 scheme;
    std::vector<u32> bad;  // DUT 1
  };
  // 0xE3: 9 bad blocks below 54 push data block 53 onto 62. 0x110: partition 2 (40..63, 21
  // data blocks) with 2 bad blocks reaches 62.
  const Case cases[] = {{0xE3, {1, 2, 3, 4, 5, 6, 7, 8, 9}}, {0x110, {41, 42}}, {0xF4, {41, 42}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scheme);
    Driven t(c.scheme);
    // Only the partitioned schemes are affected by this; 0xE3 lays its data out from block 0
    // regardless. The second partition has 22 good blocks left for its 21, so it is not short and
    // the clash with the tables is the only failure.
    sgtest::SetPartitions(t.drv.host(), {{0, 15, 10}, {40, 63, 21}});
    t.drv.SetBadBlocks(1, c.bad);
    t.drv.SetUp();
    // PowerUp returns false here just as it does when all sockets pass, so a failed socket shows
    // only in the fail reports.
    EXPECT_FALSE(t.drv.PowerUp());
    const auto& fails = t.drv.host().FailReports();
    ASSERT_EQ(fails.size(), 1u);
    EXPECT_EQ(fails[0].dut_mask, 0x2);
    EXPECT_EQ(fails[0].op, AlgorithmTypes::READ);
    EXPECT_EQ(fails[0].address, 0u);
    // The message counts sockets the other way round from the DUT index: DUT 1, mask 0x2, is
    // printed as 4 - 1 = 3.
    EXPECT_TRUE(tabletest::Logged(t.drv.host(), "No block for the bad block table on DUT3 \n"));
  }
}

// A DUT that a partition short of blocks has failed already is not failed again for its tables.
TEST(SgBbtScheme, ShortPartitionFailsTheSocketOnce) {
  for (u32 scheme : {0xF4u, 0x110u}) {
    SCOPED_TRACE(scheme);
    Driven t(scheme);
    sgtest::SetPartitions(t.drv.host(), {{0, 15, 10}, {40, 63, 21}});
    // Good blocks left in the partition are 40 and 45 to 63, twenty for 21 data blocks. The data
    // would want 62 and 63 as well, so both the shortage and the table clash apply to this DUT.
    t.drv.SetBadBlocks(1, {41, 42, 43, 44});
    t.drv.SetUp();
    EXPECT_FALSE(t.drv.PowerUp());
    ASSERT_EQ(t.drv.host().FailReports().size(), 1u);
    EXPECT_EQ(t.drv.host().FailReports()[0].dut_mask, 0x2);
    EXPECT_TRUE(tabletest::Logged(t.drv.host(), "Not enough blocks in partition 1 on DUT3 \n"));
    EXPECT_FALSE(tabletest::Logged(t.drv.host(), "No block for the bad block table on DUT3 \n"));
  }
}

TEST(SgBbtScheme, Refusals) {
  using GeoFn = std::function<void(schemetest::Geometry&)>;
  using HostFn = std::function<void(sim::Host&)>;
  struct Case {
    const char* name;
    u32 scheme;
    GeoFn geo;
    HostFn host;
    u32 code;
    std::string text;
    std::string file;
  };
  const GeoFn same = [](schemetest::Geometry&) {};
  const HostFn one = [](sim::Host& h) { sgtest::SetPartitions(h, {{0, 15, 10}}); };
  // The vector is captured by value because the returned function runs long after the argument is
  // gone.
  auto parts = [](std::vector<Part> p) {
    return [p](sim::Host& h) { sgtest::SetPartitions(h, p); };
  };
  // Assigns a whole new geometry, so the block counts and pages per block from Geo() do not apply
  // to these cases.
  auto geometry = [](u32 main_bytes, u8 width) {
    return [=](schemetest::Geometry& g) { g = tabletest::Small(main_bytes, width); };
  };
  // At two bits per block 8196 blocks need 2049 map bytes, one more than the 2048-byte main area;
  // 8192 blocks would just fit.
  const GeoFn huge = [](schemetest::Geometry& g) { g.dev_blocks = g.img_blocks = 8196; };
  // Sets a valid partition first, so that the work space is the only thing left to refuse.
  auto work_space = [one](u32 bytes) {
    return [=](sim::Host& h) {
      one(h);
      h.SetWorkSpaceSize(bytes);
    };
  };
  const std::string ws = "Work Space not large enough, check Database !!!";
  const std::string big =
      "Current only support BBT 1 page,Device block is 8196, page main area size is 2048\n";
  const std::string geo_text = "Not supported NAND GEOMETRY ";
  const std::string on_tables = "Partition data reach the bad block table blocks.";
  // The partition cases sit on boundaries of a 64-block device. End 65 is refused as an end
  // address, but end 64 passes that check and is refused by its length. Data at 0..62 or 50..62
  // touch table block 62 even without bad blocks, so the whole set-up is refused instead of a
  // single socket.
  const Case cases[] = {
      {"512-byte pages", 0xE3, geometry(512, 8), one, 553, geo_text, "BBMgr_Skip_SG_BBT"},
      {"x16", 0x110, geometry(2048, 16), one, 553, geo_text, "BBMgr_Skip_SG_BBT_MPF_V2"},
      {"4096-byte pages", 0xF4, geometry(4096, 8), one, 553, geo_text, "BBMgr_Skip_SG_BBT_MPF"},
      {"work space", 0xE3, same, work_space(0x83FF), 545, "ECC config for BBT 0 \n" + ws,
       "BBMgr_Skip_SG_BBT"},
      {"work space V2", 0x12F, same, work_space(0x8000), 545, ws, "BBMgr_Skip_SG_BBT_MPF_V2_2PBBT"},
      {"map size", 0xE3, huge, one, 553, big, "BBMgr_Skip_SG_BBT"},
      {"map size V2", 0x135, huge, one, 553, big, "BBMgr_Skip_SG_BBT_MPF_BCH4"},
      {"attribute", 0x110, same,
       [](sim::Host& h) {
         // The tabletest version of this helper sets no partition attribute, which is what this
         // case needs.
         tabletest::SetPartitions(h, {{0, 15, 10}});
       },
       553, "Missing parameter: QMP Partition 1 Attribute", "BBMgr_Skip_SG_BBT_MPF_V2"},
      {"end", 0xF4, same, parts({{0, 65, 10}}), 553, "Partition End Address exceeds device size.",
       "BBMgr_Skip_SG_BBT_MPF"},
      {"length", 0xF4, same, parts({{0, 15, 10}, {60, 64, 5}}), 553,
       "Partition Length is invalid value.", "BBMgr_Skip_SG_BBT_MPF"},
      {"data on the tables", 0xF4, same, parts({{0, 63, 63}}), 553, on_tables,
       "BBMgr_Skip_SG_BBT_MPF"},
      {"data on the tables V2", 0x110, same, parts({{50, 63, 13}}), 553, on_tables,
       "BBMgr_Skip_SG_BBT_MPF_V2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    schemetest::Geometry g = Geo();
    c.geo(g);
    schemetest::SchemeDriver drv(c.scheme, g);
    // Set before the case's own host function, so a missing ECC value cannot hide the refusal
    // under test.
    drv.host().SetValue("Hardware ECC", 0);
    c.host(drv.host());
    const HostError e = Raised([&] { drv.SetUp(); });
    EXPECT_EQ(e.Code(), c.code);
    EXPECT_EQ(e.Text(), c.text);
    EXPECT_EQ(e.File(), c.file);
    drv.CheckHostMemory(false);
  }
}

TEST(SgBbtScheme, MissingHardwareEcc) {
  // Uses the bare driver because Driven would supply the missing value.
  schemetest::SchemeDriver drv(0xE3, Geo());
  const HostError e = Raised([&] { drv.SetUp(); });
  EXPECT_EQ(e.Code(), 553u);
  EXPECT_EQ(e.Text(), "Missing parameter: Hardware ECC");
  drv.CheckHostMemory(false);
}

// Host memory refused at each allocation of the set-up in turn: error 545 naming the array, no
// memory left taken.
TEST(SgBbtScheme, RefusedHostMemory) {
  for (u32 scheme : {0xE3u, 0xF4u, 0x110u}) {
    SCOPED_TRACE(scheme);
    std::vector<std::string> texts;
    for (u64 n = 1; n <= 16; ++n) {
      // A new driver per round restarts the allocation count, so round n refuses exactly the n-th
      // allocation.
      schemetest::SchemeDriver drv(scheme, Geo());
      drv.host().SetValue("Hardware ECC", 0);
      sgtest::SetPartitions(drv.host(), {{0, 15, 10}});
      drv.host().FailMemAllocCall(n);
      const HostError e = Raised([&] { drv.SetUp(); });
      // Code 0 means SetUp raised nothing: n has gone past the last allocation and all of them
      // have been tried. The limit of 16 only bounds the loop.
      if (e.Code() == 0) break;
      EXPECT_EQ(e.Code(), 545u);
      texts.push_back(e.Text());
    }
    // The text is matched exactly, spelling and line end included, so it has to change together
    // with the message in the scheme.
    EXPECT_NE(std::find(texts.begin(), texts.end(), "No engoht memory for m_dwBlockMap\n"),
              texts.end());
    if (scheme == 0x110) {
      EXPECT_NE(std::find(texts.begin(), texts.end(), "Cannot allocate the bad block byte map"),
                texts.end());
    }
  }
}

}  // namespace
