// The UBI erase-counter header page: the 64-byte header UBI places at the start of every
// physical eraseblock, written with erase counter 0 so that a block programmed with it is taken
// as an erased, formatted block of the image whose sequence number it carries.
//
// Header layout (standard order, every field most significant byte first):
//    0  magic "UBI#"           4  version 1, 3 bytes padding    8  erase counter (8 bytes) 0
//   16  VID header offset      20  data offset                  24  image sequence number
//   28  32 bytes padding       60  CRC-32 of bytes 0..59 (UBI convention: no final inversion)
// The word-reversed order stores each of the 16 32-bit words with its bytes reversed (CRC
// included); the sequence number is copied from the image as it stands in either order.
#pragma once
#include "platform/types.h"

namespace UbiEcHeader {

constexpr u32 kHeaderBytes = 64;
constexpr u32 kCrcOffset = 60;
constexpr u32 kSeqOffset = 24;  // also where the image's own header keeps it
constexpr u32 kMagic = 0x55424923;  // "UBI#"
constexpr u8 kVersion = 1;
constexpr u32 kVidHeaderOffset = 0x800;
constexpr u32 kDataOffset = 0x1000;

enum class Order {
  Standard,      // as the published format
  WordReversed,  // every 32-bit word byte-reversed
};

// CRC of the header's first 60 bytes in standard order.
u32 HeaderCrc(const u8* standard_header);

// Writes the 64 header bytes to out. seq: the four sequence-number bytes as the image stores
// them (copied unchanged into bytes 24..27).
void Write(u8* out, const u8 seq[4], Order order);

// A whole template page of page_bytes (at least kHeaderBytes): all 0xFF with the header in front.
void BuildPage(u8* page, u32 page_bytes, const u8 seq[4], Order order);

// Reverses each 4-byte group of buf in place (bytes must be a multiple of 4).
void SwapBuff(u8* buf, u32 bytes);

}  // namespace UbiEcHeader
