// OSE as the load module uses it: processes, signals, delays. Each process runs on a thread of
// its own; a thread that is not an OSE process (the host side in tests) attaches itself first.
#pragma once
#include <cstddef>

#include "platform/types.h"

typedef u32 SIGSELECT;
typedef u32 OSBUFSIZE;
typedef u32 PROCESS;
typedef u32 OSTIME;

// Defined by each module that exchanges signals; its first member is `SIGSELECT sig_no`.
union SIGNAL;

union SIGNAL* alloc(OSBUFSIZE size, SIGSELECT signo);
void send(union SIGNAL** sig, PROCESS to);
// sel[0] = count of numbers that follow; count 0 admits any signal.
union SIGNAL* receive(const SIGSELECT* sel);
// As receive; null after timeout milliseconds without an admitted signal.
union SIGNAL* receive_w_tmo(OSTIME timeout, const SIGSELECT* sel);
PROCESS sender(union SIGNAL** sig);
void free_buf(union SIGNAL** sig);
PROCESS current_process();
void stop(PROCESS pid);
void delay(OSTIME milliseconds);

// Debug variants: the same calls with the caller's source file and line.
union SIGNAL* alloc_dbg(OSBUFSIZE size, SIGSELECT signo, const char* file, int line);
void send_dbg(union SIGNAL** sig, PROCESS to, const char* file, int line);
union SIGNAL* receive_dbg(const SIGSELECT* sel, const char* file, int line);
PROCESS sender_dbg(union SIGNAL** sig, const char* file, int line);
void free_buf_dbg(union SIGNAL** sig, const char* file, int line);
void stop_dbg(PROCESS pid, const char* file, int line);

namespace platform::ose {

// Thrown out of a blocking call of a process that is being killed; the process's thread ends.
struct ProcessKilled {};

// Starts a process running entry() on its own thread.
PROCESS StartProcess(const char* name, void (*entry)());
// Makes the calling thread a process (idempotent for the same thread).
PROCESS AttachThread(const char* name);
// Ends a process started with StartProcess and waits for its thread; drops its queued signals.
void KillProcess(PROCESS pid);
// Signals allocated and not yet freed, over all processes.
std::size_t LiveSignals();
// Signals queued for a process and not yet received.
std::size_t QueuedSignals(PROCESS pid);
// Where delay() goes (the simulated programmer's clock); default: sleep.
void SetDelayHook(void (*hook)(u32 milliseconds));

}  // namespace platform::ose
