// Expected block-0 pages of the list/status, byte-table and boot-map schemes, built from their
// field layouts with codes computed bit by bit from their definitions.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "ecc/BCHEncoder.h"
#include "partition/PartitionJob.h"
#include "sim/Host.h"
#include "support/SkipWalk.h"
#include "table/TableJob.h"

namespace blk0test {

constexpr u32 kBtss = 0xED;
constexpr u32 kBlock0Bbt = 0x133;
constexpr u32 kEccBl = 0x105;

using Bytes = std::vector<u8>;
using parttest::Part;

// "QMP Partition N Start/End/Length" (and Attribute) for 16 partitions; those not given unused.
inline void SetPartitions(sim::Host& host, const std::vector<Part>& parts, bool attribute) {
  parttest::SetPartitions(host, parts);
  for (u32 i = 0; i < 16 && attribute; ++i)
    host.SetValue(parttest::Name("QMP", i + 1, "Attribute"), 0x10 + i);
}

// CRC-16, polynomial 0x8005, register from 0x4F4E, data bits most significant first.
inline u16 Crc16(const u8* data, size_t n) {
  u16 reg = 0x4F4E;
  for (size_t i = 0; i < n; ++i)
    for (int k = 7; k >= 0; --k) {
      const bool feedback = ((reg >> 15) & 1) != ((data[i] >> k) & 1);
      reg = static_cast<u16>(reg << 1);
      if (feedback) reg ^= 0x8005;
    }
  return reg;
}

// The m = 13, t = 8 BCH parity (13 bytes) over x^13 + x^4 + x^3 + x + 1, through the bit-serial
// division: data and parity bits in the given order.
inline Bytes Bch13(const u8* data, size_t n, bool lsb_first) {
  static const ecc::Gf2Poly g = ecc::BchGenerator(0x201B, 8);
  constexpr unsigned r = 104;
  std::array<bool, r> reg{};
  for (size_t i = 0; i < n; ++i)
    for (int k = 0; k < 8; ++k) {
      const bool bit = (data[i] >> (lsb_first ? k : 7 - k)) & 1;
      const bool f = bit != reg[r - 1];
      for (unsigned j = r - 1; j > 0; --j) reg[j] = reg[j - 1];
      reg[0] = false;
      if (f)
        for (unsigned j = 0; j < r; ++j) reg[j] = reg[j] != g.Coef(j);
    }
  Bytes out(13, 0);
  for (unsigned s = 0; s < r; ++s)
    if (reg[r - 1 - s]) out[s / 8] |= static_cast<u8>(1u << (lsb_first ? s % 8 : 7 - s % 8));
  return out;
}

// SmartMedia code of 256 bytes from the line and column parities, complemented.
inline Bytes SmartMedia256(const u8* d) {
  auto lp = [&](unsigned n, unsigned v) {
    unsigned x = 0;
    for (unsigned i = 0; i < 256; ++i)
      if (((i >> n) & 1) == v) x ^= static_cast<unsigned>(__builtin_parity(d[i]));
    return x;
  };
  auto cp = [&](unsigned k, unsigned v) {
    unsigned x = 0;
    for (unsigned i = 0; i < 256; ++i)
      for (unsigned b = 0; b < 8; ++b)
        if (((b >> k) & 1) == v) x ^= (d[i] >> b) & 1u;
    return x;
  };
  u32 e0 = 0, e1 = 0, e2 = 0;
  for (unsigned j = 0; j < 4; ++j) {
    e0 |= lp(j, 0) << (2 * j) | lp(j, 1) << (2 * j + 1);
    e1 |= lp(4 + j, 0) << (2 * j) | lp(4 + j, 1) << (2 * j + 1);
  }
  for (unsigned k = 0; k < 3; ++k) e2 |= cp(k, 0) << (2 + 2 * k) | cp(k, 1) << (3 + 2 * k);
  return {static_cast<u8>(~e0), static_cast<u8>(~e1), static_cast<u8>(~e2)};
}

// ---------------------------------------------------------------- 0xED

// The BCH parities of the four 512-byte sectors at spare 4 + 14i of a 2112-byte page.
inline void SectorParities(Bytes& page) {
  for (u32 i = 0; i < 4; ++i) {
    const Bytes par = Bch13(page.data() + 512 * i, 512, false);
    std::copy(par.begin(), par.end(), page.begin() + 2048 + 4 + 14 * i);
  }
}

inline Bytes ListPage(const std::vector<u32>& bad) {
  Bytes p(2112, 0xFF);
  const Bytes head = {
      0xBA, 0xDD, 0xB1, 0x0C, static_cast<u8>(bad.size() >> 8), static_cast<u8>(bad.size())};
  std::copy(head.begin(), head.end(), p.begin());
  size_t at = 6;
  for (u32 b : bad) {
    p[at++] = static_cast<u8>(b >> 8);
    p[at++] = static_cast<u8>(b);
  }
  const u16 crc = Crc16(p.data(), at);
  p[at] = static_cast<u8>(crc);
  p[at + 1] = static_cast<u8>(crc >> 8);
  SectorParities(p);
  return p;
}

inline Bytes StatusPage(u32 n) {
  Bytes p(2112, 0xFF);
  const Bytes head = {0x53, 0x54, 0x41, 0x54, static_cast<u8>(n >> 8), static_cast<u8>(n),
                      0x00, 0x01, 0x00, 0x01};
  std::copy(head.begin(), head.end(), p.begin());
  std::fill(p.begin() + 10, p.begin() + 16, 0);
  std::fill(p.begin() + 1266, p.begin() + 1270, 0);
  const u16 crc = Crc16(p.data(), 2020);
  p[2020] = static_cast<u8>(crc);
  p[2021] = static_cast<u8>(crc >> 8);
  SectorParities(p);
  return p;
}

// ---------------------------------------------------------------- 0x133

// Page byte of stream byte s in the 12-byte header + 525-byte chunk layout.
inline size_t StreamByte(size_t s) { return 12 + 525 * (s / 512) + s % 512; }

// Table page `page` of block 0: the image page with the count and the table bytes of a device
// of `blocks` blocks in its stream, then each chunk's parity.
inline Bytes TablePage(Bytes image, u32 page, u32 main_bytes, u32 blocks,
                       const std::vector<u32>& bad) {
  std::vector<u8> table(blocks, 0xFF);
  for (u32 b : bad) table[b] = 0xA5;
  const u64 first = u64{page} * main_bytes;  // stream position of this page's first byte
  for (u32 s = 0; s < main_bytes; ++s) {
    const u64 pos = first + s;
    if (pos >= 24 && pos < 28) {
      image[StreamByte(s)] = static_cast<u8>(bad.size() >> (8 * (pos - 24)));
    } else if (pos >= 28 && pos - 28 < blocks) {
      image[StreamByte(s)] = table[pos - 28];
    }
  }
  const u32 chunks = main_bytes / 512;
  const Bytes p0 = Bch13(image.data(), 524, true);
  std::copy(p0.begin(), p0.end(), image.begin() + 524);
  for (u32 i = 1; i < chunks; ++i) {
    const Bytes pi = Bch13(image.data() + 12 + 525 * i, 512, true);
    std::copy(pi.begin(), pi.end(), image.begin() + 524 + 525 * i);
  }
  return image;
}

// ---------------------------------------------------------------- 0x105

// The boot page: the image's main area, the boot map at 8..39, the codes in the spare.
inline Bytes BootPage(const Bytes& image, const std::array<u8, 32>& map) {
  Bytes p(2112, 0xFF);
  std::copy(image.begin(), image.begin() + 2048, p.begin());
  std::copy(map.begin(), map.end(), p.begin() + 8);
  for (u32 j = 0; j < 8; ++j) {
    const Bytes e = SmartMedia256(p.data() + 256 * j);
    std::copy(e.begin(), e.end(), p.begin() + 2048 + 4 * j);
  }
  return p;
}

// ---------------------------------------------------------------- mapping

using schemetest::IsListed;
using schemetest::SkipFrom;

}  // namespace blk0test
