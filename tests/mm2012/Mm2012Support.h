// Shared pieces of the 0x11F tests: the typed partition entries as job parameters, and the boot
// header and descriptor pages worked out apart from the scheme from explicit values.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/ProgAPI.h"
#include "sim/Host.h"
#include "support/HostChecks.h"

namespace mm2012test {

constexpr u32 kScheme = 0x11F;
constexpr u32 kNone = 0xFFFFFFFFu;

// One "MM2012 Partition n" entry: the attribute (type in bits 31-24) and its three values.
struct Entry {
  u32 attribute;
  u32 start = 0, page = 0, size = 0;
};
// Takes size before page, unlike the order of Entry's fields. low must stay below 1 << 24 or it
// would alter the type. Typed(2, 10, 4096) gives attribute 0x02000000, start 10, page 0, size
// 4096.
inline Entry Typed(u32 type, u32 start, u32 size, u32 page = 0, u32 low = 0) {
  return {type << 24 | low, start, page, size};
}

// All 256 attributes: the entries from 1 on, then 0xFFFFFFFF.
inline void SetEntries(sim::Host& host, const std::vector<Entry>& entries) {
  // Parameter names count from 1, so entries[0] becomes "MM2012 Partition 1 ". Entries beyond the
  // 256th are ignored.
  for (u32 i = 0; i < 256; ++i) {
    const std::string n = "MM2012 Partition " + std::to_string(i + 1) + " ";
    // Unused slots get the attribute alone; their other three values are not set here.
    if (i >= entries.size()) {
      host.SetValue(n + "Attribute", kNone);
      continue;
    }
    host.SetValue(n + "Attribute", entries[i].attribute);
    host.SetValue(n + "StartBlk", entries[i].start);
    host.SetValue(n + "StartPage", entries[i].page);
    host.SetValue(n + "SizeByte", entries[i].size);
  }
}

// Unlike the partitions these names count from 0, and the trailing space is part of the name.
inline void SetChecksums(sim::Host& host, const std::vector<u32>& sums) {
  for (u32 j = 0; j < sums.size(); ++j)
    host.SetValue("ARMDSP Checksum " + std::to_string(j) + " ", sums[j]);
}

// Stores the low byte first: 0xA1ACED00 becomes 00 ED AC A1. at() throws when a value would run
// past the page.
inline void Le32(std::vector<u8>& page, u32 at, u32 v) {
  for (u32 k = 0; k < 4; ++k) page.at(at + k) = static_cast<u8>(v >> (8 * k));
}
// Each byte is widened to u32 before shifting, so a top byte of 0x80 or more does not shift into
// the sign bit of an int.
inline u32 GetLe32(const std::vector<u8>& page, u32 at) {
  return u32{page.at(at)} | u32{page.at(at + 1)} << 8 | u32{page.at(at + 2)} << 16 |
         u32{page.at(at + 3)} << 24;
}

// Words 5-19 of the three header versions.
inline const u32* FixedWords(u32 version) {
  // version must be 0 to 2, as it is not checked. The table is static, so the returned pointer
  // stays valid.
  static const u32 w[3][15] = {
      {0x40900000, 0x12345678, 0xA1ACEDEF, 0x0104886C, 0x00000700, 0x00800000, 0x00000080,
       0x12923252, 0x000A0006, 0x1F20011F, 0x02F25F13, 0x0000C621, 0x00000759, 0x10912A0A,
       0x00090005},
      {0x40900000, 0x12345678, 0xA1ACEDEF, 0x0104886C, 0x00000700, 0x00800000, 0x00000080,
       0x12923252, 0x000A0006, 0x1F300016, 0x03F27F13, 0x0001C621, 0x000007DF, 0x10912A0A,
       0x00090005},
      {0x40900000, 0x12345678, 0xA1ACEDEF, 0x01080840, 0x00000200, 0x00800000, 0x00000080,
       0x12923252, 0x000A0006, 0x1F200119, 0x02F24F22, 0x0000C621, 0x00000759, 0x0A492189,
       0x00070004},
  };
  return w[version];
}

inline std::vector<u8> BootHeaderPage(u32 page_bytes, u32 version, u32 boot_addr, u32 pages,
                                      u32 start) {
  std::vector<u8> p(page_bytes, 0xFF);
  // The zero filling must come before the words, which take bytes 0 to 79. Bytes 80 to 511 stay 0
  // and the rest of the page stays 0xFF, so page_bytes must be at least 512.
  std::fill(p.begin(), p.begin() + 512, 0);
  Le32(p, 0, 0xA1ACED00);
  Le32(p, 4, boot_addr);
  Le32(p, 8, pages);
  Le32(p, 12, start);
  Le32(p, 16, 1);
  for (u32 w = 0; w < 15; ++w) Le32(p, 20 + 4 * w, FixedWords(version)[w]);
  return p;
}

// What one socket's descriptor names.
struct Rsc {
  // Written in this order as eight consecutive words, 32 bytes an entry.
  u32 low24, comp_start, comp_page, comp_size, block, page, pages, size;
};
struct Instance {
  u32 first_block, first_pages, first_size, checksum, second_block, second_pages, second_size;
};
struct DescriptorValues {
  u32 raw_start, raw_end, instance_end, last_block;
  std::vector<Rsc> rsc;
  std::vector<Instance> instances;
};

// Fields that are not written keep 0xFF. Instances take 200 bytes each from byte 0, so at most two
// fit: a third would start at 400 and overwrite the values stored there.
inline std::vector<u8> DescriptorPage(u32 page_bytes, const DescriptorValues& v) {
  std::vector<u8> p(page_bytes, 0xFF);
  Le32(p, 400, v.raw_start);
  Le32(p, 404, v.raw_end);
  Le32(p, 408, v.instance_end);
  Le32(p, 412, v.last_block);
  for (u32 j = 0; j < v.rsc.size(); ++j) {
    const Rsc& r = v.rsc[j];
    // Entry 0 is at 420, entry 1 at 452; 50 entries fit below the mark at 2044.
    const u32 at = 420 + 32 * j;
    const u32 w[8] = {r.low24, r.comp_start, r.comp_page, r.comp_size,
                      r.block, r.page,       r.pages,     r.size};
    for (u32 k = 0; k < 8; ++k) Le32(p, at + 4 * k, w[k]);
  }
  // With no entries the count word stays 0xFFFFFFFF and is not 0.
  if (!v.rsc.empty()) Le32(p, 416, static_cast<u32>(v.rsc.size()));
  for (u32 j = 0; j < v.instances.size(); ++j) {
    const Instance& i = v.instances[j];
    const u32 at = 200 * j;
    Le32(p, at, i.first_block);
    Le32(p, at + 4, i.first_pages);
    Le32(p, at + 8, i.first_size);
    Le32(p, at + 12, i.checksum);
    Le32(p, at + 100, i.second_block);
    Le32(p, at + 104, 0);
    Le32(p, at + 108, i.second_pages);
    Le32(p, at + 112, i.second_size);
    Le32(p, at + 116, 1);
    Le32(p, at + 120, 1);
  }
  // The mark is present only with instances and stays at byte 2044 on larger pages too, so the
  // page needs at least 2048 bytes.
  if (!v.instances.empty()) {
    const u8 mark[4] = {0x34, 0x12, 0x55, 0xAA};
    std::copy(mark, mark + 4, p.begin() + 2044);
  }
  return p;
}

using hostcheck::Raised;

}  // namespace mm2012test
