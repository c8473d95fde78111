#include "sim/Programmer.h"

#include "platform/ose.h"
#include "sim/BoardMap.h"

namespace sim {

namespace {
Board* g_installed = nullptr;
void DelayOnModelClock(u32 ms) {
  if (g_installed != nullptr) g_installed->Advance(static_cast<u64>(ms) * 1000000);
}
}  // namespace

Programmer::Programmer(const ProgrammerConfig& config)
    : config_(config), board_(config.board_gen, config.wait_states), host_(board_) {
  board_.Poke(map::kDutSel, 2, static_cast<u32>(config.dut_mask & 0xF) << 12);
  for (int dut = 0; dut < 4; ++dut)
    host_.SocketStateSet((config.dut_mask >> dut) & 1 ? 1 : 4, 4 - dut);
  platform::BoardInstall(&board_);
  g_installed = &board_;
  platform::ose::SetDelayHook(&DelayOnModelClock);
}

Programmer::~Programmer() {
  if (g_installed == &board_) {
    g_installed = nullptr;
    platform::ose::SetDelayHook(nullptr);
  }
  if (platform::BoardGet() == &board_) platform::BoardInstall(nullptr);
}

}  // namespace sim
