#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "platform/ose.h"

namespace {

struct Msg {
  SIGSELECT sig_no;
  u32 value;
};

Msg* AsMsg(union SIGNAL* s) { return reinterpret_cast<Msg*>(s); }

std::atomic<PROCESS> g_peer{0};

// Echoes every signal back with value + 1, until killed.
void Echo() {
  static const SIGSELECT any[] = {0};
  for (;;) {
    union SIGNAL* s = receive(any);
    AsMsg(s)->value += 1;
    PROCESS from = sender(&s);
    send(&s, from);
  }
}

TEST(Ose, SignalsRoundTripBetweenProcesses) {
  const PROCESS self = platform::ose::AttachThread("test");
  EXPECT_EQ(current_process(), self);
  const std::size_t live = platform::ose::LiveSignals();
  const PROCESS echo = platform::ose::StartProcess("echo", &Echo);

  union SIGNAL* s = alloc(sizeof(Msg), 7);
  EXPECT_EQ(AsMsg(s)->sig_no, 7u);
  AsMsg(s)->value = 41;
  send(&s, echo);
  EXPECT_EQ(s, nullptr);

  static const SIGSELECT only7[] = {1, 7};
  union SIGNAL* r = receive_w_tmo(2000, only7);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(AsMsg(r)->value, 42u);
  EXPECT_EQ(sender(&r), echo);
  free_buf(&r);
  EXPECT_EQ(platform::ose::LiveSignals(), live);
  platform::ose::KillProcess(echo);
}

TEST(Ose, SelectionKeepsOtherSignalsQueued) {
  const PROCESS self = platform::ose::AttachThread("test");
  union SIGNAL* a = alloc(sizeof(Msg), 4);
  union SIGNAL* b = alloc(sizeof(Msg), 3);
  send(&a, self);
  send(&b, self);
  static const SIGSELECT only3[] = {1, 3};
  static const SIGSELECT any[] = {0};
  union SIGNAL* r = receive(only3);
  EXPECT_EQ(AsMsg(r)->sig_no, 3u);
  free_buf(&r);
  EXPECT_EQ(platform::ose::QueuedSignals(self), 1u);
  r = receive(any);
  EXPECT_EQ(AsMsg(r)->sig_no, 4u);
  free_buf(&r);
  EXPECT_EQ(receive_w_tmo(10, any), nullptr);
}

TEST(Ose, KilledProcessDropsItsQueueAndLaterSignals) {
  platform::ose::AttachThread("test");
  const std::size_t live = platform::ose::LiveSignals();
  static const SIGSELECT never[] = {1, 99};
  static auto waiter = [] {
    for (;;) {
      union SIGNAL* s = receive(never);
      free_buf(&s);
    }
  };
  const PROCESS p = platform::ose::StartProcess("waiter", +waiter);
  union SIGNAL* s = alloc(8, 5);
  send(&s, p);
  platform::ose::KillProcess(p);
  EXPECT_EQ(platform::ose::LiveSignals(), live);
  s = alloc(8, 5);
  send(&s, p);  // no such process any more
  EXPECT_EQ(platform::ose::LiveSignals(), live);
}

}  // namespace
