// "Monahans BBM" (0x6C) through the scheme driver: the pool, the relocations per DUT, the NR
// table page each device receives, the left-out pages, the spare-area code and the checks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ecc/Monahans_ECC.h"
#include "platform/debug.h"
#include "tests/monahans/MonahansSupport.h"

namespace {

using montest::Bytes;
using montest::Geo;
using montest::Mgr;
using montest::Raised;
using montest::Slice;
using montest::Translate;
using schemetest::SchemeDriver;

// On the 1024-block devices used here a pool of 16 is blocks 1008 .. 1023, and the table area at
// the start of the NR table page is 4 * 16 + 4 = 68 bytes.
constexpr u32 kPool = 16;

// Must run before SetUp, which reads the pool size and refuses the job when the value is absent.
// Tests that need a tight limit pass a smaller pool.
void Configure(SchemeDriver& drv, u32 reserved = kPool) {
  drv.host().SetValue(montest::kReserved, reserved);
}

// ---------------------------------------------------------------- the table page

struct TableCase {
  const char* name;
  u8 width;
  std::vector<u32> bad;
  // Two signature bytes, a 16-bit count, then one pair of 16-bit values per bad block: the block
  // and its replacement. The values are little-endian on x8; on x16 the two bytes of each word are
  // exchanged, so 4E 52 becomes 52 4E.
  std::vector<u8> head;  // the table's first bytes
};

// Only DUT 1 gets bad blocks. The three other devices must therefore carry an empty table in the
// same job, which shows that the tables are built per device and not shared.
TEST(MonahansTable, PageBytesOnBothBusWidths) {
  // The order matters: entries 0 and 3 are the empty tables for x8 and x16, and the check below
  // picks them by index. Replacements are taken from the top of the pool downwards, passing over
  // pool blocks that are bad themselves. With 5, 9 and 1023 bad, 5 goes to 1022 (FE 03), 9 goes to
  // 1021 (FD 03), and 1023 is listed with FF FF because it needs no replacement.
  const TableCase cases[] = {
      {"none, x8", 8, {}, Bytes({0x4E, 0x52, 0x00, 0x00})},
      {"5 and 9, x8", 8, {5, 9},
       Bytes({0x4E, 0x52, 0x02, 0x00, 0x05, 0x00, 0xFF, 0x03, 0x09, 0x00, 0xFE, 0x03})},
      {"5, 9 and pool block 1023, x8", 8, {5, 9, 1023},
       Bytes({0x4E, 0x52, 0x03, 0x00, 0x05, 0x00, 0xFE, 0x03, 0x09, 0x00, 0xFD, 0x03, 0xFF, 0x03,
              0xFF, 0xFF})},
      {"none, x16", 16, {}, Bytes({0x52, 0x4E, 0x00, 0x00})},
      {"5 and 9, x16", 16, {5, 9},
       Bytes({0x52, 0x4E, 0x00, 0x02, 0x00, 0x05, 0x03, 0xFF, 0x00, 0x09, 0x03, 0xFE})},
      {"5, 9 and pool block 1023, x16", 16, {5, 9, 1023},
       Bytes({0x52, 0x4E, 0x00, 0x03, 0x00, 0x05, 0x03, 0xFE, 0x00, 0x09, 0x03, 0xFD, 0x03, 0xFF,
              0xFF, 0xFF})},
      {"a pool block between, x8", 8, {5, 1010, 1023},
       Bytes({0x4E, 0x52, 0x03, 0x00, 0x05, 0x00, 0xFE, 0x03, 0xF2, 0x03, 0xFF, 0xFF, 0xFF, 0x03,
              0xFF, 0xFF})},
  };
  for (const TableCase& c : cases) {
    SCOPED_TRACE(c.name);
    const schemetest::Geometry g = Geo(c.width);
    SchemeDriver drv(montest::kScheme, g);
    Configure(drv);
    // The bad blocks must be in place before PowerUp, where the tables of the current devices are
    // built.
    drv.SetBadBlocks(1, c.bad);
    drv.SetUp();
    // PowerUp returns true when the job has to stop, so false is the good result here and in the
    // other tests.
    ASSERT_FALSE(drv.PowerUp());
    drv.Program();
    EXPECT_TRUE(drv.Problems().empty());
    const u32 last = g.pages_per_block - 1;
    const std::vector<u8> image = drv.ImagePage(0, last);
    for (u32 d = 0; d < 4; ++d) {
      const std::vector<u8>* page = drv.Page(d, 0, last);
      ASSERT_NE(page, nullptr);
      ASSERT_EQ(page->size(), g.PageBytes());
      // DUT 1 is compared with the full head of the case. The others are compared with the four
      // bytes of the empty table for the same bus width, signature and count 0.
      const std::vector<u8> head = d == 1 ? c.head : Slice(cases[c.width == 8 ? 0 : 3].head, 0, 4);
      EXPECT_EQ(Slice(*page, 0, head.size()), head) << "DUT " << d;
      // 0xFF up to byte 4R + 3, then the image's own bytes, spare area included.
      const size_t table_end = 4 * kPool + 4;
      // With two entries the head is 4 + 2 * 4 = 12 bytes, so bytes 12 .. 67 are the fill and the
      // image resumes at byte 68. On the devices with an empty table the fill starts at byte 4.
      EXPECT_EQ(Slice(*page, head.size(), table_end - head.size()),
                std::vector<u8>(table_end - head.size(), 0xFF));
      EXPECT_EQ(Slice(*page, table_end, page->size() - table_end),
                Slice(image, table_end, image.size() - table_end));
    }
  }
}

// Bad pool blocks count towards the limit too. Each bad block outside the pool uses up one pool
// block and each bad one inside takes one away, so the devices fit as long as the total is not
// above the pool size.
TEST(MonahansTable, ExactlyThePoolPassesOneMoreFailsOnlyThatDut) {
  const schemetest::Geometry g = Geo(8, 32, 16);
  SchemeDriver drv(montest::kScheme, g);
  // A pool of 4 is blocks 1020 .. 1023, small enough to fill exactly on one DUT and to overrun on
  // another.
  Configure(drv, 4);
  drv.SetBadBlocks(0, {3, 7, 11, 1023});       // 4 = the pool: passes
  drv.SetBadBlocks(2, {2, 5, 6, 8, 9});        // 5: fails
  drv.SetBadBlocks(3, {5});
  drv.SetUp();
  // The overrun alone does not stop the job: the host's default answer to the fail report lets the
  // other devices go on.
  EXPECT_FALSE(drv.PowerUp());
  ASSERT_EQ(drv.host().FailReports().size(), 1u);
  const sim::FailReport f = drv.host().FailReports()[0];
  EXPECT_EQ(f.op, AlgorithmTypes::READ);
  // One bit per device: 1 << 2 is DUT 2 alone, so the devices with 4, 0 and 1 bad blocks are not
  // reported.
  EXPECT_EQ(f.dut_mask, 0x4);
  EXPECT_EQ(f.address, 0u);
  EXPECT_EQ(f.data, 1u);
  EXPECT_TRUE(montest::Logged(drv, "Found too many bad blocks: 5, on DUT2, max allowed is 4 \n"));

  BBMgr_Monahans* m = Mgr(drv);
  // A full table is still a table, while the device with one bad block too many is left with none
  // at all.
  EXPECT_TRUE(m->m_nr.HasTable(0));
  EXPECT_FALSE(m->m_nr.HasTable(2));
  // DUT 0 uses 1022, 1021, 1020 (1023 is bad); the pool block itself keeps 0xFFFF.
  EXPECT_EQ(Translate(m, 3), (std::array<u32, 4>{1022, 3, 3, 3}));
  EXPECT_EQ(Translate(m, 7), (std::array<u32, 4>{1021, 7, 7, 7}));
  EXPECT_EQ(Translate(m, 11), (std::array<u32, 4>{1020, 11, 11, 11}));
  // The failed DUT has no table: its blocks stay in place.
  EXPECT_EQ(Translate(m, 5), (std::array<u32, 4>{5, 5, 5, 1023}));
  // 9 is bad on DUT 2 only, and that device has no table, so the block stays in place on all four.
  EXPECT_EQ(Translate(m, 9), (std::array<u32, 4>{9, 9, 9, 9}));

  drv.Program();
  EXPECT_TRUE(drv.Problems().empty());
  const std::vector<u8>* t0 = drv.Page(0, 0, g.pages_per_block - 1);
  ASSERT_NE(t0, nullptr);
  EXPECT_EQ(Slice(*t0, 0, 20),
            Bytes({0x4E, 0x52, 0x04, 0x00, 0x03, 0x00, 0xFE, 0x03, 0x07, 0x00, 0xFD, 0x03, 0x0B,
                   0x00, 0xFC, 0x03, 0xFF, 0x03, 0xFF, 0xFF}));
  // Four entries fill the whole area of 4 * 4 + 4 = 20 bytes, so the image follows the last entry
  // directly, with no 0xFF fill between them.
  EXPECT_EQ(Slice(*t0, 20, 8), Slice(drv.ImagePage(0, g.pages_per_block - 1), 20, 8));
  // The failed DUT was switched off and received nothing.
  EXPECT_TRUE(drv.Pages(2).empty());
}

// The counterpart of the test above: the same kind of failure, but with the host answering 0 to
// the fail report, which turns it into the end of the whole job.
TEST(MonahansTable, HostStopOnAFailedDutStopsTheJob) {
  SchemeDriver drv(montest::kScheme, Geo());
  Configure(drv, 1);
  // The answer has to be set before PowerUp, because the report is raised and answered within that
  // call.
  drv.host().SetFailReportAnswer(0);
  drv.SetBadBlocks(3, {4, 5});
  drv.SetUp();
  EXPECT_TRUE(drv.PowerUp());
  // The number in the text is not the device index used by the driver: index 3 is logged as DUT1
  // here, and index 2 as DUT2 in the test above, which fits 4 - index.
  EXPECT_TRUE(montest::Logged(drv, "Found too many bad blocks: 2, on DUT1, max allowed is 1 \n"));
}

// Each new set of devices gets tables of its own; nothing of the last set remains.
TEST(MonahansTable, RebuiltForEveryDeviceSet) {
  const schemetest::Geometry g = Geo();
  SchemeDriver drv(montest::kScheme, g);
  // A pool of 2 is blocks 1022 and 1023, so DUT 1 with 5 and 6 bad is exactly full and a third bad
  // block overruns it.
  Configure(drv, 2);
  drv.SetBadBlocks(0, {5});
  drv.SetBadBlocks(1, {5, 6});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  BBMgr_Monahans* m = Mgr(drv);
  // On DUT 1 block 5 takes 1023 first, so 6 gets 1022. DUT 0 has only 5 bad and keeps 6 in place.
  EXPECT_EQ(Translate(m, 6), (std::array<u32, 4>{6, 1022, 6, 6}));
  drv.SetBadBlocks(0, {});
  drv.SetBadBlocks(1, {5, 6, 7});  // now one too many
  // A second PowerUp without a new SetUp, as when the next devices are put into the sockets. The
  // manager behind m is the same one, so a relocation left over from the first set would show in
  // the translations below.
  ASSERT_FALSE(drv.PowerUp());
  EXPECT_EQ(Translate(m, 5), (std::array<u32, 4>{5, 5, 5, 5}));
  EXPECT_EQ(Translate(m, 6), (std::array<u32, 4>{6, 6, 6, 6}));
  // The two devices now translate alike for different reasons: DUT 0 has a table with no entries,
  // DUT 1 has no table because 3 bad blocks do not fit a pool of 2.
  EXPECT_EQ(m->m_nr.TableEntries(0), 0u);
  EXPECT_FALSE(m->m_nr.HasTable(1));
}

// ---------------------------------------------------------------- the pool and the image

TEST(MonahansPool, DeselectedAndLeftOutOfTheImageRange) {
  struct Case {
    u32 img, reserved, want;
  };
  // The expected count is the smaller of the image's blocks and 1024 - reserved. An image of 1010
  // blocks with a pool of 16 is cut to 1008, one of 16 blocks is left as it is, and a pool of 0
  // takes nothing away.
  const Case cases[] = {{16, 16, 16}, {1024, 16, 1008}, {1010, 16, 1008}, {1024, 0, 1024},
                        {1024, 300, 724}};
  for (const Case& c : cases) {
    SCOPED_TRACE("image " + std::to_string(c.img) + ", pool " + std::to_string(c.reserved));
    schemetest::Geometry g = Geo(8, 32, c.img);
    SchemeDriver drv(montest::kScheme, g);
    drv.SetImage(std::vector<u8>(g.PageBytes(), 0xFF));  // never programmed here
    Configure(drv, c.reserved);
    drv.SetUp();
    EXPECT_EQ(drv.mgr()->NumBlocksProgGet(), c.want);
    EXPECT_EQ(drv.mgr()->NumBlocksReadGet(), c.want);
    sim::Host& h = drv.host();
    // The selection counts only once it is committed, so SetUp has to commit at least once before
    // the blocks below can be checked.
    EXPECT_GE(h.Commits(), 1);
    // The deselection depends on the pool alone and not on the image size: with an image of 16
    // blocks and a pool of 16, blocks 1000 .. 1007 stay selected and 1008 .. 1023 do not. With a
    // pool of 300 the limit is 724 and the whole loop sees deselected blocks.
    for (u32 b = 1000; b < 1024; ++b)
      EXPECT_EQ(h.Committed(BLKFLAG_PROGRAM, b), b < 1024 - c.reserved) << b;
    EXPECT_TRUE(h.Committed(BLKFLAG_PROGRAM, 0));
  }
}

// Per DUT: a block bad on one DUT moves into that DUT's pool only; the image data follows it.
TEST(MonahansPool, RelocationsPerDut) {
  const schemetest::Geometry g = Geo();
  SchemeDriver drv(montest::kScheme, g);
  Configure(drv);
  drv.SetBadBlocks(0, {2, 5});
  drv.SetBadBlocks(1, {5});
  // 1023 is in the pool and bad, so the replacements on this DUT begin at 1022, while DUTs 0 and 1
  // still begin at 1023.
  drv.SetBadBlocks(3, {1, 2, 9, 1023});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  drv.Program();
  EXPECT_TRUE(drv.Problems().empty());
  // Replacements are handed out in ascending order of the bad blocks. On DUT 3 block 1 takes 1022
  // before block 2 gets 1021; on DUT 0 block 2 is the first and gets 1023.
  EXPECT_EQ(drv.Phys(2), (std::array<u32, 4>{1023, 2, 2, 1021}));
  EXPECT_EQ(drv.Phys(5), (std::array<u32, 4>{1022, 1023, 5, 5}));
  EXPECT_EQ(drv.Phys(1), (std::array<u32, 4>{1, 1, 1, 1022}));
  EXPECT_EQ(drv.Phys(9), (std::array<u32, 4>{9, 9, 9, 1020}));
  for (u32 d = 0; d < 4; ++d)
    for (u32 l = 0; l < g.img_blocks; ++l) {
      const u32 b = drv.Phys(l)[d];
      // The reverse lookup has to agree with the translation, or two logical blocks could share
      // one physical block unnoticed.
      EXPECT_EQ(drv.LogicalAt(d, b), l) << "DUT " << d << " logical " << l;
      // Every page but the table area of block 0 is the image's.
      for (u32 p = 0; p < (l == 0 ? g.pages_per_block - 1 : g.pages_per_block); ++p) {
        const std::vector<u8>* got = drv.Page(d, b, p);
        ASSERT_NE(got, nullptr);
        ASSERT_EQ(*got, drv.ImagePage(l, p)) << "DUT " << d << " logical " << l << " page " << p;
      }
    }
  // Nothing else reached the pool or the bad blocks.
  for (u32 d = 0; d < 4; ++d)
    for (const auto& [key, bytes] : drv.Pages(d)) {
      // The pages are keyed with the block number in the upper 32 bits.
      const u32 b = static_cast<u32>(key >> 32);
      if (b < g.img_blocks) continue;
      bool used = false;
      // A block above the image range may hold data only if some logical block translates to it on
      // this same DUT; a replacement that belongs to another DUT does not count.
      for (u32 l = 0; l < g.img_blocks; ++l) used |= drv.Phys(l)[d] == b;
      EXPECT_TRUE(used) << "DUT " << d << " block " << b;
    }
  // The bad blocks of the image range received nothing.
  for (auto [d, b] : {std::pair<u32, u32>{0, 2}, {0, 5}, {1, 5}, {3, 1}, {3, 2}, {3, 9}})
    EXPECT_EQ(drv.Page(d, b, 0), nullptr) << "DUT " << d << " block " << b;
  // DUT 3's table (1023 is bad itself): 1 -> 1022, 2 -> 1021, 9 -> 1020, 1023 -> FFFF.
  const std::vector<u8>* t3 = drv.Page(3, 0, g.pages_per_block - 1);
  ASSERT_NE(t3, nullptr);
  EXPECT_EQ(Slice(*t3, 0, 20),
            Bytes({0x4E, 0x52, 0x04, 0x00, 0x01, 0x00, 0xFE, 0x03, 0x02, 0x00, 0xFD, 0x03, 0x09,
                   0x00, 0xFC, 0x03, 0xFF, 0x03, 0xFF, 0xFF}));
}

// A read job puts every page, the table page too, at its own place in the image.
TEST(MonahansPool, ReadPlacesTheTablePageAtItsImagePosition) {
  const schemetest::Geometry g = Geo();
  SchemeDriver drv(montest::kScheme, g);
  Configure(drv);
  drv.SetBadBlocks(0, {5});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  drv.Program();
  // The window takes two blocks, more than block 0 needs, so a page placed too far on still lands
  // within the buffer.
  std::vector<u8> buf(static_cast<size_t>(g.BlockBytes()) * 2, 0);
  ImagePageInfo w{};
  w.beg_data_p = buf.data();
  // The end pointer names the last byte of the window, not the one after it.
  w.end_data_p = buf.data() + buf.size() - 1;
  w.num_blocks = 2;
  w.sb_img_offset = ~u64{0};
  u8* at = nullptr;
  // The manager sets the pointer to the page's place in the window. The table page is the last
  // page of block 0, so it belongs directly before the data of block 1 and is not moved or dropped
  // for being a table.
  drv.mgr()->PageDataGetRead(0, g.pages_per_block - 1, at, w);
  EXPECT_EQ(at, buf.data() + static_cast<size_t>(g.pages_per_block - 1) * g.PageBytes());
  // DUT 0 is the one with the bad block, so its table holds a count of 1 and its block 5 is
  // reached through the relocation.
  const std::vector<u8> read = drv.Read(0);
  const size_t last = static_cast<size_t>(g.pages_per_block - 1) * g.PageBytes();
  EXPECT_EQ(Slice(read, last, 4), Bytes({0x4E, 0x52, 0x01, 0x00}));
  // Logical block 5 is read from its replacement.
  EXPECT_EQ(Slice(read, static_cast<size_t>(5 * g.BlockBytes()), g.PageBytes()),
            drv.ImagePage(5, 0));
}

// ---------------------------------------------------------------- the pages left out

TEST(MonahansPages, ForceFillingLeavesTheTableAreaErased) {
  struct Case {
    const char* name;
    int force;  // -1: absent
    u32 pages;
    bool skipped;
    bool table;
  };
  // Only the value 1 leaves pages out; 0 and 2 behave like an absent value. The area is the last
  // 24 pages of block 0: with 32 pages, 0 .. 7 are written, 8 .. 30 are left out and 31 carries
  // the table. With 64 pages the area starts at page 40.
  const Case cases[] = {
      {"absent", -1, 32, false, true}, {"1", 1, 32, true, true},   {"2", 2, 32, false, true},
      {"0", 0, 32, false, true},       {"1, 64 pages", 1, 64, true, true},
      {"1, 16 pages", 1, 16, false, false},  // fewer than 24 pages: block 0 is the image's
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const schemetest::Geometry g = Geo(8, c.pages, 4);
    SchemeDriver drv(montest::kScheme, g);
    Configure(drv);
    if (c.force >= 0) drv.host().SetValue(montest::kForceFF, static_cast<u32>(c.force));
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    drv.Program();
    EXPECT_TRUE(drv.Problems().empty());
    const u32 p = c.pages;
    for (u32 d = 0; d < 4; ++d) {
      // Stops before the last page, which is checked apart because it holds the table even when
      // the rest of the area is left erased.
      for (u32 pg = 0; pg + 1 < p; ++pg) {
        // Written as a sum because p - 24 would wrap around in unsigned arithmetic when a block
        // has 16 pages. In that case each page counts as in the area, and only the skipped flag of
        // the case keeps the image expected there.
        const bool in_area = pg + 24 >= p;
        const std::vector<u8>* got = drv.Page(d, 0, pg);
        if (in_area && c.skipped) {
          EXPECT_EQ(got, nullptr) << "page " << pg;
        } else {
          ASSERT_NE(got, nullptr) << "page " << pg;
          EXPECT_EQ(*got, drv.ImagePage(0, pg)) << "page " << pg;
        }
      }
      const std::vector<u8>* last = drv.Page(d, 0, p - 1);
      ASSERT_NE(last, nullptr);
      // No bad blocks are set, yet a table with count 0 is still written. The exception is the
      // 16-page case, where the last page stays the image's.
      if (c.table)
        EXPECT_EQ(Slice(*last, 0, 4), Bytes({0x4E, 0x52, 0x00, 0x00}));
      else
        EXPECT_EQ(*last, drv.ImagePage(0, p - 1));
      // Other blocks keep every page.
      EXPECT_NE(drv.Page(d, 1, p - 2), nullptr);
    }
  }
}

// ---------------------------------------------------------------- the spare-area code

// Sector 1 of the table page's image starts with 0x01 and is 0x00 otherwise, so its code is
// known: 55 55 15 00 00 00 on an 8-bit bus, 45 55 15 04 00 00 (stored 55 45 04 15 00 00) on a
// 16-bit bus. The other sectors' codes are those of the finished page.
TEST(MonahansEcc, SixBytesPerSectorWhenSpareAreaIsSet) {
  struct Case {
    const char* name;
    u8 width;
    int spare_area;  // -1: absent
    bool written;
  };
  // Both 1 and 4 switch the codes on, while 0 and an absent value leave the spare area to the
  // image.
  const Case cases[] = {{"x8", 8, 1, true},        {"x16", 16, 1, true},
                        {"x8, value 4", 8, 4, true}, {"x8, 0", 8, 0, false},
                        {"x8, absent", 8, -1, false}, {"x16, absent", 16, -1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const schemetest::Geometry g = Geo(c.width, 32, 4);
    SchemeDriver drv(montest::kScheme, g);
    std::vector<u8> image = SchemeDriver::PatternImage(g);
    const size_t last = static_cast<size_t>(g.pages_per_block - 1) * g.PageBytes();
    // Sector 1 is bytes 512 .. 1023 of the page, beyond the 68 bytes of the table area. Its code
    // is therefore the same on every DUT, whatever blocks are bad.
    std::fill(image.begin() + static_cast<std::ptrdiff_t>(last + 512),
              image.begin() + static_cast<std::ptrdiff_t>(last + 1024), 0x00);
    image[last + 512] = 0x01;
    // Each spare byte gets a different value, 0x80 .. 0xBF, so a code written at a wrong offset or
    // an image byte moved by one is noticed.
    for (u32 k = 0; k < 64; ++k) image[last + 2048 + k] = static_cast<u8>(0x80 + k);
    drv.SetImage(image);
    Configure(drv);
    if (c.spare_area >= 0) drv.host().SetValue("Spare area", static_cast<u32>(c.spare_area));
    // Only DUT 0 has relocations, so its sector 0 differs from that of the other DUTs. The code
    // has to be computed after the table is put into the page, separately for each device.
    drv.SetBadBlocks(0, {5, 9});
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    drv.Program();
    const std::vector<u8> img_page(image.begin() + static_cast<std::ptrdiff_t>(last),
                                   image.begin() + static_cast<std::ptrdiff_t>(last + 2112));
    for (u32 d = 0; d < 4; ++d) {
      const std::vector<u8>* page = drv.Page(d, 0, g.pages_per_block - 1);
      ASSERT_NE(page, nullptr);
      // Spare bytes 0 .. 39 (the mark among them) stay the image's.
      EXPECT_EQ(Slice(*page, 2048, 40), Slice(img_page, 2048, 40));
      // Without the setting the 24 bytes where the codes would go must still be the image's, and
      // there is no code to check.
      if (!c.written) {
        EXPECT_EQ(Slice(*page, 2088, 24), Slice(img_page, 2088, 24));
        continue;
      }
      // The codes begin at spare byte 40 and take 6 bytes each, so sector 1 starts at 40 + 6 = 46.
      // These fixed bytes check the calculation itself, which the loop below cannot do because it
      // uses the same function for its expected values.
      EXPECT_EQ(Slice(*page, 2048 + 46, 6),
                c.width == 8 ? Bytes({0x55, 0x55, 0x15, 0x00, 0x00, 0x00})
                             : Bytes({0x55, 0x45, 0x04, 0x15, 0x00, 0x00}));
      for (u32 s = 0; s < 4; ++s) {
        u8 e[6];
        // The last argument is the bus width in bytes, 1 or 2, since the code is computed
        // differently on each.
        ecc::ECC_Monahans_6BYTE(page->data() + 512 * s, e, static_cast<u8>(c.width / 8));
        std::vector<u8> want(e, e + 6);
        // On x16 each pair of code bytes is stored exchanged: 45 55 15 04 is found in the page as
        // 55 45 04 15.
        if (c.width == 16)
          for (size_t k = 0; k < 6; k += 2) std::swap(want[k], want[k + 1]);
        // Sector 3 ends at 2048 + 40 + 24 = 2112, the last byte of the page, so the four codes
        // fill the spare area exactly to its end.
        EXPECT_EQ(Slice(*page, 2048 + 40 + 6 * s, 6), want) << "DUT " << d << " sector " << s;
      }
    }
    // Other pages keep the image's spare area.
    EXPECT_EQ(*drv.Page(0, 0, g.pages_per_block - 2), drv.ImagePage(0, g.pages_per_block - 2));
  }
}

// ---------------------------------------------------------------- checks and texts

TEST(MonahansChecks, SetUpErrors) {
  struct Case {
    const char* name;
    schemetest::Geometry g;
    int reserved;  // -1: absent
    int next;      // -1: absent
    std::string text;
  };
  schemetest::Geometry small = Geo();
  small.main_words = 512;
  small.spare_words = 16;
  schemetest::Geometry wide_spare = Geo(16);
  wide_spare.spare_words = 64;  // 128 bytes
  // With 511 reserved blocks the table area is 4 * 511 + 4 = 2048 bytes, the whole main area, and
  // that is already refused; 510 gives 2044 and passes. A pool of 1025 is larger than the 1024
  // blocks of the device, and a search end of 1000 lies below the device end.
  const Case cases[] = {
      {"16-byte spare", small, 16, -1, "Only Large page devices supportted by this BBM now"},
      {"128-byte spare", wide_spare, 16, -1, "Only Large page devices supportted by this BBM now"},
      {"pool missing", Geo(), -1, -1, "Missed Special Feature 'MON: Number of Reserved blocks'"},
      {"pool past the device", Geo(), 1025, -1,
       "the value of 'MON: Number of Reserved blocks' is over range!"},
      {"table of 2048 bytes", Geo(), 511, -1, "No Enough space for the BB table\n"},
      {"table of 2048 bytes, x16", Geo(16), 511, -1, "No Enough space for the BB table\n"},
      {"search end below the device", Geo(), 16, 1000,
       "the value of 'MON: Next Block of Reserved Area' is below the reserved area!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SchemeDriver drv(montest::kScheme, c.g);
    if (c.reserved >= 0) drv.host().SetValue(montest::kReserved, static_cast<u32>(c.reserved));
    if (c.next >= 0) drv.host().SetValue(montest::kNext, static_cast<u32>(c.next));
    const HostError e = Raised([&] { drv.SetUp(); });
    // All these refusals share one code, so the text is what tells them apart.
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.File(), montest::kFile);
    EXPECT_EQ(e.Text(), c.text);
    // Nothing was selected away before the refusal.
    EXPECT_EQ(drv.host().Commits(), 0);
  }
}

TEST(MonahansChecks, LimitsThatPass) {
  // 4R + 4 = 2044 fits; the search end at the device end or above is taken.
  for (u32 next : {1024u, 1030u}) {
    SchemeDriver drv(montest::kScheme, Geo(8, 32, 2));
    Configure(drv, 510);
    drv.host().SetValue(montest::kNext, next);
    drv.SetUp();
    // The value is kept as given: 1030 is not cut down to the device's 1024 blocks.
    EXPECT_EQ(Mgr(drv)->m_NextReservedBlock, next);
    EXPECT_EQ(drv.mgr()->NumBlocksProgGet(), 2u);
  }
}

TEST(MonahansChecks, HostMemoryRefused) {
  // Eight blocks: each DUT's replacements and table page.
  for (u64 call = 1; call <= 8; ++call) {
    SCOPED_TRACE("call " + std::to_string(call));
    SchemeDriver drv(montest::kScheme, Geo());
    Configure(drv);
    // Refuses just the allocation with this number. Running the number from 1 to 8 shows that
    // SetUp checks each of its allocations, two for each of the four DUTs.
    drv.host().FailMemAllocCall(call);
    const HostError e = Raised([&] { drv.SetUp(); });
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.Text(), "No Enough memory allocated\n");
  }
}

TEST(MonahansChecks, RangeErrors) {
  const schemetest::Geometry g = Geo();
  SchemeDriver drv(montest::kScheme, g);
  Configure(drv);
  // SetUp accepts an end above the device, and the search starts directly below it, so the first
  // replacement is 1029 on a device whose last block is 1023.
  drv.host().SetValue(montest::kNext, 1030);  // replacements past the device
  drv.SetBadBlocks(0, {5});
  drv.SetUp();
  // Building the table does not check the replacements against the device; the error comes only
  // when a relocated block is translated.
  ASSERT_FALSE(drv.PowerUp());
  BadBlockMgr* m = drv.mgr();
  // The replacement of 5 is 1029: translation refuses it on every DUT it reaches.
  HostError e = Raised([&] { Translate(m, 5); });
  EXPECT_EQ(e.Code(), 40u);
  EXPECT_FALSE(e.HasText());
  EXPECT_EQ(e.File(), montest::kFile);
  // Block 4 is not relocated, so the bad entry for 5 does not affect it.
  EXPECT_EQ(Translate(m, 4), (std::array<u32, 4>{4, 4, 4, 4}));

  std::vector<u8> image = SchemeDriver::PatternImage(g);
  ImagePageInfo w{};
  w.beg_data_p = image.data();
  w.end_data_p = image.data() + image.size() - 1;
  w.num_blocks = g.img_blocks;
  w.sb_img_offset = ~u64{0};
  BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
  u8* data[4] = {};
  // Blocks 16 and 1008 lie beyond the image and page 32 beyond the end of a block. Each must be
  // refused before a data pointer into the image is formed.
  for (auto [block, page] : {std::pair<u32, u32>{16, 0}, {0, 32}, {1008, 0}}) {
    e = Raised([&] { m->PageDataGet(block, page, mode, data, w); });
    EXPECT_EQ(e.Code(), 40u);
    EXPECT_EQ(e.File(), montest::kFile);
  }
}

TEST(MonahansChecks, RegistryAndTraces) {
  SchemeDriver drv(montest::kScheme, Geo(16));
  Configure(drv);
  drv.host().SetValue("Spare area", 2);
  // Empties the trace so that the next take holds only what SetUp writes.
  platform::DebugTake();
  drv.SetUp();
  EXPECT_TRUE(montest::Logged(drv, "Bad blocking scheme = Monahans BBM"));
  EXPECT_TRUE(montest::Logged(drv, "Spare Area settings = ecc"));
  const std::string trace = platform::DebugTake();
  // The word size follows from the 16-bit bus chosen above.
  EXPECT_NE(trace.find("BBMgr_Monahans::Initialize () m_dev_word_size = #2Byte\n"),
            std::string::npos);
  EXPECT_NE(trace.find("Number of Reserved blocks=#16\n"), std::string::npos);
  EXPECT_NE(trace.find("Need to Update ECC field\n"), std::string::npos);
  drv.Destroy();
  // The derived destructor runs before that of its base, so the two lines must follow each other
  // in this order with nothing between them. This also shows that the manager is destroyed as its
  // full type.
  EXPECT_NE(platform::DebugTake().find("BBMgr_Monahans: dtor\nBadBlockMgr: dtor\n"),
            std::string::npos);
}

}  // namespace
