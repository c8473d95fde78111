// "Samsung GBBM2.2 For PIA File" (0x4D) and "XSR with ADI solution" (0xAC) through the scheme
// driver: the worked layouts, the partition count and conversion, both large-page codes, the page
// tables of small and large pages byte for byte (x8, x16 with and without the host's byte swap),
// the boot area, the map limit and the set-up refusals.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "platform/debug.h"
#include "schemes/reserve_fs/BBMgr_ADI_XSR.h"
#include "schemes/reserve_fs/BBMgr_GBBM2_PIA_RFS121.h"
#include "tests/gbbm/PiaSupport.h"

namespace {

using gbbmtest::Areas;
using gbbmtest::Bytes;
using gbbmtest::Geo;
using gbbmtest::Raised;
using gbbmtest::Slice;
using piatest::kADI;
using piatest::kPIA;
using piatest::Part;
using schemetest::SchemeDriver;

using Special = BBMgr_GBBM2_PIA_RFS121::SPECIAL_E;

// The tests use this for both schemes, so the cast has to succeed for the kADI manager as well.
// For any other manager it gives null, and the callers use the result unchecked.
BBMgr_GBBM2_PIA_RFS121* Mgr(SchemeDriver& drv) {
  return dynamic_cast<BBMgr_GBBM2_PIA_RFS121*>(drv.mgr());
}

// Each row ends in a first block and a block count: 0 + 10 = 10 and 10 + 40 = 50, so the
// partitions join without a gap.
const std::vector<std::array<u32, 4>> kThree = {{0x21, 1, 0, 10}, {0x22, 2, 10, 40}, {0x23, 3, 50, 4}};

// Areas, three partitions in blocks, boot code of 3 blocks.
void SetParameters(sim::Host& host, const Areas& a,
                   const std::vector<std::array<u32, 4>>& parts = kThree) {
  // These values must be in the host before drv.SetUp(), which checks them. The first two Areas
  // values are the RBA start and size and the last is the first unlocked block: {1000, 24, 0, 100}
  // puts the RBA at 1000 to 1023 and locks the blocks below 100.
  gbbmtest::SetAreas(host, a);
  piatest::SetPartitions(host, parts);
  // With 0 the starts and sizes count as blocks; with 1 they are bytes and are converted.
  host.SetValue("Partition Table Format start size", 0);
  host.SetValue("BootCode SizeBlock", 3);
}

// What PageDataGet hands DUT d for a logical page (empty: nothing), and the mode.
std::vector<u8> Get(SchemeDriver& drv, u32 block, u32 page, u32 d,
                    BadBlockMgr::DATA_MODE_E* mode_out = nullptr) {
  // The pointers start as null, so a slot that PageDataGet() leaves alone comes back as an empty
  // vector. A common page has its bytes in slot 0 whatever d is. The main and spare bytes are
  // copied together.
  BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
  u8* data[4] = {};
  ImagePageInfo w{};
  drv.mgr()->PageDataGet(block, page, mode, data, w);
  if (mode_out != nullptr) *mode_out = mode;
  const u8* p = data[mode == BadBlockMgr::DATA_MODE_COMMON ? 0 : d];
  if (p == nullptr) return {};
  return std::vector<u8>(p, p + drv.geometry().PageBytes());
}

using schemetest::Translate;

// ---------------------------------------------------------------- worked layouts

TEST(PIA, WorkedLayoutOnBothImages) {
  // U = image - UBA start - RBA: 1000 on the 1024-block image, 976 on a 1000-block one.
  for (u32 image : {1024u, 1000u}) {
    SCOPED_TRACE(image);
    schemetest::Geometry g = Geo(1024, 2048, 64, 8, 4);
    g.img_blocks = image;
    SchemeDriver drv(kPIA, g);
    SetParameters(drv.host(), {1000, 24, 0, 100});
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    BBMgr_GBBM2_PIA_RFS121* m = Mgr(drv);
    // u is the first logical number of the special blocks: 1024 - 24 = 1000, or 1000 - 24 = 976.
    // The physical blocks are the same for both images; only the logical numbers move.
    const u32 u = image - 24;
    EXPECT_EQ(m->m_usUBABlkAmount, u);
    EXPECT_EQ(m->NumBlocksProgGet(), u + 6);
    EXPECT_EQ(m->NumBlocksReadGet(), u + 6);
    // 24 RBA blocks less the 6 special ones leave 18 for replacements.
    EXPECT_EQ(m->m_blk_bad_max, 18u);
    // Four special blocks are taken from the bottom of the RBA upward, then two from its top
    // downward.
    const u32 want[6] = {1000, 1001, 1002, 1003, 1023, 1022};
    for (u32 k = 0; k < 6; ++k)
      EXPECT_EQ(Translate(drv, u + k), (std::array<u32, 4>{want[k], want[k], want[k], want[k]})) << k;
    // Bytes 10 and 11 are a block number, low byte first: EB 03 is 1003, the block behind u + 3.
    // The locked header below carries FF 03, which is 1023, the block behind u + 4 itself.
    EXPECT_EQ(Slice(Get(drv, u + 2, 0, 0), 0, 12),
              Bytes({'U', 'L', 'O', 'C', 'K', 'P', 'C', 'H', 1, 0, 0xEB, 0x03}));
    EXPECT_EQ(Slice(Get(drv, u + 4, 0, 0), 0, 12),
              Bytes({'L', 'O', 'C', 'K', 'P', 'C', 'H', 'D', 1, 0, 0xFF, 0x03}));
    for (u32 k : {2u, 4u})
      EXPECT_EQ(Slice(Get(drv, u + k, 1, 0), 0, 512), gbbmtest::MapMain({})) << k;
    EXPECT_EQ(Raised([&] { Translate(drv, u + 6); }).Code(), 40u);
  }
}

TEST(PIA, BadBlocksOfTheWorkedExample) {
  SchemeDriver drv(kPIA, Geo(1024, 2048, 64, 8, 4));
  SetParameters(drv.host(), {1000, 24, 0, 100});
  drv.SetBadBlocks(1, {5, 500, 1001});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  BBMgr_GBBM2_PIA_RFS121* m = Mgr(drv);
  // 1001 is bad on this DUT, so the walk from the bottom steps over it and the next three special
  // blocks each move up by one.
  const u32 up[4] = {1000, 1002, 1003, 1004};
  for (u32 k = 0; k < 4; ++k) EXPECT_EQ(m->m_special_blk[k][1], up[k]) << k;
  // Block 5 is below 100 and locked, so it gets the next free block from the top, 1021, after 1023
  // and 1022. Block 500 is unlocked and gets the next one from the bottom, 1005. The other DUTs
  // keep the logical number.
  EXPECT_EQ(Translate(drv, 5), (std::array<u32, 4>{5, 1021, 5, 5}));
  EXPECT_EQ(Translate(drv, 500), (std::array<u32, 4>{500, 1005, 500, 500}));
  // After four header bytes an entry holds the bad block and the offset of its replacement from
  // the RBA start, both 16 bits wide with the low byte first. 15 00 is 21, and 1000 + 21 = 1021.
  EXPECT_EQ(Slice(Get(drv, 1004, 1, 1), 0, 8), Bytes({0xFE, 0xFC, 0x01, 0x00, 0x05, 0x00, 0x15, 0x00}));
  EXPECT_EQ(Slice(Get(drv, 1002, 1, 1), 0, 8), Bytes({0xFE, 0xFC, 0x01, 0x00, 0xF4, 0x01, 0x05, 0x00}));
  // FF right after the first entry shows that neither map lists 1001, the bad block inside the
  // RBA.
  EXPECT_EQ(Get(drv, 1004, 1, 1)[8], 0xFF);
  EXPECT_EQ(Get(drv, 1002, 1, 1)[8], 0xFF);
}

// ---------------------------------------------------------------- partitions

TEST(PIA, PartitionCountAndConversion) {
  // parts goes into the host and entries is what has to stand in the partition page, so a row
  // where they differ shows a conversion: 0x40000 / 0x20000 = 2 and 0x60000 / 0x20000 = 3.
  struct Case {
    const char* what;
    u32 scheme;
    std::vector<std::array<u32, 4>> parts;
    u32 format;  // "Partition Table Format start size" (0xFFFFFFFF: not given)
    std::vector<std::array<u32, 4>> entries;
  };
  // 64 pages of 2048 bytes: 0x20000 bytes a block.
  const Case cases[] = {
      {"starts 0, 10, 50", kPIA, kThree, 0, kThree},
      // One more than the partitions read would be an entry without values: the count stops at 3.
      {"partition 1 from 2", kPIA, {{1, 1, 2, 8}, {2, 2, 10, 40}, {3, 3, 50, 4}}, 0,
       {{1, 1, 2, 8}, {2, 2, 10, 40}, {3, 3, 50, 4}}},
      {"bytes", kPIA, {{1, 1, 0, 0x40000}, {2, 2, 0x40000, 0x60000}}, 1, {{1, 1, 0, 2}, {2, 2, 2, 3}}},
      {"none, no format asked", kPIA, {}, 0xFFFFFFFF, {}},
      {"boot-area scheme: partitions read", kADI, {{1, 1, 0, 8}, {2, 2, 0, 40}}, 0,
       {{1, 1, 0, 8}, {2, 2, 0, 40}}},
      {"boot-area scheme: none, no format asked", kADI, {}, 0xFFFFFFFF, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SchemeDriver drv(c.scheme, Geo(64, 2048, 64, 8, 64));
    gbbmtest::SetAreas(drv.host(), {40, 24, 0, 10});
    drv.host().SetValue("BootCode SizeBlock", 3);
    piatest::SetPartitions(drv.host(), c.parts);
    // The rows without partitions leave the format unset, so they also show that set-up does not
    // need it then.
    if (c.format != 0xFFFFFFFF) drv.host().SetValue("Partition Table Format start size", c.format);
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    EXPECT_EQ(Mgr(drv)->m_parts.Count(), c.entries.size());
    // The locked PCB block's page 0: the partition page in sections 2 and 3.
    const std::vector<u8> page = Get(drv, 40 + 4, 0, 0);
    EXPECT_EQ(Slice(page, 1024, 512), piatest::PartitionSection(c.entries));
    EXPECT_EQ(Slice(page, 1536, 512), piatest::PartitionSection(c.entries));
  }
}

// ---------------------------------------------------------------- codes

std::vector<u8> Sector(std::initializer_list<std::pair<u32, u8>> set, u8 fill = 0x00) {
  std::vector<u8> s(512, fill);
  for (auto [at, v] : set) s[at] = v;
  return s;
}

TEST(PIA, GetECCValues) {
  const struct {
    std::vector<u8> sector;
    std::vector<u8> code;
  } cases[] = {
      {Sector({}, 0xFF), {0xFF, 0xFF, 0xFF, 0xF0}},
      {Sector({}), {0xFF, 0xFF, 0xFF, 0xF0}},
  };
  // The two fixed sectors have 4096 and 0 set bits. Both counts are even and both codes end in F0;
  // the flip further down makes a count change parity.
  for (const auto& c : cases) {
    u8 code[4];
    BBMgr_GBBM2_PIA_RFS121::GetECC(c.sector.data(), code);
    EXPECT_EQ(Bytes({code[0], code[1], code[2], code[3]}), c.code);
  }
  // The fixed seed gives the same 20 sectors on every run, so a mismatch can be repeated.
  std::mt19937 rng(48);
  for (int n = 0; n < 20; ++n) {
    std::vector<u8> s(512);
    for (u8& b : s) b = static_cast<u8>(rng());
    u8 code[4];
    BBMgr_GBBM2_PIA_RFS121::GetECC(s.data(), code);
    EXPECT_EQ(Bytes({code[0], code[1], code[2], code[3]}), piatest::PiaCode(s));
    // One flipped bit turns the parity byte.
    s[static_cast<size_t>(rng() % 512)] ^= static_cast<u8>(1u << (rng() % 8));
    u8 again[4];
    BBMgr_GBBM2_PIA_RFS121::GetECC(s.data(), again);
    EXPECT_EQ(again[3], code[3] == 0xF0 ? 0xA0 : 0xF0);
  }
}

// The third argument of GetECC() is the bus width in bytes, and it matters only for some bits. Bit
// 0 of byte 0 gives AA AA AA at both widths. Bit 1 changes the second byte to 6A on x8 and to 9A
// on x16: the bit pair 01 stands at the top in one and one pair lower in the other.
TEST(ADIXSR, GetECCValues) {
  const struct {
    std::vector<u8> sector;
    std::vector<u8> x8, x16;
  } cases[] = {
      {Sector({}, 0xFF), {0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF}},
      {Sector({}), {0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF}},
      {Sector({{0, 0x01}}), {0xAA, 0xAA, 0xAA}, {0xAA, 0xAA, 0xAA}},
      {Sector({{0, 0x02}}), {0xAA, 0x6A, 0xAA}, {0xAA, 0x9A, 0xAA}},
  };
  for (const auto& c : cases) {
    u8 code[3];
    BBMgr_ADI_XSR::GetECC(c.sector.data(), code, 1);
    EXPECT_EQ(Bytes({code[0], code[1], code[2]}), c.x8);
    BBMgr_ADI_XSR::GetECC(c.sector.data(), code, 2);
    EXPECT_EQ(Bytes({code[0], code[1], code[2]}), c.x16);
  }
  std::mt19937 rng(0xAC);
  for (int n = 0; n < 20; ++n) {
    std::vector<u8> s(512);
    for (u8& b : s) b = static_cast<u8>(rng());
    for (u32 ws : {1u, 2u}) {
      u8 code[3];
      BBMgr_ADI_XSR::GetECC(s.data(), code, ws);
      EXPECT_EQ(Bytes({code[0], code[1], code[2]}), piatest::AdiCode(s, ws == 2)) << ws;
    }
  }
}

// ---------------------------------------------------------------- page tables

// A finished special page: its section, the rest of the main area 0xFF, the large-page slot with
// the scheme's code; pair-exchanged when the host does not swap on a 16-bit bus.
std::vector<u8> Finished(const schemetest::Geometry& g, const std::vector<u8>& section, u32 scheme,
                         bool swapped) {
  // The order matters: the code is taken from the plain section, and the exchange then covers main
  // and spare area together. After the exchange the code would be that of other bytes.
  std::vector<u8> page(g.PageBytes(), 0xFF);
  gbbmtest::Put(page, 0, section);
  const std::vector<u8> code =
      scheme == kPIA ? piatest::PiaCode(section) : piatest::AdiCode(section, g.data_width == 16);
  gbbmtest::Put(page, g.MainBytes(), piatest::Slot(code));
  return swapped ? gbbmtest::Swapped(page) : page;
}

TEST(PIA, LargePagesByteForByte) {
  struct Geometry {
    const char* what;
    u32 main_words, spare_words;
    u8 width;
    bool host_swaps;
  };
  // 1024 words of 16 bits are 2048 bytes, so the three pages have the same byte size and differ in
  // bus width and swapping.
  const Geometry geometries[] = {
      {"2048 x8", 2048, 64, 8, false},
      {"1024 x16", 1024, 32, 16, false},
      {"1024 x16, host swaps", 1024, 32, 16, true},
  };
  for (u32 scheme : {kPIA, kADI})
    for (const Geometry& gm : geometries) {
      SCOPED_TRACE(std::string(gm.what) + (scheme == kPIA ? " PIA" : " ADI"));
      const schemetest::Geometry g = Geo(64, gm.main_words, gm.spare_words, gm.width, 8);
      SchemeDriver drv(scheme, g);
      SetParameters(drv.host(), {40, 24, 0, 10});
      drv.host().SetHostOption(8, gm.host_swaps);
      // 41 is bad on DUT 2, so its lower special blocks are 40, 42, 43 and 44 and replacements
      // start at 45: 12 goes to 45 and 20 to 46, offsets 5 and 6. Blocks from 10 up are unlocked,
      // which leaves the locked map empty.
      drv.SetBadBlocks(2, {12, 20, 41});
      drv.SetUp();
      ASSERT_FALSE(drv.PowerUp());
      BBMgr_GBBM2_PIA_RFS121* m = Mgr(drv);
      const bool swapped = gm.width == 16 && !gm.host_swaps;
      const bool adi = scheme == kADI;
      const size_t bytes = g.PageBytes(), main = g.MainBytes();
      for (u32 d = 0; d < 4; ++d) {
        SCOPED_TRACE(d);
        // The number is read from the manager because it differs between DUTs: the second unlocked
        // PCB block is 43 on the good ones and 44 on DUT 2.
        const u32 upcb2 = m->m_special_blk[Special::SECOND_UPCB][d];
        // The locked header names 63, the first block of its pair, in PIA and 62, the second, in
        // ADI.
        const u32 lpcb = m->m_special_blk[adi ? Special::SECOND_LPCB : Special::FIRST_LPCB][d];
        std::vector<std::pair<u32, u32>> umap, lmap;
        if (d == 2) umap = {{12, 5}, {20, 6}};  // above the special blocks 40, 42, 43, 44
        auto fin = [&](const std::vector<u8>& s) { return Finished(g, s, scheme, swapped); };
        const std::vector<u8> pcb = fin(gbbmtest::PcbMain("ULOCKPCH", upcb2));
        const std::vector<u8> lpcbp = fin(gbbmtest::PcbMain("LOCKPCHD", lpcb));
        const std::vector<u8> parti = fin(piatest::PartitionSection(kThree));
        const std::vector<u8> um = fin(gbbmtest::MapMain(umap));
        const std::vector<u8> lm = fin(gbbmtest::MapMain(lmap));
        const std::vector<u8> empty = fin(gbbmtest::MapMain({}));
        // sec and slot cut a finished page back into its first section and 16 spare bytes, which
        // Assembled() places in the large page. Both are already in bus order, so nothing is
        // exchanged a second time.
        auto sec = [](const std::vector<u8>& p) { return Slice(p, 0, 512); };
        auto slot = [&](const std::vector<u8>& p) { return Slice(p, main, 16); };
        const std::vector<u8> s_pcb = sec(pcb), t_pcb = slot(pcb), s_l = sec(lpcbp), t_l = slot(lpcbp),
                              s_p = sec(parti), t_p = slot(parti), s_um = sec(um), t_um = slot(um),
                              s_lm = sec(lm), t_lm = slot(lm), s_e = sec(empty), t_e = slot(empty);
        // The map's header alone, as it stands in the finished page.
        std::vector<u8> head(512, 0xFF);
        // Four bytes are two whole pairs, so the slice is right in either order: FE FC 01 00 or FC
        // FE 00 01. The locked map has the same header, so one head serves both maps.
        gbbmtest::Put(head, 0, Slice(um, 0, 4));
        BadBlockMgr::DATA_MODE_E mode;
        EXPECT_EQ(Get(drv, 42, 0, d, &mode),
                  piatest::Assembled(bytes, main, {Part{&s_pcb, &t_pcb}, {&s_pcb, &t_pcb}, {}, {}}));
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
        EXPECT_EQ(Get(drv, 44, 0, d), piatest::Assembled(bytes, main, {Part{&s_l, &t_l}, {&s_l, &t_l},
                                                                         {&s_p, &t_p}, {&s_p, &t_p}}));
        // Both schemes put the map into the first two sections, but the second half differs. PIA
        // repeats only the header bytes there and still uses t_m, the code of the full first
        // section. ADI writes a complete empty map with its own code.
        for (auto [block, s_m, t_m] : {std::tuple{42u, &s_um, &t_um}, {44u, &s_lm, &t_lm}}) {
          const std::array<Part, 4> parts =
              adi ? std::array<Part, 4>{Part{s_m, t_m}, {s_m, t_m}, {&s_e, &t_e}, {&s_e, &t_e}}
                  : std::array<Part, 4>{Part{s_m, t_m}, {s_m, t_m}, {&head, t_m}, {&head, t_m}};
          EXPECT_EQ(Get(drv, block, 1, d), piatest::Assembled(bytes, main, parts)) << block;
        }
        const std::vector<u8> ff(bytes, 0xFF);
        // Pages without content come back as full pages of FF, not as null. The mode follows the
        // block: 40 and 41 are common, 42 to 45 are per DUT even when the page is blank.
        for (auto [block, page, want] : {std::tuple{40u, 0u, BadBlockMgr::DATA_MODE_COMMON},
                                         {41u, 3u, BadBlockMgr::DATA_MODE_COMMON},
                                         {43u, 0u, BadBlockMgr::DATA_MODE_PER_DUT},
                                         {45u, 1u, BadBlockMgr::DATA_MODE_PER_DUT},
                                         {42u, 2u, BadBlockMgr::DATA_MODE_PER_DUT},
                                         {44u, 7u, BadBlockMgr::DATA_MODE_PER_DUT}}) {
          EXPECT_EQ(Get(drv, block, page, d, &mode), ff) << block << " " << page;
          EXPECT_EQ(mode, want) << block << " " << page;
        }
      }
    }
}

// Small pages: x8 with the numbered spare and the plain code, x16 with FE at spare bytes 5 and 21,
// its first 512 bytes twice, pair-exchanged.
TEST(PIA, SmallPagesByteForByte) {
  for (u32 scheme : {kPIA, kADI})
    for (u8 width : {u8{8}, u8{16}}) {
      SCOPED_TRACE(std::to_string(width) + (scheme == kPIA ? " PIA" : " ADI"));
      // 512 words are 512 bytes on x8 and 1024 on x16, so a page has 528 or 1056 bytes and the
      // same sections fall on different page numbers in the two branches below.
      const schemetest::Geometry g = Geo(64, 512, 16, width, 8);
      SchemeDriver drv(scheme, g);
      SetParameters(drv.host(), {40, 24, 0, 10});
      drv.SetUp();
      ASSERT_FALSE(drv.PowerUp());
      const bool adi = scheme == kADI;
      const std::vector<u8> pcb = gbbmtest::PcbMain("ULOCKPCH", 43);
      const std::vector<u8> lpcb = gbbmtest::PcbMain("LOCKPCHD", adi ? 62 : 63);
      const std::vector<u8> parti = piatest::PartitionSection(kThree);
      const std::vector<u8> map = gbbmtest::MapMain({});
      const std::vector<u8> ff(g.PageBytes(), 0xFF);
      BadBlockMgr::DATA_MODE_E mode;
      if (width == 8) {
        std::vector<u8> parti_page = parti;
        parti_page.resize(528, 0xFF);
        // The page number in the spare counts from the RBA start and not from the block that holds
        // the page: 40 * 8 = 320 for the header and 322 for the map, although this is logical
        // block 42.
        const std::vector<std::vector<u8>> upcb_block = {
            gbbmtest::SmallPage(pcb, true, 40 * 8), gbbmtest::SmallPage(pcb, true, 40 * 8), ff, ff,
            gbbmtest::SmallPage(map, true, 40 * 8 + 2)};
        // The locked header counts from the last block, 63 * 8 = 504, also in ADI, where the
        // header itself names 62. The partition pages have a blank spare, and the locked map has
        // no page number.
        const std::vector<std::vector<u8>> lpcb_block = {
            gbbmtest::SmallPage(lpcb, true, 63 * 8), gbbmtest::SmallPage(lpcb, true, 63 * 8),
            parti_page, parti_page, gbbmtest::SmallPage(map, false, 0)};
        // The map stands on page 4 and is expected again on 5 to 7, so the fifth entry serves for
        // all four.
        for (u32 p = 0; p < 8; ++p) {
          EXPECT_EQ(Get(drv, 42, p, 1, &mode), upcb_block[std::min(p, 4u)]) << p;
          EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
          EXPECT_EQ(Get(drv, 44, p, 1), lpcb_block[std::min(p, 4u)]) << p;
        }
      } else {
        // The exchange comes last and moves the two FE bytes from 1029 and 1045 to 1028 and 1044.
        auto page = [&](const std::vector<u8>& section) {
          std::vector<u8> v(1056, 0xFF);
          gbbmtest::Put(v, 0, section);
          gbbmtest::Put(v, 512, section);
          v[1024 + 5] = 0xFE;
          v[1024 + 21] = 0xFE;
          return gbbmtest::Swapped(v);
        };
        // One page holds two sections here, so the header copies of pages 0 and 1 on x8 fit into
        // page 0, and the map moves to pages 2 and 3.
        const std::vector<std::vector<u8>> upcb_block = {page(pcb), ff, page(map), page(map)};
        const std::vector<std::vector<u8>> lpcb_block = {page(lpcb), page(parti), page(map), page(map)};
        for (u32 p = 0; p < 4; ++p) {
          EXPECT_EQ(Get(drv, 42, p, 1), upcb_block[p]) << p;
          EXPECT_EQ(Get(drv, 44, p, 1), lpcb_block[p]) << p;
        }
        EXPECT_EQ(Get(drv, 42, 4, 1, &mode), ff);
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
      }
    }
}

// ---------------------------------------------------------------- limits and refusals

TEST(PIA, MapLimitFailsThatSocketOnly) {
  // The RBA keeps 150 - 6 = 144 blocks for replacements, so 128 bad blocks fit there. The map does
  // not hold them: a section has room for (512 - 4) / 4 = 127 entries, one fewer than the blocks
  // 200 to 327.
  SchemeDriver drv(kPIA, Geo(512, 2048, 64, 8, 2));
  SetParameters(drv.host(), {362, 150, 0, 100});
  std::vector<u32> many;
  for (u32 b = 200; b < 328; ++b) many.push_back(b);
  drv.SetBadBlocks(0, many);
  drv.SetBadBlocks(1, {150});
  drv.SetUp();
  // PowerUp() returns false although one DUT failed, so the run goes on for the rest. The mask 0x1
  // below is DUT 0, which the log counts from one as DUT1.
  EXPECT_FALSE(drv.PowerUp());
  const auto& log = drv.host().EventLog();
  EXPECT_NE(std::find(log.begin(), log.end(), "Map table is too small for 128 blocks on DUT1 \n"), log.end());
  ASSERT_EQ(drv.host().FailReports().size(), 1u);
  EXPECT_EQ(drv.host().FailReports()[0].dut_mask, 0x1);
  EXPECT_EQ(Slice(Get(drv, 362 + 2, 1, 1), 0, 8),
            Bytes({0xFE, 0xFC, 0x01, 0x00, 150, 0, 4, 0}));
}

TEST(PIA, SetUpRefusals) {
  struct Case {
    const char* what;
    u32 scheme;
    u32 image;
    Areas areas;
    std::function<void(sim::Host&)> change;
    const char* text;
  };
  const auto none = [](sim::Host&) {};
  // The RBA must end with the device: 30 + 24 = 54 falls short of 64 and 50 + 24 = 74 goes past
  // it. 59 + 5 = 64 fits but gives fewer than 6 blocks. PIA takes an image smaller than the
  // device, as in the worked layout, while ADI refuses 60 blocks for 64.
  const Case cases[] = {
      {"RBA of 5", kPIA, 64, {59, 5, 0, 10}, none, "RBA area holds fewer than 6 blocks."},
      {"image below UBA + RBA", kPIA, 20, {40, 24, 0, 10}, none,
       "Image blks do not cover UBA start and RBA area"},
      {"RBA short of the end", kPIA, 64, {30, 24, 0, 10}, none, "RBA area is not at the end of the device"},
      {"boot-area scheme: RBA of 5", kADI, 64, {59, 5, 0, 10}, none, "RBA area holds fewer than 6 blocks."},
      {"boot-area scheme: image smaller than the device", kADI, 60, {40, 24, 0, 10}, none,
       "Image blks do not cover the device"},
      {"boot-area scheme: RBA short of the end", kADI, 64, {30, 24, 0, 10}, none,
       "RBA area is not at the end of the device"},
      {"boot-area scheme: RBA past the end", kADI, 64, {50, 24, 0, 10}, none, "RBA area exceeds device size."},
      {"boot-area scheme: unlocked area in the boot area", kADI, 64, {40, 24, 0, 7}, none,
       "Start of second partition is below UBA start"},
      {"boot-area scheme: boot code of 8", kADI, 64, {40, 24, 0, 10},
       [](sim::Host& h) { h.SetValue("BootCode SizeBlock", 8); },
       "bootloader block size overlaps with XSR area"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    schemetest::Geometry g = Geo(64, 2048, 64, 8, 2);
    g.img_blocks = c.image;
    SchemeDriver drv(c.scheme, g);
    SetParameters(drv.host(), c.areas);
    // This runs after SetParameters() so that its value replaces the default, and before SetUp(),
    // where the checks are made.
    c.change(drv.host());
    const HostError e = Raised([&] { drv.SetUp(); });
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.Text(), c.text);
    EXPECT_EQ(e.File(), c.scheme == kPIA ? "BBMgr_GBBM2_PIA_RFS121" : "BBMgr_ADI_XSR");
  }
}

// ---------------------------------------------------------------- the boot area

TEST(ADIXSR, SelectionAndBootArea) {
  SchemeDriver drv(kADI, Geo(64, 2048, 64, 8, 2));
  SetParameters(drv.host(), {40, 24, 0, 10});
  // Blocks 0 to 2 hold the boot code and 3 to 7 are its spares. On DUT 0 two code blocks are bad,
  // one spare, and block 8 just past the boot area.
  drv.SetBadBlocks(0, {1, 2, 5, 8});
  drv.SetBadBlocks(3, {2});
  drv.SetUp();
  // Program selection only: the boot area past the boot code out, the special blocks in, the
  // rest of the RBA out.
  std::vector<std::tuple<int, u32, bool>> sets, want;
  for (const sim::FlagSet& s : drv.host().FlagSets()) sets.emplace_back(s.array, s.sector, s.selected);
  // Comparing whole vectors also fixes the order of the calls and rules out additional ones: 5
  // boot spares, 6 special blocks, then the 18 remaining RBA blocks.
  for (u32 b = 3; b < 8; ++b) want.emplace_back(BLKFLAG_PROGRAM, b, false);
  for (u32 b = 40; b < 46; ++b) want.emplace_back(BLKFLAG_PROGRAM, b, true);
  for (u32 b = 46; b < 64; ++b) want.emplace_back(BLKFLAG_PROGRAM, b, false);
  EXPECT_EQ(sets, want);
  EXPECT_EQ(drv.host().Commits(), 1);
  ASSERT_FALSE(drv.PowerUp());
  EXPECT_TRUE(drv.host().FailReports().empty());
  EXPECT_EQ(Translate(drv, 0), (std::array<u32, 4>{0, 0, 0, 0}));
  // Boot code blocks are replaced upward from block 3, for each DUT by itself. On DUT 0 block 1
  // takes 3 and 2 takes 4; on DUT 3 only 2 is bad, so it takes 3.
  EXPECT_EQ(Translate(drv, 1), (std::array<u32, 4>{3, 1, 1, 1}));
  EXPECT_EQ(Translate(drv, 2), (std::array<u32, 4>{4, 2, 2, 3}));
  // 8 is replaced top down and in the locked map; 5 gets nothing and is in no map.
  EXPECT_EQ(Translate(drv, 8), (std::array<u32, 4>{61, 8, 8, 8}));
  EXPECT_EQ(Translate(drv, 9), (std::array<u32, 4>{9, 9, 9, 9}));
  // Offset 21 is 61 - 40: 63 and 62 are special blocks, so 61 is the first free one from the top.
  // The bad boot blocks 1 and 2 are not listed either.
  EXPECT_EQ(Slice(Get(drv, 44, 1, 0), 0, 12),
            Bytes({0xFE, 0xFC, 0x01, 0x00, 8, 0, 21, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(Slice(Get(drv, 42, 1, 0), 0, 5), Bytes({0xFE, 0xFC, 0x01, 0x00, 0xFF}));
  // Special blocks are RBA start + k; past them the range error.
  EXPECT_EQ(Translate(drv, 44), (std::array<u32, 4>{63, 63, 63, 63}));
  EXPECT_EQ(Translate(drv, 45), (std::array<u32, 4>{62, 62, 62, 62}));
  EXPECT_EQ(Raised([&] { Translate(drv, 46); }).Code(), 40u);
}

TEST(ADIXSR, TooManyBadBlocksInTheBootArea) {
  for (bool stop : {false, true}) {
    SchemeDriver drv(kADI, Geo(64, 2048, 64, 8, 2));
    SetParameters(drv.host(), {40, 24, 0, 10});
    // Both DUTs need two spares for blocks 1 and 2. DUT 0 has only 3 left good, one too few. DUT 2
    // has 3 and 7, just enough, and so stays out of the fail mask.
    drv.SetBadBlocks(0, {1, 2, 4, 5, 6, 7});
    drv.SetBadBlocks(2, {1, 2, 4, 5, 6});
    drv.host().SetFailReportAnswer(stop ? 0 : 1);
    drv.SetUp();
    // The answer 0 to the fail report makes PowerUp() return true, and 1 lets it go on. The report
    // and the log entry are made either way.
    EXPECT_EQ(drv.PowerUp(), stop);
    const auto& log = drv.host().EventLog();
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "There are too many bad blocks in BootLoader Area on the device need:2 "
                        "blocks of padding on DUT4 \n"),
              log.end());
    ASSERT_EQ(drv.host().FailReports().size(), 1u);
    EXPECT_EQ(drv.host().FailReports()[0].dut_mask, 0x1);
    EXPECT_EQ(drv.host().FailReports()[0].op, AlgorithmTypes::READ);
  }
}

}  // namespace
