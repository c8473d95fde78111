// OTP sector helpers shared by StdNand and its MT29F-style variant: where a sector sits in the
// host's image and in a window, and its data phases on the bus.
#pragma once
#include "alg/stdnand.h"
#include "platform/types.h"

namespace stdnand_otp {

// First and last address (bus words) of sector index in the device's sector list or groups.
bool SectorRange(StdNand& n, u32 index, u64& first, u64& last);
// Bus words of the sector; 0 when the device has no such sector.
u32 SectorWords(StdNand& n, u32 index);
// The sector lies in the window's block range.
bool InWindow(const ImagePageInfo& w, u32 index);
// The sector's data in the window; error 552 (reported with file) when it does not lie in it.
u8* SectorData(StdNand& n, const ImagePageInfo& w, u32 index, u32 words, const char* file);
// The sector's bus words to the data port, and from the single-socket data port.
void WriteWords(StdNand& n, const u8* data, u32 words);
void ReadWords(StdNand& n, u8* out, u32 words);
// Gang compare of words bus words against expected (null: erased); each mismatch goes to
// MisCompare(op, mask, address + word index, expected). False when the host answered stop.
bool CompareWords(StdNand& n, AlgorithmTypes::DEV_OP_E op, const u8* expected, u32 words,
                  u32 address);

}  // namespace stdnand_otp
