#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/reg.h"
#include "sim/Board.h"

namespace {

TEST(RegPtr, AccessesGoToTheBoardBigEndian) {
  sim::Board board;
  platform::BoardInstall(&board);
  vreg32_p r32(0x1000);
  *r32 = 0x11223344;
  vreg16_p r16 = r32.As<u16>();
  EXPECT_EQ(u16(*r16), 0x1122);
  EXPECT_EQ(u16(r16[1]), 0x3344);
  EXPECT_EQ(u8(*vreg8_p(0x1003)), 0x44);

  *r32 |= 0x80000000u;
  *r32 &= ~0x0000FF00u;
  EXPECT_EQ(board.Peek(0x1000, 4), 0x91220044u);
  r32[1] = r32[0];
  EXPECT_EQ(board.Peek(0x1004, 4), 0x91220044u);

  vreg16_p p = r16;
  ++p;
  p += 2;
  EXPECT_EQ(p.Addr(), 0x1006u);
  EXPECT_EQ(p - r16, 3);
  EXPECT_TRUE(p == (r16 + 3));
  EXPECT_FALSE(vreg16_p());
  EXPECT_THROW(*vreg16_p(nullptr) = 1, std::logic_error);
  platform::BoardInstall(nullptr);
  EXPECT_THROW((void)r16[0].Get(), std::logic_error);
}

struct Counter : sim::BusDevice {
  u32 Read(hwaddr_t addr, int bytes) override { return addr + static_cast<u32>(bytes); }
  void Write(hwaddr_t addr, int, u32 value) override { last = {addr, value}; }
  std::pair<hwaddr_t, u32> last{};
};

TEST(RegPtr, MappedModelsServeTheirRange) {
  sim::Board board;
  platform::BoardInstall(&board);
  Counter dev;
  board.Map(0x2000, 0x100, &dev);
  EXPECT_EQ(u16(*vreg16_p(0x2010)), 0x2012);
  *vreg32_p(0x20FC) = 5;
  EXPECT_EQ(dev.last.first, 0x20FCu);
  *vreg32_p(0x2100) = 6;  // past the range: plain register
  EXPECT_EQ(board.Peek(0x2100, 4), 6u);
  board.Unmap(&dev);
  EXPECT_EQ(u16(*vreg16_p(0x2010)), 0);
  platform::BoardInstall(nullptr);
}

TEST(Processor, InterruptsClockAndDelayLoops) {
  sim::Board board;
  platform::BoardInstall(&board);
  const u32 s = platform::IntDisable();
  EXPECT_FALSE(board.InterruptsEnabled());
  platform::IntRestore(s);
  EXPECT_TRUE(board.InterruptsEnabled());
  board.SetDelayLoopNs(50);
  platform::DelayLoop(1000);
  EXPECT_EQ(board.NowNs(), 50000u);
  EXPECT_EQ(platform::clock_us(), 50u);
  EXPECT_EQ(platform::mfspr(638) & 0xFFFF0000u, 0xFF000000u);
  platform::BoardInstall(nullptr);
}

}  // namespace
