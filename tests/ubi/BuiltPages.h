// The sector parities of the UBI schemes that build their template pages, worked out for the
// expected pages: "HUMAX UBI Style" (4-bit BCH, 7 bytes at spare byte 16s + 9) and "HUMAX
// IP8855E Ubi Style" (8-bit BCH over GF(2^13), 13 bytes at spare byte 12 + 13s).
#pragma once
#include <cstddef>
#include <utility>
#include <vector>

#include "ecc/BCHEncoder.h"
#include "ecc/RBA_SpareECC.h"
#include "platform/types.h"

namespace ubitest {

using Bytes = std::vector<u8>;

inline Bytes Slice(const Bytes& v, size_t at, size_t n) {
  return Bytes(v.begin() + static_cast<std::ptrdiff_t>(at),
               v.begin() + static_cast<std::ptrdiff_t>(at + n));
}

inline void SwapPairs(Bytes& p) {
  for (size_t k = 0; k + 1 < p.size(); k += 2) std::swap(p[k], p[k + 1]);
}

// The 8-bit code: x^13 + x^4 + x^3 + x + 1, t = 8, bytes entering bit 0 first.
inline const ecc::BCHEncoder& Ip8855eCode() {
  static const ecc::BCHEncoder code(0x201B, 8, ecc::BitOrder::LsbFirst);
  return code;
}

// The 4-bit parity of each 512-byte sector of a page's `main` bytes into its spare area: the
// sector followed by nine 0xFF bytes.
inline void AddHumaxParity(Bytes& page, u32 main) {
  for (u32 s = 0; s < main / 512; ++s) {
    Bytes msg = Slice(page, 512 * s, 512);
    msg.resize(521, 0xFF);
    ecc::nand_calculate_ecc_BRCM_bch(msg.data(), &page[main + 16 * s + 9], 14, 4224, 4168, 4, 521,
                                     7);
  }
}

// The 8-bit parity of each 512-byte sector of a page's `main` bytes into its spare area.
inline void AddIp8855eParity(Bytes& page, u32 main) {
  for (u32 s = 0; s < main / 512; ++s)
    Ip8855eCode().Encode(&page[512 * s], 512, &page[main + 12 + 13 * s]);
}

}  // namespace ubitest
