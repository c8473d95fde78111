/*
 * Wires the board, host, FPGA, mass storage and NAND devices into one simulated programmer and
 * installs it process-wide. The constructor attaches devices and callbacks before installing the
 * board, so platform code reaches a wired one. Platform delays then advance that board's model
 * clock.
 */
#include "sim/Programmer.h"

#include <algorithm>

#include "platform/ose.h"
#include "sim/BoardMap.h"
#include "sim/Timing.h"

namespace sim {

namespace {
Board* g_installed = nullptr;
void DelayOnModelClock(u32 ms) {
  // Widened before multiplying: a u32 product would wrap above 4294 ms.
  if (g_installed != nullptr) g_installed->Advance(static_cast<u64>(ms) * 1000000);
}
}  // namespace

Programmer::Programmer(const ProgrammerConfig& config)
    : config_(config),
      board_(config.board_gen, config.wait_states),
      host_(board_),
      fpga_(board_, config.fpga),
      counter_(board_),
      mass_(fpga_, host_) {
  board_.SetDelayLoopNs(static_cast<u32>(timing::kDelayLoopNs));
  board_.Poke(map::kFpgaVersion, 4,
              static_cast<u32>(config.fpga.revision) << 24 | config.fpga.version);
  board_.Poke(map::kConfig, 2, config.adapter_pins);
  u64 work_space = 0;
  for (int dut = 0; dut < 4; ++dut) {
    if (!config.sockets[dut].present) continue;
    nand_[dut] = std::make_unique<NandDevice>(config.sockets[dut], pages_);
    fpga_.Attach(dut, nand_[dut].get());
    const NandGeometry& g = config.sockets[dut].geometry;
    // The first occupied socket sets the size; the default geometry gives 200 * 64 * 2112 =
    // 27033600 bytes.
    if (work_space == 0) work_space = u64{kWorkSpaceBlocks} * g.pages_per_block * g.PageBytes();
  }
  host_.SetWorkSpaceSize(static_cast<u32>(std::clamp<u64>(work_space, 256 * 1024, 0xFFFFFFFFu)));
  fpga_.SetStream(&mass_);
  fpga_.SetCeQuery([this] { return host_.PinLevel(PIN_CE) != PIN_LEVEL_HIGH; });
  host_.SetMassStorage([this](int cmd, u64* a, u64* b, u64* c) { return mass_.Command(cmd, a, b, c); });
  // a socket switched off through the host leaves the DUT-select mask
  host_.OnSocketState([this](int socket, int state) {
    // Host sockets run opposite to DUTs: socket 4 is DUT 0 (mask bit 12), socket 1 is DUT 3 (bit
    // 15).
    const int dut = 4 - socket;
    u32 sel = board_.Peek(map::kDutSel, 2);
    if (state == 1)
      sel |= 1u << (12 + dut);
    else
      sel &= ~(1u << (12 + dut));
    board_.Poke(map::kDutSel, 2, sel);
  });

  board_.Poke(map::kDutSel, 2, static_cast<u32>(config.dut_mask & 0xF) << 12);
  for (int dut = 0; dut < 4; ++dut)
    host_.SocketStateSet((config.dut_mask >> dut) & 1 ? 1 : 4, 4 - dut);
  platform::BoardInstall(&board_);
  g_installed = &board_;
  platform::ose::SetDelayHook(&DelayOnModelClock);
}

Programmer::~Programmer() {
  // If a later programmer has taken over the globals, they must stay, so only this board's own
  // registration is cleared.
  if (g_installed == &board_) {
    g_installed = nullptr;
    platform::ose::SetDelayHook(nullptr);
  }
  if (platform::BoardGet() == &board_) platform::BoardInstall(nullptr);
}

}  // namespace sim
