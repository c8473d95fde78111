#include "tools/nandjob/ImageGen.h"

#include <fstream>

#include "tools/nandjob/JobFile.h"
#include "tools/nandjob/Runner.h"

namespace nandjob {

std::vector<u8> ImagePage(u32 seed, u32 block, u32 page) {
  std::vector<u8> p(Layout::kPageBytes, 0xFF);
  u32 x = seed * 2654435761u ^ (block * 64 + page + 1) * 2246822519u;
  for (u32 i = 0; i < 2048; i += 4) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    p[i] = static_cast<u8>(x);
    p[i + 1] = static_cast<u8>(x >> 8);
    p[i + 2] = static_cast<u8>(x >> 16);
    p[i + 3] = static_cast<u8>(x >> 24);
  }
  for (int i = 0; i < 4; ++i) {
    p[2048 + 8 + i] = static_cast<u8>(block >> (24 - 8 * i));
    p[2048 + 12 + i] = static_cast<u8>(page >> (24 - 8 * i));
  }
  return p;
}

void WriteImage(const std::string& path, u32 blocks, u32 seed, bool otp) {
  if (blocks > Layout::kBlocks) throw JobError("an image holds at most 1024 blocks");
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw JobError("cannot write " + path);
  const u32 last = otp ? Layout::kBlocks : blocks;
  const std::vector<u8> erased(Layout::kPageBytes, 0xFF);
  for (u32 b = 0; b < last; ++b) {
    for (u32 p = 0; p < Layout::kPagesPerBlock; ++p) {
      const std::vector<u8> page = b < blocks ? ImagePage(seed, b, p) : erased;
      out.write(reinterpret_cast<const char*>(page.data()), static_cast<std::streamsize>(page.size()));
    }
  }
  if (otp) {
    for (u32 i = 0; i < Layout::kOtpPages; ++i) {
      const std::vector<u8> page = ImagePage(seed ^ 0x0F0F0F0F, Layout::kBlocks, i);
      out.write(reinterpret_cast<const char*>(page.data()), static_cast<std::streamsize>(page.size()));
    }
  }
  if (!out) throw JobError("cannot write " + path);
}

}  // namespace nandjob
