// Shared pieces of the fixed-layout partition scheme tests: this build's device geometry for the
// scheme driver (2 pages a block to keep programming short) and small queries.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "platform/ProgAPI.h"
#include "support/SchemeDriver.h"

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

inline std::array<u32, 4> Translate(schemetest::SchemeDriver& drv, u32 logical) {
  std::array<u32, 4> phys{};
  drv.mgr()->BlockNumTranslate(logical, phys.data());
  return phys;
}

// The error report a step raised (code 0 when it raised none).
inline HostError Raised(const std::function<void()>& step) {
  try {
    step();
  } catch (const HostError& e) {
    return e;
  }
  return HostError(0, 0, "", "", false);
}

inline bool Logged(const sim::Host& host, const std::string& line) {
  for (const std::string& l : host.EventLog())
    if (l == line) return true;
  return false;
}

// DUTs named by READ failure reports with address 0 and data 1.
inline u8 ReadFailed(const sim::Host& host) {
  u8 mask = 0;
  for (const sim::FailReport& f : host.FailReports())
    if (f.op == AlgorithmTypes::READ && f.address == 0 && f.data == 1) mask |= f.dut_mask;
  return mask;
}

}  // namespace fixedtest
