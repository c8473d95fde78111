// Helpers for the MediaTek file-transfer scheme tests: the geometry, the 64 partition
// parameters, an image with a region table, and the expected placement on a socket.
#pragma once
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "schemes/soc/MTK_SpareArea.h"
#include "sim/Host.h"
#include "support/HostChecks.h"
#include "support/SchemeDriver.h"

namespace mtktest {

constexpr u32 kScheme = 0x63;
constexpr u32 kNone = 0xFFFFFFFFu;

struct Part {
  u32 start, size, code, mflag;
};
constexpr Part kAbsent{kNone, 0, 1, 0};

// 600 blocks of 4 pages of 2048 + 64 bytes, x8, up to 20 bad blocks.
inline schemetest::Geometry Geometry600() {
  schemetest::Geometry g;
  g.dev_blocks = 600;
  g.img_blocks = 600;
  g.pages_per_block = 4;
  g.blk_bad_max = 20;
  g.main_words = 2048;
  g.spare_words = 64;
  return g;
}

inline std::string Name(u32 n, const char* what) {
  return "MTK Partition " + std::to_string(n) + " " + what;
}

inline void SetPartitions(sim::Host& host, const std::vector<Part>& parts) {
  for (u32 i = 0; i < 16; ++i) {
    const Part p = i < parts.size() ? parts[i] : kAbsent;
    host.SetValue(Name(i + 1, "Start"), p.start);
    host.SetValue(Name(i + 1, "Size"), p.size);
    host.SetValue(Name(i + 1, "CodeFlag"), p.code);
    host.SetValue(Name(i + 1, "MFlag"), p.mflag);
  }
}

// The pattern image of blocks [0, table_block] with the region table written at table_block.
inline std::vector<u8> ImageWithTable(const schemetest::Geometry& g, u32 table_block,
                                      const std::vector<u32>& values) {
  schemetest::Geometry ig = g;
  ig.img_blocks = table_block + 1;
  std::vector<u8> image = schemetest::SchemeDriver::PatternImage(ig);
  const size_t at = static_cast<size_t>(table_block * g.BlockBytes());
  for (size_t i = 0; i < values.size(); ++i)
    for (int k = 0; k < 4; ++k) image.at(at + 4 * i + k) = static_cast<u8>(values[i] >> (8 * k));
  return image;
}

inline u32 Le32(const std::vector<u8>& p, size_t at) {
  return u32{p[at]} | u32{p[at + 1]} << 8 | u32{p[at + 2]} << 16 | u32{p[at + 3]} << 24;
}
inline u32 Le16(const std::vector<u8>& p, size_t at) { return u32{p[at]} | u32{p[at + 1]} << 8; }

// A generated page of generation A: the version 1 spare area recomputed over the page.
inline std::vector<u8> WithSpare(std::vector<u8> page, u32 main_words, u32 word_bytes,
                                 u32 spare_bytes, bool header, u32 value) {
  mtk::SpareArea sa({mtk::Generation::A, main_words, word_bytes, spare_bytes, false});
  const u32 main = main_words * word_bytes;
  sa.SetSpareAreaValues(page.data(), page.data() + main, header, value);
  return page;
}

// Good blocks of [from, to) on a socket with the given bad blocks.
inline std::vector<u32> Good(const std::vector<u32>& bad, u32 from, u32 to) {
  std::vector<u32> out;
  for (u32 b = from; b < to; ++b)
    if (std::find(bad.begin(), bad.end(), b) == bad.end()) out.push_back(b);
  return out;
}

}  // namespace mtktest

namespace mtktest {
using hostcheck::Logged;

// The text of the error the driver's set-up raises: error 553 from the scheme's file; "" when
// set-up passes.
inline std::string SetUpError(schemetest::SchemeDriver& drv, const char* file) {
  try {
    drv.SetUp();
  } catch (const HostError& e) {
    EXPECT_EQ(e.Code(), 553u);
    EXPECT_EQ(drv.host().Errors().back().file, file);
    return drv.host().Errors().back().text;
  }
  return "";
}

// The page the scheme hands DUT dut for a logical page of the driver's image (without
// programming it).
inline std::vector<u8> SchemePage(schemetest::SchemeDriver& drv, u32 dut, u32 block, u32 page) {
  u8* image = const_cast<u8*>(drv.Image().data());
  ImagePageInfo w{};
  w.beg_data_p = image;
  w.end_data_p = image + drv.Image().size() - 1;
  w.num_blocks = drv.geometry().img_blocks;
  w.sb_img_offset = ~0ull;
  BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_COMMON;
  u8* data[4] = {};
  drv.mgr()->PageDataGet(block, page, mode, data, w);
  const u8* p = mode == BadBlockMgr::DATA_MODE_PER_DUT ? data[dut] : data[0];
  return std::vector<u8>(p, p + drv.geometry().PageBytes());
}
}  // namespace mtktest

// The MTK NAND FDM 4.5 scheme: five parameters per partition, then "Version" and "Feature set".
namespace mtktest {

constexpr u32 kFdm45 = 0x9D;

struct Fdm45Part {
  u32 start, size, code, mrflag, max_blocks;
};
constexpr Fdm45Part kFdm45Absent{kNone, 0, 1, 0, 0};

inline void SetFdm45(sim::Host& host, const std::vector<Fdm45Part>& parts, u32 version,
                     u32 feature_set) {
  for (u32 i = 0; i < 16; ++i) {
    const Fdm45Part p = i < parts.size() ? parts[i] : kFdm45Absent;
    host.SetValue(Name(i + 1, "Start"), p.start);
    host.SetValue(Name(i + 1, "Size"), p.size);
    host.SetValue(Name(i + 1, "CodeFlag"), p.code);
    host.SetValue(Name(i + 1, "MRFlag"), p.mrflag);
    host.SetValue(Name(i + 1, "Max blocks"), p.max_blocks);
  }
  host.SetValue("Version", version);
  host.SetValue("Feature set", feature_set);
}

// A generated page with the version 2 spare area of generation A on a 2048-byte x8 page, built
// from the code bytes: per 512-byte sector s, the codes of its halves at spare 16s + 8 and
// 16s + 11, and on a header page (sectors 0 and 1 only) the code of spare 16s .. 16s + 7 at
// 16s + 14.
inline std::vector<u8> WithSpareV2(std::vector<u8> page, bool header) {
  u8* spare = page.data() + 2048;
  for (u32 s = 0; s < (header ? 2u : 4u); ++s) {
    mtk::make_ecc_256_ECC2(spare + 16 * s + 8, page.data() + 512 * s);
    mtk::make_ecc_256_ECC2(spare + 16 * s + 11, page.data() + 512 * s + 256);
    if (header) mtk::make_ecc_8_ECC2(spare + 16 * s + 14, spare + 16 * s);
  }
  return page;
}

inline void PutLe32(std::vector<u8>& p, size_t at, u32 v) {
  for (int k = 0; k < 4; ++k) p.at(at + k) = static_cast<u8>(v >> (8 * k));
}

}  // namespace mtktest
