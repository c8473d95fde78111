// Field byte order and the 16-bit pair swap, including the host's byte-swap option.
#include <gtest/gtest.h>

#include <vector>

#include "bbm/ByteOrder.h"
#include "sim/Programmer.h"

namespace {

using namespace bbm::bytes;

// Writes known values with the field helpers and compares the raw bytes, then reads them back in
// both byte orders, so a put and a get with the same mistake cannot hide each other. The swap
// tests cover the byte exchange itself and the rule that decides whether it applies.
TEST(ByteOrder, FieldsInBothOrders) {
  u8 b[4] = {};
  PutLe32(b, 0x11223344);
  EXPECT_EQ(std::vector<u8>(b, b + 4), (std::vector<u8>{0x44, 0x33, 0x22, 0x11}));
  EXPECT_EQ(GetLe32(b), 0x11223344u);
  EXPECT_EQ(GetBe32(b), 0x44332211u);
  EXPECT_EQ(GetLe16(b + 2), 0x1122u);
  EXPECT_EQ(GetBe16(b + 2), 0x2211u);
  PutBe32(b, 0x11223344);
  EXPECT_EQ(std::vector<u8>(b, b + 4), (std::vector<u8>{0x11, 0x22, 0x33, 0x44}));
  // A 16-bit field takes the low half only and leaves the bytes after it.
  PutLe16(b, 0xABCD1234);
  PutBe16(b + 2, 0xABCD5678);
  EXPECT_EQ(std::vector<u8>(b, b + 4), (std::vector<u8>{0x34, 0x12, 0x56, 0x78}));
  u8 c[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  // Width 3 writes 01 02 03 and must leave the 0xEE in the fourth byte alone.
  PutField(c, 0x00030201, 3, false);
  EXPECT_EQ(std::vector<u8>(c, c + 4), (std::vector<u8>{0x01, 0x02, 0x03, 0xEE}));
  PutField(c, 0x00030201, 3, true);
  EXPECT_EQ(GetField(c, 3, true), 0x030201u);
  EXPECT_EQ(c[0], 0x03);
}

TEST(ByteOrder, PairSwapKeepsAnOddLastByte) {
  u8 b[5] = {1, 2, 3, 4, 5};
  SwapPairs(b, 5);
  EXPECT_EQ(std::vector<u8>(b, b + 5), (std::vector<u8>{2, 1, 4, 3, 5}));
}

TEST(ByteOrder, PairSwapRules) {
  sim::Programmer prog;
  FlashProgAPI* api = &prog.host();
  // The host option matters to On16BitUnlessHost alone: with width 2 that rule swaps only while
  // the host does not.
  for (bool host_swaps : {false, true}) {
    prog.host().SetHostOption(HOST_OPT_BYTE_SWAP, host_swaps);
    EXPECT_FALSE(PairSwapApplies(PairSwap::On16Bit, 1, api));
    EXPECT_FALSE(PairSwapApplies(PairSwap::On16BitUnlessHost, 1, api));
    EXPECT_TRUE(PairSwapApplies(PairSwap::On16Bit, 2, api));
    EXPECT_EQ(PairSwapApplies(PairSwap::On16BitUnlessHost, 2, api), !host_swaps);
  }
}

}  // namespace
