// The spare area of the pages the MediaTek layout schemes generate, the way the MediaTek NAND
// controller reads it: a Hamming code per 512-byte sector, then either a 16-bit spare checksum
// (version 1) or a code over the spare's own metadata bytes (version 2).
//
// Two controller generations: A calls a page large when its main area is 2048 bus words, B when
// it is 2048 bytes. Every other page is small and only sector 0 is protected. A large page needs
// 64 spare bytes, a small one 16 (SpareFits).
#pragma once
#include <array>

#include "platform/types.h"

namespace mtk {

constexpr std::array<u8, 256> MakeXORTable() {
  std::array<u8, 256> t{};
  for (unsigned v = 0; v < 256; ++v) t[v] = static_cast<u8>(__builtin_popcount(v) & 1);
  return t;
}
// Entry v is 1 when v has an odd number of one bits.
inline constexpr std::array<u8, 256> XORTable = MakeXORTable();

// Version 1: 4 bytes over data[0..511].
void GetECCVal(const u8* data, u8* ecc);
// Version 2: 3 bytes over data[0..255], 2 bytes over data[0..7]; every term stored inverted.
void make_ecc_256_ECC2(u8* ecc, const u8* data);
void make_ecc_8_ECC2(u8* ecc, const u8* data);

enum class Generation { A, B };

class SpareArea {
 public:
  struct Options {
    Generation generation = Generation::A;
    u32 main_words = 2048;
    u32 word_bytes = 1;
    u32 spare_bytes = 64;
    // Generation B with FMD version 0x500: header pages keep their value bytes.
    bool keep_header_value = false;
  };
  explicit SpareArea(const Options& o) : m_opt(o) {}

  bool LargePage() const;
  // The main and spare areas are big enough for the layout.
  bool SpareFits() const;

  // Version 1 fill; value is stored on header pages only.
  void SetSpareAreaValues(const u8* data, u8* spare, bool header, u32 value) const;
  // Version 2 fill.
  void SetSpareAreaValues_Ver2(const u8* data, u8* spare, bool header, u32 value) const;

 private:
  u32 Sectors(bool header) const;
  Options m_opt;
};

}  // namespace mtk
