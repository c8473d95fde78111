/*
 * Patches page buffers with block values, so that lists, extents, tables and boot records tell
 * where logical blocks lie. The partition builders turn a partition index into a range of logical
 * blocks and look each one up through BlockValues. The extended header can straddle pages:
 * GetExHeader gathers it, PatchExHeader changes it, and PutExHeader spreads it out again. Its
 * checksum has to be taken after the patch to cover the new words, and MakeBootPage takes it in
 * for format 1.
 */
#include "schemes/soc/MTK_WctPages.h"

#include <algorithm>
#include <cstring>

#include "bbm/ByteOrder.h"

namespace mtk::wct {

namespace {

using bbm::bytes::GetLe32;
using bbm::bytes::PutLe16;
using bbm::bytes::PutLe32;

constexpr u32 kListEntries = 10;
constexpr u32 kListCountAt = 160;
constexpr u32 kSpaceRecords = 14;
constexpr u32 kSpaceCountAt = 4;
constexpr u32 kSpaceSlotAt = 128;
constexpr u32 kSpaceZeroFrom = 192;
constexpr u32 kSpaceSumAt = 268;

u32 CodeCount(const Partitions& parts) { return std::min(parts.n, kPartitions); }

// Format 1 leaves the last image (a U-Image, or a B-Image in the revised layout) out of the
// list and space records.
bool HasLastImage(const Partitions& parts, u32 format) {
  const u32 n = CodeCount(parts);
  const u32 bit = format == 1 && parts.b_image_last ? kAttrBImage : kAttrUImage;
  return n > 0 && (parts.attribute[n - 1] & bit) != 0;
}

// The U-Image before the B-Image (revised format 1) when it lies inside the entries, else -1.
s32 UImageBefore(const Partitions& parts, u32 limit) {
  const s32 u = parts.b_image_last ? parts.u_image : -1;
  return u > 0 && static_cast<u32>(u) < limit ? u : -1;
}

// The block value of partition j's first block; 0 for an absent partition.
u32 FirstValue(const Partitions& parts, u32 j, const BlockValues& values) {
  return parts.start[j] == kUnused ? 0 : values.At(parts.start[j]);
}
// Start 100 with size 20 reads block 119. The 64-bit sum keeps an absent start, 0xFFFFFFFF, from
// wrapping round to a low block.
u32 LastValue(const Partitions& parts, u32 j, const BlockValues& values) {
  const u64 last = u64{parts.start[j]} + parts.size[j];
  return last == 0 ? BlockValues::kNoValue : values.At(last - 1);
}

const char* Tag(u32 attribute) {
  if (attribute & kAttrTable) return "ENFB";
  if (attribute & kAttrResb) return "RESB";
  return nullptr;
}

// The list and space pages' entry ranges: j = first + i, records for j < limit.
struct Range {
  u32 first;
  u32 limit;
  s32 count;
};

}  // namespace

const char kSuperBlockHeader[31] = {'M', 'T', 'K', '_', 'F', 'O', 'T', 'A', '_', 'S', 'U',
                                    'P', 'E', 'R', '_', 'B', 'L', 'O', 'C', 'K', '_', 'H',
                                    'E', 'A', 'D', 'E', 'R', '_', 'V', '0', '1'};

void MakeListHeaderPage(u8* page) {
  std::memcpy(page, kSuperBlockHeader, sizeof kSuperBlockHeader);
}

bool MakeListPage(u8* page, u32 format, const Partitions& parts, const BlockValues& values) {
  const s32 n = static_cast<s32>(CodeCount(parts));
  Range r{};
  switch (format) {
    case 3:
      r = {1, static_cast<u32>(n), n - 1};
      break;
    case 2:
      r = {2, static_cast<u32>(n), n - 2};
      break;
    case 1:
      // With 12 code partitions and a last image this gives j = 2 to 10, count 9. n - 1 cannot
      // wrap, since HasLastImage is false for n = 0.
      r = HasLastImage(parts, format) ? Range{2, static_cast<u32>(n - 1), n - 3}
                                      : Range{2, static_cast<u32>(n), n - 2};
      break;
    default:
      return false;
  }
  const s32 u = format == 1 ? UImageBefore(parts, r.limit) : -1;
  if (u >= 0) --r.count;
  for (u32 i = 0; i < kListEntries; ++i) {
    const u32 j = r.first + i;
    if (static_cast<s32>(j) == u) continue;  // the U-Image's entry keeps the image's bytes
    u8* entry = page + 16 * i + 8;
    const bool listed = j < r.limit && !(format == 1 && i == 0);
    PutLe32(entry, listed ? FirstValue(parts, j, values) : 0);
    if (const char* tag = Tag(parts.attribute[j])) std::memcpy(entry + 4, tag, 4);
    // Entry 0 is written in the first round, so a kAttrListFirst partition met later replaces its
    // start value, which format 1 has set to 0.
    if (listed && (parts.attribute[j] & kAttrListFirst) != 0)
      PutLe32(page + 8, FirstValue(parts, j, values));
  }
  PutLe32(page + kListCountAt, static_cast<u32>(r.count));
  return true;
}

u32 SpacePageSum(const u8* page) {
  u32 sum = 0;
  for (u32 at = 0; at < kSpaceSumAt; at += 4) sum += GetLe32(page + at);
  return sum;
}

bool MakeSpacePage(u8* page, u32 format, const Partitions& parts, const BlockValues& values) {
  const s32 n = static_cast<s32>(CodeCount(parts));
  const bool last_image = HasLastImage(parts, format);
  Range r{};
  switch (format) {
    case 2:
      r = {2, static_cast<u32>(n), n - 2};
      break;
    case 1:
      r = last_image ? Range{3, static_cast<u32>(n - 1), n - 4}
                     : Range{3, static_cast<u32>(n), n - 3};
      break;
    default:
      return false;
  }
  const s32 u = format == 1 ? UImageBefore(parts, r.limit) : -1;
  if (u >= 0) --r.count;
  PutLe32(page + kSpaceCountAt, static_cast<u32>(r.count));
  for (u32 i = 0; i < kSpaceRecords; ++i) {
    const u32 j = r.first + i;  // reaches 16 in format 1: j < limit is tested first
    // Record 9 ends at 128, where the special slot begins; record 10 resumes at 144 and record 13
    // ends at 192, where the zeros begin.
    u8* rec = page + (i < 10 ? 8 + 12 * i : 144 + 12 * (i - 10));
    if (j >= r.limit || parts.start[j] == kUnused || static_cast<s32>(j) == u) {
      std::memset(rec, 0, 12);
      continue;
    }
    const u32 first = FirstValue(parts, j, values);
    const u32 last = LastValue(parts, j, values);
    PutLe32(rec, first);
    PutLe32(rec + 4, last);
    // The reserved end counts from the first block's value: 200 with max_blocks 30 gives 229.
    PutLe32(rec + 8, parts.max_blocks[j] != 0 ? first + parts.max_blocks[j] - 1 : last);
  }
  // Filled before the extents, so the half of an absent image reads as 0xFF bytes.
  std::memset(page + kSpaceSlotAt, 0xFF, 16);
  auto extent = [&](u32 at, u32 j) {
    PutLe32(page + at, FirstValue(parts, j, values));
    PutLe32(page + at + 4, LastValue(parts, j, values));
  };
  if (format == 1 && parts.b_image_last) {
    // The U-Image's extent, then the B-Image's.
    if (u >= 0) extent(kSpaceSlotAt, static_cast<u32>(u));
    if (last_image) extent(kSpaceSlotAt + 8, static_cast<u32>(n - 1));
  } else if (last_image) {
    extent(kSpaceSlotAt, static_cast<u32>(n - 1));
  }
  // SpacePageSum reads these bytes too, so the zeros go in before the sum, which stops short of
  // its own slot.
  std::memset(page + kSpaceZeroFrom, 0, kSpaceSumAt - kSpaceZeroFrom);
  PutLe32(page + kSpaceSumAt, SpacePageSum(page));
  return true;
}

bool MakeTablePage(u8* page, u32 main_bytes, u32 format, const Partitions& parts, u32 k, u32 p,
                   const BlockValues& values) {
  if (k >= kPartitions || parts.start[k] == kUnused) return false;
  u32 q = p;
  if (format == 1 && (parts.attribute[k] & kAttrTableAfterPage0) != 0) {
    if (p == 0) return false;
    q = p - 1;
  }
  const u64 E = main_bytes / 4;
  const u64 f = q * E;
  if (f > parts.size[k]) return false;
  // With 2048 main bytes a page holds 512 entries. For size 600, q = 0 takes 512 and q = 1 takes
  // 88; q = 2 was turned away above because f = 1024 exceeds the size.
  const u64 entries = std::min<u64>(E, parts.size[k] - f);
  for (u64 e = 0; e < entries; ++e)
    PutLe32(page + 4 * e, values.At(u64{parts.start[k]} + 1 + f + e));
  return true;
}

void MakeBootPage(u8* page, u32 format, const Partitions& parts, const BlockValues& block_map,
                  u32 ex_header_checksum) {
  for (u32 c = 0; c < 8; ++c) {
    u8* rec = page + 64 * c;
    for (u32 j = 1; j <= 6; ++j) {
      const u64 l = u64{parts.start[0]} + j;
      // A block at or past the second partition's start is recorded as 0: starts 0 and 4 give
      // three block values, then three zeros. A block beyond the map becomes 0xFFFF.
      PutLe16(rec + 50 + 2 * (j - 1), l < parts.start[1] ? block_map.At(l) & 0xFFFF : 0);
    }
    // The XOR folds into the word already there, so a second run on the same buffer would cancel
    // the first.
    if (format == 1) PutLe32(rec + 24, GetLe32(rec + 24) ^ ex_header_checksum);
  }
}

// ---------------------------------------------------------------- the extended header

bool ExHeaderFits(u32 addr, u32 main_bytes, u32 pages_per_block) {
  return main_bytes > 0 && u64{addr} + kExHeaderBytes <= u64{main_bytes} * pages_per_block;
}

ExHeaderSpan ExHeaderPages(u32 addr, u32 main_bytes, u32 pages_per_block) {
  ExHeaderSpan s;
  s.first_page = addr / main_bytes;
  s.offset = addr % main_bytes;
  // The end is taken at addr + 128, not at the last byte: address 1920 with 2048-byte pages gives
  // page 1 although the record ends on page 0. ExHeaderFits must hold first, since a zero
  // main_bytes would divide by zero here.
  const u64 end_page = (u64{addr} + kExHeaderBytes) / main_bytes;
  s.last_page = static_cast<u32>(std::min<u64>(end_page, pages_per_block - 1));
  return s;
}

void PatchExHeader(u8* record, const Partitions& parts, const BlockValues& values, u32 ex_header0) {
  const u64 s = ex_header0 == 0 ? 0 : parts.start[1];
  const u64 end = u64{parts.start[1]} + parts.size[1];  // one past partition 1's last block
  // With partition 1 at blocks 4 to 9, a nonzero ex_header0 fills six words and leaves the other
  // four as read; zero fills all ten from blocks 0 to 9.
  for (u32 i = 0; i < 10; ++i)
    if (s + i < end) PutLe32(record + 32 + 4 * i, values.At(s + i));
  PutLe32(record + 72, LastValue(parts, 1, values));
}

u32 ExHeaderChecksum(const u8* record) {
  u32 x = 0;
  for (u32 at = 0; at < kExHeaderBytes; at += 4) x ^= GetLe32(record + at);
  return x;
}

namespace {
// The bytes of the record on page `page`: record bytes [from, to) at page offset at.
struct Overlap {
  u32 from = 0, to = 0, at = 0;
};
// Address 2000 with 2048-byte pages puts record bytes 0-47 at 2000 on page 0 and bytes 48-127 at 0
// on page 1. Without overlap from and to are both 0, which the two callers take as nothing to
// copy.
Overlap OverlapOn(u32 page, u32 addr, u32 main_bytes) {
  const u64 page_from = u64{page} * main_bytes, page_to = page_from + main_bytes;
  const u64 rec_from = addr, rec_to = u64{addr} + kExHeaderBytes;
  const u64 lo = std::max(page_from, rec_from), hi = std::min(page_to, rec_to);
  if (lo >= hi) return {};
  return {static_cast<u32>(lo - rec_from), static_cast<u32>(hi - rec_from),
          static_cast<u32>(lo - page_from)};
}
}  // namespace

void PutExHeader(u8* page_buf, u32 page, u32 addr, u32 main_bytes, const u8* record) {
  const Overlap o = OverlapOn(page, addr, main_bytes);
  if (o.to > o.from) std::memcpy(page_buf + o.at, record + o.from, o.to - o.from);
}

// The inverse of PutExHeader; the record is complete only after a call for each page that holds
// part of it.
void GetExHeader(const u8* page_buf, u32 page, u32 addr, u32 main_bytes, u8* record) {
  const Overlap o = OverlapOn(page, addr, main_bytes);
  if (o.to > o.from) std::memcpy(record + o.from, page_buf + o.at, o.to - o.from);
}

}  // namespace mtk::wct
