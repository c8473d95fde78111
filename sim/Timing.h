// Model-time figures of the simulated programmer, in nanoseconds, in one place. Every bus access,
// busy period, poll and delay loop advances the programmer's clock by these amounts, so that a
// job reports roughly how long it takes on the real programmer and a poll count that runs out is
// a real time-out.
#pragma once
#include "platform/types.h"

namespace sim::timing {

// ---- controller board ----
// One processor access to an FPGA register, a data port or a page-RAM word (external bus with
// the FPGA's wait states). A CPU-driven NAND cycle is one such access: the FPGA stretches its
// strobes inside it.
constexpr u64 kCpuAccessNs = 120;
// One pass of a counted delay loop of the algorithm.
constexpr u64 kDelayLoopNs = 100;
// Tick of the board's free-running 16-bit counter.
constexpr u64 kCounterTickNs = 1000;

// ---- FPGA state machine ----
// One NAND bus cycle driven by the state machine, plus this much per wait state of SM_COUNT_REG.
constexpr u64 kSmCycleNs = 30;
constexpr u64 kSmWaitStateNs = 10;
// From the start bit to the first command cycle.
constexpr u64 kSmStartNs = 200;
// Interval of the state machine's own status polls and how long it polls before it gives a DUT
// up (reported in the DUT time-out mask).
constexpr u64 kSmPollNs = 200;
constexpr u64 kSmStatusTimeoutNs = 10'000'000;
// Clock of the busy-wait register (delay before the first status poll).
constexpr u64 kBusyWaitClockHz = 48'000'000;

// ---- Super-Boost mass-storage loader ----
// One 512-byte unit from the host's mass storage into the page RAM.
constexpr u64 kMsUnitNs = 12'800;

// ---- NAND device (typical SLC) ----
constexpr u64 kNandReadNs = 25'000;       // tR
constexpr u64 kNandProgramNs = 250'000;   // tPROG
constexpr u64 kNandEraseNs = 2'000'000;   // tBERS
constexpr u64 kNandResetNs = 5'000;       // tRST from the ready state
constexpr u64 kNandFeatureNs = 1'000;     // tFEAT

}  // namespace sim::timing
