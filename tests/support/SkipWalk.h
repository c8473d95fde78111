// The tests' own skip walk: logical blocks go on the good blocks in order, listed bad blocks are
// passed over.
#pragma once
#include <algorithm>
#include <vector>

#include "platform/types.h"

namespace schemetest {

inline bool IsListed(const std::vector<u32>& bad, u32 b) {
  return std::find(bad.begin(), bad.end(), b) != bad.end();
}

// The (n + 1)-th good block from start on.
inline u32 SkipFrom(const std::vector<u32>& bad, u32 start, u32 n) {
  for (u32 b = start;; ++b)
    if (!IsListed(bad, b) && n-- == 0) return b;
}

}  // namespace schemetest
