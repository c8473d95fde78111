// Spare-area ECC generators shared by the schemes that write pages of their own: the 3-byte
// Hamming code of 512 bytes (SmartMedia byte order) in its plain, inverted and pair-exchanged
// forms, and the 16-byte spare image with the 6-byte code of a 512-byte page of an x16 device.
//
// Parity terms over d[0..511], byte index i: LP(2k) / LP(2k+1) = parity of the bytes whose index
// has bit k clear / set (k = 0..8); CP0..CP5 = parity of bits {0,2,4,6}, {1,3,5,7}, {0,1,4,5},
// {2,3,6,7}, {0-3}, {4-7} over all bytes.
#pragma once
#include <array>

#include "platform/types.h"

// Result of EccGen3 and make_ecc_512; the next call overwrites it.
extern u8 ecc_gen[3];
extern u8 imi_ecc_gen[16];
// Column parities of the YAFFS ECC, one entry per byte value: bit 7 parity(v & 0xF0), bit 6
// parity(v & 0x0F), bit 5 (v & 0xCC), bit 4 (v & 0x33), bit 3 (v & 0xAA), bit 2 (v & 0x55),
// bit 1 0, bit 0 parity(v).
extern const std::array<u8, 256> yaffs_col_parity_table;

// byte 0 = LP07..LP00, byte 1 = LP15..LP08, byte 2 = CP5..CP0 LP17 LP16 (bit 7 first); inverted
// complements the three bytes (the Linux MTD software ECC for 512-byte steps).
void EccGen3(const u8* data, bool inverted);
// EccGen3(data, true) into out[0..2]; ecc_gen is left alone.
void EccGen_S(const u8* data, u8* out);
// The SmartMedia 3-byte code of 256 bytes, complemented: ecc0 = LP(A3=1) LP(A3=0) .. LP(A0=0),
// ecc1 = LP(A7=1) .. LP(A4=0), ecc2 = CP(B2=1) CP(B2=0) .. CP(B0=0) 0 0 (bit 7 first, before the
// complement). 256 bytes of 0x00 or 0xFF give FF FF FF.
void SmartMediaEcc21(const u8* data, u8* ecc0, u8* ecc1, u8* ecc2);
// Plain EccGen3, byte 0 with its low line parities in exchanged pairs: LP07 LP06 LP05 LP04 LP02
// LP03 LP00 LP01.
void make_ecc_512(u8* data);
// Splits 256 words (512 bytes, memory order b0 b1, w = b0 | b1 << 8) into their odd bits
// (15, 13, .., 1 as bits 7..0) and even bits (14, 12, .., 0). Returns 0.
int stream_split(const u16* words, u8* odd, u8* even);
// The 16-byte spare image of the two 256-byte streams' YAFFS ECC (bytes 8-13; the rest 0xFF).
void yaffs_ECCCalculate(const u8* stream1, const u8* stream2, u8* out);
// stream_split followed by yaffs_ECCCalculate.
void EccGen_IMI6B(const u16* words, u8* out);
