#include "schemes/table_ecc/IceraPageEcc.h"

#include <cstring>

#include "bbm/ByteOrder.h"
#include "ecc/BCHEncoder.h"
#include "ecc/hamming.h"

namespace icera {

namespace {

constexpr u32 kBchPoly = 0x25AF;
constexpr u32 kBchT = 4;
constexpr u32 kLastFragmentData = kFragment - 8;
// Column code of bit j of the exclusive or of all bytes.
constexpr u8 kColumnCode[8] = {0xD, 0x7, 0xC, 0xA, 0x6, 0x9, 0x5, 0x3};

const ecc::BCHEncoder& Bch() {
  static const ecc::BCHEncoder code(kBchPoly, kBchT, ecc::BitOrder::LsbFirst);
  return code;
}

}  // namespace

bool FieldsFit(PageEcc ecc, u32 page_bytes, u32 main_bytes) {
  const u32 n = Fragments(page_bytes);
  if (n == 0) return false;
  const u64 field_end = u64{FieldAt(main_bytes, n - 1)} + FieldBytes(ecc);
  if (field_end > page_bytes) return false;
  return ecc != PageEcc::Bch52 || u64{kFragment} * (n - 1) + kLastFragmentData <= page_bytes;
}

u32 FragmentCode(const u8* data, u32 length) {
  const ecc::HammingTerms t = ecc::HammingParityTerms(data, length / 4 * 4);
  u32 s = 0;
  for (u32 j = 0; j < 8; ++j)
    if ((t.col >> j) & 1u) s ^= kColumnCode[j];
  return (t.odd_index << 4 | s) & 0xFFFFu;
}

void AddFragmentCodes(u8* page, u32 page_bytes, u32 main_bytes) {
  for (u32 f = 0; f < Fragments(page_bytes); ++f) {
    u8* field = page + FieldAt(main_bytes, f);
    bbm::bytes::PutLe16(field, 0);
    bbm::bytes::PutLe16(field, FragmentCode(page + kFragment * f, kFragment));
  }
}

bool CheckFragmentCodes(u8* page, u32 page_bytes, u32 main_bytes, CodeMismatch* bad) {
  for (u32 f = 0; f < Fragments(page_bytes); ++f) {
    const u32 at = FieldAt(main_bytes, f);
    u8* field = page + at;
    const u32 stored = bbm::bytes::GetLe16(field);
    bbm::bytes::PutLe16(field, 0);
    const u32 code = FragmentCode(page + kFragment * f, kFragment);
    if (code != stored) {
      if (bad != nullptr) *bad = {f, at, code, stored};
      return false;
    }
    bbm::bytes::PutLe16(field, code);
  }
  return true;
}

void Bch52Parity(const u8* data, u32 length, u8 field[8]) {
  Bch().Encode(data, length, field);  // 7 bytes: the 52 bits, least significant first
  field[7] = 0;
}

void AddBchFields(u8* page, u32 page_bytes, u32 main_bytes) {
  const u32 n = Fragments(page_bytes);
  for (u32 f = 0; f < n; ++f) {
    const u32 length = f + 1 == n ? kLastFragmentData : kFragment;
    u8 field[8];
    Bch52Parity(page + kFragment * f, length, field);
    std::memcpy(page + FieldAt(main_bytes, f), field, sizeof field);
  }
}

}  // namespace icera
