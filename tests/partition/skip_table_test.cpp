// "Skip in Partitions with Table" (0xB7) through the scheme driver on 4096 + 128-byte pages of 128
// pages per block: the pair maps and counts, the table pages of each socket with their BCH, the
// set-up refusals and the socket that runs out of blocks.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/partition/PartitionJob.h"
#include "tests/partition/SkipTableSupport.h"

namespace {

using schemetest::SchemeDriver;
using skiptabletest::kMain;
using skiptabletest::kNone;
using skiptabletest::kPages;
using skiptabletest::Layout;

HostError Raised(const std::function<void()>& f) {
  try {
    f();
  } catch (const HostError& e) {
    return e;
  }
  ADD_FAILURE() << "no error report";
  return HostError(0, 0, "", "", false);
}

// A driver on a device of `layout.dev_blocks` blocks with the layout's parameters. The image the
// host holds is not read: the tests hand the scheme their own windows.
struct Fixture {
  explicit Fixture(const Layout& l, u32 img_blocks = 0, bool set_layout = true)
      : layout(l), drv(skiptabletest::kScheme, skiptabletest::Geometry(l.dev_blocks, img_blocks ? img_blocks : l.dev_blocks)) {
    if (set_layout) skiptabletest::SetLayout(drv.host(), l);
    drv.SetImage(std::vector<u8>(16, 0xFF));
  }

  std::array<u32, 4> Translate(u32 logical) {
    std::array<u32, 4> phys{};
    drv.mgr()->BlockNumTranslate(logical, phys.data());
    return phys;
  }

  // The image page handed over, and what each DUT gets for it.
  std::vector<u8> Image(u32 block, u32 p) const {
    std::vector<u8> page(kMain + skiptabletest::kSpare);
    for (size_t i = 0; i < page.size(); ++i) page[i] = static_cast<u8>(i * 7 + block * 3 + p);
    return page;
  }
  std::array<std::vector<u8>, 4> Pages(u32 block, u32 p, BadBlockMgr::DATA_MODE_E& mode) {
    std::vector<u8> image = Image(block, p);
    const u32 page_bytes = static_cast<u32>(image.size());
    ImagePageInfo w{};
    w.beg_data_p = image.data();
    w.end_data_p = image.data() + image.size() - 1;
    w.img_offset_lo = (block * kPages + p) * page_bytes;
    w.beg_block = block;
    w.num_blocks = 1;
    w.sb_img_offset = ~0ull;
    u8* data[4] = {};
    drv.mgr()->PageDataGet(block, p, mode, data, w);
    std::array<std::vector<u8>, 4> out;
    for (int d = 0; d < 4; ++d)
      if (data[d] != nullptr) out[d].assign(data[d], data[d] + page_bytes);
    return out;
  }

  Layout layout;
  SchemeDriver drv;
};

TEST(SkipPartitionTable, OtherGeometriesAreRefused) {
  const struct {
    u32 main, spare, pages;
    bool accepted;
  } cases[] = {{4096, 128, 128, true}, {4096, 224, 128, true}, {2048, 64, 64, false},
               {4096, 128, 64, false}, {4096, 64, 128, false}, {2048, 128, 128, false},
               {4096, 128, 256, false}, {8192, 256, 128, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.main) + " + " + std::to_string(c.spare) + ", " + std::to_string(c.pages));
    schemetest::Geometry g = skiptabletest::Geometry(4096, 4096);
    g.main_words = c.main;
    g.spare_words = c.spare;
    g.pages_per_block = c.pages;
    SchemeDriver drv(skiptabletest::kScheme, g);
    drv.SetImage(std::vector<u8>(16, 0xFF));
    if (c.accepted) {
      drv.SetUp();
      continue;
    }
    const HostError e = Raised([&] { drv.SetUp(); });
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.File(), "BBMgr_Skip_Partition_Table");
    EXPECT_EQ(e.Text(), "Skip in Partitions with Table needs 4096 + 128-byte pages and 128 pages per block.");
  }
}

TEST(SkipPartitionTable, LayoutsThatWouldLeaveTheMapAreRefused) {
  const struct {
    const char* name;
    Layout layout;
    const char* text;
  } cases[] = {
      {"odd table start", {4096, 65, 3776, 112, 208}, "Table partition start, free block number and device blocks must be even."},
      {"odd free block number", {4096, 64, 3776, 112, 207}, "Table partition start, free block number and device blocks must be even."},
      {"odd device", {4095, 64, 3776, 112, 208}, "Table partition start, free block number and device blocks must be even."},
      {"table beyond the device", {4096, 64, 4033, 112, 208}, "Table partition exceeds device size."},
      {"free pool beyond the device", {4096, 64, 100, 112, 4098}, "Free block number is out of range."},
      {"free list beyond its field", {4096, 64, 100, 112, 514}, "Free block number is out of range."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f(c.layout);
    const HostError e = Raised([&] { f.drv.SetUp(); });
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.File(), "BBMgr_Skip_Partition_Table");
    EXPECT_EQ(e.Text(), c.text);
  }
  // The largest free pool whose list fits, and a table partition that ends at the device end.
  for (const Layout& l : {Layout{4096, 64, 3776, 112, 512}, Layout{4096, 64, 4032, 112, 0}}) {
    Fixture f(l);
    f.drv.SetUp();
    EXPECT_FALSE(f.drv.PowerUp());
  }
}

TEST(SkipPartitionTable, DefaultsBootAreaAndMaps) {
  Fixture f(Layout{}, 0, false);
  f.drv.SetUp();
  sim::Host& host = f.drv.host();
  EXPECT_TRUE(parttest::Logged(host, "Partition 0 nStart Block = 0x0, Length = 0x0, Free Block Num = 0xD0, Data Start block = 0x70\n"));
  EXPECT_TRUE(parttest::Logged(host, "Partition 1 nStart Block = 0x40, Length = 0xec0, Free Block Num = 0xD0, Data Start block = 0x70\n"));
  std::vector<u32> boot;
  for (u32 b = 0; b < 64; ++b) boot.push_back(b);
  EXPECT_EQ(parttest::Deselected(host), boot);
  EXPECT_EQ(host.Commits(), 1);
  EXPECT_EQ(f.drv.mgr()->NumBlocksProgGet(), 4096u - 208);
  EXPECT_EQ(f.drv.mgr()->NumBlocksReadGet(), 4096u - 208);

  ASSERT_FALSE(f.drv.PowerUp());
  // No bad blocks: every logical block on itself, the whole free pool good.
  for (u32 b : {0u, 63u, 64u, 3887u, 3888u, 4095u}) EXPECT_EQ(f.Translate(b)[2], b) << b;
  const skiptabletest::Socket s = skiptabletest::Expect(f.layout, {}, 3888);
  EXPECT_EQ(s.free_pairs, 104u);
  BadBlockMgr::DATA_MODE_E mode{};
  const auto last = f.Pages(70, 86, mode);
  EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
  EXPECT_EQ(last[0], skiptabletest::TablePage(f.Image(70, 86), f.layout, s, 70, 86, true));
  EXPECT_EQ(std::vector<u8>(last[0].begin() + 2256, last[0].begin() + 2268),
            (std::vector<u8>{104, 0, 0, 0, 0x30, 0x0F, 0, 0, 0x32, 0x0F, 0, 0}));
  EXPECT_EQ(std::vector<u8>(last[0].begin() + 3284, last[0].begin() + 3292),
            (std::vector<u8>{0xC0, 0x0F, 0, 0, 0, 0, 0, 0}));  // good 4032, lost 0
}

TEST(SkipPartitionTable, BadPairsAreSkippedWholeAndCountedOnce) {
  const std::vector<std::vector<u32>> bad = {{10}, {65}, {70, 71}, {71, 72}};
  Fixture f(Layout{});
  for (u32 d = 0; d < 4; ++d) f.drv.SetBadBlocks(d, bad[d]);
  f.drv.SetUp();
  ASSERT_FALSE(f.drv.PowerUp());
  // Bad block 65: logical pair 64/65 on 66/67, every later pair two blocks up.
  EXPECT_EQ(f.Translate(64)[1], 66u);
  EXPECT_EQ(f.Translate(65)[1], 67u);
  EXPECT_EQ(f.Translate(100)[1], 102u);
  // A bad block in the boot area moves the boot area only.
  EXPECT_EQ(f.Translate(10)[0], 12u);
  EXPECT_EQ(f.Translate(64)[0], 64u);
  EXPECT_EQ(f.Translate(72)[3], 74u + 2);
  const u32 lost[4] = {0, 2, 2, 4};
  BadBlockMgr::DATA_MODE_E mode{};
  const auto pages = f.Pages(64, 0, mode);
  for (u32 d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    const skiptabletest::Socket s = skiptabletest::Expect(f.layout, bad[d], 3888);
    EXPECT_EQ(s.lost, lost[d]);
    for (u32 b : {0u, 11u, 64u, 70u, 75u, 3887u, 3888u, 4094u}) EXPECT_EQ(f.Translate(b)[d], s.map[b]) << b;
    EXPECT_EQ(pages[d], skiptabletest::TablePage(f.Image(64, 0), f.layout, s, 64, 0));
    EXPECT_EQ(pages[d][3288], lost[d]);
    EXPECT_EQ(pages[d][3284] | pages[d][3285] << 8, 4032 - lost[d]);
  }
}

// Every kind of table page, and the pages around them that the image supplies.
TEST(SkipPartitionTable, TablePagesOfEachSocket) {
  const std::vector<std::vector<u32>> bad = {{}, {66, 3000}, {3889}, {101, 102, 103, 4000}};
  Layout l;
  l.data_start = 400;  // the last pair indices describe blocks past the device: FF FF 00 00
  Fixture f(l);
  for (u32 d = 0; d < 4; ++d) f.drv.SetBadBlocks(d, bad[d]);
  f.drv.SetUp();
  ASSERT_FALSE(f.drv.PowerUp());
  const struct {
    u32 block, page;
    bool table;
    bool slow;
  } cases[] = {{64, 0, true, true},    {64, 1, true, true},   {65, 0, true, false}, {65, 127, true, false},
               {66, 2, true, false},   {69, 126, true, false}, {70, 84, true, false}, {71, 85, true, false},
               {70, 86, true, true},   {71, 87, true, true},  {70, 88, false, false}, {71, 127, false, false},
               {72, 0, false, false},  {63, 0, false, false}, {100, 5, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE("block " + std::to_string(c.block) + " page " + std::to_string(c.page));
    BadBlockMgr::DATA_MODE_E mode{};
    const auto pages = f.Pages(c.block, c.page, mode);
    EXPECT_EQ(skiptabletest::IsTablePage(l, c.block, c.page), c.table);
    if (!c.table) {
      EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
      for (int d = 0; d < 4; ++d) EXPECT_EQ(pages[d], f.Image(c.block, c.page));
      continue;
    }
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
    for (u32 d = 0; d < 4; ++d) {
      const skiptabletest::Socket s = skiptabletest::Expect(l, bad[d], 3888);
      EXPECT_EQ(pages[d], skiptabletest::TablePage(f.Image(c.block, c.page), l, s, c.block, c.page, c.slow)) << "DUT " << d;
    }
  }
  // Pair 235 of the even page: blocks 4160 .. past the device.
  BadBlockMgr::DATA_MODE_E mode{};
  const auto last = f.Pages(70, 86, mode);
  for (u32 m = 0; m < 8; ++m)
    EXPECT_EQ(std::vector<u8>(last[1].begin() + 1208 + 4 * m, last[1].begin() + 1212 + 4 * m),
              (std::vector<u8>{0xFF, 0xFF, 0, 0}));
  // DUT 2's free pool lost the pair 3888/3889.
  EXPECT_EQ(last[2][2256], 103);
  EXPECT_EQ(last[2][2260] | last[2][2261] << 8, 3890);
}

// A socket whose programmed blocks would reach past the device fails alone; the others go on.
TEST(SkipPartitionTable, SocketShortOfBlocksFailsAlone) {
  const struct {
    const char* name;
    Layout layout;
    u32 img_blocks;
    bool fails;
  } cases[] = {
      {"table partition to the device end", {4096, 64, 4032, 112, 0}, 4096, true},
      // Blocks behind the table length, below the free pool, also count.
      {"blocks programmed behind the table length", {4096, 64, 100, 112, 0}, 4096, true},
      {"image ends in time", {4096, 64, 100, 112, 0}, 300, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f(c.layout, c.img_blocks);
    f.drv.SetBadBlocks(1, {200});
    f.drv.SetUp();
    EXPECT_FALSE(f.drv.PowerUp());
    const auto& reports = f.drv.host().FailReports();
    if (!c.fails) {
      EXPECT_TRUE(reports.empty());
      continue;
    }
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].op, AlgorithmTypes::READ);
    EXPECT_EQ(reports[0].dut_mask, 0x2);
    EXPECT_EQ(reports[0].address, 0u);
    EXPECT_EQ(reports[0].data, 1u);
    EXPECT_TRUE(parttest::Logged(f.drv.host(), "Not enough blocks in partition 1 on DUT3 \n"));
    EXPECT_EQ(f.Translate(4095)[1], 4097u);
    EXPECT_EQ(f.Translate(4095)[0], 4095u);
  }
}

TEST(SkipPartitionTable, HostMemoryRefusedIsReported) {
  // Per DUT a page buffer, then a map.
  for (u64 call = 1; call <= 8; ++call) {
    SCOPED_TRACE(call);
    Fixture f(Layout{});
    f.drv.host().FailMemAllocCall(call);
    const HostError e = Raised([&] { f.drv.SetUp(); });
    EXPECT_EQ(e.Code(), 545u);
    EXPECT_EQ(e.File(), "BBMgr_Skip_Partition_Table");
  }
}

// Program on a small device: boot area untouched, the table blocks' pages patched per socket,
// data blocks on each socket's good pairs; a read places the table pages as the image holds them.
TEST(SkipPartitionTable, ProgramOnFourSockets) {
  const Layout l{128, 16, 96, 24, 16};
  const std::vector<std::vector<u32>> bad = {{}, {17}, {4, 20, 21}, {18, 25, 40}};
  SchemeDriver drv(skiptabletest::kScheme, skiptabletest::Geometry(128, 26));
  skiptabletest::SetLayout(drv.host(), l);
  for (u32 d = 0; d < 4; ++d) drv.SetBadBlocks(d, bad[d]);
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  drv.Program();
  EXPECT_TRUE(drv.Problems().empty());
  EXPECT_TRUE(drv.host().FailReports().empty());
  for (u32 d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    const skiptabletest::Socket s = skiptabletest::Expect(l, bad[d], 26);
    for (u32 b = 0; b < 16; ++b) EXPECT_FALSE(drv.Programmed(b));
    for (u32 b = 16; b < 26; ++b) {
      ASSERT_EQ(drv.Phys(b)[d], s.map[b]) << b;
      for (u32 p = 0; p < kPages; ++p) {
        const std::vector<u8>* got = drv.Page(d, s.map[b], p);
        ASSERT_NE(got, nullptr) << b << " " << p;
        const std::vector<u8> want = skiptabletest::IsTablePage(l, b, p)
                                         ? skiptabletest::TablePage(drv.ImagePage(b, p), l, s, b, p)
                                         : drv.ImagePage(b, p);
        ASSERT_EQ(*got, want) << "logical " << b << " page " << p;
      }
    }
    // Nothing landed in the boot area's physical blocks.
    for (u32 b = 0; b < 16; ++b) EXPECT_EQ(drv.Page(d, b, 0), nullptr) << b;
  }
  // Read-back of DUT 1: the image layout, table pages as the device holds them.
  const std::vector<u8> back = drv.Read(1);
  const skiptabletest::Socket s1 = skiptabletest::Expect(l, bad[1], 26);
  const u64 at = (16ull * kPages + 3) * drv.geometry().PageBytes();
  EXPECT_EQ(std::vector<u8>(back.begin() + static_cast<std::ptrdiff_t>(at),
                            back.begin() + static_cast<std::ptrdiff_t>(at + drv.geometry().PageBytes())),
            *drv.Page(1, s1.map[16], 3));
}

}  // namespace
