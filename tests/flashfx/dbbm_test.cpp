// The dBBM header schemes at their edges, on the scheme driver: the code and
// CRC, set-up defaults and refusals, the header-block search and a reserve that
// runs out.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "ecc/crc.h"
#include "schemes/reserve_fs/BBMgr_Datalight_FlashFX_Tera.h"
#include "schemes/reserve_fs/BBMgr_Datalight_v33.h"
#include "schemes/reserve_fs/BBMgr_Datalight_v33_BCM5892.h"
#include "schemes/reserve_fs/DbbmHeader.h"
#include "tests/flashfx/FlashFXSupport.h"

namespace {

using schemetest::SchemeDriver;
using schemetest::Translate;

TEST(DbbmHeader, SwEccAgainstBitAddresses) {
  std::vector<u8> ff(512, 0xFF);
  EXPECT_EQ(DbbmHeader::NANDCalcSwEcc(ff.data(), 512), 0u);
  u8 stored[3];
  DbbmHeader::SwEccBytes(0, stored);
  EXPECT_EQ(std::vector<u8>(stored, stored + 3), (std::vector<u8>{0xFF, 0xFF, 0xFF}));

  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    std::vector<u8> data(512);
    for (u8 &b : data) b = static_cast<u8>(rng());
    if (round == 0) std::fill(data.begin(), data.end(), 0), data[300] = 0x10;  // one bit
    EXPECT_EQ(DbbmHeader::NANDCalcSwEcc(data.data(), 512), ffxtest::SwEccReference(data.data()))
        << round;
  }
}

TEST(DbbmHeader, CrcIsPlainCrcWithFieldZero) {
  std::vector<u8> h(48 + 4 * 26, 0);
  bbm::BadList none;
  DbbmHeader::Build(h.data(), {0x1234, 64, 2048, 1024, 26}, none, 1022, 1023);
  std::vector<u8> z = h;
  std::fill_n(z.begin() + 44, 4, 0);
  EXPECT_EQ(ffxtest::Le32(&h[44]), ecc::crc32_ieee(z.data(), z.size()));
  EXPECT_EQ(ffxtest::Le32(&h[24]), 998u);
  EXPECT_EQ(h[18], 11);
  EXPECT_EQ(ffxtest::Slice(h.data(), 48, 8),
            (std::vector<u8>{0xFF, 0x03, 0x00, 0x10, 0xFE, 0x03, 0x00, 0x10}));
  EXPECT_EQ(DbbmHeader::PageShift(512), 9);
  EXPECT_EQ(DbbmHeader::PageShift(2048), 11);
  EXPECT_EQ(DbbmHeader::PageShift(4096), 12);
}

struct DbbmRun {
  explicit DbbmRun(u32 scheme, schemetest::Geometry g = ffxtest::Geo()) : drv(scheme, g) {}
  SchemeDriver drv;
};

TEST(DbbmV33, DefaultsAndSelection) {
  DbbmRun r(0xCE);
  r.drv.host().SetValue("BB: max allowed",
                        1024);  // at or above the device: ignored
  r.drv.SetUp();
  ASSERT_FALSE(r.drv.PowerUp());
  auto *m = static_cast<BBMgrDatalight_v33 *>(r.drv.mgr());
  EXPECT_EQ(m->m_blk_bad_max, 24u);
  EXPECT_EQ(m->m_ReservedAreaBlocks, 26u);
  EXPECT_EQ(m->m_HeaderBytes, 152u);
  EXPECT_EQ(m->m_HeaderPhyBlock[0], 1022u);
  EXPECT_EQ(m->m_HeaderPhyBlockNext[0], 1023u);
  for (u32 b = 996; b < 1024; ++b)
    EXPECT_EQ(r.drv.host().BlockFlagGet(BLKFLAG_PROGRAM, b), b < 1000 || b == 1022) << b;
  EXPECT_TRUE(ffxtest::Logged(r.drv.host(),
                              "Please note the blocks from #1000 to #1023 of data file will be "
                              "truncated as this is bad block reserved area!\n"));
}

// With "BB: max allowed" 4 the replacements are 1021 and 1020 only (1022/1023
// take the header); a third bad image block fails the socket and gets no block,
// and the two image blocks below the deselected reserve are never handed out.
TEST(DbbmV33, ReserveRunsOut) {
  for (u32 scheme : {0xCEu, 0x107u}) {
    SCOPED_TRACE(scheme);
    DbbmRun r(scheme);
    r.drv.host().SetValue("BB: max allowed", 4);
    r.drv.host().SetValue("ECC store from", 8);
    r.drv.SetBadBlocks(0, {5, 6, 7});
    r.drv.SetBadBlocks(1, {5, 6});
    r.drv.SetUp();
    r.drv.PowerUp();
    ASSERT_EQ(r.drv.host().FailReports().size(), 1u);
    EXPECT_TRUE(
        ffxtest::Logged(r.drv.host(), "Reserved area too small for the bad blocks on DUT1 \n"));
    EXPECT_EQ(Translate(r.drv, 5)[0], 1021u);
    EXPECT_EQ(Translate(r.drv, 6)[0], 1020u);
    EXPECT_EQ(Translate(r.drv, 7)[0], 0xFFFFFFFFu);
    EXPECT_EQ(Translate(r.drv, 5)[1], 1021u);
    EXPECT_EQ(Translate(r.drv, 6)[1], 1020u);
    EXPECT_EQ(Translate(r.drv, 1019)[1], 1019u);
  }
}

TEST(DbbmV33, HeaderBlocksPastBadTop) {
  DbbmRun r(0xCE);
  r.drv.SetBadBlocks(0, {1023});
  r.drv.SetBadBlocks(1, {5, 7});
  r.drv.SetUp();
  ASSERT_FALSE(r.drv.PowerUp());
  auto *m = static_cast<BBMgrDatalight_v33 *>(r.drv.mgr());
  EXPECT_EQ(m->m_HeaderPhyBlockNext[0], 1022u);
  EXPECT_EQ(m->m_HeaderPhyBlock[0], 1021u);
  const u8 *h = m->m_HeaderBuf[0];
  EXPECT_EQ(ffxtest::Le32(h + 48), 1023u);
  EXPECT_EQ(ffxtest::Le32(h + 52), 0x100003FEu);
  EXPECT_EQ(ffxtest::Le32(h + 56), 0x100003FDu);
  EXPECT_EQ(Translate(r.drv, 5)[1], 1021u);
  EXPECT_EQ(Translate(r.drv, 7)[1], 1020u);
  EXPECT_EQ(ffxtest::Le32(m->m_HeaderBuf[1] + 44 + 4 * 3), 5u);
  EXPECT_EQ(ffxtest::Le32(m->m_HeaderBuf[1] + 44 + 4 * 4), 7u);
  EXPECT_EQ(Translate(r.drv, 1022), (std::array<u32, 4>{1021, 1022, 1022, 1022}));
}

TEST(DbbmBcm5892, EccStoreFromLimit) {
  for (const auto &[value, taken] : std::vector<std::pair<u32, bool>>{{50, true}, {51, false}}) {
    DbbmRun r(0xD0);
    r.drv.host().SetValue("ECC store from", value);
    r.drv.SetUp();
    auto *m = static_cast<BBMgrDatalight_v33_BCM5892 *>(r.drv.mgr());
    EXPECT_EQ(m->m_EccStoreFrom, taken ? value : 32u);
    EXPECT_EQ(ffxtest::Logged(r.drv.host(),
                              "WARNNING! The value 51 of [ECC store from] is invalid, max #50 "
                              "allowed\n"),
              !taken);
  }
}

TEST(DbbmTera, DefaultsRefusalsAndHeaderSearch) {
  {
    DbbmRun r(0x107);
    EXPECT_EQ(ffxtest::Raised([&] { r.drv.SetUp(); }).Code(), 545u);
  }
  {
    DbbmRun r(0x107);
    r.drv.host().SetValue("ECC store from",
                          53);  // 53 + 12 passes the 64-byte spare
    EXPECT_EQ(ffxtest::Raised([&] { r.drv.SetUp(); }).Code(), 553u);
  }
  DbbmRun r(0x107);
  r.drv.host().SetValue("ECC store from", 52);
  r.drv.SetBadBlocks(0, {1023});
  r.drv.SetBadBlocks(1, {1022});
  r.drv.SetBadBlocks(2, {1022, 1023});
  r.drv.SetBadBlocks(3, {5, 9, 1004, 1005});
  r.drv.SetUp();
  ASSERT_FALSE(r.drv.PowerUp());
  auto *m = static_cast<BBMgr_Datalight_FlashFX_Tera *>(r.drv.mgr());
  EXPECT_EQ(m->m_blk_bad_max, 20u);
  EXPECT_EQ(m->m_HeaderBytes, 136u);
  EXPECT_EQ(ffxtest::Le32(m->m_HeaderBuf[0] + 24), 1002u);
  const std::array<u32, 4> header = {1022, 1021, 1021, 1023}, next = {1021, 1020, 1020, 1022};
  for (u32 d = 0; d < 4; ++d) {
    EXPECT_EQ(m->m_HeaderPhyBlock[d], header[d]) << d;
    EXPECT_EQ(m->m_HeaderPhyBlockNext[d], next[d]) << d;
  }
  // 5 and 9 below the header blocks; 1004 (= N - 20) replaced too, 1005 stands
  // for itself.
  EXPECT_EQ(Translate(r.drv, 5)[3], 1021u);
  EXPECT_EQ(Translate(r.drv, 9)[3], 1020u);
  EXPECT_EQ(Translate(r.drv, 1004)[3], 1019u);
  EXPECT_EQ(ffxtest::Le32(m->m_HeaderBuf[3] + 44 + 4 * (1024 - 1005)), 1005u);
  EXPECT_EQ(ffxtest::Le32(m->m_HeaderBuf[3] + 44 + 4 * (1024 - 1019)), 1004u);
}

TEST(DbbmTera, NoHeaderBlockFailsTheSocket) {
  DbbmRun r(0x107);
  r.drv.host().SetValue("ECC store from", 8);
  r.drv.host().SetValue("BB: max allowed", 2);
  r.drv.SetBadBlocks(2, {1022});
  r.drv.SetUp();
  r.drv.PowerUp();
  EXPECT_EQ(r.drv.host().FailReports().size(), 1u);
  EXPECT_TRUE(ffxtest::Logged(r.drv.host(), "FAILED to found m_HeaderPhyBlock at dut2"));
  EXPECT_EQ(Translate(r.drv, 1023)[2], 0xFFFFFFFFu);
  EXPECT_EQ(Translate(r.drv, 1023)[0], 1023u);
}

// The header pages as each device receives them, against the header built apart in 8-bit order:
// 512 + 16 pages with a header that spills into page 1 (0xD0's tag and codes at 0..12), and a
// 16-bit bus, where the finished pages are pair-swapped and the CRC is that of the 8-bit layout.
TEST(DbbmV33, HeaderPagesOnSmallPagesAndX16) {
  struct Case {
    u32 scheme;
    schemetest::Geometry g;
    bool x16;
  };
  for (const Case &c : {Case{0xD0, ffxtest::Geo(1024, 512, 16, 8, 2), false},
                        Case{0xCE, ffxtest::Geo(1024, 1024, 32, 16, 2), true}}) {
    SCOPED_TRACE(c.scheme);
    DbbmRun r(c.scheme, c.g);
    r.drv.host().SetValue("BB: max allowed", 200);  // R = 202: 856 header bytes
    r.drv.SetBadBlocks(1, {4, 1023});
    r.drv.SetUp();
    ASSERT_FALSE(r.drv.PowerUp());
    r.drv.Program();
    EXPECT_TRUE(r.drv.Problems().empty());
    const u32 main = c.g.MainBytes(), page_bytes = c.g.PageBytes();
    for (u32 d = 0; d < 4; ++d) {
      SCOPED_TRACE(d);
      const u32 header = d == 1 ? 1021 : 1022, next = d == 1 ? 1022 : 1023;
      std::vector<u8> h(856);
      BadBlockMgr::BadBlkTable listed[2] = {{4, 1020}, {1023, 1023}};
      DbbmHeader::Build(h.data(), {0, 2, main, 1024, 202},
                        d == 1 ? bbm::BadList(listed, 2) : bbm::BadList(), header, next);
      std::vector<u8> z = h;
      std::fill_n(z.begin() + 44, 4, 0);
      ASSERT_EQ(ffxtest::Le32(&h[44]), ecc::crc32_ieee(z.data(), z.size()));
      std::vector<u8> got;
      const u32 header_pages = 856 / main + 1;
      for (u32 p = 0; p < header_pages; ++p) {
        const std::vector<u8> *raw = r.drv.Page(d, header, p);
        ASSERT_NE(raw, nullptr);
        const std::vector<u8> logical = ffxtest::Logical(raw->data(), page_bytes, c.x16);
        got.insert(got.end(), logical.begin(), logical.begin() + main);
        if (c.scheme == 0xD0 && p == 0) {
          const u8 *sp = logical.data() + main;
          EXPECT_EQ(ffxtest::Slice(sp, 0, 8),
                    (std::vector<u8>{0x42, 0x64, 0xD9, 0x12, 0x0F, 0xFF, 0xFF, 0xFF}));
          u8 code[3];
          DbbmHeader::SwEccBytes(DbbmHeader::NANDCalcSwEcc(logical.data(), 512), code);
          EXPECT_EQ(ffxtest::Slice(sp, 8, 3), std::vector<u8>(code, code + 3));
          std::vector<u8> tag(512, 0xFF);
          std::copy(sp, sp + 8, tag.begin());
          const u32 t = ~DbbmHeader::NANDCalcSwEcc(tag.data(), 512);
          EXPECT_EQ(sp[11], static_cast<u8>(t));
          EXPECT_EQ(sp[12], static_cast<u8>(t >> 12));
        }
      }
      EXPECT_EQ(std::vector<u8>(got.begin(), got.begin() + 856), h);
      for (size_t k = 856; k < got.size(); ++k) ASSERT_EQ(got[k], 0xFF) << k;
      // A page of the header block past the header pages is the image's.
      if (header_pages < 2) {
        ASSERT_NE(r.drv.Page(d, header, 1), nullptr);
        EXPECT_EQ(*r.drv.Page(d, header, 1), r.drv.ImagePage(1022, 1));
      }
      EXPECT_EQ(r.drv.Phys(1022)[d], header);
      EXPECT_EQ(r.drv.Phys(4)[d], d == 1 ? 1020u : 4u);
    }
  }
}

// Header pages only on 512- and 2048-byte pages: a 4096-byte page is refused when the header
// page is built (0xD0 553 with its text, 0x107 545 without one), not before.
TEST(DbbmBcm5892, OtherPageSizesRefusedAtTheHeaderPage) {
  for (const auto &[scheme, code] : std::vector<std::pair<u32, u32>>{{0xD0, 553}, {0x107, 545}}) {
    SCOPED_TRACE(scheme);
    DbbmRun r(scheme, ffxtest::Geo(1024, 4096, 128, 8, 2));
    r.drv.host().SetValue("ECC store from", 8);
    r.drv.SetUp();
    ASSERT_FALSE(r.drv.PowerUp());
    const HostError e = ffxtest::Raised([&] { r.drv.Program(); });
    EXPECT_EQ(e.Code(), code);
    EXPECT_EQ(e.Text(), code == 553 ? "Page size note supported yet!\n" : "");
    EXPECT_TRUE(r.drv.Programmed(0));
  }
}

}  // namespace
