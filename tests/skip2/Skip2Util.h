// Helpers of the skip-scheme tests: windows over a buffer, error expectations, mark tables.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "support/SchemeDriver.h"

namespace skip2 {

// A window over the whole of buf, starting at image offset 0.
inline ImagePageInfo WholeWindow(std::vector<u8>& buf) {
  ImagePageInfo w{};
  w.beg_data_p = buf.data();
  w.end_data_p = buf.data() + buf.size() - 1;
  w.sb_img_offset = ~u64{0};
  return w;
}

// Runs f, expecting exactly one error report; returns it.
template <class F>
sim::ErrorReport ExpectError(schemetest::SchemeDriver& drv, F f) {
  const std::size_t before = drv.host().Errors().size();
  EXPECT_THROW(f(), HostError);
  EXPECT_EQ(drv.host().Errors().size(), before + 1);
  return drv.host().Errors().size() > before ? drv.host().Errors().back() : sim::ErrorReport{};
}

// The codes of a special-mark table up to and including its end code (at most max entries).
inline std::vector<u16> TableCodes(const u16* table, u32 max = 1024) {
  std::vector<u16> out;
  for (u32 i = 0; table != nullptr && i < max; ++i) {
    out.push_back(table[i]);
    if (table[i] == SPBBM_END) break;
  }
  return out;
}

// The DUT mask a table gives when the spare positions in `marked` are marked on every DUT.
inline u16 MarkedDuts(const u16* table, const std::vector<u32>& marked) {
  return BadBlockMgr::SpecialBBmarkEvaluate(table, [&](u32 pos, u16) -> u16 {
    for (u32 m : marked)
      if (m == pos) return 0xF;
    return 0;
  });
}

using schemetest::Translate;

}  // namespace skip2
