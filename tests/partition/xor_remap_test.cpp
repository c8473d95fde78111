// "BroadCom XOR Remapping" through the scheme driver: the address conversion on devices of
// 128 MiB to 1 GiB, bad blocks skipped as positions, capacity, the 512 MiB window and the
// refusals. Only the maps are looked at here (the image is a stub); whole jobs carry the data.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/debug.h"
#include "tests/partition/DriverChecks.h"
#include "tests/partition/PartitionJob.h"
#include "tests/support/DebugFixture.h"

namespace {

using parttest::kNone;
using parttest::Part;
using schemetest::SchemeDriver;

constexpr u32 kXor = 0x56;

// Blocks of 64 pages of 2048 + 64 bytes (128 KiB of main area), x8.
schemetest::Geometry Device(u32 blocks) {
  schemetest::Geometry g;
  g.dev_blocks = blocks;
  g.img_blocks = blocks;
  g.pages_per_block = 64;
  g.blk_bad_max = 8;
  g.main_words = 2048;
  g.spare_words = 64;
  return g;
}

using parttest::Translate;

using parttest::SetUpError;

struct XorDriver {
  explicit XorDriver(u32 blocks, const std::vector<Part>& parts) : drv(kXor, Device(blocks)) {
    drv.SetImage(std::vector<u8>(16, 0xFF));
    parttest::SetPartitions(drv.host(), parts);
  }
  SchemeDriver drv;
};

class XorRemap : public schemetest::DebugCleared {};

// 128 MiB: O = 0x18000000; image block l lies on physical block (l + 3072) XOR 4064, so image
// blocks 0-31 are physical 992-1023 and 32-63 are 960-991. 256 MiB and 512 MiB devices use
// O = 0x10000000 and 0.
TEST_F(XorRemap, AddressConversionBySize) {
  struct Case {
    u32 blocks;
    const char* trace;
    u32 block_of_0;
  };
  for (const Case& c : {Case{1024, "m_dev_blocks = 1024, m_dwStartOffset = 0x18000000\n", 992},
                        Case{2048, "m_dev_blocks = 2048, m_dwStartOffset = 0x10000000\n", 2016},
                        Case{4096, "m_dev_blocks = 4096, m_dwStartOffset = 0x   0\n", 4064}}) {
    SCOPED_TRACE(c.blocks);
    XorDriver x(c.blocks, {{0, 99, 90}});
    x.drv.SetUp();
    EXPECT_NE(platform::DebugTake().find(c.trace), std::string::npos);
    ASSERT_FALSE(x.drv.PowerUp());
    EXPECT_EQ(Translate(x.drv, 0)[0], c.block_of_0);
    for (u32 l = 0; l < 100; ++l)
      for (u32 d = 0; d < 4; ++d) ASSERT_EQ(Translate(x.drv, l)[d], c.block_of_0 ^ l) << l;
    EXPECT_EQ(Translate(x.drv, 100)[0], kNone);
  }
  XorDriver x(1024, {{0, 99, 90}});
  x.drv.SetUp();
  ASSERT_FALSE(x.drv.PowerUp());
  for (u32 l = 0; l < 32; ++l) EXPECT_EQ(Translate(x.drv, l)[0], 992 + l) << l;
  for (u32 l = 32; l < 64; ++l) EXPECT_EQ(Translate(x.drv, l)[0], 960 + (l - 32)) << l;
}

// Bad physical block 5 is position 997: the walk moves past it to position 998, physical 6. A
// DUT with as many bad blocks as allowed has all of them in its position list.
TEST_F(XorRemap, BadBlocksAreSkippedAsPositions) {
  XorDriver x(1024, {{980, 1019, 30}});
  x.drv.SetBadBlocks(0, {5});
  x.drv.SetBadBlocks(1, {1, 2, 3, 4, 5, 6, 7, 8});
  x.drv.SetUp();
  ASSERT_FALSE(x.drv.PowerUp());
  EXPECT_EQ(Translate(x.drv, 996)[0], 4u);
  EXPECT_EQ(Translate(x.drv, 997)[0], 6u);
  EXPECT_EQ(Translate(x.drv, 998)[0], 7u);
  EXPECT_EQ(Translate(x.drv, 996)[2], 4u);
  EXPECT_EQ(Translate(x.drv, 997)[2], 5u);
  // DUT 1: positions 993-1000 (physical 1-8) are bad.
  EXPECT_EQ(Translate(x.drv, 992)[1], 0u);
  EXPECT_EQ(Translate(x.drv, 993)[1], 9u);
  EXPECT_EQ(Translate(x.drv, 994)[1], 10u);
  EXPECT_TRUE(x.drv.host().FailReports().empty());
}

// More bad positions in a partition than its reserve fail the socket; it is still mapped.
TEST_F(XorRemap, ShortPartitionFailsTheSocket) {
  XorDriver x(1024, {{0, 9, 8}, {10, 19, 10}});
  x.drv.SetBadBlocks(0, {992, 993, 994});  // positions 0-2
  x.drv.SetUp();
  ASSERT_FALSE(x.drv.PowerUp());
  ASSERT_EQ(x.drv.host().FailReports().size(), 1u);
  const sim::FailReport& f = x.drv.host().FailReports()[0];
  EXPECT_EQ(f.op, AlgorithmTypes::READ);
  EXPECT_EQ(f.dut_mask, 0x1);
  EXPECT_EQ(f.address, 0u);
  EXPECT_EQ(f.data, 1u);
  EXPECT_TRUE(parttest::Logged(x.drv.host(), "Not enough blocks in partition 0 on DUT4 \n"));
  EXPECT_EQ(Translate(x.drv, 0)[0], 995u);
  EXPECT_EQ(Translate(x.drv, 7)[0], 1002u);
  EXPECT_EQ(Translate(x.drv, 10)[0], 1002u);  // what the short partition's data run into
}

// 1 GiB (window of 4096 blocks, O = 0): a partition from the window on holds one block, its
// start block, moved past a run of bad blocks that begins there. A socket whose first bad block
// lies below it gets no block for it and fails; a longer partition there is refused.
TEST_F(XorRemap, PartitionBeyondTheWindow) {
  const std::vector<Part> parts = {{0, 99, 90}, {4096, 4099, 1}};
  XorDriver x(8192, parts);
  x.drv.SetBadBlocks(1, {4096, 4097, 4200});
  x.drv.SetBadBlocks(2, {4100});
  x.drv.SetBadBlocks(3, {5});
  x.drv.SetUp();
  ASSERT_FALSE(x.drv.PowerUp());
  const std::array<u32, 4> start = Translate(x.drv, 4096);
  EXPECT_EQ(start[0], 4096u);
  EXPECT_EQ(start[1], 4098u);
  EXPECT_EQ(start[2], 4096u);
  EXPECT_EQ(start[3], kNone);
  EXPECT_EQ(Translate(x.drv, 4097)[0], kNone);
  ASSERT_EQ(x.drv.host().FailReports().size(), 1u);
  EXPECT_EQ(x.drv.host().FailReports()[0].dut_mask, 0x8);
  EXPECT_TRUE(parttest::Logged(x.drv.host(), "Not enough blocks in partition 1 on DUT1 \n"));
  // Inside the window the conversion holds: position 0 is physical 0x1FC00000 / B.
  EXPECT_EQ(Translate(x.drv, 0)[0], 4064u);

  XorDriver longer(8192, {{0, 99, 90}, {4100, 4109, 2}});
  const HostError e = SetUpError(longer.drv);
  EXPECT_EQ(e.Code(), 553u);
  EXPECT_EQ(e.File(), "BBMgr_BH200_Broadcom");
  EXPECT_EQ(e.Text(),
            "QMP Partition 2 starts beyond the 512 MiB window: Length above 1 is not supported.");
  EXPECT_TRUE(longer.drv.host().FlagSets().empty());
}

// Set-up refusals: a device of 4 GiB, an End beyond the device; the scheme offers no mark table
// and leaves no host memory behind.
TEST_F(XorRemap, SetUpRefusalsAndNoTable) {
  {
    XorDriver x(32768, {{0, 99, 90}});
    const HostError e = SetUpError(x.drv);
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.Text(), "Device of 4 GiB or more is not supported.");
  }
  {
    XorDriver x(1024, {{0, 1024, 90}});
    const HostError e = SetUpError(x.drv);
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.Text(), "Partition End Address exceeds device size.");
    EXPECT_EQ(e.File(), "BBMgr_BH200_Broadcom");
  }
  {
    XorDriver x(1024, {{0, 99, 90}, {100, 199, 100}});
    x.drv.SetBadBlocks(0, {1, 2});
    x.drv.SetUp();
    EXPECT_FALSE(x.drv.mgr()->HasSpecialBBmark());
    EXPECT_EQ(x.drv.mgr()->GetSpecialBBmark(), nullptr);
    EXPECT_EQ(x.drv.host().Commits(), 16);
    ASSERT_FALSE(x.drv.PowerUp());
    ASSERT_FALSE(x.drv.PowerUp());  // a second power-up rebuilds lists and maps
    EXPECT_EQ(Translate(x.drv, 0)[0], 992u);
    platform::DebugTake();
  }
  EXPECT_EQ(platform::DebugTake().rfind("BBMgr_BH200_Broadcom: dtor\nBBMgr_Qualcomm: dtor\n", 0),
            0u);
}

}  // namespace
