// Helpers for the MTK WCT scheme tests: the job parameters, the image's map table and region
// descriptors, and generated pages as the devices should hold them (16-bit bus: every pair of
// the image's bytes exchanged).
#pragma once
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "schemes/soc/MTK_SpareArea.h"
#include "sim/Host.h"

namespace wcttest {

constexpr u32 kWct = 0xB2;
constexpr u32 kNone = 0xFFFFFFFFu;

struct Part {
  u32 start, size, attribute, max_blocks;
};

inline void SetPartitions(sim::Host& host, const std::vector<Part>& parts) {
  host.SetValue("Max Partitions", static_cast<u32>(parts.size()));
  for (u32 k = 0; k < parts.size(); ++k) {
    const std::string p = "MTK Partition " + std::to_string(k) + " ";
    host.SetValue(p + "Start", parts[k].start);
    host.SetValue(p + "Size", parts[k].size);
    host.SetValue(p + "Attribute", parts[k].attribute);
    host.SetValue(p + "Max Blks", parts[k].max_blocks);
  }
}

struct Geo {
  u32 page_bytes = 2112, main_bytes = 2048, pages = 64;
  bool x16 = false;
  u64 BlockBytes() const { return u64{page_bytes} * pages; }
};

// A 32-bit little-endian value at byte `at` of the image as the scheme reads it.
inline void Put32(std::vector<u8>& image, const Geo& g, u64 at, u32 v) {
  for (u32 k = 0; k < 4; ++k)
    image.at(g.x16 ? (at + k) ^ 1 : at + k) = static_cast<u8>(v >> (8 * k));
}
inline void Put16(std::vector<u8>& page, size_t at, u32 v) {
  page.at(at) = static_cast<u8>(v);
  page.at(at + 1) = static_cast<u8>(v >> 8);
}
inline void Put32(std::vector<u8>& page, size_t at, u32 v) {
  for (u32 k = 0; k < 4; ++k) page.at(at + k) = static_cast<u8>(v >> (8 * k));
}
inline u32 Get32(const std::vector<u8>& p, size_t at) {
  return u32{p.at(at)} | u32{p.at(at + 1)} << 8 | u32{p.at(at + 2)} << 16 | u32{p.at(at + 3)} << 24;
}

// Space page record i (first, last, reserved end): at 8 + 12i, from i = 10 at 144 + 12(i - 10).
inline u32 SpaceRecordAt(u32 i) { return i < 10 ? 8 + 12 * i : 144 + 12 * (i - 10); }
// The end of a space page: bytes 192-267 zero, then the 32-bit sum of bytes 0-267 at 268.
inline void PutSpaceSum(std::vector<u8>& p) {
  std::memset(&p.at(192), 0, 76);
  u32 sum = 0;
  for (u32 k = 0; k < 67; ++k) sum += Get32(p, 4 * k);
  Put32(p, 268, sum);
}

// The FMD 5 map table at main-area offset m (entries from m + 4, spare bytes not counted).
inline void PutMapTable(std::vector<u8>& image, const Geo& g, u64 m,
                        const std::vector<u32>& entries) {
  for (u32 i = 0; i < entries.size(); ++i) {
    const u64 o = m + 4 + 4 * i;
    Put32(image, g, o / g.main_bytes * g.page_bytes + o % g.main_bytes, entries[i]);
  }
}

struct Descriptor {
  u32 h, groups, phys, data, rvd_start, table_size;
  std::vector<u32> entries;  // block << 8 | group
};
inline u32 Entry(u32 block, u32 group) { return block << 8 | group; }

// A region descriptor and its entries at the start of logical block `block`.
inline void PutDescriptor(std::vector<u8>& image, const Geo& g, u32 block, const Descriptor& d) {
  const u64 at = block * g.BlockBytes();
  const u32 words[8] = {d.h, d.groups, d.phys, d.data, 0, d.rvd_start, 0, d.table_size};
  for (u32 i = 0; i < 8; ++i) Put32(image, g, at + 4 * i, words[i]);
  for (u32 i = 0; i < d.entries.size(); ++i) Put32(image, g, at + 48 + 4 * i, d.entries[i]);
}

// A generated page: the image page with edit applied to its bytes in the order the builder
// sees them, then the spare area of generation B.
struct Spare {
  bool v2 = false, header = false, keep_value = false;
  u32 value = 0;
};
inline std::vector<u8> Generated(std::vector<u8> page, const Geo& g,
                                 const std::function<void(std::vector<u8>&)>& edit,
                                 const Spare& s) {
  auto swap = [&] {
    if (g.x16)
      for (size_t k = 0; k + 1 < page.size(); k += 2) std::swap(page[k], page[k + 1]);
  };
  swap();
  edit(page);
  const u32 words = g.x16 ? g.main_bytes / 2 : g.main_bytes;
  mtk::SpareArea sa(
      {mtk::Generation::B, words, g.x16 ? 2u : 1u, g.page_bytes - g.main_bytes, s.keep_value});
  u8* spare = page.data() + g.main_bytes;
  if (s.v2)
    sa.SetSpareAreaValues_Ver2(page.data(), spare, s.header, s.value);
  else
    sa.SetSpareAreaValues(page.data(), spare, s.header, s.value);
  swap();
  return page;
}
// The same without a new spare area.
inline std::vector<u8> Edited(std::vector<u8> page, const Geo& g,
                              const std::function<void(std::vector<u8>&)>& edit) {
  auto swap = [&] {
    if (g.x16)
      for (size_t k = 0; k + 1 < page.size(); k += 2) std::swap(page[k], page[k + 1]);
  };
  swap();
  edit(page);
  swap();
  return page;
}

// The 128-byte extended header at main address addr of a block, from the block's image pages
// 0 and 1 (the record runs from page 0 into page 1), in logical order.
inline std::vector<u8> ExHeaderOf(const std::vector<u8>& page0, const std::vector<u8>& page1,
                                  const Geo& g, u32 addr) {
  std::vector<u8> rec(128);
  const u32 head = g.main_bytes - addr;
  Edited(page0, g, [&](std::vector<u8>& p) { std::memcpy(rec.data(), &p[addr], head); });
  Edited(page1, g, [&](std::vector<u8>& p) { std::memcpy(rec.data() + head, &p[0], 128 - head); });
  return rec;
}
// XOR of the record's 32 words.
inline u32 ExHeaderChecksum(const std::vector<u8>& rec) {
  u32 x = 0;
  for (u32 k = 0; k < 32; ++k) x ^= Get32(rec, 4 * k);
  return x;
}
// The format 1 boot page of a first partition of two blocks: in each of the 8 records of 64
// bytes the value of its second block (next) at 50, zeros at 52-61, the word at 24 XORed with
// the extended header's checksum; the version 1 spare area.
inline std::vector<u8> Format1BootPage(const std::vector<u8>& image, const Geo& g, u32 next,
                                       u32 checksum) {
  return Generated(image, g,
                   [&](std::vector<u8>& p) {
                     for (u32 c = 0; c < 8; ++c) {
                       for (u32 j = 1; j <= 6; ++j)
                         Put16(p, 64 * c + 50 + 2 * (j - 1), j == 1 ? next : 0);
                       Put32(p, 64 * c + 24, Get32(p, 64 * c + 24) ^ checksum);
                     }
                   },
                   {});
}

}  // namespace wcttest
