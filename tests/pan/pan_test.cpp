// "PAN No Map style" (0x7F) and "PAN No Map Config style" (0xA9) through the scheme driver: the
// geometry table, the replacements from the reserve, the two per-socket limits, and what each
// refuses.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "include/AlgorithmTypes.h"
#include "support/SchemeDriver.h"

namespace {

using schemetest::Geometry;
using schemetest::SchemeDriver;

constexpr u32 kNoMap = 0x7F;
constexpr u32 kConfig = 0xA9;

Geometry Geo(u32 main_words = 2048, u32 pages = 64, u8 width = 8, u32 blocks = 1024) {
  Geometry g;
  g.dev_blocks = blocks;
  g.img_blocks = blocks;
  g.pages_per_block = pages;
  g.blk_bad_max = 40;
  g.main_words = main_words;
  g.spare_words = main_words / 32;
  g.data_width = width;
  return g;
}

HostError Raised(const std::function<void()>& f) {
  try {
    f();
  } catch (const HostError& e) {
    return e;
  }
  ADD_FAILURE() << "no error report";
  return HostError(0, 0, "", "", false);
}

// A driver with a one-block image (nothing is programmed; the maps are asked directly).
class Pan {
 public:
  explicit Pan(u32 id, const Geometry& g = Geo()) : drv_(id, g) {
    drv_.SetImage(std::vector<u8>(static_cast<size_t>(g.BlockBytes()), 0xFF));
  }
  SchemeDriver& drv() { return drv_; }
  sim::Host& host() { return drv_.host(); }
  // Set-up and power-up with these bad blocks; true when the job would stop.
  bool Start(const std::array<std::vector<u32>, 4>& bad = {}) {
    for (u32 d = 0; d < 4; ++d) drv_.SetBadBlocks(d, bad[d]);
    drv_.SetUp();
    return drv_.PowerUp();
  }
  std::array<u32, 4> Translate(u32 logical) {
    std::array<u32, 4> phys{};
    drv_.mgr()->BlockNumTranslate(logical, phys.data());
    return phys;
  }
  // DUT d's map of blocks [0, n): only the blocks that do not map to themselves.
  std::map<u32, u32> Moved(u32 d, u32 n) {
    std::map<u32, u32> out;
    for (u32 b = 0; b < n; ++b) {
      const u32 p = Translate(b)[d];
      if (p != b) out[b] = p;
    }
    return out;
  }

 private:
  SchemeDriver drv_;
};

// Bad blocks on one DUT only.
std::array<std::vector<u32>, 4> On(u32 dut, std::vector<u32> blocks) {
  std::array<std::vector<u32>, 4> bad;
  bad[dut] = std::move(blocks);
  return bad;
}

std::vector<u32> Range(u32 from, u32 n) {
  std::vector<u32> v;
  for (u32 i = 0; i < n; ++i) v.push_back(from + i);
  return v;
}

// Boot area and reserve per geometry; blocks from the reserve on deselected, committed once.
TEST(PanNoMap, GeometryTable) {
  struct Case {
    u32 main_words, pages, reserve_start, boot_blocks;
  };
  for (u32 id : {kNoMap, kConfig})
    for (const Case& c :
         {Case{2048, 64, 480, 512}, Case{512, 32, 992, 1024}, Case{4096, 64, 240, 256}}) {
      SCOPED_TRACE(std::to_string(id) + " main " + std::to_string(c.main_words));
      Geometry g = Geo(c.main_words, c.pages, 8, 2048);
      g.img_blocks = 1500;
      Pan p(id, g);
      ASSERT_FALSE(p.Start());
      EXPECT_EQ(p.drv().mgr()->NumBlocksProgGet(), c.reserve_start);
      EXPECT_EQ(p.drv().mgr()->NumBlocksReadGet(), c.reserve_start);
      EXPECT_EQ(p.host().Commits(), 1);
      EXPECT_TRUE(p.host().Committed(BLKFLAG_PROGRAM, c.reserve_start - 1));
      for (u32 b = c.reserve_start; b < 2048; ++b)
        ASSERT_FALSE(p.host().Committed(BLKFLAG_PROGRAM, b)) << b;
      EXPECT_EQ(p.Translate(c.boot_blocks - 1),
                (std::array<u32, 4>{c.boot_blocks - 1, c.boot_blocks - 1, c.boot_blocks - 1,
                                    c.boot_blocks - 1}));
      // Past the maps: no block to hand out.
      EXPECT_EQ(Raised([&] { p.Translate(c.boot_blocks); }).Code(), ALG_ERR_RANGE);
    }
  // A short image is cut to itself.
  Geometry g = Geo();
  g.img_blocks = 12;
  Pan p(kNoMap, g);
  ASSERT_FALSE(p.Start());
  EXPECT_EQ(p.drv().mgr()->NumBlocksProgGet(), 12u);
}

TEST(PanNoMap, GeometriesRefused) {
  for (u32 id : {kNoMap, kConfig}) {
    // x16 with 2048-byte pages has 1024 main words; 2048 words with 32 pages; 4096 with 128.
    for (const Geometry& g : {Geo(1024, 64, 16), Geo(2048, 32), Geo(4096, 128)}) {
      Pan p(id, g);
      const HostError e = Raised([&] { p.drv().SetUp(); });
      EXPECT_EQ(e.Code(), ALG_ERR_RANGE);
      EXPECT_EQ(e.Text(), "Device with these parameters is not found in table");
    }
    // A device smaller than its boot area.
    Pan p(id, Geo(512, 32, 8, 1000));
    const HostError e = Raised([&] { p.drv().SetUp(); });
    EXPECT_EQ(e.Code(), ALG_ERR_GENERAL);
    EXPECT_EQ(e.Text(), "Boot area exceeds device size.");
  }
}

// The k-th bad data block gets the (k + 1)-th good block counted down from the area's top; bad
// reserve blocks keep their number; blocks past the area are not used.
TEST(PanNoMap, Replacements) {
  struct Case {
    std::vector<u32> bad;
    std::map<u32, u32> moved;
  };
  const Case cases[] = {
      {{3, 4, 511}, {{3, 510}, {4, 509}}},
      {{5, 511}, {{5, 510}}},
      {{5, 600}, {{5, 511}}},
      {{0, 479}, {{0, 511}, {479, 510}}},
      {{1, 2, 509, 510, 511, 700}, {{1, 508}, {2, 507}}},
      {{480, 500}, {}},
  };
  for (u32 id : {kNoMap, kConfig}) {
    std::array<std::vector<u32>, 4> bad;
    for (u32 d = 0; d < 4; ++d) bad[d] = cases[d].bad;
    Pan p(id);
    p.Start(bad);
    for (u32 d = 0; d < 4; ++d) EXPECT_EQ(p.Moved(d, 512), cases[d].moved) << id << " DUT " << d;
    Pan q(id);
    ASSERT_FALSE(q.Start({cases[4].bad, cases[5].bad, {}, {}}));
    EXPECT_EQ(q.Moved(0, 512), cases[4].moved);
    EXPECT_EQ(q.Moved(1, 512), cases[5].moved);
  }
}

// 0x7F counts every listed block against the reserve; 0xA9 counts the boot area's against the
// allowance.
TEST(PanNoMap, SocketLimits) {
  // 33 bad blocks past the boot area: 0x7F fails the socket, 0xA9 does not count them.
  for (u32 id : {kNoMap, kConfig}) {
    Pan p(id);
    ASSERT_FALSE(p.Start(On(0, Range(600, 33))));
    const bool failed = !p.host().FailReports().empty();
    EXPECT_EQ(failed, id == kNoMap);
    if (failed) {
      EXPECT_EQ(p.host().FailReports()[0].dut_mask, 1u);
      EXPECT_EQ(p.host().FailReports()[0].op, AlgorithmTypes::READ);
      EXPECT_EQ(p.host().EventLog().back(), "Too many bad blocks in SKT4 (33 bad blks)");
    }
    EXPECT_TRUE(p.Moved(0, 512).empty());
  }
  // 0xA9 with no allowance: DUT 1's one reserve block fails it (socket 3); its map stays.
  {
    Pan p(kConfig);
    p.host().SetValue("# of Allowable Bad Blocks in Boot Area", 0);
    ASSERT_FALSE(p.Start(On(1, {500})));
    ASSERT_EQ(p.host().FailReports().size(), 1u);
    EXPECT_EQ(p.host().FailReports()[0].dut_mask, 2u);
    EXPECT_EQ(p.host().EventLog().back(),
              "Too many bad blocks in Boot Storage Area of SKT3 (1 bad blks)");
    EXPECT_TRUE(p.Moved(1, 512).empty());
  }
  // An allowance below the reserve: two boot-area blocks fail the socket, which keeps its map.
  {
    Pan p(kConfig);
    p.host().SetValue("# of Allowable Bad Blocks in Boot Area", 1);
    ASSERT_FALSE(p.Start(On(2, {5, 511, 900})));
    ASSERT_EQ(p.host().FailReports().size(), 1u);
    EXPECT_EQ(p.host().FailReports()[0].dut_mask, 4u);
    EXPECT_EQ(p.host().EventLog().back(),
              "Too many bad blocks in Boot Storage Area of SKT2 (2 bad blks)");
    EXPECT_EQ(p.Moved(2, 512), (std::map<u32, u32>{{5, 510}}));
  }
  // The host answering 0 stops the job.
  {
    Pan p(kNoMap);
    p.host().SetFailReportAnswer(0);
    EXPECT_TRUE(p.Start(On(0, Range(600, 33))));
  }
}

// A socket failed for too many bad blocks still gets its map; when its reserve runs out the
// walk ends the job with error 40.
TEST(PanNoMap, ReserveUsedUp) {
  struct Case {
    u32 id;
    Geometry g;
    std::vector<u32> bad;
    std::string line;
  };
  const Case cases[] = {
      {kNoMap, Geo(), Range(100, 33), "Too many bad blocks in SKT4 (33 bad blks)"},
      {kConfig, Geo(512, 32), Range(100, 33),
       "Too many bad blocks in Boot Storage Area of SKT4 (33 bad blks)"},
  };
  for (const Case& c : cases) {
    Pan p(c.id, c.g);
    const HostError e = Raised([&] { p.Start(On(0, c.bad)); });
    EXPECT_EQ(e.Code(), ALG_ERR_RANGE);
    EXPECT_EQ(e.Text(), "Too many bad blocks in Device");
    ASSERT_EQ(p.host().FailReports().size(), 1u);
    EXPECT_EQ(p.host().EventLog().back(), c.line);
  }
  // 32 bad data blocks with a good reserve just fit.
  Pan p(kConfig, Geo(512, 32));
  ASSERT_FALSE(p.Start(On(0, Range(100, 32))));
  EXPECT_EQ(p.Translate(100)[0], 1023u);
  EXPECT_EQ(p.Translate(131)[0], 992u);
}

}  // namespace
