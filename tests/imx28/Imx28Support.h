// The i.MX28 boot layout scheme's fixtures: the image's FCB and DBBT pages and the DBBT pages
// each device should end up with.
#pragma once
#include <cstring>
#include <vector>

#include "bbm/ByteOrder.h"
#include "ecc/IMX28_BCH.h"
#include "table/TableJob.h"
#include "table/TableSupport.h"

namespace imx28test {

constexpr u32 kScheme = 0x119;
constexpr u32 kBytes = tabletest::kPageBytes;

inline u8 Bit(u8 d, int i) { return (d >> i) & 1; }

// The configuration block's per-byte parity, written out from its equations.
inline u8 FcbParity(u8 d) {
  return static_cast<u8>((Bit(d, 6) ^ Bit(d, 5) ^ Bit(d, 3) ^ Bit(d, 2)) |
                         (Bit(d, 7) ^ Bit(d, 5) ^ Bit(d, 4) ^ Bit(d, 2) ^ Bit(d, 1)) << 1 |
                         (Bit(d, 7) ^ Bit(d, 6) ^ Bit(d, 5) ^ Bit(d, 1) ^ Bit(d, 0)) << 2 |
                         (Bit(d, 7) ^ Bit(d, 4) ^ Bit(d, 3) ^ Bit(d, 0)) << 3 |
                         (Bit(d, 6) ^ Bit(d, 4) ^ Bit(d, 3) ^ Bit(d, 2) ^ Bit(d, 1) ^ Bit(d, 0))
                             << 4);
}

inline u32 Sum(const std::vector<u8>& p, u32 first, u32 last) {
  u32 s = 0;
  for (u32 i = first; i <= last; ++i) s += p[i];
  return ~s;
}

// Block 0, page 0: checksum over 16..523 at 12, parity of 12..523 at 524..1035.
inline std::vector<u8> FcbPage(bool good_checksum = true) {
  std::vector<u8> p(kBytes, 0xFF);
  for (u32 i = 16; i < 524; ++i) p[i] = static_cast<u8>(i * 7 + 3);
  std::memcpy(&p[16], "FCB ", 4);
  bbm::bytes::PutLe32(&p[12], Sum(p, 16, 523) ^ (good_checksum ? 0u : 1u));
  for (u32 i = 0; i < 512; ++i) p[524 + i] = FcbParity(p[12 + i]);
  return p;
}

// The image's DBBT page (block 4, page 0).
inline std::vector<u8> ImageDBBTPage() {
  std::vector<u8> p(kBytes, 0xFF);
  std::memset(&p[10], 0, 512);
  std::memcpy(&p[14], "DBBT", 4);
  bbm::bytes::PutLe32(&p[18], 1);  // version, kept
  return p;
}

inline std::vector<u8> Image(u32 b, u32 p) {
  if (b == 0 && p == 0) return FcbPage();
  if (b == 4 && p == 0) return ImageDBBTPage();
  return tabletest::ImagePage(b, p);
}

// The header page a device holds for the bad blocks `bad` (ascending, all listed).
inline std::vector<u8> HeaderPage(const std::vector<u32>& bad, bool x16) {
  std::vector<u8> p = ImageDBBTPage();
  const u32 n = static_cast<u32>(bad.size());
  bbm::bytes::PutLe32(&p[22], n);
  bbm::bytes::PutLe32(&p[26], 4 * n / 2048 + 1);
  bbm::bytes::PutLe32(&p[10], Sum(p, 14, 521));
  ecc::EncodeImx28Page(p.data(), kBytes);
  if (x16) tabletest::SwapPairs(p);
  return p;
}

// The table page: 00, nine FF, 0, the count, the entries; FF at the main area's bus-word count.
inline std::vector<u8> TablePage(const std::vector<u32>& bad, bool x16) {
  std::vector<u8> p(kBytes, 0x00);
  std::memset(&p[1], 0xFF, 9);
  bbm::bytes::PutLe32(&p[14], static_cast<u32>(bad.size()));
  for (size_t i = 0; i < bad.size() && i < 126; ++i)
    bbm::bytes::PutLe32(&p[18 + 4 * i], bad[i]);
  p[x16 ? 1024 : 2048] = 0xFF;
  ecc::EncodeImx28Page(p.data(), kBytes);
  if (x16) tabletest::SwapPairs(p);
  return p;
}

// The host image covers the boot-control blocks (set-up reads the DBBT page from it).
inline void SetBootImage(tabletest::TableJob& job, u32 blocks = 8) {
  std::vector<u8> all(static_cast<size_t>(blocks) * tabletest::kBlockBytes);
  for (u32 b = 0; b < blocks; ++b)
    for (u32 p = 0; p < tabletest::kPages; ++p) {
      const std::vector<u8> page = Image(b, p);
      std::memcpy(&all[(static_cast<size_t>(b) * tabletest::kPages + p) * kBytes], page.data(),
                  kBytes);
    }
  job.host().SetImage(std::move(all));
  job.SetPages(Image);
}

}  // namespace imx28test
