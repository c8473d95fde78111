// Byte order of the fields the schemes write into pages and read from images, and the 16-bit
// pair swap of pages for a 16-bit bus.
//
//   PutLe16/PutLe32/PutBe16/PutBe32, GetLe16/GetLe32/GetBe16/GetBe32   fixed-size fields
//   PutField/GetField   a field of 1 to 4 bytes in either order
//   SwapPairs           the two bytes of every 16-bit pair exchanged
//   PairSwapApplies     whether a page is pair-swapped: on a 16-bit bus, always or unless the
//                       host swaps the bytes of each word itself (host option byte swap)
#pragma once
#include <utility>

#include "include/AlgorithmTypes.h"
#include "platform/ProgAPI.h"
#include "platform/types.h"

namespace bbm::bytes {

// A field of n bytes (1 to 4): the low n bytes of v, low byte first (little endian) or last.
inline void PutField(u8* p, u32 v, u32 n, bool big_endian) {
  for (u32 i = 0; i < n; ++i) p[i] = static_cast<u8>(v >> (8 * (big_endian ? n - 1 - i : i)));
}
inline u32 GetField(const u8* p, u32 n, bool big_endian) {
  u32 v = 0;
  for (u32 i = 0; i < n; ++i) v |= u32{p[i]} << (8 * (big_endian ? n - 1 - i : i));
  return v;
}

inline void PutLe16(u8* p, u32 v) { PutField(p, v, 2, false); }
inline void PutLe32(u8* p, u32 v) { PutField(p, v, 4, false); }
inline void PutBe16(u8* p, u32 v) { PutField(p, v, 2, true); }
inline void PutBe32(u8* p, u32 v) { PutField(p, v, 4, true); }
inline u32 GetLe16(const u8* p) { return GetField(p, 2, false); }
inline u32 GetLe32(const u8* p) { return GetField(p, 4, false); }
inline u32 GetBe16(const u8* p) { return GetField(p, 2, true); }
inline u32 GetBe32(const u8* p) { return GetField(p, 4, true); }

// Exchanges the bytes of each 16-bit pair of buf; an odd last byte stays.
inline void SwapPairs(u8* buf, u32 bytes) {
  for (u32 k = 0; k + 1 < bytes; k += 2) std::swap(buf[k], buf[k + 1]);
}

enum class PairSwap {
  On16Bit,            // every page on a 16-bit bus
  On16BitUnlessHost,  // on a 16-bit bus unless the host swaps the bytes of each word itself
};

// True when a page for a bus of word_bytes bytes per word is to be pair-swapped under rule.
inline bool PairSwapApplies(PairSwap rule, u32 word_bytes, FlashProgAPI* api) {
  if (word_bytes != 2) return false;
  return rule == PairSwap::On16Bit || !api->HostOptionGet(HOST_OPT_BYTE_SWAP);
}

}  // namespace bbm::bytes
