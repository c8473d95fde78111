// Shared pieces of the 0x4B tests: the expected table and head pages, worked out apart from the
// scheme (table byte of block b at b / 4, signature and version in spare 8..12, per 512-byte
// sector a spare slice of 16 bytes: the ST code, 41 46 4D and the top line parities; a head page's
// code over its bytes with each 4-byte group reversed).
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "schemes/table_ecc/BBMgr_BBM_ZIMG.h"
#include "table/TableSupport.h"

namespace zimgtest {

constexpr u32 kScheme = 0x4B;

inline void SpareCodes(std::vector<u8>& page, u32 main_bytes, bool reversed) {
  const u32 sectors = main_bytes / 512;
  const u32 slice = (static_cast<u32>(page.size()) - main_bytes) / sectors;
  for (u32 i = 0; i < sectors; ++i) {
    std::vector<u8> s(page.begin() + 512 * i, page.begin() + 512 * (i + 1));
    if (reversed)
      for (u32 k = 0; k < 512; k += 4) std::reverse(s.begin() + k, s.begin() + k + 4);
    u8* spare = &page[main_bytes + i * slice];
    BBMgr_BBM_ZIMG::stm_ecc_gen(s.data(), spare, 512);
    spare[3] = 0x41;
    spare[4] = 0x46;
    spare[5] = 0x4D;
    spare[6] = BBMgr_BBM_ZIMG::stm_afm_lp1617(s.data());
  }
}

inline std::vector<u8> ExpectedTable(const std::vector<u32>& bad, bool main, u32 page_bytes = 2112,
                                     u32 main_bytes = 2048) {
  std::vector<u8> page(page_bytes, 0xFF);
  for (u32 b : bad) page[b / 4] &= static_cast<u8>(~(3u << (2 * (b % 4))));
  SpareCodes(page, main_bytes, false);
  const char* sig = main ? "Bbt0" : "1tbB";
  std::copy(sig, sig + 4, page.begin() + main_bytes + 8);
  page[main_bytes + 12] = 0x01;
  return page;
}

// Page p of a head whose words are given (the rest 0, the CRC in the last word).
inline std::vector<u8> ExpectedHeadPage(const std::vector<u32>& words, u32 crc, u32 p,
                                        u32 page_bytes = 2112, u32 main_bytes = 2048) {
  std::vector<u8> head(0x20000, 0);
  auto put = [&](u32 at, u32 v) {
    for (u32 k = 0; k < 4; ++k) head[at + k] = static_cast<u8>(v >> (8 * k));
  };
  for (u32 w = 0; w < words.size(); ++w) put(4 * w, words[w]);
  put(0x20000 - 4, crc);
  std::vector<u8> page(page_bytes, 0xFF);
  std::copy(head.begin() + p * main_bytes, head.begin() + (p + 1) * main_bytes, page.begin());
  SpareCodes(page, main_bytes, true);
  return page;
}

// The head's CRC: the word CRC (c = ~w0; per further word four table steps, then c ^= w; ~c)
// over words 0 .. 0x7FFE, computed bit by bit.
inline u32 HeadCrc(const std::vector<u32>& words) {
  auto step = [](u32 c) {  // one table step: T[c & 0xFF] ^ (c >> 8)
    u32 t = (c & 0xFF) << 24;
    for (int k = 0; k < 8; ++k) t = (t & 0x80000000u) ? (t << 1) ^ 0x04C11DB7u : t << 1;
    return t ^ (c >> 8);
  };
  u32 c = ~(words.empty() ? 0 : words[0]);
  for (u32 i = 1; i < 0x7FFF; ++i) {
    for (int k = 0; k < 4; ++k) c = step(c);
    c ^= i < words.size() ? words[i] : 0;
  }
  return ~c;
}

}  // namespace zimgtest
