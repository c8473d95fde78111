// 0xE8 jobs on the simulated programmer: four sockets of this build's device (1024 blocks of 64
// pages of 2048 + 64 bytes, at most 20 bad), x8 and x16, on an image that carries its own layout:
//   logical 0      header, boot-region and image tables, a list of physical blocks 0 .. 199
//   1, 2           boot region 0 (3 blocks reserved), BRLYT page in block 1 page 1
//   3              boot region 1 (2 reserved)
//   4, 5           CBR image (CBR count 1, 3 reserved): CBR, list and space pages in block 4
//   7 .. 9         code image, rotated (0x40), mapping table in page 0
//   10, 11         code image with a mapping table from page 1 (0x21)
//   20 .. 28       file-system image: region A (header 20, data 21, 22, reserve 23, 24),
//                  region B (headers 25, 26, data 27, reserve 28)
// Every socket has its own bad blocks, so its own positions, layout pages and file-system copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ecc/MTK_V310_BCH.h"
#include "tests/ops/OpsJob.h"

namespace {

using Page = std::vector<u8>;
using opstest::kPageBytes;
using opstest::kPages;
constexpr u32 kScheme = 0xE8;
constexpr u32 kRange = 32;
constexpr u32 kMain = 2048, kP = kPages;
constexpr u32 kDataA = 131072 + 3 * 2048 + 100;  // region A: 2 data blocks, 4 pages in the second
constexpr u32 kDataB = 100000;                   // region B: 1 data block, 49 pages
constexpr u32 kNone = 0xFFFFFFFF;

const std::array<std::vector<u32>, 4> kBad = {{{7}, {600, 1023}, {4}, {1, 10, 700}}};

// Where each socket's logical blocks go.
const std::array<std::map<u32, u32>, 4> kPhys = {{
    {{0, 1023}, {1, 0}, {2, 1}, {3, 4}, {4, 6}, {5, 8}, {7, 11}, {8, 9}, {9, 10}, {10, 14},
     {11, 15}, {21, 608}, {22, 606}, {23, 600}, {24, 601}, {27, 706}, {28, 700}},
    {{0, 1022}, {1, 0}, {2, 1}, {3, 4}, {4, 6}, {5, 7}, {7, 11}, {8, 9}, {9, 10}, {10, 14},
     {11, 15}, {21, 608}, {22, 606}, {23, 602}, {24, 601}, {27, 706}, {28, 700}},
    {{0, 1023}, {1, 0}, {2, 1}, {3, 5}, {4, 7}, {5, 8}, {7, 12}, {8, 10}, {9, 11}, {10, 15},
     {11, 16}, {21, 608}, {22, 606}, {23, 600}, {24, 601}, {27, 706}, {28, 700}},
    {{0, 1023}, {1, 0}, {2, 2}, {3, 4}, {4, 6}, {5, 7}, {7, 12}, {8, 9}, {9, 11}, {10, 14},
     {11, 15}, {21, 608}, {22, 606}, {23, 600}, {24, 601}, {27, 706}, {28, 702}},
}};

// Fields (byte offset -> 32-bit value) of each socket's layout pages.
struct Layout {
  u32 r1_start, r1_end;        // boot region 1
  u32 e;                       // CBR position
  u32 c1_start, c1_end, c1_used, c2_start, c2_end, c2_used;  // code images 1, 2 (pages)
  std::array<u32, 3> table1;   // mapping table of image 1
  u32 table2;                  // first entry of image 2's table
};
const std::array<Layout, 4> kLayout = {{
    {4 * kP, 6 * kP, 6, 9 * kP, 14 * kP - 1, 12 * kP - 1, 14 * kP, 16 * kP - 1, 16 * kP - 1,
     {9, 10, 14}, 15},
    {4 * kP, 6 * kP, 6, 9 * kP, 14 * kP - 1, 12 * kP - 1, 14 * kP, 16 * kP - 1, 16 * kP - 1,
     {9, 10, 14}, 15},
    {5 * kP, 7 * kP, 7, 10 * kP, 15 * kP - 1, 13 * kP - 1, 15 * kP, 17 * kP - 1, 17 * kP - 1,
     {10, 11, 15}, 16},
    {4 * kP, 6 * kP, 6, 9 * kP, 14 * kP - 1, 13 * kP - 1, 14 * kP, 16 * kP - 1, 16 * kP - 1,
     {9, 11, 14}, 15},
}};

class V310Job : public ::testing::TestWithParam<bool> {
 protected:
  bool X16() const { return GetParam(); }
  u32 Swap() const { return X16() ? 1 : 0; }
  // Little-endian fields in the device's byte order.
  void Put32(Page& p, u32 at, u32 v) const {
    for (u32 i = 0; i < 4; ++i) p[(at + i) ^ Swap()] = static_cast<u8>(v >> (8 * i));
  }
  void Put16(Page& p, u32 at, u32 v) const {
    for (u32 i = 0; i < 2; ++i) p[(at + i) ^ Swap()] = static_cast<u8>(v >> (8 * i));
  }
  u32 Get32(const Page& p, u32 at) const {
    u32 v = 0;
    for (u32 i = 0; i < 4; ++i) v |= u32{p[(at + i) ^ Swap()]} << (8 * i);
    return v;
  }

  Page ImagePage(u32 block, u32 page) const {
    Page p = opstest::ImagePage(block, page);
    p[2000] = p[2001] = 0xFF;  // lands on the device's mark byte
    if (block == 0 && page == 0) {
      std::fill(p.begin(), p.begin() + kMain, 0);
      Put16(p, 0, kMain);
      Put16(p, 2, 128);
      p[8 ^ Swap()] = X16() ? 16 : 8;
      Put16(p, 12, 0x0500);
      Put16(p, 14, 3);
      Put32(p, 16, 1);
      Put32(p, 32, 64);   // boot regions
      Put32(p, 36, 128);  // images
      Put32(p, 40, 256);  // list
      Put16(p, 44, 2);
      Put16(p, 46, 4);
      const u32 boot[2][4] = {{1, 2, 0, 3}, {3, 1, 0, 2}};
      const u32 img[4][4] = {{4, 3, 0, 0}, {7, 3, 0x40, 5}, {10, 2, 0x21, 0}, {20, 9, 0x04, 0}};
      for (u32 i = 0; i < 2; ++i)
        for (u32 k = 0; k < 4; ++k) Put32(p, 64 + 16 * i + 4 * k, boot[i][k]);
      for (u32 i = 0; i < 4; ++i)
        for (u32 k = 0; k < 4; ++k) Put32(p, 128 + 16 * i + 4 * k, img[i][k]);
      Put32(p, 256, 200);
      for (u32 i = 0; i < 200; ++i) Put32(p, 260 + 4 * i, i);
    }
    if (block == 4 && page == 0) Put32(p, 20, 1);  // CBR count
    if ((block == 20 || block == 25) && page == 0) {
      const bool a = block == 20;
      const u32 entries = a ? 10 : 8, first = a ? 600 : 700;
      const u32 words[8] = {a ? 1u : 2u, 2, entries, a ? 2u : 1u, 0, 0, 0, a ? kDataA : kDataB};
      for (u32 k = 0; k < 8; ++k) Put32(p, 4 * k, words[k]);
      for (u32 e = 0; e < entries; ++e) Put32(p, 48 + 4 * e, (first + e) << 8 | (e % 2));
    }
    return p;
  }

  std::unique_ptr<opstest::Job> MakeJob(const std::array<std::vector<u32>, 4>& bad) {
    opstest::JobConfig jc;
    jc.scheme = kScheme;
    jc.range_blocks = kRange;
    jc.bad_blocks = bad;
    jc.x16 = X16();
    jc.shared_image = true;
    auto job = std::make_unique<opstest::Job>(jc);
    for (u32 b = 0; b < kRange; ++b)
      for (u32 p = 0; p < kPages; ++p) job->SetImagePage(b, p, ImagePage(b, p));
    return job;
  }

  static Page Interleave(const Page& src) {
    Page out(kPageBytes, 0xFF);
    for (u32 s = 0; s < kPageBytes / 528; ++s) {
      std::memcpy(&out[528 * s], &src[512 * s], 512);
      std::memcpy(&out[528 * s + 512], &src[kMain + 16 * s], 16);
    }
    return out;
  }
  Page WithParity(Page out) const {
    for (u32 s = 0; s < kPageBytes / 528; ++s) {
      u8* sector = &out[528 * s];
      if (X16())
        for (u32 k = 0; k < 528; k += 2) std::swap(sector[k], sector[k + 1]);
      ecc::make_ecc_512_4bit_v31(sector);
      if (X16())
        for (u32 k = 0; k < 528; k += 2) std::swap(sector[k], sector[k + 1]);
    }
    return out;
  }

  // The page DUT d should hold for a logical block.
  Page Expected(int d, u32 l, u32 page) const {
    if (l == 0) {
      Page p(kPageBytes, 0xFF);
      if (page == 0) {
        std::memcpy(p.data(), "REMARKED BLOCK", 14);
        if (X16())
          for (u32 k = 0; k < 14; k += 2) std::swap(p[k], p[k + 1]);
        Put16(p, 512, 0x1234);
      }
      return p;
    }
    Page p = ImagePage(l, page);
    const Layout& y = kLayout[d];
    bool changed = false;
    if (l == 1 && page == 1) {
      Put32(p, 12, y.r1_start);
      Put32(p, 16, y.r1_end);
      Put32(p, 28, y.r1_start);
      Put32(p, 32, y.r1_end);
      changed = true;
    }
    if (l == 4 && page == 0) {
      Put32(p, 64, y.e);
      changed = true;
    }
    if (l == 4 && page == 2) {
      Put32(p, 20, y.e - 1);
      Put32(p, 24, y.e);
      Put32(p, 28, y.e + 2);
      Put32(p, 52, y.c1_start);
      Put32(p, 56, y.c1_end);
      Put32(p, 68, y.c2_start);
      Put32(p, 72, y.c2_end);
      changed = true;
    }
    if (l == 4 && page == 3) {
      const u32 w[] = {y.c1_start / kP, y.c1_used / kP, y.c1_start / kP + 5 - 1,
                       y.c2_start / kP, y.c2_used / kP, y.c2_used / kP};
      for (u32 k = 0; k < 6; ++k) Put32(p, 8 + 4 * k, w[k]);
      for (u32 k = 32; k < 36; ++k) Put32(p, 4 * k, kNone);
      u32 sum = 0;
      for (u32 k = 0; k < 67; ++k) sum += Get32(p, 4 * k);
      Put32(p, 268, sum);
      changed = true;
    }
    if (l == 7 && page == 0) {
      for (u32 e = 0; e < 3; ++e) Put32(p, 4 * e, y.table1[e]);
      changed = true;
    }
    if (l == 10 && page == 1) {
      Put32(p, 0, y.table2);
      Put32(p, 4, kNone);
      changed = true;
    }
    // File-system copies: region A patched on DUT 1 (its reserve block 600 is bad), region B on
    // DUT 3 (700): the replacement is map entry 2, index 2 / 2 groups = 1, the group's slot 2.
    const bool fs_a = d == 1 && ((l == 21) || (l == 22 && page < 4));
    const bool fs_b = d == 3 && l == 27 && page < 49;
    if (fs_a || fs_b) {
      const u32 start = fs_a ? 21 : 27, data = fs_a ? kDataA : kDataB;
      const u32 index = (l - start) * kP + page;
      auto put = [&](u32 offset, u32 v) {
        if (offset / kMain == index) Put16(p, offset % kMain, v);
      };
      put(0, 1);
      put(data - 16, 2);
      changed = true;
    }
    return changed ? WithParity(Interleave(p)) : Interleave(p);
  }

  void ExpectDevice(opstest::Job& job, int d) const {
    for (const auto& [l, b] : kPhys[d])
      for (u32 p = 0; p < kPages; ++p)
        ASSERT_EQ(job.dev(d).Page(b, p), Expected(d, l, p))
            << "DUT " << d << " logical " << l << " block " << b << " page " << p;
  }
};

TEST_P(V310Job, EachSocketGetsItsOwnPositionsLayoutPagesAndFileSystemCopies) {
  auto job = MakeJob(kBad);
  job->Start();
  EXPECT_TRUE(job->LogHas("Bad blocking scheme = MTK WCT/SE2/CS5 Style V310"));
  ASSERT_EQ(job->ProgramAll(), ALG_RESULT_OK);
  ASSERT_EQ(job->VerifyAll(), ALG_RESULT_OK);
  EXPECT_TRUE(job->host().FailReports().empty());
  for (int d = 0; d < 4; ++d) {
    ExpectDevice(*job, d);
    job->ExpectBadBlocksUntouched(d);
  }
  // Nothing else is written: not the FS header blocks, nor the CBR block past 2 x the count.
  for (int d = 0; d < 4; ++d) {
    std::set<u32> placed;
    for (const auto& [l, b] : kPhys[d]) placed.insert(b);
    for (u32 b = 0; b < 1024; ++b) {
      if (placed.count(b) || job->IsBad(d, b)) continue;
      ASSERT_TRUE(job->dev(d).PageErased(b, 0)) << "DUT " << d << " block " << b;
    }
  }
}

// A device set that comes back: every page the first job wrote, factory-bad blocks that read
// 0x00 throughout, and blocks the target marked with indicator 0x0000 (10 and 500); the sockets
// in `fresh` are new devices.
std::unique_ptr<opstest::Job> Returned(opstest::Job& first, bool x16, u8 fresh) {
  opstest::JobConfig jc;
  jc.scheme = kScheme;
  jc.range_blocks = kRange;
  jc.x16 = x16;
  jc.shared_image = true;
  for (int d = 0; d < 4; ++d) {
    if (fresh & (1u << d)) {
      jc.bad_blocks[d] = {};
      continue;
    }
    jc.bad_blocks[d] = kBad[d];
    for (u32 b = 0; b < 1024; ++b) {
      if (first.IsBad(d, b)) {
        jc.contents[d].push_back({b, 0, Page(kPageBytes, 0)});
        continue;
      }
      for (u32 p = 0; p < kPages; ++p)
        if (!first.dev(d).PageErased(b, p)) jc.contents[d].push_back({b, p, first.dev(d).Page(b, p)});
    }
    for (u32 b : {10u, 500u}) {
      Page mark = first.dev(d).Page(b, 0);
      mark[512] = mark[513] = 0;
      jc.contents[d].push_back({b, 0, mark});
    }
  }
  auto job = std::make_unique<opstest::Job>(jc);
  job->host().SetValue("bad block detection", 2);
  return job;
}

std::vector<u32> Listed(opstest::Job& job, int d) {
  const BadBlockMgr* m = job.nand().m_bb_mgr_p;
  std::vector<u32> out;
  for (u32 i = 0; i < m->m_bad_blk_cnt[d]; ++i) out.push_back(m->m_bad_blk_table[d][i].dwBadBlk);
  std::sort(out.begin(), out.end());
  return out;
}

// The second job finds the re-mark block on every device and takes the bad blocks from the
// indicators: the factory-bad and target-marked blocks, never the re-mark block itself.
TEST_P(V310Job, ReturnedDevicesAreScannedByTheirIndicators) {
  auto first = MakeJob(kBad);
  first->Start();
  ASSERT_EQ(first->ProgramAll(), ALG_RESULT_OK);
  ASSERT_TRUE(first->host().FailReports().empty());

  auto job = Returned(*first, X16(), 0);
  for (u32 b = 0; b < kRange; ++b)
    for (u32 p = 0; p < kPages; ++p) job->SetImagePage(b, p, ImagePage(b, p));
  job->Start();
  EXPECT_TRUE(job->LogHas("BBM Use BBMARK_PAGECHECK BB mark style"));
  EXPECT_FALSE(job->LogHas("As error met"));
  EXPECT_TRUE(job->host().FailReports().empty());
  for (int d = 0; d < 4; ++d) {
    std::vector<u32> want = kBad[d];
    for (u32 b : {10u, 500u})
      if (std::find(want.begin(), want.end(), b) == want.end()) want.push_back(b);
    std::sort(want.begin(), want.end());
    EXPECT_EQ(Listed(*job, d), want) << "DUT " << d;
  }
}

// Fresh devices next to returned ones: the returned sockets fail the program operation and the
// factory marks are scanned for all.
TEST_P(V310Job, MixedFreshAndReturnedDevicesFailTheReturnedSockets) {
  auto first = MakeJob(kBad);
  first->Start();
  ASSERT_EQ(first->ProgramAll(), ALG_RESULT_OK);

  auto job = Returned(*first, X16(), 0xC);
  for (u32 b = 0; b < kRange; ++b)
    for (u32 p = 0; p < kPages; ++p) job->SetImagePage(b, p, ImagePage(b, p));
  job->Start();
  EXPECT_TRUE(job->LogHas("BYTE 3 will to disable re-program ones"));
  EXPECT_TRUE(job->LogHas("Use BBMARK_DEFAULT BB mark style As error met"));
  const auto fails = job->Fails(AlgorithmTypes::PROGRAM);
  ASSERT_EQ(fails.size(), 1u);
  EXPECT_EQ(fails[0].dut_mask, 0x3);
}

// Faulty images end the job at set-up with 553 and the fault's text.
TEST_P(V310Job, FaultyImagesAreRefused) {
  struct Case {
    const char* what;
    u32 block, at, width, value;
    const char* text;
  };
  const Case cases[] = {
      {"FDM version 0x0400", 0, 12, 2, 0x0400, "IM File is not supported"},
      {"feature set 1", 0, 9, 1, 1, "IM File is not supported"},
      {"block size 64 KiB", 0, 2, 2, 64, "IM File is unmatch with device"},
      {"boot region at block 0", 0, 64, 4, 0, "DummyBlk shouldn't be programmed!"},
      {"B-image before the last code image", 0, 128 + 16 + 8, 4, 0x80,
       "B-Image is not the last code image"},
      {"U-image without a B-image", 0, 128 + 16 + 8, 4, 0x10,
       "U-Image is not the last code image"},
      {"no groups", 20, 4, 4, 0, "IM File Error.\n"},
      {"entry of group 2 of 2", 20, 48 + 4 * 3, 4, 603u << 8 | 2, "IM File Error.\n"},
      {"entry past the device", 20, 48 + 4 * 3, 4, 1024u << 8 | 1, "IM File Error.\n"},
      {"region past its image", 25, 12, 4, 3, "IM File Error.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto job = MakeJob(kBad);
    Page p = ImagePage(c.block, 0);
    for (u32 i = 0; i < c.width; ++i) p[(c.at + i) ^ Swap()] = static_cast<u8>(c.value >> (8 * i));
    job->SetImagePage(c.block, 0, p);
    try {
      job->Start();
      ADD_FAILURE() << "accepted";
    } catch (const HostError& e) {
      EXPECT_EQ(e.Code(), 553u);
      EXPECT_EQ(e.Text(), c.text);
    }
  }
}

// A list too short for one socket's bad blocks fails that socket only; the others are written.
TEST_P(V310Job, ListRunningOutFailsTheSocket) {
  auto job = MakeJob(kBad);
  Page p = ImagePage(0, 0);
  Put32(p, 256, 16);  // DUT 2 needs position 16 for its last block
  job->SetImagePage(0, 0, p);
  job->Start();
  const auto fails = job->Fails(AlgorithmTypes::READ);
  ASSERT_EQ(fails.size(), 1u);
  EXPECT_EQ(fails[0].dut_mask, 0x4);
  EXPECT_TRUE(job->LogHas("Not enough blocks on SKT 2 \n"));
  ASSERT_EQ(job->ProgramAll(), ALG_RESULT_OK);
  for (int d : {0, 1, 3}) {
    // The other sockets keep their space and mapping-table pages.
    ASSERT_EQ(job->dev(d).Page(kPhys[d].at(4), 3), Expected(d, 4, 3)) << "DUT " << d;
    ASSERT_EQ(job->dev(d).Page(kPhys[d].at(10), 1), Expected(d, 10, 1)) << "DUT " << d;
  }
}

// A list of two positions runs out on every socket before its images are all placed: each socket
// fails once, and is not mapped further.
TEST_P(V310Job, ListRunningOutEarlyFailsEachSocketOnce) {
  auto job = MakeJob(kBad);
  Page p = ImagePage(0, 0);
  Put32(p, 256, 2);
  job->SetImagePage(0, 0, p);
  job->Start();
  const auto fails = job->Fails(AlgorithmTypes::READ);
  ASSERT_EQ(fails.size(), 4u);
  for (int d = 0; d < 4; ++d) EXPECT_EQ(fails[d].dut_mask, 1u << d) << "report " << d;
  int lines = 0;
  for (const std::string& l : job->host().EventLog())
    lines += l.find("Not enough blocks on SKT") != std::string::npos;
  EXPECT_EQ(lines, 4);
}

// The job's pattern and indicator shape the re-mark page; a pattern that would reach the
// indicator is refused.
TEST_P(V310Job, JobPatternAndIndicator) {
  {
    auto job = MakeJob(kBad);
    job->host().SetText("MTK: Rmark pattern", "ODD");
    job->host().SetValue("MTK: Rmark pattern BI", 0x15A5A);
    job->Start();
    ASSERT_EQ(job->ProgramAll(), ALG_RESULT_OK);
    Page want(kPageBytes, 0xFF);
    std::memcpy(want.data(), "ODD", 3);
    if (X16()) {
      std::swap(want[0], want[1]);
      std::swap(want[2], want[3]);
    }
    want[512] = want[513] = 0x5A;
    for (int d = 0; d < 4; ++d) EXPECT_EQ(job->dev(d).Page(kPhys[d].at(0), 0), want);
  }
  auto job = MakeJob(kBad);
  job->host().SetText("MTK: Rmark pattern", std::string(513, 'R'));
  try {
    job->Start();
    ADD_FAILURE() << "accepted";
  } catch (const HostError& e) {
    EXPECT_EQ(e.Code(), 553u);
  }
}

INSTANTIATE_TEST_SUITE_P(Bus, V310Job, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "x16" : "x8"; });

}  // namespace
