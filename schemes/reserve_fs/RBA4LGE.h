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
//   SetSectorECC        the parity of every 512-byte sector in its 16-byte spare slot, the slots
//                       behind the main area or each behind its sector (528-byte sectors)
//   AreaFault           the area checks of the set-up
//   FailShortReserve, FailTableArea   the two socket failures of the family
//   TraceMap, TracePage the debug dumps of a socket's map and table page
// Host buffers are bbm::HostArray; a socket is failed with bbm::FailSocket.
// The scheme side (areas, maps, table pages, translation, notification): RBATableScheme.h.
#pragma once
#include "bbm/BadBlockMgr.h"
#include "bbm/BadList.h"
#include "bbm/HostServices.h"
#include "platform/ProgAPI.h"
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
  // Sets dwReDirectBlk of the entries below w.below (0 for those the reserve could not serve) and
  // clears it in the others; socket is the number shown in the trace of each replacement.
  static WalkResult AssignReplacements(Entry* list, u32 count, const Walk& w, u32 socket);

  // map[k] = k for k < blocks, then each listed k below `below` = its replacement, NO_BLOCK when
  // it has none. trace (one %d socket, block, replacement) is posted for every replaced block
  // when not null.
  static void BuildMap(u32* map, u32 blocks, const Entry* list, u32 count, u32 below,
                       const char* trace, u32 socket);

  // The header of the 32-bit tables: signature, count, next free candidate.
  struct BadBlkInfo {
    u32 dwSignature;
    u32 dwBadBlkCnt;
    u32 dwReDirectBlkIdx;
  };
  static constexpr u32 HEADER_FIELDS = 3;
  // The header of the 16-bit table: signature, count.
  struct BadBlkInfo16 {
    u16 wSignature;
    u16 wBadBlkCnt;
  };

  // The areas in the event log: "Device Total Blocks=%d, Reserved Area Blocks = %d" (with
  // count_shown false the line ends after "Reserved Area Blocks"), then "User Block Start=%d".
  static void PostAreas(FlashProgAPI* api, u32 n, u32 rba_blocks, u32 uba_start,
                        bool count_shown = true);
  // Per socket a map of n blocks (all NO_BLOCK) and a table page of page_bytes (page_fill).
  static void AllocateSocketBuffers(FlashProgAPI* api, bbm::HostArrays<u32>& maps, u32 n,
                                    bbm::HostArrays<u8>& pages, u32 page_bytes, u8 page_fill,
                                    const char* file);
  // The traces at the start of a mapping run, and those of a socket's header after its walk.
  static void TraceMapBlocks(const u32 counts[4], u32 rba_start);
  static void TraceHeader(const BadBlkInfo& info, u32 walked);
  // A socket's header after its walk: count = counted + the candidates passed over, next free
  // candidate, then TraceHeader.
  static void RecordWalk(BadBlkInfo& info, u32 counted, const WalkResult& r);

  // phys[d] = socket d's map at block (NO_BLOCK for a socket without a map); a block at or
  // beyond the device's `blocks` is error 40, reported with file.
  static void Translate(const bbm::HostArrays<u32>& maps, u32 blocks, u32 block, u32 phys[4],
                        FlashProgAPI* api, const char* file);

  // One socket's replacements and map: the walk, the socket's failure (FailShortReserve) when an
  // entry below w.below is left without a replacement, then BuildMap up to map_below with the
  // trace. stop is set when the failure report asked to stop.
  static WalkResult WalkAndMap(FlashProgAPI* api, u32 dut, u32 socket, Entry* list, u32 n,
                               const Walk& w, u32 rba_blocks, u32* map, u32 blocks,
                               u32 map_below, const char* trace, bool& stop);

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
  // The most pairs whose table (TableBytes) fits in capacity bytes.
  static u32 PairsThatFit(const TableFormat& f, u32 header_fields, u32 capacity);
  // At dst: the header fields, then an area of n pairs filled with pair_fill, into which the
  // pairs {dwBadBlk, dwReDirectBlk} of the entries below `below` are packed in list order.
  // False (nothing written) when that does not fit in capacity bytes.
  static bool WriteTable(u8* dst, u32 capacity, const TableFormat& f, const u32* header,
                         u32 header_fields, const Entry* list, u32 n, u32 below);
  static void PutField(u8* dst, u32 value, const TableFormat& f);
  // The sector ECC codes of the family, each at its place in a sector's 16-byte slot.
  enum SECTOR_CODE_E {
    CODE_BCH14,     // BCH-14/4 of the sector and slot bytes 0 .. 8 as they stand, at 9 .. 15
    CODE_BCH13FF,   // BCH-13/4 of the sector and nine constant 0xFF bytes, at 9 .. 15
    CODE_RS10,      // RS-10/4 of the sector and slot bytes 0 .. 5, at 6 .. 15
    CODE_HAMMING3,  // the inverted 3-byte Hamming code of the first sector only, at 6 .. 8
  };
  // Interleaved pages: sector s at page byte 528s, its slot behind it at 528s + 512.
  static constexpr u32 INTERLEAVED_SECTOR_BYTES = SECTOR_BYTES + SLOT_BYTES;

  // True when the main area is whole 512-byte sectors and the spare area holds a 16-byte slot
  // for each.
  static bool SectorsFit(u32 main_bytes, u32 spare_bytes);
  // The set-up's text for a page that SectorsFit refuses, or null when the sectors fit.
  static const char* SectorsFault(u32 main_bytes, u32 spare_bytes);
  // Slots behind the main area: for each sector s of the main area, its code in spare slot s.
  static void SetSectorECC(const u8* page, u32 main_bytes, u8* spare, SECTOR_CODE_E code);
  // Interleaved: for each of the page's `sectors` sectors, its code in the slot behind it.
  static void SetInterleavedECC(u8* page, u32 sectors, SECTOR_CODE_E code);
  // An interleaved page of page_bytes: the data parts of `sectors` sectors receive data (0x00
  // after its end), the slots and the bytes behind the last sector 0xFF, then each sector's
  // code. data_bytes is at most sectors x 512.
  static void BuildInterleavedPage(u8* page, u32 page_bytes, u32 sectors, const u8* data,
                                   u32 data_bytes, SECTOR_CODE_E code);

  // A table page of the 32-bit tables: main area 0x00 with the header and the pairs of the
  // entries below `below` (WriteTable), spare area 0xFF with the code of every sector in its
  // slot. The list fits the main area (the schemes bound it at set-up).
  static void BuildTablePage(u8* page, u32 main_bytes, u32 page_bytes, const TableFormat& f,
                             const BadBlkInfo& info, const Entry* list, u32 n, u32 below,
                             SECTOR_CODE_E code);
  // The page data of a table page: each socket's own page (trace "Map Block = %d\n").
  static void HandOutTablePages(u32 block, BadBlockMgr::DATA_MODE_E& mode, u8* data[4],
                                const bbm::HostArrays<u8>& pages);

  // The area checks of the family's set-up (user area from uba_start, reserve rba_start ..
  // rba_start + rba_blocks - 1 on a device of n blocks): the error text, or null when the areas
  // fit. A reserve that starts at or beyond the device's end is refused unless it may be empty.
  static const char* AreaFault(u32 img_blocks, u32 n, u32 uba_start, u32 rba_start,
                               u32 rba_blocks, bool empty_reserve_allowed = false);

  // "0 block is bad block on DUT%d \n" (socket) and the DUT's failure; true when the host
  // answered 0.
  static bool FailBlockZero(FlashProgAPI* api, u32 dut, u32 socket);
  // "Not enough blocks for reserved %d on DUT%d \n" (reserve blocks, socket) and the DUT's
  // failure; true when the host answered 0 (stop).
  static bool FailShortReserve(FlashProgAPI* api, u32 dut, u32 rba_blocks, u32 socket);
  // "Not enough blocks for bad block table area %d on DUT%d \n" (the table block, socket) and the
  // DUT's failure; true when the host answered 0.
  static bool FailTableArea(FlashProgAPI* api, u32 dut, u32 table_block, u32 socket);

  // Debug dumps: every block of the map not on itself, and the first bytes of a table page.
  static void TraceMap(const u32* map, u32 blocks, u32 socket);
  static void TracePage(const char* title, const u8* bytes, u32 rows);
};
