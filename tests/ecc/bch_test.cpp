// Binary BCH core: generators, the table-driven remainder against the bit-serial reference, and
// the check values of every named BCH entry point.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "ecc/BCHEncoder.h"
#include "ecc/IMX28_BCH.h"
#include "ecc/IMX51_BCH.h"
#include "ecc/MTK_V310_BCH.h"
#include "ecc/Monahans_BCH.h"
#include "ecc/RBA_SpareECC.h"
#include "ecc_test_util.h"

using namespace ecc;
using namespace ecc_test;

namespace {

// Evaluates a binary polynomial at alpha^i in the field of poly.
u32 EvalAtAlphaPower(const Gf2Poly& g, u32 i, u32 poly) {
  const u32 a = SlowGfPow(i, poly);
  u32 v = 0;
  for (int k = g.Degree(); k >= 0; --k) v = SlowGfMul(v, a, poly) ^ (g.Coef(static_cast<unsigned>(k)) ? 1u : 0u);
  return v;
}

Gf2Poly Xplus1() { return Gf2Poly(0x3); }

}  // namespace

TEST(BchGenerator, MatchesPublishedGenerators) {
  struct Case {
    u32 poly;
    unsigned t;
    const char* hex;
  } cases[] = {
      {0x5803, 4, "1B98B3A06375B75"},                // GF(2^14) x^14+x^12+x^11+x+1
      {0x201B, 4, "14523043AB86AB"},                 // GF(2^13) x^13+x^4+x^3+x+1
      {0x201B, 8, "115F914E07B0C138741C5C4FB23"},    // same field, t = 8
      {0x8003, 16, "1464A5F88435B6FF6EB11FABF673F6AE2F02BF3ECBE322A13B6F3E9EE7741"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BchGenerator(c.poly, c.t).ToHex(), c.hex) << std::hex << c.poly << " t=" << c.t;
  }
  // The t = 4 exponents of GF(2^13), as listed for the i.MX51 encoder.
  const Gf2Poly g = BchGenerator(0x201B, 4);
  std::vector<int> exps;
  for (int k = g.Degree(); k >= 0; --k) {
    if (g.Coef(static_cast<unsigned>(k))) exps.push_back(k);
  }
  EXPECT_EQ(exps, (std::vector<int>{52, 50, 46, 44, 41, 37, 36, 30, 25, 24, 23, 21, 19, 17, 16, 15,
                                     10, 9, 7, 5, 3, 1, 0}));
  // The generator with an extra (x + 1) factor.
  EXPECT_EQ((Xplus1() * g).ToHex(), "3CF650C4FC8BFD");
}

TEST(BchGenerator, DegreeAndRoots) {
  struct Case {
    u32 poly;
    unsigned t;
    int degree;
  } cases[] = {{0x402B, 18, 252}, {0x4443, 12, 168}, {0x201B, 4, 52}, {0x201B, 8, 104},
               {0x5803, 4, 56},   {0x8003, 16, 240}, {0x25AF, 4, 52}};
  for (const auto& c : cases) {
    const Gf2Poly g = BchGenerator(c.poly, c.t);
    EXPECT_EQ(g.Degree(), c.degree) << std::hex << c.poly;
    for (u32 i = 1; i <= 2 * c.t; ++i) EXPECT_EQ(EvalAtAlphaPower(g, i, c.poly), 0u) << std::hex << c.poly << " i=" << i;
  }
}

TEST(BchGenerator, RefusesBadParameters) {
  EXPECT_THROW(BchGenerator(0x201B, 0), std::invalid_argument);
  EXPECT_THROW(BchGenerator(0x2001, 4), std::invalid_argument);  // x^13 + 1 is not primitive
  EXPECT_THROW(BCHEncoder(Gf2Poly(0x3), BitOrder::LsbFirst), std::invalid_argument);
  EXPECT_THROW(BCHEncoder(Gf2Poly(0x1B98B3A06375B74ull), BitOrder::LsbFirst), std::invalid_argument);
}

// The table-driven remainder against the bit-serial register, random messages of random length,
// both bit orders, every register width (52 .. 252 parity bits, one to four words).
TEST(BchEncoder, MatchesBitSerialReference) {
  std::mt19937 rng(12345);
  const std::vector<Gf2Poly> gens = {
      BchGenerator(0x201B, 4),          Xplus1() * BchGenerator(0x201B, 4), BchGenerator(0x5803, 4),
      BchGenerator(0x201B, 8),          BchGenerator(0x201B, 12),           BchGenerator(0x4443, 12),
      BchGenerator(0x8003, 16),         BchGenerator(0x402B, 18),
  };
  for (const auto& g : gens) {
    for (BitOrder order : {BitOrder::LsbFirst, BitOrder::MsbFirst}) {
      const bool lsb = order == BitOrder::LsbFirst;
      const BCHEncoder code(g, order);
      ASSERT_EQ(static_cast<int>(code.ParityBits()), g.Degree());
      for (int iter = 0; iter < 6; ++iter) {
        const size_t len = iter == 0 ? 1 : 1 + rng() % 1100;
        const Bytes msg = Random(rng, len);
        const auto rem = SlowBchRemainder(BitStream(msg, lsb), g);
        Bytes parity(code.ParityBytes());
        code.Encode(msg.data(), msg.size(), parity.data());
        ASSERT_EQ(parity, PackParity(rem, lsb)) << "deg " << g.Degree() << " len " << len << " lsb " << lsb;

        Gf2Poly expect;
        for (size_t j = 0; j < rem.size(); ++j) expect.SetCoef(static_cast<unsigned>(j), rem[j]);
        EXPECT_EQ(code.Remainder(msg.data(), msg.size()), expect);

        // The same message fed in two pieces.
        const size_t cut = rng() % (len + 1);
        BCHEncoder::Register reg(code);
        reg.Feed(msg.data(), cut);
        reg.Feed(msg.data() + cut, len - cut);
        Bytes pieces(code.ParityBytes());
        reg.Parity(pieces.data());
        EXPECT_EQ(pieces, parity);
      }
    }
  }
}

TEST(BchEncoder, TrailingZeroBitsAndErasedAreas) {
  std::mt19937 rng(7);
  for (BitOrder order : {BitOrder::LsbFirst, BitOrder::MsbFirst}) {
    const bool lsb = order == BitOrder::LsbFirst;
    const Gf2Poly g = BchGenerator(0x201B, 4);
    const BCHEncoder code(g, order);
    const Bytes msg = Random(rng, 77);
    auto stream = BitStream(msg, lsb);
    stream.insert(stream.end(), 5, 0);
    BCHEncoder::Register reg(code);
    reg.Feed(msg.data(), msg.size());
    reg.FeedZeroBits(5);
    Bytes got(code.ParityBytes());
    reg.Parity(got.data());
    EXPECT_EQ(got, PackParity(SlowBchRemainder(stream, g), lsb));

    BCHEncoder::Register ones(code);
    ones.FeedOnes(200);
    Bytes a(code.ParityBytes()), b(code.ParityBytes());
    ones.Parity(a.data());
    const Bytes ff = Fill(200, 0xFF);
    code.Encode(ff.data(), ff.size(), b.data());
    EXPECT_EQ(a, b);
  }
}

TEST(BchEncoder, LinearityOfSingleBits) {
  // Changing one data bit changes the parity by the parity of that bit alone.
  std::mt19937 rng(99);
  const BCHEncoder code(0x402B, 18, BitOrder::LsbFirst);
  const Bytes msg = Random(rng, 1024);
  Bytes p0(32), p1(32), pb(32);
  code.Encode(msg.data(), msg.size(), p0.data());
  for (int trial = 0; trial < 8; ++trial) {
    const size_t byte = rng() % 1024;
    const u8 bit = static_cast<u8>(1u << (rng() % 8));
    Bytes flipped = msg;
    flipped[byte] ^= bit;
    Bytes single(1024, 0);
    single[byte] = bit;
    code.Encode(flipped.data(), 1024, p1.data());
    code.Encode(single.data(), 1024, pb.data());
    for (int i = 0; i < 32; ++i) EXPECT_EQ(p0[i] ^ p1[i], pb[i]);
  }
}

// ---- Check values of the named codes: one table per code. ----

struct PrefixSuffixCase {
  const char* name;
  Bytes message;
  Bytes prefix;
  Bytes suffix;
};

TEST(Ecc_bch_1kIn_Out32Byte, CheckValues) {
  Bytes last_bit(1024, 0);
  last_bit[1023] = 0x80;  // only the last stream bit
  const PrefixSuffixCase cases[] = {
      {"zeros", Fill(1024, 0x00), Fill(32, 0x00), {}},
      {"last stream bit", last_bit, Hex("1D E6 00 CD"), Hex("B4 0D")},
      {"all 0xFF", Fill(1024, 0xFF), Hex("4E 58 0C 7D"), Hex("33 D9 00")},
  };
  for (const auto& c : cases) {
    Bytes parity(32, 0xAA);
    Ecc_bch_1kIn_Out32Byte(c.message.data(), parity.data());
    EXPECT_EQ(Slice(parity.data(), c.prefix.size()), c.prefix) << c.name;
    EXPECT_EQ(Slice(parity.data() + 32 - c.suffix.size(), c.suffix.size()), c.suffix) << c.name;
    EXPECT_EQ(parity[31] & 0xF0, 0) << c.name;
  }
  // The last stream bit alone gives g(x) below x^252, packed LSB-first.
  const Gf2Poly g = BchGenerator(0x402B, 18);
  Bytes parity(32);
  Ecc_bch_1kIn_Out32Byte(last_bit.data(), parity.data());
  for (unsigned k = 0; k < 252; ++k) {
    EXPECT_EQ(parity[k / 8] >> (k % 8) & 1, g.Coef(251 - k) ? 1 : 0) << k;
  }
}

TEST(BCH_4bits_m13, CheckValueAndGenerator) {
  Bytes parity(8, 0xAA);
  BCH_4bits_m13(Fill(512, 0xFF).data(), parity.data(), 512, 8);
  EXPECT_EQ(parity, Hex("E6 AB A8 AE 6F 98 90 00"));
  // The last stream bit alone (bit 0 of byte 511, MSB-first) gives g(x) below x^52, packed
  // MSB-first.
  Bytes last_bit(512, 0);
  last_bit[511] = 0x01;
  BCH_4bits_m13(last_bit.data(), parity.data(), 512, 8);
  const Gf2Poly g = BchGenerator(0x2E91, 4);
  ASSERT_EQ(g.Degree(), 52);
  for (unsigned k = 0; k < 52; ++k)
    EXPECT_EQ(parity[k / 8] >> (7 - k % 8) & 1, g.Coef(51 - k) ? 1 : 0) << k;
  EXPECT_EQ(parity[6] & 0x0F, 0);
  EXPECT_EQ(parity[7], 0);
}

TEST(iGenBch, CheckValuesAndPlacement) {
  // 1024 data bytes and ECC-area bytes 0..8 of 0xFF: 21 parity bytes E5 70 D0 61 .. 9C B3 4B.
  Bytes sector(1056, 0xFF);
  u8* ecc = sector.data() + 1024;
  EXPECT_EQ(iGenBch(sector.data(), ecc), 0);
  EXPECT_EQ(Slice(ecc, 9), Fill(9, 0xFF));
  EXPECT_EQ(Slice(ecc + 9, 4), Hex("E5 70 D0 61"));
  EXPECT_EQ(Slice(ecc + 27, 3), Hex("9C B3 4B"));
  EXPECT_EQ(ecc[30], 0xFF);
  EXPECT_EQ(ecc[31], 0xFF);

  // ECC-area bytes 0..8 are part of the message; bytes 30, 31 are forced to 0xFF.
  Bytes other = sector;
  other[1024] = 0x00;
  other[1024 + 30] = 0x12;
  iGenBch(other.data(), other.data() + 1024);
  EXPECT_NE(Slice(other.data() + 1033, 21), Slice(ecc + 9, 21));
  EXPECT_EQ(other[1024 + 30], 0xFF);
  // Single set bit: zero message but for bit 0 of ECC-area byte 8, against the reference.
  Bytes single(1056, 0x00);
  single[1024 + 8] = 0x01;
  iGenBch(single.data(), single.data() + 1024);
  const Bytes msg = Slice(single.data(), 1033);
  EXPECT_EQ(Slice(single.data() + 1033, 21),
            PackParity(SlowBchRemainder(BitStream(msg, true), BchGenerator(0x4443, 12)), true));
}

TEST(CalBootRomEcc, CheckValues) {
  Bytes first(2080, 0x00);
  first[0] = 0x01;
  Bytes ramp(2080);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<u8>(i);
  const struct {
    const char* name;
    Bytes data;
    Bytes ecc;
  } cases[] = {
      {"zeros", Fill(2080, 0x00), Fill(30, 0x00)},
      {"first byte 0x01", first,
       Hex("00 55 0B AE 78 36 A7 5C 39 F8 C5 A7 94 29 B7 FD 80 E0 1D 57 27 ED D6 AE 04 31 E1 ED E9 F3")},
      {"i mod 256", ramp,
       Hex("52 AA 4E DF C7 82 42 55 9A 88 3E 41 19 7E D7 47 BB 4F 27 3E 58 8B 18 C1 9A 94 49 AD FD 15")},
  };
  for (const auto& c : cases) {
    Bytes ecc(32, 0xA5);
    CalBootRomEcc(c.data.data(), ecc.data());
    EXPECT_EQ(Slice(ecc.data(), 30), c.ecc) << c.name;
    EXPECT_EQ(ecc[30], 0xA5) << c.name;  // exactly 30 bytes written
    Bytes again(30);
    CalBootRomEcc(c.data.data(), again.data());
    EXPECT_EQ(Slice(ecc.data(), 30), again) << c.name;
  }
  // Linearity: parity of the XOR of two messages is the XOR of their parities.
  Bytes x(2080), e1(30), e2(30), e3(30);
  for (size_t i = 0; i < x.size(); ++i) x[i] = first[i] ^ ramp[i];
  CalBootRomEcc(first.data(), e1.data());
  CalBootRomEcc(ramp.data(), e2.data());
  CalBootRomEcc(x.data(), e3.data());
  for (int i = 0; i < 30; ++i) EXPECT_EQ(e1[i] ^ e2[i], e3[i]);
}

TEST(MonahansBCH, TablesGeneratorAndRemainder) {
  EXPECT_EQ(BCH::exp2IntConversionTable[0], 1);
  EXPECT_EQ(BCH::exp2IntConversionTable[1], 2);
  EXPECT_EQ(BCH::exp2IntConversionTable[15], 3);
  EXPECT_EQ(BCH::exp2IntConversionTable[32767], 0);
  const std::vector<s32> head(BCH::root.begin(), BCH::root.begin() + 37);
  std::vector<s32> expect;
  for (s32 i = 1; i <= 32; ++i) expect.push_back(i);
  for (s32 i = 34; i <= 42; i += 2) expect.push_back(i);
  EXPECT_EQ(head, expect);

  const BCH bch;
  EXPECT_EQ(bch.Log(0), BCH::kZero);
  EXPECT_EQ(bch.Log(3), 15);
  EXPECT_EQ(bch.multiply(BCH::kZero, 5), BCH::kZero);
  EXPECT_EQ(bch.multiply(32766, 2), 1);
  EXPECT_EQ(bch.add(0, 1), 15);  // 1 + alpha = alpha^15
  EXPECT_EQ(bch.add(7, 7), BCH::kZero);

  const auto& g = bch.Generator();
  ASSERT_EQ(g.size(), 241u);
  Gf2Poly gp;
  for (unsigned k = 0; k < g.size(); ++k) gp.SetCoef(k, g[k] == 1);
  EXPECT_EQ(gp, BchGenerator(0x8003, 16));

  // encode() on the coefficient array gives the same remainder as CalBootRomEcc.
  Bytes data(2080, 0);
  data[0] = 0x01;
  data[1000] = 0x5A;
  data[2079] = 0x80;
  std::vector<s32> msg(16880, 0), rem(240, 7);
  for (int i = 0; i < 2080; ++i) {
    for (int j = 0; j < 8; ++j) msg[static_cast<size_t>(16879 - 8 * i - j)] = data[static_cast<size_t>(i)] >> j & 1;
  }
  for (int k = 0; k < 240; ++k) msg[static_cast<size_t>(k)] = 1;  // cleared by encode
  bch.encode(msg.data(), rem.data());
  Bytes ecc(30);
  CalBootRomEcc(data.data(), ecc.data());
  for (int i = 0; i < 30; ++i) {
    for (int b = 0; b < 8; ++b) EXPECT_EQ(ecc[static_cast<size_t>(i)] >> (7 - b) & 1, rem[static_cast<size_t>(8 * i + b)]);
  }
}

TEST(make_ecc_512_4bit_v31, CheckValuesAndUntouchedBits) {
  Bytes fdm_only(528, 0x00);
  std::memset(fdm_only.data() + 512, 0xFF, 8);
  fdm_only[526] = 0xFF;
  fdm_only[527] = 0xFF;
  const struct {
    const char* name;
    Bytes sector;
    Bytes parity;  // bytes 520..525
    u8 nibble;
  } cases[] = {
      {"all 0xFF", Fill(528, 0xFF), Hex("26 20 98 1B 87 6E"), 0xC},
      {"zero data, 0xFF FDM", fdm_only, Hex("95 EF 01 AA F6 D3"), 0x8},
  };
  for (const auto& c : cases) {
    Bytes s = c.sector;
    make_ecc_512_4bit_v31(s.data());
    EXPECT_EQ(Slice(s.data() + 520, 6), c.parity) << c.name;
    EXPECT_EQ(s[526] & 0x0F, c.nibble) << c.name;
    EXPECT_EQ(s[526] & 0xF0, 0xF0) << c.name;
    EXPECT_EQ(s[527], 0xFF) << c.name;
    EXPECT_EQ(Slice(s.data(), 520), Slice(c.sector.data(), 520)) << c.name;
  }
  // Only the last stream bit (bit 7 of byte 519): the parity is g(x) below x^52, x^51 first.
  Bytes s(528, 0x00);
  s[519] = 0x80;
  s[526] = 0xA0;
  s[527] = 0x5C;
  make_ecc_512_4bit_v31(s.data());
  const Gf2Poly g = Gf2Poly::FromHex("14523043AB86AB");
  for (unsigned j = 0; j < 52; ++j) EXPECT_EQ(s[520 + j / 8] >> (j % 8) & 1, g.Coef(51 - j) ? 1 : 0) << j;
  EXPECT_EQ(s[526] & 0xF0, 0xA0);
  EXPECT_EQ(s[527], 0x5C);
}

TEST(BCH_8bits_m13, CheckValues) {
  Bytes last(512, 0x00);
  last[511] = 0x01;
  const struct {
    const char* name;
    Bytes chunk;  // chunk 0: the 522 bytes including the metadata
    bool first;
    Bytes parity;
  } cases[] = {
      {"chunk 0, 0xFF", Fill(522, 0xFF), true, Hex("D4 9D 8B 30 8A 8E 08 A2 72 32 BF 3C A4")},
      {"chunk, 0xFF", Fill(512, 0xFF), false, Hex("08 75 8B 6F 48 36 A6 BC 16 61 58 DB 52")},
      {"chunk 0, zeros", Fill(522, 0x00), true, Fill(13, 0x00)},
      {"chunk, zeros", Fill(512, 0x00), false, Fill(13, 0x00)},
      {"chunk, last byte 0x01", last, false, Hex("1E 0D 7F 7F 15 8E 1E 29 F6 E2 CB 7D 7B")},
  };
  for (const auto& c : cases) {
    Bytes parity(13);
    BCH_8bits_m13(c.chunk.data() + (c.first ? 10 : 0), parity.data(), c.first ? 0 : 512);
    EXPECT_EQ(parity, c.parity) << c.name;
  }
}

TEST(EncodeImx28Page, PlacementOnA2112BytePage) {
  std::mt19937 rng(3);
  Bytes page = Random(rng, 2112);
  const Bytes before = page;
  EXPECT_EQ(EncodeImx28Page(page.data(), 2112), 4u);
  const BCHEncoder code(0x201B, 8, BitOrder::LsbFirst);
  for (unsigned j = 0; j < 4; ++j) {
    const size_t msg = j == 0 ? 0 : 10 + 525 * j, len = j == 0 ? 522 : 512;
    Bytes p(13);
    code.Encode(before.data() + msg, len, p.data());
    EXPECT_EQ(Slice(page.data() + 522 + 525 * j, 13), p) << j;
    EXPECT_EQ(Slice(page.data() + 10 + 525 * j, 512), Slice(before.data() + 10 + 525 * j, 512));
  }
  EXPECT_EQ(page[2110], before[2110]);
  EXPECT_EQ(page[2111], before[2111]);

  // A metadata byte changes chunk 0's parity only.
  Bytes meta = page;
  meta[3] ^= 0x40;
  EncodeImx28Page(meta.data(), 2112);
  EXPECT_NE(Slice(meta.data() + 522, 13), Slice(page.data() + 522, 13));
  for (unsigned j = 1; j < 4; ++j) EXPECT_EQ(Slice(meta.data() + 522 + 525 * j, 13), Slice(page.data() + 522 + 525 * j, 13));

  // A page without room for the last chunk's parity: that chunk is left out, nothing is written past the end.
  Bytes small(2048, 0x00);
  EXPECT_EQ(EncodeImx28Page(small.data(), 2048), 3u);
}

TEST(IMX51Bch, CheckValues) {
  Bytes fe524 = Fill(524, 0xFF), fe520 = Fill(520, 0xFF);
  fe524[0] = 0xFE;
  fe520[0] = 0xFE;
  const struct {
    const char* name;
    Bytes in;
    Bytes out;
  } cases14[] = {
      {"0xFF", Fill(524, 0xFF), Fill(14, 0xFF)},
      {"zeros", Fill(524, 0x00), Hex("34 C6 10 DA 92 29 EC 4C 8F FE A0 EC FF 1D")},
      {"byte 0 = 0xFE", fe524, Hex("CC 96 0B 98 60 77 B7 DC EF 6C 40 3C FF B3")},
  },
    cases8[] = {
        {"0xFF", Fill(520, 0xFF), Fill(8, 0xFF)},
        {"zeros", Fill(520, 0x00), Hex("FB 9B 27 E6 89 1E FF CF")},
        {"byte 0 = 0xFE", fe520, Hex("37 59 87 98 60 74 FF 4F")},
    };
  for (const auto& c : cases14) {
    const Bytes in = c.in;
    Bytes out(18, 0xA5);
    ECC_Skip_MX51_14BYTE(in.data(), out.data());
    EXPECT_EQ(Slice(out.data(), 14), c.out) << c.name;
    EXPECT_EQ(Slice(out.data() + 14, 4), Hex("00 00 A5 A5")) << c.name;
    EXPECT_EQ(in, c.in) << c.name;
  }
  for (const auto& c : cases8) {
    Bytes out(10, 0xA5);
    ECC_Skip_iMX51_8BYTE(c.in.data(), out.data());
    EXPECT_EQ(Slice(out.data(), 8), c.out) << c.name;
    EXPECT_EQ(Slice(out.data() + 8, 2), Hex("A5 A5")) << c.name;
  }
}

TEST(IMX51Bch, FixedBitsAndWordOrder) {
  std::mt19937 rng(51);
  for (int i = 0; i < 10; ++i) {
    Bytes in = Random(rng, 524), out14(16), out8(8);
    ECC_Skip_MX51_14BYTE(in.data(), out14.data());
    ECC_Skip_iMX51_8BYTE(in.data(), out8.data());
    EXPECT_EQ(out14[12], 0xFF);
    EXPECT_EQ(out8[7] & 0x0F, 0x0F);
    // The bytes of an input word are taken in little-endian order.
    if (in[100] == in[101]) in[101] ^= 1;
    Bytes swapped = in, s14(16);
    std::swap(swapped[100], swapped[101]);
    ECC_Skip_MX51_14BYTE(swapped.data(), s14.data());
    EXPECT_NE(s14, out14);
  }
}

TEST(RbaSpareBch, CheckValues) {
  Bytes tail(521, 0x00), lsb(521, 0x00);
  std::memset(tail.data() + 512, 0xFF, 9);
  lsb[520] = 0x01;
  const struct {
    const char* name;
    Bytes data;
    Bytes brcm;  // BCH-14/4
    Bytes bcm;   // BCH-13/4
  } cases[] = {
      {"zeros", Fill(521, 0x00), Fill(7, 0x00), Fill(7, 0x00)},
      {"512 zeros, nine 0xFF", tail, Hex("EE 94 23 4B A3 78 19"), Hex("09 2F 23 D9 17 CE F6")},
      {"all 0xFF", Fill(521, 0xFF), Hex("5A 5C A9 0D 3F 49 C0"), Hex("0E AB B0 22 D0 28 3A")},
      {"lsb of byte 520", lsb, Hex("B9 8B 3A 06 37 5B 75"), Hex("00 39 F5 77 BD F6 B7")},
  };
  for (const auto& c : cases) {
    Bytes a(8, 0xA5), b(8, 0xA5);
    EXPECT_TRUE(nand_calculate_ecc_BRCM_bch(c.data.data(), a.data(), 14, 4224, 4168, 4, 521, 7));
    EXPECT_TRUE(CalculateECC(c.data.data(), b.data(), 4224, 4172, 4, 521, 7));
    EXPECT_EQ(Slice(a.data(), 7), c.brcm) << c.name;
    EXPECT_EQ(Slice(b.data(), 7), c.bcm) << c.name;
    EXPECT_EQ(a[7], 0xA5);
    EXPECT_EQ(b[7], 0xA5);
    EXPECT_EQ(b[0] & 0xF0, 0) << c.name;
  }
  // Parameters naming another code are refused without writing.
  Bytes d(521, 0xFF), e(7, 0xA5);
  EXPECT_FALSE(nand_calculate_ecc_BRCM_bch(d.data(), e.data(), 14, 4224, 4168, 8, 521, 7));
  EXPECT_FALSE(CalculateECC(d.data(), e.data(), 4224, 4172, 12, 521, 7));
  EXPECT_FALSE(CalculateECC(d.data(), e.data(), 4224, 4172, 4, 512, 7));
  EXPECT_EQ(e, Fill(7, 0xA5));
}

// The table-page code: stream from the definition (pairs swapped, spare bytes reversed, bit 0
// first), remainder bit j in bit j % 8 of byte j / 8.
Bytes TablePageReference(const Bytes& in) {
  Bytes order;
  for (size_t i = 0; i < 512; i += 2) {
    order.push_back(in[i + 1]);
    order.push_back(in[i]);
  }
  order.insert(order.end(), {in[514], in[513], in[512]});
  const auto rem = SlowBchRemainder(BitStream(order, true), BchGenerator(0x201B, 8));
  Bytes out(13, 0);
  for (size_t j = 0; j < rem.size(); ++j)
    if (rem[j]) out[j / 8] |= static_cast<u8>(1u << (j % 8));
  return out;
}

TEST(Ecc_13B_BCH, CheckValuesAndByteOrder) {
  const struct {
    const char* name;
    Bytes in;
    Bytes parity;
  } cases[] = {
      {"all 0xFF", Fill(515, 0xFF), Hex("C5 27 B4 B1 FF F9 D5 AA 7B F6 F9 83 43")},
      {"zeros", Fill(515, 0x00), Fill(13, 0x00)},
  };
  for (const auto& c : cases) {
    Bytes parity(14, 0xA5);
    EXPECT_EQ(Ecc_13B_BCH(c.in.data(), parity.data(), 515), 0);
    EXPECT_EQ(Slice(parity.data(), 13), c.parity) << c.name;
    EXPECT_EQ(parity[13], 0xA5) << c.name;
  }
  // Bit 7 of B512 is the last stream bit (x^0): the parity is g(x) below x^104, x^0 in bit 0 of
  // byte 0. Bit 0 of B514 comes 16 bits earlier (x^23).
  const Gf2Poly g = BchGenerator(0x201B, 8);
  Bytes in(515, 0x00);
  in[512] = 0x80;
  Bytes parity(13);
  Ecc_13B_BCH(in.data(), parity.data(), 515);
  for (unsigned j = 0; j < 104; ++j) EXPECT_EQ(parity[j / 8] >> (j % 8) & 1, g.Coef(j) ? 1 : 0) << j;
  // Single bits at the places whose order the stream fixes, against the definition.
  for (size_t byte : {0u, 1u, 2u, 3u, 510u, 511u, 512u, 513u, 514u}) {
    for (int bit : {0, 7}) {
      Bytes one(515, 0x00);
      one[byte] = static_cast<u8>(1u << bit);
      Ecc_13B_BCH(one.data(), parity.data(), 515);
      EXPECT_EQ(parity, TablePageReference(one)) << "byte " << byte << " bit " << bit;
    }
  }
  // Swapping B0 and B1 changes the parity (the pairs are not symmetric).
  Bytes a(515, 0x00), b(515, 0x00);
  a[0] = 0x01;
  b[1] = 0x01;
  Bytes pa(13), pb(13);
  Ecc_13B_BCH(a.data(), pa.data(), 515);
  Ecc_13B_BCH(b.data(), pb.data(), 515);
  EXPECT_NE(pa, pb);
  std::mt19937 rng(515);
  const Bytes msg = Random(rng, 515);
  Ecc_13B_BCH(msg.data(), parity.data(), 515);
  EXPECT_EQ(parity, TablePageReference(msg));
  // Any other length writes nothing.
  Bytes untouched(13, 0x5A);
  EXPECT_EQ(Ecc_13B_BCH(msg.data(), untouched.data(), 512), -1);
  EXPECT_EQ(untouched, Fill(13, 0x5A));
}

TEST(bch_ecc, CheckValuesLengthRuleAndGenerators) {
  const struct {
    const char* name;
    Bytes in;
    Bytes parity;
  } cases[] = {
      {"all 0xFF", Fill(512, 0xFF), Hex("10 AE D1 F6 12 6C 65 3D 68 86 1A DB 4A")},
      {"zeros", Fill(512, 0x00), Fill(13, 0x00)},
  };
  for (const auto& c : cases) {
    Bytes parity(13, 0xA5);
    EXPECT_EQ(bch_ecc(c.in.data(), 512, parity.data(), 13, 8), 0);
    EXPECT_EQ(parity, c.parity) << c.name;
  }
  // MSB first: bit 7 of byte 0 is x^4095, the parity x^103 first.
  std::mt19937 rng(104);
  const Bytes msg = Random(rng, 512);
  Bytes parity(13);
  ASSERT_EQ(bch_ecc(msg.data(), 512, parity.data(), 13, 8), 0);
  EXPECT_EQ(parity, PackParity(SlowBchRemainder(BitStream(msg, false), BchGenerator(0x201B, 8)), false));

  // Each t with its length; t = 5 takes the t = 4 generator. n bytes past the parity stay.
  const struct {
    int t, n, length;
    unsigned gen_t;
  } codes[] = {{4, 7, 512, 4}, {8, 13, 512, 8}, {12, 20, 512, 12}, {5, 7, 510, 4}, {8, 14, 513, 8}};
  for (const auto& c : codes) {
    const Bytes data = Random(rng, static_cast<size_t>(c.length));
    Bytes out(static_cast<size_t>(c.n) + 1, 0xA5);
    ASSERT_EQ(bch_ecc(data.data(), c.length, out.data(), c.n, c.t), 0) << "t " << c.t;
    const Bytes want = PackParity(SlowBchRemainder(BitStream(data, false), BchGenerator(0x201B, c.gen_t)), false);
    EXPECT_EQ(Slice(out.data(), want.size()), want) << "t " << c.t;
    for (size_t i = want.size(); i < out.size(); ++i) EXPECT_EQ(out[i], 0xA5) << "t " << c.t << " byte " << i;
    // One byte more or less is refused and nothing is written.
    Bytes none(out.size(), 0x5A);
    EXPECT_EQ(bch_ecc(data.data(), c.length - 1, none.data(), c.n, c.t), -1);
    EXPECT_EQ(bch_ecc(data.data(), c.length + 1, none.data(), c.n, c.t), -1);
    EXPECT_EQ(none, Fill(out.size(), 0x5A));
  }
  // A parity field too small for the parity (the length rule alone would allow 509 bytes).
  Bytes small(13, 0x5A);
  EXPECT_EQ(bch_ecc(msg.data(), 509, small.data(), 10, 8), -1);
  EXPECT_EQ(small, Fill(13, 0x5A));
}
