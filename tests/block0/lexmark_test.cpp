// 0xDE on the scheme driver: replacements, the record and list bytes in the three swap modes,
// the sector code, refused set-ups, the list read-back and the bit-error limits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Block0Support.h"
#include "ecc/crc.h"
#include "schemes/reserve_fs/BBMgr_Lexmark_RBA.h"
#include "support/SchemeDriver.h"

namespace {

using block0test::Bytes;
using block0test::kLexmark;
using block0test::Slice;
using schemetest::SchemeDriver;

schemetest::Geometry Geo(u32 main = 2048, u32 spare = 64, u32 pages = 64, u8 width = 8) {
  schemetest::Geometry g;
  g.dev_blocks = 1024;
  g.img_blocks = 2;
  g.pages_per_block = pages;
  g.blk_bad_max = 20;
  g.main_words = main / (width / 8);
  g.spare_words = spare / (width / 8);
  g.data_width = width;
  return g;
}

void SetJob(sim::Host& host, u32 reserved = 20) {
  host.SetValue("Lex: Manufactory ID", 0x1C2);
  host.SetValue("Lex: Device ID", 0x3F1);
  host.SetValue("Lex: Number of Reserved blocks", reserved);
}

BBMgrLexmarkRBA* Lex(SchemeDriver& drv) { return static_cast<BBMgrLexmarkRBA*>(drv.mgr()); }

using schemetest::Translate;

TEST(LexmarkRba, ReplacementsFromTheReserveTopDownAndTheirChains) {
  SchemeDriver drv(kLexmark, Geo());
  SetJob(drv.host());
  drv.SetBadBlocks(0, {7, 300});
  drv.SetBadBlocks(1, {5, 1023});
  drv.SetBadBlocks(3, {2, 3, 9, 1010});
  drv.SetUp();
  EXPECT_EQ(drv.mgr()->NumBlocksProgGet(), 2u);  // min(image blocks, 1004)
  for (u32 b = 0; b < 1024; ++b)
    EXPECT_EQ(drv.host().BlockFlagGet(BLKFLAG_PROGRAM, b), b < 1004) << b;
  ASSERT_FALSE(drv.PowerUp());
  EXPECT_EQ(Translate(drv, 7)[0], 1023u);
  EXPECT_EQ(Translate(drv, 300)[0], 1022u);
  // 5 -> 1023 -> 1022: the list says 5 -> 1023 and 1023 -> 1022.
  EXPECT_EQ(Translate(drv, 5)[1], 1022u);
  EXPECT_EQ(Lex(drv)->m_pLexRepl[1][0], 1023u);
  EXPECT_EQ(Lex(drv)->m_pLexRepl[1][1], 1022u);
  const std::array<u32, 4> at9 = Translate(drv, 9);
  EXPECT_EQ(at9, (std::array<u32, 4>{9, 9, 9, 1021}));
  EXPECT_EQ(Translate(drv, 1010)[3], 1020u);
}

TEST(LexmarkRba, ListEntriesAndRecordFieldsInEachSwapMode) {
  struct Case {
    u32 mode;
    Bytes entry;   // (7, 1023)
    Bytes words;   // record bytes 72 .. 75: 2048 x 64 = 0x20000
  };
  const Case cases[] = {
      {1, {0x07, 0x00, 0xFF, 0x03}, {0x02, 0x00, 0x00, 0x00}},
      {2, {0xFF, 0x03, 0x07, 0x00}, {0x00, 0x00, 0x02, 0x00}},
      {3, {0x00, 0x07, 0x03, 0xFF}, {0x00, 0x02, 0x00, 0x00}},
      {0, {0x00, 0x07, 0x03, 0xFF}, {0x00, 0x02, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode));
    SchemeDriver drv(kLexmark, Geo());
    SetJob(drv.host());
    drv.host().SetValue("Lex: Data Swap Mode", c.mode);
    drv.SetBadBlocks(2, {7});
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    drv.Program();
    const Bytes image0 = drv.ImagePage(0, 0), image63 = drv.ImagePage(0, 63);
    const Bytes* rec = drv.Page(2, 0, 0);
    const Bytes* list = drv.Page(2, 0, 63);
    ASSERT_TRUE(rec && list);
    EXPECT_EQ(Slice(*list, 1024, 4), c.entry);
    // The bytes after the list are the image's.
    EXPECT_EQ(Slice(*list, 1028, 1020), Slice(image63, 1028, 1020));
    EXPECT_EQ(Slice(*list, 0, 1024), Slice(image63, 0, 1024));
    EXPECT_EQ(Slice(*rec, 72, 4), c.words);
    // Other record bytes are the image's.
    EXPECT_EQ(Slice(*rec, 0, 68), Slice(image0, 0, 68));
    EXPECT_EQ(Slice(*rec, 80, 24), Slice(image0, 80, 24));
    EXPECT_EQ(Slice(*rec, 136, 1912), Slice(image0, 136, 1912));
    // A socket without bad blocks gets no entry.
    EXPECT_EQ(Slice(*drv.Page(0, 0, 63), 1024, 4), Slice(image63, 1024, 4));
  }
}

TEST(LexmarkRba, RecordFieldsLittleEndianInMode2) {
  SchemeDriver drv(kLexmark, Geo());
  SetJob(drv.host());
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  drv.Program();
  const Bytes& rec = *drv.Page(0, 0, 0);
  EXPECT_EQ(Slice(rec, 68, 4), block0test::Le32(0xF1C2));  // low 8 bits of each ID
  EXPECT_EQ(Slice(rec, 72, 4), block0test::Le32(2048 * 64));
  EXPECT_EQ(Slice(rec, 76, 4), block0test::Le32(1024 * 2048 * 64));
  EXPECT_EQ(Slice(rec, 104, 4), block0test::Le32(20));
  EXPECT_EQ(Slice(rec, 108, 4), block0test::Le32(130048));
  EXPECT_EQ(Slice(rec, 132, 4), block0test::Le32(2048));
}

TEST(LexmarkRba, SectorCodeAndCrcWorkedValues) {
  struct Case {
    const char* name;
    Bytes sector;
    Bytes code;  // E, least significant byte first
    u8 crc_low;
  };
  Bytes bit_byte3(512, 0x00), bit_byte0(512, 0x00);
  bit_byte3[3] = 0x01;
  bit_byte0[0] = 0x01;
  Bytes zeros(512, 0x00), ones(512, 0xFF);
  const Case cases[] = {
      {"zeros", zeros, {0, 0, 0, 0}, 0x68},
      {"ones", ones, {0, 0, 0, 0}, 0x96},
      {"bit 0 of byte 3", bit_byte3, {0x00, 0x00, 0xFF, 0x0F}, 0},
      {"bit 0 of byte 0", bit_byte0, {0x18, 0x00, 0xE7, 0x0F}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    u32 e = 0;
    u8 crc = 0;
    GenerateECCandCRC_512(c.sector.data(), &e, &crc);
    EXPECT_EQ(block0test::Le32(e), c.code);
    EXPECT_EQ(e, block0test::SectorCode(c.sector.data()));
    Bytes w(512);
    for (u32 i = 0; i < 512; ++i) w[i] = c.sector[i ^ 3];
    EXPECT_EQ(crc, static_cast<u8>(ecc::crc16_mcrf4xx(w.data(), 512)));
    if (c.crc_low != 0) {
      EXPECT_EQ(crc, c.crc_low);
    }
  }
}

TEST(LexmarkRba, SpareSlotsOfTheRecordAndListSectors) {
  struct Case {
    u32 main, spare, pages, list_page, list_at, list_slot;
  };
  for (const Case& c : {Case{2048, 64, 64, 63, 1024, 2048 + 32}, Case{512, 16, 32, 30, 0, 512}}) {
    SCOPED_TRACE("main " + std::to_string(c.main));
    SchemeDriver drv(kLexmark, Geo(c.main, c.spare, c.pages));
    SetJob(drv.host());
    drv.SetBadBlocks(1, {4, 6});
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    drv.Program();
    const Bytes& rec = *drv.Page(1, 0, 0);
    const Bytes& list = *drv.Page(1, 0, c.list_page);
    EXPECT_EQ(Slice(list, c.list_at, 8), (Bytes{0xFF, 0x03, 4, 0, 0xFE, 0x03, 6, 0}));
    const Bytes image0 = drv.ImagePage(0, 0), imagel = drv.ImagePage(0, c.list_page);
    for (auto [page, sector, slot, image] :
         {std::tuple{&rec, 0u, c.main, &image0}, std::tuple{&list, c.list_at, c.list_slot, &imagel}}) {
      const u32 e = block0test::SectorCode(page->data() + sector);
      Bytes w(512);
      for (u32 i = 0; i < 512; ++i) w[i] = (*page)[sector + (i ^ 3)];
      Bytes want = {0x00, static_cast<u8>(ecc::crc16_mcrf4xx(w.data(), 512)), (*image)[slot + 2],
                    (*image)[slot + 3]};
      for (int k = 0; k < 3; ++k)
        for (u8 b : block0test::Le32(e)) want.push_back(b);
      EXPECT_EQ(Slice(*page, slot, 16), want);
    }
    EXPECT_EQ(Slice(rec, c.main + 16, c.spare - 16), Slice(image0, c.main + 16, c.spare - 16));
  }
}

TEST(LexmarkRba, RefusedSetUps) {
  struct Case {
    const char* name;
    schemetest::Geometry g;
    std::vector<std::pair<std::string, u32>> values;
    std::string text;
  };
  const std::string over_r = "the value of 'Lex: Number of Reserved blocks' is over range!";
  const std::string over_x = "the value of 'Lex: Next Block of Reserved Area' is over range!";
  const std::vector<Case> cases = {
      {"no maker", Geo(), {{"Lex: Device ID", 1}, {"Lex: Number of Reserved blocks", 20}},
       "Missed Special Feature 'Lex: Manufactory ID'"},
      {"no device", Geo(), {{"Lex: Manufactory ID", 1}, {"Lex: Number of Reserved blocks", 20}},
       "Missed Special Feature 'Lex: Device ID'"},
      {"no reserve", Geo(), {{"Lex: Manufactory ID", 1}, {"Lex: Device ID", 1}},
       "Missed Special Feature 'Lex: Number of Reserved blocks'"},
      {"R above N", Geo(), {{"Lex: Number of Reserved blocks", 1025}}, over_r},
      {"R above the list", Geo(), {{"Lex: Number of Reserved blocks", 65}}, over_r},
      {"4096-byte pages", Geo(4096, 128), {},
       "Page size not supported: 512 or 2048 main bytes needed."},
      {"short block", Geo(2048, 64, 32), {},
       "Page layout not supported: no room for the record and the list."},
      {"X above N", Geo(), {{"Lex: Next Block of Reserved Area", 1025}}, over_x},
      {"X below the reserve", Geo(), {{"Lex: Next Block of Reserved Area", 1003}}, over_x},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SchemeDriver drv(kLexmark, c.g);
    if (c.values.size() != 2) SetJob(drv.host());
    for (const auto& [name, v] : c.values) drv.host().SetValue(name, v);
    const HostError e = block0test::Raised([&] { drv.SetUp(); });
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.File(), "BBMgr_Lexmark_RBA");
    EXPECT_EQ(e.Text(), c.text);
  }
  // R = 64 and X = N - R are the limits that pass.
  SchemeDriver drv(kLexmark, Geo());
  SetJob(drv.host(), 64);
  drv.host().SetValue("Lex: Next Block of Reserved Area", 960);
  drv.SetUp();
  EXPECT_EQ(drv.mgr()->NumBlocksProgGet(), 2u);
}

TEST(LexmarkRba, TooManyBadBlocksFailThatSocketOnly) {
  SchemeDriver drv(kLexmark, Geo());
  SetJob(drv.host(), 3);
  drv.SetBadBlocks(0, {2, 3, 4, 5});
  drv.SetBadBlocks(1, {2, 3, 4});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  const auto& fails = drv.host().FailReports();
  ASSERT_EQ(fails.size(), 1u);
  EXPECT_EQ(fails[0].dut_mask, 0x1);
  EXPECT_EQ(fails[0].op, AlgorithmTypes::READ);
  EXPECT_TRUE(block0test::LogHas(drv.host(),
                                 "Found too many bad blocks: 4, on DUT4, max allowed is 3 \n"));
  // The failed socket receives neither blocks nor pages; the others go on.
  EXPECT_EQ(Translate(drv, 1)[0], 0xFFFFFFFFu);
  EXPECT_EQ(Translate(drv, 2)[1], 1023u);
  EXPECT_EQ(Translate(drv, 4)[1], 1021u);

  // X below the device end leaves room for X - (N - R) replacements.
  SchemeDriver low(kLexmark, Geo());
  SetJob(low.host(), 3);
  low.host().SetValue("Lex: Next Block of Reserved Area", 1023);
  low.SetBadBlocks(2, {2, 3, 4});
  low.SetBadBlocks(3, {2, 3});
  low.SetUp();
  ASSERT_FALSE(low.PowerUp());
  EXPECT_TRUE(block0test::LogHas(low.host(),
                                 "Found too many bad blocks: 3, on DUT2, max allowed is 2 \n"));
  EXPECT_EQ(Translate(low, 3)[3], 1021u);
}

// The list page as a socket's device holds it after a job of this scheme.
Bytes WrittenListPage(u32 mode, const std::vector<u32>& bad, bool x16) {
  SchemeDriver drv(kLexmark, Geo(2048, 64, 64, x16 ? 16 : 8));
  SetJob(drv.host());
  drv.host().SetValue("Lex: Data Swap Mode", mode);
  drv.SetBadBlocks(0, bad);
  drv.SetUp();
  EXPECT_FALSE(drv.PowerUp());
  drv.Program();
  return drv.DevicePage(0, 0, 63);
}

std::vector<u32> ReadBack(u32 mode, const Bytes& page, bool x16, u32 reserved = 20) {
  SchemeDriver drv(kLexmark, Geo(2048, 64, 64, x16 ? 16 : 8));
  SetJob(drv.host(), reserved);
  drv.host().SetValue("Lex: Data Swap Mode", mode);
  drv.SetUp();
  BadBlockMgr* m = drv.mgr();
  EXPECT_EQ(m->BB_QueryStyle(), BBMARK_TABLE);
  EXPECT_EQ(m->BB_TableGetNumPages(), 1);
  int block = 9, pg = 9;
  EXPECT_EQ(m->BB_TableQueryPage(0, block, pg), 1);
  EXPECT_EQ(block, 0);
  EXPECT_EQ(pg, 63);
  EXPECT_EQ(m->BB_TableQueryPage(1, block, pg), 0);
  EXPECT_EQ(m->BB_InitialHandleBBMark(), 1);
  std::vector<u8> info(1024, 0xEE);
  EXPECT_FALSE(m->BB_GetBadBlockInfo(info.data()));  // not read yet
  std::vector<u16> words = block0test::BusWords(page, x16);
  u16* data[4] = {words.data(), words.data(), words.data(), words.data()};
  EXPECT_TRUE(m->BB_TableAnalyzeResult(0, data));
  EXPECT_FALSE(m->BB_TableAnalyzeResult(1, data));
  EXPECT_FALSE(m->BB_GetBadBlockInfo(nullptr));
  EXPECT_TRUE(m->BB_GetBadBlockInfo(info.data()));
  std::vector<u32> bad;
  for (u32 b = 0; b < 1024; ++b) {
    if (info[b] == 0) continue;
    EXPECT_EQ(info[b], 0xF) << b;
    bad.push_back(b);
  }
  return bad;
}

TEST(LexmarkRba, ListReadBackInTheJobsSwapModeAndBusWidth) {
  const std::vector<u32> bad = {3, 77, 1001, 1023};
  for (bool x16 : {false, true})
    for (u32 mode : {1u, 2u, 3u}) {
      SCOPED_TRACE(std::string(x16 ? "x16" : "x8") + " mode " + std::to_string(mode));
      EXPECT_EQ(ReadBack(mode, WrittenListPage(mode, bad, x16), x16), bad);
    }
}

TEST(LexmarkRba, ReadBackStopsAtTheEndOfTheWrittenList) {
  // Image bytes after the list that look like entries are not bad blocks.
  Bytes page = WrittenListPage(2, {3, 77}, false);
  const Bytes phantom = {0x00, 0x00, 0x09, 0x00, 0x12, 0x34, 0x56, 0x00};
  std::copy(phantom.begin(), phantom.end(), page.begin() + 1024 + 8);
  EXPECT_EQ(ReadBack(2, page, false), (std::vector<u32>{3, 77}));
  // An entry whose replacement is the next one (X - 3) continues the list.
  const Bytes next = {0xFD, 0x03, 0x09, 0x01};
  std::copy(next.begin(), next.end(), page.begin() + 1024 + 8);
  EXPECT_EQ(ReadBack(2, page, false), (std::vector<u32>{3, 77, 265}));
  // No more than R entries.
  EXPECT_EQ(ReadBack(2, page, false, 2), (std::vector<u32>{3, 77}));
  // An erased device reads back no bad blocks, and the read-back counts as done.
  EXPECT_EQ(ReadBack(2, Bytes(2112, 0xFF), false), std::vector<u32>{});
  EXPECT_EQ(ReadBack(1, Bytes(2112, 0xFF), false), std::vector<u32>{});
}

TEST(LexmarkRba, BitErrorLimits) {
  SchemeDriver drv(kLexmark, Geo());
  SetJob(drv.host());
  drv.host().SetValue("Max Error Bits Per Block", 6);
  drv.host().SetValue("No Error Bits Area: Start Block", 10);
  drv.host().SetValue("No Error Bits Area: Num Blocks", 2);
  drv.SetUp();
  EXPECT_TRUE(block0test::LogHas(drv.host(), "Only #6 error-bits allowed at maximum per block"));
  EXPECT_TRUE(block0test::LogHas(drv.host(), "#2 Block(s) from #10 DO NOT allow error-bits"));
  BadBlockMgr* m = drv.mgr();
  EXPECT_EQ(m->TotallyErrorBitsAllowedInBlock(3), 6u);
  EXPECT_EQ(m->ErrorBitsAllowedPerSector(9), 0xFFFFFFFFu);
  EXPECT_EQ(m->ErrorBitsAllowedPerSector(10), 0u);
  EXPECT_EQ(m->ErrorBitsAllowedPerSector(11), 0u);
  EXPECT_EQ(m->ErrorBitsAllowedPerSector(12), 0xFFFFFFFFu);

  SchemeDriver plain(kLexmark, Geo());
  SetJob(plain.host());
  plain.SetUp();
  EXPECT_EQ(plain.mgr()->TotallyErrorBitsAllowedInBlock(3), 0xFFFFFFFFu);
  EXPECT_EQ(plain.mgr()->ErrorBitsAllowedPerSector(0), 0xFFFFFFFFu);
}

}  // namespace
