// The CRCs of the on-flash structures, on Boost.CRC. Each function takes the bytes in address
// order and returns the CRC as a number; how it is stored (byte order, swaps) is the caller's.
#pragma once
#include <cstddef>

#include <boost/crc.hpp>

#include "platform/types.h"

namespace ecc {

// CRC-32 of IEEE 802.3 (reflected 0x04C11DB7, initial value and final mask 0xFFFFFFFF).
using Crc32Ieee = boost::crc_32_type;
// CRC-32/MPEG-2 (0x04C11DB7 most significant bit first, initial value 0xFFFFFFFF, no final mask).
using Crc32Mpeg2 = boost::crc_optimal<32, 0x04C11DB7, 0xFFFFFFFF, 0, false, false>;
// CRC-16/MCRF4XX (reflected 0x1021, initial value 0xFFFF, no final mask).
using Crc16Mcrf4xx = boost::crc_optimal<16, 0x1021, 0xFFFF, 0, true, true>;
// CRC-16 of polynomial 0x8005, most significant bit first, initial value 0x4F4E, no final mask.
using Crc16_8005_4F4E = boost::crc_optimal<16, 0x8005, 0x4F4E, 0, false, false>;

u32 crc32_ieee(const u8* data, size_t len);

// The UBI convention: the reflected CRC-32 register continued from init (0xFFFFFFFF to start)
// and returned without the final inversion. Over "123456789" from 0xFFFFFFFF: 0x340BC6D9.
u32 crc32_ubi(u32 init, const u8* data, size_t len);

u16 crc16_mcrf4xx(const u8* data, size_t len);
u16 crc16_8005_4f4e(const u8* data, size_t len);
u32 crc32_mpeg2(const u8* data, size_t len);

// The augmented form of the MPEG-2 CRC: the register starts as the complement of the first four
// bytes (big-endian) and every further byte is shifted in; the result is the register's
// complement. Equals ~(crc32_mpeg2(data, len - 4) ^ the last four bytes big-endian). Fewer than
// four bytes give 0xFFFFFFFF.
u32 crc32_mpeg2_augmented(const u8* data, size_t len);

// The word CRC over numeric 32-bit words: c = ~word[0]; for every further word four steps
// c = T[c & 0xFF] ^ (c >> 8) with T the MSB-first table of 0x04C11DB7, then c ^= word; result ~c.
// bytes must be a nonzero multiple of 4 (else 0xFFFFFFFF).
u32 crc32word(const u32* words, u32 bytes);

// Reflected CRC-32 of polynomial 0x00011021 (0x84088000 as a right-shifting register), register
// starting at 1, no final inversion: "abc" gives 0x03794644.
u32 crc32_effs(const u8* data, size_t len);

// The bit-index code of the same file system's pages: the data read as little-endian 32-bit
// words, bits numbered k = 0, 1, ... from bit 0 of the first word up; the XOR, over every set bit
// k, of 0xFFFF x (k + 1) modulo 2^32. The word 01 00 00 00 gives 0x0000FFFF.
u32 effs_bit_index_ecc(const u8* data, size_t len);

}  // namespace ecc
