// Options of the generic multi-partition table scheme: the table page's ECC form (codes of other
// lengths behind 528-byte sectors, two fields of different codes, the per-unit trace, fields that
// do not fit) and the table partition apart from "BBT Enabled" (always the last partition, data
// from Start, one table, no table partition).
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "TableSupport.h"
#include "schemes/table_ecc/GMPFPartitionMap.h"

namespace {

using namespace tabletest;

// A table scheme whose table page carries the form a test sets; signature at 512 (sector 0's
// spare), table bytes in the data areas of 528-byte sectors.
class FormScheme : public GMPFPartitionMap {
 public:
  explicit FormScheme(const BB_SCHEME_PARAMS& p) : GMPFPartitionMap(p, options) {}
  static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) {
    return new (ALIGNED_BUF_PHAPI) FormScheme(*p);
  }
  static Options SchemeOptions() {
    Options o;
    o.file = "FormScheme";
    o.class_name = "FormScheme";
    o.layout.sig_offset = 512;
    o.layout.version_offset = 516;
    o.layout.ff_offset = 517;
    o.layout.ff_count = 2;
    o.layout.sector_bytes = 512;
    o.layout.sector_gap = 16;
    return o;
  }
  void PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8* data[4],
                   ImagePageInfo& window) override {
    HammingTablePageDataGet(block, page, mode, data, window, form);
  }
  static inline HammingTableForm form;
  static inline Options options = SchemeOptions();
};

// Test codes: a running sum over a fixed span, written as `n` bytes.
template <u32 kSpan, u32 kBytes>
void SumCode(const u8* page, u8* out, u32 offset) {
  u32 sum = 0;
  for (u32 i = 0; i < kSpan; ++i) sum = sum * 33 + page[offset + i];
  for (u32 k = 0; k < kBytes; ++k) out[k] = static_cast<u8>(sum >> (8 * k));
}

struct Traced {
  u32 field, unit;
  u8 first;
};
std::vector<Traced> g_traced;
void Record(GMPFPartitionMap&, u32 field, u32 unit, const u8*, const u8* code, u32) {
  g_traced.push_back({field, unit, code[0]});
}

// The main table page of DUT 1 (bad blocks 1 and 5) before any ECC.
std::vector<u8> Plain() {
  std::vector<u8> page(2112, 0xFF);
  page[0] = 0xF3;  // block 1
  page[1] = 0xF3;  // block 5
  const u8 sig[7] = {0x42, 0x62, 0x74, 0x30, 0x01, 0xFF, 0xFF};
  std::copy(sig, sig + 7, page.begin() + 512);
  return page;
}

std::vector<u8> MainPage(schemetest::SchemeDriver& drv) {
  ImagePageInfo w{};
  const std::vector<u8>& image = drv.Image();
  w.beg_data_p = const_cast<u8*>(image.data());
  w.end_data_p = w.beg_data_p + image.size() - 1;
  w.num_blocks = drv.geometry().img_blocks;
  BadBlockMgr::DATA_MODE_E mode{};
  u8* data[4] = {};
  drv.mgr()->PageDataGet(63, 0, mode, data, w);
  EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
  return std::vector<u8>(data[1], data[1] + 2112);
}

struct FormCase {
  const char* name;
  GMPFPartitionMap::HammingTableForm form;
  std::vector<u8> want;
  std::vector<Traced> traced;
};

TEST(TableForm, EccFieldsOfOtherCodesAndSectors) {
  using F = GMPFPartitionMap::EccField;
  std::vector<FormCase> cases;
  {
    // Four bytes behind the data of sectors 0 and 1 (528-byte sectors); the rest of each
    // nine-byte ECC place stays 0xFF.
    FormCase c{"4 bytes per 528-byte sector", {}, Plain(), {}};
    c.form.ecc[0] = F{&SumCode<512, 4>, 4, 0, 528, 519, 528, 2};
    c.form.trace = &Record;
    for (u32 s = 0; s < 2; ++s) SumCode<512, 4>(c.want.data(), &c.want[519 + 528 * s], 528 * s);
    c.traced = {{0, 0, c.want[519]}, {0, 1, c.want[1047]}};
    cases.push_back(c);
  }
  {
    // A 3-byte code of bytes 0..511 behind the signature, then a 2-byte code of the signature's
    // first three bytes behind it.
    FormCase c{"two codes", {}, Plain(), {}};
    c.form.ecc[0] = F{&SumCode<512, 3>, 3, 0, 0, 518, 0, 1};
    c.form.ecc[1] = F{&SumCode<3, 2>, 2, 512, 0, 521, 0, 1};
    c.form.trace = nullptr;
    SumCode<512, 3>(c.want.data(), &c.want[518], 0);
    SumCode<3, 2>(c.want.data(), &c.want[521], 512);
    cases.push_back(c);
  }
  {
    // Units as many as fit: 3 bytes per 512-byte unit from spare byte 52.
    FormCase c{"units as many as fit", {}, Plain(), {}};
    c.form.ecc[0] = F{&SumCode<512, 3>, 3, 0, 512, 2100, 3, 0};
    c.form.trace = &Record;
    for (u32 j = 0; j < 4; ++j) {
      SumCode<512, 3>(c.want.data(), &c.want[2100 + 3 * j], 512 * j);
      c.traced.push_back({0, j, c.want[2100 + 3 * j]});
    }
    cases.push_back(c);
  }
  for (const FormCase& c : cases) {
    SCOPED_TRACE(c.name);
    schemetest::SchemeDriver drv(schemetest::Direct{&FormScheme::Construct}, Small());
    SetPartitions(drv.host(), TwoPartitions());
    drv.SetBadBlocks(1, {1, 5});
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    FormScheme::form = c.form;
    g_traced.clear();
    EXPECT_EQ(MainPage(drv), c.want);
    // The trace runs for each of the four active DUTs; DUT 1's page is the second round.
    const size_t per_dut = c.traced.size();
    ASSERT_EQ(g_traced.size(), 4 * per_dut);
    for (size_t k = 0; k < per_dut; ++k) {
      EXPECT_EQ(g_traced[per_dut + k].field, c.traced[k].field);
      EXPECT_EQ(g_traced[per_dut + k].unit, c.traced[k].unit);
      EXPECT_EQ(g_traced[per_dut + k].first, c.traced[k].first);
    }
  }
}

TEST(TableForm, FieldsThatDoNotFitAreRefused) {
  using F = GMPFPartitionMap::EccField;
  const std::vector<std::pair<F, std::string>> cases = {
      {F{&SumCode<512, 4>, 4, 0, 528, 519, 528, 5}, "Bad block table ECC outside the page."},
      {F{&SumCode<3, 2>, 2, 512, 0, 2111, 0, 1}, "Bad block table ECC outside the page."},
      {F{&SumCode<3, 2>, 0, 512, 0, 521, 0, 1}, "Bad block table ECC field is not configured."},
  };
  for (const auto& [field, text] : cases) {
    SCOPED_TRACE(text);
    schemetest::SchemeDriver drv(schemetest::Direct{&FormScheme::Construct}, Small());
    SetPartitions(drv.host(), TwoPartitions());
    drv.SetUp();
    ASSERT_FALSE(drv.PowerUp());
    FormScheme::form = {};
    FormScheme::form.ecc[0] = field;
    const HostError e = Raised([&] { MainPage(drv); });
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(e.Text(), text);
    EXPECT_EQ(e.File(), "FormScheme");
  }
}

// ---------------------------------------------------------------- the table partition

struct PartitionCase {
  const char* name;
  GMPFPartitionMap::TABLE_PARTITION_E table_partition;
  GMPFPartitionMap::TABLE_DATA_E table_data;
  u32 copies;
  u32 length;                  // of the table partition {56, 63, length}
  u32 bbt_enabled;             // "BBT Enabled" on the host (not read by these options)
  std::vector<u32> selected;   // program selection from block 50 up
  std::array<std::vector<u32>, 4> bad;
  std::vector<std::pair<u32, std::array<u32, 4>>> phys;  // logical block -> per DUT
  u8 failed;                   // DUTs failed with "Too many bad ..."
};

constexpr u32 kNo = PartitionMap::NO_BLOCK;

TEST(TableOptions, TablePartitionApartFromBbtEnabled) {
  using G = GMPFPartitionMap;
  const std::vector<PartitionCase> cases = {
      {"last partition although BBT Enabled is 1", G::TABLE_PARTITION_LAST, G::TABLE_DATA_TOP, 2,
       3, 1, {61, 62, 63}, {{{}, {63}, {}, {}}},
       {{63, {63, 62, 63, 63}}, {62, {62, 61, 62, 62}}, {61, {61, 60, 61, 61}}}, 0},
      {"data from Start", G::TABLE_PARTITION_LAST, G::TABLE_DATA_FROM_START, 2, 3, 0, {56, 57, 58},
       {{{}, {56, 63}, {62}, {}}},
       {{63, {63, 62, 63, 63}},
        {62, {62, 61, 61, 62}},
        {56, {56, 57, 56, 56}},
        {58, {58, 59, 58, 58}},
        {61, {61, kNo, kNo, 61}}},
       0},
      {"data from Start running into the tables", G::TABLE_PARTITION_LAST,
       G::TABLE_DATA_FROM_START, 2, 6, 0, {56, 57, 58, 59, 60, 61}, {{{}, {56, 57}, {}, {}}},
       {{63, {63, 63, 63, 63}}, {56, {56, 58, 56, 56}}, {59, {59, 61, 59, 59}}, {60, {60, kNo, 60, 60}}},
       0x2},
      {"the main table only", G::TABLE_PARTITION_LAST, G::TABLE_DATA_FROM_START, 1, 2, 0,
       {56, 57}, {{{}, {63}, {}, {}}},
       {{63, {63, 62, 63, 63}}, {62, {62, kNo, 62, 62}}, {56, {56, 56, 56, 56}}}, 0},
      {"no table partition", G::TABLE_PARTITION_NONE, G::TABLE_DATA_TOP, 2, 2, 0, {56, 57},
       {{{}, {56}, {}, {}}}, {{63, {63, 64, 63, 63}}, {56, {56, 57, 56, 56}}}, 0},
  };
  for (const PartitionCase& c : cases) {
    SCOPED_TRACE(c.name);
    FormScheme::options = FormScheme::SchemeOptions();
    FormScheme::options.table_partition = c.table_partition;
    FormScheme::options.table_data = c.table_data;
    FormScheme::options.table_copies = c.copies;
    schemetest::SchemeDriver drv(schemetest::Direct{&FormScheme::Construct}, Small());
    SetPartitions(drv.host(), {{1, 9, 8}, {56, 63, c.length}});
    drv.host().SetValue("BBT Enabled", c.bbt_enabled);
    for (u32 d = 0; d < 4; ++d) drv.SetBadBlocks(d, c.bad[d]);
    drv.SetUp();
    // "BBT Enabled" is not read: the banner shows 0.
    bool banner = false;
    for (const std::string& l : drv.host().EventLog())
      banner |= l.rfind("FormScheme was built on ", 0) == 0 && l.ends_with("Bbt-P?:0 dbg:1");
    EXPECT_TRUE(banner);
    std::vector<u32> selected;
    for (u32 b = 50; b < 64; ++b)
      if (drv.host().Committed(BLKFLAG_PROGRAM, b)) selected.push_back(b);
    EXPECT_EQ(selected, c.selected);
    drv.PowerUp();
    for (const auto& [logical, want] : c.phys) {
      std::array<u32, 4> p{};
      drv.mgr()->BlockNumTranslate(logical, p.data());
      EXPECT_EQ(p, want) << "logical " << logical;
    }
    u8 failed = 0;
    for (const sim::FailReport& f : drv.host().FailReports())
      if (f.data == 0x4444) failed |= f.dut_mask;
    EXPECT_EQ(failed, c.failed);
  }
  FormScheme::options = FormScheme::SchemeOptions();
}

}  // namespace
