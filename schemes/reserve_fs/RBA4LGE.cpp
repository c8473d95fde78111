#include "schemes/reserve_fs/RBA4LGE.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bbm/ByteOrder.h"
#include "bbm/EccGen.h"
#include "bbm/HostServices.h"
#include "ecc/RBA_SpareECC.h"
#include "include/AlgorithmTypes.h"
#include "platform/debug.h"

RBA4LGE::WalkResult RBA4LGE::AssignReplacements(Entry* list, u32 count, const Walk& w,
                                                u32 socket) {
  WalkResult r{w.top, 0, 0, 0, 0};
  if (list == nullptr) return r;
  for (u32 i = 0; i < count; ++i) list[i].dwReDirectBlk = 0;
  const bbm::BadList listed(list, count);
  // Signed and wide: the candidate may step below a floor of 0.
  s64 c = w.top;
  const s64 floor = w.floor;
  bool exhausted = c < floor;
  for (u32 i = 0; i < count; ++i) {
    Entry& e = list[i];
    if (e.dwBadBlk >= w.below) break;
    if (!exhausted) {
      ++r.walked;
      while (c >= floor && listed.Has(static_cast<u64>(c))) {
        --c;
        ++r.passed;
      }
      exhausted = c < floor;
    }
    if (exhausted) {
      ++r.unassigned;
      continue;
    }
    e.dwReDirectBlk = static_cast<u32>(c);
    dbgprintf("Skt#%d: fill a Replace Block of Invalid Block:: InvalidBlock#%d, RelocatedBlock#%d\n",
              static_cast<int>(socket), static_cast<int>(e.dwBadBlk), static_cast<int>(c));
    ++r.assigned;
    --c;
    exhausted = c < floor;
  }
  r.next = static_cast<u32>(c);
  return r;
}

void RBA4LGE::BuildMap(u32* map, u32 blocks, const Entry* list, u32 count, u32 below,
                       const char* trace, u32 socket) {
  for (u32 k = 0; k < blocks; ++k) map[k] = k;
  if (list == nullptr) return;
  for (u32 i = 0; i < count; ++i) {
    const u32 k = list[i].dwBadBlk;
    if (k >= below || k >= blocks) continue;
    map[k] = list[i].dwReDirectBlk != 0 ? list[i].dwReDirectBlk : NO_BLOCK;
    if (trace != nullptr)
      dbgprintf(trace, static_cast<int>(socket), static_cast<int>(k), static_cast<int>(map[k]));
  }
}

RBA4LGE::WalkResult RBA4LGE::WalkAndMap(FlashProgAPI* api, u32 dut, u32 socket, Entry* list,
                                        u32 n, const Walk& w, u32 rba_blocks, u32* map,
                                        u32 blocks, u32 map_below, const char* trace,
                                        bool& stop) {
  const WalkResult r = AssignReplacements(list, n, w, socket);
  // A bad block without a replacement has no block on this socket: fail it rather than let its
  // data land anywhere.
  if (r.unassigned != 0 && FailShortReserve(api, dut, rba_blocks, socket)) stop = true;
  BuildMap(map, blocks, list, n, map_below, trace, socket);
  return r;
}

void RBA4LGE::Translate(const bbm::HostArrays<u32>& maps, u32 blocks, u32 block, u32 phys[4],
                        FlashProgAPI* api, const char* file) {
  if (block >= blocks) api->ExceptionRaise(ALG_ERR_RANGE, __LINE__, file, nullptr);
  for (u32 d = 0; d < BadBlockMgr::kMaxSockets; ++d)
    phys[d] = maps[d] != nullptr ? maps[d][block] : NO_BLOCK;
}

bool RBA4LGE::PlaceTableCopies(const Entry* list, u32 count, u32 lo, u32 hi, u32& first,
                               u32& second) {
  first = second = NO_BLOCK;
  const bbm::TablePair p =
      bbm::PlaceTablePair(bbm::BadList(list, count), hi, lo, bbm::TablePairOrder::Ends);
  if (!p.Placed()) return false;
  first = static_cast<u32>(p.main);
  second = static_cast<u32>(p.mirror);
  return true;
}

u64 RBA4LGE::TableBytes(const TableFormat& f, u32 header_fields, u32 n) {
  return static_cast<u64>(f.field_bytes) * (header_fields + 2ull * n);
}

u32 RBA4LGE::PairsThatFit(const TableFormat& f, u32 header_fields, u32 capacity) {
  const u32 fields = capacity / f.field_bytes;
  return fields > header_fields ? (fields - header_fields) / 2 : 0;
}

void RBA4LGE::PutField(u8* dst, u32 value, const TableFormat& f) {
  bbm::bytes::PutField(dst, value, f.field_bytes, f.big_endian);
}

bool RBA4LGE::WriteTable(u8* dst, u32 capacity, const TableFormat& f, const u32* header,
                         u32 header_fields, const Entry* list, u32 n, u32 below) {
  if (TableBytes(f, header_fields, n) > capacity) return false;
  u8* p = dst;
  for (u32 i = 0; i < header_fields; ++i, p += f.field_bytes) PutField(p, header[i], f);
  std::memset(p, f.pair_fill, static_cast<size_t>(2ull * n * f.field_bytes));
  for (u32 i = 0; i < n && list != nullptr; ++i) {
    if (list[i].dwBadBlk >= below) continue;
    PutField(p, list[i].dwBadBlk, f);
    PutField(p + f.field_bytes, list[i].dwReDirectBlk, f);
    p += 2 * f.field_bytes;
  }
  return true;
}

bool RBA4LGE::SectorsFit(u32 main_bytes, u32 spare_bytes) {
  if (main_bytes == 0 || main_bytes % SECTOR_BYTES != 0) return false;
  return static_cast<u64>(main_bytes / SECTOR_BYTES) * SLOT_BYTES <= spare_bytes;
}

const char* RBA4LGE::SectorsFault(u32 main_bytes, u32 spare_bytes) {
  return SectorsFit(main_bytes, spare_bytes)
             ? nullptr
             : "Page layout not supported: 16 spare bytes per 512 main bytes needed.";
}

namespace {

// One sector's code into its slot.
void CodeSector(const u8* sector, u8* slot, RBA4LGE::SECTOR_CODE_E code) {
  constexpr u32 kBchAt = RBA4LGE::ECC_OFFSET;
  u8 message[RBA4LGE::SECTOR_BYTES + kBchAt];
  switch (code) {
    case RBA4LGE::CODE_BCH14:
      std::memcpy(message, sector, RBA4LGE::SECTOR_BYTES);
      std::memcpy(message + RBA4LGE::SECTOR_BYTES, slot, kBchAt);
      ecc::nand_calculate_ecc_BRCM_bch(message, slot + kBchAt, 14, 4224, 4168, 4, 521, 7);
      break;
    case RBA4LGE::CODE_BCH13FF:
      std::memcpy(message, sector, RBA4LGE::SECTOR_BYTES);
      std::memset(message + RBA4LGE::SECTOR_BYTES, 0xFF, kBchAt);
      ecc::CalculateECC(message, slot + kBchAt, 4224, 4172, 4, 521, 7);
      break;
    case RBA4LGE::CODE_RS10:
      ecc::Calculate_ECC(sector, slot);
      break;
    case RBA4LGE::CODE_HAMMING3:
      EccGen_S(sector, slot + 6);
      break;
  }
}

}  // namespace

void RBA4LGE::SetSectorECC(const u8* page, u32 main_bytes, u8* spare, SECTOR_CODE_E code) {
  const u32 sectors = code == CODE_HAMMING3 ? 1 : main_bytes / SECTOR_BYTES;
  for (u32 s = 0; s < sectors && s < main_bytes / SECTOR_BYTES; ++s)
    CodeSector(page + s * SECTOR_BYTES, spare + s * SLOT_BYTES, code);
}

void RBA4LGE::SetInterleavedECC(u8* page, u32 sectors, SECTOR_CODE_E code) {
  if (code == CODE_HAMMING3 && sectors > 1) sectors = 1;
  for (u32 s = 0; s < sectors; ++s) {
    u8* sector = page + s * INTERLEAVED_SECTOR_BYTES;
    CodeSector(sector, sector + SECTOR_BYTES, code);
  }
}

void RBA4LGE::BuildInterleavedPage(u8* page, u32 page_bytes, u32 sectors, const u8* data,
                                   u32 data_bytes, SECTOR_CODE_E code) {
  std::memset(page, 0xFF, page_bytes);
  for (u32 s = 0; s < sectors; ++s) {
    u8* sector = page + s * INTERLEAVED_SECTOR_BYTES;
    std::memset(sector, 0x00, SECTOR_BYTES);
    const u32 from = s * SECTOR_BYTES;
    if (data != nullptr && from < data_bytes) {
      const u32 n = data_bytes - from < SECTOR_BYTES ? data_bytes - from : SECTOR_BYTES;
      std::memcpy(sector, data + from, n);
    }
  }
  SetInterleavedECC(page, sectors, code);
}

const char* RBA4LGE::AreaFault(u32 img_blocks, u32 n, u32 uba_start, u32 rba_start,
                               u32 rba_blocks, bool empty_reserve_allowed) {
  if (img_blocks > n) return "Image blks exceed device blks";
  if (uba_start >= n) return "UBA area exceeds device size.";
  if (static_cast<u64>(rba_start) + rba_blocks > n || (n <= rba_start && !empty_reserve_allowed))
    return "RBA area exceeds device size.";
  if (rba_start <= uba_start && uba_start <= static_cast<u64>(rba_start) + rba_blocks)
    return "UBA start block is in RBA area.";
  return nullptr;
}

bool RBA4LGE::FailBlockZero(FlashProgAPI* api, u32 dut, u32 socket) {
  return bbm::FailSocketF(api, dut, 0, 1, "0 block is bad block on DUT%d \n",
                          static_cast<int>(socket));
}

bool RBA4LGE::FailShortReserve(FlashProgAPI* api, u32 dut, u32 rba_blocks, u32 socket) {
  return bbm::FailSocketF(api, dut, 0, 1, "Not enough blocks for reserved %d on DUT%d \n",
                          static_cast<int>(rba_blocks), static_cast<int>(socket));
}

bool RBA4LGE::FailTableArea(FlashProgAPI* api, u32 dut, u32 table_block, u32 socket) {
  return bbm::FailSocketF(api, dut, 0, 1,
                          "Not enough blocks for bad block table area %d on DUT%d \n",
                          static_cast<int>(table_block), static_cast<int>(socket));
}

void RBA4LGE::TraceMap(const u32* map, u32 blocks, u32 socket) {
  dbgprintf("============Bad Block ReAlocate Debug Log============\n");
  dbgprintf("SOCKET = %d\n", static_cast<int>(socket));
  for (u32 k = 0; k < blocks; ++k)
    if (map[k] != k) dbgprintf("Log Block#%d\t Phy Block#%d\n", static_cast<int>(k),
                               static_cast<int>(map[k]));
  dbgprintf("-------------------------\n");
}

void RBA4LGE::TracePage(const char* title, const u8* bytes, u32 rows) {
  dbgprintf("%s", title);
  for (u32 r = 0; r < rows; ++r) {
    dbgprintf("0x%8Xh : ", r * 16);
    for (u32 i = 0; i < 16; ++i) dbgprintf("%3X ", bytes[r * 16 + i]);
    dbgprintf("\n");
  }
}

void RBA4LGE::PostAreas(FlashProgAPI* api, u32 n, u32 rba_blocks, u32 uba_start,
                        bool count_shown) {
  char text[96];
  if (count_shown)
    std::snprintf(text, sizeof text, "Device Total Blocks=%d, Reserved Area Blocks = %d",
                  static_cast<int>(n), static_cast<int>(rba_blocks));
  else
    std::snprintf(text, sizeof text, "Device Total Blocks=%d, Reserved Area Blocks",
                  static_cast<int>(n));
  api->EvtLogPost(text);
  std::snprintf(text, sizeof text, "User Block Start=%d", static_cast<int>(uba_start));
  api->EvtLogPost(text);
}

void RBA4LGE::AllocateSocketBuffers(FlashProgAPI* api, bbm::HostArrays<u32>& maps, u32 n,
                                    bbm::HostArrays<u8>& pages, u32 page_bytes, u8 page_fill,
                                    const char* file) {
  for (u32 d = 0; d < BadBlockMgr::kMaxSockets; ++d) {
    maps.At(d).AllocateOrRaise(api, n, "Cannot allocate the block maps.", file, __LINE__,
                               NO_BLOCK);
    pages.At(d).AllocateOrRaise(api, page_bytes, "Cannot allocate the table pages.", file,
                                __LINE__, page_fill);
  }
}

void RBA4LGE::TraceMapBlocks(const u32 counts[4], u32 rba_start) {
  dbgprintf("MapBlocks()\n");
  for (u32 d = 0; d < BadBlockMgr::kMaxSockets; ++d)
    dbgprintf("BadBlockNum[%d] = %d\n", static_cast<int>(d), static_cast<int>(counts[d]));
  dbgprintf("m_usRBAStart#%d\n", static_cast<int>(rba_start));
}

void RBA4LGE::TraceHeader(const BadBlkInfo& info, u32 walked) {
  dbgprintf("m_stBadBlkInfo[skt].dwBadBlkCnt : %4X (%4X)\n", info.dwBadBlkCnt, walked);
  dbgprintf("m_stBadBlkInfo[skt].dwReDirectBlkIdx : %4X (%4X)\n", info.dwReDirectBlkIdx,
            walked);
}

void RBA4LGE::RecordWalk(BadBlkInfo& info, u32 counted, const WalkResult& r) {
  info.dwBadBlkCnt = counted + r.passed;
  info.dwReDirectBlkIdx = r.next;
  TraceHeader(info, r.walked);
}

void RBA4LGE::BuildTablePage(u8* page, u32 main_bytes, u32 page_bytes, const TableFormat& f,
                             const BadBlkInfo& info, const Entry* list, u32 n, u32 below,
                             SECTOR_CODE_E code) {
  std::memset(page, 0x00, main_bytes);
  const u32 header[HEADER_FIELDS] = {info.dwSignature, info.dwBadBlkCnt, info.dwReDirectBlkIdx};
  WriteTable(page, main_bytes, f, header, HEADER_FIELDS, list, n, below);
  std::memset(page + main_bytes, 0xFF, page_bytes - main_bytes);
  SetSectorECC(page, main_bytes, page + main_bytes, code);
}

void RBA4LGE::HandOutTablePages(u32 block, BadBlockMgr::DATA_MODE_E& mode, u8* data[4],
                                const bbm::HostArrays<u8>& pages) {
  dbgprintf("Map Block = %d\n", static_cast<int>(block));
  mode = BadBlockMgr::DATA_MODE_PER_DUT;
  for (u32 d = 0; d < BadBlockMgr::kMaxSockets; ++d) data[d] = pages[d];
}
