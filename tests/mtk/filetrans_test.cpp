// The file-transfer layout as a component for a scheme whose file system lies on other physical
// blocks than its logical ones and whose region values come from elsewhere than the image's
// region table block.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbm/BBMgr_Qualcomm.h"
#include "schemes/soc/MTK_FileTrans.h"
#include "tests/mtk/MtkSupport.h"

namespace {

using mtktest::Good;
using schemetest::SchemeDriver;

constexpr u32 kPhysStart = 40;
const std::vector<u32> kValues = {0, 1, 2, 3};

class ElsewhereFs : public BBMgr_Qualcomm {
 public:
  explicit ElsewhereFs(const BB_SCHEME_PARAMS& p) : BBMgr_Qualcomm(p), layout(*this, Options()) {}
  static mtk::FileTransLayout::Options Options() {
    mtk::FileTransLayout::Options o;
    o.file = "ElsewhereFs";
    o.traces = false;
    return o;
  }
  void Initialize() override {
    BadBlockMgr::Initialize();
    layout.ReadPartitions();
    layout.m_FS_Start_P = kPhysStart;
    layout.CheckFsArea();
    layout.Allocate();
    layout.SelectBlocks();
  }
  bool BadBlocksReadNotify() override {
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    u8 failed = 0;
    if (layout.FsAreaCheck(failed)) return true;
    return layout.MapBlocks(failed, {}, &kValues);
  }
  void BlockNumTranslate(u32 logical, u32 phys[4]) override { layout.Translate(logical, phys); }
  using BBMgr_Skip::BlockNumTranslate;
  u32 NumBlocksProgGet() override { return m_dev_blocks - m_blk_bad_max; }

  mtk::FileTransLayout layout;
};

TEST(MtkFileTrans, FileSystemOnOtherPhysicalBlocks) {
  SchemeDriver drv(schemetest::Direct{&BadBlockMgr::New<ElsewhereFs>}, mtktest::Geometry600());
  // Code 0-5; the file system's logical blocks from 8, its region from physical block 40.
  mtktest::SetPartitions(drv.host(), {{0, 4, 1, 0}, {4, 2, 1, 0}, {8, 256, 0, 4}});
  const std::vector<u32> bad[4] = {{2, 41},
                                   {30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40},
                                   {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20},
                                   {}};
  for (u32 d = 0; d < 4; ++d) drv.SetBadBlocks(d, bad[d]);
  drv.SetUp();
  EXPECT_FALSE(drv.PowerUp());
  drv.Program();
  EXPECT_TRUE(drv.Problems().empty());
  // The regions count the bad blocks from physical block 40 on: DUT 2's below it are the code
  // area's; DUT 1's region starts on a bad block.
  EXPECT_TRUE(drv.host().FailReports().empty());
  for (u32 d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    const std::vector<u32> region = Good(bad[d], kPhysStart, kPhysStart + 256);
    EXPECT_EQ(drv.Phys(8 + 4)[d], region[0]);  // header (logical F + L)
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(drv.Phys(8 + i)[d], region[1 + i]) << i;
    const std::vector<u32> low = Good(bad[d], 0, 600);
    for (u32 l = 0; l < 6; ++l) EXPECT_EQ(drv.Phys(l)[d], low[l]) << l;
  }
}

// The code area must stay below the file system's first physical block.
TEST(MtkFileTrans, CodeAreaStopsAtThePhysicalStart) {
  SchemeDriver drv(schemetest::Direct{&BadBlockMgr::New<ElsewhereFs>}, mtktest::Geometry600());
  mtktest::SetPartitions(drv.host(), {{0, 4, 1, 0}, {4, 36, 1, 0}, {kPhysStart + 10, 256, 0, 4}});
  drv.SetBadBlocks(3, {7});
  drv.SetUp();
  EXPECT_FALSE(drv.PowerUp());
  ASSERT_EQ(drv.host().FailReports().size(), 1u);
  EXPECT_EQ(drv.host().FailReports()[0].dut_mask, 8u);
  EXPECT_TRUE(mtktest::Logged(
      drv.host(), "Too many bad blocks in code area: block 39 needs block 40, on DUT1 \n"));
}

}  // namespace
