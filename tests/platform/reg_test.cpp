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

// A status register that reads busy (1) until ready_at, served as a direct word until then;
// the model's read after the horizon reports ready and leaves the word ready.
struct StatusWord : sim::BusDevice {
  static constexpr hwaddr_t kAddr = 0x3000;
  StatusWord(sim::Board& b, u64 ready) : board(b), ready_at(ready) {
    board.Map(kAddr, 4, this);
    board.SetDirectWindow(kAddr, 4, mem, flags, 120);
    board.SetDirectUntil(ready_at);
  }
  ~StatusWord() override {
    board.ClearDirectWindow();
    board.Unmap(this);
  }
  u32 Read(hwaddr_t, int) override {
    ++model_reads;
    board.Advance(120);
    const u32 v = board.NowNs() >= ready_at ? 0 : 1;
    mem[3] = static_cast<u8>(v);
    board.SetDirectUntil(v ? ready_at : ~u64{0});
    return v;
  }
  void Write(hwaddr_t, int, u32) override {}
  sim::Board& board;
  u64 ready_at;
  u8 mem[4] = {0, 0, 0, 1};
  u8 flags[4] = {platform::Board::kDirectRead, 0, 0, 0};
  int model_reads = 0;
};

TEST(RegPtr, BusyPollsEndAsReadsOneByOneEnd) {
  struct Case {
    u64 ready_at;
    u32 polls;
  };
  for (const Case& c :
       {Case{0, 5}, Case{1200, 100}, Case{1201, 100}, Case{1199, 100}, Case{1200, 10},
        Case{1200, 9}, Case{1200, 11}, Case{50'000, 3}, Case{50'000, 1}, Case{700, 0}}) {
    SCOPED_TRACE(testing::Message() << "ready at " << c.ready_at << ", " << c.polls << " polls");
    struct Outcome {
      u32 status;
      u64 now;
      int model_reads;
    };
    auto run = [&](bool at_once) {
      sim::Board board;
      platform::BoardInstall(&board);
      StatusWord reg(board, c.ready_at);
      vreg32_p p(StatusWord::kAddr);
      u32 v = 0;
      if (at_once) {
        v = platform::PollWhileSet(p, 0xFF, c.polls);
      } else {
        for (u32 i = 0; i < c.polls; ++i)
          if ((v = *p & 0xFF) == 0) break;
      }
      Outcome o{v, board.NowNs(), reg.model_reads};
      platform::BoardInstall(nullptr);
      return o;
    };
    const Outcome single = run(false), polled = run(true);
    EXPECT_EQ(polled.status, single.status);
    EXPECT_EQ(polled.now, single.now);
    EXPECT_EQ(polled.model_reads, single.model_reads);
  }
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
