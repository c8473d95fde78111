/*
 * Packs Hamming parity terms into code bytes and places them in the spare area of a generated
 * page. SpareArea picks the sector count and the offsets from page size, generation and the header
 * flag, then calls GetECCVal for version 1 or the two inverting coders for version 2. Neither fill
 * checks a size, so SpareFits must hold first.
 */
#include "schemes/soc/MTK_SpareArea.h"

#include "bbm/ByteOrder.h"
#include "ecc/hamming.h"

namespace mtk {

namespace {

// LP(2k) and LP(2k + 1): the parity of the bytes whose index has bit k clear / set.
inline u8 LpEven(const ecc::HammingTerms& t, unsigned k) { return t.LP(k, false) ? 1 : 0; }
inline u8 LpOdd(const ecc::HammingTerms& t, unsigned k) { return t.LP(k, true) ? 1 : 0; }
// CP(2k) and CP(2k + 1).
inline u8 CpEven(const ecc::HammingTerms& t, unsigned k) { return t.CP(k, false) ? 1 : 0; }
inline u8 CpOdd(const ecc::HammingTerms& t, unsigned k) { return t.CP(k, true) ? 1 : 0; }

}  // namespace

// The odd terms in bytes 2-3 sit at the same bit positions as their even partners in bytes 0-1.
// 512 bytes need nine index bits, k = 0 to 8, so bits 4-7 of ecc[1] and ecc[3] stay 0.
void GetECCVal(const u8* data, u8* ecc) {
  const ecc::HammingTerms t = ecc::HammingParityTerms(data, 512);
  ecc[0] = static_cast<u8>(LpEven(t, 4) << 7 | LpEven(t, 3) << 6 | LpEven(t, 2) << 5 |
                           LpEven(t, 1) << 4 | LpEven(t, 0) << 3 | CpEven(t, 2) << 2 |
                           CpEven(t, 1) << 1 | CpEven(t, 0));
  ecc[1] = static_cast<u8>(LpEven(t, 8) << 3 | LpEven(t, 7) << 2 | LpEven(t, 6) << 1 |
                           LpEven(t, 5));
  ecc[2] = static_cast<u8>(LpOdd(t, 4) << 7 | LpOdd(t, 3) << 6 | LpOdd(t, 2) << 5 |
                           LpOdd(t, 1) << 4 | LpOdd(t, 0) << 3 | CpOdd(t, 2) << 2 |
                           CpOdd(t, 1) << 1 | CpOdd(t, 0));
  ecc[3] = static_cast<u8>(LpOdd(t, 8) << 3 | LpOdd(t, 7) << 2 | LpOdd(t, 6) << 1 | LpOdd(t, 5));
}

void make_ecc_256_ECC2(u8* ecc, const u8* data) {
  const ecc::HammingTerms t = ecc::HammingParityTerms(data, 256);
  const u8 b0 = static_cast<u8>(LpEven(t, 7) << 6 | LpEven(t, 6) << 5 | LpEven(t, 5) << 4 |
                                LpEven(t, 4) << 3 | LpEven(t, 3) << 2 | LpEven(t, 2) << 1 |
                                LpEven(t, 1));
  const u8 b1 = static_cast<u8>(LpEven(t, 0) << 7 | CpEven(t, 2) << 6 | CpEven(t, 1) << 5 |
                                CpEven(t, 0) << 4 | LpOdd(t, 7) << 2 | LpOdd(t, 6) << 1 |
                                LpOdd(t, 5));
  const u8 b2 = static_cast<u8>(LpOdd(t, 4) << 7 | LpOdd(t, 3) << 6 | LpOdd(t, 2) << 5 |
                                LpOdd(t, 1) << 4 | LpOdd(t, 0) << 3 | CpOdd(t, 2) << 2 |
                                CpOdd(t, 1) << 1 | CpOdd(t, 0));
  // The 22 terms leave two of the 24 bits unused. The masks clear bit 7 of the first byte and bit
  // 3 of the second after the inversion, so those bits read 0 and not 1.
  ecc[0] = static_cast<u8>(~b0 & 0x7F);
  ecc[1] = static_cast<u8>(~b1 & 0xF7);
  ecc[2] = static_cast<u8>(~b2);
}

void make_ecc_8_ECC2(u8* ecc, const u8* data) {
  const ecc::HammingTerms t = ecc::HammingParityTerms(data, 8);
  const u8 b0 = static_cast<u8>(LpEven(t, 3) << 6 | LpEven(t, 2) << 5 | LpEven(t, 1) << 4 |
                                LpEven(t, 0) << 3 | CpEven(t, 2) << 2 | CpEven(t, 1) << 1 |
                                CpEven(t, 0));
  const u8 b1 = static_cast<u8>(LpOdd(t, 3) << 6 | LpOdd(t, 2) << 5 | LpOdd(t, 1) << 4 |
                                LpOdd(t, 0) << 3 | CpOdd(t, 2) << 2 | CpOdd(t, 1) << 1 |
                                CpOdd(t, 0));
  ecc[0] = static_cast<u8>(~b0 & 0x7F);
  ecc[1] = static_cast<u8>(~b1 & 0x7F);
}

// With 2048 words of 2 bytes, generation A sees a large page and B, counting 4096 bytes, a small
// one.
bool SpareArea::LargePage() const {
  return m_opt.generation == Generation::A ? m_opt.main_words == 2048
                                           : m_opt.main_words * m_opt.word_bytes == 2048;
}

// The version 2 code of sector 3 ends at 16 * 3 + 8 + 8 = 64, that of a small page at 16.
bool SpareArea::SpareFits() const {
  const u32 main_bytes = m_opt.main_words * m_opt.word_bytes;
  if (LargePage()) return main_bytes >= 4 * 512 && m_opt.spare_bytes >= 64;
  return main_bytes >= 512 && m_opt.spare_bytes >= 16;
}

u32 SpareArea::Sectors(bool header) const {
  if (!LargePage()) return 1;
  return m_opt.generation == Generation::A && header ? 2 : 4;
}

void SpareArea::SetSpareAreaValues(const u8* data, u8* spare, bool header, u32 value) const {
  const bool large = LargePage();
  const u32 n = Sectors(header);
  for (u32 s = 0; s < n; ++s) {
    u8* at = header ? (large ? spare + 16 * s + 8 : spare) : (large ? spare + 44 + 4 * s : spare + 8);
    GetECCVal(data + 512 * s, at);
  }
  if (header) {
    if (!(m_opt.generation == Generation::B && m_opt.keep_header_value))
      bbm::bytes::PutLe32(spare + (large ? 4 : 12), value);
    return;
  }
  // The sum covers the codes just written, so it comes last: with 64 spare bytes it adds the 31
  // half-words at 0-61 and goes to 62.
  const u32 words = m_opt.spare_bytes / 2;
  u32 sum = 0;
  for (u32 w = 0; w + 1 < words; ++w) sum += bbm::bytes::GetLe16(spare + 2 * w);
  bbm::bytes::PutLe16(spare + m_opt.spare_bytes - 2, sum);
}

void SpareArea::SetSpareAreaValues_Ver2(const u8* data, u8* spare, bool header, u32) const {
  const bool large = LargePage();
  const u32 n = Sectors(header);
  for (u32 s = 0; s < n; ++s) {
    u8* b = large ? spare + 16 * s + 8 : spare + 8;
    make_ecc_256_ECC2(b, data + 512 * s);
    make_ecc_256_ECC2(b + 3, data + 512 * s + 256);
    // b - 8 is the start of the sector's own eight metadata bytes, so these must be in the spare
    // before this call. Data pages leave b + 6 and b + 7 as they were.
    if (header) make_ecc_8_ECC2(b + 6, b - 8);
  }
}

}  // namespace mtk
