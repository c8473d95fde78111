// One simulated programmer: the controller board and the host object, installed as the board
// the product code reaches through platform/. One programmer is installed at a time.
#pragma once
#include "sim/Board.h"
#include "sim/Host.h"

namespace sim {

struct ProgrammerConfig {
  BoardGen board_gen = BoardGen::kGen2;
  u32 wait_states = 5;
  // Sockets with a device, bit n for DUT n; the host's DUT-select mask starts as this.
  u8 dut_mask = 0xF;
};

class Programmer {
 public:
  explicit Programmer(const ProgrammerConfig& config = {});
  ~Programmer();
  Programmer(const Programmer&) = delete;
  Programmer& operator=(const Programmer&) = delete;

  Board& board() { return board_; }
  Host& host() { return host_; }
  const ProgrammerConfig& config() const { return config_; }

 private:
  ProgrammerConfig config_;
  Board board_;
  Host host_;
};

}  // namespace sim
