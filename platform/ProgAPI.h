// The host programmer software's interface object. The algorithm reaches the host only through
// these virtual operations, in the order of the host's table. One object, two names.
#pragma once
#include <exception>
#include <string>

#include "include/AlgorithmTypes.h"
#include "platform/types.h"

// The host's answer to an error report: ExceptionRaise throws this and the exception unwinds
// through the algorithm back to the host's call.
class HostError : public std::exception {
 public:
  HostError(u32 code, u16 line, std::string file, std::string text, bool has_text)
      : code_(code), line_(line), file_(std::move(file)), text_(std::move(text)),
        has_text_(has_text) {
    what_ = "error " + std::to_string(code_) + " at " + file_ + " line " + std::to_string(line_);
    if (has_text_) what_ += ": " + text_;
  }
  u32 Code() const { return code_; }
  u16 Line() const { return line_; }
  const std::string& File() const { return file_; }
  const std::string& Text() const { return text_; }
  bool HasText() const { return has_text_; }
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  u32 code_;
  u16 line_;
  std::string file_;
  std::string text_;
  bool has_text_;
  std::string what_;
};

// The running job step as the host records it; the first word is the DEV_OP_E.
struct DEV_OP_INFO {
  u32 dev_op;
  u32 reserved[3];
};

class ProgAPI {
 public:
  virtual ~ProgAPI() = default;

  virtual void SupplyASet(u16 level, bool settle) = 0;
  virtual void SupplyBSet(u16 level, bool settle) = 0;
  virtual void SupplyCSet(u16 level, bool settle) = 0;
  virtual void PinLevelSet(PIN_NAME_E pin, PIN_LEVEL_E level, int a, int b) = 0;
  // Nonzero: the host asks the running operation to stop.
  virtual int SysEventPoll() = 0;
  virtual void PinModeSet(PIN_NAME_E pin, int mode, int idle) = 0;
  virtual void WaitLong(u32 n) = 0;
  virtual void WaitShort(u32 n) = 0;
  virtual hwaddr_t AuxAddrGet() = 0;
  virtual hwaddr_t GangDataPortGet() = 0;
  virtual hwaddr_t CompDataRegGet() = 0;
  virtual hwaddr_t CompMaskRegGet() = 0;
  // Decimal text of a job value (18: user data size).
  virtual const char* JobValueText(int index) = 0;
  virtual bool HostOptionGet(int index) = 0;
  virtual hwaddr_t SingleDataPortGet() = 0;
  // Called once before pins are assigned: count, then the pins.
  virtual void PinSetupStart(int count, PIN_NAME_E we, PIN_NAME_E oe, PIN_NAME_E ale,
                             PIN_NAME_E cle) = 0;
  // Nonzero: go on with the other DUTs; 0: the operation fails.
  virtual int DutFailReport(AlgorithmTypes::DEV_OP_E op, u8 dut_mask, u32 address, u16 data) = 0;
  virtual bool BlockFlagGet(BLOCK_FLAG_E array, u32 sector) = 0;
  virtual void BlockFlagSet(BLOCK_FLAG_E array, u32 sector, bool selected) = 0;
  virtual void AccessTimingSet(int timing) = 0;
  virtual void* MemAlloc(u32 bytes) = 0;
  virtual void MemFree(void* p) = 0;
  // Nonzero when the job defines the parameter; *value is untouched otherwise.
  virtual int SFValueGet(const char* name, u32* value) = 0;
  // Nonzero when the job defines the text; *data then points at a zero-terminated copy that the
  // caller may give back with MemFree (the host also reclaims it at the end of the job).
  virtual int SFTextGet(const char* name, char** data) = 0;
  virtual void EvtLogPost(const char* text) = 0;
  virtual int PinAvailableGet(PIN_NAME_E pin) = 0;
  [[noreturn]] virtual void ExceptionRaise(u32 code, u16 line, const char* file,
                                           const char* text) = 0;
  // state 4 off / 1 on; socket 1-4.
  virtual void SocketStateSet(int state, int socket) = 0;
  virtual int SocketStateGet(int socket) = 0;
  virtual const DEV_OP_INFO* DevOpInfoGet() = 0;
  // Size in bytes of a host scratch area that lives for the job; *area gets its address.
  virtual u32 WorkSpaceGet(void** area) = 0;
  // Copies up to length image bytes from offset into the buffer *data points at; returns the
  // number copied. *data is left as the caller preset it.
  virtual u32 ImageBufGet(u32 offset, u8** data, u32 length) = 0;
  // 1 gang / 2 single.
  virtual void SocketAccessModeSet(int mode) = 0;
  virtual hwaddr_t HWAddrGet(HW_ADDR_E index) = 0;
  virtual void BBScanDoneSet(bool done) = 0;
  virtual void DevicePoweredSet(bool powered) = 0;
  virtual void BlockFlagsCommit() = 0;
  // 1 for a Program job.
  virtual int JobTypeGet() = 0;
  // 1 query / 2 advance / 3 seek; nonzero when done.
  virtual int MassStorageCmd(int cmd, u64* a, u64* b, u64* c) = 0;
};

using FlashProgAPI = ProgAPI;
