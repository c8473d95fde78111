// "Skip Avaya" (0x10B) through the scheme driver: the program selection of the partitions, the
// contiguity check, the per-socket partition head and its page, and the set-up refusals.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/partition/AvayaSupport.h"
#include "tests/partition/PartitionJob.h"

namespace {

using avayatest::kScheme;
using avayatest::Part;
using schemetest::SchemeDriver;

constexpr u32 kMain = 2048, kSpare = 64, kBlockBytes = 2 * kMain;  // Geometry256: 2 pages

// The example layout: partitions 1-3 at 4-9 (4 data blocks), 10-19 (8), 20-99 (50).
const std::vector<Part> kThree = {{4, 9, 4}, {10, 19, 8}, {20, 99, 50}};

// Only the partitions given are set; the others are missing.
void SetParts(sim::Host& host, const std::vector<Part>& parts, u32 first = 1) {
  for (size_t i = 0; i < parts.size(); ++i) {
    const u32 n = first + static_cast<u32>(i);
    if (parts[i].start != avayatest::kNone) host.SetValue(parttest::Name("QMP", n, "Start"), parts[i].start);
    if (parts[i].end != avayatest::kNone) host.SetValue(parttest::Name("QMP", n, "End"), parts[i].end);
    host.SetValue(parttest::Name("QMP", n, "Length"), parts[i].length);
  }
}

HostError Raised(const std::function<void()>& f) {
  try {
    f();
  } catch (const HostError& e) {
    return e;
  }
  ADD_FAILURE() << "no error report";
  return HostError(0, 0, "", "", false);
}

// Page 0 of logical block 0 as the scheme hands it to one DUT.
std::vector<u8> HeadPageOf(SchemeDriver& drv, u32 dut) {
  std::vector<u8> image = drv.Image();
  ImagePageInfo w{};
  w.beg_data_p = image.data();
  w.end_data_p = image.data() + image.size() - 1;
  w.num_blocks = drv.geometry().img_blocks;
  w.sb_img_offset = ~0ull;
  BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
  u8* data[4] = {};
  drv.mgr()->PageDataGet(0, 0, mode, data, w);
  EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
  const u32 bytes = drv.geometry().PageBytes();
  return data[dut] == nullptr ? std::vector<u8>{} : std::vector<u8>(data[dut], data[dut] + bytes);
}

TEST(SkipAvaya, DeselectsTheBlocksOutsideThePartitionsDataAndKeepsBlock0) {
  SchemeDriver drv(kScheme, parttest::Geometry256());
  SetParts(drv.host(), kThree);
  drv.SetUp();
  std::vector<std::pair<u32, bool>> calls;
  for (const sim::FlagSet& f : drv.host().FlagSets()) {
    EXPECT_EQ(f.array, BLKFLAG_PROGRAM);
    calls.emplace_back(f.sector, f.selected);
  }
  std::vector<std::pair<u32, bool>> want;
  for (u32 b : parttest::Down(255, 70)) want.emplace_back(b, false);
  for (u32 b : {19u, 18u, 9u, 8u, 3u, 2u, 1u, 0u}) want.emplace_back(b, false);
  want.emplace_back(0, true);
  EXPECT_EQ(calls, want);
  EXPECT_EQ(drv.host().Commits(), 2);
  for (u32 b = 0; b < 256; ++b) {
    const bool selected = b == 0 || (b >= 4 && b < 8) || (b >= 10 && b < 18) || (b >= 20 && b < 70);
    EXPECT_EQ(drv.host().Committed(BLKFLAG_PROGRAM, b), selected) << b;
  }
}

TEST(SkipAvaya, ContiguityCheck) {
  std::vector<Part> sixteen;
  for (u32 i = 0; i < 16; ++i) sixteen.push_back({10 * i + 1, 10 * i + 10, 8});
  const struct {
    const char* name;
    std::vector<Part> parts;
    const char* line;  // second event-log line; null = accepted
  } cases[] = {
      {"one block after the end", kThree, nullptr},
      {"all sixteen", sixteen, nullptr},
      {"two blocks after the end", {{4, 9, 4}, {11, 19, 8}},
       "Partition 1 start 11 not contiguous with Parition 0 end 9\n"},
      {"overlapping", {{4, 9, 4}, {10, 19, 8}, {19, 30, 8}},
       "Partition 2 start 19 not contiguous with Parition 1 end 19\n"},
      // A partition in use after one that is not.
      {"hole", {{4, 9, 4}, {avayatest::kNone, avayatest::kNone, 0}, {20, 99, 50}},
       "Partition 2 start 20 not contiguous with Parition 1 end -1\n"},
      {"partition 1 missing", {{avayatest::kNone, avayatest::kNone, 0}, {10, 19, 8}},
       "Partition 1 start 10 not contiguous with Parition 0 end -1\n"},
      // Data reaching past the next start leave no run to deselect; the layout is contiguous.
      {"data past the partition", {{4, 9, 8}, {10, 19, 8}}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SchemeDriver drv(kScheme, parttest::Geometry256());
    SetParts(drv.host(), c.parts);
    if (c.line == nullptr) {
      drv.SetUp();
      EXPECT_FALSE(parttest::Logged(drv.host(), "BBMgr_Skip_Avaya::Initialize===> Partition table check failed!"));
      continue;
    }
    const HostError e = Raised([&] { drv.SetUp(); });
    EXPECT_EQ(e.Code(), 40u);
    EXPECT_EQ(e.File(), "BBMgr_Skip_Avaya");
    EXPECT_FALSE(e.HasText());
    EXPECT_TRUE(parttest::Logged(drv.host(), "BBMgr_Skip_Avaya::Initialize===> Partition table check failed!"));
    EXPECT_TRUE(parttest::Logged(drv.host(), c.line));
  }
}

TEST(SkipAvaya, EachSocketsHeadDescribesItsOwnDevice) {
  SchemeDriver drv(kScheme, parttest::Geometry256());
  SetParts(drv.host(), kThree);
  const std::vector<std::vector<u32>> bad = {{}, {5}, {15, 150}, {2, 30, 31}};
  for (u32 d = 0; d < 4; ++d) drv.SetBadBlocks(d, bad[d]);
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  drv.Program();
  EXPECT_TRUE(drv.Problems().empty());

  for (u32 d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    const auto entries = avayatest::Entries(kThree, bad[d], kBlockBytes);
    const std::vector<u8> head = avayatest::Head(entries);
    const std::vector<u8>* page = drv.Page(d, 0, 0);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(*page, avayatest::HeadPage(head, kMain, kSpare));
    // The other pages are the image's.
    EXPECT_EQ(*drv.Page(d, 0, 1), drv.ImagePage(0, 1));
    EXPECT_EQ(*drv.Page(d, drv.Phys(4)[d], 0), drv.ImagePage(4, 0));
  }
  // Worked values: a socket without bad blocks, and one with a bad block in partition 1.
  const std::vector<u8> p0 = *drv.Page(0, 0, 0), p1 = *drv.Page(1, 0, 0);
  EXPECT_EQ(avayatest::Le32(p0, 8), 4 * kBlockBytes);
  EXPECT_EQ(avayatest::Le32(p0, 12), 4 * kBlockBytes);
  EXPECT_EQ(avayatest::Le32(p0, 16), 6 * kBlockBytes);
  EXPECT_EQ(avayatest::Le32(p0, 36), 10 * kBlockBytes);
  EXPECT_EQ(avayatest::Le32(p0, 64), 20 * kBlockBytes);
  EXPECT_EQ(avayatest::Le32(p1, 16), 7 * kBlockBytes);
  EXPECT_EQ(avayatest::Le32(p1, 36), 11 * kBlockBytes);
  EXPECT_EQ(avayatest::Le32(p1, 64), 21 * kBlockBytes);
  EXPECT_EQ(avayatest::Le32(p1, 72), 80 * kBlockBytes);
  // Partitions 4-9 are not defined: zero fields, names kept.
  for (u32 j = 3; j < 9; ++j) {
    for (u32 k = 0; k < 12; ++k) EXPECT_EQ(p0[8 + 28 * j + k], 0) << j;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&p0[20 + 28 * j])), avayatest::kNames[j]);
  }
  // The head bytes as the target reads them.
  EXPECT_EQ(std::vector<u8>(p0.begin(), p0.begin() + 8), (std::vector<u8>{0xAD, 0xF1, 0x05, 0xB0, 9, 0, 0, 0}));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&p0[20])), "boot1");
  // Quarters 1-3 of the head page are all 0xFF.
  const std::vector<u8> ff_parity = ecc_test::Hex("10 AE D1 F6 12 6C 65 3D 68 86 1A DB 4A");
  for (u32 j = 1; j < 4; ++j)
    EXPECT_EQ(std::vector<u8>(p0.begin() + kMain + 16 * j + 3, p0.begin() + kMain + 16 * j + 16), ff_parity);
}

TEST(SkipAvaya, EveryPowerUpRebuildsTheHeadFromItsScan) {
  SchemeDriver drv(kScheme, parttest::Geometry256());
  SetParts(drv.host(), kThree);
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  const std::vector<u8> before = HeadPageOf(drv, 2);
  EXPECT_EQ(avayatest::Le32(before, 36), 10 * kBlockBytes);
  drv.SetBadBlocks(2, {6});
  ASSERT_FALSE(drv.PowerUp());
  const std::vector<u8> after = HeadPageOf(drv, 2);
  EXPECT_EQ(after, avayatest::HeadPage(avayatest::Head(avayatest::Entries(kThree, {6}, kBlockBytes)), kMain, kSpare));
  EXPECT_EQ(avayatest::Le32(after, 36), 11 * kBlockBytes);
  EXPECT_EQ(HeadPageOf(drv, 0), before);
}

// A partition end whose block lies past the device on one socket: the skip translation's range
// error at power-up.
TEST(SkipAvaya, PartitionEndBeyondTheDeviceStopsThePowerUp) {
  SchemeDriver drv(kScheme, parttest::Geometry256());
  SetParts(drv.host(), {{1, 255, 200}});
  drv.SetBadBlocks(3, {100});
  drv.SetUp();
  const HostError e = Raised([&] { drv.PowerUp(); });
  EXPECT_EQ(e.Code(), 40u);
  EXPECT_EQ(e.File(), "BBMgr_Skip");
}

TEST(SkipAvaya, PageGeometries) {
  const struct {
    u32 main, spare;
    bool accepted;
  } cases[] = {{2048, 64, true}, {4096, 128, true}, {4096, 224, true},
               {512, 16, false}, {2048, 32, false}, {1024, 64, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.main) + " + " + std::to_string(c.spare));
    schemetest::Geometry g = parttest::Geometry256();
    g.main_words = c.main;
    g.spare_words = c.spare;
    g.img_blocks = 8;
    SchemeDriver drv(kScheme, g);
    SetParts(drv.host(), {{1, 4, 2}});
    if (!c.accepted) {
      const HostError e = Raised([&] { drv.SetUp(); });
      EXPECT_EQ(e.Code(), 553u);
      EXPECT_EQ(e.File(), "BBMgr_Skip_Avaya");
      continue;
    }
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    const std::vector<u8> page = HeadPageOf(drv, 0);
    const auto head = avayatest::Head(avayatest::Entries({{1, 4, 2}}, {}, 2 * c.main));
    EXPECT_EQ(page, avayatest::HeadPage(head, c.main, c.spare));
  }
}

TEST(SkipAvaya, HostMemoryRefusedIsReported) {
  // The head buffer, then the four page buffers.
  for (u64 call = 1; call <= 5; ++call) {
    SCOPED_TRACE(call);
    SchemeDriver drv(kScheme, parttest::Geometry256());
    SetParts(drv.host(), kThree);
    drv.host().FailMemAllocCall(call);
    const HostError e = Raised([&] { drv.SetUp(); });
    EXPECT_EQ(e.Code(), 545u);
    EXPECT_EQ(e.File(), "BBMgr_Skip_Avaya");
  }
}

}  // namespace
