// Small checks of the partition suites' scheme-driver tests.
#pragma once
#include <gtest/gtest.h>

#include <array>

#include "platform/ProgAPI.h"
#include "tests/support/HostChecks.h"
#include "tests/support/SchemeDriver.h"

namespace parttest {

// Physical block of a logical block on each socket.
using schemetest::Translate;

// The error report of a set-up that must be refused.
inline HostError SetUpError(schemetest::SchemeDriver& drv) {
  return hostcheck::Raised([&] { drv.SetUp(); });
}

}  // namespace parttest
