#include "platform/debug.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

namespace {
std::mutex g_mutex;
std::string g_sink;
bool g_echo = false;

void Append(const char* text, std::size_t len) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_sink.append(text, len);
  if (g_echo) std::fwrite(text, 1, len, stderr);
}
}  // namespace

int dbgprintf(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  va_list ap2;
  va_copy(ap2, ap);
  int n = std::vsnprintf(nullptr, 0, format, ap);
  va_end(ap);
  if (n > 0) {
    std::vector<char> buf(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(buf.data(), buf.size(), format, ap2);
    Append(buf.data(), static_cast<std::size_t>(n));
  }
  va_end(ap2);
  return n;
}

int dbgwrite(const char* text) {
  if (text == nullptr) return 0;
  std::string s(text);
  Append(s.data(), s.size());
  return static_cast<int>(s.size());
}

namespace platform {
std::string DebugTake() {
  std::lock_guard<std::mutex> lock(g_mutex);
  std::string out;
  out.swap(g_sink);
  return out;
}
std::string DebugPeek() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_sink;
}
void DebugEcho(bool on) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_echo = on;
}
}  // namespace platform
