// Shared pieces of the fixed-layout partition scheme tests: this build's device geometry for the
// scheme driver (2 pages a block to keep programming short) and small queries.
#pragma once
#include <gtest/gtest.h>

#include "platform/ProgAPI.h"
#include "support/HostChecks.h"
#include "support/SchemeDriver.h"
#include "tests/partition/DriverChecks.h"

namespace fixedtest {

constexpr u32 kNone = 0xFFFFFFFFu;

// 1024 blocks of 2 pages of 2048 + 64 bytes, x8, 20 bad blocks allowed.
inline schemetest::Geometry Device(u32 bad_max = 20, u8 width = 8) {
  schemetest::Geometry g;
  g.dev_blocks = 1024;
  g.img_blocks = 1024;
  g.pages_per_block = 2;
  g.blk_bad_max = bad_max;
  g.data_width = width;
  g.main_words = width == 16 ? 1024 : 2048;
  g.spare_words = width == 16 ? 32 : 64;
  return g;
}

using hostcheck::Logged;
using hostcheck::Raised;
using parttest::Translate;

// DUTs named by READ failure reports with address 0 and data 1.
inline u8 ReadFailed(const sim::Host& host) {
  u8 mask = 0;
  for (const sim::FailReport& f : host.FailReports())
    if (f.op == AlgorithmTypes::READ && f.address == 0 && f.data == 1) mask |= f.dut_mask;
  return mask;
}

}  // namespace fixedtest
