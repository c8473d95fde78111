/*
 * Routes the bus accesses of the simulated controller to a mapped model or to plain byte storage,
 * and keeps the model clock. Access and Store look the address up with Find and fall back to Peek
 * and Poke when no device owns it. Map and Unmap change the mapping list and rebuild the page
 * table that Find consults first. The run functions offer a whole burst to the device and make
 * single cycles when it declines.
 */
#include "sim/Board.h"

#include <algorithm>

#include "sim/BoardMap.h"

// Board.h holds this base as a literal of its own, kFlatBase, so moving the FPGA in the map alone
// stops the build here.
static_assert(sim::map::kFpgaBase == 0xF8000000, "the board keeps the FPGA page's plain registers flat");

namespace sim {

Board::Board(BoardGen gen, u32 wait_states) : pages_(0x10000, kNoMapping), gen_(gen) {
  // Memory controller: the FPGA sits on chip select 3 on the first board generation and on chip
  // select 0 on the second. Option registers carry the access wait states in bits 4-7.
  const u32 ws = (wait_states & 0xF) << 4;
  switch (gen) {
    case BoardGen::kGen1:
      Poke(map::kCs0Base, 4, 0xFE000001);
      Poke(map::kCs0Option, 4, 0xFF800000);
      Poke(map::kCs3Base, 4, map::kFpgaChipSelect | 0x801);
      Poke(map::kCs3Option, 4, 0xFFF08000 | ws);  // bit 15 set: patched by the algorithm
      break;
    case BoardGen::kGen2:
      Poke(map::kCs0Base, 4, map::kFpgaChipSelect | 0x801);
      Poke(map::kCs0Option, 4, 0xFFF00000 | ws);
      Poke(map::kCs3Base, 4, 0xFC000001);
      Poke(map::kCs3Option, 4, 0xFFF00000);
      break;
    case BoardGen::kUnknown:
      Poke(map::kCs0Base, 4, 0xFE000001);
      Poke(map::kCs3Base, 4, 0xFC000001);
      break;
  }
}

Board::~Board() {
  // A board that was replaced by another must not uninstall its successor.
  if (platform::BoardGet() == this) platform::BoardInstall(nullptr);
}

u32 Board::SprRead(int spr) {
  if (spr == map::kSprImmr) return map::kImmrBase | 0x0051;  // upper half: internal map base
  return 0;
}

u32 Board::ClockUs() { return static_cast<u32>(clock_ns_ / 1000) + clock_offset_us_; }

void Board::DelayLoop(u32 count) { clock_ns_ += static_cast<u64>(count) * delay_loop_ns_; }

u32 Board::InterruptsDisable() {
  // Returning the previous state lets disable and restore pairs nest: an inner restore of 0 leaves
  // interrupts off.
  u32 old = irq_enabled_ ? 1u : 0u;
  irq_enabled_ = false;
  ++irq_disables_;
  return old;
}

void Board::InterruptsRestore(u32 state) { irq_enabled_ = state != 0; }

void Board::Map(hwaddr_t base, u32 size, BusDevice* device) {
  mappings_.push_back({base, size, device});
  Rebuild();
}

void Board::Unmap(BusDevice* device) {
  mappings_.erase(std::remove_if(mappings_.begin(), mappings_.end(),
                                 [&](const Mapping& m) { return m.device == device; }),
                  mappings_.end());
  Rebuild();
}

void Board::Rebuild() {
  std::fill(pages_.begin(), pages_.end(), kNoMapping);
  for (size_t i = 0; i < mappings_.size(); ++i) {
    const Mapping& m = mappings_[i];
    if (m.size == 0) continue;
    // Computed in 64 bits so that a range reaching the top of the address space does not wrap to
    // 0.
    const u64 end = u64{m.base} + m.size;  // exclusive
    for (u64 page = m.base >> 16; page <= (end - 1) >> 16 && page < pages_.size(); ++page) {
      // Page entries are one byte wide and 0xFE and 0xFF are taken, so a mapping with index 254 or
      // higher is found by search even when it covers whole pages.
      const bool whole = page << 16 >= m.base && (page + 1) << 16 <= end;
      // a later mapping wins; one that covers only part of the page leaves the page to a search
      pages_[page] = whole && i < kSearch ? static_cast<u8>(i) : kSearch;
    }
  }
}

BusDevice* Board::Find(hwaddr_t addr) const {
  const u8 page = pages_[addr >> 16];
  if (page == kNoMapping) return nullptr;
  if (page != kSearch) return mappings_[page].device;
  // newest mapping first
  const Mapping* first = mappings_.data();
  for (const Mapping* m = first + mappings_.size(); m != first;) {
    --m;
    if (addr >= m->base && addr - m->base < m->size) return m->device;
  }
  return nullptr;
}

void Board::SetDirectWindow(hwaddr_t base, u32 size, u8* mem, const u8* flags, u64 cost_ns) {
  direct_ = {base, size, mem, flags, cost_ns};
  // The time limit starts at 0, and SetDirectUntil subtracts the window's access cost, so the
  // owner must call it after this function.
  direct_before_ns_ = 0;
  guard_len_ = 0;
  ForgetDirectRead();
}

void Board::ClearDirectWindow() {
  direct_ = {};
  direct_before_ns_ = 0;
  guard_len_ = 0;
  ForgetDirectRead();
}

u32 Board::Peek(hwaddr_t addr, int bytes) const {
  u32 v = 0;
  for (int i = 0; i < bytes; ++i) {
    const hwaddr_t a = addr + static_cast<u32>(i);
    // The subtraction is unsigned: an address below the flat page wraps to a large number, so one
    // comparison checks both ends.
    if (a - kFlatBase < kFlatSize) {
      v = (v << 8) | flat_[a - kFlatBase];
    } else {
      auto it = regs_.find(a);
      v = (v << 8) | (it == regs_.end() ? 0u : it->second);
    }
  }
  return v;
}

void Board::Poke(hwaddr_t addr, int bytes, u32 value) {
  // Runs from the last byte back, so 0x11223344 stored at A leaves 0x11 at A and 0x44 at A + 3.
  for (int i = bytes - 1; i >= 0; --i) {
    const hwaddr_t a = addr + static_cast<u32>(i);
    if (a - kFlatBase < kFlatSize)
      flat_[a - kFlatBase] = static_cast<u8>(value);
    else
      regs_[a] = static_cast<u8>(value);
    value >>= 8;
  }
}

u32 Board::Access(hwaddr_t addr, int bytes) {
  ++counters_.reads;
  if (BusDevice* d = Find(addr)) return d->Read(addr, bytes);
  return Peek(addr, bytes);
}

void Board::Store(hwaddr_t addr, int bytes, u32 value) {
  ++counters_.writes;
  if (BusDevice* d = Find(addr)) {
    d->Write(addr, bytes, value);
    return;
  }
  Poke(addr, bytes, value);
}

template <typename T>
void Board::WriteRun(hwaddr_t addr, const T* values, u32 n) {
  // A device that accepts the run makes the cycles itself, past Store, so they are counted here.
  if (BusDevice* d = Find(addr); d && d->WritePort16(addr, values, n)) {
    counters_.writes += n;
    return;
  }
  for (u32 i = 0; i < n; ++i) Store(addr, 2, values[i]);
}

template <typename T>
u32 Board::CompareRun(hwaddr_t reg, hwaddr_t port, const T* values, u32 n, u16& last) {
  BusDevice* d = Find(reg);
  u32 done = 0;
  // The burst is offered only when one device owns both addresses. Each step is one write and one
  // read, hence both counters grow by done.
  if (d && d == Find(port) && d->CompareAtPort16(reg, port, values, n, done, last)) {
    counters_.writes += done;
    counters_.reads += done;
    return done;
  }
  // The count returned includes the mismatching step: a first mismatch at index 2 returns 3. An
  // empty run returns 0 with last at 0.
  last = 0;
  for (u32 i = 0; i < n; ++i) {
    Store(reg, 2, values[i]);
    last = static_cast<u16>(Access(port, 2));
    if (last != 0) return i + 1;
  }
  return n;
}

// The template bodies live in this source while Board.h calls them inline, so the u8 and u16
// versions have to be instantiated here.
template void Board::WriteRun(hwaddr_t, const u8*, u32);
template void Board::WriteRun(hwaddr_t, const u16*, u32);
template u32 Board::CompareRun(hwaddr_t, hwaddr_t, const u8*, u32, u16&);
template u32 Board::CompareRun(hwaddr_t, hwaddr_t, const u16*, u32, u16&);

}  // namespace sim
