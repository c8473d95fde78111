// "UBIFS Multiple Partition Style" (0x11A): the image header, the logical space and its
// selections, each partition skip-mapped in its own physical range, spare UBI blocks carrying
// the template page, the cut case and the refusal of headers the layout cannot hold.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "UbiImage.h"

namespace {

using schemetest::SchemeDriver;
using ubitest::kNone;
using ubitest::Rec;

constexpr u32 kScheme = 0x11A;

// Logical a .. b - 1 mapped to the listed physical blocks.
std::vector<u32> Range(u32 from, u32 to) {
  std::vector<u32> out;
  for (u32 b = from; b < to; ++b) out.push_back(b);
  return out;
}
std::vector<u32> Cat(std::vector<u32> a, const std::vector<u32>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(UbifsMpf, ExampleHeaderBuildsTheLogicalSpaceAndItsSelections) {
  SchemeDriver drv(kScheme, ubitest::Geometry2K());
  drv.SetImage(ubitest::MakeImage(drv.geometry(), ubitest::Example()));
  drv.SetUp();
  BBMgr_UBIFSMPF& m = ubitest::Ubi(drv);
  EXPECT_EQ(m.m_num_partitions, 2u);
  EXPECT_EQ(m.m_tot_real_img_blks, 16u);
  EXPECT_EQ(m.m_tot_img_blks, 31u);
  EXPECT_EQ(m.m_Blank_info[0].dwSt, 16u);
  EXPECT_EQ(m.m_Blank_info[0].dwEnd, 26u);
  EXPECT_EQ(m.m_Blank_info[1].dwSt, 26u);
  EXPECT_EQ(m.m_Blank_info[1].dwEnd, 31u);
  EXPECT_EQ(m.m_Blank_info[2].dwEnd, 0u);
  EXPECT_FALSE(m.m_bSpareInBlock0);
  EXPECT_EQ(m.NumBlocksProgGet(), 100u);
  EXPECT_EQ(m.NumBlocksReadGet(), 100u);
  for (u32 b = 0; b < 100; ++b)
    EXPECT_EQ(drv.host().Committed(BLKFLAG_PROGRAM, b), b >= 1 && b < 31) << b;
}

// Each DUT's bad blocks move its data up inside the partition; a spare block pushed out of the
// range has no block on that socket only.
TEST(UbifsMpf, PartitionsAndSpareBlocksMapAroundEachSocketsBadBlocks) {
  struct Case {
    const char* what;
    std::vector<u32> bad;
    std::vector<u32> data0, data1, spare0, spare1;
  };
  const std::vector<Case> cases = {
      {"no bad block", {}, Range(10, 20), Range(30, 35), Range(20, 30), Range(35, 40)},
      {"bad 12 in partition 0", {12}, Cat({10, 11}, Range(13, 21)), Range(30, 35),
       Cat(Range(21, 30), {kNone}), Range(35, 40)},
      {"bad 5 outside, 31 in partition 1", {5, 31}, Range(10, 20), Cat({30}, Range(32, 36)),
       Range(20, 30), Cat(Range(36, 40), {kNone})},
      {"first and last block of partition 0 bad", {10, 29}, Range(11, 21), Range(30, 35),
       Cat(Range(21, 29), {kNone, kNone}), Range(35, 40)},
  };
  SchemeDriver drv(kScheme, ubitest::Geometry2K());
  drv.SetImage(ubitest::MakeImage(drv.geometry(), ubitest::Example()));
  for (u32 d = 0; d < 4; ++d) drv.SetBadBlocks(d, cases[d].bad);
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  drv.Program();
  EXPECT_TRUE(drv.Problems().empty());
  EXPECT_TRUE(drv.host().FailReports().empty());
  for (u32 d = 0; d < 4; ++d) {
    const Case& c = cases[d];
    SCOPED_TRACE(c.what);
    const std::vector<u32> map = ubitest::MapOf(drv, d);
    const std::vector<u32> want = Cat(Cat(Cat(c.data0, c.data1), c.spare0), c.spare1);
    EXPECT_EQ(std::vector<u32>(map.begin() + 1, map.begin() + 31), want);
    EXPECT_EQ(map[0], kNone);
    for (u32 l = 31; l < 100; ++l) EXPECT_EQ(map[l], kNone) << l;
    // Data blocks hold their image blocks; spare blocks page 0 the partition's template only.
    for (u32 l = 1; l < 16; ++l) {
      EXPECT_EQ(drv.LogicalAt(d, map[l]), l);
      for (u32 p = 0; p < 16; ++p) {
        ASSERT_NE(drv.Page(d, map[l], p), nullptr) << l << " " << p;
        EXPECT_EQ(*drv.Page(d, map[l], p), drv.ImagePage(l, p));
      }
    }
    for (u32 l = 16; l < 31; ++l) {
      if (map[l] == kNone) continue;
      const u32 part = l < 26 ? 0 : 1;
      ASSERT_NE(drv.Page(d, map[l], 0), nullptr) << l;
      EXPECT_EQ(*drv.Page(d, map[l], 0), ubitest::TemplatePage(drv.geometry(), part)) << l;
      for (u32 p = 1; p < 16; ++p) EXPECT_EQ(drv.Page(d, map[l], p), nullptr) << l << " " << p;
    }
    // Nothing outside the two ranges was touched, and no block was used twice.
    std::set<u32> used;
    for (const auto& [key, page] : drv.Pages(d)) {
      const u32 block = static_cast<u32>(key >> 32);
      EXPECT_TRUE(block >= 10 && block < 40) << block;
      used.insert(block);
    }
    std::set<u32> mapped;
    for (u32 l = 1; l < 31; ++l) {
      if (map[l] != kNone) {
        EXPECT_TRUE(mapped.insert(map[l]).second) << map[l];
      }
    }
    EXPECT_EQ(used, mapped);
  }
}

TEST(UbifsMpf, SpareBlockPagesAskedOneByOne) {
  SchemeDriver drv(kScheme, ubitest::Geometry2K());
  drv.SetImage(ubitest::MakeImage(drv.geometry(), ubitest::Example()));
  drv.SetBadBlocks(2, {12});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  ImagePageInfo w{};
  std::vector<u8> image = drv.Image();
  w.beg_data_p = image.data();
  w.end_data_p = image.data() + image.size() - 1;
  w.num_blocks = 100;
  BadBlockMgr::DATA_MODE_E mode{};
  u8* data[4] = {};
  // Logical 25 is the last spare of partition 0: no block on DUT 2.
  drv.mgr()->PageDataGet(25, 0, mode, data, w);
  EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
  const std::vector<u8> tpl = ubitest::TemplatePage(drv.geometry(), 0);
  for (u32 d = 0; d < 4; ++d) {
    if (d == 2) {
      EXPECT_EQ(data[d], nullptr);
      continue;
    }
    ASSERT_NE(data[d], nullptr);
    EXPECT_EQ(std::vector<u8>(data[d], data[d] + tpl.size()), tpl);
  }
  drv.mgr()->PageDataGet(25, 1, mode, data, w);
  EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
  for (u8* p : data) EXPECT_EQ(p, nullptr);
  // A data block keeps the image page.
  drv.mgr()->PageDataGet(3, 2, mode, data, w);
  EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
  for (u8* p : data) EXPECT_EQ(p, image.data() + (3 * 16 + 2) * drv.geometry().PageBytes());
}

// 1 + sum of PSize one more than the image range: the last spare range is cut by one block and
// logical block 0 takes it, on the device's last block where no bad block is listed.
TEST(UbifsMpf, CutSpareRangeMovesToBlock0) {
  schemetest::Geometry g = ubitest::Geometry2K();
  g.dev_blocks = 40;
  g.img_blocks = 40;
  ubitest::ImageSpec s;
  s.count = 2;
  s.recs = {{0, 10, 0, 20}, {10, 5, 20, 20}};
  s.flags = {1, 1};
  SchemeDriver drv(kScheme, g);
  drv.SetImage(ubitest::MakeImage(g, s));
  drv.SetBadBlocks(1, {5});
  drv.SetUp();
  BBMgr_UBIFSMPF& m = ubitest::Ubi(drv);
  EXPECT_TRUE(m.m_bSpareInBlock0);
  EXPECT_EQ(m.m_Blank_info[1].dwSt, 26u);
  EXPECT_EQ(m.m_Blank_info[1].dwEnd, 40u);
  EXPECT_EQ(m.m_tot_img_blks, 41u);
  EXPECT_TRUE(drv.host().Committed(BLKFLAG_PROGRAM, 0));
  ASSERT_FALSE(drv.PowerUp());
  drv.Program();
  EXPECT_TRUE(drv.Problems().empty());
  const std::vector<u8> tpl1 = ubitest::TemplatePage(g, 1);
  for (u32 d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    const std::vector<u32> map = ubitest::MapOf(drv, d);
    EXPECT_EQ(map[0], d == 1 ? kNone : 39u);
    EXPECT_EQ(map[39], 38u);  // the last spare before the cut
    if (d != 1) {
      ASSERT_NE(drv.Page(d, 39, 0), nullptr);
      EXPECT_EQ(*drv.Page(d, 39, 0), tpl1);
      for (u32 p = 1; p < 16; ++p) EXPECT_EQ(drv.Page(d, 39, p), nullptr);
    } else {
      for (u32 p = 0; p < 16; ++p) EXPECT_EQ(drv.Page(d, 39, p), nullptr);
    }
  }
}

// The cut spare block belongs on the last block of its own range: where that range ends before
// the device's last block, logical block 0 has no block on any socket.
TEST(UbifsMpf, CutSpareRangeOutsideTheDeviceEndIsLeftOut) {
  schemetest::Geometry g = ubitest::Geometry2K();
  g.dev_blocks = 64;
  g.img_blocks = 40;
  ubitest::ImageSpec s;
  s.count = 2;
  s.recs = {{0, 10, 0, 20}, {10, 5, 20, 20}};
  s.flags = {1, 1};
  SchemeDriver drv(kScheme, g);
  drv.SetImage(ubitest::MakeImage(g, s));
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  drv.Program();
  for (u32 d = 0; d < 4; ++d) {
    EXPECT_EQ(ubitest::MapOf(drv, d)[0], kNone);
    for (u32 p = 0; p < 16; ++p) EXPECT_EQ(drv.Page(d, 63, p), nullptr);
  }
}

// Empty records, plain partitions and the flags: only UBI partitions get spare blocks and
// templates; a plain partition's data keep the host's selection and are mapped all the same.
TEST(UbifsMpf, EmptyRecordsAndPlainPartitions) {
  ubitest::ImageSpec s;
  s.count = 4;
  s.recs = {{0, 4, 10, 8}, {4, 6, 20, 10}, {10, 3, 40, 6}, {13, 0, 60, 5}};
  s.flags = {1, 2, 0, 1};
  SchemeDriver drv(kScheme, ubitest::Geometry2K());
  drv.SetImage(ubitest::MakeImage(drv.geometry(), s));
  drv.host().SetDefaultBlockFlag(false);
  drv.SetUp();
  BBMgr_UBIFSMPF& m = ubitest::Ubi(drv);
  EXPECT_EQ(m.m_tot_real_img_blks, 14u);
  EXPECT_EQ(m.m_tot_img_blks, 18u);
  EXPECT_EQ(m.m_Blank_info[0].dwSt, 14u);
  EXPECT_EQ(m.m_Blank_info[0].dwEnd, 18u);
  for (u32 i = 1; i < 15; ++i) EXPECT_EQ(m.m_Blank_info[i].dwEnd, 0u) << i;
  EXPECT_FALSE(m.m_pUbiPage[0].Empty());
  EXPECT_TRUE(m.m_pUbiPage[1].Empty());
  EXPECT_TRUE(m.m_pUbiPage[2].Empty());
  // Only partition 0's data and spares are selected; plain partitions keep the host's "off".
  for (u32 b = 0; b < 30; ++b)
    EXPECT_EQ(drv.host().Committed(BLKFLAG_PROGRAM, b), (b >= 1 && b < 5) || (b >= 14 && b < 18))
        << b;
  ASSERT_FALSE(drv.PowerUp());
  const std::vector<u32> map = ubitest::MapOf(drv, 0);
  EXPECT_EQ(std::vector<u32>(map.begin() + 1, map.begin() + 18),
            Cat(Cat(Cat(Range(10, 14), Range(20, 26)), Range(40, 43)), Range(14, 18)));
  EXPECT_EQ(map[18], kNone);
}

// All 15 records and flags, each template page from page i + 1 of the header block; an x16
// image holds the same table as bus words.
TEST(UbifsMpf, FifteenRecordsOnBothBusWidths) {
  for (u8 width : {8, 16}) {
    SCOPED_TRACE(::testing::Message() << "x" << static_cast<int>(width));
    schemetest::Geometry g = ubitest::Geometry2K(width);
    ubitest::ImageSpec s;
    s.count = 15;
    for (u32 i = 0; i < 15; ++i) {
      s.recs.push_back({i, 1, 40 + 3 * i, 2 + (i % 2)});
      s.flags.push_back(i % 3 == 2 ? 0 : 1);
    }
    s.swap_table = width == 16;
    SchemeDriver drv(kScheme, g);
    drv.SetImage(ubitest::MakeImage(g, s));
    drv.SetUp();
    BBMgr_UBIFSMPF& m = ubitest::Ubi(drv);
    EXPECT_EQ(m.m_num_partitions, 15u);
    u32 spare = 16;
    for (u32 i = 0; i < 15; ++i) {
      SCOPED_TRACE("partition " + std::to_string(i));
      EXPECT_EQ(m.m_part[i].LStart, s.recs[i].lstart);
      EXPECT_EQ(m.m_part[i].LSize, 1u);
      EXPECT_EQ(m.m_part[i].PStart, s.recs[i].pstart);
      EXPECT_EQ(m.m_part[i].PSize, s.recs[i].psize);
      EXPECT_EQ(m.IsUBIFS[i], s.flags[i]);
      if (s.flags[i] != 1) {
        EXPECT_TRUE(m.m_pUbiPage[i].Empty());
        continue;
      }
      ASSERT_FALSE(m.m_pUbiPage[i].Empty());
      const std::vector<u8> want = ubitest::TemplatePage(g, i);
      EXPECT_EQ(std::vector<u8>(m.m_pUbiPage[i].Get(), m.m_pUbiPage[i].Get() + want.size()), want);
      EXPECT_EQ(m.m_Blank_info[i].dwSt, spare);
      spare += s.recs[i].psize - 1;
      EXPECT_EQ(m.m_Blank_info[i].dwEnd, spare);
    }
    EXPECT_EQ(m.m_tot_img_blks, spare);
    ASSERT_FALSE(m.m_pUbiPage[BBMgr_UBIFSMPF::kBlankPage].Empty());
    EXPECT_EQ(m.m_pUbiPage[BBMgr_UBIFSMPF::kBlankPage].Size(), 2112u);
  }
}

// A socket short of blocks in a partition is failed and gets none of the partition's data past
// the range (the next partition's blocks stay its own).
TEST(UbifsMpf, SocketShortOfBlocksIsFailedAndKeepsToTheRange) {
  SchemeDriver drv(kScheme, ubitest::Geometry2K());
  drv.SetImage(ubitest::MakeImage(drv.geometry(), ubitest::Example()));
  drv.SetBadBlocks(3, Range(10, 21));  // 11 bad blocks, 10 spare
  drv.SetUp();
  drv.PowerUp();
  ASSERT_EQ(drv.host().FailReports().size(), 1u);
  EXPECT_EQ(drv.host().FailReports()[0].dut_mask, 0x8);
  EXPECT_EQ(drv.host().FailReports()[0].op, AlgorithmTypes::READ);
  bool logged = false;
  for (const std::string& l : drv.host().EventLog())
    logged |= l == "Not enough blocks in partition 0 on SKT 1 \n";
  EXPECT_TRUE(logged);
  const std::vector<u32> map = ubitest::MapOf(drv, 3);
  for (u32 l = 1; l <= 10; ++l) EXPECT_TRUE(map[l] == kNone || (map[l] >= 21 && map[l] < 30)) << l;
  EXPECT_EQ(map[10], kNone);
  EXPECT_EQ(map[11], 30u);
}

struct BadHeader {
  const char* what;
  ubitest::ImageSpec layout;
  u32 code;
  const char* text;
};

// Headers the layout cannot hold are refused at set-up with a text that names the fault.
TEST(UbifsMpf, RefusesHeadersTheLayoutCannotHold) {
  auto hdr = [](u32 count, std::vector<Rec> recs, std::vector<u8> flags) {
    ubitest::ImageSpec s;
    s.count = count;
    s.recs = std::move(recs);
    s.flags = std::move(flags);
    return s;
  };
  const std::vector<BadHeader> cases = {
      {"count 0", hdr(0, {{0, 10, 10, 20}}, {1}), 553,
       "Image Error: Number of Partitions set to 0."},
      {"count 16", hdr(16, {{0, 10, 10, 20}}, {1}), 552,
       "Image Error: Number of Partitions 16 exceeds 15."},
      {"count 0x01000000", hdr(0x01000000, {{0, 10, 10, 20}}, {1}), 552,
       "Image Error: Number of Partitions 16777216 exceeds 15."},
      {"PSize below LSize", hdr(1, {{0, 10, 10, 9}}, {1}), 552,
       "Image Error: Partition 0 has fewer physical blocks than data blocks."},
      {"range past the device", hdr(2, {{0, 10, 10, 20}, {10, 5, 120, 9}}, {1, 0}), 552,
       "Image Error: Partition 1 runs past the end of the device."},
      {"range wrapping 32 bits", hdr(1, {{0, 10, 0xFFFFFFF0u, 0x20}}, {1}), 552,
       "Image Error: Partition 0 runs past the end of the device."},
      {"record after an empty one", hdr(3, {{0, 10, 10, 20}, {10, 0, 0, 0}, {10, 5, 30, 10}},
                                         {1, 0, 1}),
       552, "Image Error: Partition 2 follows an empty partition record."},
      {"data not back to back", hdr(2, {{0, 10, 10, 20}, {12, 5, 30, 10}}, {1, 1}), 552,
       "Image Error: The data of partition 1 do not follow those of the partition before."},
      {"data past the image range", hdr(2, {{0, 60, 0, 60}, {60, 50, 60, 60}}, {0, 0}), 552,
       "Image Error: The data of partition 1 run past the end of the image range."},
      {"overlapping ranges", hdr(2, {{0, 10, 10, 20}, {10, 5, 25, 10}}, {1, 1}), 552,
       "Image Error: Partitions 0 and 1 overlap."},
      {"spare range after a cut one", hdr(2, {{0, 10, 0, 95}, {10, 5, 100, 10}}, {1, 1}), 32,
       "assert failed: dwSt < m_img_blocks"},
  };
  for (const BadHeader& c : cases) {
    SCOPED_TRACE(c.what);
    SchemeDriver drv(kScheme, ubitest::Geometry2K());
    drv.SetImage(ubitest::MakeImage(drv.geometry(), c.layout));
    const HostError e = ubitest::SetUpError(drv);
    EXPECT_EQ(e.Code(), c.code);
    EXPECT_EQ(e.Text(), c.text);
    EXPECT_EQ(e.File(), "BBMgr_UBIFSMPF");
  }
}

// An assertion stops set-up through the scheme's own host when the facade has none.
TEST(UbifsMpf, AssertionStopsSetUpWithoutTheFacadesHost) {
  SchemeDriver drv(kScheme, ubitest::Geometry2K());
  ubitest::ImageSpec s;
  s.count = 2;
  s.recs = {{0, 10, 0, 95}, {10, 5, 100, 10}};
  s.flags = {1, 1};
  drv.SetImage(ubitest::MakeImage(drv.geometry(), s));
  FlashProgAPI* const facade = LM_Phapi::m_flashapi_p;
  LM_Phapi::m_flashapi_p = nullptr;
  const HostError e = ubitest::SetUpError(drv);
  LM_Phapi::m_flashapi_p = facade;
  EXPECT_EQ(e.Code(), 32u);
  EXPECT_EQ(e.Text(), "assert failed: dwSt < m_img_blocks");
  EXPECT_EQ(e.File(), "BBMgr_UBIFSMPF");
  EXPECT_EQ(drv.host().Errors().size(), 1u);
}

TEST(UbifsMpf, ShortImageAndRefusedMemory) {
  {
    SchemeDriver drv(kScheme, ubitest::Geometry2K());
    std::vector<u8> image = ubitest::MakeImage(drv.geometry(), ubitest::Example());
    image.resize(700);  // ends inside the record table
    drv.SetImage(image);
    const HostError e = ubitest::SetUpError(drv);
    EXPECT_EQ(e.Code(), 552u);
    EXPECT_EQ(e.Text(), "Image Error: the image ends inside the UBI image header.");
  }
  for (u64 call = 1; call <= 7; ++call) {
    SCOPED_TRACE("allocation " + std::to_string(call));
    SchemeDriver drv(kScheme, ubitest::Geometry2K());
    drv.SetImage(ubitest::MakeImage(drv.geometry(), ubitest::Example()));
    // Four maps, two template pages, the blank page.
    drv.host().FailMemAllocCall(call);
    const HostError e = ubitest::SetUpError(drv);
    EXPECT_EQ(e.Code(), 545u);
    EXPECT_EQ(e.Text(), call <= 4 ? "Cannot allocate the UBI block maps"
                                  : "Cannot allocate the UBI template pages");
  }
}

TEST(UbifsMpf, TranslationOutsideTheRangeIsRefused) {
  SchemeDriver drv(kScheme, ubitest::Geometry2K());
  drv.SetImage(ubitest::MakeImage(drv.geometry(), ubitest::Example()));
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  u32 phys[4] = {};
  try {
    drv.mgr()->BlockNumTranslate(100, phys);
    ADD_FAILURE() << "no error";
  } catch (const HostError& e) {
    EXPECT_EQ(e.Code(), 40u);
  }
}

TEST(UbifsMpf, Registered) {
  BadBlockMgr::BBQueryFunc q = nullptr;
  ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(0x11A, &q));
  const char* name = nullptr;
  ASSERT_TRUE(BadBlockMgr::BBSchemeGetName(q, &name));
  EXPECT_STREQ(name, "UBIFS Multiple Partition Style");
}

}  // namespace
