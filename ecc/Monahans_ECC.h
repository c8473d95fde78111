// The Hamming codes of the Monahans NAND controller's spare areas: the 6-byte code of two
// interleaved 22-bit Hamming codes over the even and the odd bits of the 256 16-bit words of a
// 512-byte sector, and the pair of 3-byte 256-byte codes that the controller's Atmel-style mode
// keeps in the same six bytes.
#pragma once
#include "platform/types.h"

namespace ecc {

// data: 512 bytes; ecc: exactly 6 bytes written. width: bus width in bytes, 2 for words high byte
// first (a 16-bit bus word as the image holds it); any other value (1) reads words low byte first.
void ECC_Monahans_6BYTE(const u8* data, u8* ecc, u8 width);

// The 3-byte Hamming code of 256 bytes, every bit inverted (an erased or all-zero block gives
// FF FF FF): byte 0 = LPo(7) LPe(7) .. LPo(4) LPe(4), byte 1 = LPo(3) LPe(3) .. LPo(0) LPe(0),
// byte 2 = CPo(2) CPe(2) CPo(1) CPe(1) CPo(0) CPe(0) 0 0, each from bit 7 down, before inversion
// (LPo(k)/LPe(k): the bytes whose index has bit k set/clear; CPo/CPe the odd/even bit groups).
void Compute256(const u8* data, u8* ecc3);

// data: 512 bytes; ecc: exactly 6 bytes. Each 256-byte half, its bytes exchanged pair by pair,
// gives a Compute256 code: the first half ecc[0 .. 2], the second ecc[3 .. 5].
void ECC_Monahans_2_3BByte(const u8* data, u8* ecc);

}  // namespace ecc
