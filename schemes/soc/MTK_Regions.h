// The file-system region model of the MediaTek layout schemes.
//
// The file-system area is cut into regions of 256 physical blocks. Each region opens with a
// header block (its first good block); the file-system data blocks follow the header on the
// region's good blocks. Every data block carries a value v from the image; with cap(r) the sum
// of 244 - bad(q) over the regions q <= r, the block goes into the region t = number of regions
// with cap(r) <= v, at the next free place there. Regions passed over still get their header.
#pragma once
#include "bbm/BadBlockMgr.h"
#include "bbm/BadList.h"
#include "platform/types.h"

namespace mtk {

constexpr u32 kRegionBlocks = 256;
constexpr u32 kRegionAllowance = 244;  // data blocks a region takes; the rest are its reserve
constexpr u32 kNoBlock = 0xFFFFFFFFu;

using bbm::BadList;

// Bad-block allowance of the file-system area: 244 R - L, signed (negative when the image holds
// more data blocks than the regions take).
inline s64 FsAllowance(u32 regions, u32 data_blocks) {
  return static_cast<s64>(kRegionAllowance) * regions - static_cast<s64>(data_blocks);
}

struct FsLayout {
  u32 logical_start = 0;   // logical block of file-system data block 0
  u32 phys_start = 0;      // first physical block of region 0
  u32 regions = 0;         // R
  u32 data_blocks = 0;     // L
  u32 header_logical = 0;  // logical block of region 0's header; region r's is this + r
};

// Debug-channel traces of the walk, as printf formats; null leaves one out.
struct FsTraces {
  const char* region_bad = nullptr;    // per region: (socket, region, bad blocks)
  const char* capacity = nullptr;      // per region: (region, cap(region))
  const char* region_start = nullptr;  // per region: (region, its first physical block)
  const char* header = nullptr;        // per region header: (logical block, physical block)
  // Region headers by how the walk reaches them: (region, logical block, physical block). Each
  // one set replaces `header` for its headers.
  const char* header_passed = nullptr;   // a region passed over without data
  const char* header_entered = nullptr;  // the region a data block enters
  const char* header_after = nullptr;    // a region after the last data block
};

struct FsResult {
  enum Kind {
    kOk,
    kRegionTooBad,   // region `region` has more than 244 bad blocks
    kBeyondRegions,  // value of data block `index` at or above the last region's capacity
    kRegionBack,     // data block `index` would go back to a region already left
    kRegionFull,     // data block `index` does not fit into region `region`
  };
  Kind kind = kOk;
  u32 index = 0;
  u32 region = 0;
};

// Counts each region's bad blocks into bad[0 .. R-1] and maps the file-system data blocks and
// the region headers of one socket into map (map_size entries, indexed by logical block).
// values[i] is the value of data block i. Stops at the first fault, leaving the rest unmapped.
FsResult MapFsRegions(const FsLayout& fs, const BadList& list, const u32* values, u32* bad,
                      u32* map, u32 map_size, u32 socket, const FsTraces& traces);

}  // namespace mtk
