// Checks on what the simulated host received: the error report a call raises, and the lines of
// its event log.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/ProgAPI.h"
#include "sim/Host.h"

namespace hostcheck {

// The error report f raises; a call that raises none is a test failure.
inline HostError Raised(const std::function<void()>& f) {
  try {
    f();
  } catch (const HostError& e) {
    return e;
  }
  ADD_FAILURE() << "no error report";
  return HostError(0, 0, "", "", false);
}

inline bool Logged(const sim::Host& host, const std::string& line) {
  for (const std::string& l : host.EventLog())
    if (l == line) return true;
  return false;
}

// Some line of the event log contains text.
inline bool LogHas(const sim::Host& host, const std::string& text) {
  for (const std::string& l : host.EventLog())
    if (l.find(text) != std::string::npos) return true;
  return false;
}

}  // namespace hostcheck
