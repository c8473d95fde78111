// "Datalight FlashFX Pro 3.0", "Datalight FlashFX Pro 4.1", "FlashFX Pro 4.1 with OMAP" and
// in whole jobs on the simulated programmer with this build's device (1024 blocks of 64 pages of
// 2048 + 64 bytes, x8): RBA 1000 .. 1023, 1002 logical blocks; four sockets with their own bad
// blocks in both areas.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "alg/devdef.h"
#include "ecc/crc.h"
#include "alg/stdnand.h"
#include "host/LM_Phapi.h"
#include "platform/debug.h"
#include "schemes/reserve_fs/DbbmHeader.h"
#include "schemes/reserve_fs/FlashFXBMP.h"
#include "sim/Programmer.h"
#include "tests/flashfx/FlashFXSupport.h"
#include "tests/ops/OpsJob.h"
#include "tests/support/AlgJob.h"

namespace {

constexpr u32 kPages = opstest::kPages;
constexpr u32 kPageBytes = opstest::kPageBytes;
constexpr u32 kMain = opstest::kMainBytes;

const std::array<std::vector<u32>, 4> kBad = {{{3, 1023}, {2, 7, 1010}, {}, {5, 1020, 1022}}};

class FfxJob {
 public:
  explicit FfxJob(u32 scheme, const std::array<std::vector<u32>, 4>& bad = kBad) {
    platform::DebugTake();
    sim::ProgrammerConfig pc;
    for (int d = 0; d < 4; ++d) pc.sockets[d].bad_blocks = bad[d];
    prog_ = std::make_unique<sim::Programmer>(pc);
    for (int d = 0; d < 4; ++d)
      for (u32 b : bad[d]) marks_[{d, b}] = dev(d).ProgramCount(b, 0);
    parms_ = _parms;
    params_ = alg_params;
    host().SetJobType(1);
    host().SetValue("Bad block handling type", scheme);
  }
  ~FfxJob() { algjob::Close(nand_); }
  FfxJob(const FfxJob&) = delete;
  FfxJob& operator=(const FfxJob&) = delete;
  sim::Host& host() { return prog_->host(); }
  sim::NandDevice& dev(int d) { return *prog_->nand(d); }
  u32 Mark(int d, u32 b) const { return marks_.at({d, b}); }

  void Start() {
    nand_ = StdNand::CreateObj(&parms_, &_pins, _sects, &params_, 0, 0, 0, 0, 0, false);
    ASSERT_NE(nand_, nullptr);
    algjob::PowerUp(*nand_, host());
  }
  // Program or verify logical blocks beg .. beg + num - 1 from a window of their own.
  ALG_RESULT Run(u32 beg, u32 num, bool program) {
    return algjob::RunBlocks(*nand_, buf_, beg, num, kPages, kPageBytes, program,
                             opstest::ImagePage);
  }

 private:
  std::unique_ptr<sim::Programmer> prog_;
  DEVPARMS parms_{};
  StdNandParamsPins params_{};
  StdNand* nand_ = nullptr;
  std::vector<u8> buf_;
  std::map<std::pair<int, u32>, u32> marks_;
};

// What each socket's devices hold: the RBA map (entries other than FREE), the map blocks (copy
// 0, copy 1) and the replacements.
struct Layout {
  std::array<std::map<u32, u32>, 4> maps;
  std::array<std::array<u32, 2>, 4> map_blocks;
  std::array<std::map<u32, u32>, 4> replaced;
};

// 0x4C and 0xD2: replacements from the top, bad RBA blocks marked.
const Layout kFromTop = {
    {{{{0, FlashFXBMP::BAD}, {1, FlashFXBMP::MAP}, {2, FlashFXBMP::MAP}, {3, 0x80000003}},
      {{0, FlashFXBMP::MAP}, {1, FlashFXBMP::MAP}, {2, 0x80000002}, {3, 0x80000007},
       {13, FlashFXBMP::BAD}},
      {{0, FlashFXBMP::MAP}, {1, FlashFXBMP::MAP}},
      {{0, 0x80000005}, {1, FlashFXBMP::BAD}, {3, FlashFXBMP::BAD}, {4, FlashFXBMP::MAP},
       {5, FlashFXBMP::MAP}}}},
    {{{1021, 1022}, {1022, 1023}, {1022, 1023}, {1018, 1019}}},
    {{{{3, 1020}}, {{2, 1021}, {7, 1020}}, {}, {{5, 1023}}}},
};
// 0x8E: the map pair first, below the bad and given-up top blocks, then the replacements; bad
// RBA blocks below the last replacement stay free.
const Layout kTopDown = {
    {{{{0, FlashFXBMP::BAD}, {1, FlashFXBMP::MAP}, {2, FlashFXBMP::MAP}, {3, 0x80000003}},
      {{0, FlashFXBMP::MAP}, {1, FlashFXBMP::MAP}, {2, 0x80000002}, {3, 0x80000007}},
      {{0, FlashFXBMP::MAP}, {1, FlashFXBMP::MAP}},
      {{0, FlashFXBMP::BAD}, {1, FlashFXBMP::BAD}, {2, FlashFXBMP::BAD}, {3, FlashFXBMP::BAD},
       {4, FlashFXBMP::MAP}, {5, FlashFXBMP::MAP}, {6, 0x80000005}}}},
    {{{1021, 1022}, {1022, 1023}, {1022, 1023}, {1018, 1019}}},
    {{{{3, 1020}}, {{2, 1021}, {7, 1020}}, {}, {{5, 1017}}}},
};

// Whole job: the first 12 data blocks (all UBA bad blocks among them) and the two map blocks,
// programmed and verified; what each device holds afterwards.
void WholeJob(u32 scheme, const Layout& layout) {
  FfxJob job(scheme);
  job.Start();
  ASSERT_TRUE(job.host().FailReports().empty());
  ASSERT_EQ(job.Run(0, 12, true), ALG_RESULT_OK);
  ASSERT_EQ(job.Run(1000, 2, true), ALG_RESULT_OK);
  ASSERT_EQ(job.Run(0, 12, false), ALG_RESULT_OK);
  ASSERT_EQ(job.Run(1000, 2, false), ALG_RESULT_OK);
  EXPECT_TRUE(job.host().FailReports().empty());

  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    // Image data: each bad block's on its replacement, the others in place.
    for (u32 l = 0; l < 12; ++l) {
      auto it = layout.replaced[d].find(l);
      const u32 at = it == layout.replaced[d].end() ? l : it->second;
      for (u32 p = 0; p < kPages; p += 9)
        ASSERT_EQ(job.dev(d).Page(at, p), opstest::ImagePage(l, p)) << l << " page " << p;
    }
    for (u32 b : kBad[d]) EXPECT_EQ(job.dev(d).ProgramCount(b, 0), job.Mark(d, b)) << b;

    // The BMP pages: the header, this socket's map, spare 0xFF but for 0xD2's status and ECC,
    // 0xD4's cleared byte 3 and 0x8E's Monahans codes.
    for (u32 c = 0; c < 2; ++c) {
      const std::vector<u8> page = job.dev(d).Page(layout.map_blocks[d][c], 0);
      const u8 copy = c == 0 ? 0x00 : 0xFF;
      EXPECT_EQ(ffxtest::Slice(page.data(), 0, 32),
                (std::vector<u8>{0xDB, 0xC0, 0x95, 0x77, 0x7A, 0x5C, 0xF7, 0x2C, 0xE8, 0x03, 0x00,
                                 0x80, 0x11, 0x80, copy, copy, 0xE8, 0x03, 0x00, 0x80, 0x11, 0x80,
                                 0x00, 0x08, 0xFF, 0xFF, 0x18, 0x80, 0x18, 0x80, 0xFF, 0xFF}));
      for (u32 e = 0; e < 504; ++e) {
        auto it = layout.maps[d].find(e);
        ASSERT_EQ(ffxtest::Le32(&page[32 + 4 * e]), it == layout.maps[d].end() ? FlashFXBMP::FREE
                                                                        : it->second)
            << "copy " << c << " entry " << e;
      }
      std::vector<u8> spare(64, 0xFF);
      if (scheme == ffxtest::kFFX41) {
        spare[7] = 0x0F;
        u8 code[3];
        FlashFXBMP::DclEcc3(page.data(), code);
        std::copy(code, code + 3, spare.begin() + 8);
        std::copy(code, code + 3, spare.begin() + 12);
      }
      // 0xD4: byte 3 of the spare cleared, nothing else added.
      if (scheme == ffxtest::kFFX41Omap) spare[3] = 0x00;
      if (scheme == ffxtest::kFFX3Marvell)
        for (u32 i = 0; i < 4; ++i) {
          const std::vector<u8> code = ffxtest::MonahansReference(&page[512 * i]);
          std::copy(code.begin(), code.end(), spare.begin() + 40 + 6 * i);
        }
      EXPECT_EQ(ffxtest::Slice(page.data(), kMain, 64), spare) << "copy " << c;
      // The rest of the map blocks is erased-looking 0xFF, programmed.
      EXPECT_EQ(job.dev(d).Page(layout.map_blocks[d][c], 33), std::vector<u8>(kPageBytes, 0xFF));
      EXPECT_EQ(job.dev(d).ProgramCount(layout.map_blocks[d][c], 33), 1u);
    }
    // Nothing else in the RBA was programmed.
    for (u32 b = 1000; b < 1024; ++b) {
      if (std::find(kBad[d].begin(), kBad[d].end(), b) != kBad[d].end()) continue;
      if (b == layout.map_blocks[d][0] || b == layout.map_blocks[d][1]) continue;
      bool replacement = false;
      for (const auto& [from, to] : layout.replaced[d]) replacement |= to == b;
      if (!replacement) {
        EXPECT_EQ(job.dev(d).ProgramCount(b, 0), 0u) << b;
      }
    }
  }
}

TEST(FlashFXJob, FlashFX3OnFourSockets) { WholeJob(ffxtest::kFFX3, kFromTop); }
TEST(FlashFXJob, FlashFX41OnFourSockets) { WholeJob(ffxtest::kFFX41, kFromTop); }
TEST(FlashFXJob, FlashFX41OmapOnFourSockets) { WholeJob(ffxtest::kFFX41Omap, kFromTop); }
TEST(FlashFXJob, FlashFX3MarvellOnFourSockets) { WholeJob(ffxtest::kFFX3Marvell, kTopDown); }

// "TI X-Loader and FFX3.0" with the default areas: image 1 in 0 .. 52, image 2 in 53 .. 164,
// the FlashFX area from 165 with the RBA of the job's 20 bad blocks, 1004 .. 1023 (F = 859,
// R = 20, U = 839). The windows cover both images' ends, their paddings, the first FlashFX
// blocks, every bad block and the map blocks.
TEST(FlashFXJob, TIXLoaderOnFourSockets) {
  const std::array<std::vector<u32>, 4> bad = {
      {{3, 1023}, {60, 170, 1010}, {}, {52, 100, 200, 1021, 1022}}};
  const std::array<std::map<u32, u32>, 4> maps = {{
      {{0, FlashFXBMP::BAD}, {1, FlashFXBMP::MAP}, {2, FlashFXBMP::MAP}},
      {{0, FlashFXBMP::MAP}, {1, FlashFXBMP::MAP}, {2, 0x80000005}},
      {{0, FlashFXBMP::MAP}, {1, FlashFXBMP::MAP}},
      {{0, FlashFXBMP::BAD}, {1, FlashFXBMP::BAD}, {2, FlashFXBMP::BAD}, {3, FlashFXBMP::MAP},
       {4, FlashFXBMP::MAP}, {5, 0x00000023}},
  }};
  const std::array<std::array<u32, 2>, 4> map_blocks = {
      {{1021, 1022}, {1022, 1023}, {1022, 1023}, {1019, 1020}}};
  const std::array<std::map<u32, u32>, 4> fs_replaced = {{{}, {{170, 1021}}, {}, {{200, 1018}}}};
  const std::vector<std::pair<u32, u32>> windows = {{0, 8},    {44, 9},   {53, 9},  {100, 10},
                                                    {160, 12}, {198, 4}, {1004, 2}};

  FfxJob job(ffxtest::kTIXLoader, bad);
  job.Start();
  ASSERT_TRUE(job.host().FailReports().empty());
  for (bool program : {true, false})
    for (const auto& [beg, num] : windows) ASSERT_EQ(job.Run(beg, num, program), ALG_RESULT_OK);
  EXPECT_TRUE(job.host().FailReports().empty());

  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    const auto is_bad = [&](u32 b) {
      return std::find(bad[d].begin(), bad[d].end(), b) != bad[d].end();
    };
    // Where each logical block went: a boot image skips its bad blocks from its start on.
    std::map<u32, u32> at;
    for (const auto& [from, to] : std::vector<std::pair<u32, u32>>{{0, 52}, {53, 109}}) {
      u32 b = from;
      for (u32 l = from; l < to; ++l, ++b) {
        while (is_bad(b)) ++b;
        at[l] = b;
      }
    }
    for (u32 l = 165; l < 1004; ++l) at[l] = fs_replaced[d].count(l) ? fs_replaced[d].at(l) : l;
    std::vector<u32> used;
    for (const auto& [beg, num] : windows)
      for (u32 l = beg; l < beg + num && l < 1004; ++l) {
        if (at.count(l) == 0) continue;  // padding: not programmed
        used.push_back(at[l]);
        for (u32 p = 0; p < kPages; p += 9)
          ASSERT_EQ(job.dev(d).Page(at[l], p), opstest::ImagePage(l, p)) << l << " page " << p;
      }
    // Padding blocks are left erased unless an image slid into them.
    for (u32 b : {52u, 109u, 110u, 140u, 164u})
      if (!is_bad(b) && std::find(used.begin(), used.end(), b) == used.end()) {
        EXPECT_EQ(job.dev(d).ProgramCount(b, 0), 0u) << b;
      }
    for (u32 b : bad[d]) EXPECT_EQ(job.dev(d).ProgramCount(b, 0), job.Mark(d, b)) << b;

    for (u32 c = 0; c < 2; ++c) {
      const std::vector<u8> page = job.dev(d).Page(map_blocks[d][c], 0);
      const u8 copy = c == 0 ? 0x00 : 0xFF;
      EXPECT_EQ(ffxtest::Slice(page.data(), 0, 32),
                (std::vector<u8>{0xDB, 0xC0, 0x95, 0x77, 0x7A, 0x5C, 0xF7, 0x2C, 0x47, 0x03, 0x00,
                                 0x80, 0x00, 0x80, copy, copy, 0x47, 0x03, 0x00, 0x80, 0x00, 0x80,
                                 0x00, 0x08, 0xFF, 0xFF, 0x14, 0x80, 0x14, 0x80, 0xFF, 0xFF}));
      for (u32 e = 0; e < 504; ++e) {
        auto it = maps[d].find(e);
        ASSERT_EQ(ffxtest::Le32(&page[32 + 4 * e]), it == maps[d].end() ? FlashFXBMP::FREE
                                                                        : it->second)
            << "copy " << c << " entry " << e;
      }
      EXPECT_EQ(ffxtest::Slice(page.data(), kMain, 64), std::vector<u8>(64, 0xFF));
      EXPECT_EQ(job.dev(d).ProgramCount(map_blocks[d][c], 40), 1u);
    }
    // Nothing else in the RBA was programmed.
    for (u32 b = 1004; b < 1024; ++b) {
      if (is_bad(b) || b == map_blocks[d][0] || b == map_blocks[d][1]) continue;
      if (std::find(used.begin(), used.end(), b) != used.end()) continue;
      EXPECT_EQ(job.dev(d).ProgramCount(b, 0), 0u) << b;
    }
  }
}

// The software Hamming code of 512 bytes as stored: complemented, low byte first.
std::vector<u8> SwEccStored(const u8* data) {
  const u32 c = ~ffxtest::SwEccReference(data);
  return {static_cast<u8>(c), static_cast<u8>(c >> 8), static_cast<u8>(c >> 16)};
}

// The dBBM header a socket's header page holds: reserve R, header and second
// header block, replacements (replacement block -> bad block) and bad reserve
// blocks that stand for themselves.
std::vector<u8> DbbmReference(u32 reserve, u32 header, u32 next,
                              const std::map<u32, u32> &entries) {
  std::vector<u8> h(48 + 4 * reserve, 0xFF);
  const auto le = [&](u32 at, u32 v, u32 n) {
    for (u32 i = 0; i < n; ++i) h[at + i] = static_cast<u8>(v >> (8 * i));
  };
  std::copy_n("dBBM5.00", 8, h.begin());
  le(8, 0, 4);
  le(12, 12, 4);
  le(16, kPages, 2);
  h[18] = 11;
  h[19] = 0;
  le(20, reserve, 2);
  le(22, 0, 2);
  le(24, 1024 - reserve, 4);
  le(28, reserve, 4);
  le(32, 1, 4);
  le(36, next, 3);
  h[39] = 0;
  le(40, 0, 4);
  le(44, 0, 4);
  for (const auto &[block, value] : entries) le(48 + 4 * (1023 - block), value, 4);
  le(48 + 4 * (1023 - header), header | 0x10000000, 4);
  le(48 + 4 * (1023 - next), next | 0x10000000, 4);
  le(44, ecc::crc32_ieee(h.data(), h.size()), 4);
  return h;
}

struct DbbmCase {
  u32 scheme;
  u32 header_logical;
  u32 reserve;                               // m_blk_bad_max + 2
  std::array<std::array<u32, 2>, 4> header;  // header block, second header block
  std::array<std::map<u32, u32>, 4> replaced;
};

// Whole job of a dBBM scheme: blocks 0 .. 11, the two image blocks below the
// deselected reserve and the header block, programmed and verified; the header
// page and the image data per socket.
void DbbmJob(const DbbmCase &c) {
  const std::array<std::vector<u32>, 4> bad = {{{3, 1023}, {2, 7, 1010}, {}, {5, 1020, 1022}}};
  FfxJob job(c.scheme, bad);
  if (c.scheme == 0x107) job.host().SetValue("ECC store from", 8);
  job.Start();
  ASSERT_TRUE(job.host().FailReports().empty());
  const u32 floor = 1024 - (c.reserve - 2);
  for (bool program : {true, false}) {
    ASSERT_EQ(job.Run(0, 12, program), ALG_RESULT_OK);
    ASSERT_EQ(job.Run(floor - 2, 2, program), ALG_RESULT_OK);
    ASSERT_EQ(job.Run(c.header_logical, 1, program), ALG_RESULT_OK);
  }
  EXPECT_TRUE(job.host().FailReports().empty());

  for (int d = 0; d < 4; ++d) {
    SCOPED_TRACE("DUT " + std::to_string(d));
    const auto is_bad = [&](u32 b) {
      return std::find(bad[d].begin(), bad[d].end(), b) != bad[d].end();
    };
    std::vector<u32> data_blocks = {floor - 2, floor - 1};
    for (u32 l = 0; l < 12; ++l) data_blocks.push_back(l);
    std::vector<u32> used;
    for (u32 l : data_blocks) {
      auto it = c.replaced[d].find(l);
      const u32 at = it == c.replaced[d].end() ? l : it->second;
      if (it != c.replaced[d].end()) {
        // A replacement is a deselected reserve block, never a programmed image
        // block.
        EXPECT_GE(at, floor) << l;
        EXPECT_FALSE(is_bad(at));
      }
      used.push_back(at);
      for (u32 p = 0; p < kPages; p += 9)
        ASSERT_EQ(job.dev(d).Page(at, p), opstest::ImagePage(l, p)) << l << " page " << p;
    }
    for (u32 b : bad[d]) EXPECT_EQ(job.dev(d).ProgramCount(b, 0), job.Mark(d, b)) << b;

    const auto [header, next] = c.header[d];
    std::map<u32, u32> entries;
    for (const auto &[from, to] : c.replaced[d]) entries[to] = from;
    for (u32 b : bad[d])
      if (b > floor) entries[b] = b;
    const std::vector<u8> expect = DbbmReference(c.reserve, header, next, entries);
    const std::vector<u8> page = job.dev(d).Page(header, 0);
    EXPECT_EQ(ffxtest::Slice(page.data(), 0, expect.size()), expect);
    // The CRC is a plain CRC-32 of the header with its field zero.
    std::vector<u8> zeroed(page.begin(), page.begin() + static_cast<long>(expect.size()));
    std::fill_n(zeroed.begin() + 44, 4, 0);
    EXPECT_EQ(ffxtest::Le32(&page[44]), ecc::crc32_ieee(zeroed.data(), zeroed.size()));
    for (u32 k = static_cast<u32>(expect.size()); k < kMain; ++k) ASSERT_EQ(page[k], 0xFF) << k;

    // The spare: the image page's, with the scheme's tag and codes.
    const std::vector<u8> image = opstest::ImagePage(c.header_logical, 0);
    std::vector<u8> spare(image.begin() + kMain, image.end());
    if (c.scheme == 0xD0) {
      const u8 tag[5] = {0x42, 0x64, 0xD9, 0x12, 0x0F};
      std::copy(tag, tag + 5, spare.begin() + 1);
      for (u32 i = 0; i < 4; ++i) {
        const std::vector<u8> code = SwEccStored(&page[512 * i]);
        std::copy(code.begin(), code.end(), spare.begin() + 32 + 3 * i);
      }
      std::vector<u8> tagged(512, 0xFF);
      std::copy(spare.begin(), spare.begin() + 32, tagged.begin());
      const std::vector<u8> t = SwEccStored(tagged.data());
      spare[44] = t[0];
      spare[45] = static_cast<u8>((t[1] >> 4) | (t[2] << 4));
    }
    if (c.scheme == 0x107) {
      const u8 tag[6] = {0xFF, 0x0F, 0x42, 0x64, 0xD9, 0x12};
      std::copy(tag, tag + 6, spare.begin());
      spare[44] = spare[45] = 0xC2;
      for (u32 i = 0; i < 4; ++i) {
        const std::vector<u8> code = SwEccStored(&page[512 * i]);
        std::copy(code.begin(), code.end(), spare.begin() + 8 + 3 * i);
      }
    }
    EXPECT_EQ(ffxtest::Slice(page.data(), kMain, 64), spare);
    // The header block's other pages are the image's.
    EXPECT_EQ(job.dev(d).Page(header, 1), opstest::ImagePage(c.header_logical, 1));
    used.push_back(header);
    // Nothing else in the reserve was programmed, the second header block
    // included.
    for (u32 b = floor; b < 1024; ++b)
      if (!is_bad(b) && std::find(used.begin(), used.end(), b) == used.end()) {
        EXPECT_EQ(job.dev(d).ProgramCount(b, 0), 0u) << b;
      }
  }
}

// 1024 blocks: 0xCE/0xD0 reserve 26 (top 24 deselected but block 1022), 0x107
// reserve 22.
const DbbmCase kV33 = {0xCE,
                       1022,
                       26,
                       {{{1021, 1022}, {1022, 1023}, {1022, 1023}, {1021, 1023}}},
                       {{{{3, 1020}}, {{2, 1021}, {7, 1020}}, {}, {{5, 1019}}}}};

TEST(FlashFXJob, FlashFX33OnFourSockets) { DbbmJob(kV33); }
TEST(FlashFXJob, FlashFX33Bcm5892OnFourSockets) {
  DbbmCase c = kV33;
  c.scheme = 0xD0;
  DbbmJob(c);
}
TEST(FlashFXJob, FlashFXTeraOnFourSockets) {
  DbbmJob({0x107,
           1023,
           22,
           {{{1022, 1021}, {1023, 1022}, {1023, 1022}, {1021, 1019}}},
           {{{{3, 1020}}, {{2, 1021}, {7, 1020}}, {}, {{5, 1023}}}}});
}

}  // namespace
