// The UBI schemes that build their template pages, edge cases through the scheme driver:
// "HUMAX UBI Style" (0xFA, 4-bit BCH per sector) and "HUMAX IP8855E Ubi Style" (0xFD, 8-bit
// BCH per sector, boot block, fixed 2048 + 64-byte geometry). Whole jobs are in
// humax_job_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "BuiltPages.h"
#include "UbiImage.h"
#include "schemes/reserve_fs/BBMgr_HUMAXUBI.h"
#include "schemes/reserve_fs/BBMgr_IP8855E_MICRON_UBI.h"

namespace {

using schemetest::SchemeDriver;
using ubitest::Bytes;
using ubitest::Slice;

constexpr u32 kHumax = 0xFA;
constexpr u32 kIp8855e = 0xFD;

// 64 pages of 2048 + 64 bytes, the device the 0xFD layout is made for.
schemetest::Geometry Geometry64(u32 dev_blocks, u32 img_blocks, u8 width = 8) {
  schemetest::Geometry g = ubitest::Geometry2K(width);
  g.dev_blocks = dev_blocks;
  g.img_blocks = img_blocks;
  g.pages_per_block = 64;
  return g;
}

// The 8-bit code as a shift register over the byte-reversed sector: the 4096-bit number shifted
// right one bit at a time, the 13 generator bytes XORed into its last 13 bytes whenever a 1 is
// shifted out; the parity is the register read backwards.
Bytes ShiftRegisterParity(const Bytes& sector) {
  static const u8 kGen[13] = {0xC4, 0xDF, 0x23, 0xA3, 0x82, 0xE1, 0xC8,
                              0x30, 0xDE, 0x07, 0x28, 0x9F, 0xA8};
  Bytes r(sector.rbegin(), sector.rend());
  for (int step = 0; step < 4096; ++step) {
    const bool out = (r[511] & 1) != 0;
    for (int i = 511; i > 0; --i) r[i] = static_cast<u8>(r[i] >> 1 | (r[i - 1] & 1) << 7);
    r[0] >>= 1;
    if (out)
      for (int k = 0; k < 13; ++k) r[499 + k] ^= kGen[k];
  }
  Bytes parity(13);
  for (int i = 0; i < 13; ++i) parity[i] = r[511 - i];
  return parity;
}

// Sector parities of both codes, where they land in the spare area, and what stays 0xFF.
TEST(HumaxUbiCodes, SectorParityAndItsPlaceInTheSpareArea) {
  const schemetest::Geometry g = Geometry64(64, 8);
  SchemeDriver drv(kHumax, g);  // for the host the objects are built with
  const BadBlockMgr::BB_SCHEME_PARAMS params = g.Params(&drv.host());
  BBMgr_HUMAXUBI humax(params);
  BBMgr_IP8855E_MICRON_UBI ip(params);

  // Sectors: 0x00, 0xFF, 0x00, 0xFF.
  Bytes page(2112, 0xFF);
  for (u32 s : {0u, 2u}) std::fill(page.begin() + s * 512, page.begin() + (s + 1) * 512, 0x00);
  const Bytes zero4 = {0xEE, 0x94, 0x23, 0x4B, 0xA3, 0x78, 0x19};
  const Bytes ones4 = {0x5A, 0x5C, 0xA9, 0x0D, 0x3F, 0x49, 0xC0};
  const Bytes zero8(13, 0x00);
  const Bytes ones8 = {0x08, 0x75, 0x8B, 0x6F, 0x48, 0x36, 0xA6,
                       0xBC, 0x16, 0x61, 0x58, 0xDB, 0x52};

  Bytes a = page;
  humax.CalculateSpareData(a.data(), a.data() + 2048);
  Bytes b = page;
  ip.CalculateSpareData(b.data(), b.data() + 2048);
  EXPECT_EQ(Slice(a, 0, 2048), Slice(page, 0, 2048));
  EXPECT_EQ(Slice(b, 0, 2048), Slice(page, 0, 2048));
  for (u32 s = 0; s < 4; ++s) {
    SCOPED_TRACE(s);
    EXPECT_EQ(Slice(a, 2048 + 16 * s, 9), Bytes(9, 0xFF));
    EXPECT_EQ(Slice(a, 2048 + 16 * s + 9, 7), s % 2 == 0 ? zero4 : ones4);
    EXPECT_EQ(Slice(b, 2048 + 12 + 13 * s, 13), s % 2 == 0 ? zero8 : ones8);
  }
  EXPECT_EQ(Slice(b, 2048, 12), Bytes(12, 0xFF));

  // The 8-bit code is the BCH code of x^13 + x^4 + x^3 + x + 1 with t = 8, and its shift-register
  // form gives the same parity on any sector.
  EXPECT_EQ(ubitest::Ip8855eCode().Generator().ToHex(), "115F914E07B0C138741C5C4FB23");
  std::mt19937 rng(52);
  for (int n = 0; n < 4; ++n) {
    Bytes p(2112, 0xFF);
    for (u32 k = 0; k < 2048; ++k) p[k] = static_cast<u8>(rng());
    ip.CalculateSpareData(p.data(), p.data() + 2048);
    for (u32 s = 0; s < 4; ++s)
      EXPECT_EQ(Slice(p, 2048 + 12 + 13 * s, 13), ShiftRegisterParity(Slice(p, 512 * s, 512)))
          << n << " " << s;
  }
  EXPECT_EQ(ShiftRegisterParity(Bytes(512, 0xFF)), ones8);
}

// 0xFA on other page sizes: as many parities as sectors, refused where 16 spare bytes per
// sector do not fit; a second Initialize keeps the built pages.
TEST(HumaxUbi, PageSizesAndASecondInitialize) {
  struct Case {
    u32 main_words, spare_words, pages;
    u8 width;
    bool refused;
  };
  for (const Case& c :
       {Case{512, 16, 32, 8, false}, Case{2048, 64, 64, 8, false}, Case{1024, 32, 16, 16, false},
        Case{4096, 224, 16, 8, false}, Case{2048, 32, 16, 8, true}, Case{512, 8, 32, 8, true}}) {
    SCOPED_TRACE(::testing::Message()
                 << c.main_words << "+" << c.spare_words << " x" << static_cast<int>(c.width));
    schemetest::Geometry g = ubitest::Geometry2K(c.width);
    g.main_words = c.main_words;
    g.spare_words = c.spare_words;
    g.pages_per_block = c.pages;
    g.img_blocks = 40;
    ubitest::ImageSpec s = ubitest::Example();
    s.swap_table = c.width == 16;
    s.template_stride = 2112;  // clear of the table on small pages; these schemes do not read them
    std::vector<u8> image = ubitest::MakeImage(g, s);
    const u8 seq[4] = {0x12, 0x34, 0x56, 0x78};
    std::copy(seq, seq + 4, image.begin() + static_cast<std::ptrdiff_t>(g.BlockBytes() + 24));
    SchemeDriver drv(kHumax, g);
    drv.SetImage(image);
    const int commits = drv.host().Commits();
    const HostError e = ubitest::SetUpError(drv);
    if (c.refused) {
      EXPECT_EQ(e.Code(), 553u);
      EXPECT_EQ(e.Text(), "Built UBI pages need 16 spare bytes per 512 main bytes.");
      EXPECT_EQ(e.File(), "BBMgr_HUMAXUBI");
      EXPECT_EQ(drv.host().Commits(), commits);
      continue;
    }
    ASSERT_EQ(e.Code(), 0u) << e.what();
    auto& m = dynamic_cast<BBMgr_HUMAXUBI&>(*drv.mgr());
    const u32 p = g.PageBytes();
    const u32 main = g.MainBytes();
    Bytes want(p, 0xFF);
    UbiEcHeader::Write(want.data(), seq, UbiEcHeader::Order::WordReversed);
    ubitest::AddHumaxParity(want, main);
    if (c.width == 16) ubitest::SwapPairs(want);
    ASSERT_EQ(m.m_pUbiPage[0].Size(), p);
    const u8* built = m.m_pUbiPage[0].Get();
    EXPECT_EQ(Bytes(built, built + p), want);
    EXPECT_EQ(m.m_pUbiPage[15].Size(), p);
    m.Initialize();
    EXPECT_EQ(m.m_pUbiPage[0].Get(), built);
    EXPECT_EQ(Bytes(built, built + p), want);
  }
}

// 0xFD refuses devices other than 64 pages of 2048 + 64 bytes and headers with fewer than three
// records, before it changes the host's selection.
TEST(Ip8855eUbi, RefusedGeometriesAndHeaders) {
  struct Case {
    const char* what;
    u32 main_words, spare_words, pages;
    u8 width;
    u32 count;
    std::vector<ubitest::Rec> recs;
    u32 code;
    const char* text;
  };
  const std::vector<ubitest::Rec> three = {{0, 2, 1, 4}, {2, 2, 5, 4}, {4, 1, 9, 2}};
  const std::vector<ubitest::Rec> third_empty = {{0, 2, 1, 4}, {2, 2, 5, 4}, {4, 0, 9, 2}};
  const std::vector<ubitest::Rec> on_block0 = {{0, 2, 0, 4}, {2, 2, 5, 4}, {4, 1, 9, 2}};
  const char* geometry = "Device must have 64 pages of 2048 + 64 bytes per block.";
  const char* records = "Image Error: The boot header needs at least three partition records.";
  const char* boot = "Image Error: A partition starts on the boot block.";
  const std::vector<Case> cases = {
      {"x8", 2048, 64, 64, 8, 3, three, 0, ""},
      {"x16", 1024, 32, 64, 16, 3, three, 0, ""},
      {"32 pages", 2048, 64, 32, 8, 3, three, 553, geometry},
      {"128 pages", 2048, 64, 128, 8, 3, three, 553, geometry},
      {"512 + 16", 512, 16, 64, 8, 3, three, 553, geometry},
      {"2048 + 128", 2048, 128, 64, 8, 3, three, 553, geometry},
      {"two records", 2048, 64, 64, 8, 2, three, 552, records},
      {"third record empty", 2048, 64, 64, 8, 3, third_empty, 552, records},
      {"data on the boot block", 2048, 64, 64, 8, 3, on_block0, 552, boot},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    schemetest::Geometry g = Geometry64(16, 12, c.width);
    g.main_words = c.main_words;
    g.spare_words = c.spare_words;
    g.pages_per_block = c.pages;
    ubitest::ImageSpec s;
    s.count = c.count;
    s.recs = c.recs;
    s.flags = {1, 1, 1};
    s.swap_table = c.width == 16;
    SchemeDriver drv(kIp8855e, g);
    drv.SetImage(ubitest::MakeImage(g, s));
    const int commits = drv.host().Commits();
    const HostError e = ubitest::SetUpError(drv);
    EXPECT_EQ(e.Code(), c.code) << e.what();
    EXPECT_EQ(e.Text(), c.text);
    if (c.code != 0) {
      EXPECT_EQ(e.File(), "BBMgr_IP8855E_MICRON_UBI");
      EXPECT_EQ(drv.host().Commits(), commits);
    }
  }
}

// Selection: the boot block in, logical block 1 out unless a UBI partition's data start there,
// plain data keep the host's selection, everything from the end of the spare ranges on out.
TEST(Ip8855eUbi, Selection) {
  for (u8 first_flag : {0, 1}) {
    SCOPED_TRACE(static_cast<int>(first_flag));
    const schemetest::Geometry g = Geometry64(16, 12);
    ubitest::ImageSpec s;
    s.count = 3;
    s.recs = {{0, 2, 1, 4}, {2, 2, 5, 4}, {4, 1, 9, 2}};
    s.flags = {first_flag, 1, 1};
    SchemeDriver drv(kIp8855e, g);
    drv.SetImage(ubitest::MakeImage(g, s));
    drv.SetUp();
    // Data 1..5, then the spare ranges of the UBI partitions: up to 9 behind a plain first
    // partition, up to 11 behind a UBI one.
    const u32 end = first_flag == 1 ? 11 : 9;
    for (u32 b = 0; b < 12; ++b) {
      const bool want = b == 0 || (b == 1 && first_flag == 1) || (b >= 2 && b < end);
      EXPECT_EQ(drv.host().Committed(BLKFLAG_PROGRAM, b), want) << b;
    }
  }
}

}  // namespace
