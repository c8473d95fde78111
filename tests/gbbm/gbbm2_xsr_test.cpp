// "Samsung GBBM2 XSR" (0x106) through the scheme driver: the worked layout on 512-byte pages, the
// 16-bit geometries (copied halves, composed pages with their section codes), the code itself,
// and the refusals.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "schemes/reserve_fs/BBMgr_Samsung_GBBM2_XSR.h"
#include "tests/gbbm/GbbmSupport.h"

namespace {

using gbbmtest::AllOf;
using gbbmtest::Areas;
using gbbmtest::Bytes;
using gbbmtest::Geo;
using gbbmtest::MapMain;
using gbbmtest::PcbMain;
using gbbmtest::Raised;
using gbbmtest::Slice;
using gbbmtest::SmallPage;
using gbbmtest::Swapped;
using schemetest::SchemeDriver;

constexpr u32 kXSR = 0x106;
constexpr const char* kFile = "BBMgr_Samsung_GBBM2_XSR";

// The cast gives null when the driver's manager is of another class, so the layout test asserts
// the result before reading any field.
BBMgr_Samsung_GBBM2_XSR* Mgr(SchemeDriver& drv) {
  return dynamic_cast<BBMgr_Samsung_GBBM2_XSR*>(drv.mgr());
}

// The areas without the OS parameters, partitions 1-3 (1 at 0) given as block numbers.
void SetXsr(sim::Host& host, const Areas& a) {
  host.SetValue("Unlocked area: Start block", a.unlocked);
  host.SetValue("RBA area: Start block", a.rba_start);
  host.SetValue("RBA area: Number of blocks", a.rba_blocks);
  host.SetValue("UBA area: Start block", a.uba_start);
  // The three partitions cover blocks 0-7, 8-23 and 24-27. PartiMain spells out the same numbers
  // as bytes, so both must be changed together.
  gbbmtest::SetPartitions(host, {{0x11, 0x1, 0, 8}, {0x12, 0x2, 8, 16}, {0x13, 0x3, 24, 4}});
  host.SetValue("Partition Table Format start size", 0);
}

// Main area of the partition page of SetXsr (main_bytes, zero after the entries).
std::vector<u8> PartiMain(u32 main_bytes) {
  std::vector<u8> v(main_bytes, 0x00);
  // 16 header bytes with the entry count 3 at byte 12, then 16 bytes per partition holding four
  // little-endian 32-bit values in the order SetXsr passes them. That makes 64 bytes, and
  // main_bytes must not be smaller, because the copy below does not check the room.
  const std::vector<u8> head =
      Bytes({'P', 'A', 'R', 'T', 'I', 0, 0, 0, 0x00, 0x10, 0x01, 0x00, 3, 0, 0, 0,
             0x11, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0,
             0x12, 0, 0, 0, 2, 0, 0, 0, 8, 0, 0, 0, 16, 0, 0, 0,
             0x13, 0, 0, 0, 3, 0, 0, 0, 24, 0, 0, 0, 4, 0, 0, 0});
  std::copy(head.begin(), head.end(), v.begin());
  return v;
}

// The code bit by bit: a = 8 x (i XOR 1) + bit; complemented parities, P0 even, P1 odd.
std::array<u8, 3> ReferenceGenM(const u8* s) {
  u8 p0[12] = {}, p1[12] = {};
  for (u32 i = 0; i < 512; ++i)
    for (u32 b = 0; b < 8; ++b) {
      // Only set bits toggle a parity, so a section of zeros leaves all 24 at 0.
      if ((s[i] >> b & 1) == 0) continue;
      // The address runs from 0 to 4095 and so fits the 12 parity pairs. XOR 1 exchanges the bytes
      // of each pair: bit 0 of byte 0 gets address 8, bit 0 of byte 1 gets address 0.
      const u32 a = 8 * (i ^ 1) + b;
      // Each set bit toggles one parity of every pair: P1 where its address has bit j set, P0
      // where not. Address 8 toggles p1[3] and the other eleven p0.
      for (u32 j = 0; j < 12; ++j) (a >> j & 1 ? p1 : p0)[j] ^= 1;
    }
  // Packs the pairs of four address bits, starting at j0, into one byte, the lowest address bit in
  // the lowest two bits.
  auto pack = [&](u32 j0) {
    u32 v = 0;
    for (u32 m = 0; m < 4; ++m) v |= (p0[j0 + m] ^ 1u) << 2 * m | (p1[j0 + m] ^ 1u) << (2 * m + 1);
    return static_cast<u8>(v);
  };
  // The highest address bits come first: byte 0 covers bits 8-11, byte 1 bits 4-7, byte 2 bits
  // 0-3.
  return {pack(8), pack(4), pack(0)};
}

TEST(GBBM2XSR, SectionCode) {
  u8 out[3];
  // With every bit set, each parity counts 2048 ones and is 0. The complement makes the code of an
  // erased section 0xFF throughout, the same as erased spare bytes.
  const std::vector<u8> ff(512, 0xFF);
  BBMgr_Samsung_GBBM2_XSR::ECC_GenM(ff.data(), out);
  EXPECT_EQ(Bytes({out[0], out[1], out[2]}), Bytes({0xFF, 0xFF, 0xFF}));
  // The fixed seed gives the same sections and bit positions in every run, so a failure can be
  // repeated.
  std::mt19937 rng(47);
  for (int n = 0; n < 8; ++n) {
    std::vector<u8> s(512);
    for (u8& b : s) b = static_cast<u8>(rng());
    BBMgr_Samsung_GBBM2_XSR::ECC_GenM(s.data(), out);
    const std::array<u8, 3> want = ReferenceGenM(s.data());
    EXPECT_EQ(Bytes({out[0], out[1], out[2]}), Bytes({want[0], want[1], want[2]}));
    // One flipped bit changes exactly one bit of every pair.
    for (u32 bit : {0u, 7u, 8u, 13u, 2047u, 4095u, static_cast<u32>(rng() % 4096)}) {
      SCOPED_TRACE(bit);
      std::vector<u8> t = s;
      t[bit / 8] ^= static_cast<u8>(1u << (bit % 8));
      u8 flipped[3];
      BBMgr_Samsung_GBBM2_XSR::ECC_GenM(t.data(), flipped);
      for (u32 k = 0; k < 3; ++k) {
        const u8 diff = out[k] ^ flipped[k];
        // The flipped bit's address selects either P0 or P1 for each address bit, so two differing
        // bits or none in a pair would mean a wrong address mapping.
        for (u32 pair = 0; pair < 4; ++pair) EXPECT_EQ(__builtin_popcount(diff >> 2 * pair & 3), 1);
      }
    }
  }
}

// N 4096, RBA 3996 .. 4095, unlocked area from 1000; 200 image blocks (100 data blocks).
// DUT 0: 5 (locked), 2000 (unlocked); DUT 1: 2000 and 3997 (RBA); DUTs 2, 3 none.
TEST(GBBM2XSR, WorkedLayoutOnSmallPages) {
  schemetest::Geometry g = Geo(4096, 512, 16, 8, 8);
  g.img_blocks = 200;
  SchemeDriver drv(kXSR, g);
  SetXsr(drv.host(), {3996, 100, 0, 1000});
  drv.SetBadBlocks(0, {5, 2000});
  drv.SetBadBlocks(1, {2000, 3997});
  drv.SetUp();
  BBMgr_Samsung_GBBM2_XSR* m = Mgr(drv);
  ASSERT_NE(m, nullptr);
  // 100 RBA blocks less the three special ones leave 97 for replacements.
  EXPECT_EQ(m->m_blk_bad_max, 97u);
  EXPECT_EQ(m->NumBlocksReadGet(), 100u);
  // The 100 data blocks are followed by the three special blocks as logical blocks 100, 101 and
  // 102, which the Phys checks below rely on.
  EXPECT_EQ(m->NumBlocksProgGet(), 103u);
  EXPECT_EQ(m->m_parts.Count(), 3u);
  ASSERT_FALSE(drv.PowerUp());
  drv.Program();
  EXPECT_TRUE(drv.Problems().empty());

  struct Want {
    u32 upcb1, upcb2, lpcb;
    std::vector<std::pair<u32, u32>> locked, unlocked;  // map entries
  };
  // A map entry is a bad block and the offset of its replacement from RBA start 3996. On DUT 0,
  // block 5 goes to 4094 (offset 98), just below the locked PCB block, and 2000 to 3998 (offset
  // 2), just above the two unlocked ones. On DUT 1 the bad 3997 moves the second unlocked PCB
  // block to 3998, so 2000 gets 3999 (offset 3).
  const Want want[4] = {{3996, 3997, 4095, {{5, 98}}, {{2000, 2}}},
                        {3996, 3998, 4095, {}, {{2000, 3}}},
                        {3996, 3997, 4095, {}, {}},
                        {3996, 3997, 4095, {}, {}}};
  EXPECT_EQ(drv.Phys(5)[0], 4094u);
  EXPECT_EQ(drv.LogicalAt(0, 4094), 5u);
  EXPECT_EQ(m->m_bad_blk_table[1][1].dwReDirectBlk, 3997u);  // an RBA block keeps its number
  const std::vector<u8> ff(528, 0xFF);
  std::vector<u8> parti = PartiMain(512);
  parti.resize(528, 0xFF);  // no spare values
  for (u32 d = 0; d < 4; ++d) {
    SCOPED_TRACE(d);
    const Want& w = want[d];
    EXPECT_EQ(m->m_first_UPCB_blk[d], w.upcb1);
    EXPECT_EQ(m->m_second_UPCB_blk[d], w.upcb2);
    EXPECT_EQ(m->m_first_LPCB_blk[d], w.lpcb);
    EXPECT_EQ(drv.Phys(100)[d], w.upcb1);
    EXPECT_EQ(drv.Phys(101)[d], w.upcb2);
    EXPECT_EQ(drv.Phys(102)[d], w.lpcb);
    // The first unlocked PCB page carries the number of the second block, which differs on DUT 1,
    // while the locked page carries its own number, 4095.
    const std::vector<u8> upcb = SmallPage(PcbMain("ULOCKPCH", w.upcb2), true, 3996 * 8);
    const std::vector<u8> lpcb = SmallPage(PcbMain("LOCKPCHD", 4095), true, 4095 * 8);
    const std::vector<u8> umap = SmallPage(MapMain(w.unlocked), true, 3996 * 8 + 2);
    // The locked map has 0x00 in header byte 2 where the unlocked map has 0x01, and its pages get
    // no spare values.
    const std::vector<u8> lmap = SmallPage(MapMain(w.locked, 0x00), false, 0);
    for (u32 p = 0; p < 8; ++p) {
      SCOPED_TRACE(p);
      ASSERT_NE(drv.Page(d, w.upcb1, p), nullptr);
      // Pages 0-1 hold the PCB, 2-3 stay 0xFF and 4-7 repeat the map.
      EXPECT_EQ(*drv.Page(d, w.upcb1, p), p < 2 ? upcb : p < 4 ? ff : umap);
      EXPECT_EQ(*drv.Page(d, w.upcb2, p), ff);
      EXPECT_EQ(*drv.Page(d, w.lpcb, p), p < 2 ? lpcb : p < 4 ? parti : lmap);
    }
  }
  // The worked bytes.
  EXPECT_EQ(Slice(*drv.Page(0, 3996, 0), 8, 4), Bytes({0x01, 0x00, 0x9D, 0x0F}));   // 3997
  EXPECT_EQ(Slice(*drv.Page(0, 4095, 0), 8, 4), Bytes({0x01, 0x00, 0xFF, 0x0F}));   // 4095
  // Little-endian 16-bit words: block 5, then offset 0x62 = 98.
  EXPECT_EQ(Slice(*drv.Page(0, 4095, 4), 0, 8), Bytes({0xFE, 0xFC, 0x00, 0x00, 0x05, 0x00, 0x62, 0x00}));
  EXPECT_EQ(Slice(*drv.Page(0, 3996, 4), 0, 8), Bytes({0xFE, 0xFC, 0x01, 0x00, 0xD0, 0x07, 0x02, 0x00}));
  EXPECT_EQ(Slice(*drv.Page(1, 3996, 4), 4, 4), Bytes({0xD0, 0x07, 0x03, 0x00}));
  // Without entries the 0xFF fill starts right after the four header bytes.
  EXPECT_EQ(Slice(*drv.Page(2, 3996, 4), 0, 5), Bytes({0xFE, 0xFC, 0x01, 0x00, 0xFF}));
}

// 512 main words x16, no host swap: every special page goes out with its first 512 bytes twice.
TEST(GBBM2XSR, SixteenBitSmallPages) {
  SchemeDriver drv(kXSR, Geo(64, 512, 16, 16, 8));
  SetXsr(drv.host(), {44, 20, 0, 10});
  drv.SetBadBlocks(0, {5, 20});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  drv.Program();
  EXPECT_TRUE(drv.Problems().empty());
  // Logical page: main of 1024 bytes (first 512 repeated), spare 0xFF with FE at 5 and 21.
  auto page = [](std::vector<u8> first512) {
    // Expects exactly 512 bytes, giving 512 + 512 + 32 = 1056. The spare is two 16-byte halves,
    // each with its 0xFE at byte 5.
    std::vector<u8> v = first512;
    v.insert(v.end(), first512.begin(), first512.end());
    std::vector<u8> spare(32, 0xFF);
    spare[5] = spare[21] = 0xFE;
    v.insert(v.end(), spare.begin(), spare.end());
    return v;
  };
  const std::vector<u8> ff(1056, 0xFF);
  const std::vector<u8> upcb = page(PcbMain("ULOCKPCH", 45));
  const std::vector<u8> lpcb = page(PcbMain("LOCKPCHD", 63));
  const std::vector<u8> parti = page(PartiMain(512));
  const std::vector<u8> umap = page(MapMain({{20, 2}}));
  const std::vector<u8> lmap = page(MapMain({{5, 18}}, 0x00));
  for (u32 p = 0; p < 8; ++p) {
    SCOPED_TRACE(p);
    ASSERT_NE(drv.Page(0, 44, p), nullptr);
    // The device holds every byte pair exchanged, so the page is swapped back before it is
    // compared with the logical one. The 0xFF pages read the same either way.
    EXPECT_EQ(Swapped(*drv.Page(0, 44, p)), p == 0 ? upcb : p == 1 || p > 3 ? ff : umap);
    EXPECT_EQ(*drv.Page(0, 45, p), ff);
    EXPECT_EQ(Swapped(*drv.Page(0, 63, p)),
              p == 0 ? lpcb : p == 1 ? parti : p < 4 ? lmap : ff);
  }
}

// 1024 main words x16: composed pages A, B, C with each section's code in its slot.
TEST(GBBM2XSR, ComposedPages) {
  SchemeDriver drv(kXSR, Geo(64, 1024, 32, 16, 8));
  SetXsr(drv.host(), {44, 20, 0, 10});
  drv.SetBadBlocks(0, {5, 20});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  drv.Program();
  EXPECT_TRUE(drv.Problems().empty());

  // A special page as built: 2048 main bytes, the large-page spare, pairs exchanged.
  auto built = [](std::vector<u8> main) {
    // Only the partition page is longer than 512 bytes. It arrives with all 2048, so nothing is
    // added to it, and the shorter PCB and map pages are filled up with 0xFF.
    main.resize(2048, main.size() > 512 ? 0x00 : 0xFF);
    std::vector<u8> spare(64, 0xFF);
    // The exchange below moves this mark from byte 5 to byte 4 of the slot, where the composed
    // pages expect it.
    spare[5] = 0xFE;
    main.insert(main.end(), spare.begin(), spare.end());
    return Swapped(main);
  };
  const std::vector<u8> upcb = built(PcbMain("ULOCKPCH", 45));
  const std::vector<u8> lpcb = built(PcbMain("LOCKPCHD", 63));
  const std::vector<u8> parti = built(PartiMain(2048));
  const std::vector<u8> umap = built(MapMain({{20, 2}}));
  const std::vector<u8> lmap = built(MapMain({{5, 18}}, 0x00));
  // Sections and slots given as (source page, whether to take its section / slot).
  auto compose = [](std::array<const std::vector<u8>*, 4> sect, std::array<const std::vector<u8>*, 4> slot) {
    // A null source leaves its section or slot at 0xFF. Whatever the target s, the source's first
    // section and first slot are taken, so sections 2 and 3 of page C both repeat the start of the
    // partition page.
    std::vector<u8> v(2112, 0xFF);
    for (u32 s = 0; s < 4; ++s) {
      if (sect[s]) std::copy(sect[s]->begin(), sect[s]->begin() + 512, v.begin() + 512 * s);
      if (slot[s]) std::copy(slot[s]->begin() + 2048, slot[s]->begin() + 2064, v.begin() + 2048 + 16 * s);
    }
    return v;
  };
  // Must run last, since each code covers the finished section, including marks and map headers.
  // The bytes are already in bus order here, which the XOR 1 in ReferenceGenM undoes.
  auto codes = [](std::vector<u8> v) {
    for (u32 s = 0; s < 4; ++s) {
      u8* slot = &v[2048 + 16 * s];
      const std::array<u8, 3> c = ReferenceGenM(&v[512 * s]);
      // Byte 11 is saved to byte 10 before the third code byte overwrites it; the other order
      // would leave the code in both places.
      slot[10] = slot[11];
      slot[8] = c[0], slot[9] = c[1], slot[11] = c[2];
    }
    return v;
  };
  std::vector<u8> a = compose({&upcb, &upcb, nullptr, nullptr}, {&upcb, &upcb, nullptr, nullptr});
  for (u32 s = 2; s < 4; ++s) {
    const std::vector<u8> mark = Bytes({0x01, 0xF8, 0x00, 0x00});
    std::copy(mark.begin(), mark.end(), a.begin() + 512 * s + 4);
    a[2048 + 16 * s + 4] = 0xFE;
  }
  auto b = [&](const std::vector<u8>& map) {
    // Sections 2-3 get only the map's four header bytes over 0xFF, yet all four slots are the
    // map's.
    std::vector<u8> v = compose({&map, &map, nullptr, nullptr}, {&map, &map, &map, &map});
    for (u32 s = 2; s < 4; ++s) std::copy(map.begin(), map.begin() + 4, v.begin() + 512 * s);
    return v;
  };
  const std::vector<u8> c = compose({&lpcb, &lpcb, &parti, &parti}, {&lpcb, &lpcb, &parti, &parti});
  const std::vector<u8> ff(2112, 0xFF);

  // A few bytes as the bus carries them.
  EXPECT_EQ(Slice(a, 0, 12), Bytes({'L', 'U', 'C', 'O', 'P', 'K', 'H', 'C', 0x00, 0x01, 0x00, 0x2D}));
  EXPECT_EQ(Slice(a, 1024, 8), Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0xF8, 0x00, 0x00}));
  EXPECT_EQ(Slice(codes(a), 2048, 16),
            Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, codes(a)[2056], codes(a)[2057],
                   0xFF, codes(a)[2059], 0xFF, 0xFF, 0xFF, 0xFF}));
  // Exchanged within each word, block 5 reads 00 05 and offset 18 reads 00 12: its replacement is
  // 44 + 18 = 62.
  EXPECT_EQ(Slice(lmap, 0, 8), Bytes({0xFC, 0xFE, 0x00, 0x00, 0x00, 0x05, 0x00, 0x12}));

  for (u32 p = 0; p < 8; ++p) {
    SCOPED_TRACE(p);
    ASSERT_NE(drv.Page(0, 44, p), nullptr);
    EXPECT_EQ(*drv.Page(0, 44, p), p == 0 ? codes(a) : p == 1 ? codes(b(umap)) : ff);
    EXPECT_EQ(*drv.Page(0, 45, p), ff);
    EXPECT_EQ(*drv.Page(0, 63, p), p == 0 ? codes(c) : p == 1 ? codes(b(lmap)) : ff);
  }
}

TEST(GBBM2XSR, Refusals) {
  // Too small an RBA for the three special blocks.
  {
    SchemeDriver drv(kXSR, Geo(64));
    SetXsr(drv.host(), {62, 2, 0, 10});
    const HostError e = Raised([&] { drv.SetUp(); });
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.File(), kFile);
    EXPECT_EQ(e.Text(), "RBA area holds fewer than 3 blocks.");
  }
  // The area parameters are required; the partitions are not.
  {
    SchemeDriver drv(kXSR, Geo(64));
    // Two more area parameters are unset here as well. The message names the unlocked area's
    // start, so that one is missed first.
    drv.host().SetValue("RBA area: Start block", 44);
    const HostError e = Raised([&] { drv.SetUp(); });
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.Text(), "Missing parameter: Unlocked area: Start block");
  }
  // Page P and block NumBlocksProgGet are out of range.
  {
    SchemeDriver drv(kXSR, Geo(64));
    SetXsr(drv.host(), {44, 20, 0, 10});
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    ImagePageInfo w{};
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
    u8* data[4] = {};
    // Valid are pages 0-7 and blocks 0-46, 44 data blocks plus three special ones. The pairs try
    // the page limit on a data block and on a special block, then the first block past the end.
    for (auto [block, page] : {std::pair{0u, 8u}, std::pair{44u, 8u}, std::pair{47u, 0u}}) {
      const HostError e = Raised([&] { drv.mgr()->PageDataGet(block, page, mode, data, w); });
      EXPECT_EQ(e.Code(), 40u);
      EXPECT_FALSE(e.HasText());
    }
  }
  // Special pages of geometries without a layout: refused at the first special page.
  struct Geometry {
    u32 main, spare;
    u8 width;
  };
  for (const Geometry& g : {Geometry{1024, 32, 8}, Geometry{2048, 64, 8}}) {
    SCOPED_TRACE(g.main);
    SchemeDriver drv(kXSR, Geo(64, g.main, g.spare, g.width, 8));
    SetXsr(drv.host(), {44, 20, 0, 10});
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    const HostError e = Raised([&] { drv.Program(); });
    EXPECT_EQ(e.Code(), 552u);
    EXPECT_EQ(e.File(), kFile);
    EXPECT_EQ(e.Text(), "Under development.");
    // Set-up and power-up accept these geometries, and the last data block is already programmed
    // when block 44, the first special one, raises the error.
    EXPECT_TRUE(drv.Programmed(43));
    EXPECT_EQ(drv.LogicalAt(0, 43), 43u);
  }
}

}  // namespace
