// Edge cases of the partition schemes with maps of their own through the scheme driver: the worked
// examples, the set-up refusals and the mended layouts.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "platform/debug.h"
#include "support/SchemeDriver.h"
#include "tests/partition/PartitionJob.h"

namespace {

using parttest::Part;
using schemetest::SchemeDriver;
constexpr u32 kNone = 0xFFFFFFFFu;
constexpr u32 kIecc = 0x101;
constexpr u32 kDaVinci = 0x11C;
constexpr u32 kMbbs = 0xF3;
constexpr u32 kMtk = 0xD5;

using hostcheck::Raised;

std::vector<u32> MapOf(SchemeDriver& drv, u32 dut, u32 from, u32 to) {
  std::vector<u32> out;
  for (u32 b = from; b < to; ++b) {
    u32 phys[4];
    drv.mgr()->BlockNumTranslate(b, phys);
    out.push_back(phys[dut]);
  }
  return out;
}

// The DUTs that get a page of block `block` (bit d set: DUT d has one).
u8 PageDuts(SchemeDriver& drv, u32 block, u32 page, BadBlockMgr::DATA_MODE_E* mode = nullptr) {
  const schemetest::Geometry& g = drv.geometry();
  std::vector<u8> image(static_cast<size_t>(g.BlockBytes()) * g.dev_blocks, 0x5A);
  ImagePageInfo w{};
  w.beg_data_p = image.data();
  w.end_data_p = image.data() + image.size() - 1;
  w.num_blocks = g.dev_blocks;
  w.sb_img_offset = ~0ull;
  BadBlockMgr::DATA_MODE_E m = BadBlockMgr::DATA_MODE_COMMON;
  u8* data[4] = {};
  drv.mgr()->PageDataGet(block, page, m, data, w);
  if (mode != nullptr) *mode = m;
  u8 duts = 0;
  for (u32 d = 0; d < 4; ++d)
    if (data[d] != nullptr) duts = static_cast<u8>(duts | 1u << d);
  return duts;
}

// ---------------------------------------------------------------- MPF IECC / DaVinci

TEST(MpfIecc, SkipInsidePartitionAndReserve) {
  for (u32 id : {kIecc, kDaVinci}) {
    SCOPED_TRACE(id);
    // IECC: partition 1 skips; DaVinci: the same walk in its partition 3.
    const std::vector<Part> parts = id == kIecc
                                        ? std::vector<Part>{{0, 9, 8}}
                                        : std::vector<Part>{{0, 1, 2}, {2, 3, 2}, {50, 59, 8}};
    const u32 s = id == kIecc ? 0 : 50;
    const u32 index = id == kIecc ? 0 : 2;
    SchemeDriver drv(id, parttest::Geometry256());
    parttest::SetPartitions(drv.host(), parts);
    drv.SetBadBlocks(0, {s + 3, s + 4});
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    EXPECT_TRUE(drv.host().FailReports().empty());
    EXPECT_EQ(MapOf(drv, 0, s, s + 10), (std::vector<u32>{s, s + 1, s + 2, s + 5, s + 6, s + 7,
                                                          s + 8, s + 9, s + 10, s + 11}));
    EXPECT_EQ(MapOf(drv, 1, s + 3, s + 5), (std::vector<u32>{s + 3, s + 4}));
    // Only the first Length blocks of each partition are selected.
    for (u32 b = 0; b < 256; ++b) {
      bool data = false;
      for (const Part& p : parts) data = data || (p.start <= b && b < p.start + p.length);
      EXPECT_EQ(drv.host().BlockFlagGet(BLKFLAG_PROGRAM, b), data) << b;
    }
    // A third bad block in the partition fails that socket alone.
    SchemeDriver short_drv(id, parttest::Geometry256());
    parttest::SetPartitions(short_drv.host(), parts);
    short_drv.SetBadBlocks(1, {s + 3, s + 4, s + 9});
    short_drv.SetUp();
    ASSERT_FALSE(short_drv.PowerUp());
    ASSERT_EQ(short_drv.host().FailReports().size(), 1u);
    EXPECT_EQ(short_drv.host().FailReports()[0].dut_mask, 0x2);
    EXPECT_TRUE(parttest::Logged(short_drv.host(), "Not enough blocks in partition " +
                                                       std::to_string(index) + " on DUT3 \n"));
  }
}

TEST(MpfIecc, ScanAnswersAndOnChipEcc) {
  SchemeDriver iecc(kIecc, parttest::Geometry256());
  parttest::SetPartitions(iecc.host(), {{0, 9, 8}});
  iecc.host().SetValue("Internal ECC Starting Block #", 100);
  iecc.SetUp();
  BadBlockMgr* m = iecc.mgr();
  EXPECT_EQ(m->QueryExpOnChipECCState(99), 0);
  EXPECT_EQ(m->QueryExpOnChipECCState(100), 0xF);
  EXPECT_EQ(m->BB_QueryStyle(), BBMARK_TABLE);
  EXPECT_EQ(m->BB_TableGetNumPages(), 0);
  for (int i = 0; i < 4; ++i) {
    int block = -1, page = -1;
    EXPECT_EQ(m->BB_TableQueryPage(i, block, page), 1);
    EXPECT_EQ(block, 252 + i);
    EXPECT_EQ(page, 0);
  }
  int block = -1, page = -1;
  EXPECT_EQ(m->BB_TableQueryPage(4, block, page), 0);
  EXPECT_TRUE(m->HasSpecialBBmark());
  EXPECT_NE(m->GetSpecialBBmark(), nullptr);
  EXPECT_EQ(Raised([&] {
              u32 phys[4];
              m->BlockNumTranslate(256, phys);
            }).Code(),
            552u);

  // DaVinci keeps the base answers.
  SchemeDriver dv(kDaVinci, parttest::Geometry256());
  parttest::SetPartitions(dv.host(), {{0, 3, 4}, {4, 9, 6}});
  dv.host().SetValue("Internal ECC Starting Block #", 0);
  dv.SetUp();
  EXPECT_EQ(dv.mgr()->QueryExpOnChipECCState(100), 0);
  EXPECT_EQ(dv.mgr()->BB_TableQueryPage(0, block, page), 0);
  EXPECT_EQ(dv.mgr()->BB_QueryStyle(), BBMARK_TABLE);
  EXPECT_TRUE(dv.mgr()->BBMDisturbBlankCheck());
  EXPECT_EQ(dv.mgr()->GetNumBlocksPreProg(), 0);
}

TEST(MpfIecc, SetUpRefusals) {
  struct Case {
    const char* name;
    u32 id;
    std::vector<Part> parts;
    const char* text;
  };
  const Case cases[] = {
      {"end at the device", kIecc, {{0, 256, 8}}, "Partition End Address exceeds device size."},
      {"end below start", kIecc, {{10, 9, 0}}, "Partition Start address exceeds end address."},
      {"length beyond size", kIecc, {{0, 9, 11}}, "Partition length exceeds partition size."},
      {"overlap", kIecc, {{0, 9, 8}, {9, 19, 8}}, "Partition overlap."},
      {"3 after an unused 2",
       kIecc,
       {{0, 9, 8}, parttest::kUnused, {20, 29, 8}},
       "Partition overlap."},
      {"DaVinci 2 reaching the kernel block",
       kDaVinci,
       {{0, 3, 4}, {4, 50, 6}},
       "Partitions 1 and 2 must end below Kernel Block #, the others start at or above it."},
      {"DaVinci 3 below the kernel block",
       kDaVinci,
       {{0, 3, 4}, {4, 9, 6}, {10, 60, 6}},
       "Partitions 1 and 2 must end below Kernel Block #, the others start at or above it."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SchemeDriver drv(c.id, parttest::Geometry256());
    parttest::SetPartitions(drv.host(), c.parts);
    const HostError e = Raised([&] { drv.SetUp(); });
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.Text(), c.text);
    EXPECT_EQ(e.File(), c.id == kIecc ? "BBMgr_MPF_IECC" : "BBMgr_MPF_DaVinci");
    EXPECT_TRUE(drv.host().FlagSets().empty());
  }
  // Only partition 1: n = 1, only its data selected; a refused map is 553, the mark table 545.
  for (u64 call = 1; call <= 5; ++call) {
    SCOPED_TRACE(call);
    SchemeDriver drv(kIecc, parttest::Geometry256());
    parttest::SetPartitions(drv.host(), {{4, 9, 3}});
    drv.host().FailMemAllocCall(call);
    const HostError e = Raised([&] { drv.SetUp(); });
    EXPECT_EQ(e.Code(), call <= 4 ? 553u : 545u);
    if (call <= 4) {
      EXPECT_EQ(e.Text(), "Malloc is not successful.");
    }
    for (u32 b = 0; b < 12; ++b)
      EXPECT_EQ(drv.host().BlockFlagGet(BLKFLAG_PROGRAM, b), b >= 4 && b < 7) << b;
  }
}

TEST(MpfDaVinci, BootPartitionsOneToOne) {
  SchemeDriver drv(kDaVinci, parttest::Geometry256());
  parttest::SetPartitions(drv.host(), {{0, 3, 4}, {4, 9, 6}, {50, 69, 15}});
  drv.SetBadBlocks(2, {3, 50});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  EXPECT_TRUE(drv.host().FailReports().empty());
  EXPECT_EQ(MapOf(drv, 2, 2, 5), (std::vector<u32>{2, 3, 4}));
  drv.host().ClearEventLog();
  BadBlockMgr::DATA_MODE_E mode{};
  EXPECT_EQ(PageDuts(drv, 3, 0, &mode), 0xB);
  EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
  EXPECT_TRUE(parttest::Logged(drv.host(), "Device bad block igored DUT 2 block#: 3"));
  EXPECT_EQ(PageDuts(drv, 3, 1), 0xB);
  EXPECT_EQ(drv.host().EventLog().size(), 1u);
  // From the kernel block on every DUT gets the page, also the one that lists block 50.
  EXPECT_EQ(PageDuts(drv, 50, 0, &mode), 0xF);
  EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
  EXPECT_EQ(MapOf(drv, 2, 50, 51), (std::vector<u32>{51}));
}

TEST(MpfDaVinci, NoGoodBootBlockAndDebugLines) {
  SchemeDriver drv(kDaVinci, parttest::Geometry256());
  parttest::SetPartitions(drv.host(), {{0, 3, 4}, {4, 9, 6}});
  drv.host().SetValue("Debug Messages in Eventlog", 2);
  drv.SetBadBlocks(1, {0, 1, 2, 3});
  drv.SetBadBlocks(3, {5});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  // Block 0 bad fails the socket too.
  ASSERT_EQ(drv.host().FailReports().size(), 2u);
  for (const auto& f : drv.host().FailReports()) EXPECT_EQ(f.dut_mask, 0x2);
  EXPECT_TRUE(parttest::Logged(drv.host(), "Not enough good blocks in partition 0 on DUT3 \n"));
  EXPECT_TRUE(parttest::Logged(
      drv.host(), "BB found & ignored for Skt: 1 P: 1 i:1 LogB:    5 Map2:    5 EndP:    9"));
  EXPECT_TRUE(parttest::Logged(drv.host(), "SKT:1, Blocks mapped 5 --> Not used"));
  EXPECT_TRUE(parttest::Logged(drv.host(), "  1 1    4    9    6    1"));
}

// The literal rule: only bytes 1-3 all set and all different from ED AC A1 are refused.
TEST(MpfDaVinci, Signature) {
  struct Case {
    std::array<u8, 5> head;
    bool refused;
  };
  const Case cases[] = {
      {{0x00, 0xED, 0xAC, 0xA1, 0x00}, false}, {{0x12, 0xED, 0xAC, 0xA1, 0x00}, false},
      {{0x00, 0x00, 0x00, 0x00, 0x00}, false}, {{0x00, 0xED, 0x11, 0x22, 0x00}, false},
      {{0x00, 0x11, 0x00, 0x22, 0x00}, false}, {{0x00, 0x11, 0x22, 0x33, 0x44}, true},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.head[1]) * 65536 + c.head[2] * 256 + c.head[3]);
    schemetest::Geometry g = parttest::Geometry256();
    SchemeDriver drv(kDaVinci, g);
    parttest::SetPartitions(drv.host(), {{0, 3, 4}, {4, 9, 6}});
    std::vector<u8> image = SchemeDriver::PatternImage(g);
    for (u32 k = 0; k < 5; ++k) image[g.BlockBytes() + k] = c.head[k];
    drv.SetImage(image);
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    if (!c.refused) {
      drv.Program();
      EXPECT_EQ(drv.DevicePage(0, 1, 0)[2], c.head[2]);
      continue;
    }
    const HostError e = Raised([&] { drv.Program(); });
    EXPECT_EQ(e.Code(), 552u);
    EXPECT_EQ(e.Text(), "Signature missing in image.");
    char line[64];
    std::snprintf(line, sizeof line, "Image does not have proper Signature- %2X %2X %2X %2X!",
                  c.head[1], c.head[2], c.head[3], c.head[4]);
    EXPECT_TRUE(parttest::Logged(drv.host(), line));
  }
}

// ---------------------------------------------------------------- MBBS (0xF3)

void MbbsPart(sim::Host& host, u32 n, u32 start, u32 length, u32 size) {
  const std::string p = "ALG_MBBS: Partition " + std::to_string(n);
  host.SetValue(p + " Start", start);
  host.SetValue(p + " Length", length);
  host.SetValue(p + " Size", size);
}

TEST(Mbbs, DefaultBoundsThreeRanges) {
  SchemeDriver drv(kMbbs, parttest::Geometry256());
  MbbsPart(drv.host(), 0, 0, 8, 10);
  MbbsPart(drv.host(), 1, 10, 6, 10);
  MbbsPart(drv.host(), 2, 20, 8, 10);
  drv.SetBadBlocks(1, {5, 13, 21, 22});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  EXPECT_TRUE(drv.host().FailReports().empty());
  EXPECT_EQ(MapOf(drv, 1, 4, 7), (std::vector<u32>{4, kNone, 6}));
  EXPECT_EQ(MapOf(drv, 1, 10, 16), (std::vector<u32>{10, 11, kNone, kNone, 14, 15}));
  EXPECT_EQ(MapOf(drv, 1, 20, 24), (std::vector<u32>{20, 23, 24, 25}));
  EXPECT_EQ(MapOf(drv, 0, 12, 14), (std::vector<u32>{12, 13}));
  BadBlockMgr::DATA_MODE_E mode{};
  EXPECT_EQ(PageDuts(drv, 5, 1, &mode), 0xD);
  EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
  EXPECT_EQ(PageDuts(drv, 6, 0, &mode), 0xF);
  EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
  // Selected: the data blocks only.
  for (u32 b = 0; b < 40; ++b) {
    const bool data = b < 8 || (b >= 10 && b < 16) || (b >= 20 && b < 28);
    EXPECT_EQ(drv.host().BlockFlagGet(BLKFLAG_PROGRAM, b), data) << b;
  }
  EXPECT_TRUE(drv.mgr()->BBMDisturbBlankCheck());
  EXPECT_TRUE(drv.mgr()->HasSpecialBBmark());
}

TEST(Mbbs, SetUpRefusals) {
  struct Case {
    const char* name;
    std::function<void(sim::Host&)> host;
    const char* text;
  };
  const Case cases[] = {
      {"size below length", [](sim::Host& h) { MbbsPart(h, 0, 0, 6, 5); },
       "Partition size too small for data."},
      {"3 overlaps 2",
       [](sim::Host& h) {
         MbbsPart(h, 0, 0, 4, 4);
         MbbsPart(h, 1, 4, 4, 4);
         MbbsPart(h, 2, 10, 4, 6);
         MbbsPart(h, 3, 15, 4, 6);
       },
       "Partition overlap."},
      {"defined after an undefined 1",
       [](sim::Host& h) {
         MbbsPart(h, 0, 0, 4, 4);
         MbbsPart(h, 2, 10, 4, 6);
       },
       "Partition overlap."},
      {"second bound below the first",
       [](sim::Host& h) {
         MbbsPart(h, 0, 0, 4, 4);
         h.SetValue("ALG_MBBS: BBS 0 partition", 3);
         h.SetValue("ALG_MBBS: BBS 1 partition", 2);
       },
       "BBS Partition index error."},
      {"odd pair partition",
       [](sim::Host& h) {
         MbbsPart(h, 0, 0, 4, 4);
         MbbsPart(h, 1, 4, 4, 5);
       },
       "BBS 2 must be aligned to 2."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SchemeDriver drv(kMbbs, parttest::Geometry256());
    c.host(drv.host());
    const HostError e = Raised([&] { drv.SetUp(); });
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.Text(), c.text);
    EXPECT_EQ(e.File(), "BBMgr_MBBS_MPF");
    EXPECT_TRUE(drv.host().FlagSets().empty());
  }
  for (u64 call = 1; call <= 9; ++call) {
    SCOPED_TRACE(call);
    SchemeDriver drv(kMbbs, parttest::Geometry256());
    MbbsPart(drv.host(), 0, 0, 4, 4);
    drv.host().FailMemAllocCall(call);
    EXPECT_EQ(Raised([&] { drv.SetUp(); }).Code(), 545u);
  }
}

TEST(Mbbs, OddLayouts) {
  // Partition 1 overlapping partition 0 is accepted; its gap is empty.
  {
    SchemeDriver drv(kMbbs, parttest::Geometry256());
    MbbsPart(drv.host(), 0, 0, 6, 10);
    MbbsPart(drv.host(), 1, 4, 4, 6);
    drv.SetUp();
    EXPECT_TRUE(drv.host().BlockFlagGet(BLKFLAG_PROGRAM, 5));
    EXPECT_FALSE(drv.host().BlockFlagGet(BLKFLAG_PROGRAM, 8));
    ASSERT_FALSE(drv.PowerUp());
  }
  // An undefined partition 0 in the identity range is passed over.
  {
    SchemeDriver drv(kMbbs, parttest::Geometry256());
    MbbsPart(drv.host(), 1, 4, 2, 2);
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    EXPECT_EQ(MapOf(drv, 0, 3, 7), (std::vector<u32>{kNone, 4, 5, kNone}));
  }
  // Bounds above 15 cap at 15: all identity, undefined partitions 2-15 passed over.
  {
    SchemeDriver drv(kMbbs, parttest::Geometry256());
    MbbsPart(drv.host(), 0, 0, 4, 4);
    MbbsPart(drv.host(), 1, 6, 4, 5);
    drv.host().SetValue("ALG_MBBS: BBS 0 partition", 40);
    drv.host().SetValue("ALG_MBBS: BBS 1 partition", 99);
    drv.SetBadBlocks(0, {7});
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    EXPECT_EQ(MapOf(drv, 0, 6, 11), (std::vector<u32>{6, kNone, 8, 9, 10}));
  }
  // An identity partition past the device: error 32 before any map entry.
  {
    SchemeDriver drv(kMbbs, parttest::Geometry256());
    MbbsPart(drv.host(), 0, 250, 4, 10);
    drv.SetUp();
    const HostError e = Raised([&] { drv.PowerUp(); });
    EXPECT_EQ(e.Code(), 32u);
    EXPECT_EQ(e.Text(), "assert failed: endPart<m_dev_blocks");
  }
  // No good block in an identity partition: the socket fails, later identity partitions stay
  // unmapped on it.
  {
    SchemeDriver drv(kMbbs, parttest::Geometry256());
    MbbsPart(drv.host(), 0, 2, 2, 2);
    MbbsPart(drv.host(), 1, 4, 2, 2);
    drv.host().SetValue("ALG_MBBS: BBS 0 partition", 1);
    drv.host().SetValue("ALG_MBBS: BBS 1 partition", 1);
    drv.SetBadBlocks(3, {2, 3});
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    ASSERT_EQ(drv.host().FailReports().size(), 1u);
    EXPECT_EQ(drv.host().FailReports()[0].dut_mask, 0x8);
    EXPECT_TRUE(parttest::Logged(drv.host(), "Not enough blocks in partition 0 on SKT 1 \n"));
    EXPECT_EQ(MapOf(drv, 3, 2, 6), (std::vector<u32>{kNone, kNone, kNone, kNone}));
    EXPECT_EQ(MapOf(drv, 2, 2, 6), (std::vector<u32>{2, 3, 4, 5}));
  }
}

// ---------------------------------------------------------------- MTK_MTD_MP (0xD5)

// 64 pages of 2048 bytes: a block is 131072 bytes.
schemetest::Geometry MtkGeometry() {
  schemetest::Geometry g = parttest::Geometry256();
  g.pages_per_block = 64;
  g.img_blocks = 16;
  return g;
}

TEST(MtkMtd, PackedPartitions) {
  SchemeDriver drv(kMtk, MtkGeometry());
  drv.host().SetValue("Partition 0 Physical Start", 0);
  drv.host().SetValue("Partition 0 Data Size", 262144);
  drv.host().SetValue("Partition 1 Physical Start", 1048576);
  drv.host().SetValue("Partition 1 Data Size", 196608);  // one and a half: one block
  drv.host().SetValue("Partition 2 Data Size", 131072);  // no physical start: not in use
  drv.host().SetValue("Partition 3 Physical Start", 2097152);
  drv.host().SetValue("Partition 3 Data Size", 131072);
  drv.SetBadBlocks(1, {1});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  EXPECT_TRUE(parttest::Logged(drv.host(),
                               "Partition #1: PhyStartBlock#8, DataStartBlock#2, DataBlocks#1\n"));
  EXPECT_TRUE(parttest::Logged(drv.host(),
                               "Partition #3: PhyStartBlock#16, DataStartBlock#4, DataBlocks#1\n"));
  EXPECT_EQ(MapOf(drv, 0, 0, 3), (std::vector<u32>{0, 1, 8}));
  EXPECT_EQ(MapOf(drv, 1, 0, 3), (std::vector<u32>{0, 2, 9}));
  EXPECT_EQ(MapOf(drv, 1, 4, 5), (std::vector<u32>{17}));
  for (u32 b = 0; b < 8; ++b)
    EXPECT_EQ(drv.host().BlockFlagGet(BLKFLAG_PROGRAM, b), b <= 2 || b == 4) << b;
  const HostError e = Raised([&] {
    u32 phys[4];
    drv.mgr()->BlockNumTranslate(3, phys);
  });
  EXPECT_EQ(e.Code(), 40u);
  EXPECT_FALSE(e.HasText());
  EXPECT_EQ(drv.mgr()->NumBlocksProgGet(), 16u);
  EXPECT_EQ(drv.mgr()->NumBlocksReadGet(), 16u);
}

TEST(MtkMtd, OverlapRefusedAndPastTheDevice) {
  {
    SchemeDriver drv(kMtk, MtkGeometry());
    drv.host().SetValue("Partition 0 Physical Start", 0);
    drv.host().SetValue("Partition 0 Data Size", 4 * 131072);
    drv.host().SetValue("Partition 1 Physical Start", 3 * 131072);
    drv.host().SetValue("Partition 1 Data Size", 131072);
    const HostError e = Raised([&] { drv.SetUp(); });
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.Text(), "Partition 1 overlaps partition 0 on the device.");
    EXPECT_TRUE(drv.host().FlagSets().empty());
  }
  {
    SchemeDriver drv(kMtk, MtkGeometry());
    drv.host().SetValue("Partition 0 Physical Start", 255 * 131072);
    drv.host().SetValue("Partition 0 Data Size", 131072);
    drv.SetBadBlocks(2, {3});
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    const HostError e = Raised([&] {
      u32 phys[4];
      drv.mgr()->BlockNumTranslate(0, phys);
    });
    EXPECT_EQ(e.Code(), 40u);
  }
}

}  // namespace
