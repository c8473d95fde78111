// 0x76 on the scheme driver: the three regions' maps and lists, padding blocks, the selection,
// refused set-ups and the sockets a list too long for the system block fails.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Block0Support.h"
#include "PantechPages.h"
#include "ecc/RBA_SpareECC.h"
#include "support/SchemeDriver.h"

namespace {

using block0test::Bytes;
using block0test::kPantech;
using block0test::Slice;
using schemetest::SchemeDriver;
using schemetest::Translate;

schemetest::Geometry Geo(u32 blocks = 1024, u32 bad_max = 20, u32 main = 2048, u32 spare = 64) {
  schemetest::Geometry g;
  g.dev_blocks = blocks;
  g.img_blocks = blocks;
  g.pages_per_block = 8;
  g.blk_bad_max = bad_max;
  g.main_words = main;
  g.spare_words = spare;
  return g;
}

void SetSizes(sim::Host& host, u32 boot, u32 data1, u32 data2) {
  host.SetValue("Pantech_Skip: Boot and DMSS Size (in blocks)", boot);
  host.SetValue("Pantech_Skip: Data 1 Size (in blocks)", data1);
  host.SetValue("Pantech_Skip: Data 2 Size (in blocks)", data2);
}

// A driver set up and powered up; the image is one block (nothing is programmed).
struct Pan {
  Pan(const schemetest::Geometry& g, u32 boot, u32 data1, u32 data2,
      std::array<std::vector<u32>, 4> bad = {})
      : drv(kPantech, g) {
    SetSizes(drv.host(), boot, data1, data2);
    for (u32 d = 0; d < 4; ++d) drv.SetBadBlocks(d, bad[d]);
    drv.SetImage(Bytes(static_cast<size_t>(g.BlockBytes()), 0xFF));
    drv.SetUp();
  }
  // DUT dut's system block, from its eight system pages.
  Bytes SystemPage(u32 dut, u32 q) {
    BadBlockMgr::DATA_MODE_E mode{};
    u8* data[4] = {};
    std::vector<u8> block(static_cast<size_t>(drv.geometry().BlockBytes()), 0xFF);
    ImagePageInfo w = drv.Window(block.data(), block.size(), 0, 1);
    drv.mgr()->PageDataGet(0, q, mode, data, w);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
    return Bytes(data[dut], data[dut] + 2112);
  }
  SchemeDriver drv;
};

const std::string kPadding = "A bad block (unused) padding sector is being translated.";
const std::string kOverflow = "Device Block in block map exceeds device FS start.";

TEST(Pantech, RegionMapsAndTheListsOfSkippedBlocks) {
  // No bad blocks: padding behind each region's mapped blocks.
  {
    Pan r(Geo(), 10, 5, 0);
    ASSERT_FALSE(r.drv.PowerUp());
    for (u32 l : {0u, 9u, 384u, 388u}) EXPECT_EQ(Translate(r.drv, l)[0], l);
    for (u32 l : {10u, 383u, 389u, 1023u}) {
      const HostError e = block0test::Raised([&] { Translate(r.drv, l); });
      EXPECT_EQ(e.Code(), 553u);
      EXPECT_EQ(e.Text(), kPadding) << l;
    }
    EXPECT_EQ(r.SystemPage(0, 1), block0test::SystemPage(block0test::SystemBlock({}), 1));
  }
  // Bad 3: logical 3 .. 9 move up; bad 384: logical 384 on 385; bad 200 is not walked.
  {
    Pan r(Geo(), 10, 5, 0, {{{3}, {384, 200}, {}, {}}});
    ASSERT_FALSE(r.drv.PowerUp());
    EXPECT_EQ(Translate(r.drv, 2)[0], 2u);
    EXPECT_EQ(Translate(r.drv, 3)[0], 4u);
    EXPECT_EQ(Translate(r.drv, 9)[0], 10u);
    EXPECT_EQ(Translate(r.drv, 384)[1], 385u);
    EXPECT_EQ(Translate(r.drv, 388)[1], 389u);
    const Bytes p1 = r.SystemPage(0, 1);
    EXPECT_EQ(p1, block0test::SystemPage(block0test::SystemBlock({{{3}, {}, {}}}), 1));
    // Partition 0's list in page 1 sector 1 (reversed in 4-byte groups): count 1, entry 48.
    EXPECT_EQ(Slice(p1, 528, 16), (Bytes{'F', 'N', 'K', 'O', '0', 'S', '1', 'S', 0, 0, 0, 1,
                                          0, 0, 0, 48}));
    EXPECT_EQ(r.SystemPage(1, 1), block0test::SystemPage(block0test::SystemBlock({{{}, {384}, {}}}), 1));
  }
  // On 2048 blocks region 2 maps from 1024: bad 1024 goes into partition 2's list.
  {
    Pan r(Geo(2048), 10, 5, 3, {{{1024, 1030}, {}, {}, {2040}}});
    ASSERT_FALSE(r.drv.PowerUp());
    EXPECT_EQ(r.drv.mgr()->NumBlocksProgGet(), 2028u);
    EXPECT_EQ(Translate(r.drv, 1024)[0], 1025u);
    EXPECT_EQ(Translate(r.drv, 1029)[0], 1031u);
    EXPECT_EQ(Translate(r.drv, 2027)[0], 2029u);
    EXPECT_EQ(Translate(r.drv, 2027)[3], 2027u);
    EXPECT_EQ(r.SystemPage(0, 3),
              block0test::SystemPage(block0test::SystemBlock({{{}, {}, {1024, 1030}}}), 3));
    // The walk of socket 3 stops at logical 2027 (physical 2027), before its bad block 2040.
    EXPECT_EQ(r.SystemPage(3, 3), block0test::SystemPage(block0test::SystemBlock({}), 3));
  }
}

TEST(Pantech, SystemPageBytes) {
  Pan r(Geo(), 10, 5, 0);
  ASSERT_FALSE(r.drv.PowerUp());
  const Bytes p0 = r.SystemPage(2, 0);
  EXPECT_EQ(Slice(p0, 0, 4), (Bytes{0x46, 0x4E, 0x4B, 0x4F}));
  for (u32 q : {0u, 1u}) EXPECT_EQ(Slice(r.SystemPage(2, q), 2048, 4), Bytes(4, 0xFF)) << q;
  // A zero sector with spare bytes 0 .. 7 erased.
  Bytes sector(528, 0x00);
  std::fill(sector.begin() + 512, sector.end(), 0xFF);
  ecc::shm_gen_ecc520(sector.data(), sector.data());
  EXPECT_EQ(Slice(sector, 520, 8), (Bytes{0x00, 0xBC, 0xBB, 0xE2, 0x7D, 0xCD, 0xD3, 0xB5}));
}

TEST(Pantech, SelectionStopsAtTheDeviceEnd) {
  for (u32 blocks : {1024u, 2048u}) {
    SCOPED_TRACE(std::to_string(blocks) + " blocks");
    Pan r(Geo(blocks), 10, 5, 3);
    for (const sim::FlagSet& f : r.drv.host().FlagSets()) EXPECT_LT(f.sector, blocks);
    for (u32 b = 0; b < blocks; ++b) {
      const bool selected = b < 10 || (b >= 384 && b < 389) || (b >= 1024 && b < 1027) || b == 2047;
      ASSERT_EQ(r.drv.host().BlockFlagGet(BLKFLAG_PROGRAM, b), selected) << b;
    }
  }
}

TEST(Pantech, RefusedSetUps) {
  struct Case {
    const char* name;
    schemetest::Geometry g;
    std::vector<std::pair<std::string, u32>> values;  // over the sizes 10, 5, 0
    std::string text;
  };
  const std::string device =
      "Device not supported: 2048 + 64 byte pages and 1024 to 2048 blocks needed.";
  const std::vector<Case> cases = {
      {"boot", Geo(), {{"Pantech_Skip: Boot and DMSS Size (in blocks)", 385}},
       "Too many bytes in Boot and DMSS Code"},
      {"data 1", Geo(), {{"Pantech_Skip: Data 1 Size (in blocks)", 641}}, "Data 1 Size too large"},
      {"data 2", Geo(), {{"Pantech_Skip: Data 2 Size (in blocks)", 1024}}, "Data 2 Size too large"},
      {"512-byte pages", Geo(1024, 20, 512, 16), {}, device},
      {"512 blocks", Geo(512), {}, device},
      {"4096 blocks", Geo(4096), {}, device},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SchemeDriver drv(kPantech, c.g);
    SetSizes(drv.host(), 10, 5, 0);
    for (const auto& [name, v] : c.values) drv.host().SetValue(name, v);
    drv.SetImage(Bytes(16, 0xFF));
    const HostError e = block0test::Raised([&] { drv.SetUp(); });
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.File(), "BBMgr_PantechH9_Skip");
    EXPECT_EQ(e.Text(), c.text);
  }
  // The sizes have no defaults.
  for (const char* missing : {"Pantech_Skip: Boot and DMSS Size (in blocks)",
                              "Pantech_Skip: Data 1 Size (in blocks)",
                              "Pantech_Skip: Data 2 Size (in blocks)"}) {
    SchemeDriver drv(kPantech, Geo());
    drv.host().SetValue("Pantech_Skip: Boot and DMSS Size (in blocks)", 1);
    drv.host().SetValue("Pantech_Skip: Data 1 Size (in blocks)", 1);
    drv.host().SetValue("Pantech_Skip: Data 2 Size (in blocks)", 1);
    drv.host().ClearParameter(missing);
    drv.SetImage(Bytes(16, 0xFF));
    const HostError e = block0test::Raised([&] { drv.SetUp(); });
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.Text(), std::string("Missing parameter: ") + missing);
  }
}

TEST(Pantech, RegionOverflowEndsTheJob) {
  struct Case {
    u32 boot, data1;
    std::vector<u32> bad;
  };
  for (const Case& c : {Case{384, 0, {100}}, Case{10, 640, {700}}, Case{383, 0, {5, 6}}}) {
    Pan r(Geo(), c.boot, c.data1, 0, {{{}, c.bad, {}, {}}});
    const HostError e = block0test::Raised([&] { r.drv.PowerUp(); });
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.Text(), kOverflow);
  }
  // A full region without bad blocks fits.
  Pan r(Geo(), 384, 640, 0);
  EXPECT_FALSE(r.drv.PowerUp());
  EXPECT_EQ(Translate(r.drv, 383)[2], 383u);
  EXPECT_EQ(Translate(r.drv, 1023)[2], 1023u);
}

TEST(Pantech, ListTooLongForTheSystemBlockFailsThatSocket) {
  std::vector<u32> bad;
  for (u32 b = 384; b < 384 + 508; ++b) bad.push_back(b);
  std::vector<u32> fits(bad.begin(), bad.end() - 1);
  Pan r(Geo(1024, 600), 10, 1, 0, {{{}, fits, bad, {}}});
  ASSERT_FALSE(r.drv.PowerUp());
  const auto& fails = r.drv.host().FailReports();
  ASSERT_EQ(fails.size(), 1u);
  EXPECT_EQ(fails[0].dut_mask, 0x4);
  EXPECT_TRUE(block0test::LogHas(r.drv.host(), "Too many bad blocks for the system block on SKT2"));
  // 507 entries fill the list up to its closing tag.
  EXPECT_EQ(Translate(r.drv, 384)[1], 891u);
  const Bytes page2 = r.SystemPage(1, 2);  // system-block bytes 4096 ..: the list's tail
  EXPECT_EQ(page2, block0test::SystemPage(block0test::SystemBlock({{{}, fits, {}}}), 2));
}

}  // namespace
