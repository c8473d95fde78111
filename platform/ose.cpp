#include "platform/ose.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

struct SigHeader {
  PROCESS sender = 0;
  OSBUFSIZE size = 0;
  // keeps the user part aligned for pointers
  alignas(std::max_align_t) unsigned char user[1];
};

SigHeader* HeaderOf(union SIGNAL* sig) {
  return reinterpret_cast<SigHeader*>(reinterpret_cast<unsigned char*>(sig) -
                                      offsetof(SigHeader, user));
}

struct Process {
  std::string name;
  std::deque<union SIGNAL*> queue;
  bool killed = false;
  bool stopped = false;
  std::thread thread;
};

std::mutex g_mutex;
std::condition_variable g_cv;
std::map<PROCESS, std::shared_ptr<Process>> g_procs;
PROCESS g_next_pid = 0x10001;
std::atomic<std::size_t> g_live_signals{0};
thread_local PROCESS t_current = 0;
void (*g_delay_hook)(u32) = nullptr;

SIGSELECT SigNo(union SIGNAL* sig) {
  SIGSELECT n;
  std::memcpy(&n, sig, sizeof n);
  return n;
}

bool Admits(const SIGSELECT* sel, SIGSELECT signo) {
  if (sel == nullptr || sel[0] == 0) return true;
  for (SIGSELECT i = 1; i <= sel[0]; ++i)
    if (sel[i] == signo) return true;
  return false;
}

std::shared_ptr<Process> Find(PROCESS pid) {
  auto it = g_procs.find(pid);
  return it == g_procs.end() ? nullptr : it->second;
}

// Waits for an admitted signal on the current process; null on timeout (timeout < 0: forever).
union SIGNAL* Receive(const SIGSELECT* sel, long timeout_ms) {
  std::unique_lock<std::mutex> lock(g_mutex);
  auto self = Find(t_current);
  if (!self) throw std::logic_error("OSE receive outside a process");
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (self->killed) throw platform::ose::ProcessKilled{};
    for (auto it = self->queue.begin(); it != self->queue.end(); ++it) {
      if (Admits(sel, SigNo(*it))) {
        union SIGNAL* sig = *it;
        self->queue.erase(it);
        return sig;
      }
    }
    if (timeout_ms < 0) {
      g_cv.wait(lock);
    } else if (g_cv.wait_until(lock, deadline) == std::cv_status::timeout) {
      // one last look after the deadline
      for (auto it = self->queue.begin(); it != self->queue.end(); ++it) {
        if (Admits(sel, SigNo(*it))) {
          union SIGNAL* sig = *it;
          self->queue.erase(it);
          return sig;
        }
      }
      return nullptr;
    }
  }
}

}  // namespace

union SIGNAL* alloc(OSBUFSIZE size, SIGSELECT signo) {
  std::size_t user = size < sizeof(SIGSELECT) ? sizeof(SIGSELECT) : size;
  auto* h = static_cast<SigHeader*>(std::calloc(1, offsetof(SigHeader, user) + user));
  if (h == nullptr) throw std::bad_alloc();
  h->sender = t_current;
  h->size = size;
  std::memcpy(h->user, &signo, sizeof signo);
  ++g_live_signals;
  return reinterpret_cast<union SIGNAL*>(h->user);
}

void send(union SIGNAL** sig, PROCESS to) {
  if (sig == nullptr || *sig == nullptr) return;
  HeaderOf(*sig)->sender = t_current;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto p = Find(to);
    if (!p || p->killed) {
      // no such process: the signal is lost, as OSE drops signals to dead processes
      std::free(HeaderOf(*sig));
      --g_live_signals;
    } else {
      p->queue.push_back(*sig);
    }
  }
  *sig = nullptr;
  g_cv.notify_all();
}

union SIGNAL* receive(const SIGSELECT* sel) { return Receive(sel, -1); }

union SIGNAL* receive_w_tmo(OSTIME timeout, const SIGSELECT* sel) {
  return Receive(sel, static_cast<long>(timeout));
}

PROCESS sender(union SIGNAL** sig) { return HeaderOf(*sig)->sender; }

void free_buf(union SIGNAL** sig) {
  if (sig == nullptr || *sig == nullptr) return;
  std::free(HeaderOf(*sig));
  --g_live_signals;
  *sig = nullptr;
}

PROCESS current_process() { return t_current; }

void stop(PROCESS pid) {
  std::unique_lock<std::mutex> lock(g_mutex);
  auto p = Find(pid);
  if (!p) return;
  p->stopped = true;
  if (pid != t_current) return;
  // a process that stops itself sleeps until it is killed
  g_cv.wait(lock, [&] { return p->killed; });
  throw platform::ose::ProcessKilled{};
}

void delay(OSTIME milliseconds) {
  if (g_delay_hook != nullptr) {
    g_delay_hook(milliseconds);
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }
}

union SIGNAL* alloc_dbg(OSBUFSIZE size, SIGSELECT signo, const char*, int) {
  return alloc(size, signo);
}
void send_dbg(union SIGNAL** sig, PROCESS to, const char*, int) { send(sig, to); }
union SIGNAL* receive_dbg(const SIGSELECT* sel, const char*, int) { return receive(sel); }
PROCESS sender_dbg(union SIGNAL** sig, const char*, int) { return sender(sig); }
void free_buf_dbg(union SIGNAL** sig, const char*, int) { free_buf(sig); }
void stop_dbg(PROCESS pid, const char*, int) { stop(pid); }

namespace platform::ose {

PROCESS StartProcess(const char* name, void (*entry)()) {
  std::lock_guard<std::mutex> lock(g_mutex);
  PROCESS pid = g_next_pid++;
  auto p = std::make_shared<Process>();
  p->name = name ? name : "";
  g_procs[pid] = p;
  p->thread = std::thread([pid, entry] {
    t_current = pid;
    try {
      entry();
    } catch (const ProcessKilled&) {
    }
    t_current = 0;
  });
  return pid;
}

PROCESS AttachThread(const char* name) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (t_current != 0 && Find(t_current)) return t_current;
  PROCESS pid = g_next_pid++;
  auto p = std::make_shared<Process>();
  p->name = name ? name : "";
  g_procs[pid] = p;
  t_current = pid;
  return pid;
}

void KillProcess(PROCESS pid) {
  std::shared_ptr<Process> p;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    p = Find(pid);
    if (!p) return;
    p->killed = true;
  }
  g_cv.notify_all();
  if (p->thread.joinable()) p->thread.join();
  std::lock_guard<std::mutex> lock(g_mutex);
  for (union SIGNAL* sig : p->queue) {
    std::free(HeaderOf(sig));
    --g_live_signals;
  }
  p->queue.clear();
  g_procs.erase(pid);
}

std::size_t LiveSignals() { return g_live_signals.load(); }

std::size_t QueuedSignals(PROCESS pid) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto p = Find(pid);
  return p ? p->queue.size() : 0;
}

void SetDelayHook(void (*hook)(u32)) { g_delay_hook = hook; }

}  // namespace platform::ose
