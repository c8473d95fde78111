// The host object the algorithm is connected to in the job tests: the simulated host, with the
// one thing a production host does that the simulated host leaves to its user: a socket that a
// socket-failure report names is switched off and takes no part in what follows.
#pragma once
#include <cstdlib>

#include "platform/ProgAPI.h"
#include "sim/Host.h"

namespace jobtest {

// Passes the algorithm's host calls on to a simulated host and returns its answers unchanged. The
// failure report is the one call with an added effect: once the simulated host has recorded it,
// the sockets named in its mask are switched off, unless a test has turned that off. The algorithm
// is connected to this object, while tests set values and read results on the simulated host
// behind it.
class HostFront : public ProgAPI {
 public:
  // Keeps a reference only, so the simulated host must outlive this object; Job ensures that by
  // declaring its programmer before its front.
  explicit HostFront(sim::Host& host) : h_(host) {}

  // Leave failed sockets on (a host that only records the failures).
  void SetFailedSocketsOff(bool on) { failed_off_ = on; }

  // Bit n of dut_mask stands for DUT n, and DUT n sits in socket 4 - n. A mask of 0x9 names DUTs 0
  // and 3 and so switches off sockets 4 and 1.
  int DutFailReport(AlgorithmTypes::DEV_OP_E op, u8 dut_mask, u32 address, u16 data) override {
    // The report goes first, so the simulated host records it and gives its answer before a socket
    // changes state.
    const int answer = h_.DutFailReport(op, dut_mask, address, data);
    // The answer plays no part here: sockets go off whether the host says go on or stop. A zero
    // mask changes nothing.
    if (failed_off_)
      for (int dut = 0; dut < 4; ++dut)
        if ((dut_mask >> dut) & 1) h_.SocketStateSet(4, 4 - dut);
    return answer;
  }

  // ---- everything else goes to the simulated host as it is ----
  void SupplyASet(u16 level, bool settle) override { h_.SupplyASet(level, settle); }
  void SupplyBSet(u16 level, bool settle) override { h_.SupplyBSet(level, settle); }
  void SupplyCSet(u16 level, bool settle) override { h_.SupplyCSet(level, settle); }
  void PinLevelSet(PIN_NAME_E pin, PIN_LEVEL_E level, int a, int b) override {
    h_.PinLevelSet(pin, level, a, b);
  }
  int SysEventPoll() override { return h_.SysEventPoll(); }
  void PinModeSet(PIN_NAME_E pin, int mode, int idle) override { h_.PinModeSet(pin, mode, idle); }
  void WaitLong(u32 n) override { h_.WaitLong(n); }
  void WaitShort(u32 n) override { h_.WaitShort(n); }
  hwaddr_t AuxAddrGet() override { return h_.AuxAddrGet(); }
  hwaddr_t GangDataPortGet() override { return h_.GangDataPortGet(); }
  hwaddr_t CompDataRegGet() override { return h_.CompDataRegGet(); }
  hwaddr_t CompMaskRegGet() override { return h_.CompMaskRegGet(); }
  const char* JobValueText(int index) override { return h_.JobValueText(index); }
  bool HostOptionGet(int index) override { return h_.HostOptionGet(index); }
  hwaddr_t SingleDataPortGet() override { return h_.SingleDataPortGet(); }
  void PinSetupStart(int count, PIN_NAME_E we, PIN_NAME_E oe, PIN_NAME_E ale, PIN_NAME_E cle) override {
    h_.PinSetupStart(count, we, oe, ale, cle);
  }
  bool BlockFlagGet(BLOCK_FLAG_E array, u32 sector) override {
    return h_.BlockFlagGet(array, sector);
  }
  void BlockFlagSet(BLOCK_FLAG_E array, u32 sector, bool selected) override {
    h_.BlockFlagSet(array, sector, selected);
  }
  void AccessTimingSet(int timing) override { h_.AccessTimingSet(timing); }
  // Allocations have to reach the simulated host, because the power-up test asks it for blocks
  // still live after the algorithm is destroyed.
  void* MemAlloc(u32 bytes) override { return h_.MemAlloc(bytes); }
  void MemFree(void* p) override { h_.MemFree(p); }
  int SFValueGet(const char* name, u32* value) override { return h_.SFValueGet(name, value); }
  int SFTextGet(const char* name, char** data) override { return h_.SFTextGet(name, data); }
  void EvtLogPost(const char* text) override { h_.EvtLogPost(text); }
  int PinAvailableGet(PIN_NAME_E pin) override { return h_.PinAvailableGet(pin); }
  [[noreturn]] void ExceptionRaise(u32 code, u16 line, const char* file, const char* text) override {
    h_.ExceptionRaise(code, line, file, text);
    std::abort();  // the simulated host throws
  }
  // Socket changes the algorithm makes itself, such as parking DUTs for a die, pass through
  // whatever failed_off_ says.
  void SocketStateSet(int state, int socket) override { h_.SocketStateSet(state, socket); }
  int SocketStateGet(int socket) override { return h_.SocketStateGet(socket); }
  const DEV_OP_INFO* DevOpInfoGet() override { return h_.DevOpInfoGet(); }
  u32 WorkSpaceGet(void** area) override { return h_.WorkSpaceGet(area); }
  u32 ImageBufGet(u32 offset, u8** data, u32 length) override {
    return h_.ImageBufGet(offset, data, length);
  }
  void SocketAccessModeSet(int mode) override { h_.SocketAccessModeSet(mode); }
  hwaddr_t HWAddrGet(HW_ADDR_E index) override { return h_.HWAddrGet(index); }
  void BBScanDoneSet(bool done) override { h_.BBScanDoneSet(done); }
  void DevicePoweredSet(bool powered) override { h_.DevicePoweredSet(powered); }
  void BlockFlagsCommit() override { h_.BlockFlagsCommit(); }
  int JobTypeGet() override { return h_.JobTypeGet(); }
  int MassStorageCmd(int cmd, u64* a, u64* b, u64* c) override {
    return h_.MassStorageCmd(cmd, a, b, c);
  }

 private:
  sim::Host& h_;
  // On by default; a test that clears it keeps a reported DUT active for the calls that follow.
  bool failed_off_ = true;
};

}  // namespace jobtest
