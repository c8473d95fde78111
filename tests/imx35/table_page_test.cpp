// The 0xDC table pages through the scheme driver: each DUT's main and mirror page with the
// controller's sector ECC, their blocks in the table partition, the pages left to the image, the
// 16-bit bus, the traces by debug level, the encoder check and the set-up and range errors.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "Imx35Support.h"
#include "schemes/table_ecc/BBMgr_GMPF_NFC_IMX35_BBT.h"

namespace {

using namespace imx35test;
using tabletest::Raised;
using tabletest::SetPartitions;

const std::vector<u8> kFF9(9, 0xFF);

std::array<u32, 4> Translate(BadBlockMgr* mgr, u32 logical) {
  std::array<u32, 4> phys{logical, logical, logical, logical};
  mgr->BlockNumTranslate(logical, phys.data());
  return phys;
}

ImagePageInfo WholeImage(const schemetest::SchemeDriver& drv) {
  ImagePageInfo window{};
  const std::vector<u8>& image = drv.Image();
  window.beg_data_p = const_cast<u8*>(image.data());
  window.end_data_p = window.beg_data_p + image.size() - 1;
  window.num_blocks = drv.geometry().img_blocks;
  return window;
}

// Page 0 of a table block as the scheme hands it to DUT dut.
std::vector<u8> TablePageOf(schemetest::SchemeDriver& drv, u32 block, u32 dut) {
  ImagePageInfo window = WholeImage(drv);
  BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
  u8* data[4] = {};
  drv.mgr()->PageDataGet(block, 0, mode, data, window);
  EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
  return std::vector<u8>(data[dut], data[dut] + kPageBytes);
}

struct PageCase {
  const char* name;
  u32 blocks;
  std::vector<u32> bad;                      // DUT 0's bad blocks
  std::vector<std::pair<u32, u8>> bytes;     // page bytes of the main table
  std::vector<u32> ecc_changed;              // sectors whose ECC is not FF x 9
};

TEST(Imx35TablePage, MainAndMirrorPagesByBadBlocks) {
  const std::vector<PageCase> cases = {
      {"no bad block", 64, {}, {{0, 0xFF}, {511, 0xFF}, {528, 0xFF}}, {0}},
      {"blocks 0, 5 and 2049", 2560, {0, 5, 2049}, {{0, 0xFC}, {1, 0xF3}, {528, 0xF3}}, {0, 1}},
      {"both ends of each sector", 4096, {7, 2047, 2048, 4095},
       {{1, 0x3F}, {511, 0x3F}, {528, 0xFC}, {1039, 0x3F}}, {0, 1}},
  };
  for (const PageCase& c : cases) {
    SCOPED_TRACE(c.name);
    schemetest::SchemeDriver drv(kScheme, Device(c.blocks));
    SetPartitions(drv.host(), Partitions(c.blocks));
    drv.SetUp();
    // DUT 0's list as the scan reports it (block 0 bad would fail the socket in the base check
    // before any page is asked for).
    BadBlockMgr* mgr = drv.mgr();
    mgr->NewDevicesNotify();
    for (u32 b : c.bad) ASSERT_EQ(mgr->ReportBadBlock(0x1, b), 0);
    const u32 top = c.blocks - 1;
    const std::vector<u8> main = TablePageOf(drv, top, 0);
    const std::vector<u8> mirror = TablePageOf(drv, top - 1, 0);
    EXPECT_EQ(main, ExpectedTable(c.bad, true));
    EXPECT_EQ(mirror, ExpectedTable(c.bad, false));
    for (auto [at, value] : c.bytes) EXPECT_EQ(main[at], value) << "byte " << at;
    for (u32 s = 0; s < 4; ++s) {
      const bool changed = std::count(c.ecc_changed.begin(), c.ecc_changed.end(), s) != 0;
      EXPECT_EQ(Bytes(main, 528 * s + 519, 9) != kFF9, changed) << "sector " << s;
    }
    if (c.bad.empty()) {
      EXPECT_EQ(Bytes(main, 512, 16),
                (std::vector<u8>{0x42, 0x62, 0x74, 0x30, 0x01, 0xFF, 0xFF, 0xC8, 0x7C, 0xA1, 0xAC,
                                 0xF5, 0xD9, 0x62, 0xB7, 0xEB}));
      EXPECT_EQ(Bytes(mirror, 512, 16),
                (std::vector<u8>{0x31, 0x74, 0x62, 0x42, 0x01, 0xFF, 0xFF, 0xC8, 0x2B, 0x8B, 0xC6,
                                 0x30, 0x9A, 0xEB, 0x9B, 0x35}));
      // Every other byte of the empty table is erased.
      for (u32 k = 0; k < kPageBytes; ++k) {
        if (k < 512 || k >= 528) {
          ASSERT_EQ(main[k], 0xFF) << k;
        }
      }
    }
    // The mirror's entries are the main table's.
    for (u32 k = 0; k < 512; ++k) ASSERT_EQ(main[k], mirror[k]) << k;
  }
}

// Each DUT's tables list its own bad blocks and stand on the two highest good blocks of the
// table partition; a socket without a device gets nothing.
TEST(Imx35TablePage, EachDutItsOwnTableOnItsGoodBlocks) {
  const std::array<std::vector<u32>, 3> bad = {{{9}, {3, 63}, {62, 61, 60}}};
  const std::array<std::array<u32, 2>, 3> blocks = {{{63, 62}, {62, 61}, {63, 59}}};
  schemetest::SchemeDriver drv(kScheme, Device(64), 0x7);
  SetPartitions(drv.host(), Partitions(64));
  for (u32 d = 0; d < 3; ++d) drv.SetBadBlocks(d, bad[d]);
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  drv.Program();
  EXPECT_TRUE(drv.Problems().empty());
  EXPECT_TRUE(drv.host().FailReports().empty());
  for (u32 d = 0; d < 3; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    EXPECT_EQ(Translate(drv.mgr(), 63)[d], blocks[d][0]);
    EXPECT_EQ(Translate(drv.mgr(), 62)[d], blocks[d][1]);
    EXPECT_EQ(drv.DevicePage(d, blocks[d][0], 0), ExpectedTable(bad[d], true));
    EXPECT_EQ(drv.DevicePage(d, blocks[d][1], 0), ExpectedTable(bad[d], false));
  }
  EXPECT_TRUE(drv.Pages(3).empty());
  EXPECT_TRUE(LogHas(drv.host(), "Mapped socket: 3  BB/PP-table blocks to: 62 "));
  // The main table block went ahead of the main run.
  EXPECT_TRUE(LogHas(drv.host(), "PreProgram (BB-table) Block # 63 "));
  EXPECT_EQ(drv.mgr()->GetNumBlocksPreProg(), 1);
}

// Page 1 of the table blocks, and page 0 while "BBT Enabled" is 1, come from the image; the
// table is written when the job does not define "BBT Enabled".
TEST(Imx35TablePage, PagesLeftToTheImage) {
  for (int enabled : {-1, 0, 1}) {
    SCOPED_TRACE(enabled);
    schemetest::SchemeDriver drv(kScheme, Device(64));
    SetPartitions(drv.host(), Partitions(64));
    if (enabled >= 0) drv.host().SetValue("BBT Enabled", static_cast<u32>(enabled));
    drv.SetBadBlocks(0, {5});
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    ImagePageInfo window = WholeImage(drv);
    for (u32 block : {62u, 63u}) {
      for (u32 page : {0u, 1u}) {
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_DUT;
        u8* data[4] = {};
        drv.mgr()->PageDataGet(block, page, mode, data, window);
        const bool table = page == 0 && enabled != 1;
        if (table) {
          EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
          EXPECT_EQ(std::vector<u8>(data[0], data[0] + kPageBytes),
                    ExpectedTable({5}, block == 63));
          EXPECT_EQ(std::vector<u8>(data[1], data[1] + kPageBytes), ExpectedTable({}, block == 63));
        } else {
          EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_COMMON);
          for (u8* p : data) EXPECT_EQ(std::vector<u8>(p, p + kPageBytes), drv.ImagePage(block, page));
        }
      }
    }
  }
}

// On a 16-bit bus the byte pairs are exchanged after the ECC, unless the programmer swaps the
// bytes itself.
TEST(Imx35TablePage, SixteenBitBusSwapsAfterTheEcc) {
  for (bool host_swaps : {false, true}) {
    SCOPED_TRACE(host_swaps);
    schemetest::SchemeDriver drv(kScheme, Device(64, 16));
    SetPartitions(drv.host(), Partitions(64));
    drv.host().SetHostOption(HOST_OPT_BYTE_SWAP, host_swaps);
    drv.SetBadBlocks(2, {4, 33});
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    drv.Program();
    for (bool main : {true, false}) {
      std::vector<u8> want = ExpectedTable({4, 33}, main);
      if (!host_swaps) tabletest::SwapPairs(want);
      EXPECT_EQ(drv.DevicePage(2, main ? 63 : 62, 0), want);
    }
  }
}

struct DebugCase {
  int level;  // -1: not defined
  std::vector<std::string> logged;
  std::vector<std::string> quiet;
};

TEST(Imx35TablePage, TracesByDebugLevel) {
  const std::string empty_ecc = "C8 7C A1 AC F5 D9 62 B7 EB";
  const std::string sanity = "ecc-SanityChk blk:63  " + empty_ecc;
  const std::string added = "Dut: 4 Tbl:1: Adding B.Blk#    5 loc:   1 dat:f3  1";
  const std::string tbl1 = "ecc-tbl1Check blk:63  FF FF FF FF FF FF FF FF FF";
  const std::string tbl3 = "ecc-tbl3Check blk:62  FF FF FF FF FF FF FF FF FF";
  const std::string done = "Added BB-TABLE in image.bin 63 0 42 62";
  const std::vector<DebugCase> cases = {
      {-1, {"Bbt-P?:0 dbg:1", sanity, done}, {added, tbl1, tbl3}},
      {0, {"Bbt-P?:0 dbg:1", sanity, done}, {added, tbl1, tbl3}},
      {2, {"Bbt-P?:0 dbg:2", sanity, added, tbl1, done}, {tbl3}},
      {3, {"Bbt-P?:0 dbg:3", sanity, added, tbl1, tbl3, done}, {}},
  };
  for (const DebugCase& c : cases) {
    SCOPED_TRACE(c.level);
    schemetest::SchemeDriver drv(kScheme, Device(64));
    SetPartitions(drv.host(), Partitions(64));
    if (c.level >= 0) drv.host().SetValue("Debug Messages in Eventlog", static_cast<u32>(c.level));
    drv.SetBadBlocks(0, {5});
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    drv.Program();
    EXPECT_TRUE(LogHas(drv.host(), "BBMgr_GMPF_NFC_BBT_ECC was built on "));
    for (const std::string& l : c.logged) EXPECT_TRUE(LogHas(drv.host(), l)) << l;
    for (const std::string& l : c.quiet) EXPECT_FALSE(LogHas(drv.host(), l)) << l;
  }
}

// A sector encoder that disagrees with the stored ECC of the empty table stops the job before
// anything of the page is handed out.
void WrongEncoder(const u8* page, u8* out, int offset) {
  ecc::ComputeNFC_ECC_IMX35(page, out, offset);
  out[4] ^= 0x10;
}

TEST(Imx35TablePage, EncoderCheckAgainstTheStoredEcc) {
  schemetest::SchemeDriver drv(kScheme, Device(64));
  SetPartitions(drv.host(), Partitions(64));
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  auto* scheme = static_cast<BBMgr_GMPF_NFC_IMX35_BBT*>(drv.mgr());
  for (bool main : {true, false}) {
    NFCTablePage::Options o = BBMgr_GMPF_NFC_IMX35_BBT::PageOptions();
    o.ecc = &WrongEncoder;
    NFCTablePage page(*scheme, scheme->Table(), o);
    scheme->Table().ClearPages();
    const HostError e = Raised([&] { page.Build(0, main, 4); });
    EXPECT_EQ(e.Code(), 552u);
    EXPECT_EQ(e.Text(), "Bbt0 Signature has wrong ECC value.");
    EXPECT_EQ(e.File(), "BBMgr_GMPF_NFC_IMX35_BBT");
    EXPECT_TRUE(tabletest::Logged(drv.host(), main ? "BB-TABLE ECC Calculation Error! 4 F5 E5 "
                                                   : "BB-TABLE ECC Calculation Error! 4 30 20 "));
  }
  // The scheme's own encoder passes.
  scheme->Table().ClearPages();
  EXPECT_EQ(Raised([&] { scheme->TablePage().Build(0, true, 4); }).Code(), 0u);
}

// A four-byte sector code over the 512 data bytes (the ECC place's other bytes stay 0xFF).
void FourByteCode(const u8* page, u8* out, int offset) {
  u32 sum = 0;
  for (int i = 0; i < 512; ++i) sum = sum * 31 + page[offset + i];
  for (int k = 0; k < 4; ++k) out[k] = static_cast<u8>(sum >> (8 * k));
}

// The page component's options: without the encoder check, with the constants of another code,
// with a sector code shorter than the ECC place, and refused configurations.
TEST(Imx35TablePage, PageOptions) {
  schemetest::SchemeDriver drv(kScheme, Device(64));
  SetPartitions(drv.host(), Partitions(64));
  drv.SetBadBlocks(1, {1, 5});
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  auto* scheme = static_cast<BBMgr_GMPF_NFC_IMX35_BBT*>(drv.mgr());
  auto build = [&](const NFCTablePage::Options& o, bool main, u32 sectors) {
    NFCTablePage page(*scheme, scheme->Table(), o);
    scheme->Table().ClearPages();
    const u8* p = page.Build(1, main, sectors);
    return std::vector<u8>(p, p + kPageBytes);
  };
  const std::vector<u8> want = ExpectedTable({1, 5}, true);

  // No encoder check: a code that disagrees with the constants builds its page.
  NFCTablePage::Options o = BBMgr_GMPF_NFC_IMX35_BBT::PageOptions();
  o.ecc = &WrongEncoder;
  o.self_check = false;
  std::vector<u8> page = build(o, true, 4);
  std::vector<u8> expect = want;
  for (u32 s = 0; s < 4; ++s) WrongEncoder(expect.data(), &expect[528 * s + 519], 528 * s);
  EXPECT_EQ(page, expect);

  // The check against the constants of that code passes, and its constants stay with
  // keep_constants until the sector ECC replaces them.
  u8 main_ecc[9], mirror_ecc[9];
  std::vector<u8> empty = ExpectedTable({}, true);
  empty[519] = 0xFF;
  WrongEncoder(empty.data(), main_ecc, 0);
  empty = ExpectedTable({}, false);
  empty[519] = 0xFF;
  WrongEncoder(empty.data(), mirror_ecc, 0);
  o.self_check = true;
  o.empty_ecc_main = main_ecc;
  o.empty_ecc_mirror = mirror_ecc;
  EXPECT_EQ(build(o, true, 4), expect);
  EXPECT_EQ(Bytes(build(o, false, 0), 519, 9), kFF9);
  o.keep_constants = true;
  EXPECT_EQ(Bytes(build(o, false, 0), 519, 9), std::vector<u8>(mirror_ecc, mirror_ecc + 9));

  // A four-byte code on two sectors: bytes 523..527 of each ECC place stay 0xFF.
  o = BBMgr_GMPF_NFC_IMX35_BBT::PageOptions();
  o.ecc = &FourByteCode;
  o.ecc_bytes = 4;
  o.self_check = false;
  page = build(o, true, 2);
  expect = want;
  for (u32 s = 0; s < 4; ++s) std::fill_n(expect.begin() + 528 * s + 519, 9, 0xFF);
  for (u32 s = 0; s < 2; ++s) FourByteCode(expect.data(), &expect[528 * s + 519], 528 * s);
  EXPECT_EQ(page, expect);
  EXPECT_EQ(Bytes(page, 523, 5), std::vector<u8>(5, 0xFF));

  // Out of range.
  for (u32 bytes : {0u, 10u}) {
    o.ecc_bytes = bytes;
    const HostError e = Raised([&] { build(o, true, 2); });
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.Text(), "Bad block table page ECC is not configured.");
  }
  o.ecc_bytes = 4;
  o.self_check = true;
  o.empty_ecc_main = nullptr;
  EXPECT_EQ(Raised([&] { build(o, true, 2); }).Code(), 553u);
}

struct SetUpCase {
  const char* name;
  schemetest::Geometry g;
  std::vector<tabletest::Part> parts;
  std::string text;
};

TEST(Imx35TablePage, SetUpErrors) {
  const std::vector<SetUpCase> cases = {
      {"small page", tabletest::Small(512), Partitions(64),
       "BBMgr_GMPF_NFC_BBT_ECC supports pages of 2048 + 64 bytes only."},
      {"more than 8192 blocks", Device(8196), Partitions(8196),
       "Bad block table does not fit the page."},
      {"end past the device", Device(64), {{1, 39, 30}, {56, 65, 2}},
       "Partition End Address exceeds device size."},
      {"end at the device's blocks", Device(64), {{1, 39, 30}, {56, 64, 2}},
       "Partition End Address exceeds device size."},
      {"data partition ending at the device's blocks", Device(64), {{1, 64, 30}},
       "Partition End Address exceeds device size."},
      {"overlap", Device(64), {{1, 39, 30}, {39, 63, 2}}, "Partition overlap."},
      {"length above size", Device(64), {{1, 9, 10}, {56, 63, 2}},
       "Partition length exceeds partition size."},
  };
  for (const SetUpCase& c : cases) {
    SCOPED_TRACE(c.name);
    schemetest::SchemeDriver drv(kScheme, c.g);
    drv.SetImage(std::vector<u8>(1, 0xFF));
    SetPartitions(drv.host(), c.parts);
    const HostError e = Raised([&] { drv.SetUp(); });
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.Text(), c.text);
    EXPECT_EQ(e.File(), "BBMgr_GMPF_NFC_IMX35_BBT");
  }
}

TEST(Imx35TablePage, RangeErrors) {
  schemetest::SchemeDriver drv(kScheme, Device(64));
  SetPartitions(drv.host(), Partitions(64));
  drv.SetUp();
  ASSERT_FALSE(drv.PowerUp());
  std::array<u32, 4> phys{};
  HostError e = Raised([&] { drv.mgr()->BlockNumTranslate(64, phys.data()); });
  EXPECT_EQ(e.Code(), 552u);
  EXPECT_EQ(e.Text(), "Wrong Block # Passed In");
  // A table page outside the host's window.
  ImagePageInfo window{};
  const std::vector<u8>& image = drv.Image();
  window.beg_data_p = const_cast<u8*>(image.data());
  window.end_data_p = window.beg_data_p + 8 * 2 * kPageBytes - 1;
  window.num_blocks = 8;
  BadBlockMgr::DATA_MODE_E mode{};
  u8* data[4] = {};
  e = Raised([&] { drv.mgr()->PageDataGet(63, 0, mode, data, window); });
  EXPECT_EQ(e.Code(), 40u);
}

}  // namespace
