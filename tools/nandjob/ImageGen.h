// Test images in the host's device layout for the examples and the benchmarks.
#pragma once
#include <string>
#include <vector>

#include "platform/types.h"

namespace nandjob {

// Page (block, page) of a generated image: main bytes from a pattern of the seed, block and
// page; the spare area erased except bytes 8-15, which carry the block and page numbers (the
// bad-block mark bytes stay 0xFF).
std::vector<u8> ImagePage(u32 seed, u32 block, u32 page);

// Writes an image of `blocks` blocks and, when otp is set, the OTP pages after all 1024 blocks
// (the blocks between then read 0xFF). Throws JobError when the file cannot be written.
void WriteImage(const std::string& path, u32 blocks, u32 seed, bool otp);

}  // namespace nandjob
