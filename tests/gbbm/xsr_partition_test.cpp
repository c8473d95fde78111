// The XSR partition reader and the partition page: the list ends at the first missing parameter
// without ending the job, the count rules, the byte values turned into blocks, and both page forms.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "schemes/reserve_fs/GBBM.h"
#include "schemes/reserve_fs/XsrPartition.h"
#include "tests/gbbm/GbbmSupport.h"

namespace {

using gbbmtest::Bytes;
using gbbmtest::Slice;

// Any manager gives the reader its host; GBBM2 on 32 pages of 512 bytes.
struct Reader {
  explicit Reader(XsrPartition::COUNT_E count = XsrPartition::COUNT_ONE_PLUS_NONZERO_STARTS)
      : drv(gbbmtest::kGBBM2, gbbmtest::Geo(64, 512, 16, 8, 32)) {
    gbbmtest::SetAreas(drv.host(), {});
    drv.SetUp();
    parts = std::make_unique<XsrPartition>(*drv.mgr(), XsrPartition::Options{"XsrTest", count});
    drv.host().ClearEventLog();
  }
  // Partition n (from 1) with all four values.
  void Give(u32 n, u32 id, u32 attr, u32 start, u32 length) {
    const std::string p = "Partition " + std::to_string(n) + " ";
    drv.host().SetValue(p + "ID", id);
    drv.host().SetValue(p + "Attribute", attr);
    drv.host().SetValue(p + "Start", start);
    drv.host().SetValue(p + "Length", length);
  }
  schemetest::SchemeDriver drv;
  std::unique_ptr<XsrPartition> parts;
};

TEST(XsrPartition, TheListEndsAtTheFirstMissingParameterAndTheJobGoesOn) {
  struct Case {
    const char* name;
    std::vector<std::vector<u32>> given;  // ID, Attribute, Start, Length; fewer: cut short
    u32 read;
    u32 count;
    const char* missing;
    const char* last;  // second log line
  };
  const Case cases[] = {
      {"three partitions, the first at 0",
       {{0x11, 0x2, 0, 0x40}, {0x12, 0x3, 0x40, 0x100}, {0x13, 0x4, 0x140, 0x20}},
       3, 3, "Partition 4 ID",
       "Last partition info = 3, ID =   13, Attribute =    4, Start =  140, m_Length =   20, \n"},
      {"partition 2 has an ID only", {{0x11, 0x2, 0, 0x40}, {0x12}}, 1, 1,
       "Partition 2 Attribute",
       "Last partition info = 1, ID =   11, Attribute =    2, Start =    0, m_Length =   40, \n"},
      // 1 + two nonzero starts would be 3, with two partitions read.
      {"partition 1 away from 0", {{0x11, 0x2, 8, 0x40}, {0x12, 0x3, 0x48, 0x10}}, 2, 2,
       "Partition 3 ID",
       "Last partition info = 2, ID =   12, Attribute =    3, Start =   48, m_Length =   10, \n"},
      {"no partition", {}, 0, 0, "Partition 1 ID",
       "Last partition info = 0, ID =    0, Attribute =    0, Start =    0, m_Length =    0, \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reader r;
    static const char* const kWhat[4] = {"ID", "Attribute", "Start", "Length"};
    for (size_t n = 0; n < c.given.size(); ++n)
      for (size_t f = 0; f < c.given[n].size(); ++f)
        r.drv.host().SetValue("Partition " + std::to_string(n + 1) + " " + kWhat[f], c.given[n][f]);
    const size_t errors = r.drv.host().Errors().size();
    r.parts->Read();
    EXPECT_EQ(r.parts->PartitionsRead(), c.read);
    EXPECT_EQ(r.parts->Count(), c.count);
    // The host saw the report for the missing parameter; the reader caught it.
    ASSERT_EQ(r.drv.host().Errors().size(), errors + 1);
    const sim::ErrorReport& e = r.drv.host().Errors().back();
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.file, "XsrTest");
    EXPECT_EQ(e.text, std::string("Missing parameter: ") + c.missing);
    EXPECT_EQ(r.drv.host().EventLog(),
              (std::vector<std::string>{"Partition info number is " + std::to_string(c.read) + " \n",
                                        c.last}));
  }
}

TEST(XsrPartition, CountRules) {
  // All 31 with nonzero starts: the rule gives 32, the page holds 31.
  for (auto rule : {XsrPartition::COUNT_ONE_PLUS_NONZERO_STARTS, XsrPartition::COUNT_READ}) {
    Reader r(rule);
    for (u32 n = 1; n <= 31; ++n) r.Give(n, n, 0, 16 * n, 16);
    r.parts->Read();
    EXPECT_EQ(r.parts->PartitionsRead(), 31u);
    EXPECT_EQ(r.parts->Count(), 31u);
    EXPECT_TRUE(r.drv.host().EventLog().empty());  // nothing is posted when all are read
    EXPECT_EQ(r.parts->m_dwDevicePartitionStart[30], 496u);
  }
  // Starts 0, 0, 5: one plus one nonzero start against the three read.
  for (auto [rule, want] : {std::pair{XsrPartition::COUNT_ONE_PLUS_NONZERO_STARTS, 2u},
                            std::pair{XsrPartition::COUNT_READ, 3u}}) {
    Reader r(rule);
    r.Give(1, 1, 0, 0, 4);
    r.Give(2, 2, 0, 0, 4);
    r.Give(3, 3, 0, 5, 4);
    r.parts->Read();
    EXPECT_EQ(r.parts->Count(), want);
  }
}

TEST(XsrPartition, EntriesInBlocksOrAsGiven) {
  for (u32 in_bytes : {0u, 1u}) {
    SCOPED_TRACE(in_bytes);
    Reader r;
    r.Give(1, 0x11, 0x22, 0, 131072 + 100);
    r.Give(2, 0x12, 0x23, 131072, 2 * 131072);
    r.drv.host().SetValue("Partition Table Format start size", in_bytes);
    r.parts->Read();
    r.parts->BuildEntries();
    ASSERT_EQ(r.parts->Count(), 2u);
    const GBBM::PartEntry* e = r.parts->Entries();
    EXPECT_EQ(e[0].id, 0x11u);
    EXPECT_EQ(e[0].attribute, 0x22u);
    EXPECT_EQ(e[1].id, 0x12u);
    EXPECT_EQ(e[1].attribute, 0x23u);
    // 32 pages of 512 main bytes: 16384 bytes a block.
    EXPECT_EQ(e[0].start, 0u);
    EXPECT_EQ(e[0].length, in_bytes ? 8u : 131172u);
    EXPECT_EQ(e[1].start, in_bytes ? 8u : 131072u);
    EXPECT_EQ(e[1].length, in_bytes ? 16u : 262144u);
  }
  // Required once there is an entry to build.
  Reader r;
  r.Give(1, 1, 0, 0, 4);
  r.parts->Read();
  const HostError e = gbbmtest::Raised([&] { r.parts->BuildEntries(); });
  EXPECT_EQ(e.Code(), 553u);
  EXPECT_EQ(e.File(), "XsrTest");
  EXPECT_EQ(e.Text(), "Missing parameter: Partition Table Format start size");
  // No entry: not asked for.
  Reader none;
  none.parts->Read();
  none.parts->BuildEntries();
  EXPECT_EQ(none.parts->Count(), 0u);
}

TEST(XsrPartition, PageForms) {
  Reader r;
  const GBBM::PartEntry entries[3] = {{0x11, 0x22, 0, 8}, {0x12, 0x23, 8, 16}, {0x13, 0x24, 24, 1}};
  const std::vector<u8> head = Bytes({0x00, 0x10, 0x01, 0x00, 0x03, 0x00, 0x00, 0x00,
                                      0x11, 0, 0, 0, 0x22, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0});
  for (auto form : {GBBM::PARTI_ZERO, GBBM::PARTI_XSR_FF}) {
    SCOPED_TRACE(form);
    GBBM::Options o;
    o.file = "XsrTest";
    o.partition = form;
    GBBM g(*r.drv.mgr(), o);
    std::vector<u8> page(1024 + 32, 0xAB);  // main area of 1024 bytes
    g.WritePartitionPage(page.data(), 1024, entries, 3);
    const bool zero = form == GBBM::PARTI_ZERO;
    EXPECT_EQ(Slice(page, 0, 8), zero ? Bytes({0x50, 0x41, 0x52, 0x54, 0x49, 0, 0, 0})
                                      : Bytes({'X', 'S', 'R', 'P', 'A', 'R', 'T', 'I'}));
    EXPECT_EQ(Slice(page, 8, head.size()), head);
    EXPECT_EQ(Slice(page, 48, 16), Bytes({0x13, 0, 0, 0, 0x24, 0, 0, 0, 24, 0, 0, 0, 1, 0, 0, 0}));
    // After the entries: zero over the whole main area, or 0xFF over the section.
    EXPECT_TRUE(gbbmtest::AllOf(page, 64, zero ? 1024 : 512, zero ? 0x00 : 0xFF));
    EXPECT_TRUE(gbbmtest::AllOf(page, 1024, page.size(), 0xAB));  // spare untouched
  }
}

}  // namespace
