// Shared pieces of the SG table tests: the table pages as the devices should hold them, built
// from the format's definition (a bit-by-bit Hamming code, the BCH sector layout), the partition
// parameters with their Attribute, and bad blocks marked the way these schemes scan them (spare
// byte 48).
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "ecc/BCHEncoder.h"
#include "sim/Host.h"
#include "sim/NandDevice.h"
#include "table/TableSupport.h"

namespace sgtest {

constexpr u32 kPageBytes = 2112;
constexpr u32 kNone = 0xFFFFFFFFu;

// The 16-bit code of one 256-byte chunk, bit by bit from its definition.
inline u16 ReferenceEcc1(const u8* chunk) {
  u32 code = 0;
  for (u32 p = 0; p < 2048; ++p) {
    if (((chunk[p / 8] >> (p % 8)) & 1) == 0) continue;
    for (u32 k = 0; k <= 10; ++k)
      if (p >> k & 1) code ^= 1u << k;
    if ((p & 1) == 0) code ^= 1u << 12;
    if ((p & 2) == 0) code ^= 1u << 13;
    if (__builtin_popcount(p >> 2) % 2 == 0) code ^= 1u << 15;
  }
  return static_cast<u16>(code);
}

enum class Ecc { None, Hamming, Bch };

struct Form {
  u32 z;           // header bytes 20 .. z - 1 are 0x00
  u32 map_length;  // header field at 12
  Ecc ecc;
};

inline void PutLe32(std::vector<u8>& page, u32 at, u32 v) {
  for (u32 k = 0; k < 4; ++k) page[at + k] = static_cast<u8>(v >> (8 * k));
}

inline void AddEcc(std::vector<u8>& page, Ecc ecc) {
  if (ecc == Ecc::Hamming) {
    for (u32 s = 0; s < 8; ++s) {
      const u16 c = ReferenceEcc1(page.data() + 256 * s);
      page[2048 + 2 * s] = static_cast<u8>(c);
      page[2048 + 2 * s + 1] = static_cast<u8>(c >> 8);
    }
  } else if (ecc == Ecc::Bch) {
    std::vector<u8> out(kPageBytes);
    std::memcpy(out.data(), page.data(), 1024);
    ecc::Ecc_bch_1kIn_Out32Byte(page.data(), out.data() + 1024);
    std::memcpy(out.data() + 1056, page.data() + 1024, 1024);
    ecc::Ecc_bch_1kIn_Out32Byte(page.data() + 1024, out.data() + 2080);
    page = out;
  }
}

inline std::vector<u8> Header(const Form& f, u32 copy, u32 bad_count) {
  std::vector<u8> page(kPageBytes, 0xFF);
  std::fill(page.begin(), page.begin() + f.z, 0x00);
  const u8 sig[4] = {0x42, 0x42, 0x54, 0x00};
  std::copy(sig, sig + 4, page.begin());
  PutLe32(page, 8, copy);
  PutLe32(page, 12, f.map_length);
  PutLe32(page, 16, bad_count);
  AddEcc(page, f.ecc);
  return page;
}

inline std::vector<u8> Map(const Form& f, const std::vector<u32>& bad) {
  std::vector<u8> page(kPageBytes, 0xFF);
  for (u32 b : bad) page[b / 4] = static_cast<u8>(page[b / 4] & ~(3u << (2 * (b % 4))));
  AddEcc(page, f.ecc);
  return page;
}

// The highest good block and the next good block below it.
inline std::array<u32, 2> TableBlocks(const std::vector<u32>& bad, u32 blocks) {
  std::array<u32, 2> out{};
  u32 b = blocks;
  for (u32& t : out) {
    do --b;
    while (std::find(bad.begin(), bad.end(), b) != bad.end());
    t = b;
  }
  return out;
}

// QMP partitions with their Attribute (unused ones all 0xFFFFFFFF).
inline void SetPartitions(sim::Host& host, const std::vector<tabletest::Part>& parts) {
  tabletest::SetPartitions(host, parts);
  for (u32 i = 0; i < 16; ++i)
    host.SetValue("QMP Partition " + std::to_string(i + 1) + " Attribute",
                  i < parts.size() ? i : kNone);
}

// Factory bad blocks as these schemes find them (the mark at spare byte 48): pages 0 and 1 read
// all 0x00.
inline void MarkBad(sim::NandDevice& dev, const std::vector<u32>& bad) {
  for (u32 b : bad)
    for (u32 p : {0u, 1u}) dev.SetPage(b, p, std::vector<u8>(dev.geometry().PageBytes(), 0x00));
}

// Every programmed page of one device copied into another (a job from a device's dump);
// without_marks leaves out the pages that read all 0x00 (the factory marks).
inline void CopyContents(const sim::NandDevice& from, sim::NandDevice& to, bool without_marks) {
  const sim::NandGeometry& g = from.geometry();
  for (u32 b = 0; b < g.blocks; ++b)
    for (u32 p = 0; p < g.pages_per_block; ++p) {
      if (from.PageErased(b, p)) continue;
      const std::vector<u8> page = from.Page(b, p);
      if (without_marks && std::all_of(page.begin(), page.end(), [](u8 v) { return v == 0; }))
        continue;
      to.SetPage(b, p, page);
    }
}

}  // namespace sgtest
