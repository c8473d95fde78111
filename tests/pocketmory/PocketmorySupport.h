// Helpers of the "Samsung PocketMory Filesystem" tests: the seven partitions as job parameters
// and the context page a socket should carry, built from the blocks a test names.
#pragma once
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "schemes/reserve_fs/BBMgr_SAMSUNG_Pocketmory.h"
#include "sim/Host.h"

namespace pmtest {

constexpr u32 kScheme = 0x6F;
using Cxt = BBMgr_SAMSUNG_Pocketmory;

struct Part {
  u32 start, end, length;
};
using Layout = std::array<Part, 7>;

// Status 0..1, TOC 2..5 (one block), pairs 6..13 (four blocks), partition 4 14..25 (ten
// blocks), candidates 26..33 (one block), reserve 34..43, partition 7 44..59 (twelve blocks).
inline Layout JobLayout() {
  return {{{0, 1, 2}, {2, 6, 1}, {6, 13, 4}, {14, 25, 10}, {26, 33, 1}, {34, 41, 8}, {44, 59, 12}}};
}

inline void SetLayout(sim::Host& host, const Layout& parts, u32 option1 = 0) {
  for (u32 i = 0; i < 7; ++i) {
    const std::string n = "PocketMory " + std::to_string(i + 1) + " ";
    host.SetValue(n + "Start", parts[i].start);
    host.SetValue(n + "End", parts[i].end);
    host.SetValue(n + "Length", parts[i].length);
    host.SetValue(n + "Option", i == 0 ? option1 : 0);
  }
}

inline void Le(std::vector<u8>& v, size_t at, u32 value, u32 bytes) {
  for (u32 i = 0; i < bytes; ++i) v[at + i] = static_cast<u8>(value >> (8 * i));
}

// What a socket's context says: the bad reserve blocks, the numbered bad blocks (block, slot),
// the candidate flags, the bad-block count and the chosen candidate's code.
struct Expect {
  std::vector<u32> reserve_bad;
  std::vector<std::pair<u32, u32>> numbered;
  std::array<u8, 4> flags;
  u32 count;
  u32 chosen;
};

// The 2012 context bytes of bank 0 (one plane) for a layout whose partition 7 starts at start7
// and whose reserve starts at start6.
inline std::vector<u8> ContextBytes(const Expect& e, u32 start6, u32 start7) {
  std::vector<u8> c(Cxt::kCxtBytes, 0xFF);
  Le(c, 0, 0, 4);
  for (u32 i = 0; i < 65; ++i) Le(c, 4 + 2 * i, i < 10 ? start7 + i : 0xFFFF, 2);
  Le(c, 134, 0, 2);
  Le(c, 136, 0xFFFFFFFF, 4);
  Le(c, 140, e.chosen, 4);
  Le(c, 144, e.count, 2);
  Le(c, 146, 0, 4);
  Le(c, 150, e.count, 2);
  for (u32 i = 0; i < 800; ++i) Le(c, 152 + 2 * i, 0, 2);
  for (u32 b : e.reserve_bad) Le(c, 152 + 2 * (b - start6), 0xFFFF, 2);
  for (auto [n, slot] : e.numbered) {
    Le(c, 152 + 2 * slot, n, 2);
    c[1752 + (n >> 6)] &= static_cast<u8>(~(0x80u >> ((n >> 3) & 7)));
  }
  for (u32 j = 0; j < 4; ++j) c[2008 + j] = e.flags[j];
  return c;
}

// The spare area of a generated 2048 + 64 page: FF 00 FF FF, the type byte, the four sector
// codes and the code of spare bytes 4..47 followed by erased bytes, twice.
inline std::vector<u8> SpareOf(const std::vector<u8>& main, bool context) {
  std::vector<u8> w(512, 0xFF);
  w[4] = context ? 0x00 : 0xFF;
  for (u32 s = 0; s < 4; ++s) {
    Cxt::enc_reg(512, main.data() + 512 * s, w.data() + 12 + 8 * s);
    w[12 + 8 * s + 7] = 0x00;
  }
  std::vector<u8> spare(64, 0xFF);
  spare[1] = 0x00;
  for (u32 i = 0; i < 44; ++i) spare[4 + i] = w[i];
  Cxt::enc_reg(512, w.data(), spare.data() + 48);
  spare[55] = 0x00;
  for (u32 i = 0; i < 8; ++i) spare[56 + i] = spare[48 + i];
  return spare;
}

}  // namespace pmtest
