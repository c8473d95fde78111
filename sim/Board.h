// The simulated controller board: plain registers, the memory controller behind SPR 638, the
// model clock, and a bus on which models (FPGA, mass storage) map address ranges of their own.
#pragma once
#include <array>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/board.h"
#include "platform/types.h"

namespace sim {

// A model that serves a range of board-bus addresses. Accesses are big-endian: a 16-bit read
// at A returns byte A in bits 8-15.
class BusDevice {
 public:
  virtual ~BusDevice() = default;
  virtual u32 Read(hwaddr_t addr, int bytes) = 0;
  virtual void Write(hwaddr_t addr, int bytes, u32 value) = 0;
  // Runs of 16-bit cycles (see platform::Board::WritePort16 and CompareAtPort16), made as the
  // single accesses would make them; false: not served so, the board makes them one by one.
  virtual bool WritePort16(hwaddr_t, const u8*, u32) { return false; }
  virtual bool WritePort16(hwaddr_t, const u16*, u32) { return false; }
  virtual bool CompareAtPort16(hwaddr_t, hwaddr_t, const u8*, u32, u32&, u16&) { return false; }
  virtual bool CompareAtPort16(hwaddr_t, hwaddr_t, const u16*, u32, u32&, u16&) { return false; }
};

enum class BoardGen { kUnknown = 0, kGen1 = 1, kGen2 = 2 };

struct BusCounters {
  u64 reads = 0;
  u64 writes = 0;
};

class Board : public platform::Board {
 public:
  explicit Board(BoardGen gen = BoardGen::kGen2, u32 wait_states = 5);
  ~Board() override;

  // platform::Board
  u8 BusRead8(hwaddr_t addr) override { return static_cast<u8>(Access(addr, 1)); }
  u16 BusRead16(hwaddr_t addr) override { return static_cast<u16>(Access(addr, 2)); }
  u32 BusRead32(hwaddr_t addr) override { return Access(addr, 4); }
  void BusWrite8(hwaddr_t addr, u8 v) override { Store(addr, 1, v); }
  void BusWrite16(hwaddr_t addr, u16 v) override { Store(addr, 2, v); }
  void BusWrite32(hwaddr_t addr, u32 v) override { Store(addr, 4, v); }
  void WritePort16(hwaddr_t addr, const u8* values, u32 n) override { WriteRun(addr, values, n); }
  void WritePort16(hwaddr_t addr, const u16* values, u32 n) override { WriteRun(addr, values, n); }
  u32 CompareAtPort16(hwaddr_t reg, hwaddr_t port, const u8* values, u32 n, u16& last) override {
    return CompareRun(reg, port, values, n, last);
  }
  u32 CompareAtPort16(hwaddr_t reg, hwaddr_t port, const u16* values, u32 n, u16& last) override {
    return CompareRun(reg, port, values, n, last);
  }
  u32 SprRead(int spr) override;
  u32 ClockUs() override;
  void DelayLoop(u32 count) override;
  u32 InterruptsDisable() override;
  void InterruptsRestore(u32 state) override;

  // Maps [base, base + size) to a model; later mappings win where ranges overlap.
  void Map(hwaddr_t base, u32 size, BusDevice* device);
  void Unmap(BusDevice* device);

  // The model's range that 32-bit accesses reach as plain memory (one per board): size bytes
  // at mem, big-endian words, flags one byte per byte address (kDirectRead, kDirectWrite at
  // word addresses). Each direct access costs cost_ns of model time. Direct accesses stop at
  // until_ns (SetDirectUntil), where the owner has work due; the next access then goes to the
  // owner's Read or Write. Writes are direct at any time, except in the guard range
  // (SetDirectGuard). The owner calls FlagsChanged after changing flags.
  void SetDirectWindow(hwaddr_t base, u32 size, u8* mem, const u8* flags, u64 cost_ns);
  void ClearDirectWindow();
  bool DirectWindowIs(const u8* mem) const { return direct_.mem == mem; }
  void FlagsChanged() { ForgetDirectRead(); }
  // Window offsets [off, off + len) whose writes go to the owner (len 0: none).
  void SetDirectGuard(u32 off, u32 len) {
    guard_off_ = off;
    guard_len_ = len;
  }
  // Direct accesses are served while they end before until_ns.
  void SetDirectUntil(u64 until_ns) {
    direct_before_ns_ = until_ns > direct_.cost_ns ? until_ns - direct_.cost_ns : 0;
  }

  // Plain register storage, bypassing mapped models (for models and tests).
  u32 Peek(hwaddr_t addr, int bytes) const;
  void Poke(hwaddr_t addr, int bytes, u32 value);
  // Peek of a byte or a 16-bit register of the FPGA's register page.
  u8 PeekFpga8(hwaddr_t addr) const {
    return addr - kFlatBase < kFlatSize ? flat_[addr - kFlatBase] : static_cast<u8>(Peek(addr, 1));
  }
  u16 PeekFpga16(hwaddr_t addr) const {
    return addr - kFlatBase < kFlatSize - 1 ? static_cast<u16>(flat_[addr - kFlatBase] << 8 | flat_[addr - kFlatBase + 1])
                                            : static_cast<u16>(Peek(addr, 2));
  }

  // Model time in nanoseconds. Everything that takes time on the real board advances it.
  u64 NowNs() const { return clock_ns_; }
  void Advance(u64 ns) { clock_ns_ += ns; }
  // clock() reads (model time in us + offset); tests move the offset to reach the wrap.
  void SetClockOffsetUs(u32 offset) { clock_offset_us_ = offset; }
  // Model time of one counted delay-loop pass.
  void SetDelayLoopNs(u32 ns) { delay_loop_ns_ = ns; }

  BoardGen Generation() const { return gen_; }
  bool InterruptsEnabled() const { return irq_enabled_; }
  u64 InterruptDisableCount() const { return irq_disables_; }
  // Accesses that reached a model or the plain registers (direct-window accesses are memory).
  const BusCounters& Counters() const { return counters_; }

 private:
  u32 Access(hwaddr_t addr, int bytes);
  void Store(hwaddr_t addr, int bytes, u32 value);
  BusDevice* Find(hwaddr_t addr) const;
  template <typename T>
  void WriteRun(hwaddr_t addr, const T* values, u32 n);
  template <typename T>
  u32 CompareRun(hwaddr_t reg, hwaddr_t port, const T* values, u32 n, u16& last);

  struct Mapping {
    hwaddr_t base;
    u32 size;
    BusDevice* device;
  };
  void Rebuild();

  std::vector<Mapping> mappings_;
  // Per 64 KiB page of the bus: the mapping that covers all of it, kNoMapping, or kSearch when
  // mappings cover parts of it.
  static constexpr u8 kNoMapping = 0xFF;
  static constexpr u8 kSearch = 0xFE;
  std::vector<u8> pages_;
  // Plain registers: the FPGA's register page in an array (read on every bus cycle), the rest
  // by address.
  static constexpr hwaddr_t kFlatBase = 0xF8000000;
  static constexpr u32 kFlatSize = 0x100;
  std::array<u8, kFlatSize> flat_{};
  std::unordered_map<hwaddr_t, u8> regs_;
  BoardGen gen_;
  u32 clock_offset_us_ = 0;
  u32 delay_loop_ns_ = 40;
  bool irq_enabled_ = true;
  u64 irq_disables_ = 0;
  BusCounters counters_;
};

}  // namespace sim
