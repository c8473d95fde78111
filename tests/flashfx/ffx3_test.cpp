// "Datalight FlashFX Pro 3.0" (0x4C) through the scheme driver: areas, map blocks, BMP pages,
// replacements, the sockets it fails and the geometries it refuses.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "schemes/reserve_fs/BBMgr_Datalight_v3.h"
#include "schemes/reserve_fs/FlashFXBMP.h"
#include "tests/flashfx/FlashFXSupport.h"

namespace {

using schemetest::Geometry;
using schemetest::SchemeDriver;
// The value BlockNumTranslate hands back for a DUT that has no block to offer. The tests meet it
// for a bad block without a replacement and for the map blocks of a failed socket.
constexpr u32 NO = 0xFFFFFFFFu;

// A driver for one of the FlashFX schemes with a one-block image (the map pages are read from
// the scheme, not programmed).
class Ffx {
 public:
  explicit Ffx(u32 id, const Geometry& g = ffxtest::Geo()) : drv_(id, g) {
    drv_.SetImage(std::vector<u8>(static_cast<size_t>(g.BlockBytes()), 0xFF));
  }
  SchemeDriver& drv() { return drv_; }
  sim::Host& host() { return drv_.host(); }
  // Null when the scheme id did not yield a 3.0 manager or one derived from it, so Start asserts
  // on it before the other helpers dereference it.
  BBMgrDatalight_v3* m() { return dynamic_cast<BBMgrDatalight_v3*>(drv_.mgr()); }

  // Set-up and power-up with these bad blocks per DUT; false when the job would stop.
  void Start(const std::array<std::vector<u32>, 4>& bad = {}) {
    // The bad blocks go in first, then set-up, then power-up, which reads them to build the map.
    // The ASSERTs need a function returning void, and a failure leaves only Start, not the calling
    // test.
    for (u32 d = 0; d < 4; ++d) drv_.SetBadBlocks(d, bad[d]);
    drv_.SetUp();
    ASSERT_NE(m(), nullptr);
    ASSERT_FALSE(drv_.PowerUp());
  }
  std::array<u32, 4> Translate(u32 logical) {
    std::array<u32, 4> phys{};
    m()->BlockNumTranslate(logical, phys.data());
    return phys;
  }
  // Page 0 of map copy c as handed out for DUT d.
  std::vector<u8> Bmp(u32 d, u32 c) {
    // The mode starts as the opposite of what is expected, so the check after the call proves that
    // PageDataGet wrote it.
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    u8* data[4] = {};
    ImagePageInfo w{};
    m()->PageDataGet(m()->m_DataBlocks + c, 0, mode, data, w);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
    // A missing buffer gives an empty vector, so the size and content checks of the caller fail
    // instead of reading through null. Otherwise the page is copied out, and later calls to the
    // manager cannot change what a test holds.
    if (data[d] == nullptr) return {};
    return std::vector<u8>(data[d], data[d] + drv_.geometry().PageBytes());
  }
  // The map entries of a page (logical byte order).
  std::vector<u32> Map(const std::vector<u8>& page, bool x16 = false) {
    // On a 16-bit bus the two bytes of each word are swapped, so they are put back in logical
    // order before the entries are read low byte first. Entries start after the 32-byte header:
    // with 2048 main bytes there are (2048 - 32) / 4 = 504 of them.
    const std::vector<u8> l = ffxtest::Logical(page.data(), static_cast<u32>(page.size()), x16);
    const u32 entries = FlashFXBMP::MapEntries(drv_.geometry().MainBytes());
    std::vector<u32> out;
    for (u32 e = 0; e < entries; ++e) out.push_back(ffxtest::Le32(&l[32 + 4 * e]));
    return out;
  }

 private:
  SchemeDriver drv_;
};

// E entries, FREE except those given.
std::vector<u32> MapOf(u32 entries, const std::map<u32, u32>& set) {
  // Unnamed entries are FREE, so comparing against a whole map also catches an entry that was
  // written where none belongs. Entry e stands for physical block 1023 - e on a 1024-block device.
  std::vector<u32> m(entries, FlashFXBMP::FREE);
  for (const auto& [e, v] : set) m[e] = v;
  return m;
}

// On clean devices the top pair of the RBA, 1022 and 1023, carries the two map copies, and logical
// blocks 1000 and 1001 are the addresses that lead there. Both must be committed for programming
// even though the image holds only one block.
TEST(FlashFX3, NoBadBlocks) {
  Ffx f(ffxtest::kFFX3, ffxtest::Geo(1024, 2048, 64, 8, 64));
  f.Start();
  BBMgrDatalight_v3& m = *f.m();
  EXPECT_EQ(m.m_RBAStart, 1000u);
  EXPECT_EQ(m.m_RBABlocks, 24u);
  EXPECT_EQ(m.m_DataBlocks, 1000u);
  // Programming covers the 1000 data blocks plus the two map copies, while reading stops at the
  // data blocks, so the maps never count as user data.
  EXPECT_EQ(m.NumBlocksProgGet(), 1002u);
  EXPECT_EQ(m.NumBlocksReadGet(), 1000u);
  EXPECT_EQ(f.Translate(1000), (std::array<u32, 4>{1022, 1022, 1022, 1022}));
  EXPECT_EQ(f.Translate(1001), (std::array<u32, 4>{1023, 1023, 1023, 1023}));
  EXPECT_EQ(f.Translate(999), (std::array<u32, 4>{999, 999, 999, 999}));
  EXPECT_TRUE(f.host().Committed(BLKFLAG_PROGRAM, 1000));
  EXPECT_TRUE(f.host().Committed(BLKFLAG_PROGRAM, 1001));
  // The size counts the spare bytes too: 1000 blocks * 64 pages * 2112 bytes = 135168000.
  EXPECT_TRUE(ffxtest::Logged(f.host(), "Max user data size = 135168000 bytes"));
  EXPECT_FALSE(m.HasSpecialBBmark());
  EXPECT_EQ(m.GetSpecialBBmark(), nullptr);

  for (u32 d = 0; d < 4; ++d)
    for (u32 c = 0; c < 2; ++c) {
      const std::vector<u8> page = f.Bmp(d, c);
      ASSERT_EQ(page.size(), 2112u);
      // Bytes 14 and 15 are the only ones in which the two copies differ: 0x00 for copy 0 and 0xFF
      // for copy 1.
      const u8 copy = c == 0 ? 0x00 : 0xFF;
      EXPECT_EQ(ffxtest::Slice(page.data(), 0, 32),
                (std::vector<u8>{0xDB, 0xC0, 0x95, 0x77, 0x7A, 0x5C, 0xF7, 0x2C, 0xE8, 0x03, 0x00,
                                 0x80, 0x11, 0x80, copy, copy, 0xE8, 0x03, 0x00, 0x80, 0x11, 0x80,
                                 0x00, 0x08, 0xFF, 0xFF, 0x18, 0x80, 0x18, 0x80, 0xFF, 0xFF}));
      EXPECT_EQ(f.Map(page), MapOf(504, {{0, FlashFXBMP::MAP}, {1, FlashFXBMP::MAP}}));
      EXPECT_EQ(ffxtest::Slice(page.data(), 2048, 64), std::vector<u8>(64, 0xFF));
    }

  // The rest of a map block is 0xFF for every DUT.
  BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_DUT;
  // Here the mode starts as PER_DUT, so COMMON must come from the call. Page 5 of a map block
  // carries no socket data, and one shared blank buffer will do.
  u8* data[4] = {};
  ImagePageInfo w{};
  m.PageDataGet(1001, 5, mode, data, w);
  EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
  ASSERT_NE(data[0], nullptr);
  EXPECT_EQ(ffxtest::Slice(data[0], 0, 2112), std::vector<u8>(2112, 0xFF));
  EXPECT_EQ(m.NumWordsProgPerPageGet(1000, 0), 2112u);
}

// The map takes the highest two neighbouring good blocks, and the user area's bad blocks then take
// the highest good blocks left, in ascending order. On DUT 3, 1022 and 1020 are bad, so 1021 and
// 1023 each stand alone and the map drops to 1018 and 1019; bad block 5 still gets 1023, as
// 0x80000005 in entry 0, and 1021 stays FREE.
TEST(FlashFX3, BadBlocksInTheUserAndTheReservedArea) {
  Ffx f(ffxtest::kFFX3);
  f.Start({{{5, 1023}, {2, 7, 1010}, {}, {5, 1020, 1022}}});
  const std::array<std::vector<u32>, 4> maps = {{
      MapOf(504,
            {{0, FlashFXBMP::BAD}, {1, FlashFXBMP::MAP}, {2, FlashFXBMP::MAP}, {3, 0x80000005}}),
      MapOf(504, {{0, FlashFXBMP::MAP},
                  {1, FlashFXBMP::MAP},
                  {2, 0x80000002},
                  {3, 0x80000007},
                  {13, FlashFXBMP::BAD}}),
      MapOf(504, {{0, FlashFXBMP::MAP}, {1, FlashFXBMP::MAP}}),
      MapOf(504, {{0, 0x80000005},
                  {1, FlashFXBMP::BAD},
                  {3, FlashFXBMP::BAD},
                  {4, FlashFXBMP::MAP},
                  {5, FlashFXBMP::MAP}}),
  }};
  for (u32 d = 0; d < 4; ++d)
    for (u32 c = 0; c < 2; ++c) EXPECT_EQ(f.Map(f.Bmp(d, c)), maps[d]) << d << " " << c;
  // Copy 0 is the lower block of the pair and copy 1 the upper, so the two logical blocks keep
  // their order on the device. DUT 0 has lost 1023 and uses 1021 and 1022.
  EXPECT_EQ(f.Translate(1000), (std::array<u32, 4>{1021, 1022, 1022, 1018}));
  EXPECT_EQ(f.Translate(1001), (std::array<u32, 4>{1022, 1023, 1023, 1019}));
  EXPECT_EQ(f.Translate(5), (std::array<u32, 4>{1020, 5, 5, 1023}));
  EXPECT_EQ(f.Translate(2), (std::array<u32, 4>{2, 1021, 2, 2}));
  EXPECT_EQ(f.Translate(7), (std::array<u32, 4>{7, 1020, 7, 7}));
  // Bad block 1023 of DUT 0 lies in the RBA and takes no replacement, so the first table entry
  // belongs to block 5.
  EXPECT_EQ(f.m()->m_bad_blk_table[0][0].dwReDirectBlk, 1020u);
  // The index in these messages is the map entry in hexadecimal: block 1010 of DUT 1 is entry 1023
  // - 1010 = 13, logged as D.
  EXPECT_TRUE(ffxtest::Logged(f.host(), "RBA area bad blocks - Skt:0 Index:0"));
  EXPECT_TRUE(ffxtest::Logged(f.host(), "Main Area bad blocks - Skt:0 Index:3"));
  EXPECT_TRUE(ffxtest::Logged(f.host(), "RBA area bad blocks - Skt:1 Index:D"));
  EXPECT_TRUE(ffxtest::Logged(f.host(), "Main Area bad blocks - Skt:3 Index:0"));
  EXPECT_TRUE(f.host().FailReports().empty());
}

// The size field agrees with the main bytes of a block. 512 * 32 = 16384 is stored as it is,
// 0x4000. From 32768 on the value would reach bit 15, so that bit is set and the low bits hold the
// power of two: 0x800F for 2^15, 0x8011 for 2^17, 0x8012 for 2^18. The sector field stops at 2048
// even when the page has 4096 main bytes.
TEST(FlashFX3, HeaderFieldsOfPageGeometries) {
  struct Case {
    u32 main_words, spare_words, pages;
    u8 width;
    u16 size_field;  // offsets 12 and 20 as stored
    u16 sector;      // offset 22
  };
  const std::vector<Case> cases = {
      {2048, 64, 64, 8, 0x8011, 2048},  {512, 16, 32, 8, 0x4000, 512},
      {512, 16, 64, 8, 0x800F, 512},    {4096, 128, 64, 8, 0x8012, 2048},
      {1024, 32, 64, 16, 0x8011, 2048},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.main_words) + " words x" + std::to_string(c.width));
    Ffx f(ffxtest::kFFX3, ffxtest::Geo(1024, c.main_words, c.spare_words, c.width, c.pages));
    f.Start();
    const std::vector<u8> raw = f.Bmp(0, 0);
    const bool x16 = c.width == 16;
    const std::vector<u8> page = ffxtest::Logical(raw.data(), static_cast<u32>(raw.size()), x16);
    EXPECT_EQ(page[12] | page[13] << 8, c.size_field);
    EXPECT_EQ(page[20] | page[21] << 8, c.size_field);
    EXPECT_EQ(page[22] | page[23] << 8, c.sector);
    const u32 main = c.main_words * c.width / 8;
    EXPECT_EQ(f.Map(raw, x16).size(), (main - 32) / 4);
    EXPECT_EQ(f.Map(raw, x16)[1], FlashFXBMP::MAP);
    for (u32 i = main; i < page.size(); ++i) ASSERT_EQ(page[i], 0xFF) << i;
  }
}

// The raw bytes are checked as the bus carries them, swapped within each word. With two pages a
// block has 2 * 2048 = 4096 main bytes, so the size field is plainly 0x1000, seen as 0x10, 0x00.
// Block 1023 has no good neighbour, so it replaces block 4 and the map moves down to 1020 and
// 1021.
TEST(FlashFX3, SixteenBitBus) {
  Ffx f(ffxtest::kFFX3, ffxtest::Geo(1024, 1024, 32, 16, 2));
  f.Start({{{4, 1022}, {}, {}, {}}});
  const std::vector<u8> raw = f.Bmp(0, 1);
  EXPECT_EQ(ffxtest::Slice(raw.data(), 0, 16),
            (std::vector<u8>{0xC0, 0xDB, 0x77, 0x95, 0x5C, 0x7A, 0x2C, 0xF7, 0x03, 0xE8, 0x80, 0x00,
                             0x10, 0x00, 0xFF, 0xFF}));
  EXPECT_EQ(
      f.Map(raw, true),
      MapOf(504,
            {{0, 0x80000004}, {1, FlashFXBMP::BAD}, {2, FlashFXBMP::MAP}, {3, FlashFXBMP::MAP}}));
  ASSERT_TRUE(f.m()->HasSpecialBBmark());
  const u16* t = f.m()->GetSpecialBBmark();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(std::vector<u16>(t, t + 7), (std::vector<u16>{3, 0, 3, 0, 0, 0, 15}));
}

// A socket that needs more reserved blocks than the RBA has is failed and gets no map, no
// replacements and no map blocks; the others go on.
TEST(FlashFX3, SocketsShortOfReservedBlocks) {
  std::vector<u32> rba_bad, uba_bad;
  // DUT 1 keeps a single good RBA block, 1000, too few for a map pair. DUT 0 has all 24 RBA
  // blocks, but 23 replacements plus the two map blocks would take 25.
  for (u32 b = 1001; b <= 1023; ++b) rba_bad.push_back(b);
  for (u32 b = 10; b < 33; ++b) uba_bad.push_back(b);
  Ffx f(ffxtest::kFFX3);
  f.Start({{uba_bad, rba_bad, {9}, {}}});
  EXPECT_TRUE(
      ffxtest::Logged(f.host(), "Reserved block array too small, need:23 blocks on DUT1 \n"));
  EXPECT_TRUE(
      ffxtest::Logged(f.host(), "Reserved block array too small, need:23 blocks on DUT2 \n"));
  ASSERT_EQ(f.host().FailReports().size(), 2u);
  for (u32 i = 0; i < 2; ++i) {
    const sim::FailReport& r = f.host().FailReports()[i];
    EXPECT_EQ(r.op, AlgorithmTypes::READ);
    EXPECT_EQ(r.dut_mask, 1u << i);
    EXPECT_EQ(r.address, 0u);
    EXPECT_EQ(r.data, 1u);
  }
  // Failing is per socket and does not stop the power-up. A failed socket loses only what depended
  // on the RBA: DUT 0 has no place for its bad block 10, while DUT 1, whose block 10 is good,
  // still translates it to itself.
  EXPECT_EQ(f.Translate(1000), (std::array<u32, 4>{NO, NO, 1022, 1022}));
  EXPECT_EQ(f.Translate(10), (std::array<u32, 4>{NO, 10, 10, 10}));
  EXPECT_EQ(f.Translate(9), (std::array<u32, 4>{9, 9, 1021, 9}));
  for (u32 d = 0; d < 2; ++d) EXPECT_EQ(f.Bmp(d, 0), std::vector<u8>(2112, 0xFF));
  EXPECT_EQ(f.Map(f.Bmp(2, 0))[2], 0x80000009u);
  for (const std::string& line : f.host().EventLog())
    EXPECT_EQ(line.find("Main Area bad blocks - Skt:0"), std::string::npos);
}

// Without two neighbouring good blocks among the top of the RBA the socket has no place for its
// map: it is failed.
TEST(FlashFX3, NoNeighbouringGoodBlocksForTheMap) {
  // Twelve RBA blocks stay good, so the count alone would be ample; it is the lack of a
  // neighbouring pair that fails the socket. The message counts DUTs from 1, so index 2 appears as
  // DUT3 with mask 0x4.
  std::vector<u32> every_other;
  for (u32 b = 1001; b <= 1023; b += 2) every_other.push_back(b);
  Ffx f(ffxtest::kFFX3);
  f.Start({{{}, {}, every_other, {}}});
  EXPECT_TRUE(
      ffxtest::Logged(f.host(), "No two good blocks for the map in the RBA area on DUT3 \n"));
  ASSERT_EQ(f.host().FailReports().size(), 1u);
  EXPECT_EQ(f.host().FailReports()[0].dut_mask, 0x4);
  EXPECT_EQ(f.Translate(1000), (std::array<u32, 4>{1022, 1022, NO, 1022}));
  EXPECT_EQ(f.Translate(1001), (std::array<u32, 4>{1023, 1023, NO, 1023}));
  EXPECT_EQ(f.Bmp(2, 1), std::vector<u8>(2112, 0xFF));

  // An RBA of two blocks keeps them for the map when both are good.
  Ffx two(ffxtest::kFFX3, ffxtest::Geo(100));
  two.Start();
  EXPECT_EQ(two.m()->m_RBABlocks, 2u);
  EXPECT_EQ(two.Translate(98), (std::array<u32, 4>{98, 98, 98, 98}));
  EXPECT_EQ(two.Translate(99), (std::array<u32, 4>{99, 99, 99, 99}));
}

// A new device set gets a map of its own: nothing of the last set's replacements or pages stays.
TEST(FlashFX3, NewDevicesGetTheirOwnMap) {
  // The second power-up runs without a new set-up, so it alone must clear the old state. Its 23
  // bad blocks fail socket 0, which ends before new replacements are stored; a leftover entry
  // would then still send block 5 to 1021, and a leftover buffer would show the old map.
  Ffx f(ffxtest::kFFX3);
  f.Start({{{5}, {}, {}, {}}});
  EXPECT_EQ(f.Translate(5)[0], 1021u);
  std::vector<u32> many;
  for (u32 b = 10; b < 33; ++b) many.push_back(b);
  f.drv().SetBadBlocks(0, many);
  EXPECT_FALSE(f.drv().PowerUp());
  EXPECT_EQ(f.Translate(5)[0], 5u);
  EXPECT_EQ(f.Translate(10)[0], NO);
  EXPECT_EQ(f.Translate(1000)[0], NO);
  EXPECT_EQ(f.Bmp(0, 0), std::vector<u8>(2112, 0xFF));
  EXPECT_EQ(f.Translate(1000)[1], 1022u);
}

// Each case just crosses a limit: 1025 image blocks on 1024, 20 image blocks against an RBA of 24,
// an RBA with no room for two map blocks, and an RBA beyond the (512 - 32) / 4 = 120 entries of a
// small page. The 5120-block device at the end hits that last limit exactly and must pass.
TEST(FlashFX3, GeometriesRefusedAtSetUp) {
  struct Case {
    Geometry g;
    const char* text;
  };
  Geometry big_image = ffxtest::Geo();
  big_image.img_blocks = 1025;
  Geometry small_image = ffxtest::Geo();
  small_image.img_blocks = 20;
  const std::vector<Case> cases = {
      {big_image, "Image blks exceed device blks"},
      {small_image, "Image blks less than RBA blks"},
      {ffxtest::Geo(64), "RBA area too small for the two map blocks."},
      {ffxtest::Geo(5200, 512, 16), "RBA area too large for the BMP map table."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Ffx f(ffxtest::kFFX3, c.g);
    const HostError e = ffxtest::Raised([&] { f.drv().SetUp(); });
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.File(), "BBMgr_Datalight_v3");
    EXPECT_EQ(e.Text(), c.text);
  }
  // 5120 blocks of 512-byte pages: an RBA of 120 blocks, as many as the map holds.
  Ffx fits(ffxtest::kFFX3, ffxtest::Geo(5120, 512, 16));
  fits.Start();
  EXPECT_EQ(fits.m()->m_RBABlocks, 120u);
}

TEST(FlashFX3, ReportedFaults) {
  Ffx f(ffxtest::kFFX3);
  f.Start();
  BBMgrDatalight_v3& m = *f.m();
  BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
  u8* data[4] = {};
  ImagePageInfo w{};
  // Map copies are numbered from m_DataBlocks, so block 1002 would be copy 2, and the bounds check
  // reports it under code 32 rather than the 553 of the other faults.
  HostError e = ffxtest::Raised([&] { m.PageDataGet(1002, 0, mode, data, w); });
  EXPECT_EQ(e.Code(), 32u);
  EXPECT_EQ(e.Text(), "assert failed: bmp_copy<2 && bmp_copy>=0");
  EXPECT_EQ(e.File(), "BBMgr_Datalight_v3");
  u32 v32 = 1;
  u16 v16 = 1;
  e = ffxtest::Raised([&] { m.InsertParityBit(v32, 1, 32); });
  EXPECT_EQ(e.Code(), 553u);
  EXPECT_EQ(e.Text(), "parity bit location invalid");
  e = ffxtest::Raised([&] { m.InsertParityBit(v16, 1, 16); });
  EXPECT_EQ(e.Text(), "parity bit location invalid");
  // The value 1 already has one bit set. Asking for parity 1 keeps that odd count and leaves bit
  // 15 clear; parity 0 sets bit 15 to make the count even, giving 0x8001. Bit 15 is the last valid
  // place in 16 bits, and the refused call before must have left the value alone.
  m.InsertParityBit(v16, 1, 15);
  EXPECT_EQ(v16, 1);
  m.InsertParityBit(v16, 0, 15);
  EXPECT_EQ(v16, 0x8001);
}

}  // namespace
