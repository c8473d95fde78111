// Shared pieces of the 0xA0 and 0xB8 tests: the expected table pages, worked out from the table
// format (two bits per block, 11 good, 00 bad; the i.MX NFC Reed-Solomon ECC behind the seven
// covered spare bytes of a sector).
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "ecc/IMX_NFC_RS.h"
#include "table/TableJob.h"
#include "table/TableSupport.h"

namespace nfcbbt {

constexpr u8 kMain[4] = {0x42, 0x62, 0x74, 0x30};
constexpr u8 kMirror[4] = {0x31, 0x74, 0x62, 0x42};

inline void MarkBad(std::vector<u8>& page, u32 at, u32 b) {
  page[at] = static_cast<u8>(page[at] & ~(3u << (2 * (b % 4))));
}

// 0xA0's page: table bytes straight from byte 0, "Bbt0" 01 FF FF at 512 (on a 16-bit bus the
// pairs 512..517 exchanged), the ECC of bytes 0..518 at 519.
inline std::vector<u8> StraightTable(u32 bytes, const std::vector<u32>& bad, bool x16) {
  std::vector<u8> page(bytes, 0xFF);
  for (u32 b : bad) MarkBad(page, b / 4, b);
  std::copy(kMain, kMain + 4, page.begin() + 512);
  page[516] = 0x01;
  if (x16)
    for (u32 i = 512; i < 518; i += 2) std::swap(page[i], page[i + 1]);
  ecc::ComputeNFC_ECC(page.data(), page.data() + 519);
  return page;
}

// 0xB8's 2112-byte page in sector order: table byte i at i + 16 (i / 512), the signature and
// 01 FF FF in sector 0's spare bytes, the ECC at the end of each 528-byte sector.
inline std::vector<u8> SectorTable(const std::vector<u32>& bad, bool main) {
  std::vector<u8> page(2112, 0xFF);
  for (u32 b : bad) MarkBad(page, b / 4 + 16 * (b / 2048), b);
  std::copy(main ? kMain : kMirror, (main ? kMain : kMirror) + 4, page.begin() + 512);
  page[516] = 0x01;
  for (u32 s = 0; s < 4; ++s) ecc::ComputeNFC_ECC(&page[528 * s], &page[528 * s + 519]);
  return page;
}

// Starting contents marking each factory bad block the way the 64-entry mark table reads it:
// spare bytes 0 and 53 (8-bit bus) or spare words 0 and 5 (16-bit bus) zero in pages 0 and 1.
inline tabletest::TableJob::Contents BothMarks(const std::array<std::vector<u32>, 4>& bad,
                                               u32 width) {
  tabletest::TableJob::Contents c;
  std::vector<u8> page(tabletest::kPageBytes, 0xFF);
  const std::vector<u32> at = width == 16 ? std::vector<u32>{0, 1, 10, 11}
                                          : std::vector<u32>{0, 53};
  for (u32 k : at) page[2048 + k] = 0x00;
  for (u32 d = 0; d < 4; ++d)
    for (u32 b : bad[d])
      for (u32 p : {0u, 1u}) c[d].push_back({b, p, page});
  return c;
}

struct Bus {
  const char* name;
  u32 width;
};

inline std::string BusName(const ::testing::TestParamInfo<Bus>& info) { return info.param.name; }

}  // namespace nfcbbt
