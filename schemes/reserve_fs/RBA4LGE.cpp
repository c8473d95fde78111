#include "schemes/reserve_fs/RBA4LGE.h"

#include <cstdlib>
#include <cstring>

#include "bbm/ByteOrder.h"
#include "ecc/RBA_SpareECC.h"
#include "include/AlgorithmTypes.h"
#include "platform/debug.h"

RBA4LGE::WalkResult RBA4LGE::AssignReplacements(Entry* list, u32 count, const Walk& w,
                                                u32 socket) {
  WalkResult r{w.top, 0, 0, 0, 0};
  if (list == nullptr) return r;
  const bbm::BadList listed(list, count);
  // Signed and wide: the candidate may step below a floor of 0.
  s64 c = w.top;
  const s64 floor = w.floor;
  bool exhausted = c < floor;
  for (u32 i = 0; i < count; ++i) {
    Entry& e = list[i];
    if (e.dwBadBlk >= w.below) break;
    e.dwReDirectBlk = 0;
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

void RBA4LGE::SetSectorECC(const u8* page, u32 main_bytes, u8* spare, SECTOR_CODE_E code) {
  u8 message[SECTOR_BYTES + ECC_OFFSET];
  for (u32 s = 0; s < main_bytes / SECTOR_BYTES; ++s) {
    u8* slot = spare + s * SLOT_BYTES;
    std::memcpy(message, page + s * SECTOR_BYTES, SECTOR_BYTES);
    if (code == CODE_BCH14) {
      std::memcpy(message + SECTOR_BYTES, slot, ECC_OFFSET);
      ecc::nand_calculate_ecc_BRCM_bch(message, slot + ECC_OFFSET, 14, 4224, 4168, 4, 521, 7);
    } else {
      std::memset(message + SECTOR_BYTES, 0xFF, ECC_OFFSET);
      ecc::CalculateECC(message, slot + ECC_OFFSET, 4224, 4172, 4, 521, 7);
    }
  }
}

