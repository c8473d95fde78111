/*
 * Models the FPGA between the controller bus and up to four NAND devices. Read and Write advance
 * the model clock, then dispatch to the low register page, the state-machine area or the
 * mass-storage registers. The CPU can drive NAND cycles itself through the data ports, or SmStart
 * can run a whole page program or compare. Such a transfer is worked out at once, and sm_end_ns_
 * marks when its result becomes visible. SyncDirect keeps a memory image of the registers up to
 * date so that the board can serve many 32-bit accesses without calling the model.
 */
#include "sim/Fpga.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "sim/BoardMap.h"
#include "sim/MassStorage.h"
#include "sim/Timing.h"

namespace sim {

namespace {

constexpr u16 kFloatingBus = 0xFFFF;  // an undriven data bus reads high

u32 LoadBE(const u8* p, int bytes) {
  u32 v = 0;
  for (int i = 0; i < bytes; ++i) v = v << 8 | p[i];
  return v;
}

void StoreBE(u8* p, int bytes, u32 v) {
  for (int i = bytes - 1; i >= 0; --i) {
    p[i] = static_cast<u8>(v);
    v >>= 8;
  }
}

// A shift by 32 is undefined for a 32-bit value, so four bytes get their own case.
u32 WidthMask(int bytes) { return bytes >= 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1; }

// The bytes [off & 3, + bytes) of a big-endian 32-bit register value.
u32 Extract(u32 reg, u32 off, int bytes) {
  // Byte 0 is the most significant: one byte at offset 1 of 0x11223344 shifts by 16 and gives
  // 0x22. The access has to stay inside one word, or the shift count goes below zero and wraps.
  const u32 shift = 8 * (4 - bytes - (off & 3));
  return (reg >> shift) & WidthMask(bytes);
}

u32 Merge(u32 reg, u32 off, int bytes, u32 value) {
  // Writing the two bytes 0xAABB at offset 0 of 0x11223344 gives 0xAABB3344; the bytes not
  // addressed keep their old value.
  const u32 shift = 8 * (4 - bytes - (off & 3));
  const u32 mask = WidthMask(bytes) << shift;
  return (reg & ~mask) | ((value << shift) & mask);
}

}  // namespace

// Features are switched on by version and revision: 0xF110 at revision 5 has the state machine,
// the second RAM and the extra pins, but no busy wait. A version without a case keeps the defaults
// of FpgaCaps. The constructor sizes the RAM regions from the result, and the register code tests
// the same flags.
FpgaCaps FpgaCaps::For(u16 version, u8 revision) {
  FpgaCaps c;
  switch (version) {
    case 0xF110:
    case 0xF111:
      c.state_machine = true;
      c.second_ram = revision >= 4;
      c.ext_pins = revision >= 5;
      c.busy_wait = revision >= 6;
      break;
    case 0xF116:
      c.state_machine = true;
      c.second_ram = revision >= 4;
      c.ext_pins = revision >= 5;
      c.busy_wait = true;
      c.err_records = true;
      break;
    case 0xF112:
    case 0xF117:
      c.state_machine = true;
      c.super_boost = true;
      c.sb_ring_only = revision >= 1;
      c.err_records = version == 0xF117;
      break;
    default:
      break;
  }
  return c;
}

Fpga::Fpga(Board& board, const FpgaConfig& config)
    : board_(board), config_(config), caps_(FpgaCaps::For(config.version, config.revision)),
      window_(map::kFpgaWindow, 0), flags_(map::kFpgaWindow / 4, 0), timing_cpu_ns_(timing::kCpuAccessNs) {
  // Each region points into window_, so window_ must not be resized after this. A RAM the version
  // lacks stays an empty region, and FindRam, SetFlags and the Super-Boost RAM accessors treat
  // size 0 as absent.
  auto region = [&](u32 off, u32 size) { return Region{window_.data() + off, size}; };
  if (caps_.state_machine) {
    addr_block_ = region(map::kAddrBlockOff, map::kAddrBlockSize);
    if (caps_.super_boost)
      sbram_ = region(map::kSbPageRamOff, map::kSbPageRamSize);
    else
      ram1_ = region(map::kPageRam1Off, map::kPageRamSize);
    if (caps_.second_ram) ram2_ = region(map::kPageRam2Off, map::kPageRamSize);
    if (caps_.err_records) records_ = region(map::kErrRecordsOff, map::kErrRecordsSize);
  }
  board_.Map(map::kMsRegsBase, map::kMsRegsSize, this);
  board_.Map(map::kSbPageRamCpu, map::kSbPageRamSize, this);
  board_.Map(map::kFpgaBase, map::kFpgaWindow, this);  // mapped last: found first
  // The order matters: the flags must be filled before the board gets a pointer to them, and
  // SyncDirect touches the guard and the time limit only once the board's window is the one of
  // this model.
  BuildFlags();
  board_.SetDirectWindow(map::kFpgaBase, map::kFpgaWindow, window_.data(),
                         reinterpret_cast<const u8*>(flags_.data()), timing_cpu_ns_);
  SyncDirect();
}

Fpga::~Fpga() {
  // The board would otherwise keep pointers into window_ and flags_ after they are freed. The
  // check leaves alone a window that another model has installed since.
  if (board_.DirectWindowIs(window_.data())) board_.ClearDirectWindow();
  board_.Unmap(this);
}

// ---------------------------------------------------------------- direct window

namespace {

// The flag word whose byte at the word's address is flags.
u32 FlagWord(u8 flags) { return std::endian::native == std::endian::little ? flags : u32{flags} << 24; }
}  // namespace

void Fpga::SetFlags(const Region& r, u8 flags) {
  if (r.empty()) return;
  // There is one flag word per four window bytes, so a region at window offset 0x10000 starts at
  // flag word 0x4000, and its 0x2000 bytes take 0x800 words.
  const u32 first = static_cast<u32>(r.data() - window_.data()) / 4;
  std::fill_n(flags_.begin() + first, r.size() / 4, FlagWord(flags));
  board_.FlagsChanged();
}

void Fpga::BuildFlags() {
  // Rebuilt from zero each time, so that clearing the stuck bits gives the affected words their
  // direct reads back. Without a state machine the flags stay 0 and nothing is direct.
  std::fill(flags_.begin(), flags_.end(), 0u);
  if (!caps_.state_machine) return;
  constexpr u8 kRw = Board::kDirectRead | Board::kDirectWrite;
  for (const Region* r : {&ram1_, &ram2_, &addr_block_, &sbram_}) SetFlags(*r, kRw);
  SetFlags(records_, Board::kDirectRead);  // written by the FPGA only
  // State-machine registers read as their shadow; writes go to the model.
  for (u32 off : {map::kSmCtrlOff, map::kSmCountOff, map::kSmStartOff, map::kSmCompQOff,
                  map::kSmSwitchMaskOff, map::kSmSwitchMaskOff + 4, map::kSmSwitchMaskOff + 8,
                  map::kPinFuncOff, map::kBitErrOff, map::kExtPinOff, map::kBusyWaitOff,
                  map::kSbXferOff, map::kMsBramAddrOff})
    flags_[off / 4] = FlagWord(Board::kDirectRead);
  // A stuck word address takes the model's read (others are not direct at all).
  for (const auto& [addr, masks] : stuck_) {
    // An address below the FPGA base wraps to a large offset and fails the range check, so stuck
    // bits in the mass-storage or other ranges do not touch the flags.
    const u32 off = addr - map::kFpgaBase;
    if (off < map::kFpgaWindow && off % 4 == 0) flags_[off / 4] &= ~FlagWord(Board::kDirectRead);
  }
  board_.FlagsChanged();
}

void Fpga::SyncDirect() {
  // Brings the board's direct window in line with the model: the write guard, the register image
  // in window_, and the time up to which that image stays true. It has to run after a change to a
  // register or to the state of a transfer, since direct reads see only the image.
  direct_dirty_ = false;
  // What a direct access made now sees: its time is the clock after the access.
  const u64 at = board_.NowNs() + timing_cpu_ns_;
  // The same test as StateMachineBusy, but for the time at which the next access ends rather than
  // for the present clock.
  const bool busy = sm_hung_ || at < sm_end_ns_;
  // CPU writes into the source RAM of a running transfer are checked by the model.
  Region* guard = busy ? sm_src_mem_ : nullptr;
  // The guard covers the whole source RAM, not just the bytes in use; WriteSm decides whether a
  // write really hits the transfer. The board is told only when the guarded region changes.
  if (guard != guarded_) {
    guarded_ = guard;
    if (guarded_ && board_.DirectWindowIs(window_.data()))
      board_.SetDirectGuard(static_cast<u32>(guarded_->data() - window_.data()), guarded_->size());
    else if (board_.DirectWindowIs(window_.data()))
      board_.SetDirectGuard(0, 0);
  }
  if (caps_.state_machine) {
    u8* w = window_.data();
    // This list and the switch in ReadSm must give the same value for each register, or a 32-bit
    // direct read and a narrower read through the model would disagree.
    StoreBE(w + map::kSmCtrlOff, 4, SmStatus(at) | sm_ctrl_);
    StoreBE(w + map::kSmCountOff, 4, sm_count_);
    StoreBE(w + map::kSmStartOff, 4, sm_start_);
    StoreBE(w + map::kSmCompQOff, 4, comp_q_);
    for (int i = 0; i < 3; ++i) StoreBE(w + map::kSmSwitchMaskOff + 4 * i, 4, sm_switch_[i]);
    StoreBE(w + map::kPinFuncOff, 4, pin_func_);
    StoreBE(w + map::kBitErrOff, 4, bit_err_);
    StoreBE(w + map::kExtPinOff, 4, caps_.ext_pins ? ext_pin_ : 0);
    StoreBE(w + map::kBusyWaitOff, 4, caps_.busy_wait ? busy_wait_ : 0);
    StoreBE(w + map::kSbXferOff, 4, caps_.super_boost ? sb_xfer_ : 0);
    StoreBE(w + map::kMsBramAddrOff, 4, caps_.super_boost ? ms_ptr_ << 1 : 0);
  }
  // The status reads busy until the transfer ends; then the model takes over again once.
  direct_until_ = !sm_hung_ && at < sm_end_ns_ ? sm_end_ns_ : ~u64{0};
  if (board_.DirectWindowIs(window_.data())) board_.SetDirectUntil(direct_until_);
}

u64 Fpga::Tick() {
  board_.Advance(timing::kCpuAccessNs);
  return board_.NowNs();
}

void Fpga::StuckBits(hwaddr_t addr, u32 and_mask, u32 or_mask) {
  // A second call for the same address replaces the earlier masks. The flags are rebuilt because a
  // direct read would go past the masks, which Read applies.
  stuck_[addr] = {and_mask, or_mask};
  BuildFlags();
}
void Fpga::ClearStuckBits() {
  stuck_.clear();
  BuildFlags();
}

void Fpga::ResetCounters() {
  cycles_ = {};
  stats_ = {};
}

// A hang counts as busy whatever the clock says, until SmReset clears it.
bool Fpga::StateMachineBusy() const { return sm_hung_ || board_.NowNs() < sm_end_ns_; }

// ---------------------------------------------------------------- bus entry

u32 Fpga::Read(hwaddr_t addr, int bytes) {
  // Time moves before the access is served, so status and device data are those at the end of the
  // bus cycle.
  board_.Advance(timing::kCpuAccessNs);
  u32 v;
  const u32 off = addr - map::kFpgaBase;
  // This shortcut returns before the stuck masks are applied, so it is taken only when there are
  // none.
  if (bytes == 2 && off == map::kGangDataPort - map::kFpgaBase && stuck_.empty()) {
    v = GangRead();  // a CPU-driven read cycle: the hot path of that mode
    SyncIfDue();
    return v;
  }
  if (off < map::kFpgaWindow) {
    Ram ram{};
    if (bytes == 4 && off >= map::kPageRam1Off && FindRam(off, ram) && ram.offset + 4 <= ram.mem->size()) {
      const u8* p = ram.mem->data() + ram.offset;  // page-RAM word: the hot path of the RAM tests
      v = static_cast<u32>(p[0]) << 24 | static_cast<u32>(p[1]) << 16 | static_cast<u32>(p[2]) << 8 | p[3];
    } else {
      v = off < 0x80 ? ReadLow(off, bytes) : ReadSm(off, bytes);
    }
  } else {
    v = ReadMs(addr, bytes);
  }
  if (!stuck_.empty()) {
    // The lookup is by exact address: a 16-bit read at A + 2 is not changed by masks set for A.
    // The AND mask acts first, so a bit in the OR mask reads 1 in any case.
    auto it = stuck_.find(addr);
    if (it != stuck_.end()) v = ((v & it->second.first) | it->second.second) & WidthMask(bytes);
  }
  SyncIfDue();
  return v;
}

void Fpga::Write(hwaddr_t addr, int bytes, u32 value) {
  board_.Advance(timing::kCpuAccessNs);
  const u32 off = addr - map::kFpgaBase;
  if (bytes == 2 && off == map::kGangDataPort - map::kFpgaBase) {
    GangWrite(static_cast<u16>(value), 0xF);  // a CPU-driven write cycle: the hot path of that mode
    SyncIfDue();
    return;
  }
  if (off < map::kFpgaWindow) {
    Ram ram{};
    // A word write takes the short path only if no transfer could be using its source RAM.
    // Otherwise, and for the error records, WriteSm gets it, to count the hazard or to drop the
    // write.
    if (bytes == 4 && off >= map::kPageRam1Off && !(sm_src_mem_ && StateMachineBusy()) && FindRam(off, ram) &&
        ram.mem != &records_ && ram.offset + 4 <= ram.mem->size()) {
      u8* p = ram.mem->data() + ram.offset;  // page-RAM word, no transfer to guard
      p[0] = static_cast<u8>(value >> 24);
      p[1] = static_cast<u8>(value >> 16);
      p[2] = static_cast<u8>(value >> 8);
      p[3] = static_cast<u8>(value);
      SyncIfDue();
      return;
    }
    if (off < 0x80)
      WriteLow(off, bytes, value);
    else
      WriteSm(off, bytes, value);
  } else {
    WriteMs(addr, bytes, value);
  }
  SyncIfDue();
}

// ---------------------------------------------------------------- host-handed registers

// The registers of the host-handed page that the FPGA model serves itself: per-DUT address
// registers, control, address select and bus configuration, per-DUT results, data ports and the
// compare registers. The others (DUT select, configuration, version, timing, NAND mode, scope)
// are plain registers kept in the board's storage.
bool Fpga::Owned(u32 off) {
  return off < 0x08 || (off >= 0x10 && off < 0x14) || (off >= 0x18 && off < 0x1C) ||
         (off >= 0x30 && off < 0x38) || (off >= 0x40 && off < 0x48);
}

u32 Fpga::ReadLow(u32 off, int bytes) {
  // Peek goes straight to the plain storage; a normal bus read of this address would come back to
  // this model.
  if (!Owned(off)) return board_.Peek(map::kFpgaBase + off, bytes);
  if (bytes == 2 && off == map::kGangDataPort - map::kFpgaBase) return GangRead();
  if (bytes == 2 && off == map::kSingleDataPort - map::kFpgaBase) return SingleRead();
  if (off + static_cast<u32>(bytes) > low_.size()) return 0;
  return LoadBE(low_.data() + off, bytes);
}

void Fpga::WriteLow(u32 off, int bytes, u32 value) {
  if (!Owned(off)) {
    board_.Poke(map::kFpgaBase + off, bytes, value);
    return;
  }
  if (bytes == 2 && off == map::kGangDataPort - map::kFpgaBase) {
    GangWrite(static_cast<u16>(value), 0xF);
    return;
  }
  if (bytes == 2 && off == map::kSingleDataPort - map::kFpgaBase) {
    // The DUT-select register is big-endian, so this byte is its upper half: active DUTs in the
    // high nibble, the read DUT in the low two bits. With 0xF2 all four are active and a write
    // here reaches DUT 2 alone, as mask 0x4.
    const u8 read_dut = board_.PeekFpga8(map::kDutSel) & 0x3;
    GangWrite(static_cast<u16>(value), static_cast<u8>(1u << read_dut));
    return;
  }
  const u32 results = map::kDutResult0 - map::kFpgaBase;
  if (off >= results && off < results + 8) return;  // written by the FPGA only
  if (off + static_cast<u32>(bytes) > low_.size()) return;
  StoreBE(low_.data() + off, bytes, value);
  const u32 ctrl = map::kCtrl - map::kFpgaBase;
  // ctrl_ is a decoded copy that the latch and chip-enable tests use. Any write that overlaps the
  // register, even one byte, must refresh it.
  if (off < ctrl + 4 && off + static_cast<u32>(bytes) > ctrl) ctrl_ = LoadBE(low_.data() + ctrl, 4);
}

u8 Fpga::EnabledDuts() const {
  // A DUT takes part in a cycle when it is both active and chip-enabled. In legacy mode the
  // enables are active low: control bits 0xE enable DUT 0 alone. In the other mode the query
  // supplies one answer for all four, and a missing query counts as enabled.
  const u8 active = (board_.PeekFpga8(map::kDutSel) >> 4) & 0xF;
  const u8 mode = static_cast<u8>(board_.PeekFpga8(map::kNandMode + 1));
  u8 ce;
  if (mode & 0x10) {
    ce = static_cast<u8>(~ctrl_ & 0xF);  // legacy NAND mode: per-DUT CE in the control register
  } else {
    ce = (!ce_query_ || ce_query_()) ? 0xF : 0x0;
    if (caps_.ext_pins) {
      const u32 cfg = board_.PeekFpga16(map::kConfig);
      // The external pins take effect only with both configuration bits set. A 1 in bits 16-19
      // then deselects that DUT.
      if ((cfg & 0x4000) && (cfg & 0x4)) ce &= static_cast<u8>(~(ext_pin_ >> 16) & 0xF);
    }
  }
  return active & ce;
}

void Fpga::GangWrite(u16 value, u8 only) {
  const u64 now = board_.NowNs();
  if (StateMachineBusy()) ++stats_.cpu_cycles_while_sm_busy;
  const u8 en = EnabledDuts() & only;
  const bool cle = (ctrl_ & config_.cle_bit) != 0;
  const bool ale = (ctrl_ & config_.ale_bit) != 0;
  // With both latch bits set the cycle is neither command nor address, so it is counted as bad and
  // no device sees it.
  if (cle && ale) {
    ++stats_.bad_latch_cycles;
    return;
  }
  const u16 sel = Reg16(low_, map::kDutAddrSel - map::kFpgaBase);
  for (int n = 0; n < 4; ++n) {
    if (!((en >> n) & 1)) continue;
    // A set bit n in the address-select register gives DUT n the value of its own address register
    // instead of the one on the bus. This is how the four sockets can get different addresses in
    // one cycle.
    const u16 v = ((sel >> n) & 1) ? Reg16(low_, 2 * n) : value;
    NandDevice* d = dev_[n];
    if (cle) {
      // Cycles are counted for enabled empty sockets too, as the strobe goes out whether or not a
      // device is present.
      ++cycles_[n].command;
      if (d) d->Command(static_cast<u8>(v), now);
    } else if (ale) {
      ++cycles_[n].address;
      if (d) d->Address(static_cast<u8>(v), now);
    } else {
      ++cycles_[n].data_in;
      if (d) d->DataIn(v, now);
    }
  }
}

u16 Fpga::GangRead() {
  const u64 now = board_.NowNs();
  if (StateMachineBusy()) ++stats_.cpu_cycles_while_sm_busy;
  const u8 en = EnabledDuts();
  const bool per_dut = (board_.PeekFpga8(map::kNandMode + 1) & 0x08) != 0;
  const u16 expected = Reg16(low_, map::kCompData - map::kFpgaBase);
  // Bits set in this mask are left out of the comparison. With expected 0x00FF and mask 0xFF00, a
  // DUT 1 that returns 0x12FE differs in bit 0 only, and the read returns 0x2, the bit of DUT 1.
  const u16 ignore = Reg16(low_, map::kCompMask - map::kFpgaBase);
  u16 mismatch = 0;
  for (int n = 0; n < 4; ++n) {
    if (!((en >> n) & 1)) continue;
    u16 v = kFloatingBus;
    if (NandDevice* d = dev_[n]) {
      if (d->StatusOutput())
        ++cycles_[n].status;
      else
        ++cycles_[n].data_out;
      v = d->DataOut(now);
    } else {
      ++cycles_[n].data_out;
    }
    result_[n] = v;
    // The value is also stored where the CPU reads the per-DUT results, so the data behind a
    // mismatch can be fetched without another NAND cycle.
    StoreBE(low_.data() + (map::kDutResult0 - map::kFpgaBase) + 2 * n, 2, v);
    const u16 exp = per_dut ? Reg16(low_, 2 * n) : expected;
    if ((v ^ exp) & ~ignore) mismatch |= static_cast<u16>(1u << n);
  }
  return mismatch;
}

u32 Fpga::CyclesWhileSmBusy(u64 now, u64 step, u32 n) const {
  if (sm_hung_) return n;
  // Counts the cycles of a run that fall before the end of the transfer, the first one at now +
  // step. With now 700, end 1000 and step 100, those at 800 and 900 count and the one at 1000 does
  // not, which gives 2.
  if (sm_end_ns_ <= now || step == 0) return 0;
  const u64 busy = (sm_end_ns_ - now - 1) / step;  // now + i * step < sm_end_ns_
  return busy < n ? static_cast<u32>(busy) : n;
}

// Nothing that a data cycle does changes the DUTs taking part, the latch bits or the address
// select, and each device takes its cycles on its own: the run is n gang writes, device by
// device. The direct window is synced once at the end: it holds the same as after a sync at
// the last cycle that would have made one.
template <typename T>
bool Fpga::PortWrite(hwaddr_t addr, const T* values, u32 n) {
  if (addr != map::kGangDataPort) return false;
  const u8 en = EnabledDuts();
  const bool cle = (ctrl_ & config_.cle_bit) != 0;
  const bool ale = (ctrl_ & config_.ale_bit) != 0;
  const u16 sel = Reg16(low_, map::kDutAddrSel - map::kFpgaBase);
  // Command and address cycles, and DUTs that take their value from a register, do not fit the
  // plain data run. They go through Write one at a time, and the result is still true because the
  // run has been made.
  if (cle || ale || (sel & en) != 0) {
    for (u32 i = 0; i < n; ++i) Write(addr, 2, values[i]);
    return true;
  }
  const u64 step = timing::kCpuAccessNs;
  const u64 t0 = board_.NowNs();
  stats_.cpu_cycles_while_sm_busy += CyclesWhileSmBusy(t0, step, n);
  for (int k = 0; k < 4; ++k) {
    if (!((en >> k) & 1)) continue;
    cycles_[k].data_in += n;
    NandDevice* d = dev_[k];
    // A device that declines the run gets single cycles with the times they would have had: cycle
    // i ends at t0 + (i + 1) * step. The board clock moves just once, after all devices are done.
    if (!d || d->DataInRun(values, n, t0 + step)) continue;
    for (u32 i = 0; i < n; ++i) d->DataIn(values[i], t0 + (i + 1) * step);
  }
  board_.Advance(n * step);
  SyncIfDue();
  return true;
}

// Compare-data writes and gang reads in turn, up to the first read with a mismatch. Where every
// DUT's cycles are plain page-register reads, the mismatches are found in the registers and the
// cycles taken at once; the registers then hold what the last cycle left. The cycles past the
// registers' ends are made one by one.
template <typename T>
bool Fpga::PortCompare(hwaddr_t reg, hwaddr_t port, const T* values, u32 n, u32& done, u16& last) {
  if (reg != map::kCompData || port != map::kGangDataPort) return false;
  const u64 step = timing::kCpuAccessNs;
  const u64 t0 = board_.NowNs();
  const u8 en = EnabledDuts();
  // span holds each device's readable bytes. An enabled empty socket keeps a null span and is
  // compared as a floating bus.
  std::array<const u8*, 4> span{};
  std::array<bool, 4> wide{};
  // Stuck bits rule out the fast path, since they are applied in Read.
  u32 m = stuck_.empty() ? n : 0;  // cycles taken at once
  for (int k = 0; k < 4 && m != 0; ++k) {
    if (!((en >> k) & 1) || !dev_[k]) continue;
    span[k] = dev_[k]->DataOutSpan(m, t0 + 2 * step);  // the first read follows one write
    wide[k] = dev_[k]->geometry().width == 16;
    // One device that cannot expose its data sends the whole run to the loop of single cycles,
    // because the DUTs have to stay in step.
    if (!span[k]) m = 0;
  }
  u16 mismatch = 0;
  u32 i = 0;
  if (m != 0) {
    const bool per_dut = (board_.PeekFpga8(map::kNandMode + 1) & 0x08) != 0;
    const u16 ignore = Reg16(low_, map::kCompMask - map::kFpgaBase);
    auto value = [&](int k, u32 j) -> u16 {
      const u8* p = span[k];
      if (!p) return kFloatingBus;  // empty socket
      // A 16-bit device stores the high byte first. An 8-bit device supplies one byte per cycle,
      // with the upper half of the word 0.
      return wide[k] ? static_cast<u16>(p[2 * j] << 8 | p[2 * j + 1]) : p[j];
    };
    // The loop ends after the cycle that finds a mismatch, so i includes it. As m is not 0 here,
    // at least one cycle is made and values[i - 1] exists.
    for (; i < m && mismatch == 0; ++i) {
      const u16 expected = values[i];
      for (int k = 0; k < 4; ++k) {
        if (!((en >> k) & 1)) continue;
        const u16 exp = per_dut ? Reg16(low_, 2 * k) : expected;
        if ((value(k, i) ^ exp) & ~ignore) mismatch |= static_cast<u16>(1u << k);
      }
    }
    // i cycles made
    StoreBE(low_.data() + (map::kCompData - map::kFpgaBase), 2, values[i - 1]);
    for (int k = 0; k < 4; ++k) {
      if (!((en >> k) & 1)) continue;
      cycles_[k].data_out += i;
      // The data was only looked at so far; now each device moves its read position on by the
      // cycles made, as real reads would.
      if (dev_[k]) dev_[k]->DataOutSkip(i);
      const u16 v = value(k, i - 1);
      result_[k] = v;
      StoreBE(low_.data() + (map::kDutResult0 - map::kFpgaBase) + 2 * k, 2, v);
    }
    // A step is one register write and one NAND read. Only the read is a NAND cycle, so the
    // spacing is two accesses.
    stats_.cpu_cycles_while_sm_busy += CyclesWhileSmBusy(t0, 2 * step, i);
    board_.Advance(2 * step * i);
    SyncIfDue();
  }
  // Continues after the cycles taken at once, or makes the whole run if there were none. A
  // mismatch found above skips it.
  for (; i < n && mismatch == 0; ++i) {
    Write(reg, 2, values[i]);
    mismatch = static_cast<u16>(Read(port, 2));
  }
  done = i;
  last = mismatch;
  return true;
}

template bool Fpga::PortWrite(hwaddr_t, const u8*, u32);
template bool Fpga::PortWrite(hwaddr_t, const u16*, u32);
template bool Fpga::PortCompare(hwaddr_t, hwaddr_t, const u8*, u32, u32&, u16&);
template bool Fpga::PortCompare(hwaddr_t, hwaddr_t, const u16*, u32, u32&, u16&);

u16 Fpga::SingleRead() {
  const u64 now = board_.NowNs();
  if (StateMachineBusy()) ++stats_.cpu_cycles_while_sm_busy;
  // Each enabled DUT gets the read strobe and moves on by one cycle, though only the selected one
  // is returned. No comparison is made.
  const u8 en = EnabledDuts();
  const u8 read_dut = board_.PeekFpga8(map::kDutSel) & 0x3;
  for (int n = 0; n < 4; ++n) {
    if (!((en >> n) & 1)) continue;
    u16 v = kFloatingBus;
    if (NandDevice* d = dev_[n]) {
      if (d->StatusOutput())
        ++cycles_[n].status;
      else
        ++cycles_[n].data_out;
      v = d->DataOut(now);
    } else {
      ++cycles_[n].data_out;
    }
    result_[n] = v;
    StoreBE(low_.data() + (map::kDutResult0 - map::kFpgaBase) + 2 * n, 2, v);
  }
  // A selected DUT that is not enabled drives nothing, so the bus reads 0xFFFF and not its last
  // stored result.
  return ((en >> read_dut) & 1) ? result_[read_dut] : kFloatingBus;
}

// ---------------------------------------------------------------- state machine registers

bool Fpga::FindRam(u32 off, Ram& ram) {
  Region* mem;
  u32 base;
  // Offset 0x12004 gives piece 9, the address block. The Super-Boost RAM is 0x4800 bytes long and
  // so reaches into three pieces.
  switch (off >> 13) {  // 8 KiB pieces of the window
    case map::kPageRam1Off >> 13: mem = &ram1_; base = map::kPageRam1Off; break;
    case map::kAddrBlockOff >> 13: mem = &addr_block_; base = map::kAddrBlockOff; break;
    case map::kPageRam2Off >> 13: mem = &ram2_; base = map::kPageRam2Off; break;
    case map::kErrRecordsOff >> 13: mem = &records_; base = map::kErrRecordsOff; break;
    case map::kSbPageRamOff >> 13:
    case (map::kSbPageRamOff >> 13) + 1:
    case (map::kSbPageRamOff >> 13) + 2: mem = &sbram_; base = map::kSbPageRamOff; break;
    default: return false;
  }
  // Rejects a RAM this version does not have, whose size is 0, and the rest of a piece beyond a
  // shorter region. Callers still have to check that the whole access fits.
  if (off - base >= mem->size()) return false;
  ram = {mem, off - base};
  return true;
}

u32 Fpga::ReadSm(u32 off, int bytes) {
  if (!caps_.state_machine) return 0;
  if (off >= map::kPageRam1Off) {
    Ram ram{};
    if (!FindRam(off, ram) || ram.offset + static_cast<u32>(bytes) > ram.mem->size()) return 0;
    return LoadBE(ram.mem->data() + ram.offset, bytes);
  }
  // Registers are read as whole words and then cut down, so byte and 16-bit reads work at each
  // position.
  const u32 reg = off & ~3u;
  u32 v = 0;
  switch (reg) {
    case map::kSmCtrlOff: v = SmStatus(board_.NowNs()) | sm_ctrl_; break;
    case map::kSmCountOff: v = sm_count_; break;
    case map::kSmStartOff: v = sm_start_; break;
    case map::kSmCompQOff: v = comp_q_; break;
    case map::kSmSwitchMaskOff: v = sm_switch_[0]; break;
    case map::kSmSwitchMaskOff + 4: v = sm_switch_[1]; break;
    case map::kSmSwitchMaskOff + 8: v = sm_switch_[2]; break;
    case map::kPinFuncOff: v = pin_func_; break;
    case map::kBitErrOff: v = bit_err_; break;
    case map::kExtPinOff: v = caps_.ext_pins ? ext_pin_ : 0; break;
    case map::kBusyWaitOff: v = caps_.busy_wait ? busy_wait_ : 0; break;
    case map::kSbXferOff: v = caps_.super_boost ? sb_xfer_ : 0; break;
    case map::kMsBramAddrOff: v = caps_.super_boost ? ms_ptr_ << 1 : 0; break;
    default: break;
  }
  return Extract(v, off, bytes);
}

void Fpga::WriteSm(u32 off, int bytes, u32 value) {
  if (!caps_.state_machine) return;
  const u64 now = board_.NowNs();
  if (off >= map::kPageRam1Off) {
    Ram ram{};
    if (!FindRam(off, ram) || ram.offset + static_cast<u32>(bytes) > ram.mem->size()) return;
    if (ram.mem == &records_) return;  // written by the FPGA only
    if (sm_src_mem_ == ram.mem && StateMachineBusy()) {
      // In the ring the distance from the start is taken modulo the size. With a start of 0x4700,
      // a length of 0x200 and a ring of 0x4800, a write at 0x10 lies 0x110 bytes in and counts as
      // a hit.
      const bool hit =
          sm_src_ring_ ? (ram.offset + sm_src_ring_ - sm_src_off_) % sm_src_ring_ < sm_src_len_
                       : ram.offset >= sm_src_off_ && ram.offset - sm_src_off_ < sm_src_len_;
      // The hazard is only counted. The write still goes to the RAM, while the transfer uses the
      // copy SmSource made at its start.
      if (hit) ++stats_.page_ram_hazards;
    }
    StoreBE(ram.mem->data() + ram.offset, bytes, value);
    return;
  }
  const u32 reg = off & ~3u;
  // Set for any register write, so that the image behind the direct window gets rebuilt.
  direct_dirty_ = true;
  auto merged = [&](u32 old) { return bytes == 4 ? value : Merge(old, off, bytes, value); };
  switch (reg) {
    case map::kSmCtrlOff: SmControlWrite(merged(sm_ctrl_), now); break;
    case map::kSmCountOff: sm_count_ = merged(sm_count_); break;
    case map::kSmStartOff: sm_start_ = merged(sm_start_); break;
    case map::kSmSwitchMaskOff: sm_switch_[0] = merged(sm_switch_[0]); break;
    case map::kSmSwitchMaskOff + 4: sm_switch_[1] = merged(sm_switch_[1]); break;
    case map::kSmSwitchMaskOff + 8: sm_switch_[2] = merged(sm_switch_[2]); break;
    case map::kPinFuncOff: pin_func_ = merged(pin_func_); break;
    case map::kExtPinOff:
      if (caps_.ext_pins) ext_pin_ = merged(ext_pin_);
      break;
    case map::kBusyWaitOff:
      if (caps_.busy_wait) busy_wait_ = merged(busy_wait_);
      break;
    case map::kSbXferOff:
      if (caps_.super_boost) sb_xfer_ = merged(sb_xfer_);
      break;
    case map::kMsBramAddrOff:
      // The register shows twice the byte pointer. Halving and the modulo keep the pointer inside
      // the ring: writing 0x9000 gives 0x4800, which becomes 0.
      if (caps_.super_boost) ms_ptr_ = (merged(ms_ptr_ << 1) >> 1) % map::kSbPageRamSize;
      break;
    default:
      break;  // read-only or not implemented
  }
}

// ---------------------------------------------------------------- state machine

u8 Fpga::SmStatus(u64 now) const {
  // sm_fail_ already holds the final result while the transfer still runs in model time, so it
  // must stay hidden until the end. Afterwards it appears in bits 4-7: DUTs 0 and 2 failing read
  // as 0x50.
  if (sm_hung_ || now < sm_end_ns_) return 0x01;
  return static_cast<u8>(sm_fail_ << 4);
}

void Fpga::SmControlWrite(u32 value, u64 now) {
  sm_ctrl_ = value & 0x30000;  // reset and data-input select; status and start bits are not kept
  // Reset wins over start bits in the same write, and the program bit wins over the compare bits.
  if (value & 0x10000) {
    SmReset();
    return;
  }
  if (value & 0x100)
    SmStart(true, now);
  else if (value & 0x600)
    SmStart(false, now);
}

void Fpga::SmReset() {
  // Ends a transfer or a hang and clears the results. The count, start and switch-mask registers
  // keep their values, so a new start can follow without loading them again.
  sm_end_ns_ = 0;
  sm_fail_ = 0;
  sm_hung_ = false;
  comp_q_ = 0;
  bit_err_ = 0;
  sb_xfer_ = 0;
  sm_src_mem_ = nullptr;
  std::fill(records_.begin(), records_.end(), 0);
}

bool Fpga::SmSwitchMasksLoaded() const {
  // SmStart hangs when this fails: the first mask must not be 0, and the second must contain both
  // latch bits of the configuration.
  return sm_switch_[0] != 0 && (sm_switch_[1] & config_.cle_bit) != 0 &&
         (sm_switch_[1] & config_.ale_bit) != 0;
}

u64 Fpga::SmCycleNs() const {
  // Bits 12-14 of the count register add wait states; 0x3000 lengthens each cycle by three.
  return timing::kSmCycleNs + ((sm_count_ >> 12) & 7) * timing::kSmWaitStateNs;
}

u64 Fpga::SmBusyWaitNs() const {
  if (!caps_.busy_wait) return 0;
  // The cast comes first because the product does not fit in 32 bits.
  return static_cast<u64>(busy_wait_) * 1'000'000'000ull / timing::kBusyWaitClockHz;
}

void Fpga::SmSource(u32 bytes, std::vector<u8>& out) {
  out.resize(bytes);
  const bool second = (sm_start_ & 0x20000000) != 0;
  const u32 bpw = (sm_count_ & 0x400) ? 2 : 1;
  // The offset field counts words, so it is scaled by the bus width. A start register of
  // 0x24000400 on an 8-bit bus means second page, offset 0x400 and 0x400 words.
  const u32 field = ((sm_start_ >> 16) & 0x1FFF) * bpw;
  if (caps_.super_boost) {
    const u32 size = map::kSbPageRamSize;
    // The ring start comes from the transfer register. The offset field is added for the second
    // page, except on versions that use the ring position alone.
    u32 start = sb_xfer_ * bpw;
    if (!caps_.sb_ring_only && second) start += field;
    start %= size;
    for (u32 i = 0; i < bytes;) {  // around the ring
      // Copies up to the end of the ring and goes on at its beginning, more than once if the
      // transfer is longer than the ring.
      const u32 pos = (start + i) % size, n = std::min(bytes - i, size - pos);
      std::memcpy(out.data() + i, sbram_.data() + pos, n);
      i += n;
    }
    // The source position is remembered so that WriteSm can recognise CPU writes into the bytes
    // being sent.
    sm_src_mem_ = &sbram_;
    sm_src_off_ = start;
    sm_src_ring_ = size;
  } else {
    Region* mem = &ram1_;
    u32 start = 0;
    if (second) {
      if (caps_.second_ram)
        mem = &ram2_;
      else
        start = field;
    }
    u32 n = 0;
    // The offset field can point past the RAM; then nothing is copied and the whole page is filled
    // with 0xFF below.
    if (start < mem->size()) {
      n = std::min<u32>(bytes, static_cast<u32>(mem->size()) - start);
      std::memcpy(out.data(), mem->data() + start, n);
    }
    std::fill(out.begin() + n, out.end(), u8{0xFF});  // beyond the RAM the bus reads high
    sm_src_mem_ = mem;
    sm_src_off_ = start;
    sm_src_ring_ = 0;
  }
  sm_src_len_ = bytes;
}

void Fpga::SmAddressCycles(u8 duts, bool second, u64& t) {
  const u32 cycles = std::min<u32>(sm_count_ & 7, 5);
  const u8* words = addr_block_.data() + (second ? 32 : 0);
  for (u32 k = 0; k < cycles; ++k) {
    // Each word holds one address cycle for all sockets, DUT n in bits 8n and up: 0x44332211 sends
    // 0x11 to DUT 0 and 0x44 to DUT 3. The sockets share the cycle, so the time advances once per
    // word.
    const u32 w = LoadBE(words + 4 * k, 4);
    for (int n = 0; n < 4; ++n) {
      if (!((duts >> n) & 1)) continue;
      ++cycles_[n].address;
      if (dev_[n]) dev_[n]->Address(static_cast<u8>(w >> (8 * n)), t);
    }
    t += SmCycleNs();
  }
}

u8 Fpga::SmWaitStatus(u8 duts, u64& t, bool check_status) {
  // Command 0x70 puts the devices into status output. SmCompare therefore has to send 0x00
  // afterwards to get page data again.
  for (int n = 0; n < 4; ++n) {
    if (!((duts >> n) & 1)) continue;
    ++cycles_[n].command;
    if (dev_[n]) dev_[n]->Command(0x70, t);
  }
  t += SmCycleNs();
  const u64 start = t;
  const u64 deadline = start + timing::kSmStatusTimeoutNs;
  u64 ready = start;
  u8 late = 0;
  for (int n = 0; n < 4; ++n) {
    if (!((duts >> n) & 1) || !dev_[n]) continue;
    // The end of the wait is calculated from each device's busy time rather than found by polling.
    // A device that needs longer than the timeout is marked late and does not extend the wait of
    // the others beyond the deadline.
    const u64 r = dev_[n]->BusyUntil();
    if (r > deadline)
      late |= static_cast<u8>(1u << n);
    else
      ready = std::max(ready, r);
  }
  const u64 end = late ? deadline : ready;
  // Counts the polls a real loop would make, the first one at start. If polls were 100 ns apart
  // and the device ready after 250 ns, there would be four, at 0, 100, 200 and 300.
  const u64 polls = (end - start + timing::kSmPollNs - 1) / timing::kSmPollNs + 1;
  t = start + (polls - 1) * timing::kSmPollNs;
  u8 fail = late;
  for (int n = 0; n < 4; ++n) {
    if (!((duts >> n) & 1)) continue;
    cycles_[n].status += polls;
    const u16 st = dev_[n] ? dev_[n]->DataOut(t) : kFloatingBus;
    // Passing needs bits 7 and 6 set (not write-protected, ready) and bit 0 clear (no failure). An
    // empty socket reads all ones, so it fails on bit 0.
    if (check_status && (st & 0xC1) != 0xC0) fail |= static_cast<u8>(1u << n);
  }
  t += SmCycleNs();
  return fail;
}

u8 Fpga::SmCompare(u8 duts, const std::vector<u8>& data, bool second, u64& t, u8& timed_out) {
  const u64 cyc = SmCycleNs();
  const u32 bpw = (sm_count_ & 0x400) ? 2 : 1;
  const u32 bytes = static_cast<u32>(data.size());
  const u32 words = bytes / bpw;
  // Reads the page from all DUTs and compares it with data. It returns the DUTs that differ,
  // reports those that never became ready through timed_out, and moves t past the whole sequence.
  for (int n = 0; n < 4; ++n) {
    if (!((duts >> n) & 1)) continue;
    ++cycles_[n].command;
    if (dev_[n]) dev_[n]->Command(0x00, t);
  }
  t += cyc;
  SmAddressCycles(duts, second, t);
  // This bit adds the closing read command 0x30, which large-page NAND devices need after the
  // address.
  if (sm_count_ & 0x10) {
    for (int n = 0; n < 4; ++n) {
      if (!((duts >> n) & 1)) continue;
      ++cycles_[n].command;
      if (dev_[n]) dev_[n]->Command(0x30, t);
    }
    t += cyc;
  }
  t += SmBusyWaitNs();
  timed_out = SmWaitStatus(duts, t, false);
  // DUTs that timed out are left out from here on, so they show up in timed_out and not as data
  // differences.
  const u8 live = duts & static_cast<u8>(~timed_out);
  for (int n = 0; n < 4; ++n) {
    if (!((live >> n) & 1)) continue;
    ++cycles_[n].command;
    if (dev_[n]) dev_[n]->Command(0x00, t);  // back to data output after the status polls
  }
  t += cyc;

  // The first switch mask selects the data bits that are compared, limited to the bus width.
  const u32 mask = sm_switch_[0] & (bpw == 2 ? 0xFFFFu : 0xFFu);
  // Four fields share the 32-bit error register: 8 bits per DUT with error records, otherwise 4.
  // Counts stop at 255 or 15 so that one DUT cannot spill into the next field.
  const u32 field_bits = caps_.err_records ? 8 : 4;
  const u32 field_max = (1u << field_bits) - 1;
  bool records_clear = false;  // the per-word records, cleared when a DUT first differs
  scratch_dev_.resize(bytes);
  u8 differ = 0;
  for (int n = 0; n < 4; ++n) {
    if (!((live >> n) & 1)) continue;
    cycles_[n].data_out += words;
    if (dev_[n])
      dev_[n]->DataOutBytes(scratch_dev_.data(), bytes, t);
    else
      std::fill(scratch_dev_.begin(), scratch_dev_.end(), 0xFF);
    // An identical page needs no look at single words. A differing one may still pass if all the
    // differences lie outside the mask.
    if (std::memcmp(scratch_dev_.data(), data.data(), bytes) == 0) continue;
    if (caps_.err_records && !records_clear) {
      scratch_rec_.assign(words, 0);
      records_clear = true;
    }
    u32 errors = 0;
    for (u32 j = 0; j < words; ++j) {
      const u32 exp = bpw == 2 ? LoadBE(&data[2 * j], 2) : data[j];
      const u32 got = bpw == 2 ? LoadBE(&scratch_dev_[2 * j], 2) : scratch_dev_[j];
      const u32 diff = (exp ^ got) & mask;
      if (!diff) continue;
      const u32 c = static_cast<u32>(std::popcount(diff));
      errors += c;
      // One scratch word collects all DUTs for a word position, with four bits each and a count
      // that stops at 15.
      if (caps_.err_records) scratch_rec_[j] |= std::min<u32>(c, 15) << (4 * n);
    }
    if (errors) {
      differ |= static_cast<u8>(1u << n);
      bit_err_ |= std::min(errors, field_max) << (field_bits * n);
    }
  }
  // The DUTs are read in parallel, so the data time is added once, whatever their number.
  t += static_cast<u64>(words) * cyc;
  if (caps_.err_records && differ) {
    u32 k = 0;
    // Only words with errors use up a record, and those after the 255th are left out. Three wrong
    // bits of DUT 1 in word 5 give 0x00050030: the word number in the upper half, the counts in
    // the lower.
    for (u32 j = 0; j < words && k < 255; ++j) {
      if (!scratch_rec_[j]) continue;
      StoreBE(records_.data() + 4 * k, 4, j << 16 | scratch_rec_[j]);
      ++k;
    }
  }
  comp_q_ |= differ;
  return differ;
}

void Fpga::SmStart(bool program, u64 now) {
  // A start during a transfer or a hang changes nothing but the counter, and the results of the
  // running transfer stay valid.
  if (StateMachineBusy()) {
    ++stats_.sm_starts_while_busy;
    return;
  }
  comp_q_ = 0;
  bit_err_ = 0;
  sm_fail_ = 0;
  // A program without verify makes no comparison, so the records of an earlier one survive it.
  if (!program || (sm_count_ & 0x20)) std::fill(records_.begin(), records_.end(), 0);
  if (hang_fault_ || !SmSwitchMasksLoaded()) {
    // No end time is set: the status reads busy until a reset.
    sm_hung_ = true;
    ++stats_.sm_hangs;
    return;
  }
  const u8 duts = EnabledDuts();
  const bool second = (sm_start_ & 0x20000000) != 0;
  const u32 bpw = (sm_count_ & 0x400) ? 2 : 1;
  const u32 words = sm_start_ & 0xFFFF;
  // The source is copied at the start, before any device sees a cycle.
  SmSource(words * bpw, scratch_src_);
  const u64 cyc = SmCycleNs();
  // t is a local timeline that runs ahead of the board clock. The devices receive their cycles
  // now, stamped with future times, and the board clock itself is not advanced.
  u64 t = now + timing::kSmStartNs;

  if (program) {
    ++stats_.sm_programs;
    for (int n = 0; n < 4; ++n) {
      if (!((duts >> n) & 1)) continue;
      ++cycles_[n].command;
      if (dev_[n]) dev_[n]->Command(0x80, t);
    }
    t += cyc;
    SmAddressCycles(duts, second, t);
    for (int n = 0; n < 4; ++n) {
      if (!((duts >> n) & 1)) continue;
      cycles_[n].data_in += words;
      if (dev_[n]) dev_[n]->DataInBytes(scratch_src_.data(), words * bpw, t);
    }
    t += static_cast<u64>(words) * cyc;
    for (int n = 0; n < 4; ++n) {
      if (!((duts >> n) & 1)) continue;
      ++cycles_[n].command;
      if (dev_[n]) dev_[n]->Command(0x10, t);
    }
    t += cyc + SmBusyWaitNs();
    u8 fail = SmWaitStatus(duts, t, true);
    if (sm_count_ & 0x20) {  // interleaved verify: read the page back at once
      u8 timed_out = 0;
      // Only DUTs that passed the program status are read back. Both a difference and a timeout in
      // the verify then count as a failure.
      const u8 differ = SmCompare(duts & static_cast<u8>(~fail), scratch_src_, second, t, timed_out);
      fail |= differ | timed_out;
    }
    sm_fail_ = fail;
  } else {
    ++stats_.sm_compares;
    u8 timed_out = 0;
    SmCompare(duts, scratch_src_, second, t, timed_out);
    // After a plain compare the failure bits mean timeouts only; differing DUTs are reported in
    // comp_q_ and bit_err_.
    sm_fail_ = timed_out;
  }
  // From here on StateMachineBusy holds until the board clock reaches this time.
  sm_end_ns_ = t;
}

// ---------------------------------------------------------------- mass-storage loader

u32 Fpga::ReadMs(hwaddr_t addr, int bytes) {
  if (addr >= map::kSbPageRamCpu && addr - map::kSbPageRamCpu < map::kSbPageRamSize) {
    const u32 off = addr - map::kSbPageRamCpu;
    // Versions without the Super-Boost RAM have an empty region here and read 0.
    if (sbram_.empty() || off + static_cast<u32>(bytes) > sbram_.size()) return 0;
    return LoadBE(sbram_.data() + off, bytes);
  }
  const u32 off = addr - map::kMsRegsBase;
  const u32 reg = off & ~3u;
  if (reg + 4 > ms_regs_.size()) return 0;
  u32 v;
  if (reg == map::kMsCtrl - map::kMsRegsBase) {
    // The busy bit is derived from the clock at each read and is not stored, so it drops by itself
    // when the load time has passed.
    const bool busy = board_.NowNs() < ms_end_ns_;
    v = ms_ctrl_ | (busy ? 0x400u : 0u) | ms_error_;  // the load bit does not read back
  } else {
    v = LoadBE(ms_regs_.data() + reg, 4);
  }
  return Extract(v, off, bytes);
}

void Fpga::WriteMs(hwaddr_t addr, int bytes, u32 value) {
  if (addr >= map::kSbPageRamCpu && addr - map::kSbPageRamCpu < map::kSbPageRamSize) {
    const u32 off = addr - map::kSbPageRamCpu;
    if (sbram_.empty() || off + static_cast<u32>(bytes) > sbram_.size()) return;
    StoreBE(sbram_.data() + off, bytes, value);
    return;
  }
  const u32 off = addr - map::kMsRegsBase;
  const u32 reg = off & ~3u;
  if (reg + 4 > ms_regs_.size()) return;
  direct_dirty_ = true;
  if (reg == map::kMsCtrl - map::kMsRegsBase) {
    const u64 now = board_.NowNs();
    const u32 v = bytes == 4 ? value : Merge(ms_ctrl_, off, bytes, value);
    // The busy bit, the bits in 0x3800 and the load bit are removed before storing, so software
    // cannot set them by writing back what it read.
    ms_ctrl_ = v & ~(0x400u | 0x3800u | 0x20000u);
    // The unit count is bits 24-29 plus one: 0x07020000 loads 8 units, or 4096 bytes. During a
    // load the request is counted and dropped.
    if (v & 0x20000) {
      if (now < ms_end_ns_)
        ++stats_.ms_loads_while_busy;
      else
        MsLoad(((v >> 24) & 0x3F) + 1, now);
    }
    return;
  }
  const u32 old = LoadBE(ms_regs_.data() + reg, 4);
  StoreBE(ms_regs_.data() + reg, 4, bytes == 4 ? value : Merge(old, off, bytes, value));
}

void Fpga::MsLoad(u32 units, u64 now) {
  ++stats_.ms_loads;
  stats_.ms_units += units;
  // A pending error applies to one load and is then used up. Assigning it also clears the error of
  // the load before.
  ms_error_ = ms_pending_error_;
  ms_pending_error_ = 0;
  ms_end_ns_ = now + units * timing::kMsUnitNs;
  // Without the Super-Boost RAM or a stream, the load still takes its time and is counted, but
  // moves no data.
  if (!caps_.super_boost || stream_ == nullptr) return;
  const u32 bytes = units * 512;
  scratch_dev_.resize(bytes);
  // The whole amount is taken from the stream first, so a load that stops at the end of the RAM
  // has still consumed all of its units.
  stream_->Fetch(scratch_dev_.data(), bytes);
  const bool wrap = (ms_ctrl_ & 0x800000) != 0;
  const u32 size = map::kSbPageRamSize;
  for (u32 i = 0; i < bytes;) {
    if (ms_ptr_ >= size) {
      if (!wrap) {
        ms_error_ |= 0x800;  // ran off the end of the page RAM
        break;
      }
      ms_ptr_ = 0;
    }
    // Copies as much as fits before the end. With wrap on, the next pass goes on at 0, so 512
    // bytes loaded at 0x4700 put 256 at the end and 256 at the start.
    const u32 n = std::min(bytes - i, size - ms_ptr_);
    std::memcpy(sbram_.data() + ms_ptr_, scratch_dev_.data() + i, n);
    ms_ptr_ += n;
    i += n;
  }
  // A load that ends exactly at the top leaves the pointer at 0, ready for the next one.
  if (wrap && ms_ptr_ >= size) ms_ptr_ = 0;
}

void Fpga::SbRamWrite(u32 offset, const u8* data, u32 bytes) {
  if (sbram_.empty()) return;
  // Fills the ring directly, wrapping at the end; no model time passes and no load is counted.
  for (u32 i = 0; i < bytes; ++i) sbram_[(offset + i) % sbram_.size()] = data[i];
}

// ---------------------------------------------------------------- free-running counter

FreeRunningCounter::FreeRunningCounter(Board& board) : board_(board) {
  board_.Map(map::kFreeCounter, 2, this);
}

FreeRunningCounter::~FreeRunningCounter() { board_.Unmap(this); }

u32 FreeRunningCounter::Read(hwaddr_t, int bytes) {
  board_.Advance(timing::kCpuAccessNs);
  // The counter is derived from the model clock and wraps after 65536 ticks, so users have to take
  // differences modulo 0x10000.
  const u32 v = static_cast<u32>(board_.NowNs() / timing::kCounterTickNs) & 0xFFFF;
  // The 16-bit register sits at the lower address of a big-endian bus: a byte read gives its high
  // half, and a 32-bit read has it in the upper 16 bits.
  if (bytes == 1) return v >> 8;
  if (bytes == 4) return v << 16;
  return v;
}

}  // namespace sim
