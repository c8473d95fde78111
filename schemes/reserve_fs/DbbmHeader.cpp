#include "schemes/reserve_fs/DbbmHeader.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "bbm/ByteOrder.h"
#include "bbm/HostServices.h"
#include "ecc/crc.h"
#include "ecc/hamming.h"
#include "include/AlgorithmTypes.h"
#include "platform/debug.h"

namespace DbbmHeader {

u8 PageShift(u32 main_bytes) {
  u8 s = 1;
  while (s < 32 && (u64{1} << s) < main_bytes) ++s;
  return s;
}

u32 Crc(const u8 *header, u32 bytes) {
  ecc::Crc32Ieee crc;
  static const u8 kZero[4] = {0, 0, 0, 0};
  crc.process_bytes(header, kCrcOffset);
  crc.process_bytes(kZero, 4);
  if (bytes > kFixedBytes) crc.process_bytes(header + kFixedBytes, bytes - kFixedBytes);
  return crc.checksum();
}

void Build(u8 *buf, const Fields &f, const bbm::BadList &list, u32 header, u32 header_next) {
  using namespace bbm::bytes;
  const u32 bytes = HeaderBytes(f.reserve_blocks);
  std::memset(buf, 0xFF, bytes);
  std::memcpy(buf, "dBBM5.00", 8);
  PutLe32(buf + 8, f.serial);
  PutLe32(buf + 12, 12);
  PutLe16(buf + 16, f.pages_per_blk);
  buf[18] = PageShift(f.main_bytes);
  buf[19] = 0;
  PutLe16(buf + 20, f.reserve_blocks);
  PutLe16(buf + 22, 0);
  PutLe32(buf + 24, f.dev_blocks - f.reserve_blocks);
  PutLe32(buf + 28, f.reserve_blocks);
  PutLe32(buf + 32, 1);
  PutField(buf + 36, header_next, 3, false);
  buf[39] = 0;
  PutLe32(buf + 40, 0);
  PutLe32(buf + kCrcOffset, 0);

  // Entry of block b, when b lies in the reserve.
  const auto entry = [&](u32 b) -> u8 * {
    if (b >= f.dev_blocks || f.dev_blocks - b > f.reserve_blocks) return nullptr;
    return buf + kCrcOffset + 4 * (f.dev_blocks - b);
  };
  for (const auto &e : list)
    if (u8 *p = e.dwReDirectBlk != 0 ? entry(e.dwReDirectBlk) : nullptr)
      PutLe32(p, e.dwBadBlk & 0x0FFFFFFFu);
  for (const u32 b : {header, header_next})
    if (u8 *p = entry(b)) PutLe32(p, (b & 0x0FFFFFFFu) | kHeaderNibble);
  PutLe32(buf + kCrcOffset, Crc(buf, bytes));
}

bool BuildAll(BadBlockMgr &mgr, const Fields &f, u8 *const buf[4], const u32 header[4],
              const u32 header_next[4]) {
  for (u32 d = 0; d < BadBlockMgr::kMaxSockets; ++d) {
    if (buf[d] == nullptr) return false;
    Build(buf[d], f, bbm::BadList::Of(mgr, d), header[d], header_next[d]);
    mgr.BBMgr_SwapEndian(buf[d], HeaderBytes(f.reserve_blocks), nullptr, 0);
  }
  return true;
}

bool AssignReplacements(BadBlockMgr::BadBlkTable *table, u32 count, u32 dev_blocks, u32 bad_max,
                        u32 header, u32 header_next) {
  const u32 floor = dev_blocks > bad_max ? dev_blocks - bad_max : 0;
  bool enough = true;
  u64 r = dev_blocks;
  for (u32 i = 0; i < count; ++i) {
    BadBlockMgr::BadBlkTable &e = table[i];
    if (e.dwBadBlk > floor && e.dwBadBlk < dev_blocks) {
      e.dwReDirectBlk = e.dwBadBlk;
      continue;
    }
    e.dwReDirectBlk = 0;
    if (!enough) continue;
    // Next block down past the header blocks and the listed blocks.
    for (;;) {
      if (r <= floor) {
        enough = false;
        break;
      }
      --r;
      bool listed = r == header || r == header_next;
      for (u32 k = 0; k < count && !listed; ++k) listed = table[k].dwBadBlk == r;
      if (!listed) break;
    }
    if (enough) e.dwReDirectBlk = static_cast<u32>(r);
  }
  return enough;
}

bool PlaceHeaders(BadBlockMgr &mgr, u32 d, u64 header, u64 next, bool header_reported,
                  u32 &header_blk, u32 &next_blk) {
  const u32 count = bbm::BadList::Of(mgr, d).Count();
  BadBlockMgr::BadBlkTable *table = mgr.m_bad_blk_table[d];
  if (header == bbm::kNoGood || next == bbm::kNoGood) {
    header_blk = next_blk = kNoBlock;
    for (u32 i = 0; i < count; ++i) table[i].dwReDirectBlk = 0;
    return bbm::FailSocketF(mgr.m_prog_api_p, d, 0, 1,
                            header_reported ? "FAILED to found m_HeaderPhyBlock at dut%d"
                                            : "FAILED to found m_HeaderPhyBlockNext at dut%d",
                            static_cast<int>(d));
  }
  header_blk = static_cast<u32>(header);
  next_blk = static_cast<u32>(next);
  return !AssignReplacements(table, count, mgr.m_dev_blocks, mgr.m_blk_bad_max, header_blk,
                             next_blk) &&
         bbm::FailSocketF(mgr.m_prog_api_p, d, 0, 1,
                          "Reserved area too small for the bad blocks on DUT%d \n",
                          static_cast<int>(d + 1));
}

void Translate(const BadBlockMgr &mgr, u32 logical, u32 header_logical, const u32 header[4],
               u32 phys[4]) {
  if (logical == header_logical) {
    for (u32 d = 0; d < BadBlockMgr::kMaxSockets; ++d) phys[d] = header[d];
    dbgprintf("HEADER was programmed to phical block for [0~3]: #%d, #%d, #%d, #%d\n",
              static_cast<int>(phys[0]), static_cast<int>(phys[1]), static_cast<int>(phys[2]),
              static_cast<int>(phys[3]));
    return;
  }
  for (u32 d = 0; d < BadBlockMgr::kMaxSockets; ++d) {
    const bbm::BadList list = bbm::BadList::Of(mgr, d);
    const int i = list.IndexOf(logical);
    phys[d] = i < 0                              ? logical
              : list.table[i].dwReDirectBlk != 0 ? list.table[i].dwReDirectBlk
                                                 : kNoBlock;
  }
}

u32 NANDCalcSwEcc(const u8 *data, u32 count) {
  const ecc::HammingTerms t = ecc::HammingParityTerms(data, count);
  const u32 o = t.BitAddressXor() & 0xFFF;
  // Each one bit adds the complement of its address: an odd count of them flips
  // every bit.
  const u32 e = t.Total() ? o ^ 0xFFF : o;
  return o | e << 12;
}

void SwEccBytes(u32 code, u8 out[3]) {
  const u32 c = ~code;
  out[0] = static_cast<u8>(c);
  out[1] = static_cast<u8>(c >> 8);
  out[2] = static_cast<u8>(c >> 16);
}

u32 ReadReserve(FlashProgAPI *api, u32 dev_blocks, u32 default_max, u32 &serial) {
  u32 bad_max = default_max;
  u32 value = 0;
  if (api->SFValueGet("BB: max allowed", &value) && value < dev_blocks) bad_max = value;
  dbgprintf("m_blk_bad_max = 0x%X m_ReservedAreaBlocks = 0x%X\n", bad_max, bad_max + 2);
  serial = 0;
  if (api->SFValueGet("Serial Number", &value)) serial = value;
  return bad_max;
}

void HeaderPage(u8 *out, const u8 *image, const u8 *header, u32 page, u32 main_bytes,
                u32 page_bytes) {
  if (image != nullptr)
    std::memcpy(out, image, page_bytes);
  else
    std::memset(out, 0xFF, page_bytes);
  std::memcpy(out, header + size_t{page} * main_bytes, main_bytes);
}

bool AllocBuffers(std::unique_ptr<u8[]> store[8], u32 header_bytes, u32 page_bytes, u8 *header[4],
                  u8 *page[4]) {
  const size_t sizes[2] = {size_t{header_bytes} + page_bytes, page_bytes};
  for (u32 d = 0; d < 4; ++d)
    for (u32 k = 0; k < 2; ++k) {
      std::unique_ptr<u8[]> &buf = store[2 * d + k];
      buf.reset(new (std::nothrow) u8[sizes[k]]);
      if (buf == nullptr) return false;
      std::memset(buf.get(), 0xFF, sizes[k]);
      (k == 0 ? header : page)[d] = buf.get();
    }
  return true;
}

void SelectArea(FlashProgAPI *api, u32 img_blocks, u32 dev_blocks, u32 last_block, u32 bad_max,
                u32 header) {
  char text[320];
  if (img_blocks < dev_blocks) {
    std::snprintf(text, sizeof text,
                  "WARNNING!!!!Only #%d blocks had been supported by the algo "
                  "while this chips "
                  "has #%d blocks, Please note the block#%dth within your data "
                  "file have to be "
                  "empty, otherwise this BBM CANNOT work properly!\n",
                  static_cast<int>(img_blocks), static_cast<int>(dev_blocks),
                  static_cast<int>(last_block));
    api->EvtLogPost(text);
  }
  std::snprintf(text, sizeof text,
                "Please note the blocks from #%d to #%d of data file will be "
                "truncated as this is "
                "bad block reserved area!\n",
                static_cast<int>(dev_blocks - bad_max), static_cast<int>(dev_blocks - 1));
  api->EvtLogPost(text);

  for (u32 b = dev_blocks - bad_max; b < dev_blocks; ++b)
    if (b < img_blocks && b != header) api->BlockFlagSet(BLKFLAG_PROGRAM, b, false);
  api->BlockFlagSet(BLKFLAG_PROGRAM, header, true);
  api->BlockFlagsCommit();
  api->EvtLogPost("Please NOTE that LOAD FROM MASTER with this BBM might cannot work!\n");
}

}  // namespace DbbmHeader
