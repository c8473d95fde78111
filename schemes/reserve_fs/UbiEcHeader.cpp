#include "schemes/reserve_fs/UbiEcHeader.h"

#include <algorithm>
#include <cstring>

#include "bbm/ByteOrder.h"
#include "ecc/crc.h"

namespace UbiEcHeader {

using bbm::bytes::PutBe32;

u32 HeaderCrc(const u8* standard_header) {
  return ecc::crc32_ubi(0xFFFFFFFFu, standard_header, kCrcOffset);
}

void SwapBuff(u8* buf, u32 bytes) {
  for (u32 i = 0; i + 4 <= bytes; i += 4) {
    std::swap(buf[i], buf[i + 3]);
    std::swap(buf[i + 1], buf[i + 2]);
  }
}

void Write(u8* out, const u8 seq[4], Order order) {
  u8 h[kHeaderBytes] = {};
  PutBe32(h + 0, kMagic);
  h[4] = kVersion;
  PutBe32(h + 16, kVidHeaderOffset);
  PutBe32(h + 20, kDataOffset);
  std::memcpy(h + kSeqOffset, seq, 4);
  // A word-reversed image carries its sequence number reversed as well: the standard-order
  // header the CRC covers holds it the other way round.
  if (order == Order::WordReversed) SwapBuff(h + kSeqOffset, 4);
  PutBe32(h + kCrcOffset, HeaderCrc(h));
  if (order == Order::WordReversed) SwapBuff(h, kHeaderBytes);
  std::memcpy(out, h, kHeaderBytes);
}

void BuildPage(u8* page, u32 page_bytes, const u8 seq[4], Order order) {
  std::memset(page, 0xFF, page_bytes);
  if (page_bytes >= kHeaderBytes) Write(page, seq, order);
}

}  // namespace UbiEcHeader
