// The host's side of the load module's start-up: starts the module's main process, hands it the
// host object with signal 3, takes the algorithm object from the reply, and at the end has it
// destroyed with signal 4. Replies are awaited with a time-out, so a module that does not
// answer is a failure, not a hang. The host object must outlive the Module: destroying the
// algorithm object gives its host memory back.
#pragma once
#include <optional>

#include "platform/ose.h"
#include "platform/ProgAPI.h"
#include "platform/types.h"

namespace sim {

class Module {
 public:
  static constexpr SIGSELECT kConnectSig = 3;
  static constexpr SIGSELECT kDestroySig = 4;
  static constexpr u32 kDefaultTimeoutMs = 10000;

  // Starts the main process `name` running entry(); the calling thread becomes (or stays) the
  // host's OSE process.
  Module(void (*entry)(), const char* name, u32 timeout_ms = kDefaultTimeoutMs);
  // Has a connected object destroyed (unless that was done), then ends the process.
  ~Module();
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  // The whole start-up: connect request, reply. False when no reply came in time.
  bool Connect(ProgAPI* host);
  // The whole end: destroy request, empty reply. False when no reply came in time.
  bool Destroy();

  // The algorithm object from the reply (the HVAlgorithm part), null before it.
  void* Algorithm() const { return alg_; }
  template <typename T>
  T* Algorithm() const { return static_cast<T*>(alg_); }
  bool Connected() const { return alg_ != nullptr; }

  // ---- single signals, for driving the handshake step by step ----
  void SendConnect(ProgAPI* host);
  void SendDestroy();
  // Any other signal of `bytes` bytes (at least the number).
  void SendSignal(SIGSELECT signo, u32 bytes = sizeof(SIGSELECT));
  // The next connect reply's algorithm pointer; nothing when none came within timeout_ms.
  std::optional<void*> WaitConnectReply(u32 timeout_ms);
  bool WaitDestroyReply(u32 timeout_ms);
  // Replies (of any number) from the module already queued for the host.
  int PendingReplies();

  PROCESS Pid() const { return pid_; }
  u32 Timeout() const { return timeout_ms_; }

 private:
  void Drain();

  PROCESS pid_ = 0;
  PROCESS host_pid_ = 0;
  u32 timeout_ms_;
  void* alg_ = nullptr;
  bool destroyed_ = false;
};

}  // namespace sim
