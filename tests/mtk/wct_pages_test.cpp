// The WCT page builders on their own: list header, list and space pages of each format, table
// pages, boot page and the extended header, on an image page of an x8 and an x16 device.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "bbm/ByteOrder.h"
#include "schemes/soc/MTK_SpareArea.h"
#include "schemes/soc/MTK_WctPages.h"
#include "tests/mtk/WctSupport.h"

namespace {

using namespace mtk::wct;
using bbm::bytes::GetLe32;

constexpr u32 kMain = 2048, kSpare = 64, kPages = 64;

std::vector<u8> ImagePage(u32 seed = 1) {
  std::vector<u8> p(kMain + kSpare);
  for (size_t i = 0; i < p.size(); ++i) p[i] = static_cast<u8>(i * 31 + seed * 7 + (i >> 8));
  return p;
}

// Block values: logical block l has value 1000 + 3l.
struct Values {
  std::vector<u32> v;
  explicit Values(u32 n = 400) : v(n) {
    for (u32 l = 0; l < n; ++l) v[l] = 1000 + 3 * l;
  }
  BlockValues bv() const { return {v.data(), static_cast<u32>(v.size())}; }
  u32 operator()(u32 l) const { return v.at(l); }
};

// n code partitions of 5 blocks each from block 10 on; partition j at 10 + 5j.
Partitions Parts(u32 n) {
  Partitions p;
  p.start.fill(kUnused);
  for (u32 j = 0; j < n; ++j) {
    p.start[j] = 10 + 5 * j;
    p.size[j] = 5;
  }
  p.n = n;
  return p;
}

std::string Text(const std::vector<u8>& p, size_t at, size_t n = 4) {
  return std::string(p.begin() + static_cast<long>(at), p.begin() + static_cast<long>(at + n));
}

TEST(WctPages, ListHeaderWritesTheTextOnly) {
  std::vector<u8> page(kMain + kSpare, 0xFF);
  page[kMain + 3] = 0x12;
  std::vector<u8> want = page;
  std::memcpy(want.data(), "MTK_FOTA_SUPER_BLOCK_HEADER_V01", 31);
  MakeListHeaderPage(page.data());
  EXPECT_EQ(page, want);
}

TEST(WctPages, ListPageFormats) {
  const Values val;
  struct Case {
    const char* name;
    u32 format, n;
    u32 uimage_at;    // partition with the U-Image bit, or 99
    u32 listfirst;    // partition with attribute bit 3, or 99
    u32 first_j;      // j of entry 0
    u32 listed;       // entries that carry a block (after the first_zero ones)
    bool first_zero;  // entry 0 is 0 (format 1)
    s32 count;
  } cases[] = {
      {"format 2, n = 5", 2, 5, 99, 99, 2, 3, false, 3},
      {"format 3, n = 5", 3, 5, 99, 99, 1, 4, false, 4},
      {"format 1, n = 5", 1, 5, 99, 99, 2, 2, true, 3},
      {"format 1 with a U-Image", 1, 5, 4, 99, 2, 1, true, 2},
      {"format 1, bit 3 on partition 3", 1, 6, 99, 3, 2, 3, true, 4},
      {"format 2, n = 16", 2, 16, 99, 99, 2, 10, false, 14},
      {"format 2, n = 1", 2, 1, 99, 99, 2, 0, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Partitions parts = Parts(c.n);
    for (u32 j = 0; j < 16; ++j)
      parts.attribute[j] = j % 3 == 0 ? kAttrTable : j % 3 == 1 ? kAttrResb : 0;
    if (c.uimage_at < 16) parts.attribute[c.uimage_at] |= kAttrUImage;
    if (c.listfirst < 16) parts.attribute[c.listfirst] |= kAttrListFirst;
    const std::vector<u8> image = ImagePage();
    std::vector<u8> page = image;
    ASSERT_TRUE(MakeListPage(page.data(), c.format, parts, val.bv()));

    std::vector<u8> want = image;
    for (u32 i = 0; i < 10; ++i) {
      const u32 j = c.first_j + i;
      const u32 e = 16 * i + 8;
      const bool listed = c.first_zero ? (i >= 1 && i <= c.listed) : i < c.listed;
      bbm::bytes::PutLe32(&want[e], listed ? val(10 + 5 * j) : 0);
      const u32 a = parts.attribute[j];
      if (a & kAttrTable)
        std::memcpy(&want[e + 4], "ENFB", 4);
      else if (a & kAttrResb)
        std::memcpy(&want[e + 4], "RESB", 4);
    }
    if (c.listfirst < 16) bbm::bytes::PutLe32(&want[8], val(10 + 5 * c.listfirst));
    bbm::bytes::PutLe32(&want[160], static_cast<u32>(c.count));
    EXPECT_EQ(page, want);
  }
  // The worked example: n = 5 in format 2 lists partitions 2, 3, 4 at 8, 24, 40.
  Partitions parts = Parts(5);
  std::vector<u8> page = ImagePage();
  MakeListPage(page.data(), 2, parts, val.bv());
  EXPECT_EQ(GetLe32(&page[8]), val(20));
  EXPECT_EQ(GetLe32(&page[24]), val(25));
  EXPECT_EQ(GetLe32(&page[40]), val(30));
  EXPECT_EQ(GetLe32(&page[56]), 0u);
  EXPECT_EQ(GetLe32(&page[160]), 3u);
}

TEST(WctPages, ListAndSpaceHaveNoPageForOtherFormats) {
  const Values val;
  const Partitions parts = Parts(5);
  const std::vector<u8> image = ImagePage();
  std::vector<u8> page = image;
  EXPECT_FALSE(MakeListPage(page.data(), 0, parts, val.bv()));
  EXPECT_FALSE(MakeSpacePage(page.data(), 0, parts, val.bv()));
  EXPECT_FALSE(MakeSpacePage(page.data(), 3, parts, val.bv()));
  EXPECT_EQ(page, image);
}

TEST(WctPages, SpacePageFormats) {
  const Values val;
  struct Case {
    const char* name;
    u32 format, n;
    bool uimage;
    u32 first_j, records;
    s32 count;
  } cases[] = {
      {"format 2, n = 5", 2, 5, false, 2, 3, 3},
      {"format 2, n = 16", 2, 16, false, 2, 14, 14},
      {"format 1, n = 16 (j reaches 16)", 1, 16, false, 3, 13, 13},
      {"format 1 with a U-Image", 1, 6, true, 3, 2, 2},
      {"format 2 with a U-Image slot", 2, 6, true, 2, 4, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Partitions parts = Parts(c.n);
    parts.max_blocks[c.first_j] = 9;  // reserved end = first + 8
    if (c.uimage) parts.attribute[c.n - 1] = kAttrUImage;
    const std::vector<u8> image = ImagePage();
    std::vector<u8> page = image;
    ASSERT_TRUE(MakeSpacePage(page.data(), c.format, parts, val.bv()));

    std::vector<u8> want = image;
    bbm::bytes::PutLe32(&want[4], static_cast<u32>(c.count));
    for (u32 i = 0; i < 14; ++i) {
      const u32 at = wcttest::SpaceRecordAt(i);
      const u32 j = c.first_j + i;
      u32 f = 0, l = 0, r = 0;
      if (i < c.records) {
        f = val(10 + 5 * j);
        l = val(10 + 5 * j + 4);
        r = parts.max_blocks[j] ? f + 8 : l;
      }
      bbm::bytes::PutLe32(&want[at], f);
      bbm::bytes::PutLe32(&want[at + 4], l);
      bbm::bytes::PutLe32(&want[at + 8], r);
    }
    std::memset(&want[128], 0xFF, 16);
    if (c.uimage) {
      bbm::bytes::PutLe32(&want[128], val(10 + 5 * (c.n - 1)));
      bbm::bytes::PutLe32(&want[132], val(10 + 5 * (c.n - 1) + 4));
    }
    wcttest::PutSpaceSum(want);
    EXPECT_EQ(page, want);
  }
}

TEST(WctPages, SpacePageSumCoversImageBytesAndCount) {
  const Values val;
  const Partitions parts = Parts(3);
  std::vector<u8> a = ImagePage(), b = ImagePage();
  bbm::bytes::PutLe32(&a[0], 0x100);
  bbm::bytes::PutLe32(&b[0], 0x107);  // image bytes 0-3 are in the sum
  MakeSpacePage(a.data(), 2, parts, val.bv());
  MakeSpacePage(b.data(), 2, parts, val.bv());
  EXPECT_EQ(GetLe32(&b[268]) - GetLe32(&a[268]), 7u);
  Partitions four = Parts(4);  // the count goes up by one, a record is added
  std::vector<u8> c = ImagePage();
  bbm::bytes::PutLe32(&c[0], 0x100);
  MakeSpacePage(c.data(), 2, four, val.bv());
  EXPECT_EQ(GetLe32(&c[268]) - GetLe32(&a[268]), 1u + val(25) + val(29) + val(29));
  EXPECT_EQ(SpacePageSum(a.data()), GetLe32(&a[268]));
  // One record (partition 2), 13 zero records, the 0xFF run, the count 1.
  EXPECT_EQ(GetLe32(&a[4]), 1u);
  EXPECT_EQ(GetLe32(&a[8]), val(20));
  for (u32 at = 20; at < 128; ++at) EXPECT_EQ(a[at], 0) << at;
  for (u32 at = 128; at < 144; ++at) EXPECT_EQ(a[at], 0xFF) << at;
  for (u32 at = 144; at < 268; ++at) EXPECT_EQ(a[at], 0) << at;
}

TEST(WctPages, AbsentPartitionsRecordNoBlock) {
  const Values val;
  Partitions parts = Parts(5);
  parts.start[3] = kUnused;
  std::vector<u8> list = ImagePage(), space = ImagePage();
  MakeListPage(list.data(), 2, parts, val.bv());
  MakeSpacePage(space.data(), 2, parts, val.bv());
  EXPECT_EQ(GetLe32(&list[24]), 0u);
  for (u32 at = 20; at < 32; ++at) EXPECT_EQ(space[at], 0) << at;
  EXPECT_EQ(GetLe32(&space[32]), val(30));
}

TEST(WctPages, TablePages) {
  const Values val;
  struct Case {
    const char* name;
    u32 main_bytes, format, attribute, size, page;
    bool built;
    u32 first_entry, entries;
  } cases[] = {
      {"page 0", kMain, 2, 0, 600, 0, true, 0, 512},
      {"page 1, the rest", kMain, 2, 0, 600, 1, true, 512, 88},
      {"past the entries", kMain, 2, 0, 600, 2, false, 0, 0},
      {"exact pages: page m without entries", kMain, 2, 0, 512, 1, true, 512, 0},
      {"format 1, bit 5: page 0 is the image's", kMain, 1, kAttrTableAfterPage0, 600, 0, false, 0,
       0},
      {"format 1, bit 5: the table starts on page 1", kMain, 1, kAttrTableAfterPage0, 600, 1, true,
       0, 512},
      {"bit 5 outside format 1", kMain, 2, kAttrTableAfterPage0, 600, 0, true, 0, 512},
      {"512-byte page", 512, 2, 0, 600, 1, true, 128, 128},
  };
  Values many(1400);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Partitions parts = Parts(3);
    parts.start[2] = 100;
    parts.size[2] = c.size;
    parts.attribute[2] = c.attribute;
    const std::vector<u8> image = ImagePage();
    std::vector<u8> page = image;
    EXPECT_EQ(MakeTablePage(page.data(), c.main_bytes, c.format, parts, 2, c.page, many.bv()),
              c.built);
    std::vector<u8> want = image;
    for (u32 e = 0; e < c.entries; ++e)
      bbm::bytes::PutLe32(&want[4 * e], many(100 + 1 + c.first_entry + e));
    EXPECT_EQ(page, want);
  }
  Partitions parts = Parts(3);
  parts.start[2] = kUnused;
  std::vector<u8> page = ImagePage();
  EXPECT_FALSE(MakeTablePage(page.data(), kMain, 2, parts, 2, 0, val.bv()));
}

TEST(WctPages, BootPage) {
  Values map;
  for (u32 format : {2u, 1u}) {
    SCOPED_TRACE(format);
    Partitions parts = Parts(2);
    parts.start[0] = 4;
    parts.start[1] = 8;  // blocks 5, 6, 7 before partition 1
    const std::vector<u8> image = ImagePage();
    std::vector<u8> page = image;
    MakeBootPage(page.data(), format, parts, map.bv(), 0xA5A55A5A);
    std::vector<u8> want = image;
    for (u32 c = 0; c < 8; ++c) {
      for (u32 j = 1; j <= 6; ++j)
        bbm::bytes::PutLe16(&want[64 * c + 50 + 2 * (j - 1)], j <= 3 ? map(4 + j) & 0xFFFF : 0);
      if (format == 1)
        bbm::bytes::PutLe32(&want[64 * c + 24], GetLe32(&image[64 * c + 24]) ^ 0xA5A55A5A);
    }
    EXPECT_EQ(page, want);
  }
}

// ---------------------------------------------------------------- the extended header

TEST(WctPages, ExtendedHeaderSpans) {
  struct Case {
    u32 addr;
    bool fits;
    u32 first, offset, last;
  } cases[] = {
      {0, true, 0, 0, 0},
      {2000, true, 0, 2000, 1},  // 48 bytes on page 0, 80 on page 1
      {1920, true, 0, 1920, 1},  // ends at the page end: page 1 rebuilt without header bytes
      {kMain * kPages - 128, true, kPages - 1, kMain - 128, kPages - 1},  // ends at the block end
      {kMain * kPages - 127, false, 0, 0, 0},
      {0xFFFFFFF0u, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.addr);
    EXPECT_EQ(ExHeaderFits(c.addr, kMain, kPages), c.fits);
    if (!c.fits) continue;
    const ExHeaderSpan s = ExHeaderPages(c.addr, kMain, kPages);
    EXPECT_EQ(s.first_page, c.first);
    EXPECT_EQ(s.offset, c.offset);
    EXPECT_EQ(s.last_page, c.last);
  }
}

TEST(WctPages, ExtendedHeaderAcrossTwoPages) {
  const u32 addr = 2000;
  std::vector<u8> p0 = ImagePage(1), p1 = ImagePage(2);
  u8 rec[128];
  GetExHeader(p0.data(), 0, addr, kMain, rec);
  GetExHeader(p1.data(), 1, addr, kMain, rec);
  EXPECT_EQ(0, std::memcmp(rec, &p0[2000], 48));
  EXPECT_EQ(0, std::memcmp(rec + 48, &p1[0], 80));

  const Values val;
  Partitions parts = Parts(3);  // partition 1: blocks 15 .. 19
  const std::vector<u8> image_rec(rec, rec + 128);
  PatchExHeader(rec, parts, val.bv(), 7);
  for (u32 i = 0; i < 10; ++i) {
    const u32 v = GetLe32(rec + 32 + 4 * i);
    if (i < 5)
      EXPECT_EQ(v, val(15 + i)) << i;
    else
      EXPECT_EQ(v, GetLe32(&image_rec[32 + 4 * i])) << i;  // past the partition: image bytes
  }
  EXPECT_EQ(GetLe32(rec + 72), val(19));
  EXPECT_EQ(0, std::memcmp(rec, image_rec.data(), 32));
  EXPECT_EQ(0, std::memcmp(rec + 76, &image_rec[76], 52));
  u32 x = 0;
  for (u32 w = 0; w < 32; ++w) x ^= GetLe32(rec + 4 * w);
  EXPECT_EQ(ExHeaderChecksum(rec), x);

  // Written back: the first 48 bytes end page 0, the rest starts page 1; nothing else changes.
  std::vector<u8> w0 = ImagePage(1), w1 = ImagePage(2), w2 = ImagePage(3);
  PutExHeader(w0.data(), 0, addr, kMain, rec);
  PutExHeader(w1.data(), 1, addr, kMain, rec);
  PutExHeader(w2.data(), 2, addr, kMain, rec);
  std::vector<u8> want0 = ImagePage(1), want1 = ImagePage(2);
  std::memcpy(&want0[2000], rec, 48);
  std::memcpy(&want1[0], rec + 48, 80);
  EXPECT_EQ(w0, want0);
  EXPECT_EQ(w1, want1);
  EXPECT_EQ(w2, ImagePage(3));

  // With the extended-header block 0 the entries start at block 0.
  u8 rec0[128] = {};
  PatchExHeader(rec0, parts, val.bv(), 0);
  EXPECT_EQ(GetLe32(rec0 + 32), val(0));
  EXPECT_EQ(GetLe32(rec0 + 68), val(9));
}

// On a 16-bit bus the caller exchanges the bytes of each pair before the builder and after the
// spare area: the device page holds the fields pair-swapped, and the spare area covers the
// logical bytes. The page is large for generation B (2048 bytes of main area).
TEST(WctPages, X16CallerSwapsAroundTheBuilder) {
  const Values val;
  const Partitions parts = Parts(5);
  const std::vector<u8> image = ImagePage();  // as the device holds it
  std::vector<u8> page = image;
  bbm::bytes::SwapPairs(page.data(), kMain + kSpare);
  ASSERT_TRUE(MakeListPage(page.data(), 2, parts, val.bv()));
  mtk::SpareArea sa({mtk::Generation::B, 1024, 2, kSpare, false});
  ASSERT_TRUE(sa.LargePage());
  sa.SetSpareAreaValues_Ver2(page.data(), page.data() + kMain, false, 0);
  const std::vector<u8> logical = page;
  bbm::bytes::SwapPairs(page.data(), kMain + kSpare);

  const u32 v = val(20);
  EXPECT_EQ(page[8], static_cast<u8>(v >> 8));
  EXPECT_EQ(page[9], static_cast<u8>(v));
  EXPECT_EQ(page[10], static_cast<u8>(v >> 24));
  EXPECT_EQ(page[11], static_cast<u8>(v >> 16));
  EXPECT_EQ(page[161], 3);
  EXPECT_EQ(page[160], 0);
  // Bytes the builder and the spare routine leave keep the device's order.
  EXPECT_EQ(page[16], image[16]);
  EXPECT_EQ(page[kMain + 2], image[kMain + 2]);
  u8 ecc[3];
  mtk::make_ecc_256_ECC2(ecc, logical.data());
  EXPECT_EQ(0, std::memcmp(&logical[kMain + 8], ecc, 3));

  // Table pages count entries per main byte: 512 on 1024 words.
  std::vector<u8> table = image;
  Values many(1400);
  Partitions big = Parts(3);
  big.size[2] = 700;
  ASSERT_TRUE(MakeTablePage(table.data(), kMain, 2, big, 2, 1, many.bv()));
  EXPECT_EQ(GetLe32(&table[0]), many(20 + 1 + 512));
  EXPECT_EQ(GetLe32(&table[4 * 187]), many(20 + 1 + 699));
  EXPECT_EQ(Text(table, 4 * 188), Text(image, 4 * 188));
}

}  // namespace
