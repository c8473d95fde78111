// The controller board as the product reaches it: the board bus (FPGA and board registers at
// physical addresses), the processor's special-purpose registers, interrupts, the C library's
// clock and the algorithm's delay loops. On the real board these are plain volatile accesses and
// instructions; here one installed Board carries them.
#pragma once
#include <bit>
#include <cstring>

#include "platform/types.h"

namespace platform {

class Board {
 public:
  virtual ~Board() = default;

  // 32-bit bus accesses as the product makes them: a word of the direct window is served as
  // plain memory, everything else by the accessors below.
  u32 Read32(hwaddr_t addr);
  void Write32(hwaddr_t addr, u32 value);
  // n words to addr, addr + 4, ... in order, word k of bytes[4k .. 4k + 3] (the first in bits
  // 24-31): one copy when the run lies in the direct window, word by word otherwise.
  void WriteWords32(hwaddr_t addr, const u8* bytes, u32 n);
  // A busy poll: up to polls 32-bit reads of addr, ending after the first whose value & mask is
  // 0. Returns value & mask of the last read (0 when polls is 0). A word that the direct window
  // serves cannot change before its horizon, so those reads are counted, not made one by one.
  u32 Poll32(hwaddr_t addr, u32 mask, u32 polls);

  // n 16-bit writes of values[0], values[1], ... to one register (a data port), in order.
  virtual void WritePort16(hwaddr_t addr, const u8* values, u32 n);
  virtual void WritePort16(hwaddr_t addr, const u16* values, u32 n);
  // For each value in turn a 16-bit write of it to reg, then a 16-bit read of port; ends after
  // the first read that is not 0. Returns the reads made, last the value of the last one.
  virtual u32 CompareAtPort16(hwaddr_t reg, hwaddr_t port, const u8* values, u32 n, u16& last);
  virtual u32 CompareAtPort16(hwaddr_t reg, hwaddr_t port, const u16* values, u32 n, u16& last);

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

  // Flags of a direct-window word.
  static constexpr u8 kDirectRead = 1;
  static constexpr u8 kDirectWrite = 2;

 protected:
  // A range of the bus served from memory, as memory-mapped RAM is on the real board: mem holds
  // its bytes (a word at the lowest address in bits 24-31), flags one byte per byte address
  // (set at word addresses only). A direct access costs cost_ns of bus time and nothing more;
  // direct accesses are served while clock_ns_ < direct_before_ns_, the point where the range's
  // owner has work due (a register that changes on its own); after that they take the
  // accessors. Writes do not depend on time: they are direct unless they fall in the guard
  // range of window offsets [guard_off_, guard_off_ + guard_len_), a RAM whose writes the owner
  // checks. The last word read directly is remembered (a poll reads one register over and
  // over); the owner forgets it with ForgetDirectRead when the flags change.
  struct DirectWindow {
    hwaddr_t base = 0;
    u32 size = 0;
    u8* mem = nullptr;
    const u8* flags = nullptr;
    u64 cost_ns = 0;
  };
  DirectWindow direct_;
  u64 clock_ns_ = 0;  // bus time
  u64 direct_before_ns_ = 0;
  u32 guard_off_ = 0;
  u32 guard_len_ = 0;
  hwaddr_t hot_addr_ = 0;  // 0: none (never a window address)
  const u8* hot_mem_ = nullptr;
  // The last two runs of words found writable by WriteWords32 (the two page buffers are filled
  // in turn, page after page); words 0: none.
  u32 run_off_[2] = {};
  u32 run_words_[2] = {};

  void ForgetDirectRead() {
    hot_addr_ = 0;
    run_words_[0] = run_words_[1] = 0;
  }

 private:
  static u32 ToBig(u32 v) {
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap32(v);
    return v;
  }
  static u32 LoadBig(const u8* p) {
    u32 v;
    std::memcpy(&v, p, 4);
    return ToBig(v);
  }
};

inline u32 Board::Read32(hwaddr_t addr) {
  if (addr == hot_addr_ && clock_ns_ < direct_before_ns_) {
    clock_ns_ += direct_.cost_ns;
    return LoadBig(hot_mem_);
  }
  const u32 off = addr - direct_.base;
  if (off < direct_.size && (direct_.flags[off] & kDirectRead) != 0 && clock_ns_ < direct_before_ns_) {
    clock_ns_ += direct_.cost_ns;
    hot_addr_ = addr;
    hot_mem_ = direct_.mem + off;
    return LoadBig(hot_mem_);
  }
  return BusRead32(addr);
}

inline void Board::Write32(hwaddr_t addr, u32 value) {
  const u32 off = addr - direct_.base;
  if (off < direct_.size && (direct_.flags[off] & kDirectWrite) != 0 && off - guard_off_ >= guard_len_) {
    clock_ns_ += direct_.cost_ns;
    value = ToBig(value);
    std::memcpy(direct_.mem + off, &value, 4);
    return;
  }
  BusWrite32(addr, value);
}

inline u32 Board::Poll32(hwaddr_t addr, u32 mask, u32 polls) {
  u32 v = 0;
  while (polls != 0) {
    if (addr == hot_addr_ && clock_ns_ < direct_before_ns_ && direct_.cost_ns != 0) {
      v = LoadBig(hot_mem_) & mask;
      if (v == 0) {
        clock_ns_ += direct_.cost_ns;
        return v;
      }
      // every read that starts before the horizon returns this value
      const u64 reads = (direct_before_ns_ - clock_ns_ + direct_.cost_ns - 1) / direct_.cost_ns;
      const u32 k = reads < polls ? static_cast<u32>(reads) : polls;
      clock_ns_ += u64{k} * direct_.cost_ns;
      polls -= k;
      continue;
    }
    v = Read32(addr) & mask;
    --polls;
    if (v == 0) break;
  }
  return v;
}

void BoardInstall(Board* board);

namespace detail {
// Stands in while no board is installed: every access throws std::logic_error.
class NoBoard final : public Board {
 public:
  u8 BusRead8(hwaddr_t) override;
  u16 BusRead16(hwaddr_t) override;
  u32 BusRead32(hwaddr_t) override;
  void BusWrite8(hwaddr_t, u8) override;
  void BusWrite16(hwaddr_t, u16) override;
  void BusWrite32(hwaddr_t, u32) override;
  u32 SprRead(int) override;
  u32 ClockUs() override;
  void DelayLoop(u32) override;
  u32 InterruptsDisable() override;
  void InterruptsRestore(u32) override;
};
inline NoBoard g_no_board;
inline Board* g_board = &g_no_board;
}  // namespace detail

inline Board* BoardGet() { return detail::g_board == &detail::g_no_board ? nullptr : detail::g_board; }
inline Board& BoardRef() { return *detail::g_board; }

inline u32 mfspr(int spr) { return BoardRef().SprRead(spr); }
inline u32 clock_us() { return BoardRef().ClockUs(); }
inline void DelayLoop(u32 count) { BoardRef().DelayLoop(count); }
inline u32 IntDisable() { return BoardRef().InterruptsDisable(); }
inline void IntRestore(u32 state) { BoardRef().InterruptsRestore(state); }

}  // namespace platform
