// The ICERA page codes and the header checksum against worked values and the bit-level
// definitions: the 16-bit fragment code, the 52-bit BCH parity, where each fragment's field lies
// and what it covers, and the erased page that neither check accepts.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "IceraSupport.h"
#include "schemes/table_ecc/BBMgr_ICERA.h"
#include "schemes/table_ecc/BBMgr_ICERA_4bitECC.h"
#include "schemes/table_ecc/IceraPageEcc.h"

namespace {

std::vector<u8> Random(size_t n, u32 seed) {
  std::mt19937 rng(seed);
  std::vector<u8> v(n);
  for (u8& b : v) b = static_cast<u8>(rng());
  return v;
}

TEST(IceraCode16, WorkedValuesAndSingleBitChanges) {
  std::vector<u8> f(528, 0);
  f[0] = 'a';
  f[1] = 'b';
  f[2] = 'c';
  EXPECT_EQ(BBMgr_ICERA::mphalnand_ECCCalculate(f.data(), 528), 0x001Cu);
  EXPECT_EQ(BBMgr_ICERA::mphalnand_ECCCalculate(std::vector<u8>(528, 0xFF).data(), 528), 0u);

  // A flipped bit j of byte i changes the code by (i << 4) | K[j].
  constexpr u32 kK[8] = {0xD, 0x7, 0xC, 0xA, 0x6, 0x9, 0x5, 0x3};
  const std::vector<u8> base = Random(528, 1);
  const u32 code = icera::FragmentCode(base.data(), 528);
  EXPECT_EQ(code, iceratest::RefCode16(base.data()));
  for (auto [i, j] : {std::pair{0u, 0u}, {1u, 7u}, {263u, 3u}, {527u, 5u}, {512u, 1u}}) {
    std::vector<u8> flipped = base;
    flipped[i] ^= static_cast<u8>(1u << j);
    EXPECT_EQ(code ^ icera::FragmentCode(flipped.data(), 528), (i << 4) | kK[j]) << i << "/" << j;
  }
}

TEST(IceraBch52, AgreesWithTheShiftRegister) {
  EXPECT_EQ(ecc::BchGenerator(0x25AF, 4).Degree(), 52);
  for (u32 len : {528u, 520u}) {
    for (u32 seed : {1u, 2u, 3u}) {
      const std::vector<u8> data = Random(len, seed);
      u32 parity[2];
      BBMgr_ICERA_4bitECC::CalculateParity(data.data(), len, parity);
      const u64 want = iceratest::RefParity52(data.data(), len);
      EXPECT_EQ(parity[0], static_cast<u32>(want)) << len << "/" << seed;
      EXPECT_EQ(parity[1], static_cast<u32>(want >> 32)) << len << "/" << seed;
      EXPECT_EQ(parity[1] >> 20, 0u);
    }
  }
  u32 zero[2];
  BBMgr_ICERA_4bitECC::CalculateParity(std::vector<u8>(528, 0).data(), 528, zero);
  EXPECT_EQ(zero[0] | zero[1], 0u);
}

// Every geometry's fields, written fragment by fragment, as the definition places them; the
// last fragment's field covers the earlier fields, and what lies past the last whole fragment
// is not covered.
TEST(IceraPageEcc, FieldsOfEveryGeometry) {
  struct Case {
    u32 main, spare;
  };
  for (const Case c : {Case{512, 16}, Case{2048, 64}, Case{4096, 128}, Case{4096, 224}}) {
    SCOPED_TRACE(std::to_string(c.main) + "+" + std::to_string(c.spare));
    const u32 bytes = c.main + c.spare;
    for (bool bch : {false, true}) {
      const icera::PageEcc form = bch ? icera::PageEcc::Bch52 : icera::PageEcc::Code16;
      EXPECT_TRUE(icera::FieldsFit(form, bytes, c.main));
      std::vector<u8> page = Random(bytes, c.main + c.spare);
      std::vector<u8> want = page;
      iceratest::RefEcc(want, c.main, bch);
      if (bch)
        icera::AddBchFields(page.data(), bytes, c.main);
      else
        icera::AddFragmentCodes(page.data(), bytes, c.main);
      EXPECT_EQ(page, want) << (bch ? "BCH" : "16-bit");
      icera::CodeMismatch bad;
      if (!bch) {
        EXPECT_TRUE(icera::CheckFragmentCodes(page.data(), bytes, c.main, &bad));
      }
      // A change in the uncovered tail changes no field.
      if (bytes % 528 != 0) {
        std::vector<u8> tail = page;
        tail[bytes - 1] ^= 0xFF;
        if (bch)
          icera::AddBchFields(tail.data(), bytes, c.main);
        else
          icera::AddFragmentCodes(tail.data(), bytes, c.main);
        tail[bytes - 1] ^= 0xFF;
        EXPECT_EQ(tail, page);
      }
    }
  }
  // 2048 + 64: fragment 3 of the BCH covers 1584 .. 2103; its parity is 2104 .. 2111.
  std::vector<u8> page = Random(2112, 9);
  icera::AddBchFields(page.data(), 2112, 2048);
  std::vector<u8> changed = page;
  changed[1584] ^= 1;
  icera::AddBchFields(changed.data(), 2112, 2048);
  for (u32 k = 0; k < 2104; ++k)
    if (k != 1584) {
      ASSERT_EQ(changed[k], page[k]) << k;
    }
  EXPECT_NE(std::vector<u8>(changed.begin() + 2104, changed.end()),
            std::vector<u8>(page.begin() + 2104, page.end()));
  // 16-bit: the fourth code (2104) covers the first three.
  page = Random(2112, 10);
  icera::AddFragmentCodes(page.data(), 2112, 2048);
  std::vector<u8> copy = page;
  copy[2104] = copy[2105] = 0;
  EXPECT_EQ(page[2104] + 256u * page[2105], iceratest::RefCode16(copy.data() + 1584));
  // Fields that leave the page, or no whole fragment: refused.
  EXPECT_FALSE(icera::FieldsFit(icera::PageEcc::Code16, 2048 + 32, 2048));
  EXPECT_FALSE(icera::FieldsFit(icera::PageEcc::Bch52, 256 + 8, 256));
}

TEST(IceraPageEcc, AnErasedPageFailsBothChecks) {
  std::vector<u8> erased(2112, 0xFF);
  icera::CodeMismatch bad;
  EXPECT_FALSE(icera::CheckFragmentCodes(erased.data(), 2112, 2048, &bad));
  EXPECT_EQ(bad.fragment, 0u);
  EXPECT_EQ(bad.field, 2056u);
  EXPECT_EQ(bad.computed, 0u);
  EXPECT_EQ(bad.stored, 0xFFFFu);
  std::vector<u8> recomputed(2112, 0xFF);
  icera::AddBchFields(recomputed.data(), 2112, 2048);
  EXPECT_NE(recomputed, std::vector<u8>(2112, 0xFF));
  EXPECT_EQ(recomputed[2104 + 7], 0);
}

// Byte 3 of each group is left out and the sum is folded with OR: 34 12 56 + FF FF FF =
// 0x1341255, folded 0x1255 | 0x134 = 0x1375 (an addition would give 0x1389).
TEST(IceraChecksum, WorkedValues) {
  const u8 two[8] = {0x12, 0x34, 0x56, 0x78, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(IceraHeaderCopies::CalculateChecksumI4(two, 8), 0xFFFFEC8Au);
  const u8 third_only[4] = {0, 0, 0, 0xAB};
  EXPECT_EQ(IceraHeaderCopies::CalculateChecksumI4(third_only, 4), 0xFFFFFFFFu);
  // An incomplete group does not enter.
  const u8 partial[6] = {0, 0, 1, 0, 0x55, 0x66};
  EXPECT_EQ(IceraHeaderCopies::CalculateChecksumI4(partial, 6), 0xFFFFFFFEu);
}

}  // namespace
