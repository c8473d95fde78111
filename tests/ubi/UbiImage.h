// UBI image-header images for the scheme tests: a header block with the partition count, the 15
// records and flags, template pages, the partitions' data and blank blocks behind them.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ProgAPI.h"
#include "schemes/reserve_fs/BBMgr_UBIFSMPF.h"
#include "support/SchemeDriver.h"

namespace ubitest {

constexpr u32 kNone = 0xFFFFFFFFu;

struct Rec {
  u32 lstart, lsize, pstart, psize;
};

// 128 blocks of 16 pages of 2048 + 64 bytes, x8, a 100-block image range.
inline schemetest::Geometry Geometry2K(u8 width = 8) {
  schemetest::Geometry g;
  g.dev_blocks = 128;
  g.img_blocks = 100;
  g.pages_per_block = 16;
  g.blk_bad_max = 24;
  g.data_width = width;
  g.main_words = width == 16 ? 1024 : 2048;
  g.spare_words = width == 16 ? 32 : 64;
  return g;
}

inline void PutLe32(u8* p, u32 v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<u8>(v >> (8 * i));
}

// The template page the image carries for partition i: a tag in the main area, spare all 0xFF.
inline std::vector<u8> TemplatePage(const schemetest::Geometry& g, u32 i) {
  std::vector<u8> p(g.PageBytes(), 0xFF);
  const std::string tag = "UBI# template " + std::to_string(i);
  std::memcpy(p.data(), tag.data(), tag.size());
  for (u32 k = 64; k < g.MainBytes(); ++k) p[k] = static_cast<u8>(k ^ (i * 29));
  return p;
}

struct ImageSpec {
  u32 count = 0;
  std::vector<Rec> recs;
  std::vector<u8> flags;        // 15 entries at most; the rest 0
  u32 template_stride = 0;      // 0: one page
  u32 blocks = 0;               // image blocks; 0: the geometry's image range
  bool swap_table = false;      // x16: the table stored as bus words
};

// Block 0 the header, blocks 1 .. 1 + sum of LSize the pattern data, then all 0xFF.
inline std::vector<u8> MakeImage(const schemetest::Geometry& g, const ImageSpec& s) {
  const u32 blocks = s.blocks != 0 ? s.blocks : g.img_blocks;
  schemetest::Geometry pg = g;
  pg.img_blocks = blocks;
  std::vector<u8> image = schemetest::SchemeDriver::PatternImage(pg);
  u32 data_end = 1;
  for (const Rec& r : s.recs) data_end += r.lsize;
  const size_t bb = static_cast<size_t>(g.BlockBytes());
  std::fill(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(bb), 0xFF);
  if (data_end < blocks)
    std::fill(image.begin() + static_cast<std::ptrdiff_t>(data_end * bb), image.end(), 0xFF);
  PutLe32(&image[4], s.count);
  std::array<u8, 240> table{};
  for (size_t i = 0; i < s.recs.size() && i < 15; ++i) {
    PutLe32(&table[i * 16], s.recs[i].lstart);
    PutLe32(&table[i * 16 + 4], s.recs[i].lsize);
    PutLe32(&table[i * 16 + 8], s.recs[i].pstart);
    PutLe32(&table[i * 16 + 12], s.recs[i].psize);
  }
  if (s.swap_table)
    for (size_t i = 0; i < table.size(); i += 2) std::swap(table[i], table[i + 1]);
  std::memcpy(&image[512], table.data(), table.size());
  for (size_t i = 0; i < 15; ++i) image[752 + i] = i < s.flags.size() ? s.flags[i] : 0;
  const u32 stride = s.template_stride != 0 ? s.template_stride : g.PageBytes();
  for (u32 i = 0; i < 15 && (i + 1) * stride + g.PageBytes() <= image.size(); ++i) {
    if (i >= s.flags.size() || s.flags[i] != 1) continue;
    const std::vector<u8> t = TemplatePage(g, i);
    std::memcpy(&image[(i + 1) * stride], t.data(), t.size());
  }
  return image;
}

// The example: two UBI partitions on a 100-block range.
inline ImageSpec Example() {
  ImageSpec s;
  s.count = 2;
  s.recs = {{0, 10, 10, 20}, {10, 5, 30, 10}};
  s.flags = {1, 1};
  return s;
}

inline BBMgr_UBIFSMPF& Ubi(schemetest::SchemeDriver& drv) {
  auto* m = dynamic_cast<BBMgr_UBIFSMPF*>(drv.mgr());
  EXPECT_NE(m, nullptr);
  return *m;
}

// The map of every logical block on one DUT.
inline std::vector<u32> MapOf(schemetest::SchemeDriver& drv, u32 dut) {
  std::vector<u32> out;
  for (u32 l = 0; l < drv.geometry().img_blocks; ++l) {
    u32 phys[4] = {l, l, l, l};
    drv.mgr()->BlockNumTranslate(l, phys);
    out.push_back(phys[dut]);
  }
  return out;
}

// Runs SetUp and returns the error report it raised (code 0 when none).
inline HostError SetUpError(schemetest::SchemeDriver& drv) {
  try {
    drv.SetUp();
  } catch (const HostError& e) {
    return e;
  }
  return HostError(0, 0, "", "", false);
}

}  // namespace ubitest
