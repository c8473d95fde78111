// "TI X-Loader and FFX3.0" (0x8D) through the scheme driver: the boot areas and their paddings,
// the FlashFX area's walk and BMP page, the sockets it fails and the set-ups it refuses.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "schemes/reserve_fs/BBMgr_TI_XL_FFX3.h"
#include "schemes/reserve_fs/FlashFXBMP.h"
#include "tests/flashfx/FlashFXSupport.h"

namespace {

using schemetest::Geometry;
using schemetest::SchemeDriver;
constexpr u32 NO = 0xFFFFFFFFu;
constexpr u32 BAD = FlashFXBMP::BAD;
constexpr u32 MAP = FlashFXBMP::MAP;

// 1024 blocks of 2048 + 64 bytes, 20 bad blocks at most: RBA 1004 .. 1023.
Geometry Geo20(u32 main_words = 2048, u32 spare_words = 64, u32 pages = 2) {
  Geometry g = ffxtest::Geo(1024, main_words, spare_words, 8, pages);
  g.blk_bad_max = 20;
  return g;
}

class Ti {
 public:
  explicit Ti(const Geometry& g = Geo20()) : drv_(ffxtest::kTIXLoader, g) {
    drv_.SetImage(std::vector<u8>(static_cast<size_t>(g.BlockBytes()), 0xFF));
  }
  SchemeDriver& drv() { return drv_; }
  sim::Host& host() { return drv_.host(); }
  BBMgr_TI_XL_FFX3* m() { return dynamic_cast<BBMgr_TI_XL_FFX3*>(drv_.mgr()); }
  // Set-up and power-up; true when the job would stop.
  bool Start(const std::array<std::vector<u32>, 4>& bad = {}) {
    for (u32 d = 0; d < 4; ++d) drv_.SetBadBlocks(d, bad[d]);
    drv_.SetUp();
    EXPECT_NE(m(), nullptr);
    return drv_.PowerUp();
  }
  std::array<u32, 4> Translate(u32 logical) {
    std::array<u32, 4> phys{};
    m()->BlockNumTranslate(logical, phys.data());
    return phys;
  }
  // DUT d's blocks for logical blocks [from, to).
  std::vector<u32> Blocks(u32 d, u32 from, u32 to) {
    std::vector<u32> out;
    for (u32 l = from; l < to; ++l) out.push_back(Translate(l)[d]);
    return out;
  }
  std::vector<u8> Bmp(u32 d, u32 c) {
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    u8* data[4] = {};
    ImagePageInfo w{};
    m()->PageDataGet(m()->m_DataBlocks + c, 0, mode, data, w);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
    return std::vector<u8>(data[d], data[d] + drv_.geometry().PageBytes());
  }
  std::map<u32, u32> Map(const std::vector<u8>& page) {
    std::map<u32, u32> out;
    for (u32 e = 0; e < FlashFXBMP::MapEntries(drv_.geometry().MainBytes()); ++e)
      if (ffxtest::Le32(&page[32 + 4 * e]) != FlashFXBMP::FREE)
        out[e] = ffxtest::Le32(&page[32 + 4 * e]);
    return out;
  }

 private:
  SchemeDriver drv_;
};

std::vector<u32> Seq(u32 from, u32 to) {
  std::vector<u32> v;
  for (u32 b = from; b < to; ++b) v.push_back(b);
  return v;
}
std::vector<u32> Nones(u32 n) { return std::vector<u32>(n, NO); }

TEST(TIXLoader, DefaultAreas) {
  Ti t;
  ASSERT_FALSE(t.Start());
  BBMgr_TI_XL_FFX3& m = *t.m();
  EXPECT_EQ(m.m_Image1Padding, 1u);
  EXPECT_EQ(m.m_Image2Padding, 56u);
  EXPECT_EQ(m.m_RBAStart, 1004u);
  EXPECT_EQ(m.m_DataBlocks, 1004u);
  EXPECT_EQ(m.NumBlocksProgGet(), 1006u);
  for (u32 d = 0; d < 4; ++d) {
    EXPECT_EQ(t.Blocks(d, 0, 52), Seq(0, 52));
    EXPECT_EQ(t.Blocks(d, 52, 53), Nones(1));
    EXPECT_EQ(t.Blocks(d, 53, 109), Seq(53, 109));
    EXPECT_EQ(t.Blocks(d, 109, 165), Nones(56));
    EXPECT_EQ(t.Blocks(d, 165, 170), Seq(165, 170));
  }
  EXPECT_EQ(t.Translate(1003)[0], 1003u);
  EXPECT_EQ(t.Translate(1004), (std::array<u32, 4>{1022, 1022, 1022, 1022}));
  EXPECT_EQ(t.Translate(1005), (std::array<u32, 4>{1023, 1023, 1023, 1023}));
  // The paddings deselected, the map blocks selected, one commit.
  EXPECT_EQ(t.host().Commits(), 1);
  EXPECT_FALSE(t.host().Committed(BLKFLAG_PROGRAM, 52));
  for (u32 b = 109; b < 165; ++b) EXPECT_FALSE(t.host().Committed(BLKFLAG_PROGRAM, b)) << b;
  EXPECT_TRUE(t.host().Committed(BLKFLAG_PROGRAM, 51));
  EXPECT_TRUE(t.host().Committed(BLKFLAG_PROGRAM, 108));
  EXPECT_TRUE(t.host().Committed(BLKFLAG_PROGRAM, 1005));
  EXPECT_TRUE(ffxtest::Logged(t.host(), "1st ptn, start at blk #0, total #52 blks\n"));
  EXPECT_TRUE(ffxtest::Logged(t.host(), "2nd ptn, start at blk #53, total #56 blks\n"));
  EXPECT_TRUE(ffxtest::Logged(t.host(), "FFX ptn, start at blk #165\n"));
  EXPECT_FALSE(m.HasSpecialBBmark());

  // The page of the FlashFX area: F = 859, R = 20, U = 839; the block of 2 x 2048 words.
  const std::vector<u8> page = t.Bmp(0, 1);
  EXPECT_EQ(ffxtest::Slice(page.data(), 0, 32),
            (std::vector<u8>{0xDB, 0xC0, 0x95, 0x77, 0x7A, 0x5C, 0xF7, 0x2C, 0x47, 0x03, 0x00,
                             0x80, 0x00, 0x10, 0xFF, 0xFF, 0x47, 0x03, 0x00, 0x80, 0x00, 0x10,
                             0x00, 0x08, 0xFF, 0xFF, 0x14, 0x80, 0x14, 0x80, 0xFF, 0xFF}));
  EXPECT_EQ(t.Map(page), (std::map<u32, u32>{{0, MAP}, {1, MAP}}));
  EXPECT_EQ(ffxtest::Slice(page.data(), 2048, 64), std::vector<u8>(64, 0xFF));
}

// The block size is counted in device words and cut to 16 bits before its parity.
TEST(TIXLoader, BlockSizeField) {
  struct Case {
    u32 main_words, spare_words, pages;
    u16 stored;
  };
  for (const Case& c : {Case{2048, 64, 64, 0x8000}, Case{512, 16, 32, 0x4000},
                        Case{2048, 64, 2, 0x1000}, Case{512, 16, 3, 0x8600}}) {
    Ti t(Geo20(c.main_words, c.spare_words, c.pages));
    ASSERT_FALSE(t.Start());
    const std::vector<u8> page = t.Bmp(2, 0);
    EXPECT_EQ(page[12] | page[13] << 8, c.stored) << c.main_words << " x " << c.pages;
    EXPECT_EQ(page[20] | page[21] << 8, c.stored);
  }
}

// Bad blocks slide each image into its padding; too many fail the socket with its image's line.
TEST(TIXLoader, BootAreasAndPaddings) {
  Ti t;
  ASSERT_FALSE(t.Start({{{10}, {10, 20}, {52, 53}, {60, 100, 108, 164}}}));
  const auto& fails = t.host().FailReports();
  ASSERT_EQ(fails.size(), 1u);
  EXPECT_EQ(fails[0].dut_mask, 2u);
  EXPECT_TRUE(ffxtest::Logged(t.host(),
                              "There are too many bad blocks in Image 1 on the device "
                              "need:2 blocks of padding on DUT3 \n"));
  // DUT 0: image 1 one block up from 10.
  std::vector<u32> want = Seq(0, 10);
  for (u32 b = 11; b <= 52; ++b) want.push_back(b);
  EXPECT_EQ(t.Blocks(0, 0, 52), want);
  EXPECT_EQ(t.Blocks(0, 53, 109), Seq(53, 109));
  // DUT 1 failed: the host went on, so it is mapped, but its last image-1 block would sit on
  // image 2's first block and gets none.
  EXPECT_EQ(t.Blocks(1, 50, 53), (std::vector<u32>{52, NO, NO}));
  EXPECT_EQ(t.Blocks(1, 53, 54), (std::vector<u32>{53}));
  // DUT 2: 52 is image 1's padding, 53 counts for image 2.
  EXPECT_EQ(t.Blocks(2, 0, 52), Seq(0, 52));
  EXPECT_EQ(t.Blocks(2, 53, 109), Seq(54, 110));
  // DUT 3: three bad blocks in image 2's area, one in its padding.
  want = Seq(53, 60);
  for (u32 b = 61; b < 111; ++b)
    if (b != 100 && b != 108) want.push_back(b);
  want.push_back(111);
  EXPECT_EQ(t.Blocks(3, 53, 109), want);

  Ti t2;
  t2.host().SetValue("TI Partition: 2nd Image Code Size (blocks)", 114);
  t2.host().SetValue("TI Partition: FS Image Start Block", 170);
  EXPECT_FALSE(t2.Start({{{}, {}, {}, {60, 61, 62, 63, 64}}}));
  EXPECT_TRUE(ffxtest::Logged(t2.host(),
                              "There are too many bad blocks in Image 2 on the device "
                              "need:5 blocks of padding on DUT1 \n"));
  EXPECT_EQ(t2.Blocks(3, 160, 170),
            (std::vector<u32>{165, 166, 167, 168, 169, NO, NO, NO, NO, NO}));
}

// Bad blocks before image 1 push that section up; the block pushed into image 1 gets none and
// the socket is failed.
TEST(TIXLoader, SectionBeforeImage1) {
  Ti t;
  t.host().SetValue("TI Parition: 1st Image Start Block", 3);
  t.host().SetValue("TI Partition: 1st Image Code Size (blocks)", 49);
  EXPECT_FALSE(t.Start({{{1}, {}, {}, {}}}));
  EXPECT_TRUE(ffxtest::Logged(t.host(), "1st ptn, start at blk #3, total #49 blks\n"));
  EXPECT_EQ(t.Blocks(0, 0, 4), (std::vector<u32>{0, 2, NO, 3}));
  EXPECT_EQ(t.Blocks(1, 0, 4), (std::vector<u32>{0, 1, 2, 3}));
  ASSERT_EQ(t.host().FailReports().size(), 1u);
  EXPECT_EQ(t.host().FailReports()[0].dut_mask, 1u);
  EXPECT_TRUE(ffxtest::Logged(t.host(), "Too many bad blocks before Image 1 on DUT4 \n"));
}

// The FlashFX area: boot-area bad blocks are passed over, replacement entries are relative to
// the FS start with odd parity; a walk running out of RBA blocks fails the socket once.
TEST(TIXLoader, FlashFXAreaWalk) {
  std::vector<u32> many = Seq(200, 218);  // 18 + the given-up top: one too many
  many.insert(many.begin(), 10);
  many.push_back(1022);
  Ti t;
  ASSERT_FALSE(t.Start({{{3, 170, 1023}, {60, 165, 166, 1010}, many, {52, 200, 1021, 1022}}}));
  EXPECT_EQ(t.Map(t.Bmp(0, 0)),
            (std::map<u32, u32>{{0, BAD}, {1, MAP}, {2, MAP}, {3, 0x80000005}}));
  EXPECT_EQ(t.Translate(170)[0], 1020u);
  EXPECT_EQ(t.Translate(1004)[0], 1021u);
  EXPECT_EQ(t.Map(t.Bmp(1, 1)),
            (std::map<u32, u32>{{0, MAP}, {1, MAP}, {2, 0x80000000}, {3, 0x00000001}}));
  EXPECT_EQ(t.Translate(165)[1], 1021u);
  EXPECT_EQ(t.Translate(166)[1], 1020u);
  EXPECT_EQ(t.Map(t.Bmp(3, 0)),
            (std::map<u32, u32>{{0, BAD}, {1, BAD}, {2, BAD}, {3, MAP}, {4, MAP}, {5, 0x23}}));
  EXPECT_EQ(t.Translate(200)[3], 1018u);
  EXPECT_EQ(t.Translate(1004)[3], 1019u);

  ASSERT_EQ(t.host().FailReports().size(), 1u);
  EXPECT_EQ(t.host().FailReports()[0].dut_mask, 4u);
  EXPECT_TRUE(
      ffxtest::Logged(t.host(), "Reserved block array too small, need:20 blocks on DUT3 \n"));
  EXPECT_EQ(t.Translate(215)[2], 1004u);
  EXPECT_EQ(t.Translate(216)[2], NO);
  EXPECT_EQ(t.Translate(217)[2], NO);
}

TEST(TIXLoader, SetUpsRefused) {
  struct Case {
    std::vector<std::pair<const char*, u32>> values;
    Geometry g;
    std::string text;
  };
  const Case cases[] = {
      {{{"TI Partition: 2nd Image Start Block", 0}},
       Geo20(),
       "Image 1 followed by 2 then File System"},
      {{{"TI Partition: 1st Image Code Size (blocks)", 54}},
       Geo20(),
       "Image 1 area overlaps Image 2 area."},
      {{{"TI Partition: 2nd Image Code Size (blocks)", 113}},
       Geo20(),
       "Image 2 area overlaps File System area."},
      {{{"TI Partition: FS Image Start Block", 1004}},
       Geo20(),
       "File System area start is past the image data."},
      {{}, Geo20(8192, 256), "Page too large for the BMP map table."},
  };
  for (const Case& c : cases) {
    Ti t(c.g);
    for (const auto& [name, value] : c.values) t.host().SetValue(name, value);
    const HostError e = ffxtest::Raised([&] { t.drv().SetUp(); });
    EXPECT_EQ(e.Code(), ALG_ERR_GENERAL);
    EXPECT_EQ(e.Text(), c.text);
    EXPECT_EQ(e.File(), "BBMgr_TI_XL_FFX3");
  }
}

}  // namespace
