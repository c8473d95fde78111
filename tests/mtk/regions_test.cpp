// The file-system region walk's debug traces: the formats each scheme gives, the capacity and
// region-start lines, and the region headers by how the walk reaches them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/debug.h"
#include "schemes/soc/MTK_Regions.h"

namespace {

// Three regions from physical block 100, file-system data from logical block 10: two data
// blocks in region 1 (values at or above region 0's capacity), none in regions 0 and 2. Block
// 100 (region 0's first) and block 360 (in region 1) are bad.
struct Walk {
  std::vector<BadBlockMgr::BadBlkTable> bad = {{100, 0}, {360, 0}};
  std::vector<u32> values = {244, 250};
  std::vector<u32> map = std::vector<u32>(1024, mtk::kNoBlock);
  u32 counts[3] = {};

  std::string Run(const mtk::FsTraces& traces) {
    mtk::FsLayout fs;
    fs.logical_start = 10;
    fs.phys_start = 100;
    fs.regions = 3;
    fs.data_blocks = 2;
    fs.header_logical = 12;
    mtk::BadList list;
    list.table = bad.data();
    list.count = static_cast<u32>(bad.size());
    platform::DebugTake();
    const mtk::FsResult r =
        mtk::MapFsRegions(fs, list, values.data(), counts, map.data(), 1024, 2, traces);
    EXPECT_EQ(r.kind, mtk::FsResult::kOk);
    return platform::DebugTake();
  }
};

TEST(MtkRegions, TraceFormatsAreTheSchemes) {
  {
    // Headers in one form only.
    Walk w;
    mtk::FsTraces t;
    t.region_bad = "m_BadBlksInRegion[%d][%d] = %d\n";
    t.header = "Make Pattern blk %d ==> %d\n";
    EXPECT_EQ(w.Run(t),
              "m_BadBlksInRegion[2][0] = 1\nm_BadBlksInRegion[2][1] = 1\n"
              "m_BadBlksInRegion[2][2] = 0\n"
              "Make Pattern blk 12 ==> 101\nMake Pattern blk 13 ==> 356\n"
              "Make Pattern blk 14 ==> 612\n");
    EXPECT_EQ(w.map[10], 357u);
    EXPECT_EQ(w.map[11], 358u);
  }
  {
    // Capacities, region starts and the headers by how the walk reaches them.
    Walk w;
    mtk::FsTraces t;
    t.capacity = "logical_blk_Offset[%d] = %d\n";
    t.region_start = "region_start[%d] = %d\n";
    t.header_passed = "No DATA Make Pattern blk for region%d : %d ==> %d\n";
    t.header_entered = "Make Pattern blk for region%d : %d ==> %d\n";
    t.header_after = "LAST Make Pattern blk for region%d : %d ==> %d\n";
    EXPECT_EQ(w.Run(t),
              "logical_blk_Offset[0] = 243\nregion_start[0] = 100\n"
              "logical_blk_Offset[1] = 486\nregion_start[1] = 356\n"
              "logical_blk_Offset[2] = 730\nregion_start[2] = 612\n"
              "No DATA Make Pattern blk for region0 : 12 ==> 101\n"
              "Make Pattern blk for region1 : 13 ==> 356\n"
              "LAST Make Pattern blk for region2 : 14 ==> 612\n");
  }
  {
    // No formats: no traces, the same map.
    Walk w;
    EXPECT_EQ(w.Run({}), "");
    EXPECT_EQ(w.map[12], 101u);
    EXPECT_EQ(w.map[14], 612u);
  }
}

}  // namespace
