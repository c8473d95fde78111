// The HiFFS map sector: how a HiFFS file system learns which block of its reserved area stands in
// for which bad block. Map blocks are the lowest good blocks of the reserve; their pages start
// with map sectors, and the reader takes the valid sector with the highest sequence number.
//
// 512 bytes, every number little-endian:
//     0  magic 0E C7 B3 5D
//     4  sequence number
//     8  page index p of the sector within its map block
//    12  120 entries; entry k describes reserve block (reserve start) + 120 p + k:
//          0xFFFFFFFF  past the end of the reserve
//          0x00FFFFFF  free
//          0x00FFFFFC  map block
//          0x00FFFFF9  bad
//          other       the bad block this reserve block replaces
//   492  16 zero bytes
//   508  sum of the 127 words at 0 .. 507, modulo 2^32
#pragma once
#include "bbm/BadList.h"
#include "platform/types.h"

namespace HiFFSMapSector {

constexpr u32 kSectorBytes = 512;
constexpr u32 kEntries = 120;  // reserve blocks one sector describes
constexpr u32 kMagic = 0x5DB3C70E;
constexpr u32 kEntriesAt = 12;
constexpr u32 kZeroAt = 492;
constexpr u32 kSumAt = 508;

constexpr u32 kNoBlock = 0xFFFFFFFF;
constexpr u32 kFree = 0x00FFFFFF;
constexpr u32 kMapBlock = 0x00FFFFFC;
constexpr u32 kBad = 0x00FFFFF9;

// Sectors that describe a reserve of `reserve` blocks (one per map page).
constexpr u32 SectorsFor(u32 reserve) { return (reserve + kEntries - 1) / kEntries; }

// Writes the sector of page index p to out: entry k = entries[120 p + k] while that index is below
// count, else 0xFFFFFFFF.
void Write(u8* out, u32 sequence, u32 page_index, const u32* entries, u32 count);

// The sum at 508 over a sector's first 508 bytes.
u32 Sum(const u8* sector);

// The entry of block among the entries of a reserve of `count` blocks from `start`; null for a
// block outside the reserve.
inline u32* EntryOf(u32* entries, u32 start, u32 count, u32 block) {
  return block >= start && block - start < count ? &entries[block - start] : nullptr;
}

// The next replacement block counting down from candidate: one pass over the listed blocks from
// the last (highest) to the first, stepping the candidate down each time it is listed bad;
// skipped(block) is called for each listed block stepped over. For an ascending list this is the
// highest good block at or below candidate.
template <class Skipped>
u32 StepPastListed(const bbm::BadList& list, u32 candidate, Skipped&& skipped) {
  for (u32 i = list.Count(); i-- > 0;) {
    if (list.Table()[i].dwBadBlk != candidate) continue;
    skipped(candidate);
    --candidate;
  }
  return candidate;
}

}  // namespace HiFFSMapSector
