// A test fixture that starts and ends each test with an empty debug trace.
#pragma once
#include <gtest/gtest.h>

#include "platform/debug.h"

namespace schemetest {

class DebugCleared : public ::testing::Test {
 protected:
  void SetUp() override { platform::DebugTake(); }
  void TearDown() override { platform::DebugTake(); }
};

}  // namespace schemetest
