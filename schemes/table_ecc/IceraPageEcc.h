// The page ECCs of the ICERA header and bitmap pages. A page (main and spare area together) is
// cut into 528-byte fragments; fragment f's code sits in the spare area at main + 16 f + 8, so on
// the usual geometries (512 main and 16 spare bytes per 528) every field lies in the last
// fragment and the last code also covers the earlier fields. Bytes past the last whole fragment
// are not covered. Every function works on the page in target order (an x8 device's byte order).
//
//   16-bit code   2 bytes, low byte first: (exclusive or of the indices of the bytes with an odd
//                 number of one bits) << 4 | K-table column code of the exclusive or of all
//                 bytes, over the fragment's 528 bytes with the field itself taken as 0
//   52-bit BCH    m = 13, x^13 + x^10 + x^8 + x^7 + x^5 + x^3 + x^2 + x + 1, t = 4, bytes
//                 ascending, each from bit 0; 528 data bytes, 520 for the last fragment, whose
//                 field is its own last 8 bytes; parity bits 0-31 and 32-51 as two
//                 little-endian words
#pragma once
#include "platform/types.h"

namespace icera {

constexpr u32 kFragment = 528;

enum class PageEcc {
  Code16,  // one 16-bit code per fragment
  Bch52,   // one 52-bit BCH parity per fragment
};

inline u32 Fragments(u32 page_bytes) { return page_bytes / kFragment; }
inline u32 FieldAt(u32 main_bytes, u32 fragment) { return main_bytes + 16 * fragment + 8; }
inline u32 FieldBytes(PageEcc ecc) { return ecc == PageEcc::Code16 ? 2 : 8; }

// True when the page has at least one fragment and every field (and, for the BCH, the last
// fragment's data) lies inside it.
bool FieldsFit(PageEcc ecc, u32 page_bytes, u32 main_bytes);

// The 16-bit code of length bytes (a fragment), taken in groups of 4 bytes.
u32 FragmentCode(const u8* data, u32 length);
// Writes the 16-bit codes of every fragment, in fragment order.
void AddFragmentCodes(u8* page, u32 page_bytes, u32 main_bytes);

// The first fragment whose stored 16-bit code differs from the one computed over it.
struct CodeMismatch {
  u32 fragment = 0;
  u32 field = 0;  // page byte of the field
  u32 computed = 0;
  u32 stored = 0;
};
// Checks the 16-bit codes in fragment order, writing each computed code back into its field so
// that a later fragment sees the page as it was generated. False at the first mismatch, which is
// described in *bad.
bool CheckFragmentCodes(u8* page, u32 page_bytes, u32 main_bytes, CodeMismatch* bad);

// The 52-bit parity of length bytes into field[0 .. 7] (bits 0-31, then bits 32-51, each a
// little-endian word; the upper 12 bits of the second word are 0).
void Bch52Parity(const u8* data, u32 length, u8 field[8]);
// Writes the BCH fields of every fragment, in fragment order.
void AddBchFields(u8* page, u32 page_bytes, u32 main_bytes);

}  // namespace icera
