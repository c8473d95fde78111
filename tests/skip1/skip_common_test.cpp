// The shared skip pieces: host arrays and special-mark tables, page nulling, the skip base's two
// error scopes and block counts, the required-good report and the zone limit check.
#include <gtest/gtest.h>

#include <vector>

#include "bbm/SkipCommon.h"
#include "host/LM_Phapi.h"
#include "platform/debug.h"
#include "sim/Programmer.h"
#include "tests/skip1/Skip1Support.h"

namespace {

using skip1::Raised;
using SkipCommon::RangeScope;

class HostMemory : public ::testing::Test {
 protected:
  HostMemory() { LM_Phapi::LMRegisterAPI(&prog_.host()); }
  ~HostMemory() override { LM_Phapi::ModuleExit(); }
  sim::Host& host() { return prog_.host(); }
  sim::Programmer prog_;
};

TEST_F(HostMemory, ArrayIsZeroedAndGivenBack) {
  {
    SkipCommon::HostArray<u32> a;
    ASSERT_TRUE(a.Allocate(&host(), 100));
    EXPECT_EQ(a.Size(), 100u);
    EXPECT_EQ(host().LiveBytes(), 400u);
    for (u32 i = 0; i < a.Size(); ++i) ASSERT_EQ(a[i], 0u) << i;
    // A second allocation replaces the first.
    ASSERT_TRUE(a.Allocate(&host(), 3));
    EXPECT_EQ(host().LiveBlocks(), 1u);
  }
  EXPECT_EQ(host().LiveBlocks(), 0u);
  EXPECT_TRUE(host().MemoryProblems().empty());
}

TEST_F(HostMemory, RefusalHoldsNothingOrIsError545) {
  SkipCommon::HostArray<u16> a;
  host().FailMemAllocCall(1);
  EXPECT_FALSE(a.Allocate(&host(), 10));
  EXPECT_TRUE(a.Empty());
  EXPECT_EQ(a.Get(), nullptr);
  // A size that does not fit 32 bits is refused without asking the host.
  SkipCommon::HostArray<u32> huge;
  EXPECT_FALSE(huge.Allocate(&host(), 0x40000000u));

  host().FailMemAllocCall(2);  // the allocation below is the host's second call
  const HostError e = Raised([&] { a.AllocateOrRaise(&host(), 10, "Cannot allocate x", "F", 7); });
  EXPECT_EQ(e.Code(), 545u);
  EXPECT_EQ(e.Text(), "Cannot allocate x");
  EXPECT_EQ(e.File(), "F");
  EXPECT_TRUE(a.Empty());
  EXPECT_EQ(host().LiveBlocks(), 0u);
}

TEST_F(HostMemory, SpecialMarkTableIsEndedAndBounded) {
  SkipCommon::SpecialMarkTable t;
  EXPECT_FALSE(t.Built());
  EXPECT_EQ(t.Get(), nullptr);
  t.Set(0, SPBBM_LOW_ALL);  // no table: nothing is written
  ASSERT_TRUE(t.Create(&host(), 8));
  EXPECT_EQ(std::vector<u16>(t.Get(), t.Get() + 8), (std::vector<u16>{0, 0, 0, 0, 0, 0, 0, 15}));
  t.Set(2, SPBBM_WORD_ANY);
  t.Set(7, SPBBM_LOW_ALL);
  t.Set(8, SPBBM_LOW_ALL);  // beyond the table: ignored
  EXPECT_EQ(t.At(7), SPBBM_LOW_ALL);
  t.Terminate();
  EXPECT_EQ(std::vector<u16>(t.Get(), t.Get() + 8), (std::vector<u16>{0, 0, 2, 0, 0, 0, 0, 15}));

  SkipCommon::SpecialMarkTable refused;
  host().FailMemAllocCall(2);
  const HostError e = Raised([&] { refused.CreateOrRaise(&host(), 32, "BBMgr_X", 9); });
  EXPECT_EQ(e.Code(), 545u);
  EXPECT_EQ(e.Text(), "Cannot allocate the special bad block mark table");
  EXPECT_EQ(e.File(), "BBMgr_X");
  EXPECT_FALSE(refused.Built());
}

TEST(PageNulling, AllOrSomeDuts) {
  u8 page[4] = {};
  u8* data[4] = {page, page, page, page};
  BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;

  SkipCommon::LeavePageOutOn(mode, data, 0x5);
  EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
  EXPECT_EQ(data[0], nullptr);
  EXPECT_EQ(data[1], page);
  EXPECT_EQ(data[2], nullptr);
  EXPECT_EQ(data[3], page);

  SkipCommon::LeavePageOut(mode, data);
  EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
  for (u8* p : data) EXPECT_EQ(p, nullptr);

  const u32 pages[] = {2, 5};
  struct Case {
    u32 block, page;
    bool left_out;
  };
  for (const Case c : {Case{0, 2, true}, Case{0, 5, true}, Case{0, 3, false}, Case{1, 2, false}}) {
    u8* d[4] = {page, page, page, page};
    mode = BadBlockMgr::DATA_MODE_PER_DUT;
    SkipCommon::LeaveBlock0PagesOut(c.block, c.page, pages, 2, mode, d);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
    EXPECT_EQ(d[0] == nullptr && d[3] == nullptr, c.left_out) << c.block << "/" << c.page;
    EXPECT_EQ(d[1] == page, !c.left_out);
  }
}

// The skip base with either error scope, built outside the registry.
template <RangeScope kScope>
class ScopedSkip : public SkipSchemeBase {
 public:
  explicit ScopedSkip(const BB_SCHEME_PARAMS& p)
      : SkipSchemeBase("ScopedSkip", kScope, p.dev_blocks, p.img_blocks, p.pages_per_block,
                       p.blk_bad_max, p.main_words, p.spare_words, p.prog_api_p, p.data_width,
                       p.die_avail_start, p.die_data_start, p.die_avail_end, p.die_data_end,
                       p.whole_avail_size, 0) {}
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) {
    return new (ALIGNED_BUF_PHAPI) ScopedSkip(*p);
  }
};

// DUT 0's device has block 5 bad; DUT 3's has blocks 0 and 10 bad: that socket fails and is
// switched off, its list stays.
void PowerUpWithDut3Off(schemetest::SchemeDriver& drv) {
  drv.SetBadBlocks(0, {5});
  drv.SetBadBlocks(3, {0, 10});
  drv.SetUp();
  EXPECT_FALSE(drv.PowerUp());
  EXPECT_EQ(drv.Active(), 0x7);
}

TEST(SkipSchemeBase, MapsPastEachSocketsBadBlocks) {
  schemetest::SchemeDriver drv(schemetest::Direct{&ScopedSkip<RangeScope::AnyDut>::Construct},
                               skip1::Small(64));
  PowerUpWithDut3Off(drv);
  EXPECT_EQ(drv.mgr()->NumBlocksProgGet(), 60u);  // 64 - 4
  EXPECT_EQ(drv.mgr()->NumBlocksReadGet(), 60u);
  drv.Program();
  EXPECT_EQ(drv.Phys(4), (std::array<u32, 4>{4, 4, 4, 5}));
  EXPECT_EQ(drv.Phys(5), (std::array<u32, 4>{6, 5, 5, 6}));
  EXPECT_EQ(drv.Phys(9), (std::array<u32, 4>{10, 9, 9, 11}));
  EXPECT_EQ(drv.Phys(59), (std::array<u32, 4>{60, 59, 59, 61}));
  EXPECT_EQ(drv.LogicalAt(0, 6), 5u);
  EXPECT_EQ(drv.Pages(3).size(), 0u);  // switched off
  EXPECT_TRUE(drv.Problems().empty());
  // From a start block: bad blocks below it are not counted.
  u32 phys[4];
  static_cast<ScopedSkip<RangeScope::AnyDut>*>(drv.mgr())->BlockNumTranslate(5, phys, 6);
  EXPECT_EQ(phys[0], 5u);
  EXPECT_EQ(phys[3], 5u);
}

TEST(SkipSchemeBase, RangeErrorScopes) {
  {
    schemetest::SchemeDriver drv(schemetest::Direct{&ScopedSkip<RangeScope::AnyDut>::Construct},
                                 skip1::Small(64));
    PowerUpWithDut3Off(drv);
    u32 phys[4];
    // 62 passes DUT 3's two bad blocks to 64: an error although that DUT is off.
    const HostError e = Raised([&] { drv.mgr()->BlockNumTranslate(62, phys); });
    EXPECT_EQ(e.Code(), 40u);
    EXPECT_FALSE(e.HasText());
    EXPECT_EQ(e.File(), "ScopedSkip");
  }
  {
    schemetest::SchemeDriver drv(schemetest::Direct{&ScopedSkip<RangeScope::ActiveDuts>::Construct},
                                 skip1::Small(64));
    PowerUpWithDut3Off(drv);
    u32 phys[4];
    drv.mgr()->BlockNumTranslate(62, phys);
    EXPECT_EQ(phys[0], 63u);
    EXPECT_EQ(phys[3], 64u);  // no block there
    // On active DUT 0, 63 passes block 5 to 64.
    const HostError e = Raised([&] { drv.mgr()->BlockNumTranslate(63, phys); });
    EXPECT_EQ(e.Code(), 40u);
    EXPECT_EQ(e.File(), "ScopedSkip");
  }
}

}  // namespace
