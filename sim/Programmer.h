// One simulated programmer: the controller board and the host object, installed as the board
// the product code reaches through platform/, with the FPGA, the board's free-running counter,
// the host's mass storage and a NAND device in each occupied socket. One programmer is
// installed at a time.
#pragma once
#include <array>
#include <memory>

#include "sim/Board.h"
#include "sim/Fpga.h"
#include "sim/Host.h"
#include "sim/MassStorage.h"
#include "sim/NandDevice.h"

namespace sim {

struct ProgrammerConfig {
  ProgrammerConfig() = default;
  ProgrammerConfig(BoardGen gen, u32 ws, u8 mask) : board_gen(gen), wait_states(ws), dut_mask(mask) {}

  BoardGen board_gen = BoardGen::kGen2;
  u32 wait_states = 5;
  // Sockets with a device, bit n for DUT n; the host's DUT-select mask starts as this.
  u8 dut_mask = 0xF;
  // FPGA variant (version, revision) and the adapter's CLE/ALE wiring.
  FpgaConfig fpga;
  // The device of each socket, index = DUT (present = false: empty socket).
  std::array<NandConfig, 4> sockets;
  // HWADDR_CONFIG bits of the adapter's DUT-specific pins (0x4: per-DUT CE).
  u16 adapter_pins = 0x4;
};

class Programmer {
 public:
  // The host's work space holds this many blocks (main + spare) of the first socket's device,
  // at least 256 KiB, as a device database would size it.
  static constexpr u32 kWorkSpaceBlocks = 200;
  explicit Programmer(const ProgrammerConfig& config = {});
  ~Programmer();
  Programmer(const Programmer&) = delete;
  Programmer& operator=(const Programmer&) = delete;

  Board& board() { return board_; }
  Host& host() { return host_; }
  Fpga& fpga() { return fpga_; }
  MassStorage& mass_storage() { return mass_; }
  const ProgrammerConfig& config() const { return config_; }

  // The device in socket dut (DUT index 0-3), null for an empty socket.
  NandDevice* nand(int dut) { return nand_[dut].get(); }
  // Bus cycles that reached socket dut, by kind.
  const BusCycleCounts& Cycles(int dut) const { return fpga_.Cycles(dut); }
  // Model time since the programmer was built.
  u64 NowNs() const { return board_.NowNs(); }

 private:
  ProgrammerConfig config_;
  Board board_;
  Host host_;
  PageStore pages_;
  std::array<std::unique_ptr<NandDevice>, 4> nand_;
  Fpga fpga_;
  FreeRunningCounter counter_;
  MassStorage mass_;
};

}  // namespace sim
