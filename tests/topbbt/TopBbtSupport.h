// The two top-of-device table schemes' pages built from their layouts, and their partition
// parameters.
#pragma once
#include <vector>

#include "ecc/BCHEncoder.h"
#include "ecc/RSEncoder.h"
#include "partition/PartitionJob.h"
#include "platform/types.h"
#include "sim/Host.h"

namespace topbbt {

using parttest::kNone;
using parttest::Part;

// "<prefix> Partition N Start/End/Length" for all 16 partitions; those not given unused.
inline void SetPartitions(sim::Host& host, const char* prefix, const std::vector<Part>& parts) {
  parttest::SetPartitions(host, parts, 16, prefix);
}

// 0x134's table page (unswapped): 540-byte chunks of 2-bit entries and variant-B parity, the
// chunk-0 header with its fixed parity.
inline std::vector<u8> SonyPage(const std::vector<u32>& bad, bool main, u32 dev_blocks = 1024,
                                u32 page_bytes = 2112) {
  static const u8 kMainParity[10] = {0x75, 0xC9, 0xE0, 0x4D, 0xCA, 0xB4, 0xEB, 0x39, 0x17, 0x93};
  static const u8 kMirrorParity[10] = {0x1A, 0xBA, 0x08, 0x2F, 0xE9,
                                       0x8E, 0x15, 0x84, 0x5E, 0xBD};
  std::vector<u8> page(page_bytes, 0xFF);
  page[522] = 0x01;
  const char* sig = main ? "Bbt0" : "1tbB";
  for (u32 k = 0; k < 4; ++k) page[523 + k] = static_cast<u8>(sig[k]);
  for (u32 k = 0; k < 10; ++k) page[530 + k] = (main ? kMainParity : kMirrorParity)[k];
  for (u32 b : bad) {
    const u32 at = 540 * (b / 2048) + b % 2048 / 4;
    page[at] = static_cast<u8>(page[at] & ~(3u << (2 * (b % 4))));
  }
  const ecc::RSEncoder rs;
  const u32 chunks = dev_blocks <= 2048 ? 1 : dev_blocks / 2048;
  for (u32 c = 0; c < chunks; ++c)
    rs.Encode(page.data() + 540 * c, 512, ecc::RSEncoder::Variant::B, page.data() + 540 * c + 512);
  return page;
}

// 0x75's BCH code: m 13, x^13 + x^4 + x^3 + x + 1, t 4, MSB first.
inline const ecc::BCHEncoder& L5000Code() {
  static const ecc::BCHEncoder code(0x201B, 4, ecc::BitOrder::MsbFirst);
  return code;
}

inline void L5000Parities(std::vector<u8>& page) {
  for (u32 c = 0; c < 4; ++c)
    L5000Code().Encode(page.data() + 519 * c, 512, page.data() + 519 * c + 512);
  L5000Code().Encode(page.data() + 2076, 29, page.data() + 2105);
}

inline std::vector<u8> L5000Signature() {
  std::vector<u8> page(2112, 0xFF);
  page[3] = 0x00;
  page[28] = 0xBB;
  page[29] = 0xBB;
  page[30] = 0xAC;
  page[31] = 0xAC;
  L5000Parities(page);
  return page;
}

inline std::vector<u8> L5000Table(const std::vector<u32>& bad) {
  std::vector<u8> page(2112, 0xFF);
  page[2084] = 0xBB;
  page[2085] = 0xBB;
  page[2086] = 0xAC;
  page[2087] = 0xAC;
  for (u32 b : bad) page[519 * (b / 256) + 2 * (b % 256) + 1] = 0x3F;
  L5000Parities(page);
  return page;
}

inline std::vector<u8> Bytes(const std::vector<u8>& page, u32 from, u32 count) {
  return {page.begin() + from, page.begin() + from + count};
}

}  // namespace topbbt
