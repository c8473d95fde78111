// Shared pieces of the i.MX Hamming and i.MX25 table-scheme job tests: the expected table pages,
// worked out from the table format (two bits per block from byte 0, signature at byte t), and the
// bad blocks a device lists after a scan.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "ecc/IMX_NFC_Hamming.h"
#include "table/TableJob.h"
#include "table/TableSupport.h"

namespace imxbbt {

constexpr u8 kMain[4] = {0x42, 0x62, 0x74, 0x30};
constexpr u8 kMirror[4] = {0x31, 0x74, 0x62, 0x42};

inline void MarkBad(std::vector<u8>& page, u32 b) {
  page[b / 4] = static_cast<u8>(page[b / 4] & ~(3u << (2 * (b % 4))));
}

// A Hamming table page as programmed: `page` with bytes 0 .. t - 1 the table, the signature,
// 01 FF at t, the byte pairs swapped on a 16-bit bus, then the check bytes of bytes 0 .. 511 at
// t + 6 and of bytes t .. t + 2 at t + 9, least significant byte first.
inline std::vector<u8> HammingTable(std::vector<u8> page, u32 t, const std::vector<u32>& bad,
                                    bool main, bool x16) {
  std::fill(page.begin(), page.begin() + t, 0xFF);
  for (u32 b : bad) MarkBad(page, b);
  std::copy(main ? kMain : kMirror, (main ? kMain : kMirror) + 4, page.begin() + t);
  page[t + 4] = 0x01;
  page[t + 5] = 0xFF;
  if (x16) tabletest::SwapPairs(page);
  const u32 e = ecc::make_ecc_512byte(page.data());
  const u32 s = ecc::make_ecc_3byte(page.data() + t);
  page[t + 6] = static_cast<u8>(e);
  page[t + 7] = static_cast<u8>(e >> 8);
  page[t + 8] = static_cast<u8>(e >> 16);
  page[t + 9] = static_cast<u8>(s);
  page[t + 10] = static_cast<u8>(s >> 8);
  return page;
}

inline std::vector<u32> Listed(tabletest::TableJob& job, u32 d) {
  std::vector<u32> listed;
  for (u32 i = 0; i < job.mgr()->m_bad_blk_cnt[d]; ++i)
    listed.push_back(job.mgr()->m_bad_blk_table[d][i].dwBadBlk);
  return listed;
}

struct Bus {
  const char* name;
  u32 width;
};

inline std::string BusName(const ::testing::TestParamInfo<Bus>& info) { return info.param.name; }

}  // namespace imxbbt
