// The controller board as the product reaches it: the board bus (FPGA and board registers at
// physical addresses), the processor's special-purpose registers, interrupts, the C library's
// clock and the algorithm's delay loops. On the real board these are plain volatile accesses and
// instructions; here one installed Board carries them.
#pragma once
#include "platform/types.h"

namespace platform {

class Board {
 public:
  virtual ~Board() = default;

  virtual u8 BusRead8(hwaddr_t addr) = 0;
  virtual u16 BusRead16(hwaddr_t addr) = 0;
  virtual u32 BusRead32(hwaddr_t addr) = 0;
  virtual void BusWrite8(hwaddr_t addr, u8 value) = 0;
  virtual void BusWrite16(hwaddr_t addr, u16 value) = 0;
  virtual void BusWrite32(hwaddr_t addr, u32 value) = 0;

  // mfspr: special-purpose register n.
  virtual u32 SprRead(int spr) = 0;
  // clock(): microseconds since start, wrapping at 2^32.
  virtual u32 ClockUs() = 0;
  // A counted busy loop of the algorithm.
  virtual void DelayLoop(u32 count) = 0;
  // External interrupts off / back on; the previous state is returned and restored.
  virtual u32 InterruptsDisable() = 0;
  virtual void InterruptsRestore(u32 state) = 0;
};

// Installs the board (null removes it). Accessing the bus without a board is a logic error.
void BoardInstall(Board* board);
Board* BoardGet();
Board& BoardRef();

inline u32 mfspr(int spr) { return BoardRef().SprRead(spr); }
inline u32 clock_us() { return BoardRef().ClockUs(); }
inline void DelayLoop(u32 count) { BoardRef().DelayLoop(count); }
inline u32 IntDisable() { return BoardRef().InterruptsDisable(); }
inline void IntRestore(u32 state) { BoardRef().InterruptsRestore(state); }

}  // namespace platform
