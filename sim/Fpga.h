// The programmer's FPGA behind its register window: CPU-driven NAND bus cycles for four sockets
// (gang writes, gang reads that compare every DUT with the compare data, per-DUT address and
// data bytes, single-socket reads), the page-transfer state machine (address block, page
// buffers, program and compare transfers, status, per-DUT results, bit-error register and
// per-sector records), and on Super-Boost FPGAs the page RAM ring that the mass-storage loader
// fills from the host's mass storage.
//
// Page RAM words are big-endian: the byte at the lowest address of a word is its most significant
// byte, and the state machine sends the RAM's bytes to the devices in address order (on a 16-bit
// bus the word at byte 2w is bytes 2w, 2w + 1, the first in bits 8-15).
#pragma once
#include <array>
#include <functional>
#include <map>
#include <span>
#include <vector>

#include "platform/types.h"
#include "sim/Board.h"
#include "sim/NandDevice.h"

namespace sim {

class MassStorage;

struct FpgaConfig {
  // HWADDR_FPGA_VERSION: version in bits 0-15, revision in bits 24-31.
  u16 version = 0xF116;
  u8 revision = 6;
  // Control-register bits that the socket adapter wires to the devices' CLE and ALE.
  u32 cle_bit = 0x10;
  u32 ale_bit = 0x20;
};

// What an FPGA of a version and revision can do.
struct FpgaCaps {
  bool state_machine = false;  // NAND state machine and its page RAM
  bool second_ram = false;     // separate second page buffer (selected by start-address bit 29)
  bool busy_wait = false;      // busy-wait register (delay before the first status poll)
  bool ext_pins = false;       // DUT-specific CE and external pins
  bool err_records = false;    // per-sector bit-error records; 8-bit fields in the bit-error register
  bool super_boost = false;    // Super-Boost page RAM ring and the mass-storage loader
  bool sb_ring_only = false;   // the state machine addresses the ring through the transfer offset alone
  static FpgaCaps For(u16 version, u8 revision);
};

// Bus cycles that reached one socket.
struct BusCycleCounts {
  u64 command = 0;
  u64 address = 0;
  u64 data_in = 0;
  u64 data_out = 0;
  u64 status = 0;  // data-out cycles that read the status register
  u64 Total() const { return command + address + data_in + data_out + status; }
};

struct FpgaStats {
  u64 sm_programs = 0;
  u64 sm_compares = 0;
  u64 sm_starts_while_busy = 0;   // start bits written while a transfer ran (ignored)
  u64 sm_hangs = 0;               // starts that hung (switch masks not loaded, or injected)
  u64 cpu_cycles_while_sm_busy = 0;
  u64 page_ram_hazards = 0;       // CPU writes into the page data of a running transfer
  u64 bad_latch_cycles = 0;       // data-port writes with CLE and ALE both set
  u64 ms_loads = 0;
  u64 ms_units = 0;
  u64 ms_loads_while_busy = 0;
};

class Fpga : public BusDevice {
 public:
  // Maps itself onto the board: its whole register window (the host-handed registers in the
  // first 0x80 bytes, the state-machine registers and the page RAM above), the fixed
  // mass-storage registers and the Super-Boost page RAM at its fixed board address. The
  // DUT-select, configuration, version, timing and NAND-mode registers stay in the board's plain
  // storage (Board::Peek/Poke see them), where the FPGA reads them.
  Fpga(Board& board, const FpgaConfig& config);
  ~Fpga() override;
  Fpga(const Fpga&) = delete;
  Fpga& operator=(const Fpga&) = delete;

  const FpgaConfig& config() const { return config_; }
  const FpgaCaps& caps() const { return caps_; }

  // The device in socket dut (null: empty socket; the bus floats high there).
  void Attach(int dut, NandDevice* device) { dev_[dut] = device; }
  // Outside legacy NAND mode the devices' CE comes from the host's CE pin: true = asserted.
  void SetCeQuery(std::function<bool()> query) { ce_query_ = std::move(query); }
  void SetStream(MassStorage* stream) { stream_ = stream; }

  // BusDevice
  u32 Read(hwaddr_t addr, int bytes) override;
  void Write(hwaddr_t addr, int bytes, u32 value) override;
  bool WritePort16(hwaddr_t addr, const u8* values, u32 n) override {
    return PortWrite(addr, values, n);
  }
  bool WritePort16(hwaddr_t addr, const u16* values, u32 n) override {
    return PortWrite(addr, values, n);
  }
  bool CompareAtPort16(hwaddr_t reg, hwaddr_t port, const u8* values, u32 n, u32& done,
                       u16& last) override {
    return PortCompare(reg, port, values, n, done, last);
  }
  bool CompareAtPort16(hwaddr_t reg, hwaddr_t port, const u16* values, u32 n, u32& done,
                       u16& last) override {
    return PortCompare(reg, port, values, n, done, last);
  }

  // ---- faults ----
  // Reads at addr (any FPGA register or page-RAM word served here) return
  // (value & and_mask) | or_mask: a stuck register or RAM bit.
  void StuckBits(hwaddr_t addr, u32 and_mask, u32 or_mask);
  void ClearStuckBits();
  // Every following state-machine start hangs (busy until reset).
  void SetStateMachineHang(bool on) { hang_fault_ = on; }
  // The next mass-storage load ends with these error bits (0x800, 0x1000, 0x2000).
  void InjectMassStorageError(u32 bits) { ms_pending_error_ = bits & 0x3800; }

  // ---- inspection ----
  const BusCycleCounts& Cycles(int dut) const { return cycles_[dut]; }
  const FpgaStats& stats() const { return stats_; }
  void ResetCounters();
  bool StateMachineBusy() const;
  u64 StateMachineEndNs() const { return sm_end_ns_; }
  // The sockets that take part in a bus cycle now (active in DUT select and CE asserted).
  u8 EnabledDuts() const;

  // ---- for the mass storage ----
  u32 MassStorageControl() const { return ms_ctrl_; }
  // Writes into the Super-Boost page RAM ring (wrapping at its end).
  void SbRamWrite(u32 offset, const u8* data, u32 bytes);
  std::span<const u8> SbRam() const { return {sbram_.data(), sbram_.size()}; }

 private:
  // A RAM of the FPGA: a piece of the register window's memory (empty where the FPGA has none).
  struct Region {
    u8* p = nullptr;
    u32 n = 0;
    u8* data() const { return p; }
    u32 size() const { return n; }
    bool empty() const { return n == 0; }
    u8& operator[](u32 i) const { return p[i]; }
    u8* begin() const { return p; }
    u8* end() const { return p + n; }
  };
  struct Ram {
    Region* mem;
    u32 offset;
  };
  u64 Tick();
  u16 Reg16(const std::array<u8, 0x48>& r, u32 off) const {
    return static_cast<u16>(r[off] << 8 | r[off + 1]);
  }
  static bool Owned(u32 off);
  u32 ReadLow(u32 off, int bytes);
  void WriteLow(u32 off, int bytes, u32 value);
  u32 ReadSm(u32 off, int bytes);
  void WriteSm(u32 off, int bytes, u32 value);
  u32 ReadMs(hwaddr_t addr, int bytes);
  void WriteMs(hwaddr_t addr, int bytes, u32 value);
  bool FindRam(u32 off, Ram& ram);
  // The direct window: which words 32-bit accesses reach as memory, and the register values
  // they read there. Sync after every change of the state-machine registers and when the clock
  // passes the point where a transfer ends.
  void BuildFlags();
  void SetFlags(const Region& r, u8 flags);
  void SyncDirect();
  void SyncIfDue() {
    if (direct_dirty_ || board_.NowNs() + timing_cpu_ns_ >= direct_until_) SyncDirect();
  }

  void GangWrite(u16 value, u8 only);
  // Runs of data-port cycles: the same cycles as single accesses, page data taken at once.
  template <typename T>
  bool PortWrite(hwaddr_t addr, const T* values, u32 n);
  template <typename T>
  bool PortCompare(hwaddr_t reg, hwaddr_t port, const T* values, u32 n, u32& done, u16& last);
  // CPU cycles i = 1 .. n after now (one access time apart) that find the state machine busy.
  u32 CyclesWhileSmBusy(u64 now, u64 step, u32 n) const;
  u16 GangRead();
  u16 SingleRead();

  u8 SmStatus(u64 now) const;
  void SmControlWrite(u32 value, u64 now);
  void SmReset();
  bool SmSwitchMasksLoaded() const;
  void SmStart(bool program, u64 now);
  // Collects the transfer's page data from the page RAM.
  void SmSource(u32 bytes, std::vector<u8>& out);
  u64 SmCycleNs() const;
  u64 SmBusyWaitNs() const;
  void SmAddressCycles(u8 duts, bool second, u64& t);
  // Status polls until every DUT in duts is ready or given up; returns the DUTs that failed.
  u8 SmWaitStatus(u8 duts, u64& t, bool check_status);
  // Page read and compare against data; returns the DUTs that differed.
  u8 SmCompare(u8 duts, const std::vector<u8>& data, bool second, u64& t, u8& timed_out);
  void MsLoad(u32 units, u64 now);

  Board& board_;
  FpgaConfig config_;
  FpgaCaps caps_;
  std::array<NandDevice*, 4> dev_{};
  std::function<bool()> ce_query_;
  MassStorage* stream_ = nullptr;

  // host-handed registers served here (offsets 0x00-0x47 of the page)
  std::array<u8, 0x48> low_{};
  u32 ctrl_ = 0;
  std::array<u16, 4> result_{};

  // state machine
  u32 sm_ctrl_ = 0;  // level bits (reset, data input select)
  u32 sm_count_ = 0;
  u32 sm_start_ = 0;
  std::array<u32, 3> sm_switch_{};
  u32 pin_func_ = 0;
  u32 ext_pin_ = 0;
  u32 busy_wait_ = 0;
  u32 sb_xfer_ = 0;
  u32 comp_q_ = 0;
  u32 bit_err_ = 0;
  u64 sm_end_ns_ = 0;
  u8 sm_fail_ = 0;
  bool sm_hung_ = false;
  bool hang_fault_ = false;
  // page data of the running transfer, for hazard checks
  Region* sm_src_mem_ = nullptr;
  u32 sm_src_off_ = 0;
  u32 sm_src_len_ = 0;
  u32 sm_src_ring_ = 0;

  // The register window as memory (the RAMs at their offsets, the state-machine registers as
  // direct reads see them) and one flag byte per word.
  std::vector<u8> window_;
  std::vector<u32> flags_;  // per word; the board reads the byte at the word's address
  Region ram1_, ram2_, addr_block_, records_, sbram_;
  Region* guarded_ = nullptr;  // the RAM whose direct writes wait for the running transfer
  bool direct_dirty_ = true;
  u64 direct_until_ = 0;
  u64 timing_cpu_ns_ = 0;

  // mass-storage loader (fixed board registers)
  std::array<u8, 0x60> ms_regs_{};
  u32 ms_ctrl_ = 0;
  u32 ms_ptr_ = 0;
  u64 ms_end_ns_ = 0;
  u32 ms_error_ = 0;
  u32 ms_pending_error_ = 0;

  std::map<hwaddr_t, std::pair<u32, u32>> stuck_;
  std::array<BusCycleCounts, 4> cycles_{};
  FpgaStats stats_;
  std::vector<u8> scratch_src_, scratch_dev_;
  std::vector<u32> scratch_rec_;
};

// The board's free-running 16-bit counter (one tick per timing::kCounterTickNs of model time).
class FreeRunningCounter : public BusDevice {
 public:
  explicit FreeRunningCounter(Board& board);
  ~FreeRunningCounter() override;
  u32 Read(hwaddr_t addr, int bytes) override;
  void Write(hwaddr_t, int, u32) override {}

 private:
  Board& board_;
};

}  // namespace sim
