// The FOTA and boot-loader pages of the MediaTek WCT layouts: what the boot loader and the
// firmware-over-the-air agent read to find where each partition lies on this device.
//
//   list header page   "MTK_FOTA_SUPER_BLOCK_HEADER_V01" at main byte 0; the image's spare stays
//   list page          ten 8-byte entries at 16i + 8 (start block, "ENFB"/"RESB" tag), count at 160
//   space page         14 records of (first, last, reserved end) at 8 + 12i and 144 + 12(i - 10),
//                      a special slot at 128, zeros 192-267, a 32-bit sum of bytes 0-267 at 268
//   table pages        the blocks that follow a partition's first block, main bytes / 4 per page
//   boot page          8 records of 64 bytes: the first partition's next six blocks at 50-61
//   extended header    128 bytes at a main-area address of its block: the blocks of partition 1
//                      at 32-71, its last block at 72, checksum = XOR of its 32 words
//
// Every builder works on one socket's page buffer that already holds the image page and writes
// only its fields (all little-endian, offsets in the main area); the caller finishes the spare
// area afterwards (except on the list header page) and, on a 16-bit bus, exchanges the bytes of
// every 16-bit pair before the builder and again after the spare area, so the builders see bytes
// in the image's logical order.
//
// The block value of a logical block is what the pages record for it: the socket's physical
// block, or an index of the file system's own remapping; the caller hands the values over.
#pragma once
#include <array>

#include "platform/types.h"

namespace mtk::wct {

constexpr u32 kPartitions = 16;
constexpr u32 kUnused = 0xFFFFFFFFu;  // start of an absent partition

// Attribute bits of a partition.
constexpr u32 kAttrTable = 1u << 0;            // block-map table pages, tag "ENFB"
constexpr u32 kAttrResb = 1u << 1;             // tag "RESB"
constexpr u32 kAttrFileSystem = 1u << 2;       // the file-system partition (format 1)
constexpr u32 kAttrListFirst = 1u << 3;        // start block also in the list page's first entry
constexpr u32 kAttrUImage = 1u << 4;           // U-Image, the last code partition (format 1)
constexpr u32 kAttrTableAfterPage0 = 1u << 5;  // format 1: page 0 is not a table page
constexpr u32 kAttrRotate = 1u << 6;           // revised format 1: rotated, with table pages
constexpr u32 kAttrBImage = 1u << 7;           // revised format 1: B-Image, the last code partition

extern const char kSuperBlockHeader[31];  // "MTK_FOTA_SUPER_BLOCK_HEADER_V01", no terminator

struct Partitions {
  std::array<u32, kPartitions> start{};  // logical block; kUnused = absent
  std::array<u32, kPartitions> size{};
  std::array<u32, kPartitions> attribute{};
  std::array<u32, kPartitions> max_blocks{};  // reserved physical extent, 0 = none
  u32 n = 0;                                  // code partitions (at most 16 are read)
  // Revised format 1: the B-Image (not the U-Image) is the last code partition, and a U-Image
  // may stand before it (u_image, -1 = none); the list and space pages leave it out of their
  // entries and the space page's special slot carries both.
  bool b_image_last = false;
  s32 u_image = -1;
};

// Block values of logical blocks 0 .. count - 1; any other block has kNoValue.
struct BlockValues {
  static constexpr u32 kNoValue = 0xFFFFFFFFu;
  const u32* values = nullptr;
  u32 count = 0;
  u32 At(u64 logical) const { return logical < count ? values[logical] : kNoValue; }
};

// The list header page.
void MakeListHeaderPage(u8* page);

// The partition list page of format 3, 2 or 1; false (page untouched) for another format.
bool MakeListPage(u8* page, u32 format, const Partitions& parts, const BlockValues& values);

// The space page of format 2 or 1; false (page untouched) for another format.
bool MakeSpacePage(u8* page, u32 format, const Partitions& parts, const BlockValues& values);
// The space page's sum: the 67 32-bit little-endian words at 0-267, modulo 2^32.
u32 SpacePageSum(const u8* page);

// Page p of partition k's block-map table, with main_bytes / 4 entries per page; false when the
// page is none (the image page, no new spare).
bool MakeTablePage(u8* page, u32 main_bytes, u32 format, const Partitions& parts, u32 k, u32 p,
                   const BlockValues& values);

// The boot page (page 0 of the first partition's start block) from the socket's block map;
// format 1 also XORs the word at 24 of each record with the extended header's checksum.
void MakeBootPage(u8* page, u32 format, const Partitions& parts, const BlockValues& block_map,
                  u32 ex_header_checksum);

// ---- the extended header (format 1) ----
constexpr u32 kExHeaderBytes = 128;

// Where the record at main-area address addr of its block lies: it starts on first_page at
// offset and is rebuilt on first_page .. last_page (the pages holding addr and addr + 128, the
// latter only while inside the block).
struct ExHeaderSpan {
  u32 first_page = 0;
  u32 offset = 0;
  u32 last_page = 0;
};
// False when the 128 bytes do not lie inside the main areas of one block.
bool ExHeaderFits(u32 addr, u32 main_bytes, u32 pages_per_block);
ExHeaderSpan ExHeaderPages(u32 addr, u32 main_bytes, u32 pages_per_block);

// Patches the record read from the image: the block values of partition 1's blocks at 32-71
// (from its first block, or from block 0 when ex_header0 is 0; only those inside the
// partition), its last block's value at 72.
void PatchExHeader(u8* record, const Partitions& parts, const BlockValues& values, u32 ex_header0);
// XOR of the record's 32 little-endian words.
u32 ExHeaderChecksum(const u8* record);
// Copies the part of the record that falls on page `page` of its block into that page's main
// area (nothing when none does).
void PutExHeader(u8* page_buf, u32 page, u32 addr, u32 main_bytes, const u8* record);
// Copies the part of the record that falls on page `page` out of that page's main area.
void GetExHeader(const u8* page_buf, u32 page, u32 addr, u32 main_bytes, u8* record);

}  // namespace mtk::wct
