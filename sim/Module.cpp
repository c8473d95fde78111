/*
 * Runs the host's end of the signal handshake with a module process. The constructor makes the
 * calling thread an OSE process and starts the module; Connect and Destroy each send a request and
 * wait for the reply of the same number. alg_ and destroyed_ record how far this got and tell the
 * destructor whether a destroy request is still due.
 */
#include "sim/Module.h"

namespace sim {

namespace {

// The handshake's records as the host sends and receives them.
struct ConnectReq {
  SIGSELECT sig_no;
  ProgAPI* progapi_p;
};
struct ConnectRsp {
  SIGSELECT sig_no;
  void* alg_p;
};

}  // namespace

Module::Module(void (*entry)(), const char* name, u32 timeout_ms) : timeout_ms_(timeout_ms) {
  host_pid_ = platform::ose::AttachThread("host");
  // Has to come after the attach, which provides the queue, and before the start, so that a stale
  // reply is not taken for one from the new module.
  Drain();
  pid_ = platform::ose::StartProcess(name, entry);
}

Module::~Module() {
  // The process must still be running to answer the destroy request, so it is killed only
  // afterwards.
  if (alg_ != nullptr && !destroyed_) Destroy();
  platform::ose::KillProcess(pid_);
  Drain();
}

bool Module::Connect(ProgAPI* host) {
  SendConnect(host);
  std::optional<void*> alg = WaitConnectReply(timeout_ms_);
  return alg.has_value();
}

bool Module::Destroy() {
  SendDestroy();
  return WaitDestroyReply(timeout_ms_);
}

void Module::SendConnect(ProgAPI* host) {
  union SIGNAL* sig = alloc(sizeof(ConnectReq), kConnectSig);
  reinterpret_cast<ConnectReq*>(sig)->progapi_p = host;
  send(&sig, pid_);
}

void Module::SendDestroy() { SendSignal(kDestroySig); }

void Module::SendSignal(SIGSELECT signo, u32 bytes) {
  // A buffer always has room for the signal number, even when fewer bytes are asked for.
  union SIGNAL* sig = alloc(bytes < sizeof(SIGSELECT) ? sizeof(SIGSELECT) : bytes, signo);
  send(&sig, pid_);
}

std::optional<void*> Module::WaitConnectReply(u32 timeout_ms) {
  // The first element is the count of numbers that follow; other signals stay queued.
  static const SIGSELECT sel[] = {1, kConnectSig};
  union SIGNAL* sig = receive_w_tmo(timeout_ms, sel);
  if (sig == nullptr) return std::nullopt;
  void* alg = reinterpret_cast<ConnectRsp*>(sig)->alg_p;
  free_buf(&sig);
  // A null pointer in the reply still counts as an answer: Connect returns true while Connected
  // stays false.
  alg_ = alg;
  destroyed_ = false;
  return alg;
}

bool Module::WaitDestroyReply(u32 timeout_ms) {
  static const SIGSELECT sel[] = {1, kDestroySig};
  union SIGNAL* sig = receive_w_tmo(timeout_ms, sel);
  if (sig == nullptr) return false;
  free_buf(&sig);
  destroyed_ = true;
  return true;
}

int Module::PendingReplies() {
  return static_cast<int>(platform::ose::QueuedSignals(host_pid_));
}

// Replies left over from an earlier module (or one that answered late) are dropped.
void Module::Drain() {
  static const SIGSELECT any[] = {0};
  while (union SIGNAL* sig = receive_w_tmo(0, any)) free_buf(&sig);
}

}  // namespace sim
