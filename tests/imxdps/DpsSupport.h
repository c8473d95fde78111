// Shared pieces of the i.MX DPS and 2K-page table tests: where each socket's blocks go (counted
// from the bad-block lists, not by the schemes' walks), the DPS areas and pages as the devices
// should hold them, built from the layout's field tables, and the Linux-style table pages.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "ecc/IMX51_BCH.h"
#include "ecc/IMX_NFC_Hamming.h"
#include "platform/types.h"

namespace dpstest {

constexpr u32 kNone = 0xFFFFFFFFu;
constexpr u32 kSignature = 0x400DB1B1;

inline bool Bad(const std::vector<u32>& bad, u32 b) {
  return std::find(bad.begin(), bad.end(), b) != bad.end();
}

// The (n + 1)-th good block from block 0.
inline u32 Skip(const std::vector<u32>& bad, u32 n) {
  for (u32 b = 0, good = 0;; ++b) {
    if (Bad(bad, b)) continue;
    if (good++ == n) return b;
  }
}

// The (m + 1)-th highest good block below dev.
inline u32 Top(const std::vector<u32>& bad, u32 dev, u32 m) {
  for (u32 b = dev, good = 0; b-- > 0;) {
    if (Bad(bad, b)) continue;
    if (good++ == m) return b;
  }
  return kNone;
}

// A socket's block map of the DPS schemes on dev blocks with at most max bad: logical blocks
// below dev - max skip its bad blocks from block 0, the last four go to its four highest good
// blocks top down, those between have no block. bad must outlive the map.
inline auto DpsMap(const std::vector<u32>& bad, u32 dev, u32 max) {
  return [&bad, dev, max](u32 l) {
    if (l < dev - max) return Skip(bad, l);
    if (l >= dev - 4) return Top(bad, dev, dev - 1 - l);
    return kNone;
  };
}

inline void Put32(u8* p, u32 v) {
  for (u32 k = 0; k < 4; ++k) p[k] = static_cast<u8>(v >> (8 * k));
}
inline u32 Get32(const u8* p) {
  return u32{p[0]} | u32{p[1]} << 8 | u32{p[2]} << 16 | u32{p[3]} << 24;
}

struct Record {
  u32 flag;
  u32 block;
};

// A DPS area of `pages` pages: a pattern with the signature and the sixteen records at 96 + 48j
// (plus gap above 512); the first spare byte of each page (the bad-block mark) erased.
inline std::vector<u8> DpsArea(u32 pages, u32 page_bytes, u32 main_bytes, u32 gap,
                               const std::array<Record, 16>& records) {
  std::vector<u8> area(static_cast<size_t>(pages) * page_bytes);
  for (u32 i = 0; i < area.size(); ++i) area[i] = static_cast<u8>(i * 29 + 7);
  for (u32 p = 0; p < pages; ++p) area[p * page_bytes + main_bytes] = 0xFF;
  Put32(&area[0], kSignature);
  for (u32 j = 0; j < 16; ++j) {
    u32 r = 96 + 48 * j;
    if (r > 512) r += gap;
    Put32(&area[r + 4], records[j].flag);
    Put32(&area[r + 8], records[j].block);
  }
  return area;
}

// The image's area as one socket's copy should hold it. map(l) is the socket's block of logical
// block l (kNone: none).
template <class Map>
std::vector<u8> PatchedDps(std::vector<u8> area, u32 gap, const std::array<Record, 16>& records,
                           u32 first_free, u32 bad_count, Map map) {
  Put32(&area[52], map(first_free));
  Put32(&area[68], bad_count);
  for (u32 j = 0; j < 16; ++j) {
    if (records[j].flag == 0xFF) continue;
    u32 r = 96 + 48 * j;
    if (r > 512) r += gap;
    Put32(&area[r + 8], map(records[j].block));
  }
  return area;
}

// The i.MX31 check bytes of the first twelve sectors (stride page_bytes / 4).
inline void Mx31Ecc(std::vector<u8>& area, u32 page_bytes) {
  for (u32 n = 0; n < 12; ++n) {
    u8* s = &area[n * (page_bytes / 4)];
    const u32 e = ecc::make_ecc_512byte(s);
    const u32 t = ecc::make_ecc_3byte(s + 512);
    s[518] = static_cast<u8>(e);
    s[519] = static_cast<u8>(e >> 8);
    s[520] = static_cast<u8>(e >> 16);
    s[521] = static_cast<u8>(t);
    s[522] = static_cast<u8>(t >> 8);
  }
}

// The check bytes of a "Skip with DPS" page: the NFC Hamming code of the first 512 bytes of each
// of its four 528-byte sectors at 518 .. 520, least significant byte first.
inline void SkipDpsEcc(std::vector<u8>& page) {
  for (u32 s = 0; s < 4; ++s) {
    const u32 e = ecc::make_ecc_512byte(&page[528 * s]);
    for (u32 k = 0; k < 3; ++k) page[528 * s + 518 + k] = static_cast<u8>(e >> (8 * k));
  }
}

// The i.MX51 check bytes of the 538-byte sector at `at`: the code of its first 524 bytes.
inline void Mx51SectorEcc(std::vector<u8>& bytes, size_t at) {
  u8 out[16];
  ecc::ECC_Skip_MX51_14BYTE(&bytes[at], out);
  std::copy(out, out + 14, bytes.begin() + static_cast<std::ptrdiff_t>(at + 524));
}

// The i.MX51 check bytes of sector 0 and 1 (538 bytes each).
inline void Mx51Ecc(std::vector<u8>& area) {
  for (u32 s = 0; s < 2; ++s) Mx51SectorEcc(area, 538 * s);
}

// The i.MX51 copy of a socket: PatchedDps (gap 26) with the fixed fields 0xCB000002 at 40 and 1
// at 56 and 60, and the check bytes.
template <class Map>
std::vector<u8> Mx51Copy(std::vector<u8> area, const std::array<Record, 16>& records,
                         u32 first_free, u32 bad_count, Map map) {
  std::vector<u8> copy = PatchedDps(std::move(area), 26, records, first_free, bad_count, map);
  const u8 fixed[4] = {0x02, 0x00, 0x00, 0xCB};
  std::copy(fixed, fixed + 4, copy.begin() + 40);
  Put32(&copy[56], 1);
  Put32(&copy[60], 1);
  Mx51Ecc(copy);
  return copy;
}

// The i.MX51 BADT page as a socket with these bad blocks should get it: unchanged without bad
// blocks, else the count at 4, the list from 8 (as much as fits below 524) and the check bytes.
inline std::vector<u8> Mx51BadtPage(std::vector<u8> page, const std::vector<u32>& bad) {
  if (bad.empty()) return page;
  Put32(&page[4], static_cast<u32>(bad.size()));
  for (u32 i = 0; i < bad.size() && 8 + 4 * i + 3 < 524; ++i) Put32(&page[8 + 4 * i], bad[i]);
  Mx51SectorEcc(page, 0);
  return page;
}

// A Linux-style table page of 0xC5: bytes 0 .. 511 the table, the signature and 01 FF FF FF at
// 512, the check bytes at 520, 0xFF to the page's end.
inline std::vector<u8> Imx51TablePage(u32 page_bytes, const std::vector<u32>& bad, bool main) {
  std::vector<u8> page(page_bytes, 0xFF);
  for (u32 b : bad) page[b / 4] = static_cast<u8>(page[b / 4] & ~(3u << (2 * (b % 4))));
  const char* sig = main ? "Bbt0" : "1tbB";
  std::copy(sig, sig + 4, page.begin() + 512);
  page[516] = 0x01;
  ecc::ECC_Skip_iMX51_8BYTE(page.data(), page.data() + 520);
  return page;
}

}  // namespace dpstest
