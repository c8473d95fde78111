// 0x11F through the scheme driver: set-up refusals, the maps of the sliding windows, the pages
// each block receives, the boot headers and descriptor pages, and the power-up checks. The whole
// jobs are in job_test.cpp.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/mm2012/Mm2012Support.h"
#include "tests/support/SchemeDriver.h"

namespace {

using mm2012test::Entry;
using mm2012test::kNone;
using mm2012test::Typed;

constexpr u32 kPageBytes = 2048 + 64;
// A block holds 4 x 2048 = 8192 main bytes, and the sizes in the layouts build on that: 24576
// bytes are 3 blocks or 12 pages, 16384 bytes are 2 blocks or 8 pages.
constexpr u32 kPages = 4;

// Twenty-four bad blocks are allowed by the geometry, more than the 16 reserved blocks a Driver
// sets, so a socket can exceed the reserve while staying within this limit.
schemetest::Geometry Geo(u32 blocks = 256) {
  schemetest::Geometry g;
  g.dev_blocks = g.img_blocks = blocks;
  g.pages_per_block = kPages;
  g.main_words = 2048;
  g.spare_words = 64;
  g.blk_bad_max = 24;
  return g;
}

// Boot copies at 1-3, RAW at 8, RSC 0 at 16 (3 blocks, end 19) with its companion, one
// instance at 48 (1 block) / 50 (2 blocks, end 52).
std::vector<Entry> Layout() {
  // Tests replace entries by their index here (3 is RAW, 4 and 5 RSC 0 and its companion, 6 and 7
  // the instance), so the order must stay. The three boot sizes give 2, 3 and 1 pages; 6000 bytes
  // round up to 3.
  return {Typed(0x20, 1, 4096),
          Typed(0x21, 2, 6000),
          Typed(0x22, 3, 2048),
          Typed(0x30, 8, 0),
          Typed(0x40, 16, 24576, 5, 0xABCDEF),
          Typed(0x70, 7, 0x345, 0x12),
          Typed(0xA0, 48, 8192, 2),
          Typed(0xB0, 50, 16384, 1)};
}

// Fills in the host parameters a set-up needs. A test then changes single parameters or bad blocks
// before SetUp, and calls PowerUp before it asks for maps or programs pages.
struct Driver {
  // The geometry g is used only when its block count equals blocks; otherwise Geo(blocks) replaces
  // it. A test with its own geometry must therefore pass a matching count.
  explicit Driver(const std::vector<Entry>& entries = Layout(), u32 blocks = 256,
                  schemetest::Geometry g = Geo())
      : drv(mm2012test::kScheme, blocks == g.dev_blocks ? g : Geo(blocks)) {
    mm2012test::SetEntries(drv.host(), entries);
    drv.host().SetValue("MON: Number of Reserved blocks", 16);
    u32 instances = 0;
    // The type sits in the top byte of the attribute. Each 0xA0 to 0xAF entry is one instance and
    // needs one checksum; the 0xB0 types are second partitions and add none.
    for (const Entry& e : entries)
      if ((e.attribute >> 24) >= 0xA0 && (e.attribute >> 24) <= 0xAF) ++instances;
    std::vector<u32> sums;
    // Each checksum differs, so a descriptor that mixed up two instances would not match.
    for (u32 j = 0; j < instances; ++j) sums.push_back(0xC0FFEE00 + j);
    mm2012test::SetChecksums(drv.host(), sums);
  }
  // Gives the physical block of one logical block on all four sockets, indexed by DUT; kNone marks
  // a socket where it has no block.
  std::array<u32, 4> Map(u32 logical) {
    std::array<u32, 4> phys{};
    drv.mgr()->BlockNumTranslate(logical, phys.data());
    return phys;
  }
  schemetest::SchemeDriver drv;
};

HostError SetUpError(Driver& t) {
  return mm2012test::Raised([&] { t.drv.SetUp(); });
}

// ---------------------------------------------------------------- set-up

TEST(Mm2012Setup, RefusesLayoutsItCannotPlace) {
  // With 16 of 256 blocks reserved, windows must end below block 240. RAW takes 3 blocks, an RSC
  // 25 and an instance 80, so starts 238, 216 and 161 each reach block 240 itself, one too far.
  struct Case {
    const char* what;
    std::vector<Entry> entries;
    const char* text;
  };
  // Appended entries follow the eight of the layout, so the first one is reported as Partition 9.
  auto with = [](std::vector<Entry> extra) {
    std::vector<Entry> e = Layout();
    e.insert(e.end(), extra.begin(), extra.end());
    return e;
  };
  // The index counts from 0 but the messages count from 1: replacing entry 4 is reported as
  // Partition 5.
  auto replaced = [](size_t i, Entry by) {
    std::vector<Entry> e = Layout();
    e[i] = by;
    return e;
  };
  std::vector<Case> cases = {
      {"RAW start past the device", replaced(3, Typed(0x30, 257, 0)),
       "Partition RAW start block over the device size\n"},
      {"RAW window into the reserved area", replaced(3, Typed(0x30, 238, 0)),
       "Partition RAW start block over the device size\n"},
      {"RSC window into the reserved area", replaced(4, Typed(0x40, 216, 2048)),
       "Partition RSC start block over the device size\n"},
      {"RSC start past the device", replaced(4, Typed(0x40, 257, 2048)),
       "Partition RSC start block over the device size\n"},
      {"instance window into the reserved area", replaced(6, Typed(0xA0, 161, 2048)),
       "Partition start block over the device size\n"},
      {"second partition off the device", replaced(7, Typed(0xB0, 256, 2048)),
       "Partition start block over the device size\n"},
      {"boot copy past the device", replaced(1, Typed(0x21, 257, 2048)),
       "Partition start block over the device size\n"},
      {"no RAW entry", {Typed(0x20, 1, 2048)}, "No RAW Persistence Partition\n"},
      {"two RAW entries", with({Typed(0x30, 9, 0)}), "More than one RAW Persistence Partition\n"},
      {"RSC type not from the range's first", replaced(4, Typed(0x41, 16, 2048)),
       "MM2012 Partition 5: type 0x41 repeated or not numbered from 0x40\n"},
      {"RSC type repeated", with({Typed(0x40, 100, 2048)}),
       "MM2012 Partition 9: type 0x40 repeated or not numbered from 0x40\n"},
      {"companion type repeated", with({Typed(0x70, 1, 2)}),
       "MM2012 Partition 9: type 0x70 repeated or not numbered from 0x70\n"},
      {"four boot copies", with({Typed(0x23, 4, 2048)}), "More than three bootloader partitions\n"},
      {"instance without a second partition", with({Typed(0xA1, 140, 2048)}),
       "An ARM DSP instance has no second partition\n"},
  };
  std::vector<Entry> eleven = Layout();
  // Ten more pairs, types 0xA1 to 0xAA and 0xB1 to 0xBA, join the layout's own. Their windows all
  // start at block 100, yet the expected text is the one about the count.
  for (u32 j = 1; j < 11; ++j) {
    eleven.push_back(Typed(0xA0 + j, 100, 2048));
    eleven.push_back(Typed(0xB0 + j, 102, 2048));
  }
  cases.push_back(
      {"eleven instances", eleven, "Too many ARM DSP instances for the descriptor page\n"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Driver t(c.entries);
    const HostError e = SetUpError(t);
    // Code, file and text are compared exactly, including the trailing newline that most of the
    // texts carry.
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.File(), "BBMgr_Mixed_MM2012");
    EXPECT_EQ(e.Text(), c.text);
  }
}

TEST(Mm2012Setup, WindowsThatJustFitAreTaken) {
  // Each window here ends on the last block it may use: RAW directly below RSC 0, and the RSC
  // window at 239, the last block before the reserved area.
  std::vector<Entry> e = Layout();
  e[3] = Typed(0x30, 13, 0);      // RAW 13-15 below RSC 0 at 16
  e[4] = Typed(0x40, 215, 2048);  // 215-239
  e[6] = Typed(0xA0, 100, 2048);  // 100-179
  Driver t(e);
  t.drv.SetUp();
  EXPECT_FALSE(t.drv.PowerUp());
  // 256 blocks less the 16 reserved ones.
  EXPECT_EQ(t.drv.mgr()->NumBlocksProgGet(), 240u);
}

TEST(Mm2012Setup, ReservedCountAndPageChecks) {
  struct Case {
    const char* what;
    u32 reserved;  // kNone: not set
    const char* text;
  };
  // On 512 blocks, 513 is more than the device has, while 511 is within range but leaves a single
  // block, which is refused with a different text.
  const std::vector<Case> cases = {
      {"missing", kNone, "Missed Special Feature 'MON: Number of Reserved blocks'"},
      {"above the device", 513, "the value of 'MON: Number of Reserved blocks' is over range!"},
      {"no room for the table", 511, "No Enough space for the BB table\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The constructor has already set 16 reserved blocks, so the missing case has to clear the
    // parameter and not merely leave it alone.
    Driver t(Layout(), 512);
    if (c.reserved == kNone)
      t.drv.host().ClearParameter("MON: Number of Reserved blocks");
    else
      t.drv.host().SetValue("MON: Number of Reserved blocks", c.reserved);
    const HostError e = SetUpError(t);
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.Text(), c.text);
  }
  // A small-page device.
  schemetest::Geometry small = Geo();
  small.main_words = 512;
  small.spare_words = 16;
  // The count 256 matches the one in small; with another count the constructor would drop this
  // geometry and test large pages.
  Driver t(Layout(), 256, small);
  const HostError e = SetUpError(t);
  EXPECT_EQ(e.Code(), 553u);
  EXPECT_EQ(e.Text(), "Only Large page devices supportted by this BBM now");
}

TEST(Mm2012Setup, EveryAttributeAndChecksumIsRequired) {
  {
    Driver t;
    // The layout has only eight entries, yet the attribute of number 200 must be present too.
    t.drv.host().ClearParameter("MM2012 Partition 200 Attribute");
    EXPECT_EQ(SetUpError(t).Text(), "Missing parameter: MM2012 Partition 200 Attribute");
  }
  {
    Driver t;
    // The parameter name ends in a space, and the lookup depends on it.
    t.drv.host().ClearParameter("ARMDSP Checksum 0 ");
    EXPECT_EQ(SetUpError(t).Text(), "Missing parameter: ARMDSP Checksum 0 ");
  }
  {
    Driver t;
    t.drv.host().ClearParameter("MM2012 Partition 5 SizeByte");
    EXPECT_EQ(SetUpError(t).Text(), "Missing parameter: MM2012 Partition 5 SizeByte");
  }
}

// Entries behind the end of the list are neither counted nor read: a lone 0x41 there, and
// four boot types, do not count.
TEST(Mm2012Setup, EntriesAfterTheEndAreNotCounted) {
  // Inside the list, 0x23 would be a fourth boot copy and 0xA1 an instance without a second
  // partition, both of which are refused at set-up.
  Driver t;
  const std::vector<Entry> late = {Typed(0x41, 30, 2048), Typed(0x23, 4, 2048),
                                   Typed(0xA1, 140, 2048)};
  for (u32 k = 0; k < late.size(); ++k)
    t.drv.host().SetValue("MM2012 Partition " + std::to_string(20 + k) + " Attribute",
                          late[k].attribute);
  t.drv.SetUp();
  EXPECT_FALSE(t.drv.PowerUp());
}

// ---------------------------------------------------------------- maps

TEST(Mm2012Map, WindowsSlideOnTheirSocketOnly) {
  // Each socket gets a different kind of bad block, and DUT 0 stays without one as the reference
  // where every row maps to itself.
  Driver t;
  t.drv.SetBadBlocks(1, {9});      // RAW start + 1
  t.drv.SetBadBlocks(2, {17});     // inside the RSC window
  t.drv.SetBadBlocks(3, {2, 60});  // a boot copy, inside the instance window
  t.drv.SetUp();
  ASSERT_FALSE(t.drv.PowerUp());
  struct Row {
    u32 logical;
    std::array<u32, 4> phys;
  };
  // RAW needs three good blocks in a row: with 9 bad, DUT 1 restarts at 10 and takes 10 to 12, so
  // logical 11 and 12 lose their blocks. The RSC and instance windows only skip the bad block: on
  // DUT 2 logical 17 to 40 move up by one and 41 is displaced; on DUT 3 logical 60 to 127 move and
  // 128 is displaced. A bad boot copy has no substitute.
  const std::vector<Row> rows = {
      {0, {0, 0, 0, 0}},           {2, {2, 2, 2, kNone}},
      {8, {8, 10, 8, 8}},          {9, {9, 11, 9, 9}},
      {10, {10, 12, 10, 10}},      {11, {11, kNone, 11, 11}},
      {12, {12, kNone, 12, 12}},   {13, {13, 13, 13, 13}},
      {16, {16, 16, 16, 16}},      {17, {17, 17, 18, 17}},
      {40, {40, 40, 41, 40}},      {41, {41, 41, kNone, 41}},
      {42, {42, 42, 42, 42}},      {60, {60, 60, 60, 61}},
      {127, {127, 127, 127, 128}}, {128, {128, 128, 128, kNone}},
      {129, {129, 129, 129, 129}}, {200, {200, 200, 200, 200}},
  };
  for (const Row& r : rows) EXPECT_EQ(t.Map(r.logical), r.phys) << "logical " << r.logical;

  // No block gets two logical blocks; DUT 3 gets nothing in block 2.
  t.drv.Program();
  // The streamed front() is evaluated only when the expectation fails, so it is not called on an
  // empty list.
  EXPECT_TRUE(t.drv.Problems().empty()) << t.drv.Problems().front();
  for (u32 p = 0; p < kPages; ++p) {
    // A null page means that nothing was programmed there. The bad copy in block 2 is skipped
    // while its neighbours 1 and 3 are still written.
    EXPECT_EQ(t.drv.Page(3, 2, p), nullptr);
    EXPECT_NE(t.drv.Page(3, 1, p), nullptr);
    EXPECT_NE(t.drv.Page(3, 3, p), nullptr);
  }
  // The configured RAW block and block 0 are selected.
  EXPECT_TRUE(t.drv.host().Committed(BLKFLAG_PROGRAM, 0));
  EXPECT_TRUE(t.drv.host().Committed(BLKFLAG_PROGRAM, 8));
}

TEST(Mm2012Map, OverflowingWindowsEndTheJob) {
  struct Case {
    const char* what;
    std::vector<Entry> entries;
    std::vector<u32> bad;
    const char* text;
  };
  std::vector<Entry> full_rsc = Layout();
  // The partition ends at block 40, the last of the window 16 to 40, so one bad block before it
  // pushes the end to 41.
  full_rsc[4] = Typed(0x40, 16, 24 * kPages * 2048);  // end block 40 = start + 24
  std::vector<Entry> full_instance = Layout();
  // The same limit for the instance: 50 + 77 = 127 is the last block of the window 48 to 127, and
  // bad block 100 moves it to 128.
  full_instance[7] = Typed(0xB0, 50, 77 * kPages * 2048);  // end block 127 = start + 79
  std::vector<Entry> no_rsc = {Typed(0x30, 236, 0)};
  // In the first case the search from 8 breaks at 9, 11 and 13, so the next three blocks in a row
  // would be 14 to 16, and 16 belongs to RSC 0. In the second, bad block 237 leaves 238 to 240,
  // and 240 is reserved.
  const std::vector<Case> cases = {
      {"RAW reaches RSC 0",
       Layout(),
       {9, 11, 13},
       "Too many bad blocks in RAW Persitence Partition\n"},
      {"RAW reaches the reserved area",
       no_rsc,
       {237},
       "Too many bad blocks in RAW Persitence Partition\n"},
      {"RSC end block leaves its window", full_rsc, {30}, "Too many bad blocks in RSC Partition\n"},
      {"instance end block leaves its window",
       full_instance,
       {100},
       "Too many bad blocks in ARM DSP instance 0 Partition\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Driver t(c.entries);
    t.drv.SetBadBlocks(2, c.bad);
    // SetUp stays outside Raised: these layouts are valid in themselves, and only the bad blocks
    // handled at PowerUp make them overflow.
    t.drv.SetUp();
    const HostError e = mm2012test::Raised([&] { t.drv.PowerUp(); });
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.Text(), c.text);
  }
  // The same layouts one bad block short go through.
  Driver ok(no_rsc);
  // With the start itself bad, RAW takes 237 to 239 and still ends below the reserved block 240.
  ok.drv.SetBadBlocks(2, {236});
  ok.drv.SetUp();
  EXPECT_FALSE(ok.drv.PowerUp());
  EXPECT_EQ(ok.Map(236)[2], 237u);
}

// ---------------------------------------------------------------- pages

TEST(Mm2012Pages, GeneratedPagesAndTheBootImageMovedDown) {
  Driver t;
  t.drv.host().SetValue("StartBootAddr", 0x80000000);
  // On DUT 1 the RAW window moves to block 10, so its descriptor must differ from the others in
  // the RAW start and must lie in another block.
  t.drv.SetBadBlocks(1, {9});
  t.drv.SetUp();
  ASSERT_FALSE(t.drv.PowerUp());
  t.drv.Program();
  for (u32 d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    // Block 0: only its last page, the descriptor.
    for (u32 p = 0; p + 1 < kPages; ++p) EXPECT_EQ(t.drv.Page(d, 0, p), nullptr);
    const std::vector<u8>* desc = t.drv.Page(d, 0, kPages - 1);
    ASSERT_NE(desc, nullptr);
    // The RAW block: page 0 is the descriptor, nothing else.
    const u32 raw = d == 1 ? 10 : 8;
    ASSERT_NE(t.drv.Page(d, raw, 0), nullptr);
    // Both copies of the descriptor on one socket are identical, although they sit in different
    // pages.
    EXPECT_EQ(*t.drv.Page(d, raw, 0), *desc);
    for (u32 p = 1; p < kPages; ++p) EXPECT_EQ(t.drv.Page(d, raw, p), nullptr);
    EXPECT_EQ(mm2012test::GetLe32(*desc, 400), raw);
    // The other RAW blocks carry their image.
    EXPECT_EQ(*t.drv.Page(d, raw + 1, 2), t.drv.ImagePage(9, 2));
    // Boot copies: the header, then the image one page down.
    const u32 pages[3] = {2, 3, 1};
    for (u32 b = 1; b <= 3; ++b) {
      ASSERT_NE(t.drv.Page(d, b, 0), nullptr);
      EXPECT_EQ(*t.drv.Page(d, b, 0),
                mm2012test::BootHeaderPage(kPageBytes, 0, 0x80000000, pages[b - 1], b));
      // The header takes page 0, so the image's last page in the block, page 3, has no place and
      // is not written.
      for (u32 p = 1; p < kPages; ++p) EXPECT_EQ(*t.drv.Page(d, b, p), t.drv.ImagePage(b, p - 1));
    }
  }
}

TEST(Mm2012Pages, OutsideTheProgrammableRangeIsError40) {
  Driver t;
  t.drv.SetUp();
  ASSERT_FALSE(t.drv.PowerUp());
  std::vector<u8> image = schemetest::SchemeDriver::PatternImage(Geo());
  ImagePageInfo w{};
  w.beg_data_p = image.data();
  w.end_data_p = image.data() + image.size() - 1;
  // The image window covers all 256 blocks, so block 240 is refused because of the reserve and not
  // for want of image data.
  w.num_blocks = 256;
  BadBlockMgr::DATA_MODE_E mode{};
  u8* data[4] = {};
  // The first pair is the first reserved block with a valid page, the second a usable block with
  // the page just past the last one, 3.
  for (auto [block, page] : {std::pair<u32, u32>{240, 0}, {5, kPages}}) {
    const HostError e =
        mm2012test::Raised([&] { t.drv.mgr()->PageDataGet(block, page, mode, data, w); });
    EXPECT_EQ(e.Code(), 40u);
    EXPECT_FALSE(e.HasText());
  }
}

// A block of RSC 0's window (start to start + 25) or of an instance's (start to start + 80)
// gets its image page even where the boot or RAW rules would apply.
TEST(Mm2012Pages, WindowBlocksKeepTheirImagePages) {
  std::vector<Entry> e = Layout();
  e[6] = Typed(0xA0, 0, 2048);  // instance window 0-80 covers blocks 0-3 and the RAW block
  e[7] = Typed(0xB0, 4, 2048);
  e[3] = Typed(0x30, 12, 0);
  e[4] = Typed(0x40, 100, 2048);  // RSC 0: 100-125
  e[5] = Typed(0x70, 1, 1);
  Driver t(e);
  t.drv.SetUp();
  ASSERT_FALSE(t.drv.PowerUp());
  t.drv.Program();
  // Blocks 0, 1 and 12 would otherwise get the descriptor, a boot header and the RAW descriptor.
  // Blocks 80 and 125 are the last ones of the two ranges.
  for (u32 b : {0u, 1u, 12u, 80u, 125u})
    for (u32 p = 0; p < kPages; ++p)
      ASSERT_EQ(*t.drv.Page(0, b, p), t.drv.ImagePage(b, p)) << b << " " << p;
}

TEST(Mm2012Pages, HeaderVersions) {
  // Version 0 with "StartBootAddr" 0x80000000 and a 131072-byte copy at block 1.
  {
    std::vector<Entry> e = Layout();
    e[0] = Typed(0x20, 1, 131072);
    Driver t(e);
    t.drv.host().SetValue("StartBootAddr", 0x80000000);
    t.drv.host().SetValue("bootHeaderVersion", 0);
    t.drv.SetUp();
    ASSERT_FALSE(t.drv.PowerUp());
    t.drv.Program();
    // After the first word come the address, the page count and the block number, each as a
    // little-endian 32-bit value. The count is 131072 / 2048 = 64 = 0x40, taken from the size even
    // though a block here has only 4 pages.
    const std::vector<u8> want = {0x00, 0xED, 0xAC, 0xA1, 0x00, 0x00, 0x00, 0x80,
                                  0x40, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00};
    const std::vector<u8>& page = *t.drv.Page(0, 1, 0);
    EXPECT_EQ(std::vector<u8>(page.begin(), page.begin() + 16), want);
    EXPECT_EQ(page, mm2012test::BootHeaderPage(kPageBytes, 0, 0x80000000, 64, 1));
  }
  // Versions 1 and 2; without the parameters, version 0 and address 0.
  for (u32 v : {1u, 2u, kNone}) {
    SCOPED_TRACE(v);
    Driver t;
    if (v != kNone) t.drv.host().SetValue("bootHeaderVersion", v);
    t.drv.SetUp();
    ASSERT_FALSE(t.drv.PowerUp());
    t.drv.Program();
    EXPECT_EQ(*t.drv.Page(2, 3, 0),
              mm2012test::BootHeaderPage(kPageBytes, v == kNone ? 0 : v, 0, 1, 3));
  }
  Driver t;
  t.drv.host().SetValue("bootHeaderVersion", 3);
  t.drv.SetUp();
  // The version is refused at PowerUp, not at SetUp, which must pass here.
  const HostError e = mm2012test::Raised([&] { t.drv.PowerUp(); });
  EXPECT_EQ(e.Code(), 553u);
  EXPECT_EQ(e.Text(), "Not valid bootloader header version \n");
}

// ---------------------------------------------------------------- descriptor pages

std::vector<u8> Descriptor(Driver& t, u32 dut) {
  // An unprogrammed page becomes an empty vector, so a comparison fails cleanly instead of
  // dereferencing null.
  const std::vector<u8>* p = t.drv.Page(dut, 0, kPages - 1);
  return p == nullptr ? std::vector<u8>{} : *p;
}

TEST(Mm2012Descriptor, OneRscAndNoInstance) {
  const std::vector<Entry> e = {Typed(0x20, 1, 2048), Typed(0x30, 8, 0),
                                Typed(0x40, 16, 24576, 5, 0x123456), Typed(0x70, 7, 0x345, 0x12)};
  Driver t(e);
  t.drv.SetBadBlocks(0, {16});
  t.drv.SetUp();
  ASSERT_FALSE(t.drv.PowerUp());
  t.drv.Program();
  // RAW spans 8 to 10 and the last device block is 255; kNone stands where a layout with instances
  // has the block after the last instance window. The RSC's 24576 bytes are 12 pages.
  mm2012test::DescriptorValues v{8, 10, kNone, 255, {{0x123456, 7, 0x12, 0x345, 16, 5, 12, 24576}},
                                 {}};
  EXPECT_EQ(Descriptor(t, 1), mm2012test::DescriptorPage(kPageBytes, v));
  // Block 16 is bad on DUT 0 only, so the RSC start is the one value that differs between the two
  // sockets.
  v.rsc[0].block = 17;
  const std::vector<u8> d0 = Descriptor(t, 0);
  EXPECT_EQ(d0, mm2012test::DescriptorPage(kPageBytes, v));
  EXPECT_EQ(d0[416], 1);
  // Offset 2044 is the last word of the 2048-byte main area, which stays erased here.
  EXPECT_EQ(mm2012test::GetLe32(d0, 2044), 0xFFFFFFFFu);
}

TEST(Mm2012Descriptor, InstancesAndTheirOverlaps) {
  // Three instances back to back on 512 blocks: the third's records lie over the RAW fields
  // (400) and the RSC fields (500).
  const std::vector<Entry> e = {
      Typed(0x30, 8, 0),         Typed(0x40, 16, 2048, 3, 0x77), Typed(0x70, 1, 2, 3),
      Typed(0xA0, 100, 8192, 1), Typed(0xB0, 102, 16384, 2),     Typed(0xA1, 180, 2048),
      Typed(0xB1, 182, 4096),    Typed(0xA2, 260, 10000),        Typed(0xB2, 264, 20000, 3)};
  // The windows are 100 to 179, 180 to 259 and 260 to 339, which needs the larger device.
  Driver t(e, 512);
  // Each bad block lies between an instance's first and second partition, so only the second ones
  // move: 102 to 103 and 264 to 265. Instance 1 has no bad block and keeps its place.
  t.drv.SetBadBlocks(3, {101, 262});
  t.drv.SetUp();
  ASSERT_FALSE(t.drv.PowerUp());
  t.drv.Program();
  EXPECT_TRUE(t.drv.Problems().empty()) << t.drv.Problems().front();
  for (u32 d : {0u, 3u}) {
    SCOPED_TRACE(d);
    const bool moved = d == 3;
    // 340 is the block after the last window, 260 + 80, and stays the same on the socket whose
    // windows slid.
    mm2012test::DescriptorValues v{8, 10, 340, 511, {{0x77, 1, 3, 2, 16, 3, 1, 2048}}, {}};
    // Page counts round up: 10000 bytes take 5 pages and 20000 take 10.
    v.instances = {
        {100, 4, 8192, 0xC0FFEE00, moved ? 103u : 102u, 8, 16384},
        {180, 1, 2048, 0xC0FFEE01, 182, 2, 4096},
        {260, 5, 10000, 0xC0FFEE02, moved ? 265u : 264u, 10, 20000},
    };
    const std::vector<u8> page = Descriptor(t, d);
    EXPECT_EQ(page, mm2012test::DescriptorPage(kPageBytes, v));
    EXPECT_EQ(mm2012test::GetLe32(page, 400), 260u);  // instance 2 over the RAW start
  }
  // Instance 0's last block slid onto instance 1's first, instance 2's onto the identity block
  // behind it: the block keeps the logical block placed in its own window, then the slid one.
  EXPECT_EQ(t.Map(179)[3], kNone);
  // On DUT 3 logical 179 slides to 180, but instance 1 already holds that block, so 179 gets none.
  // Logical 339 slides to 340, which only an identity block claimed, so there the slid one wins
  // and 340 is displaced.
  EXPECT_EQ(t.Map(180)[3], 180u);
  EXPECT_EQ(t.Map(339)[3], 340u);
  EXPECT_EQ(t.Map(340)[3], kNone);
  EXPECT_EQ(t.Map(179)[0], 179u);
}

// ---------------------------------------------------------------- power-up checks

TEST(Mm2012PowerUp, SocketsOverTheReserveOrWithoutABootBlockFail) {
  Driver t;
  std::vector<u32> twenty;
  // Twenty bad blocks, 100 to 119, exceed the 16 reserved ones.
  for (u32 b = 100; b < 120; ++b) twenty.push_back(b);
  t.drv.SetBadBlocks(0, twenty);
  t.drv.SetBadBlocks(1, {1, 2, 3});
  // Copy 3 is still good on this socket, so it must pass; only DUT 0 and DUT 1 are reported.
  t.drv.SetBadBlocks(2, {1, 2, 5});
  t.drv.SetUp();
  // False lets the job go on with the sockets that are left.
  EXPECT_FALSE(t.drv.PowerUp());
  const auto& log = t.drv.host().EventLog();
  // The log names the socket as DUT4, while the fail report marks the same one, index 0, with mask
  // 1.
  EXPECT_NE(std::find(log.begin(), log.end(),
                      "Found too many bad blocks: 20, on DUT4, max allowed is 16 \n"),
            log.end());
  EXPECT_NE(std::find(log.begin(), log.end(), "All three bootloader block are bad. Bad device \n"),
            log.end());
  const auto& fails = t.drv.host().FailReports();
  ASSERT_EQ(fails.size(), 2u);
  EXPECT_EQ(fails[0].op, AlgorithmTypes::READ);
  EXPECT_EQ(fails[0].dut_mask, 1u);
  EXPECT_EQ(fails[0].address, 0u);
  EXPECT_EQ(fails[0].data, 1u);
  EXPECT_EQ(fails[1].dut_mask, 2u);

  // A host answer of 0 stops the job.
  Driver s;
  s.drv.SetBadBlocks(1, {1, 2, 3});
  // Without this the same kind of failure lets PowerUp return false, as above; the answer 0 turns
  // it into true.
  s.drv.host().SetFailReportAnswer(0);
  s.drv.SetUp();
  EXPECT_TRUE(s.drv.PowerUp());
}

// ---------------------------------------------------------------- left-out data

// DUT 1's RAW window slid onto blocks 11 and 12, so logical blocks 11 and 12 have no block there:
// image data in them fails DUT 1 once while programming; erased pages, or other steps, do not.
TEST(Mm2012LeftOut, DataOfADisplacedBlockFailsItsSocket) {
  struct Case {
    const char* what;
    AlgorithmTypes::DEV_OP_E op;
    int image;  // 0 pattern, 1 blocks 11-12 erased, 2 erased but one spare byte of 12's last page
    std::vector<u32> addresses;
  };
  // Addresses are the block shifted left by 12 with the page in the low bits. With the full
  // pattern both displaced blocks hold data, but only the first page, 11 page 0, is reported.
  const std::vector<Case> cases = {
      {"program", AlgorithmTypes::PROGRAM, 0, {11u << 12}},
      {"program and verify", AlgorithmTypes::PROGRAM_VERIFY, 0, {11u << 12}},
      {"erased blocks", AlgorithmTypes::PROGRAM, 1, {}},
      {"one spare byte", AlgorithmTypes::PROGRAM, 2, {12u << 12 | 3}},
      {"verify", AlgorithmTypes::VERIFY, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Driver t;
    t.drv.SetBadBlocks(1, {9});
    std::vector<u8> image = schemetest::SchemeDriver::PatternImage(Geo());
    if (c.image != 0)
      std::fill(image.begin() + 11 * kPages * kPageBytes, image.begin() + 13 * kPages * kPageBytes,
                0xFF);
    // The last spare byte of page 3, the last page of block 12. A check that looked only at main
    // data, or only at the first pages, would miss it.
    if (c.image == 2) image[(12 * kPages + 3) * kPageBytes + 2048 + 63] = 0x00;
    t.drv.SetImage(image);
    t.drv.SetUp();
    ASSERT_FALSE(t.drv.PowerUp());
    // The operation is set after power-up, and Program then runs the same walk for each case, so
    // only the operation and the image decide whether a report is made.
    t.drv.host().SetDevOp(c.op);
    t.drv.Program();
    const auto& fails = t.drv.host().FailReports();
    // A fatal check, because the loop below indexes the expected addresses by the number of
    // reports.
    ASSERT_EQ(fails.size(), c.addresses.size());
    for (size_t i = 0; i < fails.size(); ++i) {
      EXPECT_EQ(fails[i].op, AlgorithmTypes::PROGRAM);
      // Mask 2 is bit 1, DUT 1 alone; the other sockets have their own blocks 11 and 12 and take
      // the data.
      EXPECT_EQ(fails[i].dut_mask, 2u);
      EXPECT_EQ(fails[i].address, c.addresses[i]);
      EXPECT_EQ(fails[i].data, 0u);
    }
    // Nothing reached a DUT 1 block twice.
    EXPECT_TRUE(t.drv.Problems().empty());
  }
}

}  // namespace
