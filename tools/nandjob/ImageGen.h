// Test images in the host's device layout for the examples and the benchmarks.
#pragma once
#include <string>
#include <vector>

#include "alg/devdef.h"
#include "platform/types.h"

namespace nandjob {

// Page (block, page) of a generated image for device d: main bytes from a pattern of the seed,
// block and page; the spare area erased except bytes 8-15, which carry the block and page
// numbers where the spare area holds them (the bad-block mark bytes stay 0xFF).
std::vector<u8> ImagePage(u32 seed, u32 block, u32 page, const DeviceRecord& d = {});

// Writes an image of `blocks` blocks of device d and, when otp is set, the OTP pages after all
// the device's blocks (the blocks between then read 0xFF). Throws JobError when the file cannot
// be written or the device has fewer blocks.
void WriteImage(const std::string& path, u32 blocks, u32 seed, bool otp, const DeviceRecord& d = {});

}  // namespace nandjob
