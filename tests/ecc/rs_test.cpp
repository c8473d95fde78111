// Reed-Solomon core and fields: generators, the register against long division, and the check
// values of every named Reed-Solomon entry point.
#include <gtest/gtest.h>

#include <cstring>

#include "ecc/GaloisField.h"
#include "ecc/IMX_NFC_RS.h"
#include "ecc/RBA_SpareECC.h"
#include "ecc/RSEncoder.h"
#include "ecc/ReedSolomon.h"
#include "ecc_test_util.h"
#include "platform/debug.h"

using namespace ecc;
using namespace ecc_test;

// Fast field and code arithmetic is held against slow reference helpers, and then the sector
// functions are held against fixed byte strings. The tests build upward: field multiplication
// first, then the generator polynomial, then the shift register, then the functions that wrap it.
// Those wrappers differ in symbol width, inversion, bit order and order of the check symbols,
// which is what the fixed strings and the hand-written packing loops pin down. Random input comes
// from fixed seeds, so a failing case repeats on the next run. Many output buffers carry an extra
// 0xA5 byte that exposes a write past the expected length.
TEST(BinaryGaloisField, TablesAgreeWithShiftAndAdd) {
  for (u32 poly : {0x211u, 0x409u, 0x201Bu}) {
    const BinaryGaloisField gf(poly);
    EXPECT_EQ(gf.Size(), 1u << BinaryGaloisField::Order(poly));
    EXPECT_EQ(gf.AlphaFromIndex(0), 1u);
    EXPECT_EQ(gf.AlphaFromIndex(gf.GroupOrder()), 1u);
    std::mt19937 rng(poly);
    for (int i = 0; i < 2000; ++i) {
      const u32 a = rng() % gf.Size(), b = rng() % gf.Size();
      ASSERT_EQ(gf.Multiply(a, b), SlowGfMul(a, b, poly));
      if (a) {
        ASSERT_EQ(gf.Multiply(a, gf.Inverse(a)), 1u);
        ASSERT_EQ(gf.AlphaFromIndex(gf.Log(a)), a);
      }
    }
  }
  // Operands outside the field: the product reduced modulo the polynomial (a's low 16 bits).
  const BinaryGaloisField gf(0x409);
  // With x^10 = x^3 + 1, bits 10 to 15 of 0xFFFF fold to 0x3F ^ 0x1F8 = 0x1C7, and 0x3FF ^ 0x1C7 =
  // 0x238.
  EXPECT_EQ(gf.Multiply(0xFFFF, 1), 0x238u);
  EXPECT_EQ(gf.Multiply(1, 0xFFFF), 0x238u);
  EXPECT_EQ(gf.Multiply(0xFFFF, 0xFFFF), 0x5Bu);
  EXPECT_EQ(gf.Multiply(0x400, 2), 0x12u);
  // Only 0x0400 is left of the low 16 bits, so this is the x^11 = x^4 + x case of the line above;
  // 0x10000 below likewise counts as zero.
  EXPECT_EQ(gf.Multiply(0x30400, 2), 0x12u);
  EXPECT_EQ(gf.Multiply(0x10000, 5), 0u);
  EXPECT_EQ(gf.Multiply(0xFFFF, 0x2A5), gf.Multiply(0x238, 0x2A5));
  EXPECT_EQ(BinaryGaloisField(0x211).AlphaFromIndex(9), 0x11u);
  EXPECT_EQ(BinaryGaloisField::Order(0), 0u);
  EXPECT_EQ(BinaryGaloisField::Order(1), 0u);
  EXPECT_EQ(BinaryGaloisField::Order(0x409), 10u);
  // Under this polynomial x^10 = 1, so the powers of x repeat after ten steps and cannot reach
  // every nonzero element, which the log tables need.
  EXPECT_THROW(BinaryGaloisField(0x401), std::invalid_argument);  // x^10 + 1
  EXPECT_THROW(BinaryGaloisField(0x3), std::invalid_argument);    // x + 1: degree 1
}

TEST(ReedSolomon, Generators) {
  struct Case {
    const char* name;
    u32 poly;
    unsigned first, nroots;
    std::vector<u32> logs;    // log g0 .. g(n-1)
    std::vector<u32> values;  // when given
  } cases[] = {
      {"GF(2^10) alpha^1..8", 0x409, 1, 8, {36, 567, 403, 407, 607, 398, 385, 540},
       {836, 587, 58, 928, 663, 323, 51, 510}},
      {"GF(2^10) alpha^0..5", 0x409, 0, 6, {15, 976, 308, 603, 303, 966}, {}},
      {"GF(2^9) alpha^1..8", 0x211, 1, 8, {36, 427, 227, 130, 112, 121, 209, 400},
       {197, 162, 381, 3, 158, 314, 429, 510}},
  };
  for (const auto& c : cases) {
    const ReedSolomon rs(c.poly, c.first, c.nroots);
    const auto& g = rs.Generator();
    ASSERT_EQ(g.size(), c.nroots + 1) << c.name;
    EXPECT_EQ(g[c.nroots], 1u) << c.name;
    for (unsigned j = 0; j < c.nroots; ++j) {
      // g0 is the product of the roots, so its log is the sum of their exponents: 1 + ... + 8 = 36
      // and 0 + ... + 5 = 15.
      EXPECT_EQ(rs.Field().Log(g[j]), c.logs[j]) << c.name << " g" << j;
      if (!c.values.empty()) {
        EXPECT_EQ(g[j], c.values[j]) << c.name << " g" << j;
      }
    }
    // g(alpha^i) = 0 at every root.
    for (unsigned i = 0; i < c.nroots; ++i) {
      const u32 x = rs.Field().AlphaFromIndex(c.first + i);
      u32 v = 0;
      // Horner evaluation from the leading coefficient down; testing k before decrementing it lets
      // the unsigned index reach 0 without wrapping inside the body.
      for (unsigned k = c.nroots + 1; k-- > 0;) v = rs.Field().Multiply(v, x) ^ g[k];
      EXPECT_EQ(v, 0u) << c.name << " root " << i;
    }
  }
  EXPECT_EQ(RSEncoder().Code().Generator()[0], 0x344u);  // alpha^36
  EXPECT_THROW(ReedSolomon(0x409, 1, 0), std::invalid_argument);
  // One past each end of the allowed root count must be refused: zero roots above, kMaxRoots + 1
  // here.
  EXPECT_THROW(ReedSolomon(0x409, 1, ReedSolomon::kMaxRoots + 1), std::invalid_argument);
}

// The lane register against long division, random symbols, several widths of register.
TEST(ReedSolomon, MatchesLongDivision) {
  std::mt19937 rng(2024);
  struct Code {
    u32 poly;
    unsigned first, nroots;
  } codes[] = {{0x409, 1, 8}, {0x409, 0, 6}, {0x211, 1, 8}, {0x211, 0, 3}, {0x409, 1, 16}, {0x13, 1, 5}};
  for (const auto& c : codes) {
    const ReedSolomon rs(c.poly, c.first, c.nroots);
    for (int iter = 0; iter < 8; ++iter) {
      // Lengths from 1 to 600 include messages shorter than the register and ones longer than the
      // field's group order, 15 for 0x13. The remainder is defined for all of them, so no length
      // limit applies to this comparison.
      const size_t n = 1 + rng() % 600;
      std::vector<u16> sym(n);
      std::vector<u32> sym32(n);
      for (size_t i = 0; i < n; ++i) sym32[i] = sym[i] = static_cast<u16>(rng() % rs.Field().Size());
      std::vector<u32> got(c.nroots);
      rs.Remainder(sym.data(), n, got.data());
      ASSERT_EQ(got, SlowRsRemainder(sym32, c.poly, c.first, c.nroots)) << std::hex << c.poly << " n=" << n;
    }
  }
  // Bytes as symbols, with and without the mask, equal the symbol feed.
  const ReedSolomon rs(0x409, 1, 8);
  const Bytes data = Random(rng, 300);
  for (u8 mask : {u8{0x00}, u8{0xFF}}) {
    std::vector<u16> sym(data.size());
    // The mask touches the eight data bits only: byte 0x0F under 0xFF becomes symbol 0x0F0, and
    // symbol bits 8 and 9 stay zero.
    for (size_t i = 0; i < data.size(); ++i) sym[i] = static_cast<u16>(data[i] ^ mask);
    ReedSolomon::Register a(rs), b(rs);
    a.FeedBytes(data.data(), data.size(), mask);
    b.Feed(sym.data(), sym.size());
    u32 pa[8], pb[8];
    a.Parity(pa);
    b.Parity(pb);
    EXPECT_EQ(std::vector<u32>(pa, pa + 8), std::vector<u32>(pb, pb + 8));
  }
}

TEST(RSEncoder, CheckValues) {
  Bytes first_bad = Fill(512, 0xFF);
  first_bad[0] = 0xFC;
  const Bytes bbt1 = Hex("01 31 74 62 42 FF FF FF"), bbt0 = Hex("01 42 62 74 30 FF FF FF");
  const struct {
    const char* name;
    Bytes msg;
    RSEncoder::Variant v;
    Bytes parity;
  } cases[] = {
      {"A 0xFF", Fill(512, 0xFF), RSEncoder::Variant::A, Hex("3F 27 56 F5 29 D8 61 D9 9D 14")},
      {"A block 0 bad", first_bad, RSEncoder::Variant::A, Hex("DB E7 BD 62 62 64 6D AA 1B 80")},
      {"A zeros", Fill(512, 0x00), RSEncoder::Variant::A, Fill(10, 0x00)},
      {"B 0xFF", Fill(512, 0xFF), RSEncoder::Variant::B, Fill(10, 0xFF)},
      {"B 1tbB header", bbt1, RSEncoder::Variant::B, Hex("1A BA 08 2F E9 8E 15 84 5E BD")},
      {"B Bbt0 header", bbt0, RSEncoder::Variant::B, Hex("75 C9 E0 4D CA B4 EB 39 17 93")},
  };
  const RSEncoder enc;
  for (const auto& c : cases) {
    // Eight 10-bit check symbols fill exactly 10 bytes; the eleventh must keep its 0xA5.
    Bytes parity(11, 0xA5);
    enc.Encode(c.msg.data(), c.msg.size(), c.v, parity.data());
    EXPECT_EQ(Slice(parity.data(), 10), c.parity) << c.name;
    EXPECT_EQ(parity[10], 0xA5) << c.name;
  }
}

TEST(RSEncoder, SingleSymbolAndPacking) {
  // Variant A, only the last byte 0x01: the remainder is g(x) below x^8, r_i = g_i, packed
  // 10 bits per symbol from bit 0.
  const RSEncoder enc;
  Bytes msg(512, 0);
  // The last byte is the constant term of the message, so the remainder is x^8 mod g(x).
  // Subtraction is XOR here, which leaves the lower coefficients of g unchanged.
  msg[511] = 0x01;
  Bytes parity(10);
  enc.Encode(msg.data(), msg.size(), RSEncoder::Variant::A, parity.data());
  const auto& g = enc.Code().Generator();
  for (unsigned i = 0; i < 8; ++i) {
    u32 sym = 0;
    // Bit b of symbol i is bit 10i + b of the string, counted from the low end of each byte;
    // symbol 1 therefore starts at byte 1, bit 2.
    for (unsigned b = 0; b < 10; ++b) sym |= u32(parity[(10 * i + b) / 8] >> ((10 * i + b) % 8) & 1) << b;
    EXPECT_EQ(sym, g[i]) << i;
  }
  // Variant B is variant A of the inverted bytes with the check symbols complemented and reversed.
  std::mt19937 rng(5);
  const Bytes data = Random(rng, 512);
  Bytes inv(512);
  for (size_t i = 0; i < 512; ++i) inv[i] = static_cast<u8>(~data[i]);
  Bytes pa(10), pb(10);
  enc.Encode(inv.data(), 512, RSEncoder::Variant::A, pa.data());
  enc.Encode(data.data(), 512, RSEncoder::Variant::B, pb.data());
  auto sym = [](const Bytes& p, unsigned i) {
    u32 s = 0;
    for (unsigned b = 0; b < 10; ++b) s |= u32(p[(10 * i + b) / 8] >> ((10 * i + b) % 8) & 1) << b;
    return s;
  };
  // The mask drops the upper 22 bits that the complement sets in the 32-bit value. An all-0xFF
  // message inverts to zeros, so its variant B parity comes out as all 0xFF.
  for (unsigned i = 0; i < 8; ++i) EXPECT_EQ(sym(pb, i), ~sym(pa, 7 - i) & 0x3FF);
}

TEST(Calculate_ECC, CheckValues) {
  Bytes one(512, 0x00);
  one[0] = 0x01;
  const struct {
    const char* name;
    Bytes sector;
    Bytes spare6;
    Bytes parity;
  } cases[] = {
      {"zeros", Fill(512, 0x00), Fill(6, 0x00), Fill(10, 0x00)},
      {"zero sector, spare 0xFF", Fill(512, 0x00), Fill(6, 0xFF), Hex("83 5D 1B FB F9 E3 C5 0A D1 CA")},
      {"all 0xFF", Fill(512, 0xFF), Fill(6, 0xFF), Hex("56 05 C9 71 3F 71 03 6B 1D 14")},
      {"sector byte 0 = 0x01", one, Fill(6, 0x00), Hex("AE E0 AB 37 51 1E C1 F0 3A 7B")},
  };
  for (const auto& c : cases) {
    // Six spare bytes go in, ten parity bytes follow them, and the last byte is the guard. The six
    // input bytes are part of the coded message and must come back unchanged.
    Bytes spare(17, 0xA5);
    std::memcpy(spare.data(), c.spare6.data(), 6);
    Calculate_ECC(c.sector.data(), spare.data());
    EXPECT_EQ(Slice(spare.data(), 6), c.spare6) << c.name;
    EXPECT_EQ(Slice(spare.data() + 6, 10), c.parity) << c.name;
    EXPECT_EQ(spare[16], 0xA5) << c.name;
  }
}

TEST(shm_gen_ecc520, CheckValuesAndReordering) {
  Bytes tail(520, 0x00);
  std::memset(tail.data() + 512, 0xFF, 8);
  const struct {
    const char* name;
    Bytes in;
    Bytes parity;
  } cases[] = {
      {"zeros", Fill(520, 0x00), Fill(8, 0x00)},
      {"512 zeros, eight 0xFF", tail, Hex("00 BC BB E2 7D CD D3 B5")},
      {"all 0xFF", Fill(520, 0xFF), Hex("0A DD C5 F4 61 41 F2 CB")},
  };
  for (const auto& c : cases) {
    // The output holds the 520 reordered data bytes, then 8 parity bytes, then one guard byte.
    Bytes out(529, 0xA5);
    shm_gen_ecc520(c.in.data(), out.data());
    EXPECT_EQ(Slice(out.data() + 520, 8), c.parity) << c.name;
    EXPECT_EQ(out[528], 0xA5) << c.name;
  }
  // Reordering, single set bit against the reference, and an in-place call.
  Bytes in(520, 0x00);
  in[0] = 0x00;
  in[1] = 0x01;
  in[2] = 0x02;
  in[3] = 0x03;
  Bytes out(528);
  shm_gen_ecc520(in.data(), out.data());
  EXPECT_EQ(Slice(out.data(), 4), Hex("03 02 01 00"));

  Bytes single(520, 0x00);
  // Byte 517 belongs to the group 516 to 519, whose mirror image puts it at 516 + 519 - 517 = 518.
  single[517] = 0x10;  // lands at position 518 after the group reversal
  shm_gen_ecc520(single.data(), out.data());
  std::vector<u32> sym(520, 0);
  // The byte's bits are reversed and then moved up by two, so bit b becomes symbol bit 9 - b; 0x10
  // turns into 0x08 and then 0x20.
  sym[518] = 0x08 << 2;  // bit 4 -> symbol bit 5
  const auto p = SlowRsRemainder(sym, 0x409, 0, 6);
  Bytes expect(8, 0);
  // Six 10-bit symbols make 60 bits, so four zero bits lead the 64-bit field. p5 goes first, each
  // symbol from its low bit, into bytes filled from the high bit down.
  unsigned pos = 4;
  for (unsigned j = 6; j-- > 0;) {
    for (unsigned b = 0; b < 10; ++b, ++pos) {
      if (p[j] >> b & 1) expect[pos / 8] |= static_cast<u8>(0x80 >> (pos % 8));
    }
  }
  EXPECT_EQ(Slice(out.data() + 520, 8), expect);

  // Input and output share one buffer, so the reversal must not overwrite bytes it has yet to
  // read. The resize makes room for the parity.
  Bytes inplace = single;
  inplace.resize(528);
  shm_gen_ecc520(inplace.data(), inplace.data());
  EXPECT_EQ(inplace, out);
}

namespace {

// The i.MX NFC sector code step by step as its description gives it: inverted bytes, a 4152-bit
// LSB-first string cut into 9-bit symbols, long division, p7 first LSB-first packing, inverted.
Bytes SlowNfcEcc(const u8* sector) {
  std::vector<u8> bitsv;
  for (int i = 0; i < 519; ++i) {
    for (int b = 0; b < 8; ++b) bitsv.push_back(static_cast<u8>(~sector[i] >> b & 1));
  }
  std::vector<u32> sym;
  for (size_t k = 0; k < bitsv.size(); k += 9) {
    u32 s = 0;
    // 4152 bits are 461 full symbols and 3 bits over; the bound on k + b leaves the upper six bits
    // of symbol 461 zero.
    for (size_t b = 0; b < 9 && k + b < bitsv.size(); ++b) s |= u32{bitsv[k + b]} << b;
    sym.push_back(s);
  }
  // EXPECT rather than ASSERT, because a fatal GoogleTest assertion can only be used in a function
  // returning void.
  EXPECT_EQ(sym.size(), 462u);
  const auto p = SlowRsRemainder(sym, 0x211, 1, 8);
  Bytes e(9, 0);
  unsigned pos = 0;
  for (unsigned j = 8; j-- > 0;) {
    for (unsigned b = 0; b < 9; ++b, ++pos) e[pos / 8] |= static_cast<u8>((p[j] >> b & 1) << (pos % 8));
  }
  // An erased sector inverts to a zero message with a zero remainder, so this last inversion gives
  // nine 0xFF bytes, matching erased flash.
  for (auto& x : e) x = static_cast<u8>(~x);
  return e;
}

// Builds an otherwise erased sector with a four-character signature at the start of the spare area
// and 0x01 right after it; sig must have at least four readable bytes.
Bytes TableSector(const char* sig) {
  Bytes s(528, 0xFF);
  std::memcpy(s.data() + 512, sig, 4);
  s[516] = 0x01;
  return s;
}

}  // namespace

TEST(ComputeNFC_ECC, CheckValues) {
  const struct {
    const char* name;
    Bytes sector;
    Bytes ecc;
  } cases[] = {
      {"erased", Fill(528, 0xFF), Fill(9, 0xFF)},
      {"Bbt0 table sector", TableSector("Bbt0"), Hex("C8 7C A1 AC F5 D9 62 B7 EB")},
      {"1tbB table sector", TableSector("1tbB"), Hex("C8 2B 8B C6 30 9A EB 9B 35")},
  };
  for (const auto& c : cases) {
    Bytes e(10, 0xA5);
    ComputeNFC_ECC(c.sector.data(), e.data());
    EXPECT_EQ(Slice(e.data(), 9), c.ecc) << c.name;
    EXPECT_EQ(e[9], 0xA5);

    // calc_ecc: the nine bytes land on sector bytes 519 .. 527 through the spare pointer.
    Bytes s = c.sector;
    // The function gets the spare pointer at byte 512 and writes from its offset 7, which is
    // sector byte 519.
    calc_ecc(s.data(), s.data() + 512);
    EXPECT_EQ(Slice(s.data() + 519, 9), c.ecc) << c.name;
    EXPECT_EQ(Slice(s.data(), 519), Slice(c.sector.data(), 519)) << c.name;

    // The page variants at sector offsets 0 and 528 of a page buffer.
    Bytes page(1056, 0x00);
    // The sector at offset 0 stays all zeros, so a variant that ignored its offset argument would
    // code different data.
    std::memcpy(page.data() + 528, c.sector.data(), 528);
    Bytes o35(9), o25(9);
    ComputeNFC_ECC_IMX35(page.data(), o35.data(), 528);
    // Takes the trace collected so far, so that the comparison below sees only what the IMX25 call
    // prints.
    platform::DebugTake();
    ComputeNFC_ECC_IMX25(page.data(), o25.data(), 528);
    EXPECT_EQ(o35, c.ecc) << c.name;
    EXPECT_EQ(o25, c.ecc) << c.name;
    std::string trace = "ECC : ";
    char buf[8];
    for (u8 b : c.ecc) {
      // The format pads with a space, not a zero: a byte of 0x05 would read " 5 ".
      std::snprintf(buf, sizeof buf, "%2X ", b);
      trace += buf;
    }
    EXPECT_EQ(platform::DebugTake(), trace + "\n");
  }
}

TEST(ComputeNFC_ECC, MatchesReferenceAndCoverage) {
  std::mt19937 rng(35);
  for (int i = 0; i < 6; ++i) {
    Bytes s = Random(rng, 528);
    Bytes e(9);
    ComputeNFC_ECC(s.data(), e.data());
    ASSERT_EQ(e, SlowNfcEcc(s.data()));
    // Bytes 519 .. 527 are not covered (byte 519 included, also by the IMX35 form).
    Bytes t = s;
    for (int k = 519; k < 528; ++k) t[k] = static_cast<u8>(rng());
    Bytes f(9);
    ComputeNFC_ECC_IMX35(t.data(), f.data(), 0);
    EXPECT_EQ(f, e);
    // Any covered byte changes it.
    t[rng() % 519] ^= static_cast<u8>(1 + rng() % 255);
    ComputeNFC_ECC(t.data(), f.data());
    EXPECT_NE(f, e);
  }
  // Single set bit (of the stored data: a zero bit in an erased sector), the last covered bit.
  Bytes s(528, 0xFF);
  // Clears bit 7 of byte 518, string bit 4151. Symbol 461 starts at bit 4149, so after inversion
  // the message is a single symbol of value 4.
  s[518] = 0x7F;
  Bytes e(9);
  ComputeNFC_ECC(s.data(), e.data());
  EXPECT_EQ(e, SlowNfcEcc(s.data()));
  EXPECT_NE(e, Fill(9, 0xFF));
}

TEST(calc_spare, PacksInvertedSymbols) {
  // Only the two ends of the 72-bit string are set. Inverted, bit 0 turns the first byte into FE,
  // and bits 63 to 71 turn the last two into 7F 00.
  const u32 p[8] = {0x1FF, 0, 0, 0, 0, 0, 0, 0x001};  // p0 all ones, p7 = 1
  Bytes buf(529, 0xA5);
  EXPECT_TRUE(calc_spare(4, p, buf.data()));
  // p7 bit 0 is string bit 0; p0 fills bits 63 .. 71.
  EXPECT_EQ(Slice(buf.data() + 519, 9), Hex("FE FF FF FF FF FF FF 7F 00"));
  EXPECT_EQ(buf[528], 0xA5);
  EXPECT_EQ(buf[518], 0xA5);
  Bytes untouched(529, 0xA5);
  // With 2 as the first argument the call must return false and leave the whole buffer as it was.
  EXPECT_FALSE(calc_spare(2, p, untouched.data()));
  EXPECT_EQ(untouched, Fill(529, 0xA5));
}
