// The simulated host programmer software: the interface object the algorithm calls.
#pragma once
#include <array>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/ProgAPI.h"
#include "sim/Board.h"

namespace sim {

struct ErrorReport {
  u32 code;
  u16 line;
  std::string file;
  std::string text;
  bool has_text;
};

struct FailReport {
  AlgorithmTypes::DEV_OP_E op;
  u8 dut_mask;
  u32 address;
  u16 data;
};

struct FlagSet {
  BLOCK_FLAG_E array;
  u32 sector;
  bool selected;
};

class Host : public ProgAPI {
 public:
  explicit Host(Board& board);
  ~Host() override;

  // ---- ProgAPI ----
  void SupplyASet(u16 level, bool settle) override;
  void SupplyBSet(u16 level, bool settle) override;
  void SupplyCSet(u16 level, bool settle) override;
  void PinLevelSet(PIN_NAME_E pin, PIN_LEVEL_E level, int a, int b) override;
  int SysEventPoll() override;
  void PinModeSet(PIN_NAME_E pin, int mode, int idle) override;
  void WaitLong(u32 n) override;
  void WaitShort(u32 n) override;
  hwaddr_t AuxAddrGet() override;
  hwaddr_t GangDataPortGet() override;
  hwaddr_t CompDataRegGet() override;
  hwaddr_t CompMaskRegGet() override;
  const char* JobValueText(int index) override;
  bool HostOptionGet(int index) override;
  hwaddr_t SingleDataPortGet() override;
  void PinSetupStart(int count, PIN_NAME_E we, PIN_NAME_E oe, PIN_NAME_E ale,
                     PIN_NAME_E cle) override;
  int DutFailReport(AlgorithmTypes::DEV_OP_E op, u8 dut_mask, u32 address, u16 data) override;
  bool BlockFlagGet(BLOCK_FLAG_E array, u32 sector) override;
  void BlockFlagSet(BLOCK_FLAG_E array, u32 sector, bool selected) override;
  void AccessTimingSet(int timing) override;
  void* MemAlloc(u32 bytes) override;
  void MemFree(void* p) override;
  int SFValueGet(const char* name, u32* value) override;
  int SFTextGet(const char* name, char** data) override;
  void EvtLogPost(const char* text) override;
  int PinAvailableGet(PIN_NAME_E pin) override;
  [[noreturn]] void ExceptionRaise(u32 code, u16 line, const char* file,
                                   const char* text) override;
  void SocketStateSet(int state, int socket) override;
  int SocketStateGet(int socket) override;
  const DEV_OP_INFO* DevOpInfoGet() override;
  u32 WorkSpaceGet(void** area) override;
  u32 ImageBufGet(u32 offset, u8** data, u32 length) override;
  void SocketAccessModeSet(int mode) override;
  hwaddr_t HWAddrGet(HW_ADDR_E index) override;
  void BBScanDoneSet(bool done) override;
  void DevicePoweredSet(bool powered) override;
  void BlockFlagsCommit() override;
  int JobTypeGet() override;
  int MassStorageCmd(int cmd, u64* a, u64* b, u64* c) override;

  // ---- job set-up ----
  void SetValue(const std::string& name, u32 value) { values_[name] = value; }
  void SetText(const std::string& name, const std::string& bytes) { texts_[name] = bytes; }
  void ClearParameter(const std::string& name);
  void SetImage(std::vector<u8> image) { image_ = std::move(image); }
  const std::vector<u8>& Image() const { return image_; }
  // Bytes into the image at offset (a read step's data), growing it with 0xFF as needed.
  void PutImage(u64 offset, const u8* data, std::size_t length);
  // The scratch work space WorkSpaceGet hands out, zeroed when first asked for.
  void SetWorkSpaceSize(u32 bytes);
  void SetHostOption(int index, bool on) { options_[index] = on; }
  void SetDevOp(AlgorithmTypes::DEV_OP_E op) { dev_op_.dev_op = op; }
  void SetJobType(int type) { job_type_ = type; }
  // Answer of DutFailReport: nonzero goes on with the other DUTs.
  void SetFailReportAnswer(int answer) { fail_answer_ = answer; }
  // SysEventPoll answers nonzero from the n-th poll on (counted from 1); 0 = never.
  void AbortAtPoll(u64 n) { abort_at_poll_ = n; }
  // MemAlloc returns null once `bytes` are live (0 = no limit), or for the n-th call.
  void SetMemLimit(u64 bytes) { mem_limit_ = bytes; }
  void FailMemAllocCall(u64 n) { fail_alloc_call_ = n; }
  // Default state of every selection flag not set explicitly.
  void SetDefaultBlockFlag(bool selected) { default_flag_ = selected; }
  void SetPinAvailable(PIN_NAME_E pin, bool available);
  // Mass-storage model for MassStorageCmd (Super-Boost); unset answers 0.
  void SetMassStorage(std::function<int(int, u64*, u64*, u64*)> fn) { mass_storage_ = std::move(fn); }
  // Called after every SocketStateSet (the board model follows the socket states).
  void OnSocketState(std::function<void(int socket, int state)> fn) { on_socket_ = std::move(fn); }
  // Called on every DutFailReport after it is recorded; its answer replaces the set answer.
  void OnFailReport(std::function<int(const FailReport&)> fn) { on_fail_ = std::move(fn); }
  // Called on every SysEventPoll with the poll count.
  void OnPoll(std::function<void(u64 polls)> fn) { on_poll_ = std::move(fn); }

  // ---- what the algorithm did ----
  const std::vector<std::string>& EventLog() const { return event_log_; }
  void ClearEventLog() { event_log_.clear(); }
  const std::vector<ErrorReport>& Errors() const { return errors_; }
  const std::vector<FailReport>& FailReports() const { return fail_reports_; }
  void ClearFailReports() { fail_reports_.clear(); }
  const std::vector<FlagSet>& FlagSets() const { return flag_sets_; }
  int Commits() const { return commits_; }
  // Committed selection of a sector (the state after the last BlockFlagsCommit).
  bool Committed(BLOCK_FLAG_E array, u32 sector) const;
  u16 Supply(int which) const { return supplies_[which]; }
  int PinLevel(PIN_NAME_E pin) const;
  const std::map<int, std::pair<int, int>>& PinModes() const { return pin_modes_; }
  const std::vector<int>& PinSetup() const { return pin_setup_; }
  int AccessTiming() const { return access_timing_; }
  int SocketAccessMode() const { return socket_access_mode_; }
  bool ScanDone() const { return scan_done_; }
  bool Powered() const { return powered_; }
  u64 Polls() const { return polls_; }
  // Host memory: blocks and bytes live, and misuse (unknown or double frees).
  std::size_t LiveBlocks() const { return live_.size(); }
  u64 LiveBytes() const { return live_bytes_; }
  u64 PeakBytes() const { return peak_bytes_; }
  const std::vector<std::string>& MemoryProblems() const { return mem_problems_; }
  // Live blocks other than texts handed out by SFTextGet.
  std::size_t LeakedBlocks() const;

  Board& board() { return board_; }

 private:
  void Commit();

  Board& board_;
  std::map<std::string, u32> values_;
  std::map<std::string, std::string> texts_;
  std::vector<u8> image_;
  std::vector<u8> workspace_;
  u32 workspace_bytes_ = 256 * 1024;
  std::map<int, bool> options_;
  DEV_OP_INFO dev_op_{AlgorithmTypes::NO_OP, {0, 0, 0}};
  int job_type_ = 1;
  int fail_answer_ = 1;
  u64 abort_at_poll_ = 0;
  u64 polls_ = 0;
  u64 mem_limit_ = 0;
  u64 fail_alloc_call_ = 0;
  u64 alloc_calls_ = 0;
  bool default_flag_ = true;
  std::set<int> unavailable_pins_;
  std::function<int(int, u64*, u64*, u64*)> mass_storage_;
  std::function<void(int, int)> on_socket_;
  std::function<int(const FailReport&)> on_fail_;
  std::function<void(u64)> on_poll_;

  std::vector<std::string> event_log_;
  std::vector<ErrorReport> errors_;
  std::vector<FailReport> fail_reports_;
  std::vector<FlagSet> flag_sets_;
  std::array<std::map<u32, bool>, 3> pending_flags_;
  std::array<std::map<u32, bool>, 3> committed_flags_;
  int commits_ = 0;
  std::array<u16, 3> supplies_{0, 0, 0};
  // Pin levels (-1: never set); the pins the algorithm uses are below kPinTable.
  static constexpr int kPinTable = 256;
  std::array<int, kPinTable> pin_table_ = MakePinTable();
  std::map<int, int> pins_;  // the others
  static constexpr std::array<int, kPinTable> MakePinTable() {
    std::array<int, kPinTable> t{};
    for (int& v : t) v = -1;
    return t;
  }
  std::map<int, std::pair<int, int>> pin_modes_;
  std::vector<int> pin_setup_;
  int access_timing_ = 0;
  int socket_access_mode_ = 1;
  std::array<int, 5> socket_state_{0, 1, 1, 1, 1};
  bool scan_done_ = false;
  bool powered_ = false;
  std::string job_value_text_;

  struct Block {
    u32 bytes;
    bool text;
  };
  std::map<void*, Block> live_;
  u64 live_bytes_ = 0;
  u64 peak_bytes_ = 0;
  std::vector<std::string> mem_problems_;
};

}  // namespace sim
