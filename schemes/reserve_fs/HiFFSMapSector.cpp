#include "schemes/reserve_fs/HiFFSMapSector.h"

#include <cstring>

#include "bbm/ByteOrder.h"

namespace HiFFSMapSector {

using bbm::bytes::GetLe32;
using bbm::bytes::PutLe32;

void Write(u8* out, u32 sequence, u32 page_index, const u32* entries, u32 count) {
  std::memset(out, 0, kSectorBytes);
  PutLe32(out + 0, kMagic);
  PutLe32(out + 4, sequence);
  PutLe32(out + 8, page_index);
  const u64 first = static_cast<u64>(page_index) * kEntries;
  for (u32 k = 0; k < kEntries; ++k)
    PutLe32(out + kEntriesAt + 4 * k, first + k < count ? entries[first + k] : kNoBlock);
  PutLe32(out + kSumAt, Sum(out));
}

u32 Sum(const u8* sector) {
  u32 sum = 0;
  for (u32 at = 0; at < kSumAt; at += 4) sum += GetLe32(sector + at);
  return sum;
}

}  // namespace HiFFSMapSector
