// "Qualcomm V2.1 FlashFXPro 4" through the scheme driver: the two sub-managers built through the
// registry, the routing of bad blocks, translations and pages by block, the selection of the
// map blocks, the spare tag and the set-up refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "bbm/BadList.h"
#include "host/LM_Phapi.h"
#include "platform/debug.h"
#include "schemes/partition/BBMgr_QualcommMPF_21_FX4.h"
#include "schemes/reserve_fs/FlashFXBMP.h"
#include "tests/partition/PartitionJob.h"
#include "tests/partition/QMP21Support.h"
#include "tests/support/DebugFixture.h"

namespace {

using parttest::kNone;
using parttest::Part;
using schemetest::SchemeDriver;
using namespace qmp21test;

const std::vector<u8> kTag = {0xFF, 0xFF, 0x8A, 0x0C, 0x13, 0x0F, 0xBB, 0xBB};

// 2048 blocks of 2 pages of 2048 + 64 bytes, x8.
schemetest::Geometry Geometry2048() {
  schemetest::Geometry g = parttest::Geometry256();
  g.dev_blocks = 2048;
  g.img_blocks = 2048;
  g.blk_bad_max = 40;
  return g;
}

// v2.1 partitions 0-999 (990 data blocks) and the FX area from `fx` to the device end; the FX
// area's 24 x (2048 - fx) / 1024 reserved blocks are not data.
void SetFxJob(sim::Host& host, u32 fx = 1000, u32 blocks = 2048) {
  const u32 reserved = 24 * (blocks - fx) / 1024;
  SetJob(host, {{0, fx - 1, std::min(fx - 1, 990u)}, {fx, blocks - 1, blocks - fx - reserved}}, 2);
}

using schemetest::Translate;

std::vector<u32> Listed(BadBlockMgr& m, u32 dut) {
  std::vector<u32> out;
  for (const auto& e : bbm::BadList::Of(m, dut)) out.push_back(e.dwBadBlk);
  return out;
}

using hostcheck::Raised;

class Fx4 : public schemetest::DebugCleared {};

// FX start 1000 on 2048 blocks: bad block 1005 is the composite's and the FlashFX manager's
// block 5, bad block 999 the composite's and the v2.1 manager's; block 1010 is the FlashFX
// manager's block 10 plus 1000, block 999 the v2.1 map's.
TEST_F(Fx4, RoutingByBlock) {
  SchemeDriver drv(kFX4, Geometry2048());
  SetFxJob(drv.host());
  drv.SetBadBlocks(0, {999, 1005});
  drv.SetBadBlocks(2, {998});
  drv.SetUp();
  auto* m = static_cast<BBMgr_QualcommMPF_21_FX4*>(drv.mgr());
  ASSERT_NE(m->m_pQMPMgr, nullptr);
  ASSERT_NE(m->m_pFXMgr, nullptr);
  const std::vector<std::string>& log = drv.host().EventLog();
  const auto at = [&](const std::string& line) {
    return std::find(log.begin(), log.end(), line) - log.begin();
  };
  EXPECT_LT(at("Bad blocking scheme = Qualcomm V2.1 FlashFXPro 4"), at("m_FXstartBlock= #1000 \n"));
  EXPECT_LT(at("m_FXstartBlock= #1000 \n"),
            at("Bad blocking scheme = Qualcomm Multiple Partition v2.1"));
  EXPECT_LT(at("Bad blocking scheme = Qualcomm Multiple Partition v2.1"),
            at("Bad blocking scheme = Datalight FlashFX Pro 4.1"));
  EXPECT_LT(at("Bad blocking scheme = Datalight FlashFX Pro 4.1"), static_cast<long>(log.size()));
  // 1048 FX blocks: 24 reserved, 1024 data blocks, the map blocks 2024 and 2025.
  EXPECT_EQ(m->m_pFXMgr->NumBlocksProgGet(), 1026u);
  EXPECT_EQ(m->NumBlocksProgGet(), 2026u);
  EXPECT_EQ(m->NumBlocksReadGet(), 2026u);

  ASSERT_FALSE(drv.PowerUp());
  EXPECT_TRUE(drv.host().FailReports().empty());
  EXPECT_EQ(Listed(*m, 0), (std::vector<u32>{999, 1005}));
  EXPECT_EQ(Listed(*m->m_pQMPMgr, 0), (std::vector<u32>{999}));
  EXPECT_EQ(Listed(*m->m_pFXMgr, 0), (std::vector<u32>{5}));
  EXPECT_EQ(Listed(*m->m_pQMPMgr, 2), (std::vector<u32>{998}));
  EXPECT_TRUE(Listed(*m->m_pFXMgr, 2).empty());

  EXPECT_EQ(Translate(m, 1010), (std::array<u32, 4>{1010, 1010, 1010, 1010}));
  EXPECT_EQ(Translate(m, 998), (std::array<u32, 4>{998, 998, 999, 998}));
  // The FlashFX manager's replacement of its block 5 on DUT 0, at the top of the device.
  const u32 replaced = Translate(m, 1005)[0];
  EXPECT_EQ(replaced, Translate(m->m_pFXMgr, 5)[0] + 1000);
  EXPECT_GE(replaced, 2024u);
  EXPECT_NE(replaced, 1005u);
  for (u32 b : {2024u, 2025u})
    for (u32 d = 0; d < 4; ++d) {
      const u32 p = Translate(m, b)[d];
      EXPECT_EQ(p, Translate(m->m_pFXMgr, b - 1000)[d] + 1000) << b;
      EXPECT_GE(p, 2024u);
      EXPECT_LT(p, 2048u);
    }
  const HostError e = Raised([&] { Translate(m, 2048); });
  EXPECT_EQ(e.Code(), 553u);
  EXPECT_EQ(e.Text(), "BlockNumTranslate() blk over range!");
  EXPECT_EQ(e.File(), "BBMgr_QualcommMPF_21_FX4");
}

// Page 0 of each map block: the FlashFX manager's page per DUT with FF FF 8A 0C 13 0F BB BB in
// spare bytes 0-7 on all four; the other pages and the data blocks are the image's pages.
TEST_F(Fx4, MapPagesCarryTheTag) {
  SchemeDriver drv(kFX4, Geometry2048());
  SetFxJob(drv.host());
  drv.SetBadBlocks(1, {1003});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  drv.Program();
  EXPECT_TRUE(drv.Problems().empty());
  auto* m = static_cast<BBMgr_QualcommMPF_21_FX4*>(drv.mgr());
  for (u32 b : {2024u, 2025u}) {
    ASSERT_TRUE(drv.Programmed(b));
    for (u32 d = 0; d < 4; ++d) {
      SCOPED_TRACE("block " + std::to_string(b) + " DUT " + std::to_string(d));
      const u32 p = drv.Phys(b)[d];
      const std::vector<u8>* page = drv.Page(d, p, 0);
      ASSERT_NE(page, nullptr);
      EXPECT_EQ(std::vector<u8>(page->begin() + 2048, page->begin() + 2056), kTag);
      // The map copy (entry 0 of the header's copy number) and its ECC copies, as generated.
      EXPECT_EQ((*page)[14], b == 2024 ? 0x00 : 0xFF);
      u8 code[3];
      FlashFXBMP::DclEcc3(page->data(), code);
      EXPECT_EQ(std::vector<u8>(page->begin() + 2056, page->begin() + 2059),
                std::vector<u8>(code, code + 3));
      EXPECT_EQ(*drv.Page(d, p, 1), drv.ImagePage(b, 1));
    }
  }
  EXPECT_EQ(*drv.Page(1, drv.Phys(1003)[1], 0), drv.ImagePage(1003, 0));
  EXPECT_NE(drv.Phys(1003)[1], 1003u);
  EXPECT_EQ(*drv.Page(0, 10, 1), drv.ImagePage(10, 1));

  BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
  u8* data[4] = {};
  ImagePageInfo w{};
  for (const auto& [block, page] : {std::pair<u32, u32>{2026, 0}, {10, 2}}) {
    const HostError e = Raised([&] { m->PageDataGet(block, page, mode, data, w); });
    EXPECT_EQ(e.Code(), 40u);
    EXPECT_FALSE(e.HasText());
  }
  EXPECT_EQ(m->QueryExpOnChipECCState(2024), 0);
}

// The FlashFX set-up selects its map blocks by its own numbers (blocks 536 and 537 here, inside
// the v2.1 area's pads): they get back the v2.1 selection before the composite selects the map
// blocks at their place, 2036 and 2037, with one more commit.
TEST_F(Fx4, FlashFXSelectionsStayInTheirArea) {
  SchemeDriver drv(kFX4, Geometry2048());
  SetJob(drv.host(), {{0, 1499, 500}, {1500, 2047, 536}}, 2);
  drv.SetUp();
  auto* m = static_cast<BBMgr_QualcommMPF_21_FX4*>(drv.mgr());
  EXPECT_EQ(m->m_pFXMgr->NumBlocksProgGet(), 538u);
  for (u32 b = 0; b < 2048; ++b) {
    const bool selected = b < 500 || (b >= 1500 && b < 2038);
    ASSERT_EQ(drv.host().Committed(BLKFLAG_PROGRAM, b), selected) << b;
  }
  // v2.1's commit, the FlashFX manager's, the composite's.
  EXPECT_EQ(drv.host().Commits(), 3);
  ASSERT_FALSE(drv.PowerUp());
  drv.Program();
  EXPECT_FALSE(drv.Programmed(536));
  EXPECT_TRUE(drv.Programmed(2036));
  EXPECT_TRUE(drv.Problems().empty());
}

// A DUT whose FlashFX area cannot hold its map pair keeps no block for the map blocks: never a
// block below the FX area.
TEST_F(Fx4, MapBlocksOfAFailedSocketStayNoBlock) {
  SchemeDriver drv(kFX4, Geometry2048());
  SetFxJob(drv.host());
  std::vector<u32> bad;
  for (u32 b = 2020; b < 2048; ++b) bad.push_back(b);
  drv.SetBadBlocks(3, bad);
  drv.SetUp();
  drv.PowerUp();
  EXPECT_FALSE(drv.host().FailReports().empty());
  auto* m = static_cast<BBMgr_QualcommMPF_21_FX4*>(drv.mgr());
  for (u32 b : {2024u, 2025u}) {
    const u32 p = Translate(m, b)[3];
    EXPECT_TRUE(p == kNone || (p >= 1000 && p < 2048)) << p;
  }
}

// Set-up refusals, each before a sub-manager is built where the composite's own values are
// wrong.
TEST_F(Fx4, SetUpRefusals) {
  struct Case {
    const char* what;
    u32 main_words;
    u32 img_blocks;
    u32 count;
    u32 fx;
    u32 offset_blocks;
    std::string text;
    bool built;  // the sub-managers exist when the error comes
  };
  const Case cases[] = {
      {"4096-byte pages", 4096, 2048, 2, 1000, 0,
       "Only 2048 page devices supportted by this BBM now", false},
      {"no partitions", 2048, 2048, 0, 1000, 0, "Missing parameter: QMP Partition -1 Start", false},
      {"a data offset", 2048, 2048, 2, 1000, 2, "QMP Data Offset must be 0 with a FlashFX area.",
       false},
      {"FX start at the device end", 2048, 2048, 2, 2048, 0,
       "FlashFX area start is beyond the device or the image.", false},
      {"FX start past the image", 2048, 1500, 2, 1600, 0,
       "FlashFX area start is beyond the device or the image.", false},
      {"the v2.1 manager refuses", 2048, 2048, 3, 1000, 0, "Missing parameter: QMP Partition 2 End",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    schemetest::Geometry g = Geometry2048();
    g.main_words = c.main_words;
    g.spare_words = c.main_words / 32;
    g.img_blocks = c.img_blocks;
    SchemeDriver drv(kFX4, g);
    SetJob(drv.host(), {{0, 999, 990}, {c.fx, 2047, 100}}, 2);
    drv.host().SetValue("QMP Max Partitions", c.count);
    if (c.count == 3) {
      drv.host().SetValue("QMP Partition 2 Start", 1000);
      drv.host().ClearParameter("QMP Partition 2 End");
    }
    drv.host().SetValue("QMP Data Offset", c.offset_blocks * BlockWords(g));
    const HostError e = Raised([&] { drv.SetUp(); });
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.Text(), c.text);
    EXPECT_EQ(e.File(), c.built ? "BBMgr_QualcommMPF_21" : "BBMgr_QualcommMPF_21_FX4");
    EXPECT_EQ(
        parttest::Logged(drv.host(), "Bad blocking scheme = Qualcomm Multiple Partition v2.1"),
        c.built);
  }
}

// The sub-manager factory: an ID nobody registered.
TEST_F(Fx4, UnregisteredSubScheme) {
  SchemeDriver drv(kFX4, Geometry2048());
  BadBlockMgr::BB_SCHEME_PARAMS record = drv.geometry().Params(&drv.host());
  const HostError e = Raised([&] { BBMgr_QualcommMPF_21_FX4::Construct(&record, 0xFF); });
  EXPECT_EQ(e.Code(), 553u);
  EXPECT_EQ(e.Text(), "Unsupported  ID=0xFF");
  EXPECT_EQ(e.File(), "BBMgr_QualcommMPF_21_FX4");
}

// The composite and both sub-managers fit the pool behind a reserve of the algorithm object's
// size and leave it empty: FlashFX deleted first, then v2.1, then the composite.
TEST_F(Fx4, PoolAndDestruction) {
  {
    SchemeDriver drv(kFX4, Geometry2048());
    SetFxJob(drv.host());
    drv.SetPoolReserve(8192);
    drv.SetUp();
    EXPECT_EQ(LM_Phapi::AlignedBufCount(), 4);
    platform::DebugTake();
  }
  EXPECT_EQ(LM_Phapi::AlignedBufCount(), 0);
  const std::string traces = platform::DebugTake();
  const size_t composite = traces.find("BBMgr_QualcommMPF_21_FX4: dtor\n");
  const size_t fx = traces.find("BBMgrDatalight_v41 Destruct()\n");
  const size_t qmp = traces.find("BBMgr_QualcommMPF_21: dtor\n");
  ASSERT_NE(composite, std::string::npos);
  ASSERT_NE(fx, std::string::npos);
  ASSERT_NE(qmp, std::string::npos);
  EXPECT_LT(composite, fx);
  EXPECT_LT(fx, qmp);
}

}  // namespace
