// The table pages' Hamming codes over 512 bytes.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "bbm/EccGen.h"
#include "schemes/table_ecc/BBMgr_GMPF_MPC8313_ECC_BBT.h"
#include "schemes/table_ecc/BBMgr_GMPF_Xilinx_ECC_BBT.h"

namespace {

struct EccCase {
  const char* name;
  u8 fill;
  int at;  // -1: none
  u8 value;
  std::array<u8, 3> xil;
  std::array<u8, 3> mpc;
};

const EccCase kCases[] = {
    {"all FF", 0xFF, -1, 0, {0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF}},
    {"all 00", 0x00, -1, 0, {0xFF, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF}},
    {"byte 0 = 01", 0x00, 0, 0x01, {0xFF, 0x0F, 0x00}, {0xAA, 0xAA, 0xAA}},
    {"byte 511 = 80", 0x00, 511, 0x80, {0x00, 0xF0, 0xFF}, {0x55, 0x55, 0x55}},
    {"byte 0 = 03", 0x00, 0, 0x03, {0xFE, 0xEF, 0xFF}, {0xFF, 0xFF, 0xF3}},
};

TEST(TableEcc, CheckValues) {
  for (const EccCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // The unit sits at an offset inside a longer page.
    std::vector<u8> page(2112, 0x5A);
    std::fill(page.begin() + 1024, page.begin() + 1536, c.fill);
    if (c.at >= 0) page[1024 + static_cast<size_t>(c.at)] = c.value;
    std::array<u8, 3> ecc{};
    BBMgr_GMPF_Xilinx_ECC_BBT::Compute512_Xil(page.data(), ecc.data(), 1024);
    EXPECT_EQ(ecc, c.xil);
    BBMgr_GMPF_MPC8313_ECC_BBT::Compute512_MPC8313(page.data(), ecc.data(), 1024);
    EXPECT_EQ(ecc, c.mpc);
  }
}

// The MPC8313 arrangement is the inverted shared 3-byte code; the Xilinx code locates a single
// flipped bit: the exclusive or of the codes before and after gives the bit's address.
TEST(TableEcc, AgreesWithTheSharedCodeAndLocatesSingleBitErrors) {
  std::mt19937 rng(7);
  std::vector<u8> data(512);
  for (int round = 0; round < 20; ++round) {
    for (u8& b : data) b = static_cast<u8>(rng());
    u8 mine[3], shared[3];
    BBMgr_GMPF_MPC8313_ECC_BBT::Compute512_MPC8313(data.data(), mine, 0);
    EccGen_S(data.data(), shared);
    EXPECT_EQ(std::vector<u8>(mine, mine + 3), std::vector<u8>(shared, shared + 3));

    u8 before[3], after[3];
    BBMgr_GMPF_Xilinx_ECC_BBT::Compute512_Xil(data.data(), before, 0);
    const u32 byte = rng() % 512, bit = rng() % 8;
    data[byte] ^= static_cast<u8>(1u << bit);
    BBMgr_GMPF_Xilinx_ECC_BBT::Compute512_Xil(data.data(), after, 0);
    // The parity flips, so one of the codes is complemented relative to the other.
    const u32 x0 = static_cast<u8>(before[0] ^ after[0] ^ 0xFF);
    const u32 x1 = static_cast<u8>(before[1] ^ after[1] ^ 0xFF);
    const u32 x2 = static_cast<u8>(before[2] ^ after[2] ^ 0xFF);
    // Byte 2 holds LP(A8..A1 = 1), byte 1 bit 7 LP(A0 = 1), bits 6..4 CP(B2..B0 = 1).
    const u32 index = x2 << 1 | x1 >> 7;
    const u32 bitno = (x1 >> 4) & 7;
    EXPECT_EQ(index, byte);
    EXPECT_EQ(bitno, bit);
    // Byte 0 holds the complementary terms LP(A4..A0 = 0) and CP(B2..B0 = 0).
    EXPECT_EQ(x0, ((~byte & 0x1Fu) << 3) | (~bit & 7u));
  }
}

}  // namespace
