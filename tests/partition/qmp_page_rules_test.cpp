// The QMP copies that leave pages unprogrammed (blank pages of 0x99, the valid page count of
// 0xDD, the blocks past End of 0x114) and the fixed-table copy 0x11B, through the scheme driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "platform/debug.h"
#include "tests/partition/DriverChecks.h"
#include "tests/partition/PartitionJob.h"
#include "tests/support/DebugFixture.h"

namespace {

using parttest::ExampleJob;
using parttest::Geometry256;
using parttest::kNone;
using parttest::Part;
using schemetest::SchemeDriver;

constexpr u32 kSkipMlc = 0x99;
constexpr u32 kHarmanV2 = 0xDD;
constexpr u32 kVisteon = 0x109;
constexpr u32 kVisteonUbi = 0x114;
constexpr u32 kMarvellMpf = 0x11B;

using parttest::Translate;

using parttest::SetUpError;

// A window over the whole image, as the algorithm hands it.
ImagePageInfo WholeImage(std::vector<u8>& image, const schemetest::Geometry& g) {
  ImagePageInfo w{};
  w.beg_data_p = image.data();
  w.end_data_p = image.data() + image.size() - 1;
  w.beg_block = 0;
  w.num_blocks = static_cast<u32>(image.size() / g.BlockBytes());
  w.sb_img_offset = ~0ull;
  return w;
}

void SetPage(std::vector<u8>& image, const schemetest::Geometry& g, u32 block, u32 page,
             u8 value) {
  const size_t at = static_cast<size_t>(block) * g.BlockBytes() + size_t{page} * g.PageBytes();
  std::fill_n(image.begin() + static_cast<std::ptrdiff_t>(at), g.PageBytes(), value);
}

u8& Byte(std::vector<u8>& image, const schemetest::Geometry& g, u32 block, u32 page, u32 k) {
  return image[static_cast<size_t>(block) * g.BlockBytes() + size_t{page} * g.PageBytes() + k];
}

class PageRules : public schemetest::DebugCleared {};

// ---------------------------------------------------------------- 0x99

// While programming, a page that is 0xFF in every byte (main and spare, x8 and x16) is left out;
// one byte of data anywhere, also in the second half of an x16 page, keeps it. Verify hands the
// blank page out.
TEST_F(PageRules, SkipMlcLeavesBlankPagesOutWhileProgramming) {
  for (u8 width : {8, 16}) {
    SCOPED_TRACE(width);
    schemetest::Geometry g = Geometry256();
    if (width == 16) {
      g.main_words = 1024;
      g.spare_words = 32;
      g.data_width = 16;
    }
    std::vector<u8> image = SchemeDriver::PatternImage(g);
    SetPage(image, g, 3, 0, 0xFF);
    SetPage(image, g, 3, 1, 0xFF);
    Byte(image, g, 3, 1, g.PageBytes() - 1) = 0xFE;       // last spare byte
    SetPage(image, g, 4, 0, 0xFF);
    Byte(image, g, 4, 0, g.PageBytes() / 2 + 10) = 0x00;  // second half of the page only
    SchemeDriver drv(kSkipMlc, g);
    drv.SetImage(image);
    parttest::SetPartitions(drv.host(), ExampleJob());
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    drv.host().SetDevOp(AlgorithmTypes::PROGRAM);
    platform::DebugTake();
    drv.Program();
    EXPECT_EQ(drv.Page(0, 3, 0), nullptr);
    ASSERT_NE(drv.Page(2, 3, 1), nullptr);
    EXPECT_EQ(*drv.Page(2, 3, 1), drv.ImagePage(3, 1));
    ASSERT_NE(drv.Page(1, 4, 0), nullptr);
    EXPECT_EQ(*drv.Page(1, 4, 0), drv.ImagePage(4, 0));
    const std::string traces = platform::DebugTake();
    EXPECT_NE(traces.find("Page Skip on Blk = 3, Page = 0\n"), std::string::npos);
    EXPECT_EQ(traces.find("Page Skip on Blk = 3, Page = 1\n"), std::string::npos);
    EXPECT_EQ(traces.find("Page Skip on Blk = 4,"), std::string::npos);
    EXPECT_TRUE(drv.Problems().empty());

    drv.host().SetDevOp(AlgorithmTypes::VERIFY);
    std::vector<u8> img = drv.Image();
    ImagePageInfo w = WholeImage(img, g);
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_DUT;
    u8* data[4] = {};
    drv.mgr()->PageDataGet(3, 0, mode, data, w);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
    for (u8* p : data) EXPECT_NE(p, nullptr);
  }
}

// ---------------------------------------------------------------- 0xDD

// 32 blocks of 64 pages: four partitions, partition 5 at 16 with three data blocks.
schemetest::Geometry Geometry64Pages() {
  schemetest::Geometry g = Geometry256();
  g.dev_blocks = 32;
  g.img_blocks = 32;
  g.pages_per_block = 64;
  return g;
}
const std::vector<Part> kFive = {{0, 3, 2}, {4, 7, 2}, {8, 11, 2}, {12, 15, 2}, {16, 25, 3}};

// Pages 0 to V = count - (Length - 1) x 64 of partition 5's last data block are programmed, the
// rest stay erased; a count beyond the block or one that wraps drops nothing.
TEST_F(PageRules, HarmanV2ValidPageCount) {
  struct Case {
    u32 count;
    u32 last_programmed;  // in block 18
  };
  for (const Case& c : {Case{150, 22}, Case{128, 0}, Case{191, 63}, Case{200, 63}, Case{100, 63}}) {
    SCOPED_TRACE(c.count);
    schemetest::Geometry g = Geometry64Pages();
    SchemeDriver drv(kHarmanV2, g);
    parttest::SetPartitions(drv.host(), kFive);
    drv.host().SetValue("QMP Partition 5 validpagecnt", c.count);
    drv.SetBadBlocks(1, {17});
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    drv.Program();
    for (u32 pg = 0; pg < 64; ++pg) {
      EXPECT_NE(drv.Page(0, 16, pg), nullptr) << pg;
      EXPECT_NE(drv.Page(0, 17, pg), nullptr) << pg;
      EXPECT_EQ(drv.Page(0, 18, pg) != nullptr, pg <= c.last_programmed) << pg;
      EXPECT_EQ(drv.Page(1, 19, pg) != nullptr, pg <= c.last_programmed) << pg;
      EXPECT_NE(drv.Page(0, 13, pg), nullptr) << pg;  // partition 4's last data block
    }
    EXPECT_TRUE(drv.Problems().empty());
    // Read-back takes the image page.
    std::vector<u8> img = drv.Image();
    ImagePageInfo w = WholeImage(img, g);
    u8* out = nullptr;
    drv.mgr()->PageDataGetRead(18, 63, out, w);
    EXPECT_NE(out, nullptr);
  }
}

// With four partitions or fewer no count is read; counts are read for partitions 5 to the
// first partition not in use, before the layout is checked.
TEST_F(PageRules, HarmanV2ReadsCountsUpToTheFirstUnusedPartition) {
  {
    SchemeDriver drv(kHarmanV2, Geometry64Pages());
    parttest::SetPartitions(drv.host(), {kFive.begin(), kFive.begin() + 4});
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    drv.Program();
    for (u32 pg = 0; pg < 64; ++pg) EXPECT_NE(drv.Page(0, 13, pg), nullptr) << pg;
  }
  {
    SchemeDriver drv(kHarmanV2, Geometry64Pages());
    parttest::SetPartitions(drv.host(), kFive);
    const HostError e = SetUpError(drv);
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.Text(), "Missing parameter: QMP Partition 5 validpagecnt");
    EXPECT_EQ(e.File(), "BBMgr_HarmanMPF_V2");
  }
  // Partitions 1-6 in use, 7 not, 8 in use: the counts of 5 and 6 are read (6 missing is
  // reported), then the hole ends the set-up; partition 8 needs no count.
  std::vector<Part> holes(kFive.begin(), kFive.end() - 1);
  holes.push_back({16, 19, 2});
  holes.push_back({20, 23, 2});
  holes.push_back(parttest::kUnused);
  holes.push_back({24, 27, 1});
  {
    SchemeDriver drv(kHarmanV2, Geometry64Pages());
    parttest::SetPartitions(drv.host(), holes);
    drv.host().SetValue("QMP Partition 5 validpagecnt", 10);
    EXPECT_EQ(SetUpError(drv).Text(), "Missing parameter: QMP Partition 6 validpagecnt");
  }
  SchemeDriver drv(kHarmanV2, Geometry64Pages());
  parttest::SetPartitions(drv.host(), holes);
  drv.host().SetValue("QMP Partition 5 validpagecnt", 10);
  drv.host().SetValue("QMP Partition 6 validpagecnt", 10);
  const HostError e = SetUpError(drv);
  EXPECT_EQ(e.Code(), 553u);
  EXPECT_EQ(e.Text(), "QMP Partition 8 is used after a partition not in use.");
  EXPECT_TRUE(drv.host().FlagSets().empty());
}

// ---------------------------------------------------------------- 0x109 / 0x114

// 1024 blocks of 2 pages.
schemetest::Geometry Geometry1024() {
  schemetest::Geometry g = Geometry256();
  g.dev_blocks = 1024;
  g.img_blocks = 1024;
  return g;
}

// All 768 partition parameters are required.
TEST_F(PageRules, VisteonRequiresAll768Parameters) {
  for (u32 id : {kVisteon, kVisteonUbi}) {
    SCOPED_TRACE(id);
    SchemeDriver drv(id, Geometry256());
    parttest::SetPartitions(drv.host(), ExampleJob(), 256);
    drv.host().ClearParameter("QMP Partition 256 Length");
    const HostError e = SetUpError(drv);
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.Text(), "Missing parameter: QMP Partition 256 Length");
    EXPECT_EQ(e.File(), id == kVisteon ? "BBMgr_Visteon" : "BBMgr_Visteon_UBI");
  }
}

// Partition 600-609 with 9 data blocks and DUT 1's bad blocks 601 and 602: from MTD1 500 on the
// partition is not checked, its last logical blocks get no block and their pages are left out
// on DUT 1; with MTD1 700, or without MTD1, DUT 1 fails the reserve check and is mapped the same.
TEST_F(PageRules, VisteonUbiBlocksPastEnd) {
  struct Case {
    bool mtd1_given;
    u32 mtd1;
    bool checked;
  };
  for (const Case& c : {Case{true, 500, false}, Case{true, 700, true}, Case{false, 0, true}}) {
    SCOPED_TRACE(c.mtd1);
    schemetest::Geometry g = Geometry1024();
    std::vector<u8> image = SchemeDriver::PatternImage(g);
    SetPage(image, g, 608, 1, 0xFF);  // a blank page left out fails nothing
    SchemeDriver drv(kVisteonUbi, g);
    drv.SetImage(image);
    parttest::SetPartitions(drv.host(), {{600, 609, 9}}, 256);
    if (c.mtd1_given) drv.host().SetValue("MTD1 Start block", c.mtd1);
    drv.host().SetValue("MTD3 Start block", 0x321);
    drv.SetBadBlocks(1, {601, 602});
    drv.SetUp();
    std::string traces = platform::DebugTake();
    if (c.mtd1_given) {
      const std::string mtd1 = c.mtd1 == 500 ? "1f4" : "2bc";
      EXPECT_NE(traces.find("m_MTD1_StartBLK=" + mtd1 + "\n"), std::string::npos);
    }
    EXPECT_NE(traces.find("m_MTD3_StartBLK=321\n"), std::string::npos);
    EXPECT_EQ(traces.find("m_MTD2_StartBLK"), std::string::npos);
    EXPECT_NE(traces.find("m_dwPad[1]=19f\nPassCCCCC\nm_dwPad[0]=258\n"), std::string::npos);

    ASSERT_FALSE(drv.PowerUp());
    traces = platform::DebugTake();
    if (c.checked) {
      ASSERT_EQ(drv.host().FailReports().size(), 1u);
      EXPECT_EQ(drv.host().FailReports()[0].dut_mask, 0x2);
      EXPECT_TRUE(parttest::Logged(drv.host(), "Not enough blocks in partition 0 on SKT 3 \n"));
    } else {
      EXPECT_TRUE(drv.host().FailReports().empty());
    }
    // Cut blocks whose candidate lies in the UBI area are traced.
    EXPECT_EQ(traces.find("m_dwBlockMap[3][260]=ffffffff\nm_dwBlockMap[3][261]=ffffffff\n") !=
                  std::string::npos,
              !c.checked);
    const std::vector<u32> dut1 = {600, 603, 604, 605, 606, 607, 608, 609, kNone, kNone};
    for (u32 l = 600; l < 610; ++l) {
      EXPECT_EQ(Translate(drv, l)[1], dut1[l - 600]) << l;
      EXPECT_EQ(Translate(drv, l)[0], l) << l;
    }

    std::vector<u8> img = drv.Image();
    ImagePageInfo w = WholeImage(img, g);
    drv.host().SetDevOp(AlgorithmTypes::PROGRAM);
    const size_t before = drv.host().FailReports().size();
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    u8* data[4] = {};
    drv.mgr()->PageDataGet(608, 0, mode, data, w);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
    EXPECT_EQ(data[1], nullptr);
    for (int d : {0, 2, 3}) EXPECT_NE(data[d], nullptr) << d;
    // The left-out page holds image data: DUT 1 fails at it (unless it failed at power-up and
    // has left the job).
    const size_t reports = before + (c.checked ? 0 : 1);
    ASSERT_EQ(drv.host().FailReports().size(), reports);
    if (!c.checked) {
      const sim::FailReport& f = drv.host().FailReports().back();
      EXPECT_EQ(f.op, AlgorithmTypes::PROGRAM);
      EXPECT_EQ(f.dut_mask, 0x2);
      EXPECT_EQ(f.address, 608u << 12);
      EXPECT_EQ(f.data, 0u);
    }
    // A blank left-out page, or a left-out page outside a program step, fails nothing.
    drv.mgr()->PageDataGet(608, 1, mode, data, w);
    EXPECT_EQ(data[1], nullptr);
    drv.host().SetDevOp(AlgorithmTypes::VERIFY);
    drv.mgr()->PageDataGet(608, 0, mode, data, w);
    EXPECT_EQ(data[1], nullptr);
    EXPECT_EQ(drv.host().FailReports().size(), reports);
    // A block every DUT has keeps the common page.
    mode = BadBlockMgr::DATA_MODE_COMMON;
    drv.mgr()->PageDataGet(607, 0, mode, data, w);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
    EXPECT_NE(data[1], nullptr);

    for (std::array<u32, 2> bad : {std::array<u32, 2>{1024, 0}, std::array<u32, 2>{608, 2}}) {
      try {
        drv.mgr()->PageDataGet(bad[0], bad[1], mode, data, w);
        ADD_FAILURE() << "no error for block " << bad[0] << " page " << bad[1];
      } catch (const HostError& e) {
        EXPECT_EQ(e.Code(), 40u);
        EXPECT_EQ(e.File(), "BBMgr_Visteon_UBI");
      }
    }
  }
}

// The set-up traces: one "PassCCCCC" for every partition in use but the 256th, the gap of
// partition 1 and of the first partition not in use.
TEST_F(PageRules, VisteonUbiSelectionTraces) {
  SchemeDriver drv(kVisteonUbi, Geometry256());
  parttest::SetPartitions(drv.host(), ExampleJob(), 256);
  drv.SetUp();
  const std::string traces = platform::DebugTake();
  EXPECT_NE(traces.find("m_dwPad[2]=38\nPassCCCCC\nPassCCCCC\nm_dwPad[0]=0\n"),
            std::string::npos)
      << traces;
  EXPECT_EQ(drv.host().Commits(), 256);
}

// ---------------------------------------------------------------- 0x11B

// The fixed table: spare bytes 0 and 90 on an 8-bit bus, words 0 and 45 on a 16-bit bus; a spare
// area that does not reach them is refused at set-up before any selection. Any page size.
TEST_F(PageRules, MarvellMpfTable) {
  struct Case {
    u32 main_words, spare_words;
    u8 width;
    bool accepted;
  };
  const Case cases[] = {{4096, 224, 8, true},  {2048, 112, 16, true}, {8192, 256, 8, true},
                        {2048, 64, 8, false},  {4096, 90, 8, false},  {4096, 91, 8, true},
                        {1024, 32, 16, false}, {2048, 45, 16, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.main_words) + "+" + std::to_string(c.spare_words) + " x" +
                 std::to_string(c.width));
    schemetest::Geometry g = Geometry256();
    g.main_words = c.main_words;
    g.spare_words = c.spare_words;
    g.data_width = c.width;
    g.pages_per_block = 1;
    SchemeDriver drv(kMarvellMpf, g);
    parttest::SetPartitions(drv.host(), ExampleJob(), 16, "MMP");
    drv.host().SetValue("Special BB Mark Valid", 1);  // not read
    drv.host().SetValue("Bad Block Marker Offset", 7);
    if (!c.accepted) {
      const HostError e = SetUpError(drv);
      EXPECT_EQ(e.Code(), 553u);
      EXPECT_EQ(e.Text(), "Spare area too small for the special bad block mark table");
      EXPECT_EQ(e.File(), "MarvellMPF");
      EXPECT_TRUE(drv.host().FlagSets().empty());
      EXPECT_EQ(drv.host().Commits(), 0);
      continue;
    }
    drv.SetUp();
    EXPECT_TRUE(drv.mgr()->HasSpecialBBmark());
    const u16* t = drv.mgr()->GetSpecialBBmark();
    ASSERT_NE(t, nullptr);
    const u32 entries = c.width == 8 ? 224 : 112;
    const u32 second = c.width == 8 ? 90 : 45;
    const u16 code = c.width == 8 ? SPBBM_LOW_ALL : SPBBM_WORD_ALL;
    for (u32 i = 0; i < entries; ++i)
      EXPECT_EQ(t[i], i == 0 || i == second ? code : u16{SPBBM_IGNORE}) << i;
    EXPECT_EQ(t[entries], SPBBM_END);
  }
}

// "MMP Partition N" names, the "SKT" capacity text and the destructor trace.
TEST_F(PageRules, MarvellMpfNamesAndCapacity) {
  schemetest::Geometry g = Geometry256();
  g.main_words = 4096;
  g.spare_words = 224;
  g.pages_per_block = 1;
  {
    SchemeDriver drv(kMarvellMpf, g);
    parttest::SetPartitions(drv.host(), ExampleJob());
    EXPECT_EQ(SetUpError(drv).Text(), "Missing parameter: MMP Partition 1 Start");
  }
  {
    SchemeDriver drv(kMarvellMpf, g);
    parttest::SetPartitions(drv.host(), ExampleJob(), 16, "MMP");
    drv.SetBadBlocks(2, {100});
    drv.SetUp();
    EXPECT_TRUE(parttest::Logged(drv.host(), "Bad blocking scheme = Marvell Multiple Partition style"));
    EXPECT_EQ(drv.host().Commits(), 16);
    ASSERT_FALSE(drv.PowerUp());
    EXPECT_TRUE(parttest::Logged(drv.host(), "Not enough blocks in partition 1 on SKT 2 \n"));
    platform::DebugTake();
  }
  EXPECT_EQ(platform::DebugTake().rfind("MarvellMPF: dtor\nBBMgr_Qualcomm: dtor\n", 0), 0u);
}

}  // namespace
