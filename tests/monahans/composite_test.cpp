// "Monahans_FX41_MIX" (0xEC) through the scheme driver: the three areas, the two sub-managers it
// builds by ID, the routing of bad blocks, translations and pages, and the refused set-ups.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/LM_Phapi.h"
#include "platform/debug.h"
#include "schemes/reserve_fs/FlashFXBMP.h"
#include "schemes/soc/BBMgr_Monahans_FX41_MIX.h"
#include "bbm/ByteOrder.h"
#include "tests/monahans/MonahansSupport.h"

namespace {

using montest::Bytes;
using montest::Geo;
using montest::Raised;
using montest::Slice;
using montest::Translate;
using schemetest::SchemeDriver;

constexpr u32 kMix = 0xEC;
constexpr const char* kFile = "BBMgr_Monahans_FX41_MIX";
constexpr const char* kMonahansBlocks = "MONFX41_MIX: Monahans blocks";
const std::vector<u8> kTag = Bytes({0xFF, 0xFF, 0x8A, 0x0C, 0x13, 0x0F, 0xBB, 0xBB});

BBMgr_Monahans_FX41_MIX* Mix(SchemeDriver& drv) {
  return dynamic_cast<BBMgr_Monahans_FX41_MIX*>(drv.mgr());
}

// A window over blocks beg .. beg + num - 1 of a buffer of their own pattern pages.
struct Window {
  Window(const schemetest::Geometry& g, u32 beg, u32 num)
      : bytes(static_cast<size_t>(g.BlockBytes() * num)) {
    for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<u8>(k * 7 + beg);
    info.beg_data_p = bytes.data();
    info.end_data_p = bytes.data() + bytes.size() - 1;
    info.img_offset_lo = static_cast<u32>(g.BlockBytes() * beg);
    info.beg_block = beg;
    info.num_blocks = num;
    info.sb_img_offset = ~u64{0};
  }
  std::vector<u8> Page(const schemetest::Geometry& g, u32 block, u32 page) const {
    return Slice(bytes, static_cast<size_t>((block - info.beg_block) * g.BlockBytes() +
                                            page * g.PageBytes()),
                 g.PageBytes());
  }
  std::vector<u8> bytes;
  ImagePageInfo info{};
};

// 1024 blocks of 32 pages; the image range is the whole device unless said.
schemetest::Geometry MixGeo(u32 img_blocks = 1024) { return Geo(8, 32, img_blocks); }

void Configure(SchemeDriver& drv, u32 reserved) {
  drv.SetImage(std::vector<u8>(drv.geometry().PageBytes(), 0xFF));  // pages come from windows
  drv.host().SetValue(montest::kReserved, reserved);
}

size_t LogIndex(SchemeDriver& drv, const std::string& line) {
  const auto& log = drv.host().EventLog();
  return static_cast<size_t>(std::find(log.begin(), log.end(), line) - log.begin());
}

// M = 6 (default), R = 5: Monahans area 0 .. 5, pool 1019 .. 1023, FlashFX over 1013 blocks
// (an RBA of 23: 990 data blocks, the map blocks its 990 and 991 = the composite's L = 996, 997).
TEST(MonahansMix, AreasSubManagersAndRouting) {
  const schemetest::Geometry g = MixGeo();
  SchemeDriver drv(kMix, g);
  Configure(drv, 5);
  drv.SetBadBlocks(1, {3, 500});
  drv.SetBadBlocks(3, {1021});
  drv.SetUp();
  BBMgr_Monahans_FX41_MIX* m = Mix(drv);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->m_MonahansBlocks, 6u);
  EXPECT_EQ(m->m_ReservedBlocks, 5u);
  ASSERT_NE(m->m_pMonahansMgr, nullptr);
  ASSERT_NE(m->m_pFx41Mgr, nullptr);
  EXPECT_EQ(m->m_pMonahansMgr->m_dev_blocks, 1024u);
  EXPECT_EQ(m->m_pFx41Mgr->m_dev_blocks, 1013u);
  EXPECT_EQ(m->m_pFx41Mgr->m_img_blocks, 1013u);
  EXPECT_EQ(m->m_pFx41Mgr->NumBlocksProgGet(), 992u);
  EXPECT_EQ(m->NumBlocksProgGet(), 998u);
  EXPECT_EQ(m->NumBlocksReadGet(), 998u);

  // Event-log order at set-up.
  const std::string area =
      "Monahans Managed Area takes #6 blocks(in the front of the chip) and reserved #5 blocks for "
      "BB(at the end of the chip)\n";
  const size_t order[] = {
      LogIndex(drv, "Bad blocking scheme = Monahans_FX41_MIX"), LogIndex(drv, area),
      LogIndex(drv, "Bad blocking scheme = Monahans BBM"),
      LogIndex(drv, "Bad blocking scheme = Datalight FlashFX Pro 4.1"),
      LogIndex(drv, "Two copies of ECC result stored from #12 and #8 of spare area, 0 based.")};
  for (size_t i = 0; i + 1 < std::size(order); ++i) {
    EXPECT_LT(order[i], order[i + 1]) << i;
  }
  EXPECT_LT(order[4], drv.host().EventLog().size());

  // Selections: the pool deselected by 0x6C, the map blocks selected by the composite (L, L + 1)
  // and, in its own numbers, by 0xD2 (L - M, L - M + 1).
  for (u32 b : {996u, 997u, 990u, 991u, 1018u}) EXPECT_TRUE(drv.host().Committed(BLKFLAG_PROGRAM, b)) << b;
  for (u32 b = 1019; b < 1024; ++b) EXPECT_FALSE(drv.host().Committed(BLKFLAG_PROGRAM, b)) << b;

  for (u32 b : {0u, 5u})
    EXPECT_EQ(m->QueryExpOnChipECCState(static_cast<int>(b)), 0) << b;
  for (u32 b : {6u, 500u, 1019u, 1023u})
    EXPECT_EQ(m->QueryExpOnChipECCState(static_cast<int>(b)), 0xF) << b;

  ASSERT_FALSE(drv.PowerUp());
  // 3 in the Monahans area: the highest good pool block; 500: FlashFX block 494, replaced from
  // the top of its RBA below its map pair (its 1010 = 1016).
  EXPECT_EQ(Translate(m, 3), (std::array<u32, 4>{3, 1023, 3, 3}));
  EXPECT_EQ(Translate(m, 500), (std::array<u32, 4>{500, 1016, 500, 500}));
  EXPECT_EQ(Translate(m, 6), (std::array<u32, 4>{6, 6, 6, 6}));
  EXPECT_EQ(Translate(m, 996), (std::array<u32, 4>{1017, 1017, 1017, 1017}));
  EXPECT_EQ(Translate(m, 997), (std::array<u32, 4>{1018, 1018, 1018, 1018}));
  // The FlashFX manager heard only the bad blocks of its area, in its own numbers.
  EXPECT_EQ(schemetest::ListedBadBlocks(m->m_pFx41Mgr, 1), (std::vector<u32>{494}));
  EXPECT_TRUE(schemetest::ListedBadBlocks(m->m_pFx41Mgr, 3).empty());
  EXPECT_EQ(schemetest::ListedBadBlocks(m->m_pMonahansMgr, 3), (std::vector<u32>{1021}));
  HostError e = Raised([&] { Translate(m, 1019); });
  EXPECT_EQ(e.Code(), 553u);
  EXPECT_EQ(e.Text(), "BlockNumTranslate() blk over range!");
  EXPECT_EQ(e.File(), kFile);

  BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
  u8* data[4] = {};
  // The NR table in block 0 lists every bad block of the device.
  Window first(g, 0, 1);
  m->PageDataGet(0, 31, mode, data, first.info);
  ASSERT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
  EXPECT_EQ(Slice(std::vector<u8>(data[1], data[1] + 12), 0, 12),
            Bytes({0x4E, 0x52, 0x02, 0x00, 0x03, 0x00, 0xFF, 0x03, 0xF4, 0x01, 0xFE, 0x03}));
  EXPECT_EQ(Slice(std::vector<u8>(data[3], data[3] + 8), 0, 8),
            Bytes({0x4E, 0x52, 0x01, 0x00, 0xFD, 0x03, 0xFF, 0xFF}));

  // Page 0 of the map blocks: the FlashFX header page with the tag; page 1: the image's.
  Window maps(g, 996, 2);
  for (u32 l : {996u, 997u}) {
    m->PageDataGet(l, 0, mode, data, maps.info);
    ASSERT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
    for (u32 d = 0; d < 4; ++d) {
      ASSERT_NE(data[d], nullptr);
      const std::vector<u8> page(data[d], data[d] + g.PageBytes());
      EXPECT_EQ(Slice(page, 2048, 8), kTag) << "block " << l << " DUT " << d;
      u8 code[3];
      FlashFXBMP::DclEcc3(page.data(), code);
      EXPECT_EQ(Slice(page, 2048 + 8, 3), Bytes({code[0], code[1], code[2]}));
      // DUT 1's map: its entry 2 (block 1010) replaces block 494.
      if (d == 1) {
        EXPECT_EQ(bbm::bytes::GetLe32(&page[32 + 8]), 0x80000000u | 494);
      }
    }
    m->PageDataGet(l, 1, mode, data, maps.info);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
    EXPECT_EQ(std::vector<u8>(data[0], data[0] + g.PageBytes()), maps.Page(g, l, 1));
  }
  // Data pages of the FlashFX area are the image's.
  Window data_blocks(g, 600, 1);
  m->PageDataGet(600, 0, mode, data, data_blocks.info);
  EXPECT_EQ(std::vector<u8>(data[2], data[2] + g.PageBytes()), data_blocks.Page(g, 600, 0));
  e = Raised([&] { m->PageDataGet(998, 0, mode, data, maps.info); });
  EXPECT_EQ(e.Code(), 40u);
  EXPECT_EQ(e.File(), kFile);

  // Destruction: the composite, then 0x6C, then 0xD2; the pool holds only the driver's reserve.
  platform::DebugTake();
  drv.Destroy();
  const std::string trace = platform::DebugTake();
  const size_t mix = trace.find("BBMgr_Monahans_FX41_MIX: dtor\n");
  const size_t mon = trace.find("BBMgr_Monahans: dtor\n");
  const size_t fx = trace.find("BBMgrDatalight_v41 Destruct()\n");
  EXPECT_LT(mix, mon);
  EXPECT_LT(mon, fx);
  EXPECT_NE(fx, std::string::npos);
  EXPECT_EQ(LM_Phapi::AlignedBufCount(), 0);
}

// A socket that the FlashFX area gives no block keeps none: the shift by M does not turn it into
// a block of the Monahans area.
TEST(MonahansMix, NoFlashFXBlockStaysNoBlock) {
  const schemetest::Geometry g = MixGeo();
  SchemeDriver drv(kMix, g);
  Configure(drv, 40);
  // M = 6, R = 40: FlashFX over 978 blocks with an RBA of 22 at its 956 .. 977 (962 .. 983 here);
  // all of them bad on DUT 2 leaves no map blocks.
  std::vector<u32> bad;
  for (u32 b = 962; b <= 983; ++b) bad.push_back(b);
  drv.SetBadBlocks(2, bad);
  drv.SetUp();
  BBMgr_Monahans_FX41_MIX* m = Mix(drv);
  EXPECT_FALSE(drv.PowerUp());
  EXPECT_TRUE(montest::Logged(drv, "Reserved block array too small, need:22 blocks on DUT3 \n"));
  const u32 l = m->NumBlocksProgGet() - 2;
  EXPECT_EQ(Translate(m, l)[2], 0xFFFFFFFFu);
  EXPECT_EQ(Translate(m, l)[0], 982u);
}

TEST(MonahansMix, RefusedSetUps) {
  struct Case {
    const char* name;
    schemetest::Geometry g;
    int monahans;  // "MONFX41_MIX: Monahans blocks"; -1: absent
    int reserved;  // -1: absent
    std::string text;
    const char* file;
  };
  schemetest::Geometry big = MixGeo();
  big.main_words = 4096;
  big.spare_words = 64;
  const Case cases[] = {
      {"4096-byte pages", big, -1, 5, "Only 2048 page devices supportted by this BBM now", kFile},
      {"areas fill the device", MixGeo(), 1000, 24,
       "Monahans blocks and reserved blocks exceed the device size!", kFile},
      {"areas wrap", MixGeo(), -1, -7, "Monahans blocks and reserved blocks exceed the device size!",
       kFile},
      {"areas fill the image", MixGeo(16), 6, 10,
       "Monahans blocks and reserved blocks exceed the image size!", kFile},
      // The pool's own parameter is required by 0x6C: its error passes through.
      {"pool parameter absent", MixGeo(), -1, -1,
       "Missed Special Feature 'MON: Number of Reserved blocks'", "BBMgr_Monahans"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SchemeDriver drv(kMix, c.g);
    drv.SetImage(std::vector<u8>(c.g.PageBytes(), 0xFF));
    if (c.monahans >= 0) drv.host().SetValue(kMonahansBlocks, static_cast<u32>(c.monahans));
    if (c.reserved != -1) drv.host().SetValue(montest::kReserved, static_cast<u32>(c.reserved));
    const HostError e = Raised([&] { drv.SetUp(); });
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.Text(), c.text);
    EXPECT_EQ(e.File(), c.file);
    if (c.file == kFile) {
      EXPECT_FALSE(montest::Logged(drv, "Bad blocking scheme = Monahans BBM"));
    }
  }
}

TEST(MonahansMix, SubSchemeConstructionByID) {
  sim::Programmer prog;
  LM_Phapi::LMRegisterAPI(&prog.host());
  BadBlockMgr::BB_SCHEME_PARAMS params = MixGeo().Params(&prog.host());
  const HostError e = Raised([&] { BBMgr_Monahans_FX41_MIX::Construct(&params, 0x7FFF); });
  EXPECT_EQ(e.Code(), 553u);
  EXPECT_EQ(e.Text(), "Unsupported  ID=0x7FFF");
  EXPECT_EQ(e.File(), kFile);
  BadBlockMgr* m = BBMgr_Monahans_FX41_MIX::Construct(&params, 0x6C);
  ASSERT_NE(m, nullptr);
  EXPECT_NE(dynamic_cast<BBMgr_Monahans*>(m), nullptr);
  EXPECT_EQ(prog.host().EventLog().back(), "Bad blocking scheme = Monahans BBM");
  m->DeleteObj();
  EXPECT_EQ(LM_Phapi::AlignedBufCount(), 0);
  LM_Phapi::ModuleExit();
}

}  // namespace
