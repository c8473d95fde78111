// "FlashFX Pro 3.0 with MarvelECC" (0x8E) through the scheme driver: the top-down walk, the
// Monahans codes of the BMP page on both bus widths, the sockets it fails and the geometries it
// refuses.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "schemes/reserve_fs/BBMgr_Datalight_v3.h"
#include "schemes/reserve_fs/BBMgr_Datalight_v3_MVECC.h"
#include "schemes/reserve_fs/FlashFXBMP.h"
#include "tests/flashfx/FlashFXSupport.h"

namespace {

using schemetest::Geometry;
using schemetest::SchemeDriver;
constexpr u32 NO = 0xFFFFFFFFu;
constexpr u32 BAD = FlashFXBMP::BAD;
constexpr u32 MAP = FlashFXBMP::MAP;

class Mv {
 public:
  explicit Mv(const Geometry& g = ffxtest::Geo(), u32 id = ffxtest::kFFX3Marvell) : drv_(id, g) {
    drv_.SetImage(std::vector<u8>(static_cast<size_t>(g.BlockBytes()), 0xFF));
  }
  SchemeDriver& drv() { return drv_; }
  sim::Host& host() { return drv_.host(); }
  BadBlockMgr* m() { return drv_.mgr(); }
  u32 DataBlocks() { return m()->NumBlocksReadGet(); }
  void Start(const std::array<std::vector<u32>, 4>& bad = {}) {
    for (u32 d = 0; d < 4; ++d) drv_.SetBadBlocks(d, bad[d]);
    drv_.SetUp();
    ASSERT_FALSE(drv_.PowerUp());
  }
  std::array<u32, 4> Translate(u32 logical) {
    std::array<u32, 4> phys{};
    m()->BlockNumTranslate(logical, phys.data());
    return phys;
  }
  // Page 0 of map copy c for DUT d, as handed out.
  std::vector<u8> Bmp(u32 d, u32 c) {
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    u8* data[4] = {};
    ImagePageInfo w{};
    m()->PageDataGet(DataBlocks() + c, 0, mode, data, w);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
    return std::vector<u8>(data[d], data[d] + drv_.geometry().PageBytes());
  }
  // The non-free map entries of a page.
  std::map<u32, u32> Map(const std::vector<u8>& page) {
    const bool x16 = drv_.geometry().data_width == 16;
    const std::vector<u8> l = ffxtest::Logical(page.data(), static_cast<u32>(page.size()), x16);
    std::map<u32, u32> out;
    for (u32 e = 0; e < FlashFXBMP::MapEntries(drv_.geometry().MainBytes()); ++e)
      if (ffxtest::Le32(&l[32 + 4 * e]) != FlashFXBMP::FREE) out[e] = ffxtest::Le32(&l[32 + 4 * e]);
    return out;
  }

 private:
  SchemeDriver drv_;
};

std::vector<u32> Range(u32 from, u32 n) {
  std::vector<u32> v;
  for (u32 i = 0; i < n; ++i) v.push_back(from + i);
  return v;
}

// The page is 0x4C's page (header and map) with the code of each 512-byte chunk at spare
// 40 + 6i, pair-swapped on a 16-bit bus; the rest of the spare stays 0xFF.
TEST(FlashFX3Marvell, BmpPageCodesOnBothBuses) {
  struct Case {
    u32 main_words, spare_words;
    u8 width;
  };
  for (const Case& c :
       {Case{2048, 64, 8}, Case{1024, 32, 16}, Case{4096, 128, 8}, Case{512, 64, 8}}) {
    SCOPED_TRACE(std::to_string(c.main_words) + " words x" + std::to_string(c.width));
    const Geometry g = ffxtest::Geo(1024, c.main_words, c.spare_words, c.width, 2);
    Mv mv(g);
    mv.Start();
    Mv base(g, ffxtest::kFFX3);
    base.Start();
    const u32 main = g.MainBytes();
    const bool x16 = c.width == 16;
    for (u32 copy = 0; copy < 2; ++copy) {
      const std::vector<u8> raw = mv.Bmp(1, copy);
      EXPECT_EQ(ffxtest::Slice(raw.data(), 0, main),
                ffxtest::Slice(base.Bmp(1, copy).data(), 0, main));
      const std::vector<u8> page = ffxtest::Logical(raw.data(), g.PageBytes(), x16);
      std::vector<u8> spare(g.PageBytes() - main, 0xFF);
      for (u32 i = 0; i < main / 512; ++i) {
        const std::vector<u8> code = ffxtest::MonahansReference(&page[512 * i]);
        std::copy(code.begin(), code.end(), spare.begin() + 40 + 6 * i);
      }
      EXPECT_EQ(ffxtest::Slice(page.data(), main, g.PageBytes() - main), spare);
    }
    if (x16) {
      // Bus bytes 40.. of the spare hold code bytes 1, 0, 3, 2, 5, 4.
      const std::vector<u8> raw = mv.Bmp(0, 0);
      const std::vector<u8> code =
          ffxtest::MonahansReference(ffxtest::Logical(raw.data(), 512, true).data());
      EXPECT_EQ(ffxtest::Slice(raw.data(), main + 40, 6),
                (std::vector<u8>{code[1], code[0], code[3], code[2], code[5], code[4]}));
      const u16* t = mv.m()->GetSpecialBBmark();
      ASSERT_NE(t, nullptr);
      EXPECT_EQ(std::vector<u16>(t, t + 7), (std::vector<u16>{3, 0, 3, 0, 0, 0, 15}));
    }
  }
  // The code itself: all 0x00 and all 0xFF give six zero bytes; x16 words are read high byte
  // first.
  u8 code[6];
  const std::vector<u8> zeros(512, 0x00), ones(512, 0xFF);
  BBMgrDatalight_v3MVECC::ECC_Monahans_6BYTE(zeros.data(), code, 1);
  EXPECT_EQ(std::vector<u8>(code, code + 6), std::vector<u8>(6, 0));
  BBMgrDatalight_v3MVECC::ECC_Monahans_6BYTE(ones.data(), code, 2);
  EXPECT_EQ(std::vector<u8>(code, code + 6), std::vector<u8>(6, 0));
  std::vector<u8> data(512);
  for (u32 i = 0; i < 512; ++i) data[i] = static_cast<u8>(i * 37 + (i >> 3));
  BBMgrDatalight_v3MVECC::ECC_Monahans_6BYTE(data.data(), code, 1);
  EXPECT_EQ(std::vector<u8>(code, code + 6), ffxtest::MonahansReference(data.data()));
  std::vector<u8> swapped = ffxtest::Logical(data.data(), 512, true);
  BBMgrDatalight_v3MVECC::ECC_Monahans_6BYTE(swapped.data(), code, 2);
  EXPECT_EQ(std::vector<u8>(code, code + 6), ffxtest::MonahansReference(data.data()));
}

// The top-down walk on 1024 blocks (RBA 1000 .. 1023, E = 504) per socket.
TEST(FlashFX3Marvell, TopDownWalk) {
  struct Case {
    std::vector<u32> bad;
    std::map<u32, u32> map;
    u32 lower;                    // copy 0's block
    std::map<u32, u32> replaced;  // bad block -> its block
  };
  const Case cases[] = {
      // no bad blocks: as 0x4C
      {{}, {{0, MAP}, {1, MAP}}, 1022, {}},
      // top block bad: map blocks 1021/1022, the first replacement 1020
      {{5, 1023}, {{0, BAD}, {1, MAP}, {2, MAP}, {3, 0x80000005}}, 1021, {{5, 1020}}},
      // top good, the one below bad: the top block is given up
      {{5, 9, 1022},
       {{0, BAD}, {1, BAD}, {2, MAP}, {3, MAP}, {4, 0x80000005}, {5, 0x80000009}},
       1020,
       {{5, 1019}, {9, 1018}}},
      // a bad block met by the replacements is passed; one below the last stays free
      {{2, 3, 1019, 1005},
       {{0, MAP}, {1, MAP}, {2, 0x80000002}, {3, 0x80000003}},
       1022,
       {{2, 1021}, {3, 1020}}},
  };
  std::array<std::vector<u32>, 4> bad;
  for (u32 d = 0; d < 4; ++d) bad[d] = cases[d].bad;
  std::sort(bad[3].begin(), bad[3].end());
  Mv mv;
  mv.Start(bad);
  for (u32 d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    EXPECT_EQ(mv.Map(mv.Bmp(d, 0)), cases[d].map);
    EXPECT_EQ(mv.Map(mv.Bmp(d, 1)), cases[d].map);
    EXPECT_EQ(mv.Translate(1000)[d], cases[d].lower);
    EXPECT_EQ(mv.Translate(1001)[d], cases[d].lower + 1);
    for (const auto& [from, to] : cases[d].replaced) EXPECT_EQ(mv.Translate(from)[d], to) << from;
  }
  EXPECT_TRUE(mv.host().FailReports().empty());

  // A replacement passing a bad RBA block appends it; one exactly at the RBA start gets none.
  Mv m2;
  m2.Start({{{4, 1000, 1021}, {}, {}, {}}});
  EXPECT_EQ(m2.Map(m2.Bmp(0, 0)),
            (std::map<u32, u32>{{0, MAP}, {1, MAP}, {2, BAD}, {3, 0x80000004}}));
  EXPECT_EQ(m2.Translate(4)[0], 1020u);
  EXPECT_EQ(m2.Translate(1000)[0], 1022u);
}

// A socket whose walk runs out of RBA blocks is failed once, and its bad blocks past the RBA's
// end get no block; the count checks still fail it as before.
TEST(FlashFX3Marvell, SocketsShortOfReservedBlocks) {
  std::vector<u32> short1 = Range(10, 21);  // 21 data blocks, top given up: one too many
  short1.push_back(1022);
  std::vector<u32> counted = Range(10, 24);  // 24 bad blocks: the count fails it too
  std::vector<u32> top = Range(1000, 24);    // the whole RBA bad: no map pair
  Mv mv;
  mv.Start({short1, counted, top, {}});
  const auto& fails = mv.host().FailReports();
  ASSERT_EQ(fails.size(), 3u);
  EXPECT_EQ(fails[0].dut_mask, 1u);
  EXPECT_EQ(fails[1].dut_mask, 2u);
  EXPECT_EQ(fails[2].dut_mask, 4u);
  EXPECT_TRUE(
      ffxtest::Logged(mv.host(), "Reserved block array too small, need:22 blocks on DUT1 \n"));
  EXPECT_TRUE(
      ffxtest::Logged(mv.host(), "Reserved block array too small, need:24 blocks on DUT2 \n"));
  EXPECT_TRUE(
      ffxtest::Logged(mv.host(), "Reserved block array too small, need:24 blocks on DUT3 \n"));

  std::map<u32, u32> map0{{0, BAD}, {1, BAD}, {2, MAP}, {3, MAP}};
  for (u32 k = 0; k < 20; ++k) map0[4 + k] = (10 + k) | FlashFXBMP::REPLACES;
  EXPECT_EQ(mv.Map(mv.Bmp(0, 0)), map0);
  EXPECT_EQ(mv.Translate(29)[0], 1000u);
  EXPECT_EQ(mv.Translate(30)[0], NO);
  EXPECT_EQ(mv.Translate(33)[1], NO);
  // No map pair: no map blocks, nothing replaced.
  EXPECT_EQ(mv.Translate(1000)[2], NO);
  EXPECT_EQ(mv.Translate(1001)[2], NO);
  EXPECT_EQ(mv.Translate(999)[3], 999u);
}

TEST(FlashFX3Marvell, GeometriesRefused) {
  // The codes need 40 + 6 bytes per 512-byte chunk of spare.
  for (const Geometry& g :
       {ffxtest::Geo(1024, 512, 16), ffxtest::Geo(1024, 2048, 32), ffxtest::Geo(1024, 4096, 64)}) {
    Mv mv(g);
    const HostError e = ffxtest::Raised([&] { mv.drv().SetUp(); });
    EXPECT_EQ(e.Code(), ALG_ERR_GENERAL);
    EXPECT_EQ(e.Text(), "Spare area too small for the ECC codes of the BMP page.");
    EXPECT_EQ(e.File(), "BBMgr_Datalight_v3_MVECC");
  }
  Geometry g = ffxtest::Geo();
  g.img_blocks = 2000;
  Mv mv(g);
  EXPECT_EQ(ffxtest::Raised([&] { mv.drv().SetUp(); }).Text(), "Image blks exceed device blks");
  // A separate class: not the 0x4C base of the 4.1 schemes.
  Mv ok;
  ok.Start();
  EXPECT_EQ(dynamic_cast<BBMgrDatalight_v3*>(ok.m()), nullptr);
  EXPECT_TRUE(ffxtest::Logged(ok.host(), "Max user data size = 4224000 bytes"));
}

}  // namespace
