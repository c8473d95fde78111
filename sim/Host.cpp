/*
 * Answers the algorithm's host calls from in-memory state: job set-up fills the maps and fields,
 * the calls read them, and what the algorithm does is recorded for later inspection. Waits advance
 * the board's simulated time instead of sleeping. Block flags go through two stages, pending and
 * committed, and reads see only the committed one. Memory blocks are tracked in live_ from
 * MemAlloc to MemFree. Optional hooks run inside the calls, so a board model or a test can react
 * at that moment.
 */
#include "sim/Host.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "sim/BoardMap.h"

namespace sim {

namespace {
// Host time units of the waits.
constexpr u64 kWaitShortNs = 1000;      // 1 us
constexpr u64 kWaitLongNs = 1000000;    // 1 ms
}  // namespace

Host::Host(Board& board) : board_(board) {}

Host::~Host() {
  // MemFree removes its entry, so only blocks still live are released here and none is freed
  // twice.
  for (auto& [p, b] : live_) std::free(p);
}

// Only the level is kept; the settle argument is ignored and no simulated time passes.
void Host::SupplyASet(u16 level, bool) { supplies_[0] = level; }
void Host::SupplyBSet(u16 level, bool) { supplies_[1] = level; }
void Host::SupplyCSet(u16 level, bool) { supplies_[2] = level; }

void Host::PinLevelSet(PIN_NAME_E pin, PIN_LEVEL_E level, int, int) {
  // Pin 255 still lands in the array, pin 256 in the map. PinLevel must split the range the same
  // way.
  if (pin >= 0 && pin < kPinTable)
    pin_table_[pin] = level;
  else
    pins_[pin] = level;
}

int Host::PinLevel(PIN_NAME_E pin) const {
  if (pin >= 0 && pin < kPinTable) return pin_table_[pin];
  auto it = pins_.find(pin);
  return it == pins_.end() ? -1 : it->second;
}

int Host::SysEventPoll() {
  // Counted before the hook runs, so the first poll reports 1. The hook may call AbortAtPoll and
  // affect this same poll. With AbortAtPoll(3), polls 1 and 2 answer 0, and the third and later
  // ones answer 1.
  ++polls_;
  if (on_poll_) on_poll_(polls_);
  return (abort_at_poll_ != 0 && polls_ >= abort_at_poll_) ? 1 : 0;
}

void Host::PinModeSet(PIN_NAME_E pin, int mode, int idle) { pin_modes_[pin] = {mode, idle}; }
// The constant is 64 bits wide, so the product does not wrap even for the largest n.
void Host::WaitLong(u32 n) { board_.Advance(n * kWaitLongNs); }
void Host::WaitShort(u32 n) { board_.Advance(n * kWaitShortNs); }
hwaddr_t Host::AuxAddrGet() { return map::kAux; }
hwaddr_t Host::GangDataPortGet() { return map::kGangDataPort; }
hwaddr_t Host::CompDataRegGet() { return map::kCompData; }
hwaddr_t Host::CompMaskRegGet() { return map::kCompMask; }

const char* Host::JobValueText(int index) {
  // Kept in a member so that the returned pointer outlives the call; the next call overwrites the
  // text.
  job_value_text_ = index == 18 ? std::to_string(image_.size()) : "0";
  return job_value_text_.c_str();
}

bool Host::HostOptionGet(int index) {
  auto it = options_.find(index);
  return it != options_.end() && it->second;
}

hwaddr_t Host::SingleDataPortGet() { return map::kSingleDataPort; }

void Host::PinSetupStart(int count, PIN_NAME_E we, PIN_NAME_E oe, PIN_NAME_E ale,
                         PIN_NAME_E cle) {
  pin_setup_ = {count, we, oe, ale, cle};
}

int Host::DutFailReport(AlgorithmTypes::DEV_OP_E op, u8 dut_mask, u32 address, u16 data) {
  fail_reports_.push_back({op, dut_mask, address, data});
  // The hook gets a reference into fail_reports_, valid only until that vector changes.
  return on_fail_ ? on_fail_(fail_reports_.back()) : fail_answer_;
}

bool Host::BlockFlagGet(BLOCK_FLAG_E array, u32 sector) {
  if (array < 0 || array > 2) return false;
  // A flag set but not yet committed still reads as its old value here.
  auto it = committed_flags_[array].find(sector);
  return it == committed_flags_[array].end() ? default_flag_ : it->second;
}

void Host::BlockFlagSet(BLOCK_FLAG_E array, u32 sector, bool selected) {
  // Logged even when the array is out of range and the flag itself is dropped.
  flag_sets_.push_back({array, sector, selected});
  if (array >= 0 && array <= 2) pending_flags_[array][sector] = selected;
}

void Host::BlockFlagsCommit() {
  ++commits_;
  Commit();
}

void Host::Commit() {
  for (int a = 0; a < 3; ++a) {
    // The last setting of a sector before the commit wins, and sectors without a pending entry
    // keep their committed value.
    for (auto& [s, v] : pending_flags_[a]) committed_flags_[a][s] = v;
    pending_flags_[a].clear();
  }
}

bool Host::Committed(BLOCK_FLAG_E array, u32 sector) const {
  auto it = committed_flags_[array].find(sector);
  return it == committed_flags_[array].end() ? default_flag_ : it->second;
}

void Host::AccessTimingSet(int timing) { access_timing_ = timing; }

void* Host::MemAlloc(u32 bytes) {
  // Refused calls count too, so FailMemAllocCall(3) fails the third call only and the fourth can
  // succeed.
  ++alloc_calls_;
  if (fail_alloc_call_ != 0 && alloc_calls_ == fail_alloc_call_) return nullptr;
  // With a limit of 100 and 60 bytes live, a request for 40 passes and one for 41 is refused.
  if (mem_limit_ != 0 && live_bytes_ + bytes > mem_limit_) return nullptr;
  // A zero-byte request still needs an address of its own as the key in live_; it is accounted as
  // 0 bytes.
  void* p = std::malloc(bytes == 0 ? 1 : bytes);
  if (p == nullptr) return nullptr;
  // fresh host memory is not zeroed on the board either: make reliance on it visible
  std::memset(p, 0xA5, bytes);
  live_[p] = {bytes, false};
  live_bytes_ += bytes;
  if (live_bytes_ > peak_bytes_) peak_bytes_ = live_bytes_;
  return p;
}

void Host::MemFree(void* p) {
  if (p == nullptr) return;
  auto it = live_.find(p);
  // An unknown address is recorded and not passed to free, which would be undefined behaviour.
  if (it == live_.end()) {
    std::ostringstream s;
    s << "MemFree of a block the host did not hand out (or freed twice): " << p;
    mem_problems_.push_back(s.str());
    return;
  }
  live_bytes_ -= it->second.bytes;
  std::free(p);
  live_.erase(it);
}

std::size_t Host::LeakedBlocks() const {
  std::size_t n = 0;
  for (auto& [p, b] : live_)
    if (!b.text) ++n;
  return n;
}

void Host::ClearParameter(const std::string& name) {
  values_.erase(name);
  texts_.erase(name);
}

int Host::SFValueGet(const char* name, u32* value) {
  auto it = values_.find(name ? name : "");
  if (it == values_.end()) return 0;
  // A missing parameter leaves *value untouched; a null value pointer just asks whether the name
  // exists.
  if (value != nullptr) *value = it->second;
  return 1;
}

int Host::SFTextGet(const char* name, char** data) {
  auto it = texts_.find(name ? name : "");
  if (it == texts_.end()) return 0;
  const std::string& t = it->second;
  // The copy comes from MemAlloc, so it counts against the memory limit and the call counter, and
  // MemFree takes it back. A refused allocation answers 0, just like a missing text.
  auto* p = static_cast<char*>(MemAlloc(static_cast<u32>(t.size() + 1)));
  if (p == nullptr) return 0;
  std::memcpy(p, t.data(), t.size());
  p[t.size()] = '\0';
  live_[p].text = true;
  if (data != nullptr) *data = p;
  return 1;
}

void Host::EvtLogPost(const char* text) { event_log_.emplace_back(text ? text : ""); }

void Host::SetPinAvailable(PIN_NAME_E pin, bool available) {
  if (available)
    unavailable_pins_.erase(pin);
  else
    unavailable_pins_.insert(pin);
}

int Host::PinAvailableGet(PIN_NAME_E pin) { return unavailable_pins_.count(pin) ? 0 : 1; }

void Host::ExceptionRaise(u32 code, u16 line, const char* file, const char* text) {
  ErrorReport r{code, line, file ? file : "", text ? text : "", text != nullptr};
  // Recorded before the throw, so Errors() shows it even if the exception is caught and dropped on
  // the way.
  errors_.push_back(r);
  throw HostError(r.code, r.line, r.file, r.text, r.has_text);
}

void Host::SocketStateSet(int state, int socket) {
  if (socket < 1 || socket > 4) return;
  // Stored before the hook runs, so a hook that calls SocketStateGet sees the new state.
  socket_state_[socket] = state;
  if (on_socket_) on_socket_(socket, state);
}

int Host::SocketStateGet(int socket) {
  if (socket < 1 || socket > 4) return 0;
  return socket_state_[socket];
}

const DEV_OP_INFO* Host::DevOpInfoGet() { return &dev_op_; }

void Host::SetWorkSpaceSize(u32 bytes) {
  workspace_bytes_ = bytes;
  // Swapping with an empty vector releases the memory, and the size mismatch makes the next
  // WorkSpaceGet build a zeroed area. Pointers handed out earlier end here.
  std::vector<u8>().swap(workspace_);
}

u32 Host::WorkSpaceGet(void** area) {
  // While the size matches, the contents survive from one call to the next.
  if (workspace_.size() != workspace_bytes_) workspace_.assign(workspace_bytes_, 0);
  if (area != nullptr) *area = workspace_.empty() ? nullptr : workspace_.data();
  return static_cast<u32>(workspace_.size());
}

u32 Host::ImageBufGet(u32 offset, u8** data, u32 length) {
  if (data == nullptr || *data == nullptr || offset >= image_.size()) return 0;
  // With a 1000-byte image, offset 900 and length 200, 100 bytes are copied and 100 is returned.
  u32 n = static_cast<u32>(std::min<u64>(length, image_.size() - offset));
  std::memcpy(*data, image_.data() + offset, n);
  return n;
}

void Host::PutImage(u64 offset, const u8* data, std::size_t length) {
  // Writing 4 bytes at offset 10 into an 8-byte image grows it to 14; bytes 8 and 9 become 0xFF.
  if (image_.size() < offset + length) image_.resize(offset + length, 0xFF);
  std::memcpy(image_.data() + offset, data, length);
}

void Host::SocketAccessModeSet(int mode) { socket_access_mode_ = mode; }

hwaddr_t Host::HWAddrGet(HW_ADDR_E index) {
  switch (index) {
    case HWADDR_DUT0_ADDR:
    case HWADDR_DUT1_ADDR:
    case HWADDR_DUT2_ADDR:
    case HWADDR_DUT3_ADDR:
      // The DUT registers lie 2 apart, so DUT3 gives kDutAddr0 + 6. This needs the four
      // enumerators to be consecutive.
      return map::kDutAddr0 + 2 * static_cast<u32>(index - HWADDR_DUT0_ADDR);
    case HWADDR_CTRL: return map::kCtrl;
    case HWADDR_CONFIG: return map::kConfig;
    case HWADDR_DUT_SEL: return map::kDutSel;
    case HWADDR_DUT_ADDR_SEL: return map::kDutAddrSel;
    case HWADDR_PIN_CTRL: return map::kPinCtrl;
    case HWADDR_BUS_CFG: return map::kBusCfg;
    case HWADDR_FPGA_VERSION: return map::kFpgaVersion;
    case HWADDR_DUT0_RESULT:
    case HWADDR_DUT1_RESULT:
    case HWADDR_DUT2_RESULT:
    case HWADDR_DUT3_RESULT:
      return map::kDutResult0 + 2 * static_cast<u32>(index - HWADDR_DUT0_RESULT);
    case HWADDR_TIMING: return map::kTiming;
    case HWADDR_NAND_MODE: return map::kNandMode;
  }
  return 0;
}

void Host::BBScanDoneSet(bool done) { scan_done_ = done; }
void Host::DevicePoweredSet(bool powered) { powered_ = powered; }
int Host::JobTypeGet() { return job_type_; }

int Host::MassStorageCmd(int cmd, u64* a, u64* b, u64* c) {
  return mass_storage_ ? mass_storage_(cmd, a, b, c) : 0;
}

}  // namespace sim
