// "Datalight FlashFX Pro 4.1" (0xD2) as the FlashFX sub-scheme of a composite: built through the
// registry from a record of the composite's region, answering in the region's own numbers, with
// the host of its record, beside other managers in the aligned-buffer pool.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "host/LM_Phapi.h"
#include "schemes/reserve_fs/FlashFXBMP.h"
#include "sim/Programmer.h"
#include "tests/flashfx/FlashFXSupport.h"

namespace {

class SubScheme : public ::testing::Test {
 protected:
  void SetUp() override { LM_Phapi::LMRegisterAPI(&module_.host()); }
  void TearDown() override { LM_Phapi::ModuleExit(); }

  // A region of `blocks` blocks of 2 pages of 2048 + 64 bytes; its host is the composite's.
  BadBlockMgr::BB_SCHEME_PARAMS Region(u32 blocks) {
    return ffxtest::Geo(blocks).Params(&composite_.host());
  }
  BadBlockMgr* Build(u32 id, BadBlockMgr::BB_SCHEME_PARAMS& record) {
    BadBlockMgr::BBQueryFunc q = nullptr;
    EXPECT_TRUE(BadBlockMgr::GetBBSchemeCallBack(static_cast<int>(id), &q));
    BadBlockMgr* mgr = nullptr;
    EXPECT_TRUE(BadBlockMgr::BBSchemeContruct(q, &record, &mgr));
    return mgr;
  }
  static std::array<u32, 4> Translate(BadBlockMgr* m, u32 block) {
    std::array<u32, 4> phys{};
    m->BlockNumTranslate(block, phys.data());
    return phys;
  }
  static std::array<u8*, 4> Page0(BadBlockMgr* m, u32 block) {
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    u8* data[4] = {};
    ImagePageInfo w{};
    m->PageDataGet(block, 0, mode, data, w);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
    return {data[0], data[1], data[2], data[3]};
  }

  sim::Programmer module_;     // the host the module registered
  sim::Programmer composite_;  // the host a composite hands its sub-schemes
};

// Blocks 100 .. 1023 of a device as a region of 924 blocks.
TEST_F(SubScheme, RegionInItsOwnNumbers) {
  BadBlockMgr::BB_SCHEME_PARAMS record = Region(924);
  BadBlockMgr* m = Build(ffxtest::kFFX41, record);
  ASSERT_NE(m, nullptr);
  m->Initialize();
  // 24 x 924 / 1024 = 21 reserved blocks: 903 data blocks, then the two map blocks.
  EXPECT_EQ(m->NumBlocksProgGet(), 905u);
  EXPECT_EQ(m->NumBlocksReadGet(), 903u);
  EXPECT_TRUE(composite_.host().Committed(BLKFLAG_PROGRAM, 903));
  EXPECT_TRUE(composite_.host().Committed(BLKFLAG_PROGRAM, 904));
  EXPECT_TRUE(ffxtest::Logged(composite_.host(), "Max user data size = 3814272 bytes"));
  EXPECT_TRUE(module_.host().EventLog().empty());
  EXPECT_TRUE(module_.host().FlagSets().empty());

  m->NewDevicesNotify();
  m->ReportBadBlock(0x2, 5);
  m->ReportBadBlock(0x1, 923);
  EXPECT_FALSE(m->BadBlocksReadNotify());
  EXPECT_EQ(Translate(m, 903), (std::array<u32, 4>{921, 922, 922, 922}));
  EXPECT_EQ(Translate(m, 904), (std::array<u32, 4>{922, 923, 923, 923}));
  EXPECT_EQ(Translate(m, 5), (std::array<u32, 4>{5, 921, 5, 5}));
  EXPECT_EQ(Translate(m, 6), (std::array<u32, 4>{6, 6, 6, 6}));

  std::array<u8*, 4> first = Page0(m, 903);
  std::array<std::vector<u8>, 4> was;
  for (u32 d = 0; d < 4; ++d) {
    ASSERT_NE(first[d], nullptr);
    for (u32 e = d + 1; e < 4; ++e) EXPECT_NE(first[d], first[e]);
    was[d].assign(first[d], first[d] + 2112);
    EXPECT_EQ(was[d][2048 + 7], 0x0F);
    // The composite tags spare 0-7 and the ECC copies are damaged.
    std::memcpy(first[d] + 2048, "TAGTAG!\x01", 8);
    std::memset(first[d] + 2048 + 8, 0x00, 7);
  }
  const std::array<u8*, 4> again = Page0(m, 903);
  for (u32 d = 0; d < 4; ++d) {
    ASSERT_EQ(again[d], first[d]);
    std::vector<u8> want = was[d];
    std::memcpy(&want[2048], "TAGTAG!\x0F", 8);  // the status byte is written again
    want[2048 + 11] = 0x00;                       // between the copies: left as it is
    EXPECT_EQ(ffxtest::Slice(again[d], 0, 2112), want) << d;
  }
  // DUT 0's map: its top block bad, the map pair below it, block 5 of DUT 1 on 921.
  EXPECT_EQ(ffxtest::Le32(again[0] + 32), FlashFXBMP::BAD);
  EXPECT_EQ(ffxtest::Le32(again[1] + 32 + 8), 0x80000005u);

  m->DeleteObj();
  EXPECT_EQ(composite_.host().LeakedBlocks(), 0u);
  EXPECT_EQ(LM_Phapi::AlignedBufCount(), 0);
}

// Two FlashFX regions and a Monahans manager live side by side next to the algorithm object;
// each FlashFX object answers from its own state.
TEST_F(SubScheme, TwoRegionsBesideMonahansInThePool) {
  void* algorithm = LM_Phapi::AlignedBufGet(4096);
  ASSERT_NE(algorithm, nullptr);
  BadBlockMgr::BB_SCHEME_PARAMS monahans_record = Region(100);
  BadBlockMgr* monahans = Build(0x6C, monahans_record);
  BadBlockMgr::BB_SCHEME_PARAMS a_record = Region(924);
  BadBlockMgr::BB_SCHEME_PARAMS b_record = Region(500);
  BadBlockMgr* a = Build(ffxtest::kFFX41, a_record);
  BadBlockMgr* b = Build(ffxtest::kFFX41, b_record);
  ASSERT_NE(monahans, nullptr);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  a->Initialize();
  b->Initialize();
  a->NewDevicesNotify();
  b->NewDevicesNotify();
  a->ReportBadBlock(0x1, 3);
  b->ReportBadBlock(0x1, 499);
  EXPECT_FALSE(a->BadBlocksReadNotify());
  EXPECT_FALSE(b->BadBlocksReadNotify());
  // 924 blocks: 21 reserved; 500 blocks: 11 reserved, 489 data blocks.
  EXPECT_EQ(a->NumBlocksProgGet(), 905u);
  EXPECT_EQ(b->NumBlocksProgGet(), 491u);
  EXPECT_EQ(Translate(a, 3)[0], 921u);
  EXPECT_EQ(Translate(b, 3)[0], 3u);
  EXPECT_EQ(Translate(a, 903)[0], 922u);
  EXPECT_EQ(Translate(b, 489)[0], 497u);
  EXPECT_EQ(ffxtest::Le32(Page0(b, 489)[0] + 8), 489u | 0x80000000u);
  EXPECT_EQ(ffxtest::Le32(Page0(a, 903)[0] + 8), 903u | 0x80000000u);
  b->DeleteObj();
  a->DeleteObj();
  monahans->DeleteObj();
  LM_Phapi::AlignedBufFree(algorithm);
  EXPECT_EQ(LM_Phapi::AlignedBufCount(), 0);
  EXPECT_EQ(composite_.host().LeakedBlocks(), 0u);
}

}  // namespace
