// The OSE debug print channel. Output collects in a sink that tests and the job runner read.
#pragma once
#include <string>

int dbgprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int dbgwrite(const char* text);

namespace platform {
// Everything written to the debug channel since the last take.
std::string DebugTake();
// Everything written since the last take, leaving it in place.
std::string DebugPeek();
// Also echo the channel to stderr (off by default).
void DebugEcho(bool on);
}  // namespace platform
