#include "tools/nandjob/ImageGen.h"

#include <fstream>

#include "tools/nandjob/JobFile.h"
#include "tools/nandjob/Runner.h"

namespace nandjob {

std::vector<u8> ImagePage(u32 seed, u32 block, u32 page, const DeviceRecord& d) {
  std::vector<u8> p(d.PageBytes(), 0xFF);
  u32 x = seed * 2654435761u ^ (block * d.pages_per_block + page + 1) * 2246822519u;
  for (u32 i = 0; i < d.main_bytes; i += 4) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    p[i] = static_cast<u8>(x);
    p[i + 1] = static_cast<u8>(x >> 8);
    p[i + 2] = static_cast<u8>(x >> 16);
    p[i + 3] = static_cast<u8>(x >> 24);
  }
  if (d.spare_bytes >= 16) {
    for (int i = 0; i < 4; ++i) {
      p[d.main_bytes + 8 + i] = static_cast<u8>(block >> (24 - 8 * i));
      p[d.main_bytes + 12 + i] = static_cast<u8>(page >> (24 - 8 * i));
    }
  }
  for (u32 k = 0; k < d.BusBytes(); ++k) p[d.main_bytes + d.mark_byte + k] = 0xFF;
  return p;
}

void WriteImage(const std::string& path, u32 blocks, u32 seed, bool otp, const DeviceRecord& d) {
  if (blocks > d.blocks)
    throw JobError("an image of this device holds at most " + std::to_string(d.blocks) + " blocks");
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw JobError("cannot write " + path);
  const u32 last = otp ? d.blocks : blocks;
  const std::vector<u8> erased(d.PageBytes(), 0xFF);
  for (u32 b = 0; b < last; ++b) {
    for (u32 p = 0; p < d.pages_per_block; ++p) {
      const std::vector<u8> page = b < blocks ? ImagePage(seed, b, p, d) : erased;
      out.write(reinterpret_cast<const char*>(page.data()), static_cast<std::streamsize>(page.size()));
    }
  }
  if (otp) {
    for (u32 i = 0; i < d.OtpPages(); ++i) {
      const std::vector<u8> page = ImagePage(seed ^ 0x0F0F0F0F, d.blocks, i, d);
      out.write(reinterpret_cast<const char*>(page.data()), static_cast<std::streamsize>(page.size()));
    }
  }
  if (!out) throw JobError("cannot write " + path);
}

}  // namespace nandjob
