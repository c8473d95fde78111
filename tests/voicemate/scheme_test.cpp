// "Voicemate2" (0x33, 0x41) through the scheme driver: the Hamming word, the management page and
// map without and with bad blocks, table words rewritten per socket, the 0x41 layouts on 2048
// and 4096 blocks, refused set-ups and sockets that fail.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "VoicemateSupport.h"
#include "support/HostChecks.h"

namespace {

using schemetest::Translate;
using vmtest::GetBe;
using vmtest::kPageBytes;
constexpr u32 kM = 2048 * 2;  // main bytes per block of the driver's 2-page blocks
constexpr u32 kBlock = kPageBytes * 2;
constexpr u32 kNone = 0xFFFFFFFF;

std::vector<u8> Erased(u32 blocks) { return std::vector<u8>(size_t{blocks} * kBlock, 0xFF); }

void Word(std::vector<u8>& image, u32 block, u32 offset, u32 w) {
  vmtest::PutBe(image, size_t{block} * kBlock + offset, w);
}

struct VmRun {
  VmRun(u32 scheme, u32 blocks, u32 languages, std::vector<u8> image,
        std::array<std::vector<u32>, 4> bad = {},
        const std::function<void(sim::Host&)>& before = nullptr, u8 duts = 0xF)
      : drv(scheme, vmtest::Geo(blocks), duts) {
    if (before) before(drv.host());
    if (scheme == vmtest::kV21) drv.host().SetValue("Voicemate2 - language cnt", languages);
    drv.host().SetWorkSpaceSize(vmtest::WorkSpaceBlocks(scheme, languages) * kBlock);
    drv.SetImage(std::move(image));
    for (u32 d = 0; d < 4; ++d) drv.SetBadBlocks(d, bad[d]);
    drv.SetUp();
  }
  // The page each DUT receives for a generated page.
  std::array<std::vector<u8>, 4> Generated(u32 block, u32 page) {
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    u8* data[4] = {};
    ImagePageInfo w{};
    drv.mgr()->PageDataGet(block, page, mode, data, w);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT) << block;
    std::array<std::vector<u8>, 4> out;
    for (u32 d = 0; d < 4; ++d)
      if (data[d] != nullptr) out[d].assign(data[d], data[d] + kPageBytes);
    return out;
  }
  schemetest::SchemeDriver drv;
};

TEST(Voicemate2Ecc, WorkedValueAndTheDefinition) {
  const u8 worked[4] = {0x00, 0x00, 0x00, 0x41};
  EXPECT_EQ(BBMgr_Voicemate2::tools_calculate_ecc(worked, 4), 0x003C0000u);
  // Single bits and mixed data of both lengths against the bit-by-bit definition.
  std::vector<std::vector<u8>> cases;
  for (u32 i : {0u, 1u, 2u, 3u}) {
    std::vector<u8> v(4, 0x00);
    v[i] = 0x80;
    cases.push_back(v);
  }
  cases.push_back({0x12, 0x34, 0x56, 0x78});
  for (u32 seed : {1u, 7u, 99u}) {
    std::vector<u8> v(128);
    for (u32 i = 0; i < 128; ++i) v[i] = static_cast<u8>((i * 37 + seed * 11) ^ (i >> 3) * seed);
    cases.push_back(v);
  }
  std::vector<u8> one(128, 0x00);
  one[93] = 0x04;
  cases.push_back(one);
  cases.push_back(std::vector<u8>(128, 0xFF));
  for (const auto& c : cases)
    EXPECT_EQ(BBMgr_Voicemate2::tools_calculate_ecc(c.data(), static_cast<u32>(c.size())),
              vmtest::HammingWord(c.data(), static_cast<u32>(c.size())))
        << c.size() << " bytes, first " << int{c[0]};
}

TEST(Voicemate2Scheme, CleanDevicesKeepTheDynamicAreaAndSendBlock79ToBlock81) {
  std::vector<u8> image = Erased(2048);
  Word(image, 79, 0, 5 * kM + 0x10);                  // another block: sent to 81
  Word(image, 79, 8, 81 * kM + 0x24);                 // already block 81
  Word(image, 79, kPageBytes + 2048 + 4, 2000 * kM);  // spare area of page 1
  Word(image, 79, 16, 2048 * kM + 4);                 // past the device
  VmRun run(vmtest::kV2, 2048, 3, image);
  ASSERT_FALSE(run.drv.PowerUp());
  const std::vector<u8> want = vmtest::MngPage(vmtest::CleanEntriesV2(2048), {}, kM);
  for (u32 block : {0u, 65u}) {
    const auto pages = run.Generated(block, 0);
    for (u32 d = 0; d < 4; ++d) EXPECT_EQ(pages[d], want) << block << " DUT " << d;
  }
  for (u32 l = 65; l <= 81; ++l)
    EXPECT_EQ(Translate(run.drv, l), (std::array<u32, 4>{l, l, l, l})) << l;
  EXPECT_EQ(Translate(run.drv, 192), (std::array<u32, 4>{192, 192, 192, 192}));

  const auto table0 = run.Generated(79, 0), table1 = run.Generated(79, 1);
  const auto ecc0 = run.Generated(80, 0), ecc1 = run.Generated(80, 1);
  for (u32 d = 0; d < 4; ++d) {
    SCOPED_TRACE(d);
    auto expect_sent = [&](const std::vector<u8>& t, const std::vector<u8>& e, u32 at, u32 w) {
      EXPECT_EQ(GetBe(t.data() + at), w);
      EXPECT_EQ(GetBe(e.data() + at), vmtest::WordHamming(w));
    };
    expect_sent(table0[d], ecc0[d], 0, 81 * kM + 0x10);
    expect_sent(table1[d], ecc1[d], 2048 + 4, 81 * kM);
    // Words that stay: the image's word and its ECC byte (erased here).
    EXPECT_EQ(GetBe(table0[d].data() + 8), 81 * kM + 0x24);
    EXPECT_EQ(GetBe(ecc0[d].data() + 8), 0xFFFFFFFFu);
    EXPECT_EQ(GetBe(table0[d].data() + 16), 2048 * kM + 4);
    EXPECT_EQ(GetBe(ecc0[d].data() + 16), 0xFFFFFFFFu);
    EXPECT_EQ(GetBe(table0[d].data() + 4), 0xFFFFFFFFu);
  }
}

// Bad blocks of one run: 66 (pair 0 moves to 67), 65 (pair 0 starts at 66), 80 and 525 (the
// triple and region 0's first pair move), none.
TEST(Voicemate2Scheme, EachSocketFollowsItsOwnBadBlocks) {
  const u32 r0 = 2048 - 1524;
  std::vector<u8> image = Erased(2048);
  Word(image, r0, 0, (r0 + 1) * kM + 0x100);  // region 0's second block
  Word(image, r0, 4, 70 * kM);                // pair 2's first block
  Word(image, r0 + 68, 12, (r0 + 70) * kM + 8);
  VmRun run(vmtest::kV2, 2048, 3, image, {{{66}, {65}, {}, {80, r0 + 1}}});
  ASSERT_FALSE(run.drv.PowerUp());
  EXPECT_TRUE(run.drv.host().FailReports().empty());

  EXPECT_EQ(Translate(run.drv, 65), (std::array<u32, 4>{67, 66, 65, 65}));
  EXPECT_EQ(Translate(run.drv, 66), (std::array<u32, 4>{68, 67, 66, 66}));
  EXPECT_EQ(Translate(run.drv, 79), (std::array<u32, 4>{81, 80, 79, 81}));
  EXPECT_EQ(Translate(run.drv, r0 + 1), (std::array<u32, 4>{r0 + 1, r0 + 1, r0 + 1, r0 + 3}));
  EXPECT_EQ(Translate(run.drv, r0 + 4), (std::array<u32, 4>{r0 + 4, r0 + 4, r0 + 4, r0 + 6}));

  std::array<std::map<u32, u32>, 4> entries;
  for (auto& e : entries) e = vmtest::CleanEntriesV2(2048);
  entries[0][2] = 67;
  entries[0][3] = 69;
  for (u32 k = 1; k < 7; ++k) {  // every later pair of DUT 0 and DUT 1 moves on
    entries[0][2 + 2 * k] = 67 + 2 * k;
    entries[0][3 + 2 * k] = 69 + 2 * k;
    entries[1][2 + 2 * k] = 66 + 2 * k;
    entries[1][3 + 2 * k] = 68 + 2 * k;
  }
  entries[1][2] = 66;
  entries[1][3] = 68;
  entries[0][16] = 81, entries[0][17] = entries[0][18] = 84;
  entries[1][16] = 80, entries[1][17] = entries[1][18] = 83;
  entries[3][16] = 81, entries[3][17] = entries[3][18] = 84;
  entries[3][100] = r0 + 2, entries[3][101] = r0 + 4;
  const std::array<std::vector<u32>, 4> bad = {{{66}, {65}, {}, {80, r0 + 1}}};
  const auto pages = run.Generated(0, 0);
  for (u32 d = 0; d < 4; ++d) EXPECT_EQ(pages[d], vmtest::MngPage(entries[d], bad[d], kM)) << d;

  const auto table = run.Generated(r0, 0);
  const auto ecc = run.Generated(r0 + 2, 0);
  const auto table68 = run.Generated(r0 + 68, 0);
  for (u32 d = 0; d < 4; ++d) {
    SCOPED_TRACE(d);
    const u32 second = d == 3 ? r0 + 3 : r0 + 1;
    const u32 pair2 = d == 0 ? 71 : d == 1 ? 70 : 69;
    EXPECT_EQ(GetBe(table[d].data() + 0), second * kM + 0x100);
    EXPECT_EQ(GetBe(table[d].data() + 4), (d == 2 || d == 3 ? 70 : pair2 + 1) * kM);
    EXPECT_EQ(GetBe(table68[d].data() + 12), (r0 + 70) * kM + 8);
  }
  // Rewritten words carry their new ECC; kept words keep the image's.
  EXPECT_EQ(GetBe(ecc[3].data()), vmtest::WordHamming((r0 + 3) * kM + 0x100));
  EXPECT_EQ(GetBe(ecc[2].data()), 0xFFFFFFFFu);
}

// 0x41: four regions on 2048 blocks, five on 4096.
TEST(Voicemate2_1Scheme, LayoutsOfFourAndFiveRegions) {
  for (auto [blocks, languages] : {std::pair{2048u, 4u}, std::pair{4096u, 5u}}) {
    SCOPED_TRACE(blocks);
    std::vector<u8> image = Erased(blocks);
    Word(image, 80, 0, 3 * kM + 1);
    Word(image, 84, 0, 3 * kM + 2);
    VmRun run(vmtest::kV21, blocks, languages, image, {{{}, {66}, {}, {82, 129}}});
    ASSERT_FALSE(run.drv.PowerUp());
    EXPECT_TRUE(run.drv.host().FailReports().empty());
    std::map<u32, u32> e{{0, 1},   {1, 65},   {2, 65},   {17, 80},  {18, 84},  {19, 84}, {20, 88},
                         {21, 88}, {22, 129}, {23, 129}, {24, 385}, {25, 385}, {26, 449}};
    for (u32 k = 0; k < 7; ++k) {
      e[3 + 2 * k] = 66 + 2 * k;
      e[4 + 2 * k] = 68 + 2 * k;
    }
    const u32 r0 = blocks - 398 * languages;
    for (u32 i = 0; i < languages; ++i) {
      const u32 r = r0 + 398 * i;
      e[100 + 6 * i] = r, e[101 + 6 * i] = r + 2, e[102 + 6 * i] = r + 68;
      e[103 + 6 * i] = r + 68, e[104 + 6 * i] = r + 69, e[105 + 6 * i] = r + 398;
    }
    EXPECT_EQ(run.Generated(65, 0)[0], vmtest::MngPage(e, {}, 2048 * 2));
    // DUT 3: 82 bad puts W1 at 83 and W2 at 87; 129 bad moves the area's first good block.
    std::map<u32, u32> e3 = e;
    e3[17] = 83, e3[18] = 87, e3[19] = 87, e3[20] = e3[21] = 91, e3[23] = 130;
    EXPECT_EQ(run.Generated(0, 0)[3], vmtest::MngPage(e3, {82, 129}, 2048 * 2));
    EXPECT_EQ(Translate(run.drv, 65), (std::array<u32, 4>{65, 65, 65, 65}));
    EXPECT_EQ(Translate(run.drv, 66), (std::array<u32, 4>{66, 67, 66, 66}));
    EXPECT_EQ(Translate(run.drv, 80), (std::array<u32, 4>{80, 81, 80, 83}));
    EXPECT_EQ(Translate(run.drv, 87), (std::array<u32, 4>{87, 88, 87, 90}));
    EXPECT_EQ(Translate(run.drv, 128), (std::array<u32, 4>{128, 128, 128, 128}));
    EXPECT_EQ(Translate(run.drv, 100), (std::array<u32, 4>{kNone, kNone, kNone, kNone}));
    EXPECT_EQ(Translate(run.drv, blocks - 1),
              (std::array<u32, 4>{blocks - 1, blocks - 1, blocks - 1, blocks - 1}));
    // Tables 80 and 84 address W1 + 2 and W2 + 2.
    const auto t80 = run.Generated(80, 0), t84 = run.Generated(84, 0);
    const std::array<u32, 4> w1 = {80, 81, 80, 83}, w2 = {84, 85, 84, 87};
    for (u32 d = 0; d < 4; ++d) {
      EXPECT_EQ(GetBe(t80[d].data()), (w1[d] + 2) * kM + 1) << d;
      EXPECT_EQ(GetBe(t84[d].data()), (w2[d] + 2) * kM + 2) << d;
    }
  }
}

// Blocks past their area's end and the fold have no block: DUT 0 (3 bad) and DUT 1 (64 bad) put
// logical 63 on 64 and nothing of 64; DUT 2's block 192 is bad, so logical 192's data fails it
// at the scan. Nothing is programmed twice.
TEST(Voicemate2Scheme, BlocksWithoutABlockOfTheirOwn) {
  std::vector<u8> image = schemetest::SchemeDriver::PatternImage(vmtest::Geo(2048));
  auto erase = [&](u32 from, u32 to) {
    std::fill(image.begin() + size_t{from} * kBlock, image.begin() + size_t{to + 1} * kBlock, 0xFF);
  };
  erase(64, 64);
  erase(82, 191);
  VmRun run(vmtest::kV2, 2048, 3, image, {{{3}, {64}, {192}, {}}});
  ASSERT_FALSE(run.drv.PowerUp());
  const auto& fails = run.drv.host().FailReports();
  ASSERT_EQ(fails.size(), 1u);
  EXPECT_EQ(fails[0].dut_mask, 0x4);
  EXPECT_TRUE(hostcheck::Logged(run.drv.host(),
                                "Image data in block 192 does not fit its area on DUT2 \n"));
  EXPECT_EQ(Translate(run.drv, 63), (std::array<u32, 4>{64, 63, 63, 63}));
  EXPECT_EQ(Translate(run.drv, 64), (std::array<u32, 4>{kNone, kNone, 64, 64}));
  EXPECT_EQ(Translate(run.drv, 82), (std::array<u32, 4>{kNone, kNone, kNone, kNone}));
  EXPECT_EQ(Translate(run.drv, 191), (std::array<u32, 4>{kNone, kNone, kNone, kNone}));
  EXPECT_EQ(Translate(run.drv, 192), (std::array<u32, 4>{192, 192, kNone, 192}));
  run.drv.Program();
  EXPECT_TRUE(run.drv.Problems().empty());
  EXPECT_EQ(run.drv.LogicalAt(0, 64), 63u);
  for (u32 d : {0u, 1u, 3u}) EXPECT_EQ(run.drv.LogicalAt(d, 192), 192u) << d;
}

// Image data on a block without a block of its own fails the sockets concerned at the scan,
// unless the host leaves that block out.
TEST(Voicemate2Scheme, ImageDataWithoutABlockFailsTheSocket) {
  struct Case {
    const char* name;
    u32 data_block;  // the one block of the image with data
    bool selected;
    std::array<std::vector<u32>, 4> bad;
    u8 failed;
    u8 duts = 0xF;  // sockets in the job
  };
  const Case cases[] = {
      {"in the fold", 100, true, {}, 0xF},
      {"in the fold, two sockets", 100, true, {}, 0x5, 0x5},
      {"in the fold, not selected", 100, false, {}, 0x0},
      {"after the fold", 192, true, {}, 0x0},
      {"past 1 .. 64 on DUT 1", 64, true, {{{}, {5}, {}, {}}}, 0x2},
      {"past the tail area on DUT 3", 2047, true, {{{}, {}, {}, {2000}}}, 0x8},
      {"past a region's tables on DUT 0", 922 + 67, true, {{{950}, {}, {}, {}}}, 0x1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<u8> image = Erased(2048);
    Word(image, c.data_block, kPageBytes + 8, 0x12345678);
    // The host's own selection is committed with the scheme's.
    VmRun run(
        vmtest::kV2, 2048, 3, image, c.bad,
        [&](sim::Host& h) {
          if (!c.selected) h.BlockFlagSet(BLKFLAG_PROGRAM, c.data_block, false);
        },
        c.duts);
    EXPECT_FALSE(run.drv.PowerUp());
    u8 failed = 0;
    for (const auto& f : run.drv.host().FailReports()) failed |= f.dut_mask;
    EXPECT_EQ(failed, c.failed);
    const std::string line = "Image data in block " + std::to_string(c.data_block) +
                             " does not fit its area on DUT";
    bool logged = false;
    for (const std::string& l : run.drv.host().EventLog()) logged |= l.rfind(line, 0) == 0;
    EXPECT_EQ(logged, c.failed != 0);
  }
}

TEST(Voicemate2Scheme, RefusedSetUps) {
  struct Case {
    const char* name;
    u32 scheme, blocks, languages;  // languages 0: the parameter is missing
    u32 ws_blocks;                  // 0: what the layout needs
    bool memory;                    // the host refuses its first allocation
    u32 code;
    const char* file;
    std::string text;
  };
  const std::string regions = "Voicemate2 language regions overlap the skip areas.";
  const Case cases[] = {
      {"0x33 on this build's device", 0x33, 1024, 3, 0, false, 553, "BBMgr_Voicemate2", regions},
      {"0x33, region 0 at 513", 0x33, 2037, 3, 0, false, 553, "BBMgr_Voicemate2", regions},
      {"0x33, region 0 at 514", 0x33, 2038, 3, 0, false, 0, "", ""},
      {"0x41, five regions on 2048", 0x41, 2048, 5, 0, false, 553, "BBMgr_Voicemate2_1_27",
       regions},
      {"0x41, region 0 at 450", 0x41, 2042, 4, 0, false, 0, "", ""},
      {"0x41, region 0 at 449", 0x41, 2041, 4, 0, false, 553, "BBMgr_Voicemate2_1_27", regions},
      {"0x41, three languages", 0x41, 2048, 3, 0, false, 553, "BBMgr_Voicemate2_1_27",
       "Parameter out of range: Voicemate2 - language cnt "},
      {"0x41, no language count", 0x41, 2048, 0, 0, false, 553, "BBMgr_Voicemate2_1_27",
       "Missing parameter: Voicemate2 - language cnt"},
      {"0x33 work space", 0x33, 2048, 3, 99, false, 545, "BBMgr_Voicemate2",
       "Work space too small for the Voicemate2 blocks"},
      {"0x41 work space", 0x41, 2048, 4, 139, false, 545, "BBMgr_Voicemate2_1_27",
       "Work space too small for the Voicemate2 blocks"},
      {"page memory", 0x33, 2048, 3, 0, true, 545, "BBMgr_Voicemate2",
       "Unable to allocate the management page"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    schemetest::SchemeDriver drv(c.scheme, vmtest::Geo(c.blocks, 1));
    if (c.languages != 0) drv.host().SetValue("Voicemate2 - language cnt", c.languages);
    const u32 ws = c.ws_blocks != 0 ? c.ws_blocks : vmtest::WorkSpaceBlocks(c.scheme, c.languages);
    drv.host().SetWorkSpaceSize(ws * kPageBytes + (c.ws_blocks != 0 ? kPageBytes - 1 : 0));
    drv.SetImage(std::vector<u8>(kPageBytes, 0xFF));
    if (c.memory) drv.host().FailMemAllocCall(1);
    if (c.code == 0) {
      drv.SetUp();
      EXPECT_FALSE(drv.PowerUp());
      continue;
    }
    const HostError e = hostcheck::Raised([&] { drv.SetUp(); });
    EXPECT_EQ(e.Code(), c.code);
    EXPECT_EQ(e.File(), c.file);
    EXPECT_EQ(e.Text(), c.text);
    EXPECT_TRUE(drv.host().FlagSets().empty());
  }
}

// DUT 0: 201 bad blocks, DUT 1: 200 (all listed), DUT 2: none good in 449 .. 512, DUT 3 clean.
TEST(Voicemate2Scheme, SocketsWhosePageOrAreasRunShortFail) {
  std::array<std::vector<u32>, 4> bad;
  for (u32 b = 1718; b < 1718 + 201; ++b) bad[0].push_back(b);
  bad[1] = std::vector<u32>(bad[0].begin(), bad[0].end() - 1);
  for (u32 b = 449; b <= 512; ++b) bad[2].push_back(b);
  VmRun run(vmtest::kV2, 2048, 3, Erased(2048), bad);
  EXPECT_FALSE(run.drv.PowerUp());
  std::vector<u8> masks;
  for (const auto& f : run.drv.host().FailReports()) masks.push_back(f.dut_mask);
  EXPECT_EQ(masks, (std::vector<u8>{0x1, 0x4}));
  EXPECT_TRUE(
      hostcheck::Logged(run.drv.host(), "Too many bad blocks for the management page on DUT4 \n"));
  EXPECT_TRUE(hostcheck::Logged(run.drv.host(), "Not enough good blocks in an area on DUT2 \n"));
  const auto pages = run.Generated(0, 0);
  EXPECT_EQ(pages[1], vmtest::MngPage(vmtest::CleanEntriesV2(2048), bad[1], kM));
  // The tail area's skip ends at the device's last block without an error.
  EXPECT_EQ(Translate(run.drv, 2047), (std::array<u32, 4>{kNone, kNone, 2047, 2047}));
  EXPECT_EQ(Translate(run.drv, 1717), (std::array<u32, 4>{1717, 1717, 1717, 1717}));
  EXPECT_EQ(Translate(run.drv, 1718 + 129), (std::array<u32, 4>{kNone, 2047, 1847, 1847}));
  EXPECT_EQ(pages[3], vmtest::MngPage(vmtest::CleanEntriesV2(2048), {}, kM));
}

}  // namespace
