// The reserved-block-area (RBA) replacement design shared by the RBA table schemes: the user's
// image keeps its block numbers, every bad user block is replaced by a good block taken from the
// reserved area at the top of the device (handed out top-down), and each socket's replacements
// are recorded in a table page that the target's flash driver reads back.
//
// The pieces every member of the family uses:
//   AssignReplacements  the top-down walk over a socket's ascending bad-block list
//   BuildMap            a socket's logical-to-physical block map from the walk's result
//   PlaceTableCopies    two table copies on the good blocks of a table area
//   WriteTable          header words and {bad, replacement} pairs in the family's number format
//   SetSectorECC        the BCH parity of every 512-byte sector in its 16-byte spare slot
// Host buffers are bbm::HostArray; a socket is failed with bbm::FailSocket.
#pragma once
#include "bbm/BadBlockMgr.h"
#include "bbm/BadList.h"
#include "platform/types.h"

class RBA4LGE {
 public:
  using Entry = BadBlockMgr::BadBlkTable;

  static constexpr u32 NO_BLOCK = 0xFFFFFFFFu;  // "no block on this DUT"
  static constexpr u32 SECTOR_BYTES = 512;
  static constexpr u32 SLOT_BYTES = 16;   // spare bytes that go with one sector
  static constexpr u32 ECC_OFFSET = 9;    // parity position inside a slot
  static constexpr u32 ECC_BYTES = 7;

  // The replacement walk. Candidates run from top down to floor (inclusive); the entries below
  // `below` (the list is ascending, so the walk stops at the first entry at or above it) each
  // take the next candidate that is not itself listed. Listed candidates are passed over.
  struct Walk {
    u32 top;    // first candidate
    u32 floor;  // lowest candidate: the reserved area's first block
    u32 below;  // entries below this block receive replacements
  };
  struct WalkResult {
    u32 next;        // the next candidate (floor - 1 when the reserve is used up)
    u32 assigned;    // replacements handed out
    u32 passed;      // listed candidates passed over
    u32 walked;      // entries walked
    u32 unassigned;  // entries below `below` left without a replacement (dwReDirectBlk 0)
  };
  // Sets dwReDirectBlk of the entries below w.below (0 for those the reserve could not serve);
  // socket is the number shown in the trace of each replacement.
  static WalkResult AssignReplacements(Entry* list, u32 count, const Walk& w, u32 socket);

  // map[k] = k for k < blocks, then each listed k below `below` = its replacement, NO_BLOCK when
  // it has none. trace (one %d socket, block, replacement) is posted for every replaced block
  // when not null.
  static void BuildMap(u32* map, u32 blocks, const Entry* list, u32 count, u32 below,
                       const char* trace, u32 socket);

  // first = the lowest unlisted block of lo .. hi - 1, second = the highest unlisted block of
  // first + 1 .. hi (bbm::PlaceTablePair, Ends). False (both NO_BLOCK) when the area lacks two
  // such blocks.
  static bool PlaceTableCopies(const Entry* list, u32 count, u32 lo, u32 hi, u32& first,
                               u32& second);

  // Number format of a table: fields of field_bytes (2 or 4), in either byte order.
  struct TableFormat {
    u32 field_bytes;
    bool big_endian;
    u8 pair_fill;  // what the places of omitted pairs hold
  };
  // Bytes WriteTable writes: header fields plus room for n pairs.
  static u64 TableBytes(const TableFormat& f, u32 header_fields, u32 n);
  // At dst: the header fields, then an area of n pairs filled with pair_fill, into which the
  // pairs {dwBadBlk, dwReDirectBlk} of the entries below `below` are packed in list order.
  // False (nothing written) when that does not fit in capacity bytes.
  static bool WriteTable(u8* dst, u32 capacity, const TableFormat& f, const u32* header,
                         u32 header_fields, const Entry* list, u32 n, u32 below);
  static void PutField(u8* dst, u32 value, const TableFormat& f);

  // The sector ECC codes of the family.
  enum SECTOR_CODE_E {
    CODE_BCH14,    // BCH-14/4 of the sector and spare slot bytes 0 .. 8 as they stand
    CODE_BCH13FF,  // BCH-13/4 of the sector and nine constant 0xFF bytes
  };
  // True when the main area is whole 512-byte sectors and the spare area holds a 16-byte slot
  // for each.
  static bool SectorsFit(u32 main_bytes, u32 spare_bytes);
  // For each sector s of the main area: spare bytes 16s + 9 .. 16s + 15 = its parity.
  static void SetSectorECC(const u8* page, u32 main_bytes, u8* spare, SECTOR_CODE_E code);
};
